// Raw MIDI bytes at random positions into the processor: finite output, no crash.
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
    static bool prepared = [] { p.prepareToPlay (48000.0, 512); return true; }();
    juce::ignoreUnused (prepared);
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Records: one position byte, one length byte (1..3), then that many message bytes.
    std::size_t i = 0;
    while (i + 2 <= size)
    {
        const int position = data[i] * 2;
        const int length = 1 + data[i + 1] % 3;
        i += 2;
        if (i + (std::size_t) length > size)
            break;
        midi.addEvent (data + i, length, position);
        i += (std::size_t) length;
    }
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            if (! std::isfinite (buffer.getSample (ch, s)))
                std::abort();
    return 0;
}
