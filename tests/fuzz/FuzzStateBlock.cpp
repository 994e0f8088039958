// State blocks from outside: any bytes leave every parameter finite and inside its range, and
// a block that is taken saves back to bytes that restore to themselves.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::MemoryBlock wrapped (const std::uint8_t* text, std::size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size + 1);
    out.write (text, size);
    out.writeByte (0);
    out.flush();
    return block;
}

bool legal (SelvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameterList())
    {
        const float v = parameter->getValue();
        const auto* raw = p.getParameterTree().getRawParameterValue (parameter->getParameterID());
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f || ! std::isfinite (raw->load()) || raw->load() < range.start
            || raw->load() > range.end)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static SelvaneAudioProcessor processor;
    if (size < 1)
        return 0;

    // The first byte says whether the rest is a whole block or the document text of one.
    const auto block = (data[0] & 1) != 0 ? juce::MemoryBlock (data + 1, size - 1) : wrapped (data + 1, size - 1);
    const bool taken = processor.restoreState (block.getData(), (int) block.getSize());
    if (! legal (processor))
        std::abort();

    if (taken)
    {
        juce::MemoryBlock first, second;
        processor.getStateInformation (first);
        if (! processor.restoreState (first.getData(), (int) first.getSize()))
            std::abort();
        processor.getStateInformation (second);
        if (first != second)
            std::abort();
    }
    return 0;
}
