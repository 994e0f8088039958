/*
 * Finds and rewrites the plug-in's XML state inside the bytes a host saves, and compares two such
 * documents. processorXml reads the tagged, length-prefixed block that both pluginDocumentOf and
 * asHostState start from. When the outer document is JUCE's VST3 wrapper, the inner block is
 * base64 text in its IComponent child, which is decoded for reading and replaced for writing.
 * processorBlockOf builds a block in the same layout, so a test can edit the XML text, pack it,
 * wrap it with asHostState and hand it back through loadState. differenceBetween walks two
 * documents depth first and reports the first place they part.
 */
#include "StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>

namespace selvane::validation
{
namespace
{
// Returns null for fewer than 8 bytes or a wrong tag; the 8-byte minimum lets the tag and the
// length be read without going past the data.
std::unique_ptr<juce::XmlElement> processorXml (const void* data, size_t size)
{
    // The processor's block: "VC2!", a 32-bit little-endian length, then the XML text (which a
    // wrapper may follow with data of its own).
    if (size < 8 || std::memcmp (data, "VC2!", 4) != 0)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*> (data);
    // Assembles the length from four bytes, lowest first: bytes 0x0B 0x00 0x00 0x00 give 11.
    const auto length = static_cast<size_t> (bytes[4]) | static_cast<size_t> (bytes[5]) << 8
                        | static_cast<size_t> (bytes[6]) << 16 | static_cast<size_t> (bytes[7]) << 24;
    // Written as size - 8 rather than length + 8 so that a huge length cannot wrap around. size is
    // at least 8 here, so the subtraction cannot go below zero. Bytes after the length are
    // ignored.
    if (length > size - 8)
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length)));
}

bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE");
}

std::string describe (const juce::XmlElement& e) { return ("<" + e.getTagName() + " " + e.getStringAttribute ("id") + ">").toStdString(); }
} // namespace

std::unique_ptr<juce::XmlElement> pluginDocumentOf (const std::vector<std::uint8_t>& savedState)
{
    auto document = processorXml (savedState.data(), savedState.size());
    // Anything that is not the VST3 wrapper, a CLAP state included, is returned as parsed, or null
    // when it is no processor block.
    if (document == nullptr || ! document->hasTagName ("VST3PluginState"))
        return document;
    // JUCE's VST3 hosting: the component's own block, in JUCE's base64 form, in its document.
    if (auto* component = document->getChildByName ("IComponent"))
    {
        juce::MemoryBlock block;
        if (block.fromBase64Encoding (component->getAllSubText().trim()))
            return processorXml (block.getData(), block.getSize());
    }
    // A wrapper without an IComponent child, or with text that does not decode as base64, gives
    // null.
    return nullptr;
}

std::vector<std::uint8_t> processorBlockOf (const std::string& xmlText)
{
    std::vector<std::uint8_t> block { 'V', 'C', '2', '!' };
    // The length counts the terminating zero pushed last: text "ab" gives length 3 and an 11-byte
    // block of tag, 3, 0, 0, 0, 'a', 'b', 0.
    const auto length = static_cast<std::uint32_t> (xmlText.size() + 1);
    // Writes the length little-endian, the order processorXml reads it in.
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<std::uint8_t> (length >> shift));
    block.insert (block.end(), xmlText.begin(), xmlText.end());
    block.push_back (0);
    return block;
}

std::vector<std::uint8_t> asHostState (const std::vector<std::uint8_t>& savedState,
                                       const std::vector<std::uint8_t>& processorBlock)
{
    auto document = processorXml (savedState.data(), savedState.size());
    // When the saved state is not a VST3 wrapper, the block goes back exactly as given, which is
    // how a CLAP host returns state.
    if (document == nullptr || ! document->hasTagName ("VST3PluginState"))
        return processorBlock;
    // Only the IComponent text is swapped and the rest of the wrapper the host saved is kept;
    // without that child, the wrapper is repacked unchanged.
    if (auto* component = document->getChildByName ("IComponent"))
    {
        component->deleteAllTextElements();
        component->addTextElement (juce::MemoryBlock (processorBlock.data(), processorBlock.size()).toBase64Encoding());
    }
    juce::MemoryBlock packed;
    // copyXmlToBinary writes the same tagged, length-prefixed layout, so pluginDocumentOf can read
    // the result back.
    juce::AudioProcessor::copyXmlToBinary (*document, packed);
    const auto* bytes = static_cast<const std::uint8_t*> (packed.getData());
    return { bytes, bytes + packed.getSize() };
}

std::string differenceBetween (const juce::XmlElement& a, const juce::XmlElement& b, double relative)
{
    // Checks run in this order: tag, attribute count, attribute values, child count, own text,
    // each child in turn, then all text. The first mismatch is returned and nothing after it is
    // looked at.
    if (a.getTagName() != b.getTagName())
        return "element " + describe (a) + " against " + describe (b);
    if (a.getNumAttributes() != b.getNumAttributes())
        return describe (a) + ": attribute count " + std::to_string (a.getNumAttributes()) + " against "
               + std::to_string (b.getNumAttributes());
    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        const auto name = a.getAttributeName (i);
        // Attributes in b are found by name, so their order may differ. A missing one reads as
        // "<missing>", which isNumber rejects, so no tolerance applies to it.
        const auto x = a.getAttributeValue (i), y = b.getStringAttribute (name, "<missing>");
        if (x == y)
            continue;
        if (isNumber (x) && isNumber (y))
        {
            const double u = x.getDoubleValue(), v = y.getDoubleValue();
            // The tolerance scales with the larger magnitude but never drops below `relative`
            // itself. With 1e-6, 0.5 against 0.5000004 passes (4e-7 ≤ 1e-6), and 1000 against
            // 1000.0005 passes (5e-4 ≤ 1e-3).
            if (std::abs (u - v) <= relative * std::max ({ 1.0, std::abs (u), std::abs (v) }))
                continue;
        }
        return describe (a) + " " + name.toStdString() + ": " + x.toStdString() + " against " + y.toStdString();
    }
    if (a.getNumChildElements() != b.getNumChildElements())
        return describe (a) + ": child count " + std::to_string (a.getNumChildElements()) + " against "
               + std::to_string (b.getNumChildElements());
    // Compares a's own text only when a is itself a text node.
    if (a.isTextElement() && a.getText() != b.getText())
        return "text of " + describe (a);
    for (int i = 0; i < a.getNumChildElements(); ++i)
    {
        // Children are paired by position, so the same children in another order count as a
        // difference.
        const auto d = differenceBetween (*a.getChildElement (i), *b.getChildElement (i), relative);
        if (! d.empty())
            return d;
    }
    // Compares all text below a as one string, catching text that the steps above did not look at.
    if (a.getAllSubText() != b.getAllSubText())
        return "text inside " + describe (a);
    return {};
}
} // namespace selvane::validation
