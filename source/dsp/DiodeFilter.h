// Four-pole diode-style low-pass: asymmetric feedback saturation and a thinned low end.
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
struct DiodeFilter
{
    static constexpr float kResonanceToFeedback = 4.2f;
    static constexpr double kLowCutHz = 30.0; // part of what lies below it is taken out

    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        lowCoefficient = std::clamp (static_cast<float> (2.0 * 3.141592653589793 * kLowCutHz / rate), 0.0f, 1.0f);
        reset();
    }
    void reset() noexcept
    {
        stages.reset();
        lowState = 0.0f;
    }
    void setCutoff (float hz) noexcept { setGain (prewarp (hz, sampleRate)); }
    void setGain (float prewarped) noexcept { stages.setGain (prewarped); }
    void setResonance (float r) noexcept { k = kResonanceToFeedback * r; }

    float process (float x) noexcept { return k != 0.0f ? processAt<true> (x) : processAt<false> (x); }

    // process() with the resonance's question answered: `resonant` is k != 0.
    template <bool resonant>
    float processAt (float x) noexcept
    {
        float feedback = 0.0f; // none at resonance 0, where the saturator is not needed
        if constexpr (resonant)
        {
            const float predicted = stages.predictedOutput();
            feedback = k * (predicted >= 0.0f ? fastTanh (predicted) : 0.85f * fastTanh (predicted / 0.85f));
        }
        const float y4 = stages.process (x - feedback);
        lowState = flushTiny ((y4 - lowState) * lowCoefficient + lowState);
        return (y4 - 0.6f * lowState) * 0.95f;
    }

    double sampleRate = 44100.0;
    float k = 0.0f;
    FourPoleCascade stages;
    float lowState = 0.0f;
    float lowCoefficient = 0.0f;
};
} // namespace selvane::dsp
