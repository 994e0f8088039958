// One channel of the voice's 2x core after the oscillators: DC blocker, sub oscillator,
// drive and filter in either order (with the 5 ms position crossfade) and feedback. The voice
// runs both channels' multiband drive after them, side by side, and adds the sub's dry share.
#pragma once

#include "dsp/CompilerHints.h"
#include "dsp/DriveShaper.h"
#include "dsp/FastMath.h"
#include "dsp/SampleGuards.h"
#include "dsp/OnePoleHighPass.h"
#include "dsp/SubOscillator.h"
#include "dsp/VoiceFilter.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace selvane::dsp
{
// Set once per host sample by the voice's control pass, for both core samples.
struct ChannelControls
{
    float subGain = 0.0f;
    float postDriveGain = 1.0f;
    float driveMix = 0.0f;
    float filterEnable = 0.0f;
    float feedbackAmount = 0.0f;      // already scaled to at most kMaxFeedback
    float feedbackCoefficient = 1.0f; // one-pole low-pass of the feedback tap
};

// processPair()'s sink that takes nothing.
struct NoPairSink
{
    void hold (FloatLanes*, const FloatLanes*, int) noexcept {}
    template <int part> void work() noexcept {}
    void flush() noexcept {}
};

// The switch shares of one core sample, the same for both channels.
struct CoreShares
{
    float send = 1.0f;  // share of the sub entering drive and filter
    float dry = 0.0f;   // share of the sub added after them
    float post = 0.0f;  // share of the feedback added after drive and filter (the rest enters before)
    int order = 0;      // drive/filter order of the current chain
    int previousOrder = 0;
    float fadeIn = 1.0f; // weight of the current chain; below 1 while a position crossfade runs
};

class VoiceChannel
{
public:
    enum Order { driveThenFilter = 0, filterThenDrive = 1 };
    static constexpr float kDcBlockHz = 15.0f;
    // The feedback tap is limited to this level, so no setting of gain, resonance and
    // amount can make the loop grow without bound.
    static constexpr float kFeedbackLimit = 1.5f;

    void prepare (double coreRate) noexcept;
    // Everything back to rest, the sub included.
    void reset() noexcept;
    // Every signal state but the sub's (whose phase may run free across notes).
    void resetSignal() noexcept;

    // One core sample: the oscillator mix in, the channel's core sample before the multiband
    // drive out, and the sub's share to add after it in `dry`.
    float process (float oscillators, const ChannelControls& c, const CoreShares& s, float& dry) noexcept
    {
        return process (oscillators, c.subGain != 0.0f ? c.subGain * sub.process() : 0.0f, c, s, dry);
    }
    // process() with the sub's output (its gain applied) already taken.
    float process (float oscillators, float subOut, const ChannelControls& c, const CoreShares& s, float& dry) noexcept;

    // `count` core samples of both channels side by side, `a` in lane 0 and `b` in lane 1: the
    // same values as process() on each. Core sample k reads in[k], subOut[k] (the subs' outputs,
    // gain applied), shares[k] and the controls at k / 2, the host sample it belongs to. While the
    // shares stand out of a position crossfade and the filter stays on, the states live in lanes
    // for the whole stretch (the phase model's and a drive pair's included); otherwise each
    // channel runs process() in turn.
    // The sink takes each host sample's core samples in order once they are done, free to change
    // `out`: `hold (out + k, dry + k, n)` hands it a host sample's n (1 or 2), `work<part>()` for
    // parts 0 to 7 does the eighth share of a held pair's work, `flush()` whatever of the held
    // one is left. In lanes the parts sit between the stages of the next host sample's chain,
    // so that the sink's work, which the channels do not hear, fills the chain's waits.
    template <typename Sink = NoPairSink>
    static void processPair (VoiceChannel& a, VoiceChannel& b, const FloatLanes* in, const FloatLanes* subOut, FloatLanes* out,
                             FloatLanes* dry, const ChannelControls* controls, const CoreShares* shares, int count,
                             Sink&& sink = {}) noexcept;

    // `count` core samples under one set of controls and shares. Without `dry` the sub's share is
    // added to `out`; with it (a multiband drive to run first) it goes there.
    void processBlock (const float* in, float* out, float* dry, int count, ChannelControls c, CoreShares s) noexcept
    {
        // The common case, no position fade and a four-pole filter at rest, in a loop of its own.
        if (s.fadeIn >= 1.0f && c.filterEnable > 0.0f && filter (0).forSteadySection ([&] (auto& section) {
                if (dry == nullptr)
                    processSteady<false> (section, in, out, nullptr, count, c, s);
                else
                    processSteady<true> (section, in, out, dry, count, c, s);
            }))
            return;
        for (int k = 0; k < count; ++k)
        {
            float d;
            out[k] = process (in[k], c, s, d);
            if (dry == nullptr)
                out[k] += d;
            else
                dry[k] = d;
        }
    }

    // The position crossfade ended: the fading-in chain becomes the current one, the other rests.
    void finishPositionFade() noexcept;

    DriveShaper& shaper (int set) noexcept { return shapers[static_cast<size_t> ((active + set) & 1)]; }
    VoiceFilter& filter (int set) noexcept { return filters[static_cast<size_t> ((active + set) & 1)]; }
    // The drive shaper and filter of set A, and of set B when `both` (while a position crossfade runs).
    template <typename Fn> void forEachRunningSet (bool both, Fn&& fn) noexcept
    {
        fn (shaper (0), filter (0));
        if (both)
            fn (shaper (1), filter (1));
    }
    template <typename Fn> void forEachShaper (Fn&& fn) noexcept
    {
        for (auto& s : shapers)
            fn (s);
    }
    template <typename Fn> void forEachFilter (Fn&& fn) noexcept
    {
        for (auto& f : filters)
            fn (f);
    }

    SubOscillator sub;

private:
    // processPair() one channel after the other (a crossfade runs or the filter is off). Out of
    // line: inside the voice's flattened stretch this loop ran markedly slower than on its own.
    static SELVANE_NOINLINE void processApart (VoiceChannel& a, VoiceChannel& b, const FloatLanes* in, const FloatLanes* subOut,
                                               FloatLanes* out, FloatLanes* dry, const ChannelControls* controls,
                                               const CoreShares* shares, int count) noexcept;

    // processPair()'s arguments, handed on to its loop.
    struct PairLoop
    {
        VoiceChannel& a;
        VoiceChannel& b;
        const FloatLanes* in;
        const FloatLanes* subOut;
        FloatLanes* out;
        FloatLanes* dry;
        const ChannelControls* controls;
        const CoreShares* shares;
        int count;
    };
    // processPair()'s loop through a position crossfade with the filter on: both chains in lanes,
    // each set's filters as `Filter` (channellanes::FadingModelLanes, or FadingPairLanes when both
    // sets fade between the same two models), mixed as process() mixes them, the
    // sink's parts between the stages as in pairLoop. Out of line and flattened, as pairLoop.
    template <typename Filter, typename Sink>
    static SELVANE_NOINLINE SELVANE_FLATTEN void fadeLoop (const PairLoop& p, Sink& sink) noexcept;
    // processPair()'s loop in lanes, one for each way the filters run (a model in lanes, or each
    // channel's own): out of line, as inside the voice's flattened stretch the compiler kept its
    // states in memory, and flattened so that no step is left a call, whatever the batch around it.
    // `held`: the drive (a pair's, in lanes) and the feedback stay on through the stretch, so the
    // loop asks nothing per sample, in the order `heldFilterFirst`; otherwise it asks.
    template <typename Filter, bool held, bool heldFilterFirst, typename Sink>
    static SELVANE_NOINLINE SELVANE_FLATTEN void pairLoop (const PairLoop& p, Sink& sink) noexcept;
    // The sink over a stretch the channels have done, a host sample at a time.
    template <typename Sink>
    static void sinkAfter (FloatLanes* out, const FloatLanes* dry, int count, Sink& sink) noexcept
    {
        for (int k = 0; k < count;)
        {
            const int hostEnd = std::min (count, (k & ~1) + 2);
            sink.hold (out + k, dry + k, hostEnd - k);
            sink.flush();
            k = hostEnd;
        }
    }

    // The paired loops' steps around their chains, written once for pairLoop and fadeLoop.
    // One host sample (core samples k to hostEnd): one or two core samples, the sink's parts
    // between the stages of each, then the sink takes them.
    template <typename CoreSample, typename Sink>
    static void runHostSample (const PairLoop& p, int& k, int hostEnd, const CoreSample& coreSample, Sink& sink) noexcept
    {
        const int hostStart = k;
        if (hostEnd - k == 2)
        {
            coreSample (k, std::integral_constant<int, 0> {});
            coreSample (k + 1, std::integral_constant<int, 4> {});
        }
        else
            coreSample (k, std::integral_constant<int, -1> {});
        k = hostEnd;
        sink.flush();
        sink.hold (p.out + hostStart, p.dry + hostStart, hostEnd - hostStart);
    }
    // The dc blockers' and feedback path's states, both channels in lanes, and a core sample's
    // steps round its chain.
    struct LoopStates;

    // process() for a block whose filter section stays the same: the same values.
    template <bool separateDry, typename Section>
    void processSteady (Section& section, const float* in, float* out, float* dry, int count, const ChannelControls& c,
                        const CoreShares& s) noexcept
    {
        filtersResting = false;
        if constexpr (! separateDry)
            if (processQuiet (section, in, out, count, c, s))
                return;
        if (c.driveMix > 0.0f)
            steadyLoop<separateDry, true> (section, in, out, dry, count, c, s);
        else
            steadyLoop<separateDry, false> (section, in, out, dry, count, c, s);
    }

    // processSteady with no sub, no feedback and a drive that is off or passes its input through
    // (the common sound: an oscillator into the filter), the loop chosen by the filter's
    // resonance, the chain's order and the drive: the same values with no question per sample.
    // False when the block is not such a one.
    template <typename Section>
    bool processQuiet (Section& section, const float* in, float* out, int count, const ChannelControls& c, const CoreShares& s) noexcept
    {
        if (c.subGain != 0.0f || c.feedbackAmount > 0.0f)
            return false;
        const bool mixDrive = ! (c.driveMix <= 0.0f);
        if (mixDrive && ! shaper (0).passesThrough())
            return false;
        const auto withDrive = [&] (auto resonant, auto filterFirst) {
            constexpr bool r = decltype (resonant)::value, first = decltype (filterFirst)::value;
            if (mixDrive && c.postDriveGain == 1.0f && c.driveMix > 0.0f && c.driveMix <= 1.0f)
                quietLoop<r, first, QuietDrive::unitBlend> (section, in, out, count, c, s);
            else if (mixDrive)
                quietLoop<r, first, QuietDrive::blend> (section, in, out, count, c, s);
            else
                quietLoop<r, first, QuietDrive::off> (section, in, out, count, c, s);
        };
        const auto withOrder = [&] (auto resonant) {
            if (s.order == filterThenDrive)
                withDrive (resonant, std::true_type {});
            else
                withDrive (resonant, std::false_type {});
        };
        if (section.k != 0.0f)
            withOrder (std::true_type {});
        else
            withOrder (std::false_type {});
        return true;
    }

    // processQuiet's drive stage: off (mix 0), or the drive's mix on while its shaper passes the
    // input through, so the stage is the post-drive gain's blend alone, (x g - x) m + x. At a gain
    // of 1 that blend is x + 0 for every finite x (x - x is +0, and m lies in (0, 1]): one step
    // instead of four, and two constants fewer in the loop's registers.
    enum class QuietDrive { off, blend, unitBlend };

    // processQuiet's loop. Flattened: in a larger batch the compiler left the filter's step a call here.
    template <bool resonant, bool filterFirst, QuietDrive drive, typename Section>
    SELVANE_NOINLINE SELVANE_FLATTEN void quietLoop (Section& section, const float* in, float* out, int count, const ChannelControls c,
                                     const CoreShares s) noexcept
    {
        Section f = section;
        OnePoleHighPass dc = dcBlocker;
        const float tap = feedbackSignal;
        float shaped = 0.0f; // the last input the shaper passed through
        const float subOut = 0.0f;
        const auto driven = [&] (float x) {
            if constexpr (drive == QuietDrive::unitBlend)
            {
                shaped = x;
                return x + 0.0f;
            }
            else if constexpr (drive == QuietDrive::blend)
            {
                shaped = x;
                return (x * c.postDriveGain - x) * c.driveMix + x;
            }
            else
                return x;
        };
        const auto step = [&] (int k, float fed) {
            const float blocked = dc.process (in[k]);
            float y = fed * (1.0f - s.post) + s.send * subOut + blocked;
            if constexpr (filterFirst)
                y = driven ((f.template processAt<resonant> (y) - y) * c.filterEnable + y);
            else
            {
                y = driven (y);
                y = (f.template processAt<resonant> (y) - y) * c.filterEnable + y;
            }
            y += fed * s.post;
            out[k] = y + subOut * s.dry;
        };
        // The first sample hears the tap the last block left; from there on the tap is 0, so
        // the feedback's terms stand still and are reckoned once.
        const float fedFirst = c.feedbackAmount * tap;
        const float fedAfterFirst = c.feedbackAmount * 0.0f;
        if constexpr (! resonant && std::is_same_v<Section, LadderFilter>)
        {
            // Nothing feeds the ladder back: the same steps in three passes over pieces of the
            // block, the filter's stages side by side in the middle one.
            constexpr int kPiece = 64;
            std::array<float, kPiece> before, filtered;
            // The DC blocker over the piece first, as a run of its own (its chain is then its own
            // add and multiply), then the rest of each sample's entry.
            const auto enter = [&] (int k, int, float fed) {
                const float y = fed * (1.0f - s.post) + s.send * subOut + before[static_cast<size_t> (k)];
                before[static_cast<size_t> (k)] = filterFirst ? y : driven (y);
            };
            const auto leave = [&] (int k, int at, float fed) {
                const float x = before[static_cast<size_t> (k)];
                float y = (filtered[static_cast<size_t> (k)] - x) * c.filterEnable + x;
                if constexpr (filterFirst)
                    y = driven (y);
                y += fed * s.post;
                out[at] = y + subOut * s.dry;
            };
            for (int start = 0; start < count; start += kPiece)
            {
                const int n = std::min (kPiece, count - start);
                const int plain = start == 0 ? 1 : 0; // the first sample hears the tap
                // First in one loop, the blocker's step and each sample's entry taken inside the
                // lanes' step, so that the two chains run side by side; both without the flush,
                // so when a state came near silence the piece is taken again in three passes.
                const OnePoleHighPass dcAtStart = dc;
                const Section filterAtStart = f;
                float dcSmallest = 1.0f;
                if (n >= 3
                    && f.processUnresonantUnflushed (
                        [&] (int k) {
                            before[static_cast<size_t> (k)] = dc.processUnflushed (in[start + k], dcSmallest);
                            enter (k, start + k, k < plain ? fedFirst : fedAfterFirst);
                            return before[static_cast<size_t> (k)];
                        },
                        filtered.data(), n)
                    && ! OnePoleHighPass::belowFlush (dcSmallest))
                {
                    for (int k = 0; k < n; ++k)
                        leave (k, start + k, k < plain ? fedFirst : fedAfterFirst);
                    continue;
                }
                dc = dcAtStart;
                f = filterAtStart;
                dc.processRun (in + start, before.data(), n);
                if (start == 0)
                    enter (0, 0, fedFirst);
                for (int k = plain; k < n; ++k)
                    enter (k, start + k, fedAfterFirst);
                f.processUnresonant (before.data(), filtered.data(), n);
                if (start == 0)
                    leave (0, 0, fedFirst);
                for (int k = plain; k < n; ++k)
                    leave (k, start + k, fedAfterFirst);
            }
        }
        else
        {
            if (count > 0)
                step (0, fedFirst);
            for (int k = 1; k < count; ++k)
                step (k, fedAfterFirst);
        }
        section = f;
        if constexpr (drive != QuietDrive::off)
            if (count > 0)
                shaper (0).passedThrough (shaped);
        dcBlocker = dc;
        if (count > 0)
            feedbackLow = feedbackSignal = 0.0f;
    }

    // processSteady's loop, out of line: inside the voice's flattened stretch the compiler kept
    // the filter's states in memory, here they stay in registers. The states, controls and
    // shares are locals, since the output array might otherwise alias any of them. Without
    // drive the shaper is neither read nor copied. Flattened, as quietLoop.
    template <bool separateDry, bool driving, typename Section>
    SELVANE_NOINLINE SELVANE_FLATTEN void steadyLoop (Section& section, const float* in, float* out, float* dry, int count, const ChannelControls c,
                                      const CoreShares s) noexcept
    {
        auto& driveShaper = shaper (0);
        Section f = section;
        auto sh = [&] {
            if constexpr (driving)
                return driveShaper;
            else
                return 0;
        }();
        OnePoleHighPass dc = dcBlocker;
        float low = feedbackLow, tap = feedbackSignal;
        const bool filterFirst = s.order == filterThenDrive;
        const auto driven = [&] (float x) {
            if constexpr (driving)
                return drive (sh, x, c);
            else
                return x;
        };
        for (int k = 0; k < count; ++k)
        {
            const float subOut = c.subGain != 0.0f ? c.subGain * sub.process() : 0.0f;
            const float blocked = dc.process (in[k]);
            const float fed = c.feedbackAmount * tap;
            float y = fed * (1.0f - s.post) + s.send * subOut + blocked;
            if (filterFirst)
                y = driven ((f.process (y) - y) * c.filterEnable + y);
            else
            {
                y = driven (y);
                y = (f.process (y) - y) * c.filterEnable + y;
            }
            y += fed * s.post;
            if (c.feedbackAmount > 0.0f)
            {
                low = flushTiny (low + (y - low) * c.feedbackCoefficient);
                tap = kFeedbackLimit * fastTanh (low * (1.0f / kFeedbackLimit));
            }
            else
                tap = low = 0.0f;
            if constexpr (separateDry)
            {
                out[k] = y;
                dry[k] = subOut * s.dry;
            }
            else
                out[k] = y + subOut * s.dry;
        }
        section = f;
        if constexpr (driving)
            driveShaper = sh;
        dcBlocker = dc;
        feedbackLow = low;
        feedbackSignal = tap;
    }
    // The feedback tap after the drive and filter.
    void finishSample (float y, const ChannelControls& c) noexcept;

    float runChain (int set, int order, float x, const ChannelControls& c) noexcept;
    float drive (DriveShaper& shaper, float x, const ChannelControls& c) noexcept;
    float filterStage (VoiceFilter& f, float x, const ChannelControls& c) noexcept;

    OnePoleHighPass dcBlocker;
    std::array<DriveShaper, 2> shapers; // set A is `active`, set B the other
    std::array<VoiceFilter, 2> filters;
    int active = 0;
    bool filtersResting = false; // switched off and cleared, so switching on starts from rest
    float feedbackSignal = 0.0f;
    float feedbackLow = 0.0f;
};

// The per-sample path, here so that the voice's core loop can inline it.
inline float VoiceChannel::drive (DriveShaper& shaper, float x, const ChannelControls& c) noexcept
{
    if (c.driveMix <= 0.0f)
        return x;
    return (shaper.process (x) * c.postDriveGain - x) * c.driveMix + x;
}

inline float VoiceChannel::filterStage (VoiceFilter& f, float x, const ChannelControls& c) noexcept
{
    if (c.filterEnable <= 0.0f)
        return x;
    return (f.process (x) - x) * c.filterEnable + x;
}

inline float VoiceChannel::runChain (int set, int order, float x, const ChannelControls& c) noexcept
{
    auto& s = shaper (set);
    auto& f = filter (set);
    if (order == driveThenFilter)
        return filterStage (f, drive (s, x, c), c);
    return drive (s, filterStage (f, x, c), c);
}

inline float VoiceChannel::process (float oscillators, float subOut, const ChannelControls& c, const CoreShares& s, float& dry) noexcept
{
    const float blocked = dcBlocker.process (oscillators);

    // A switched-off filter is cleared once, so switching it on again starts from rest
    // instead of from whatever it held.
    if (c.filterEnable <= 0.0f)
    {
        if (! filtersResting)
        {
            for (auto& f : filters)
                f.reset();
            filtersResting = true;
        }
    }
    else
        filtersResting = false;

    const float fed = c.feedbackAmount * feedbackSignal;
    const float x = fed * (1.0f - s.post) + s.send * subOut + blocked;

    float y = runChain (0, s.fadeIn < 1.0f ? s.previousOrder : s.order, x, c);
    if (s.fadeIn < 1.0f)
        y += (runChain (1, s.order, x, c) - y) * s.fadeIn;

    y += fed * s.post;
    finishSample (y, c);
    dry = subOut * s.dry;
    return y;
}

inline void VoiceChannel::finishSample (float y, const ChannelControls& c) noexcept
{
    // Without feedback the tap rests at 0 and costs nothing; it starts again from rest, under
    // an amount that ramps up from 0.
    if (c.feedbackAmount > 0.0f)
    {
        feedbackLow = flushTiny (feedbackLow + (y - feedbackLow) * c.feedbackCoefficient);
        feedbackSignal = kFeedbackLimit * fastTanh (feedbackLow * (1.0f / kFeedbackLimit));
    }
    else
        feedbackSignal = feedbackLow = 0.0f;
}

namespace channellanes
{
// OnePoleHighPass::process in each lane.
inline FloatLanes blockDc (FloatLanes x, FloatLanes& previousInput, FloatLanes& previousOutput, FloatLanes coefficient) noexcept
{
    const FloatLanes y = (x - previousInput + previousOutput) * coefficient;
    previousInput = x;
    const IntLanes tiny = (y > -1.0e-15f) & (y < 1.0e-15f);
    previousOutput = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (y) & ~tiny);
    return y;
}

// fastTanh in each lane.
inline FloatLanes tanh (FloatLanes x) noexcept
{
    x = lanes::clamp (x, -5.0f, 5.0f);
    const FloatLanes x2 = x * x;
    const FloatLanes y = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)))
                         / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
    return lanes::clamp (y, -1.0f, 1.0f);
}

