#include "dsp/MultibandSplitter.h"

namespace selvane::dsp
{
namespace
{
constexpr float kButterworthQ = 0.70710677f;
}

void MultibandSplitter::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    frequency = std::clamp (frequency, 20.0f, kMaxCutoffRatio * static_cast<float> (sampleRate));
    clear();
    updateCoefficients();
}

void MultibandSplitter::setFrequency (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;
    const float f = std::clamp (hz, 20.0f, kMaxCutoffRatio * static_cast<float> (sampleRate));
    if (std::abs (f - frequency) < kMinimumMoveHz)
        return;
    frequency = f;
    updateCoefficients();
}

void MultibandSplitter::updateCoefficients() noexcept
{
    const float k = tanOfFrequency (frequency, sampleRate);
    lowPass = BiquadCoefficientLanes { BiquadCoefficients::lowPassFromTan (k, kButterworthQ) };
    allPass = BiquadCoefficientLanes { BiquadCoefficients::allPassFromTan (k, kButterworthQ) };
}

void MultibandSplitter::clear() noexcept
{
    for (auto& s : lowStates)
        s.clear();
    allPassState.clear();
}
} // namespace selvane::dsp
