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
    const float shift = std::exp2 (spread);
    const float low = frequency * 0.5f * shift;
    const float ratio = std::pow (2.0f * frequency * shift / std::max (1.0f, low), 0.2f);
    const auto rate = static_cast<float> (sampleRate);
    float f = low;
    for (int i = 0; i < kStages; ++i)
    {
        const float fi = std::clamp (f, 20.0f, kMaxCutoffRatio * rate);
        const float t = std::tan (kPi * fi / rate);
        coefficients[i] = (1.0f - t) / (1.0f + t);
        f *= ratio;
    }
}
} // namespace selvane::dsp
