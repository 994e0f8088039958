// One-pole high-pass (6 dB per octave) stepped two samples at a time: the voice's output DC blockers.
#pragma once

#include "dsp/OnePoleHighPass.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
// y[n] = c (x[n] - x[n-1] + y[n-1]), taken in pairs: with d = x[n] - x[n-1], the pair's first
// output is c (d0 + y[-1]) and its second c d1 + c² d0 + c² y[-1]. Only the second feeds the next
// pair, so a sample waits on one multiply and one add every two samples instead of every sample.
// The pairs are counted from the last reset and carried across calls: every path (one sample at a
// time, runs, runs of scaled input) gives the same samples whatever lengths it is handed.
class TwoStepHighPass
{
public:
    // Sets the coefficient for the rate and cutoff (0..0.45 x rate) and clears the state.
    void prepare (double rate, float cutoffHz) noexcept
    {
        const double limit = rate > 0.0 ? 0.45 * rate : 0.0;
        const double hz = std::isfinite (cutoffHz) ? std::clamp (static_cast<double> (cutoffHz), 0.0, limit) : 0.0;
        coefficient = rate > 0.0 ? static_cast<float> (std::exp (-2.0 * 3.141592653589793 * hz / rate)) : 0.0f;
        squared = coefficient * coefficient;
        reset();
    }
    void reset() noexcept
    {
        previousInput = pairOutput = pendingDifference = 0.0f;
        halfway = false;
    }

    float process (float x) noexcept
    {
        const float d = x - previousInput;
        previousInput = x;
        if (! halfway)
        {
            halfway = true;
            pendingDifference = d;
            return (d + pairOutput) * coefficient;
        }
        halfway = false;
        const float y = (coefficient * d + squared * pendingDifference) + squared * pairOutput;
        pairOutput = flushed (y);
        return y;
    }

    // process() from `x` to `y` (apart) over a run, the states in registers. The flush sits on the
    // chain yet changes a state only near silence: the run goes without it, keeping beside the
    // chain the smallest state it met, and goes again with it from the same start when that came
    // under the flush's threshold. The same values either way.
    void processRun (const float* x, float* y, int n) noexcept
    {
        const TwoStepHighPass start = *this;
        if (run<false> (x, y, n) < kFlushBelow)
        {
            *this = start;
            run<true> (x, y, n);
        }
    }

    // x[i] * gain[i] through the filter in place, as process would take them one by one.
    void processScaled (float* x, const float* gain, int n) noexcept { processScaledRuns (*this, x, gain, n); }

    float getCoefficient() const noexcept { return coefficient; }
    bool hasSameStateAs (const TwoStepHighPass& o) const noexcept
    {
        return previousInput == o.previousInput && pairOutput == o.pairOutput && pendingDifference == o.pendingDifference
               && halfway == o.halfway && coefficient == o.coefficient;
    }

private:
    static constexpr float kFlushBelow = 1.0e-15f;

    // The same test as (y > -1e-15 && y < 1e-15) as a select: it holds for -0 too, and not for NaN.
    static float flushed (float y) noexcept { return std::abs (y) < kFlushBelow ? 0.0f : y; }

    // Returns the smallest |state| it stored (1 when it stored none, or more than 1).
    template <bool flush>
    float run (const float* x, float* y, int n) noexcept
    {
        const float c = coefficient, c2 = squared;
        float in = previousInput, out = pairOutput, smallest = 1.0f;
        int i = 0;
        const auto closePair = [&] (float d0, float d1) {
            const float v = (c * d1 + c2 * d0) + c2 * out;
            const float magnitude = std::abs (v);
            smallest = magnitude < smallest ? magnitude : smallest;
            out = flush ? flushed (v) : v;
            return v;
        };
        if (halfway && n > 0)
        {
            y[0] = closePair (pendingDifference, x[0] - in);
            in = x[0];
            i = 1;
            halfway = false;
        }
        for (; i + 1 < n; i += 2)
        {
            const float d0 = x[i] - in;
            const float d1 = x[i + 1] - x[i];
            y[i] = (d0 + out) * c;
            y[i + 1] = closePair (d0, d1);
            in = x[i + 1];
        }
        if (i < n)
        {
            pendingDifference = x[i] - in;
            y[i] = (pendingDifference + out) * c;
            in = x[i];
            halfway = true;
        }
        previousInput = in;
        pairOutput = out;
        return smallest;
    }

    float coefficient = 1.0f; // exp(-2 pi fc / rate)
    float squared = 1.0f;     // coefficient², rounded once
    float previousInput = 0.0f;
    float pairOutput = 0.0f;        // the last pair's second output, flushed: what the next pair starts from
    float pendingDifference = 0.0f; // x[n] - x[n-1] of a pair's first sample while halfway
    bool halfway = false;           // one sample of a pair taken
};
} // namespace selvane::dsp
