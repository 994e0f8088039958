#include "dsp/PhaseFilter.h"
#include <iterator>

namespace selvane::dsp
{
void PhaseFilter::prepare (double rate) noexcept
{
    sampleRate = rate;
    setFrequency (frequency);
    reset();
}

void PhaseFilter::reset() noexcept
{
    std::fill (std::begin (states), std::end (states), 0.0f);
    lastOutput = 0.0f;
}

void PhaseFilter::setFrequency (float hz) noexcept
{
    frequency = std::clamp (hz, 20.0f, kMaxCutoffRatio * static_cast<float> (sampleRate));
}

void PhaseFilter::updateCoefficients() noexcept
{
    if (spread != cachedSpread)
    {
        cachedSpread = spread;
        spreadFactor = std::exp2 (spread);
    }
    const float low = frequency * 0.5f * spreadFactor;
    // Two octaves over five steps: 4^0.2 apart, as long as the lowest stage is at least 1 Hz.
    const float ratio = low >= 1.0f ? kStageRatio : std::pow (2.0f * frequency * spreadFactor, 0.2f);
    const auto rate = static_cast<float> (sampleRate);
    float f = low;
    for (int i = 0; i < kStages; ++i)
    {
        const float fi = std::clamp (f, 20.0f, kMaxCutoffRatio * rate);
        // (1 - tan a) / (1 + tan a) is tan(pi/4 - a), which stays within +-pi/4 here.
        coefficients[i] = tanNearZero (0.78539816f - kPi * fi / rate);
        f *= ratio;
    }
}
} // namespace selvane::dsp