// Two PhaseFilter sections' states and settings, one a lane.
struct PhaseLanes
{
    // Both filters on the phase model out of a crossfade.
    static PhaseLanes take (VoiceFilter& a, VoiceFilter& b) noexcept { return { *a.steadyPhaseSection(), *b.steadyPhaseSection() }; }
    FloatLanes process (FloatLanes x, VoiceFilter&, VoiceFilter&) noexcept { return process (x); }
    void giveBack (VoiceFilter& a, VoiceFilter& b) const noexcept { giveBack (*a.steadyPhaseSection(), *b.steadyPhaseSection()); }

    FloatLanes coefficients[PhaseFilter::kStages], states[PhaseFilter::kStages], lastOutput, feedback, mix, notch;

    PhaseLanes (const PhaseFilter& a, const PhaseFilter& b) noexcept
        : lastOutput (floatLanes (a.lastOutput, b.lastOutput)), feedback (floatLanes (a.feedback, b.feedback)),
          mix (floatLanes (a.mix, b.mix)), notch (floatLanes (a.notch, b.notch))
    {
        for (int i = 0; i < PhaseFilter::kStages; ++i)
        {
            coefficients[i] = floatLanes (a.coefficients[i], b.coefficients[i]);
            states[i] = floatLanes (a.states[i], b.states[i]);
        }
    }
    void giveBack (PhaseFilter& a, PhaseFilter& b) const noexcept
    {
        for (int i = 0; i < PhaseFilter::kStages; ++i)
        {
            a.states[i] = states[i][0];
            b.states[i] = states[i][1];
        }
        a.lastOutput = lastOutput[0];
        b.lastOutput = lastOutput[1];
    }
    // PhaseFilter::process in each lane.
    FloatLanes process (FloatLanes x) noexcept
    {
        FloatLanes c = x - feedback * lastOutput;
        for (int i = 0; i < PhaseFilter::kStages; ++i)
        {
            const FloatLanes a = coefficients[i];
            const FloatLanes y = states[i] - a * c;
            states[i] = flushTiny (a * y + c);
            c = y;
        }
        lastOutput = flushTiny (c);
        return x + mix * notch * (c - x);
    }
};
// FourPoleCascade in each lane.
struct FourPoleLanes : FourPoleStages<FloatLanes>
{
    FourPoleLanes() = default;
    FourPoleLanes (const FourPoleCascade& a, const FourPoleCascade& b) noexcept
    {
        G = floatLanes (a.G, b.G);
        oneMinusG = floatLanes (a.oneMinusG, b.oneMinusG);
        twoG = floatLanes (a.twoG, b.twoG);
        oneMinusTwoG = floatLanes (a.oneMinusTwoG, b.oneMinusTwoG);
        inverseOnePlusG = floatLanes (a.inverseOnePlusG, b.inverseOnePlusG);
        s1 = floatLanes (a.s1, b.s1), s2 = floatLanes (a.s2, b.s2), s3 = floatLanes (a.s3, b.s3), s4 = floatLanes (a.s4, b.s4);
    }
    void giveBack (FourPoleCascade& a, FourPoleCascade& b) const noexcept
    {
        a.s1 = s1[0], a.s2 = s2[0], a.s3 = s3[0], a.s4 = s4[0];
        b.s1 = s1[1], b.s2 = s2[1], b.s3 = s3[1], b.s4 = s4[1];
    }
};

