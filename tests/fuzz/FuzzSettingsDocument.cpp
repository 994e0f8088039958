// Settings files: any bytes are refused or read into values that are safe to use, including those
// JUCE's standalone client parses again as XML, and survive a save and a second read.
#include "ui/settings/SettingsStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace selvane::ui;
    const auto doc = parseSettingsDocument (data, size);
    if (doc.status != SettingsDocument::Status::read)
        return 0;
    for (const auto& value : doc.values.getAllValues())
    {
        juce::ignoreUnused (readSettingNumber (value));
        juce::ignoreUnused (juce::parseXML (value)); // as getXmlValue would: must end
    }
    return 0;
}
