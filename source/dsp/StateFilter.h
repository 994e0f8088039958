// Four-pole low-pass that feeds back its last stage's state: a gentler, rounder resonance.
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
struct StateFilter
{
    static constexpr float kResonanceToFeedback = 0.95f;
    static constexpr float kOutputGain = 0.85f;

    void prepare (double rate) noexcept { sampleRate = rate; reset(); }
    void reset() noexcept { s1 = s2 = s3 = s4 = 0.0f; }
    void setCutoff (float hz) noexcept { setGain (prewarp (hz, sampleRate)); }
    void setGain (float prewarped) noexcept
    {
        g = prewarped;
        G = g / (1.0f + g);
    }
    void setResonance (float r) noexcept { k = kResonanceToFeedback * r; }

    float process (float x) noexcept
    {
        float v = (x - (k != 0.0f ? k * fastTanh (s4) : 0.0f) - s1) * G;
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
        return kOutputGain * y4;
    }

    double sampleRate = 44100.0;
    float g = 0.0f;
    float k = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    float G = 0.0f;
};
} // namespace selvane::dsp