// The ladder, diode and state models in each lane: their process() with the branches on the
// resonance and the diode's sides taken as lane selections (each lane picks the value its scalar
// branch gives). Both filters on `model` out of a crossfade.
template <int model>
struct FourPoleModelLanes
{
    FourPoleLanes stages;
    FloatLanes k {}, lowState {}, lowCoefficient {};
    // The ladder's carried prediction and its weights.
    FloatLanes predicted {};
    LadderPrediction<FloatLanes> prediction;
    // Whether either lane feeds anything back: at resonance 0 in both the saturator is not
    // reckoned at all, rather than reckoned and then dropped lane by lane (it sat on the chain).
    bool anyResonant = true;
    // Whether both channels' lanes do (the usual case): no lane's selection is needed.
    bool bothResonant = false;

    static FourPoleModelLanes take (VoiceFilter& a, VoiceFilter& b) noexcept
    {
        FourPoleModelLanes m;
        if constexpr (model == VoiceFilter::ladder)
        {
            const LadderFilter& la = a.getLadderSection();
            const LadderFilter& lb = b.getLadderSection();
            m.stages = FourPoleLanes (la.stages, lb.stages);
            m.k = floatLanes (la.k, lb.k);
            m.predicted = floatLanes (la.predicted, lb.predicted);
            const auto& pa = la.prediction;
            const auto& pb = lb.prediction;
            m.prediction = { floatLanes (pa.fromS1, pb.fromS1), floatLanes (pa.fromS2, pb.fromS2),
                             floatLanes (pa.fromS3, pb.fromS3), floatLanes (pa.fromS4, pb.fromS4),
                             floatLanes (pa.fromInput, pb.fromInput), floatLanes (pa.fromFeedback, pb.fromFeedback) };
        }
        else if constexpr (model == VoiceFilter::diode)
        {
            m.stages = FourPoleLanes (a.getDiodeSection().stages, b.getDiodeSection().stages);
            m.k = floatLanes (a.getDiodeSection().k, b.getDiodeSection().k);
            m.lowState = floatLanes (a.getDiodeSection().lowState, b.getDiodeSection().lowState);
            m.lowCoefficient = floatLanes (a.getDiodeSection().lowCoefficient, b.getDiodeSection().lowCoefficient);
        }
        else
        {
            m.stages = FourPoleLanes (a.getStateSection().stages, b.getStateSection().stages);
            m.k = floatLanes (a.getStateSection().k, b.getStateSection().k);
        }
        m.anyResonant = m.k[0] != 0.0f || m.k[1] != 0.0f;
        m.bothResonant = m.k[0] != 0.0f && m.k[1] != 0.0f;
        return m;
    }
    // The ladder's step of the carried prediction with both channels resonant, as the lanes'
    // selections give it; returns the tanh fed back. The prediction's chain from sample to sample
    // runs through the saturator: its clamps and the flush are left off it while the channels'
    // values lie where they change nothing (tested beside the chain, a branch nearly always taken
    // the same way), and taken otherwise. Lanes 2 and 3 hold zeros, read by neither test.
    FloatLanes nextLadderPrediction (FloatLanes x) noexcept
    {
        const IntLanes inside = absLanes (predicted) <= floatLanes (kTanhUnclampedBound);
        FloatLanes fedBack;
        if (SELVANE_LIKELY ((inside[0] & inside[1]) != 0))
            fedBack = fastTanhRational (predicted);
        else
            fedBack = tanh (predicted);
        predicted = prediction.nextUnflushed (stages, x, fedBack);
        const IntLanes tiny = absLanes (predicted) < floatLanes (kFlushThreshold);
        if (SELVANE_UNLIKELY ((tiny[0] | tiny[1]) != 0))
            predicted = flushTiny (predicted);
        return fedBack;
    }
    void giveBack (VoiceFilter& a, VoiceFilter& b) const noexcept
    {
        if constexpr (model == VoiceFilter::ladder)
        {
            stages.giveBack (a.getLadderSection().stages, b.getLadderSection().stages);
            a.getLadderSection().predicted = predicted[0];
            b.getLadderSection().predicted = predicted[1];
        }
        else if constexpr (model == VoiceFilter::diode)
        {
            stages.giveBack (a.getDiodeSection().stages, b.getDiodeSection().stages);
            a.getDiodeSection().lowState = lowState[0];
            b.getDiodeSection().lowState = lowState[1];
        }
        else
            stages.giveBack (a.getStateSection().stages, b.getStateSection().stages);
    }
    FloatLanes process (FloatLanes x, VoiceFilter&, VoiceFilter&) noexcept
    {
        // What each lane feeds back (none at resonance 0, where its scalar branch feeds back 0).
        FloatLanes feedback {};
        if constexpr (model == VoiceFilter::ladder)
            if (bothResonant)
                return stages.process ((1.0f + 0.5f * k) * x - k * nextLadderPrediction (x));
        if (anyResonant)
        {
            const IntLanes resonant = k != 0.0f;
            const FloatLanes none {};
            if constexpr (model == VoiceFilter::ladder)
            {
                // LadderFilter::processAt in each lane: a lane at resonance 0 keeps its prediction.
                const FloatLanes fedBack = tanh (predicted);
                const FloatLanes next = prediction.next (stages, x, fedBack);
                feedback = resonant ? k * fedBack : none;
                predicted = resonant ? next : predicted;
            }
            else if constexpr (model == VoiceFilter::diode)
            {
                const FloatLanes predictedOutput = stages.predictedOutput();
                const FloatLanes saturated = predictedOutput >= 0.0f ? tanh (predictedOutput) : 0.85f * tanh (predictedOutput / 0.85f);
                feedback = resonant ? k * saturated : none;
            }
            else
                feedback = resonant ? k * tanh (stages.s4) : none;
        }
        if constexpr (model == VoiceFilter::ladder)
            return stages.process ((1.0f + 0.5f * k) * x - feedback);
        else if constexpr (model == VoiceFilter::diode)
        {
            const FloatLanes y4 = stages.process (x - feedback);
            lowState = flushTiny ((y4 - lowState) * lowCoefficient + lowState);
            return (y4 - 0.6f * lowState) * 0.95f;
        }
        else
            return StateFilter::kOutputGain * stages.process (x - feedback);
    }
};

