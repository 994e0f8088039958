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
