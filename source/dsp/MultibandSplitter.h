// Fourth-order Linkwitz-Riley crossover: two Butterworth sections in series per output.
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
        high = highStates[1].process (highPass, highStates[0].process (highPass, x));
    }

    float getFrequency() const noexcept { return frequency; }

private:
    double sampleRate = 44100.0;
    float frequency = 1000.0f;
    // An unprepared splitter passes its input to both outputs.
    BiquadCoefficients lowPass;
    BiquadCoefficients highPass;
    BiquadState lowStates[2];
    BiquadState highStates[2];
};
} // namespace selvane::dsp
