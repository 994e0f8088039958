// What the processor fuzz targets share: one processor for the whole run, a hard check, and a
// note played through it that must come out finite.
#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

namespace selvane::fuzz
{
inline SelvaneAudioProcessor& processor()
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

inline void check (bool condition)
{
    if (! condition)
        std::abort();
}

// Every parameter finite and inside its range.
inline void checkParameters (SelvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }
}

// Two blocks with a short note in the first: every sample finite.
inline void checkNotePlaysFinite (SelvaneAudioProcessor& p, int note)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
    for (int b = 0; b < 2; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                check (std::isfinite (buffer.getSample (ch, s)));
    }
}
} // namespace selvane::fuzz
