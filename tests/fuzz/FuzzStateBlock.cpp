// Any bytes as a saved plug-in state: the processor keeps every parameter finite and inside its
// range, plays a finite note afterwards, and a state it took saves back to bytes that restore
// to themselves; a block it refused changes nothing.
//
// One processor serves every input, and each input starts from the same state: after a block
// is taken, the state the processor started with is restored. Building a processor per input
// cost far more than the checks themselves.
#include "FuzzSupport.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace selvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

namespace
{
std::vector<float> rawValuesOf (SelvaneAudioProcessor& p)
{
    // Looked up by ID once: a lookup per input would cost more than the restore.
    static const auto cells = [&p] {
        std::vector<std::atomic<float>*> found;
        for (auto* parameter : p.getParameterList())
            found.push_back (p.getParameterTree().getRawParameterValue (parameter->getParameterID()));
        return found;
    }();
    std::vector<float> values;
    values.reserve (cells.size());
    for (auto* cell : cells)
        values.push_back (cell->load());
    return values;
}

bool restore (SelvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    return p.restoreState (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    static const auto start = [&p] {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }();
    static const auto startValues = rawValuesOf (p);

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
        taken = restore (p, block);
    }
    else
    {
        taken = p.restoreState (data, static_cast<int> (size));
    }

    if (! taken)
    {
        // A refused block leaves the sound as it was.
        check (rawValuesOf (p) == startValues);
        return 0;
    }

    checkParameters (p);
    checkNotePlaysFinite (p, 60);

    juce::MemoryBlock saved, again;
    p.getStateInformation (saved);
    check (restore (p, saved));
    p.getStateInformation (again);
    check (again == saved);

    check (restore (p, start));
    return 0;
}
