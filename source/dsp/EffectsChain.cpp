#include "dsp/EffectsChain.h"

#include <cmath>

namespace selvane::dsp
{
void EffectsChain::bindParameters (const VoiceParameterSource& source)
{
    outputGainDb = source.getRawValue ("outputGain");
}

void EffectsChain::prepare (double, int) {}

void EffectsChain::reset() noexcept {}

void EffectsChain::updateParameters() noexcept
{
    float db = outputGainDb != nullptr ? outputGainDb->load (std::memory_order_relaxed) : -6.0f;
    if (! std::isfinite (db))
        db = -6.0f;
    gain = juce::Decibels::decibelsToGain (juce::jlimit (-60.0f, 6.0f, db));
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.applyGain (gain);
}
} // namespace selvane::dsp
