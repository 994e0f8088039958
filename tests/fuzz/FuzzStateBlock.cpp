// Any bytes as a saved plug-in state: the processor keeps every parameter finite and inside its
// range, plays a finite note afterwards, and a state it took saves back to bytes that restore
// to themselves.
#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace selvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    bool taken = false;
    // Text that starts like XML is packed as the processor packs its state, so the fuzzer spends
    // its time on documents; anything else goes in as the raw block a host hands over.
    if (size > 0 && data[0] == '<')
    {
        // "VC2!", the text's length with its terminator (little-endian), then the text.
        juce::MemoryBlock block ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (size + 1));
        block.append (&length, 4);
        block.append (data, size);
        const char terminator = 0;
        block.append (&terminator, 1);
        taken = p.restoreState (block.getData(), static_cast<int> (block.getSize()));
    }
    else
    {
        taken = p.restoreState (data, static_cast<int> (size));
    }

    checkParameters (p);
    checkNotePlaysFinite (p, 60);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    check (juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize())) != nullptr);
    if (taken)
    {
        juce::MemoryBlock again;
        check (p.restoreState (saved.getData(), static_cast<int> (saved.getSize())));
        p.getStateInformation (again);
        check (again == saved);
    }
    return 0;
}
