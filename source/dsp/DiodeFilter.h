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
    void reset() noexcept { s1 = s2 = s3 = s4 = lowState = 0.0f; }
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
        float feedback = 0.0f; // none at resonance 0, where the saturator is not needed
        if (k != 0.0f)
        {
            const float predicted = (G * G * G * s1 + G * G * s2 + G * s3 + s4) * inverseOnePlusG;
            feedback = k * (predicted >= 0.0f ? fastTanh (predicted) : 0.85f * fastTanh (predicted / 0.85f));
        }
        float v = (x - feedback - s1) * G;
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
        lowState = flushTiny ((y4 - lowState) * lowCoefficient + lowState);
        return (y4 - 0.6f * lowState) * 0.95f;
    }

    double sampleRate = 44100.0;
    float g = 0.0f;
    float k = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    float lowState = 0.0f;
    float lowCoefficient = 0.0f;
    float G = 0.0f;
    float inverseOnePlusG = 1.0f;
};
} // namespace selvane::dsp