// Two filters at the same point of a model crossfade (VoiceFilter::fadeInStep), or both out of one,
// in each lane: VoiceFilter::process's mix of the outgoing and incoming models, the models chosen
// per sample from all four held in lanes, the crossfade's count kept here and handed back.
struct FadingModelLanes
{
    PhaseLanes phase;
    FourPoleModelLanes<VoiceFilter::ladder> ladder;
    FourPoleModelLanes<VoiceFilter::diode> diode;
    FourPoleModelLanes<VoiceFilter::state> state;
    int previous, current, remaining, length;

    static bool heard (const VoiceFilter& f, int model) noexcept
    {
        return f.getCurrentModel() == model || (f.getFadeRemaining() > 0 && f.getPreviousModel() == model);
    }
    static FadingModelLanes take (VoiceFilter& a, VoiceFilter& b) noexcept
    {
        const bool phaseHeard = heard (a, VoiceFilter::phase);
        return { PhaseLanes (a.getPhaseSection (phaseHeard), b.getPhaseSection (phaseHeard)),
                 FourPoleModelLanes<VoiceFilter::ladder>::take (a, b),
                 FourPoleModelLanes<VoiceFilter::diode>::take (a, b),
                 FourPoleModelLanes<VoiceFilter::state>::take (a, b),
                 a.getPreviousModel(),
                 a.getCurrentModel(),
                 a.getFadeRemaining(),
                 a.getFadeLength() };
    }
    void giveBack (VoiceFilter& a, VoiceFilter& b) const noexcept
    {
        phase.giveBack (a.getPhaseSection (false), b.getPhaseSection (false));
        ladder.giveBack (a, b);
        diode.giveBack (a, b);
        state.giveBack (a, b);
        a.setFadeRemaining (remaining);
        b.setFadeRemaining (remaining);
    }
    // VoiceFilter::processModel in each lane.
    FloatLanes processModel (int model, FloatLanes x, VoiceFilter& a, VoiceFilter& b) noexcept
    {
        switch (model)
        {
            case VoiceFilter::ladder: return ladder.process (x, a, b);
            case VoiceFilter::diode: return diode.process (x, a, b);
            case VoiceFilter::state: return state.process (x, a, b);
            case VoiceFilter::phase: return phase.process (x);
            default: return x;
        }
    }
    FloatLanes process (FloatLanes x, VoiceFilter& a, VoiceFilter& b) noexcept
    {
        if (remaining < 1)
            return processModel (current, x, a, b);
        return VoiceFilter::mixFading<FloatLanes> (
            remaining, length, [&] { return processModel (previous, x, a, b); }, [&] { return processModel (current, x, a, b); });
    }
};

