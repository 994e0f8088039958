// Six-stage allpass phaser whose notches follow the cutoff, with resonant feedback.
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
struct PhaseFilter
{
    static constexpr int kStages = 6;
    static constexpr float kResonanceToFeedback = 0.95f;
    static constexpr float kStageRatio = 1.3195079f; // 4^0.2

    void prepare (double rate) noexcept;
    void reset() noexcept;
    void setFrequency (float hz) noexcept;
    void setResonance (float r) noexcept { feedback = kResonanceToFeedback * r; }
    // The six stages span two octaves geometrically around the cutoff, shifted by spread octaves.
    void updateCoefficients() noexcept;

    float process (float x) noexcept
    {
        float c = x - feedback * lastOutput;
        for (int i = 0; i < kStages; ++i)
        {
            const float a = coefficients[i];
            const float y = states[i] - a * c;
            states[i] = flushTiny (a * y + c);
            c = y;
        }
        lastOutput = flushTiny (c);
        return x + mix * notch * (c - x);
    }

    double sampleRate = 44100.0;
    float frequency = 1000.0f;
    float feedback = 0.0f;
    float mix = 0.5f;
    float notch = 1.0f;
    float spread = 0.0f; // octaves, -1..1
    float lastOutput = 0.0f;
    float coefficients[kStages] {};
    float states[kStages] {};
    float cachedSpread = 0.0f;
    float spreadFactor = 1.0f; // 2^spread
};
} // namespace selvane::dsp
