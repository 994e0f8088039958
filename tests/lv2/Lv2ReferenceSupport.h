// The processor the LV2 wraps, built into the test itself: what the plug-in must sound like for
// the same events, and the state a factory program gives.
#pragma once

#include "Lv2TestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace selvane::testing
{
inline std::unique_ptr<juce::AudioProcessor> referenceProcessor (double rate, int block)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

// The same phrase as playPhrase() gives the LV2, rendered by the processor directly, with the
// host position (when given) that the LV2 time events carry, block by block.
inline std::vector<float> playReferencePhrase (juce::AudioProcessor& processor, uint32_t block, uint32_t frames, int key = 45)
{
    std::vector<float> l, r;
    juce::AudioBuffer<float> audio (2, static_cast<int> (block));
    juce::MidiBuffer midi;
    for (uint32_t done = 0; done < frames; done += block)
    {
        midi.clear();
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        if (done <= frames / 2 && frames / 2 < done + block)
            midi.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8) 0), static_cast<int> (frames / 2 - done));
        audio.clear();
        processor.processBlock (audio, midi);
        l.insert (l.end(), audio.getReadPointer (0), audio.getReadPointer (0) + block);
        r.insert (r.end(), audio.getReadPointer (1), audio.getReadPointer (1) + block);
    }
    l.insert (l.end(), r.begin(), r.end());
    return l;
}

// The processor's own state bytes, as the LV2 state string carries them (base64).
inline std::vector<uint8_t> referenceState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto text = block.toBase64Encoding();
    return std::vector<uint8_t> (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
}

// Gives the processor the state an LV2 instance saved (its one key, the base64 state string).
inline void restoreReference (juce::AudioProcessor& processor, const SavedState& saved)
{
    juce::MemoryBlock state;
    if (saved.size() == 1)
        state.fromBase64Encoding (juce::String::fromUTF8 (reinterpret_cast<const char*> (saved[0].value.data())));
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// Where two renders first part, or "" when they match sample for sample.
inline std::string sampleDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return "lengths " + std::to_string (a.size()) + " and " + std::to_string (b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "sample " + std::to_string (i) + ": " + std::to_string (a[i]) + " against " + std::to_string (b[i]);
    return "";
}
} // namespace selvane::testing