// One model of two filters in a crossfade, in each lane: its states and settings, the phase
// model's coefficients brought up to date as its first sample would.
template <int model>
struct HeardModelLanes : FourPoleModelLanes<model>
{
    static HeardModelLanes take (VoiceFilter& a, VoiceFilter& b) noexcept { return { FourPoleModelLanes<model>::take (a, b) }; }
};
template <>
struct HeardModelLanes<VoiceFilter::phase> : PhaseLanes
{
    static HeardModelLanes take (VoiceFilter& a, VoiceFilter& b) noexcept { return { PhaseLanes (a.getPhaseSection (true), b.getPhaseSection (true)) }; }
    void giveBack (VoiceFilter& a, VoiceFilter& b) const noexcept { PhaseLanes::giveBack (a.getPhaseSection (false), b.getPhaseSection (false)); }
};

// FadingModelLanes for a crossfade from `outgoingModel` to `incomingModel` (they differ), running
// when it starts: only those two models' states held, so they fit in registers. The same values.
template <int outgoingModel, int incomingModel>
struct FadingPairLanes
{
    static_assert (outgoingModel != incomingModel);
    HeardModelLanes<outgoingModel> outgoing;
    HeardModelLanes<incomingModel> incoming;
    int remaining, length;

    static bool fits (const VoiceFilter& f) noexcept
    {
        return f.getFadeRemaining() > 0 && f.getPreviousModel() == outgoingModel && f.getCurrentModel() == incomingModel;
    }
    static FadingPairLanes take (VoiceFilter& a, VoiceFilter& b) noexcept
    {
        return { HeardModelLanes<outgoingModel>::take (a, b), HeardModelLanes<incomingModel>::take (a, b), a.getFadeRemaining(),
                 a.getFadeLength() };
    }
    void giveBack (VoiceFilter& a, VoiceFilter& b) const noexcept
    {
        outgoing.giveBack (a, b);
        incoming.giveBack (a, b);
        a.setFadeRemaining (remaining);
        b.setFadeRemaining (remaining);
    }
    FloatLanes process (FloatLanes x, VoiceFilter& a, VoiceFilter& b) noexcept
    {
        if (remaining < 1)
            return incoming.process (x, a, b);
        return VoiceFilter::mixFading<FloatLanes> (
            remaining, length, [&] { return outgoing.process (x, a, b); }, [&] { return incoming.process (x, a, b); });
    }
};

