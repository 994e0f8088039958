// Four-pole ladder low-pass: trapezoidal one-poles with tanh feedback of the predicted output.
#pragma once

#include "dsp/CompilerHints.h"
#include "dsp/FilterMath.h"

#include <cmath>

namespace selvane::dsp
{
// The output the ladder's stages would give for a zero input after this sample, reckoned from this
// sample's states, its input and the tanh it feeds back: the next sample's feedback then waits on
// one multiply and one subtract after this one's tanh, not on the four stages in a row. `T` is a
// float, or FloatLanes for one ladder in each lane.
template <typename T>
struct LadderPrediction
{
    // Weights on the states, on the input and on the fed-back tanh.
    T fromS1 {}, fromS2 {}, fromS3 {}, fromS4 {}, fromInput {}, fromFeedback {};

    // The fed-back tanh comes last: it is the one the chain waits on. Flushed near silence, as the
    // states it stands for are.
    T next (const FourPoleStages<T>& s, T x, T tanhOfPredicted) const noexcept { return flushTiny (nextUnflushed (s, x, tanhOfPredicted)); }
    // next() without the flush, for a loop that tests for it beside the chain.
    T nextUnflushed (const FourPoleStages<T>& s, T x, T tanhOfPredicted) const noexcept
    {
        const T rest = ((fromS1 * s.s1 + fromS2 * s.s2) + (fromS3 * s.s3 + fromInput * x)) + fromS4 * s.s4;
        return rest - fromFeedback * tanhOfPredicted;
    }
};

struct LadderFilter
{
    static constexpr float kResonanceToFeedback = 3.95f;

    void prepare (double rate) noexcept { sampleRate = rate; reset(); }
    void reset() noexcept
    {
        stages.reset();
        predicted = 0.0f;
    }
    void setCutoff (float hz) noexcept { setGain (prewarp (hz, sampleRate)); }
    void setGain (float prewarped) noexcept
    {
        stages.setGain (prewarped);
        updatePrediction();
    }
    void setResonance (float r) noexcept
    {
        k = kResonanceToFeedback * r;
        updatePrediction();
    }

    float process (float x) noexcept { return k != 0.0f ? processAt<true> (x) : processAt<false> (x); }

    // process() with the resonance's question answered: `resonant` is k != 0.
    template <bool resonant>
    float processAt (float x) noexcept
    {
        // The tanh of the output the stages would give for a zero input is the feedback (none at
        // resonance 0, where the saturator's division is saved); the input makes up for resonance loss.
        if constexpr (resonant)
        {
            // The prediction's chain runs through the saturator from sample to sample: its clamps
            // and the flush are left off it while they would change nothing, tested beside it.
            float fedBack;
            if (SELVANE_LIKELY (std::abs (predicted) <= kTanhUnclampedBound))
                fedBack = fastTanhRational (predicted);
            else
                fedBack = fastTanh (predicted);
            predicted = prediction.nextUnflushed (stages, x, fedBack);
            if (SELVANE_UNLIKELY (std::abs (predicted) < kFlushThreshold))
                predicted = 0.0f;
            return stages.process ((1.0f + 0.5f * k) * x - k * fedBack);
        }
        else
            return stages.process ((1.0f + 0.5f * k) * x - 0.0f);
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
        if (! processUnresonantUnflushed ([in] (int t) { return in[t]; }, out, n))
            processUnresonantFlushed (in, out, n);
    }

    // processUnresonant's steps without the tiny-value flush, which sits on the lanes' chain of
    // dependent steps yet changes a state only near silence: the smallest new state is kept
    // beside the chain, and when it came under the flush's threshold nothing is kept (false: the
    // states stand as they were, `out` is to be written again, with the flush). Otherwise the
    // values are the flushed ones, bit for bit. `input (t)` gives sample t, asked once each in
    // order, so it may be a step of a filter before this one, whose chain then runs beside the
    // lanes'. At least 3 samples. Only where the input's gain (1 + k / 2) is 1, as it is at
    // resonance 0: the multiply by it is left out of the loop; otherwise false before any step.
    template <typename Input>
    bool processUnresonantUnflushed (Input&& input, float* out, int n) noexcept
    {
        if (1.0f + 0.5f * k != 1.0f)
            return false;
        const Lanes lanes (stages);
        FloatLanes s { stages.s1, stages.s2, stages.s3, stages.s4 };
        FloatLanes y {}; // what each stage gave at the last step
        FloatLanes smallest = floatLanes (1.0f);
        // The first three steps: the stages with no sample yet keep their state.
        const auto edge = [&] (float x, IntLanes stepping) {
            const FloatLanes stepped = lanes.step (y, s, x);
            s = select (stepping, stepped, s);
            smallest = minMagnitude (smallest, select (stepping, stepped, floatLanes (1.0f)));
        };
        edge (input (0), IntLanes { -1, 0, 0, 0 });
        edge (input (1), IntLanes { -1, -1, 0, 0 });
        edge (input (2), IntLanes { -1, -1, -1, 0 });
        for (int t = 3; t < n; ++t)
        {
            s = lanes.step (y, s, input (t));
            smallest = minMagnitude (smallest, s);
            out[t - 3] = y[3];
        }
        // The last three steps: the stages whose samples are all through keep their state.
        edge (0.0f, IntLanes { 0, -1, -1, -1 });
        out[n - 3] = y[3];
        edge (0.0f, IntLanes { 0, 0, -1, -1 });
        out[n - 2] = y[3];
        edge (0.0f, IntLanes { 0, 0, 0, -1 });
        out[n - 1] = y[3];
        if (anyBelowFlush (smallest))
            return false;
        stages.s1 = s[0];
        stages.s2 = s[1];
        stages.s3 = s[2];
        stages.s4 = s[3];
        return true;
    }

