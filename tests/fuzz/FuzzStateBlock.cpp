// Any bytes as a saved plug-in state: the processor keeps every parameter finite and inside its
// range, plays a finite note afterwards, and a state it took saves back to bytes that restore
// to themselves.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
SelvaneAudioProcessor& processor()
{
    // Made once and never destroyed: the fuzzer ends the process with exit(), and JUCE's own
    // shutdown list may already be gone by the time a static initialiser would run down.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& p = *new SelvaneAudioProcessor();
    juce::ignoreUnused (juce);
    static bool prepared = [] { p.prepareToPlay (48000.0, 256); return true; }();
    juce::ignoreUnused (prepared);
    return p;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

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

    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
    for (int b = 0; b < 2; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                check (std::isfinite (buffer.getSample (ch, s)));
    }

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