// Each channel's own filter, one after the other (a model crossfade, or the models differ).
struct ScalarFilters
{
    static ScalarFilters take (VoiceFilter&, VoiceFilter&) noexcept { return {}; }
    static FloatLanes process (FloatLanes x, VoiceFilter& a, VoiceFilter& b) noexcept { return floatLanes (a.process (x[0]), b.process (x[1])); }
    void giveBack (VoiceFilter&, VoiceFilter&) const noexcept {}
};
} // namespace channellanes

// Locals of the paired loops, so that they stay in registers: the output arrays might otherwise
// alias them.
struct VoiceChannel::LoopStates
{
    FloatLanes dcInput, dcOutput, dcCoefficient, low, tap;

    static LoopStates take (const VoiceChannel& a, const VoiceChannel& b) noexcept
    {
        return { floatLanes (a.dcBlocker.getPreviousInput(), b.dcBlocker.getPreviousInput()),
                 floatLanes (a.dcBlocker.getPreviousOutput(), b.dcBlocker.getPreviousOutput()),
                 floatLanes (a.dcBlocker.getCoefficient(), b.dcBlocker.getCoefficient()), floatLanes (a.feedbackLow, b.feedbackLow),
                 floatLanes (a.feedbackSignal, b.feedbackSignal) };
    }
    // finishSample() in each lane. The low-pass and the saturator lie on the chain from one core
    // sample to the next: while neither channel's low-pass comes near the flush threshold nor
    // its saturator's input reaches the clamps' bound, the flush and both clamps change nothing,
    // so they are tested beside the chain (nearly always the same way) and left off it. Lanes 2
    // and 3 reach no output, so neither test reads them.
    void feedBack (FloatLanes y, float coefficient) noexcept
    {
        const FloatLanes next = low + (y - low) * coefficient;
        const FloatLanes heard = next * (1.0f / kFeedbackLimit);
        const IntLanes plain = (absLanes (next) >= floatLanes (kFlushThreshold)) & (absLanes (heard) <= floatLanes (kTanhUnclampedBound));
        if (SELVANE_LIKELY (lanes::all<2> (plain)))
        {
            low = next;
            tap = kFeedbackLimit * fastTanhRational (heard);
            return;
        }
        low = flushTiny (next);
        tap = kFeedbackLimit * channellanes::tanh (low * (1.0f / kFeedbackLimit));
    }
    void giveBack (VoiceChannel& a, VoiceChannel& b) const noexcept
    {
        a.dcBlocker.setState (dcInput[0], dcOutput[0]);
        b.dcBlocker.setState (dcInput[1], dcOutput[1]);
        a.feedbackLow = low[0];
        b.feedbackLow = low[1];
        a.feedbackSignal = tap[0];
        b.feedbackSignal = tap[1];
    }
    // Core sample `at` round `chain` (x, its shares, the sink's step -> the chain's output): the
    // dc-blocked input, the sub's send and the feedback's share before the chain, the rest after
    // it, and the sink's parts `Slots` to `Slots` + 3 between the stages (none when negative);
    // the chain runs part 1 between its own two stages.
    template <typename Slots, typename Sink, typename Chain>
    void coreSample (const PairLoop& p, int at, const ChannelControls& c, bool feedbackOn, Slots, Sink& sink, const Chain& chain) noexcept
    {
        const auto work = [&sink] (auto part) {
            if constexpr (Slots::value >= 0)
                sink.template work<Slots::value + decltype (part)::value>();
        };
        const CoreShares s = p.shares[at];
        const FloatLanes blocked = channellanes::blockDc (p.in[at], dcInput, dcOutput, dcCoefficient);
        const FloatLanes fed = c.feedbackAmount * tap;
        const FloatLanes x = fed * (1.0f - s.post) + s.send * p.subOut[at] + blocked;
        work (std::integral_constant<int, 0> {});
        FloatLanes y = chain (x, s, work);
        work (std::integral_constant<int, 2> {});
        y += fed * s.post;
        // The feedback path's low-pass and soft-clipped tap of the output; cleared when it is off.
        if (feedbackOn)
            feedBack (y, c.feedbackCoefficient);
        else
            tap = low = FloatLanes {};
        p.out[at] = y;
        p.dry[at] = p.subOut[at] * s.dry;
        work (std::integral_constant<int, 3> {});
    }
};

