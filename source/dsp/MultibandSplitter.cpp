/*
 * Sets up and runs the Linkwitz-Riley splitters, and chains a low and a high split across a block
 * in four-lane registers. prepare and setFrequency keep the cutoff in range and rebuild both
 * sections' coefficients. ThreeBands::take packs the two splitters' states and the alignment state
 * into joined lanes, splitLow and splitHigh advance them, and giveBack unpacks them. Any caller
 * that takes the states has to give them back before a splitter's own process or processLanes runs
 * again.
 */
#include "dsp/MultibandSplitter.h"

namespace selvane::dsp
{
namespace
{
// The Butterworth Q of 1/sqrt(2), used for both low-pass sections and the allpass.
constexpr float kSplitterQ = 0.70710677f;
}

void MultibandSplitter::prepare (double rate) noexcept
{
    // A zero or negative rate falls back to 44100 Hz.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    // The stored cutoff is clamped again to the new rate, so a cutoff set at a higher rate stays
    // within range at a lower one.
    frequency = std::clamp (frequency, 20.0f, kMaxCutoffRatio * static_cast<float> (sampleRate));
    // States built up at the old rate are cleared before the new coefficients take over.
    clear();
    updateCoefficients();
}

void MultibandSplitter::setFrequency (float hz) noexcept
{
    // NaN or infinite input is ignored and the previous cutoff stays.
    if (! std::isfinite (hz))
        return;
    const float f = std::clamp (hz, 20.0f, kMaxCutoffRatio * static_cast<float> (sampleRate));
    // A move smaller than kMinimumMoveHz skips the tangent and coefficient rebuild, so a
    // per-sample caller pays only for real moves.
    if (std::abs (f - frequency) < kMinimumMoveHz)
        return;
    frequency = f;
    updateCoefficients();
}

void MultibandSplitter::updateCoefficients() noexcept
{
    // The low-pass and the allpass are built from one tangent, so both share the frequency that
    // the high output's subtraction (allpass less low) relies on.
    const float k = tanOfFrequency (frequency, sampleRate);
    lowPass = BiquadCoefficientLanes { BiquadCoefficients::lowPassFromTan (k, kSplitterQ) };
    allPass = BiquadCoefficientLanes { BiquadCoefficients::allPassFromTan (k, kSplitterQ) };
}

void MultibandSplitter::clear() noexcept
{
    for (auto& s : lowStates)
        s.clear();
    allPassState.clear();
}
MultibandSplitter::ThreeBands MultibandSplitter::ThreeBands::take (const MultibandSplitter& lowSplit, const MultibandSplitter& highSplit,
                                                                  const BiquadCoefficientLanes& alignment,
                                                                  const BiquadLanes& alignmentState) noexcept
{
    // The low split's first low-pass beside its allpass; its second low-pass alone; the high
    // split's first low-pass beside its allpass; its second low-pass beside the alignment.
    return { BiquadCoefficientLanes::joined (lowSplit.lowPass, lowSplit.allPass),
             lowSplit.lowPass,
             BiquadCoefficientLanes::joined (highSplit.lowPass, highSplit.allPass),
             BiquadCoefficientLanes::joined (highSplit.lowPass, alignment),
             BiquadLanes::joined (lowSplit.lowStates[0], lowSplit.allPassState),
             lowSplit.lowStates[1],
             BiquadLanes::joined (highSplit.lowStates[0], highSplit.allPassState),
             BiquadLanes::joined (highSplit.lowStates[1], alignmentState) };
}

// Lets a caller refresh the coefficients after a cutoff change while the states it holds keep
// running.
void MultibandSplitter::ThreeBands::takeCoefficients (const MultibandSplitter& lowSplit, const MultibandSplitter& highSplit,
                                                      const BiquadCoefficientLanes& alignment) noexcept
{
    c1 = BiquadCoefficientLanes::joined (lowSplit.lowPass, lowSplit.allPass);
    c2 = lowSplit.lowPass;
    c3 = BiquadCoefficientLanes::joined (highSplit.lowPass, highSplit.allPass);
    c4 = BiquadCoefficientLanes::joined (highSplit.lowPass, alignment);
}

void MultibandSplitter::ThreeBands::giveBack (MultibandSplitter& lowSplit, MultibandSplitter& highSplit, BiquadLanes& alignmentState) const noexcept
{
    // Lanes 0 and 1 of a joined state go to `a`, lanes 2 and 3 are brought down into `b`'s lanes 0
    // and 1, and the upper lanes of both are zeroed.
    const auto apart = [] (const BiquadLanes& joined, BiquadLanes& a, BiquadLanes& b) {
        const FloatLanes zero {};
        a = BiquadLanes { join (joined.x1, zero), join (joined.x2, zero), join (joined.y1, zero), join (joined.y2, zero) };
        b = BiquadLanes { upper (joined.x1), upper (joined.x2), upper (joined.y1), upper (joined.y2) };
    };
    apart (s1, lowSplit.lowStates[0], lowSplit.allPassState);
    lowSplit.lowStates[1] = BiquadLanes { join (s2.x1, FloatLanes {}), join (s2.x2, FloatLanes {}), join (s2.y1, FloatLanes {}),
                                          join (s2.y2, FloatLanes {}) }; // its upper lanes ran on the allpass's output
    apart (s3, highSplit.lowStates[0], highSplit.allPassState);
    apart (s4, highSplit.lowStates[1], alignmentState);
}

void MultibandSplitter::splitThreeBands (MultibandSplitter& lowSplit, MultibandSplitter& highSplit, const BiquadCoefficientLanes& alignment,
                                         BiquadLanes& alignmentState, const FloatLanes* x, FloatLanes* low, FloatLanes* mid,
                                         FloatLanes* high, int count) noexcept
{
    auto bands = ThreeBands::take (lowSplit, highSplit, alignment, alignmentState);
    // The low split first, then the high one, in two passes: each pass's states stay in
    // registers (all four sections' would not fit). `low` and `high` carry the low split's
    // outputs between them.
    for (int k = 0; k < count; ++k)
        low[k] = bands.splitLow (x[k], high[k]);
    // splitHigh takes `rest` and `lowBand` by value, so using low[k] and high[k] as outputs as
    // well does not disturb its inputs.
    for (int k = 0; k < count; ++k)
        bands.splitHigh (high[k], low[k], low[k], mid[k], high[k]);
    // Without this step the splitters and the alignment would start the next block from their old
    // states.
    bands.giveBack (lowSplit, highSplit, alignmentState);
}
} // namespace selvane::dsp
