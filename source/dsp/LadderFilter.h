// Four-pole ladder low-pass: trapezoidal one-poles with tanh feedback of the predicted output.
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
struct LadderFilter
{
    static constexpr float kResonanceToFeedback = 3.95f;

    void prepare (double rate) noexcept { sampleRate = rate; reset(); }
    void reset() noexcept { stages.reset(); }
    void setCutoff (float hz) noexcept { setGain (prewarp (hz, sampleRate)); }
    void setGain (float prewarped) noexcept { stages.setGain (prewarped); }
    void setResonance (float r) noexcept { k = kResonanceToFeedback * r; }

    float process (float x) noexcept { return k != 0.0f ? processAt<true> (x) : processAt<false> (x); }

    // process() with the resonance's question answered: `resonant` is k != 0.
    template <bool resonant>
    float processAt (float x) noexcept
    {
        // The tanh of the output the stages would give for a zero input is the feedback (none at
        // resonance 0, where the saturator's division is saved); the input makes up for resonance loss.
        const float feedback = resonant ? k * fastTanh (stages.predictedOutput()) : 0.0f;
        return stages.process ((1.0f + 0.5f * k) * x - feedback);
    }

    double sampleRate = 44100.0;
    float k = 0.0f;
    FourPoleCascade stages;
};
} // namespace selvane::dsp