template <typename Sink>
inline void VoiceChannel::processPair (VoiceChannel& a, VoiceChannel& b, const FloatLanes* in, const FloatLanes* subOut, FloatLanes* out,
                                       FloatLanes* dry, const ChannelControls* controls, const CoreShares* shares, int count,
                                       Sink&& sink) noexcept
{
    bool inLanes = count > 0;
    bool driveAndFeedback = true;
    for (int h = 0; h < (count + 1) / 2; ++h)
    {
        inLanes = inLanes && controls[h].filterEnable > 0.0f;
        driveAndFeedback = driveAndFeedback && ! (controls[h].driveMix <= 0.0f) && controls[h].feedbackAmount > 0.0f;
    }
    // Through a position crossfade both chains run in lanes when each set's filters fade in step.
    if (inLanes && shares[0].fadeIn < 1.0f)
    {
        bool positionFade = true;
        for (int k = 0; k < count; ++k)
            positionFade = positionFade && shares[k].fadeIn < 1.0f && shares[k].order == shares[0].order
                           && shares[k].previousOrder == shares[0].previousOrder;
        inLanes = positionFade && VoiceFilter::fadeInStep (a.filter (0), b.filter (0)) && VoiceFilter::fadeInStep (a.filter (1), b.filter (1));
    }
    else
        for (int k = 0; k < count; ++k)
            inLanes = inLanes && shares[k].fadeIn >= 1.0f && shares[k].order == shares[0].order;
    if (inLanes && shares[0].fadeIn < 1.0f)
    {
        a.filtersResting = b.filtersResting = false;
        const PairLoop loop { a, b, in, subOut, out, dry, controls, shares, count };
        // A model crossfade started with the position's (both sets fading from the same model to
        // the next, round the four): a loop made for that pair of models.
        const auto fadingFrom = [&] (auto outgoing) {
            constexpr int from = decltype (outgoing)::value;
            using Pair = channellanes::FadingPairLanes<from, (from + 1) % VoiceFilter::kNumModels>;
            if (! (Pair::fits (a.filter (0)) && Pair::fits (a.filter (1))))
                return false;
            fadeLoop<Pair> (loop, sink);
            return true;
        };
        if (! (fadingFrom (std::integral_constant<int, VoiceFilter::ladder> {}) || fadingFrom (std::integral_constant<int, VoiceFilter::diode> {})
               || fadingFrom (std::integral_constant<int, VoiceFilter::state> {})
               || fadingFrom (std::integral_constant<int, VoiceFilter::phase> {})))
            fadeLoop<channellanes::FadingModelLanes> (loop, sink);
        return;
    }
    if (! inLanes)
    {
        processApart (a, b, in, subOut, out, dry, controls, shares, count);
        sinkAfter (out, dry, count, sink);
        return;
    }

    a.filtersResting = b.filtersResting = false;
    const PairLoop loop { a, b, in, subOut, out, dry, controls, shares, count };
    const bool held = driveAndFeedback && DriveShaper::canRunPaired (a.shaper (0), b.shaper (0));
    const bool filterFirst = shares[0].order == filterThenDrive;
    const auto inLanesOf = [&] (auto* kind) {
        using Filter = std::remove_pointer_t<decltype (kind)>;
        if (! held)
            pairLoop<Filter, false, false> (loop, sink);
        else if (filterFirst)
            pairLoop<Filter, true, true> (loop, sink);
        else
            pairLoop<Filter, true, false> (loop, sink);
    };
    // Each channel's own filter: the loop without a sink, which runs after it.
    const auto scalarFilters = [&] {
        NoPairSink none;
        pairLoop<channellanes::ScalarFilters, false, false> (loop, none);
        sinkAfter (out, dry, count, sink);
    };
    auto& filterA = a.filter (0);
    auto& filterB = b.filter (0);
    const int model = filterA.getCurrentModel();
    if (filterA.isFading() || filterB.isFading())
    {
        if (VoiceFilter::fadeInStep (filterA, filterB))
            inLanesOf (static_cast<channellanes::FadingModelLanes*> (nullptr));
        else
            scalarFilters();
    }
    else if (model != filterB.getCurrentModel())
        scalarFilters();
    else if (model == VoiceFilter::phase)
        inLanesOf (static_cast<channellanes::PhaseLanes*> (nullptr));
    else if (model == VoiceFilter::ladder)
        inLanesOf (static_cast<channellanes::FourPoleModelLanes<VoiceFilter::ladder>*> (nullptr));
    else if (model == VoiceFilter::diode)
        inLanesOf (static_cast<channellanes::FourPoleModelLanes<VoiceFilter::diode>*> (nullptr));
    else if (model == VoiceFilter::state)
        inLanesOf (static_cast<channellanes::FourPoleModelLanes<VoiceFilter::state>*> (nullptr));
    else
        scalarFilters();
}

