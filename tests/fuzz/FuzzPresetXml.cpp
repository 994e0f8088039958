// Preset documents from outside: whatever the text, applying it leaves every parameter finite and
// inside its range, a refused document changes nothing, and the processor still plays a finite note.
#include "FuzzSupport.h"
#include "vimbrel/Utf8.h"
#include "processor/StateDocument.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace selvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    const auto* text = reinterpret_cast<const char*> (data);
    // Files are read as the browser reads them: UTF-8 checked first, then the bounded reader.
    if (size == 0 || size > (std::size_t) selvane::kMaxStateBytes || ! vimbrel::isWellFormedUtf8 (text, size))
        return 0;
    const auto xml = selvane::parseStateText (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr)
        return 0;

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
