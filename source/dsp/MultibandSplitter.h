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

    // One channel, in lane 0.
    void process (float x, float& low, float& high) noexcept
    {
        FloatLanes l, h;
        processLanes (floatLanes (x, 0.0f), l, h);
        low = l[0];
        high = h[0];
    }
    // The channels side by side, one a lane.
    void processLanes (FloatLanes x, FloatLanes& low, FloatLanes& high) noexcept
    {
        low = lowStates[1].process (lowPass, lowStates[0].process (lowPass, x));
        high = allPassState.process (allPass, x) - low;
    }
    // One lane takes up another's history.
    void copyLane (int from, int to) noexcept
    {
        for (auto& s : lowStates)
            s.copyLane (from, to);
        allPassState.copyLane (from, to);
    }

    float getFrequency() const noexcept { return frequency; }

    // The three bands of a low and a high split in series (the high split taking the low one's
    // high output) over `count` samples of both channels, the low band through `alignment`: the
    // same bands as processLanes() sample by sample. Sections that hear the same signal, or
    // none of each other's, run side by side in four lanes.
    static void splitThreeBands (MultibandSplitter& lowSplit, MultibandSplitter& highSplit, const BiquadCoefficientLanes& alignment,
                                 BiquadLanes& alignmentState, const FloatLanes* x, FloatLanes* low, FloatLanes* mid, FloatLanes* high,
                                 int count) noexcept;

    // splitThreeBands()'s four sections, their coefficients and states joined as it joins them:
    // the low split's step, then the high one's, one sample at a time, for a loop that takes the
    // bands a sample at a time.
    struct ThreeBands
    {
        BiquadCoefficientLanes c1, c2, c3, c4;
        BiquadLanes s1, s2, s3, s4;

        static ThreeBands take (const MultibandSplitter& lowSplit, const MultibandSplitter& highSplit,
                                const BiquadCoefficientLanes& alignment, const BiquadLanes& alignmentState) noexcept;
        // take()'s coefficients alone, for states already taken.
        void takeCoefficients (const MultibandSplitter& lowSplit, const MultibandSplitter& highSplit,
                               const BiquadCoefficientLanes& alignment) noexcept;
        void giveBack (MultibandSplitter& lowSplit, MultibandSplitter& highSplit, BiquadLanes& alignmentState) const noexcept;

        // The low split of `x`: its low band, and its high output in `rest`.
        FloatLanes splitLow (FloatLanes x, FloatLanes& rest) noexcept
        {
            const FloatLanes first = s1.process (c1, __builtin_shufflevector (x, x, 0, 1, 0, 1));
            const FloatLanes lowBand = s2.process (c2, first);
            rest = upper (first) - lowBand;
            return lowBand;
        }
        // The high split of `rest` and the low band through the alignment.
        void splitHigh (FloatLanes rest, FloatLanes lowBand, FloatLanes& low, FloatLanes& mid, FloatLanes& high) noexcept
        {
            const FloatLanes third = s3.process (c3, __builtin_shufflevector (rest, rest, 0, 1, 0, 1));
            const FloatLanes fourth = s4.process (c4, join (third, lowBand));
            low = upper (fourth);
            mid = join (fourth, FloatLanes {});
            high = upper (third) - mid;
        }
        void split (FloatLanes x, FloatLanes& low, FloatLanes& mid, FloatLanes& high) noexcept
        {
            FloatLanes rest;
            const FloatLanes lowBand = splitLow (x, rest);
            splitHigh (rest, lowBand, low, mid, high);
        }

        // Lanes 0 and 1 of `a` with lanes 0 and 1 of `b`, and lanes 2 and 3 brought down.
        static FloatLanes join (FloatLanes a, FloatLanes b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }
        static FloatLanes upper (FloatLanes v) noexcept { return __builtin_shufflevector (v, FloatLanes {}, 2, 3, 4, 5); }
    };

private:
    double sampleRate = 44100.0;
    float frequency = 1000.0f;
    // An unprepared splitter passes its input to both outputs: its allpass starts as a gain of
    // 2, from which the low output's copy is taken.
    BiquadCoefficientLanes lowPass;
    BiquadCoefficientLanes allPass { BiquadCoefficients { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f } };
    BiquadLanes lowStates[2];
    BiquadLanes allPassState;
};
} // namespace selvane::dsp