// The states, controls and shares are locals, so that they stay in registers: the output arrays
// might otherwise alias any of them.
template <typename Filter, bool held, bool heldFilterFirst, typename Sink>
SELVANE_NOINLINE SELVANE_FLATTEN void VoiceChannel::pairLoop (const PairLoop& p, Sink& sink) noexcept
{
    VoiceChannel& a = p.a;
    VoiceChannel& b = p.b;
    auto& filterA = a.filter (0);
    auto& filterB = b.filter (0);
    Filter filter = Filter::take (filterA, filterB);
    auto& shaperA = a.shaper (0);
    auto& shaperB = b.shaper (0);
    const bool shapersInLanes = held || DriveShaper::canRunPaired (shaperA, shaperB);
    // Soft shapers side by side: their curve and make-up in lanes here, not called out for.
    const bool softInLanes = ! held && ! shapersInLanes && DriveShaper::canRunSoftPaired (shaperA, shaperB);
    const DriveShaper::PairSettings drive = DriveShaper::pairSettings (shaperA);
    DriveShaper::PairHistory shaperHistory = DriveShaper::takeHistory (shaperA, shaperB);
    DriveShaper::SoftHistory softHistory = DriveShaper::takeSoftHistory (shaperA, shaperB);

    LoopStates states = LoopStates::take (a, b);
    // Shapers at 0 dB pass their input through and only note it: the last one noted after the loop.
    const bool passing = ! held && shaperA.passesThrough() && shaperB.passesThrough();
    FloatLanes passed {};
    bool anyPassed = false;

    const bool filterFirst = held ? heldFilterFirst : p.shares[0].order == filterThenDrive;
    const int count = p.count;
    for (int k = 0; k < count;)
    {
        const ChannelControls c = p.controls[k / 2];
        const int hostEnd = std::min (count, (k & ~1) + 2);
        const auto filterStage = [&] (FloatLanes x) {
            const FloatLanes f = filter.process (x, filterA, filterB);
            return (f - x) * c.filterEnable + x;
        };
        const auto driveStage = [&] (FloatLanes x) {
            if (! held && c.driveMix <= 0.0f)
                return x;
            FloatLanes shaped = x;
            if (passing)
            {
                passed = x;
                anyPassed = true;
            }
            else if (shapersInLanes)
                shaped = DriveShaper::processHeld (drive, shaperHistory, x);
            else if (softInLanes)
                shaped = DriveShaper::processSoftHeld (drive, shaperHistory, softHistory, x);
            else
                shaped = DriveShaper::processApart (shaperA, shaperB, x);
            return (shaped * c.postDriveGain - x) * c.driveMix + x;
        };
        const auto coreSample = [&] (int at, auto slots) {
            states.coreSample (p, at, c, held || c.feedbackAmount > 0.0f, slots, sink, [&] (FloatLanes y, const CoreShares&, auto work) {
                y = filterFirst ? filterStage (y) : driveStage (y);
                work (std::integral_constant<int, 1> {});
                return filterFirst ? driveStage (y) : filterStage (y);
            });
        };
        // The sink works on the host sample before this one: that work, ready from the start,
        // runs while this one's chain waits.
        runHostSample (p, k, hostEnd, coreSample, sink);
    }
    sink.flush();
    states.giveBack (a, b);
    filter.giveBack (filterA, filterB);
    if (shapersInLanes || softInLanes)
        DriveShaper::giveHistory (shaperA, shaperB, shaperHistory);
    if (softInLanes)
        DriveShaper::giveSoftHistory (shaperA, shaperB, softHistory);
    if (anyPassed)
    {
        shaperA.process (passed[0]);
        shaperB.process (passed[1]);
    }
}
// The states, controls and shares are locals, as in pairLoop.
template <typename Filter, typename Sink>
SELVANE_NOINLINE SELVANE_FLATTEN void VoiceChannel::fadeLoop (const PairLoop& p, Sink& sink) noexcept
{
    VoiceChannel& a = p.a;
    VoiceChannel& b = p.b;
    // One drive and filter set of both channels: set 0 runs the order faded from, set 1 the new one.
    struct Set
    {
        VoiceFilter& filterA;
        VoiceFilter& filterB;
        Filter filter;
        DriveShaper& shaperA;
        DriveShaper& shaperB;
        bool shapersInLanes;
        DriveShaper::PairSettings drive;
        DriveShaper::PairHistory history;
        int order;

        Set (VoiceChannel& a, VoiceChannel& b, int set, int chainOrder) noexcept
            : filterA (a.filter (set)), filterB (b.filter (set)), filter (Filter::take (filterA, filterB)),
              shaperA (a.shaper (set)), shaperB (b.shaper (set)), shapersInLanes (DriveShaper::canRunPaired (shaperA, shaperB)),
              drive (DriveShaper::pairSettings (shaperA)), history (DriveShaper::takeHistory (shaperA, shaperB)), order (chainOrder)
        {
        }
        // runChain() in each lane, a stage at a time (0 or 1), so that the two sets' chains can
        // be written side by side and overlap.
        FloatLanes stage (int which, FloatLanes v, const ChannelControls& c) noexcept
        {
            if ((which == 0) == (order == driveThenFilter))
            {
                if (c.driveMix <= 0.0f)
                    return v;
                const FloatLanes shaped = shapersInLanes ? DriveShaper::processHeld (drive, history, v)
                                                         : DriveShaper::processApart (shaperA, shaperB, v);
                return (shaped * c.postDriveGain - v) * c.driveMix + v;
            }
            const FloatLanes f = filter.process (v, filterA, filterB);
            return (f - v) * c.filterEnable + v;
        }
        void giveBack() noexcept
        {
            filter.giveBack (filterA, filterB);
            if (shapersInLanes)
                DriveShaper::giveHistory (shaperA, shaperB, history);
        }
    };
    Set from (a, b, 0, p.shares[0].previousOrder), to (a, b, 1, p.shares[0].order);

    LoopStates states = LoopStates::take (a, b);
    for (int k = 0; k < p.count;)
    {
        const ChannelControls c = p.controls[k / 2];
        const int hostEnd = std::min (p.count, (k & ~1) + 2);
        const auto coreSample = [&] (int at, auto slots) {
            states.coreSample (p, at, c, c.feedbackAmount > 0.0f, slots, sink, [&] (FloatLanes x, const CoreShares& s, auto work) {
                const FloatLanes fromFirst = from.stage (0, x, c);
                const FloatLanes toFirst = to.stage (0, x, c);
                work (std::integral_constant<int, 1> {});
                const FloatLanes y = from.stage (1, fromFirst, c);
                return y + (to.stage (1, toFirst, c) - y) * s.fadeIn;
            });
        };
        // The sink works on the host sample before this one while this one's chains wait.
        runHostSample (p, k, hostEnd, coreSample, sink);
    }
    sink.flush();
    states.giveBack (a, b);
    from.giveBack();
    to.giveBack();
}

} // namespace selvane::dsp
