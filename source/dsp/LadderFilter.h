// Four-pole ladder low-pass: trapezoidal one-poles with tanh feedback of the predicted output.
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
struct LadderFilter
{
    static constexpr float kResonanceToFeedback = 3.95f;

    void prepare (double rate) noexcept { sampleRate = rate; reset(); }
    void reset() noexcept { s1 = s2 = s3 = s4 = 0.0f; }
    void setCutoff (float hz) noexcept { setGain (prewarp (hz, sampleRate)); }
    void setGain (float prewarped) noexcept
    {
        g = prewarped;
        G = g / (1.0f + g);
        inverseOnePlusG = 1.0f / (1.0f + g);
    }
    void setResonance (float r) noexcept { k = kResonanceToFeedback * r; }

    float process (float x) noexcept
    {
        // The output the stages would give for a zero input; its tanh is the feedback
        // (none at resonance 0, where the saturator's division is saved).
        const float feedback = k != 0.0f ? k * fastTanh ((G * G * G * s1 + G * G * s2 + G * s3 + s4) * inverseOnePlusG) : 0.0f;
        float v = ((1.0f + 0.5f * k) * x - feedback - s1) * G; // makes up for resonance loss
        const float y1 = v + s1;
        s1 = flushTiny (y1 + v);
        v = (y1 - s2) * G;
        const float y2 = v + s2;
        s2 = flushTiny (y2 + v);
        v = (y2 - s3) * G;
        const float y3 = v + s3;
        s3 = flushTiny (y3 + v);
        v = (y3 - s4) * G;
        const float y4 = v + s4;
        s4 = flushTiny (y4 + v);
        return y4;
    }

    double sampleRate = 44100.0;
    float g = 0.0f;
    float k = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    float G = 0.0f;
    float inverseOnePlusG = 1.0f;
};
} // namespace selvane::dsp
