// A sine LFO that turns in steps of four samples.
#pragma once

#include "dsp/FloatLanes.h"

#include <cmath>

namespace selvane::dsp
{
// An LFO as four sine/cosine phasors in lanes, lane k standing k steps after lane 0. A sample
// reads one lane; after the fourth, all four turn four steps at once and are pulled back onto
// the unit circle. So the turn, a chain of dependent steps, comes once every four samples instead
// of holding up every sample; and whoever runs it, sample by sample or in blocks, reads the same
// values.
class FourStepPhasor
{
public:
    // Phase 0 at the next sample.
    inline void restart() noexcept;
    // A new step (radians a sample), taken up from the phase the next sample reads.
    inline void setStep (double radians) noexcept;

    // sin and cos of the next sample's phase.
    float sine() const noexcept { return sines[lane]; }
    float cosine() const noexcept { return cosines[lane]; }
    // On to the next sample.
    void advance() noexcept
    {
        if (++lane < 4)
            return;
        lane = 0;
        const FloatLanes s = sines * turnCos + cosines * turnSin;
        const FloatLanes c = cosines * turnCos - sines * turnSin;
        const FloatLanes norm = 1.5f - 0.5f * (s * s + c * c);
        sines = s * norm;
        cosines = c * norm;
    }

private:
    FloatLanes sines {}, cosines = floatLanes (1.0f);
    int lane = 0;
    // The four steps' turn, and sin and cos of 0 to 3 steps.
    float turnSin = 0.0f, turnCos = 1.0f;
    float stepsSin[4] {}, stepsCos[4] { 1.0f, 1.0f, 1.0f, 1.0f };
};

inline void FourStepPhasor::restart() noexcept
{
    lane = 0;
    sines = FloatLanes { stepsSin[0], stepsSin[1], stepsSin[2], stepsSin[3] };
    cosines = FloatLanes { stepsCos[0], stepsCos[1], stepsCos[2], stepsCos[3] };
}

inline void FourStepPhasor::setStep (double radians) noexcept
{
    // Multiples by the angle-sum rules in double: their error stays far under a float's step.
    const double s1 = std::sin (radians), c1 = std::cos (radians);
    const double s2 = 2.0 * s1 * c1, c2 = c1 * c1 - s1 * s1;
    const double s3 = s2 * c1 + c2 * s1, c3 = c2 * c1 - s2 * s1;
    const double sines4[4] { 0.0, s1, s2, s3 }, cosines4[4] { 1.0, c1, c2, c3 };
    for (int k = 0; k < 4; ++k)
    {
        stepsSin[k] = static_cast<float> (sines4[k]);
        stepsCos[k] = static_cast<float> (cosines4[k]);
    }
    turnSin = static_cast<float> (2.0 * s2 * c2);
    turnCos = static_cast<float> (c2 * c2 - s2 * s2);

    // Lane j moves to (j - lane) new steps from the phase the next sample reads; the lanes already
    // read turn with the rest at the fourth sample, onto their places in the next four.
    const float s0 = sine(), c0 = cosine();
    for (int j = 0; j < 4; ++j)
    {
        const int apart = j - lane;
        const float rs = apart < 0 ? -stepsSin[-apart] : stepsSin[apart];
        const float rc = stepsCos[apart < 0 ? -apart : apart];
        sines[j] = s0 * rc + c0 * rs;
        cosines[j] = c0 * rc - s0 * rs;
    }
}
} // namespace selvane::dsp