    double sampleRate = 44100.0;
    float k = 0.0f;
    FourPoleCascade stages;
    // What stages.predictedOutput() gives, carried from sample to sample while k != 0 (reckoned
    // afresh whenever the weights change), and the weights that carry it.
    float predicted = 0.0f;
    LadderPrediction<float> prediction;

private:
    // The weights from the stages' coefficients (in double, rounded once each): the prediction is
    // c . s' with c = (G^3, G^2, G, 1) / (1 + g) and s' = A s + b u the stages' next states for the
    // input u = (1 + k / 2) x - k tanh(predicted), so its weights are c A, (c b)(1 + k / 2) and
    // (c b) k. At resonance 0 nothing is fed back and the prediction goes unused: reckoned when k
    // leaves 0.
    void updatePrediction() noexcept
    {
        if (k == 0.0f)
            return;
        const double G = stages.G, keep = stages.oneMinusG, twiceG = stages.twoG, keepTwice = stages.oneMinusTwoG;
        const double inverse = stages.inverseOnePlusG;
        const double stepOn = twiceG * keep; // a state's weight on the stage before's state, through its output
        const auto weight = [inverse] (double w) { return static_cast<float> (inverse * w); };
        prediction.fromS1 = weight (G * G * G * keepTwice + 3.0 * G * G * stepOn);
        prediction.fromS2 = weight (G * G * keepTwice + 2.0 * G * stepOn);
        prediction.fromS3 = weight (G * keepTwice + stepOn);
        prediction.fromS4 = weight (keepTwice);
        const double fromStageInput = inverse * 4.0 * G * G * G * twiceG;
        prediction.fromInput = static_cast<float> (fromStageInput * static_cast<double> (1.0f + 0.5f * k));
        prediction.fromFeedback = static_cast<float> (fromStageInput * static_cast<double> (k));
        predicted = stages.predictedOutput();
    }

    // The stages' weights in every lane, and one step of all four lanes.
    struct Lanes
    {
        explicit Lanes (const FourPoleCascade& c) noexcept
            : gain (floatLanes (c.G)), keep (floatLanes (c.oneMinusG)), twiceGain (floatLanes (c.twoG)),
              keepTwice (floatLanes (c.oneMinusTwoG))
        {
        }
        // Lane 0 takes x, each other lane what the stage before gave at the last step (`y`, then
        // updated); returns the stepped states, unflushed.
        FloatLanes step (FloatLanes& y, FloatLanes s, float x) const noexcept
        {
            const FloatLanes input = shiftInto (y, x);
            y = gain * input + keep * s;
            return twiceGain * input + keepTwice * s;
        }
        FloatLanes gain, keep, twiceGain, keepTwice;
    };

    static FloatLanes select (IntLanes mask, FloatLanes a, FloatLanes b) noexcept
    {
        return reinterpret_cast<FloatLanes> ((reinterpret_cast<IntLanes> (a) & mask) | (reinterpret_cast<IntLanes> (b) & ~mask));
    }

    // processUnresonant with the flush at every step, for when a state comes near silence.
    void processUnresonantFlushed (const float* in, float* out, int n) noexcept
    {
        const float inputGain = 1.0f + 0.5f * k;
        const Lanes lanes (stages);
        FloatLanes s { stages.s1, stages.s2, stages.s3, stages.s4 };
        FloatLanes y {};
        const auto stepAt = [&] (int t, IntLanes stepping) {
            s = select (stepping, flushTiny (lanes.step (y, s, t < n ? inputGain * in[t] - 0.0f : 0.0f)), s);
        };
        stepAt (0, IntLanes { -1, 0, 0, 0 });
        stepAt (1, IntLanes { -1, -1, 0, 0 });
        stepAt (2, IntLanes { -1, -1, -1, 0 });
        for (int t = 3; t < n; ++t)
        {
            stepAt (t, IntLanes { -1, -1, -1, -1 });
            out[t - 3] = y[3];
        }
        stepAt (n, IntLanes { 0, -1, -1, -1 });
        out[n - 3] = y[3];
        stepAt (n + 1, IntLanes { 0, 0, -1, -1 });
        out[n - 2] = y[3];
        stepAt (n + 2, IntLanes { 0, 0, 0, -1 });
        out[n - 1] = y[3];
        stages.s1 = s[0];
        stages.s2 = s[1];
        stages.s3 = s[2];
        stages.s4 = s[3];
    }
};
} // namespace selvane::dsp
