// The master effects over each whole block: delay, reverb, crusher, output gain, limiter.
#pragma once

#include "dsp/VoiceParameterSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace selvane::dsp
{
class EffectsChain
{
public:
    EffectsChain() = default;

    void bindParameters (const VoiceParameterSource& source);
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    // Reads and clamps the bound parameters; once per block, before process.
    void updateParameters() noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    std::atomic<float>* outputGainDb = nullptr;
    float gain = 0.5f;
};
} // namespace selvane::dsp
