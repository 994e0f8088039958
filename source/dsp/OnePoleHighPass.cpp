/*
 * Sets the one-pole high-pass's rate and cutoff and derives its feedback coefficient.
 */
#include "dsp/OnePoleHighPass.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
void OnePoleHighPass::prepare (double rate, float cutoffHz) noexcept
{
    sampleRate = rate;
    cutoff = -1.0f; // forces the coefficient below
    setCutoff (cutoffHz);
    reset();
}

void OnePoleHighPass::setCutoff (float hz) noexcept
{
    const float limit = sampleRate > 0.0 ? static_cast<float> (0.45 * sampleRate) : 20000.0f;
    // NaN or infinite input gives a cutoff of 0.
    const float clamped = std::isfinite (hz) ? std::clamp (hz, 0.0f, limit) : 0.0f;
    if (std::abs (clamped - cutoff) < kMinimumCutoffMove)
        return;
    cutoff = clamped;
    updateCoefficient();
}

void OnePoleHighPass::updateCoefficient() noexcept
{
    // exp(-2π fc / rate): about 0.99739 for 20 Hz at 48 kHz. A cutoff of 0 gives 1.
    coefficient = sampleRate > 0.0
                      ? static_cast<float> (std::exp (-2.0 * 3.141592653589793 * cutoff / sampleRate))
                      : 0.0f;
}
} // namespace selvane::dsp
