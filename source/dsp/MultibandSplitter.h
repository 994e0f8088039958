// Fourth-order Linkwitz-Riley crossover: two Butterworth low-pass sections in series for the low
// output; the high output is the allpass the two outputs sum to, less the low one (the same
// response as two Butterworth high-pass sections, for one section less).
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
class MultibandSplitter
{
public:
    static constexpr float kMinimumMoveHz = 0.01f;

    void prepare (double rate) noexcept;
    // Kept in 20..0.45 x rate; the coefficients follow when it moved by 0.01 Hz or more.
    void setFrequency (float hz) noexcept;
    void updateCoefficients() noexcept;
    void clear() noexcept;

    void process (float x, float& low, float& high) noexcept
    {
        low = lowStates[1].process (lowPass, lowStates[0].process (lowPass, x));
        high = allPassState.process (allPass, x) - low;
    }

    float getFrequency() const noexcept { return frequency; }

private:
    double sampleRate = 44100.0;
    float frequency = 1000.0f;
    // An unprepared splitter passes its input to both outputs: its allpass starts as a gain of
    // 2, from which the low output's copy is taken.
    BiquadCoefficients lowPass;
    BiquadCoefficients allPass { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    BiquadState lowStates[2];
    BiquadState allPassState;
};
} // namespace selvane::dsp
