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

    // processAt<false> over a block, `in` to `out` (which must not overlap): with nothing fed back
    // the stages form a chain without a loop, so each runs in a lane of its own, stage j on
    // sample t - j at step t, and a sample's four stages take four steps of one register instead
    // of a step each. Every lane does FourPoleStages::process's operations in its order: the same
    // values bit for bit.
    void processUnresonant (const float* in, float* out, int n) noexcept
    {
        if (n < 3)
        {
            for (int t = 0; t < n; ++t)
                out[t] = processAt<false> (in[t]);
            return;
        }
        const float inputGain = 1.0f + 0.5f * k;
        const FloatLanes gain = floatLanes (stages.G);
        FloatLanes s { stages.s1, stages.s2, stages.s3, stages.s4 };
        FloatLanes y {}; // what each stage gave at the last step
        // Lane 0 takes sample t (none past the block's end), each other lane what the stage before
        // gave at the step before; the stepped states are returned.
        const auto next = [&] (int t) {
            const float x = t < n ? inputGain * in[t] - 0.0f : 0.0f;
            const FloatLanes v = (shiftInto (y, x) - s) * gain;
            y = v + s;
            return flushTiny (y + v);
        };
        // The first and last three steps: the stages with no sample at that step keep their state.
        const auto edge = [&] (int t, IntLanes stepping) {
            const FloatLanes stepped = next (t);
            s = reinterpret_cast<FloatLanes> ((reinterpret_cast<IntLanes> (stepped) & stepping)
                                              | (reinterpret_cast<IntLanes> (s) & ~stepping));
        };
        edge (0, IntLanes { -1, 0, 0, 0 });
        edge (1, IntLanes { -1, -1, 0, 0 });
        edge (2, IntLanes { -1, -1, -1, 0 });
        // The flush sits on the loop's chain of dependent steps, yet it changes a state only near
        // silence: the loop runs without it, keeping beside the chain the smallest state it met,
        // and runs again with it from the same start when that came under the flush's threshold.
        const FloatLanes startS = s, startY = y;
        FloatLanes smallest = floatLanes (1.0f);
        for (int t = 3; t < n; ++t)
        {
            const float x = inputGain * in[t] - 0.0f;
            const FloatLanes v = (shiftInto (y, x) - s) * gain;
            y = v + s;
            s = y + v;
            smallest = minMagnitude (smallest, s);
            out[t - 3] = y[3];
        }
        if (anyBelowFlush (smallest))
        {
            s = startS;
            y = startY;
            for (int t = 3; t < n; ++t)
            {
                s = next (t);
                out[t - 3] = y[3];
            }
        }
        edge (n, IntLanes { 0, -1, -1, -1 });
        out[n - 3] = y[3];
        edge (n + 1, IntLanes { 0, 0, -1, -1 });
        out[n - 2] = y[3];
        edge (n + 2, IntLanes { 0, 0, 0, -1 });
        out[n - 1] = y[3];
        stages.s1 = s[0];
        stages.s2 = s[1];
        stages.s3 = s[2];
        stages.s4 = s[3];
    }

    double sampleRate = 44100.0;
    float k = 0.0f;
    FourPoleCascade stages;
};
} // namespace selvane::dsp
