// One-pole high-pass (6 dB per octave): the voice's DC blockers and its mono-low side filter.
#pragma once

#include <cmath>

namespace selvane::dsp
{
// x[i] * gain[i] through filter.processRun in place, a piece at a time.
template <typename Filter>
void processScaledRuns (Filter& filter, float* x, const float* gain, int n) noexcept
{
    constexpr int kRun = 64;
    float scaled[kRun];
    for (int start = 0; start < n; start += kRun)
    {
        const int m = n - start < kRun ? n - start : kRun;
        for (int i = 0; i < m; ++i)
            scaled[i] = x[start + i] * gain[start + i];
        filter.processRun (scaled, x + start, m);
    }
}

class OnePoleHighPass
{
public:
    // Sets the rate, keeps the cutoff (re-clamped to the new rate) and clears the state.
    void prepare (double rate, float cutoffHz) noexcept;
    void reset() noexcept { previousInput = previousOutput = 0.0f; }

    // Clamps to 0..0.45 x rate (0..20000 Hz without a rate). The coefficient is only
    // recomputed when the cutoff moved, so a per-sample caller pays for moves alone.
    void setCutoff (float hz) noexcept;

    float process (float x) noexcept
    {
        const float y = (x - previousInput + previousOutput) * coefficient;
        previousInput = x;
        // The same test as (y > -1e-15 && y < 1e-15), asked without a branch.
        previousOutput = std::abs (y) < 1.0e-15f ? 0.0f : y;
        return y;
    }

    // process() from `x` to `y` (apart) over a run, the states in registers. The flush sits on
    // the chain of dependent steps yet changes a state only near silence: the run goes without
    // it, keeping beside the chain the smallest output it met, and goes again with it from the
    // same start when that came under the flush's threshold. The same values either way.
    void processRun (const float* x, float* y, int n) noexcept
    {
        const float c = coefficient;
        float in = previousInput, out = previousOutput, smallest = 1.0f;
        for (int i = 0; i < n; ++i)
        {
            out = (x[i] - in + out) * c;
            in = x[i];
            const float magnitude = std::abs (out);
            smallest = magnitude < smallest ? magnitude : smallest;
            y[i] = out;
        }
        if (smallest < kFlushBelow)
        {
            in = previousInput;
            out = previousOutput;
            for (int i = 0; i < n; ++i)
            {
                const float v = (x[i] - in + out) * c;
                in = x[i];
                // The same flush as process, as a select: |y| < 1e-15 holds for -0 too, and not for NaN.
                out = std::abs (v) < kFlushBelow ? 0.0f : v;
                y[i] = v;
            }
        }
        previousInput = in;
        previousOutput = out;
    }

    // process() without the flush, for a caller that runs it inside a loop of its own as
    // processRun does: the smallest |output| is kept in `smallest`, and when belowFlush (smallest)
    // the steps are to be taken again from the same start with process().
    float processUnflushed (float x, float& smallest) noexcept
    {
        const float y = (x - previousInput + previousOutput) * coefficient;
        previousInput = x;
        previousOutput = y;
        const float magnitude = std::abs (y);
        smallest = magnitude < smallest ? magnitude : smallest;
        return y;
    }
    static bool belowFlush (float smallest) noexcept { return smallest < kFlushBelow; }

    // x[i] * gain[i] through the filter in place, as process would take them one by one.
    void processScaled (float* x, const float* gain, int n) noexcept { processScaledRuns (*this, x, gain, n); }
    float getCutoff() const noexcept { return cutoff; }
    bool isAtRest() const noexcept { return previousInput == 0.0f && previousOutput == 0.0f; }
    bool hasSameStateAs (const OnePoleHighPass& o) const noexcept
    {
        return previousInput == o.previousInput && previousOutput == o.previousOutput && coefficient == o.coefficient;
    }
    float getCoefficient() const noexcept { return coefficient; }
    // The two states, for a block that runs several blockers side by side in vector lanes.
    float getPreviousInput() const noexcept { return previousInput; }
    float getPreviousOutput() const noexcept { return previousOutput; }
    void setState (float input, float output) noexcept
    {
        previousInput = input;
        previousOutput = output;
    }

private:
    static constexpr float kMinimumCutoffMove = 1.0e-4f;
    static constexpr float kFlushBelow = 1.0e-15f;

    void updateCoefficient() noexcept;

    double sampleRate = 44100.0;
    float cutoff = 0.0f;
    float coefficient = 1.0f; // exp(-2 pi fc / rate)
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
};
} // namespace selvane::dsp
