// Where user presets live, and reading one as a state document, refusing oversized or malformed text.
#include "ui/browser/UserPresetFile.h"

#include "processor/StateDocument.h"
#include "vimbrel/Utf8.h"

namespace selvane::ui
{
// Gives the folder's location only; nothing here creates the folder or checks that it exists.
juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Selvane").getChildFile ("User");
}

std::unique_ptr<juce::XmlElement> parseUserPresetText (const char* data, size_t size)
{
    // A null or empty buffer, more than kMaxStateBytes bytes, or bytes that are not well-formed
    // UTF-8 all give null before any text is built, so the state reader only ever sees bounded,
    // decodable text.
    if (data == nullptr || size == 0 || size > (size_t) kMaxStateBytes || ! vimbrel::isWellFormedUtf8 (data, size))
        return {};
    return parseStateText (juce::String::fromUTF8 (data, (int) size));
}

std::unique_ptr<juce::XmlElement> readUserPresetFile (const juce::File& file)
{
    const auto read = readRegularFile (file, (size_t) kMaxStateBytes);
    // Any status other than read gives null; the bytes are parsed only after a complete read.
    if (read.status != RegularFileBytes::Status::read)
        return {};
    return parseUserPresetText (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize());
}
} // namespace selvane::ui
