// Preset documents from outside: whatever the text, reading it as a user preset file and building
// its browser digest never fails, applying it leaves every parameter finite and inside its range, a
// refused document changes nothing, and the processor still plays a finite note.
#include "FuzzSupport.h"
#include "processor/StateDocument.h"
#include "ui/browser/PresetDigest.h"
#include "ui/browser/UserPresetFile.h"
#include "ui/browser/UserPresetScan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace selvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    // Files are read as the browser reads them: through the user-preset reader's text path.
    const auto xml = selvane::ui::parseUserPresetText (reinterpret_cast<const char*> (data), size);
    if (xml == nullptr)
        return 0;

    const auto entry = selvane::ui::views::userPresetEntryFromXml (juce::File ("/fuzz/preset.xml"), xml.get());
    const auto digest = selvane::ui::views::buildPresetDigest (&entry, xml.get());
    check (digest.routes.size() <= selvane::ui::views::PresetDigest::kMaxRoutes);
    for (const auto& macro : digest.macros)
        check (std::isfinite (macro.depth) && macro.value >= 0.0f && macro.value <= 1.0f);
    for (const auto& route : digest.routes)
        check (std::isfinite (route.depth));

    juce::MemoryBlock before;
    p.getStateInformation (before);
    if (! p.applyPresetXml (*xml, (size & 1) != 0))
    {
        juce::MemoryBlock after;
        p.getStateInformation (after);
        check (after == before);
    }

    checkParameters (p);
    checkNotePlaysFinite (p, 48);
    return 0;
}
