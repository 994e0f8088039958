#include "processor/StateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace selvane
{
bool isXmlNestingWithin (juce::CharPointer_UTF8 text, size_t length, int maximumDepth) noexcept
{
    // Counts start and end tags only; declarations, comments and end tags never add a level, so
    // a document can only be over-counted (and refused), never let through deeper than allowed.
    const auto* p = text.getAddress();
    const auto* end = p + length;
    int depth = 0;
    for (; p < end; ++p)
    {
        if (*p == '<' && p + 1 < end)
        {
            const char next = p[1];
            if (next == '/')
                depth = juce::jmax (0, depth - 1);
            else if (next != '?' && next != '!' && ++depth > maximumDepth)
                return false;
        }
        else if (*p == '/' && p + 1 < end && p[1] == '>')
            depth = juce::jmax (0, depth - 1);
    }
    return true;
}

void removeNonFiniteValues (juce::ValueTree& state)
{
    static const juce::Identifier value ("value");
    if (state.hasProperty (value) && ! std::isfinite (static_cast<float> (static_cast<double> (state[value]))))
        state.removeProperty (value, nullptr);
    for (auto child : state)
        removeNonFiniteValues (child);
}

namespace
{
// JUCE's tree keeps every copy of a repeated attribute and different readers see different ones.
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = i + 1; j < element.getNumAttributes(); ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;
    for (auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356) // "VC2!"
        return nullptr;
    const auto declared = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (declared <= 0)
        return nullptr;
    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = static_cast<size_t> (juce::jmin (sizeInBytes - 8, declared));
    // JUCE's XML reader steps past the end of text that is not valid UTF-8; we only write UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length))
        || ! isXmlNestingWithin (juce::CharPointer_UTF8 (text), length, maximumStateNesting))
        return nullptr;
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && repeatsAnAttribute (*xml))
        return nullptr;
    return xml;
}
} // namespace selvane
