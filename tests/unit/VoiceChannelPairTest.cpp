// A channel's block paths against the channel sample by sample: both channels side by side (each
// lane must give what its channel gives alone) and one channel a block at a time.
#include "dsp/VoiceChannel.h"
#include "unit/LadderReference.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using selvane::dsp::ChannelControls;
using selvane::dsp::CoreShares;
using selvane::dsp::DriveShaper;
using selvane::dsp::FloatLanes;
using selvane::dsp::VoiceChannel;
using selvane::dsp::VoiceFilter;

constexpr double kPairCoreRate = 96000.0;

struct PairCase
{
    const char* name;
    int model;
    int driveMode;
    float driveDb[2]; // per side: unequal drives cannot share a register
    int order;
    float resonance[2];
    float laterDriveDb = 0.0f; // when above 0, both sides' drive moves there part way
    float inputGain = 1.0f;
};

void setUpSide (VoiceChannel& channel, const PairCase& c, int side)
{
    channel.prepare (kPairCoreRate);
    channel.forEachRunningSet (false, [&] (DriveShaper& shaper, VoiceFilter& filter) {
        shaper.setModeNow (c.driveMode);
        shaper.setDriveDb (c.driveDb[side]);
        filter.setModelNow (c.model);
        // The sides differ wherever they can, so that a lane mix-up shows.
        filter.updateCoefficients (side == 0 ? 900.0f : 1700.0f);
        filter.updateResonance (c.resonance[side]);
        filter.setPhaseSpread (side == 0 ? -0.4f : 0.5f);
        filter.setPhaseMix (side == 0 ? 0.9f : 0.7f);
    });
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// What each channel alone gives for core sample `index`, and its dry share: the channels step on,
// so call it once a sample, in order.
struct AloneSample
{
    float out, dry;
};
std::array<AloneSample, 2> aloneAt (std::array<VoiceChannel, 2>& alone, const FloatLanes* in, const FloatLanes* sub,
                                    const ChannelControls* controls, const CoreShares* shares, size_t index)
{
    std::array<AloneSample, 2> result {};
    for (size_t side = 0; side < 2; ++side)
        result[side].out = alone[side].process (in[index][static_cast<int> (side)], sub[index][static_cast<int> (side)],
                                                controls[index / 2], shares[index], result[side].dry);
    return result;
}

// A processPair() sink that keeps what it is handed, when its work would run, and negates it in
// place: each core sample must reach it once, in order, finished, and keep what the sink wrote.
struct KeepingSink
{
    std::vector<FloatLanes> kept, keptDry;
    FloatLanes* held = nullptr;
    const FloatLanes* heldDry = nullptr;
    int count = 0;

    void hold (FloatLanes* x, const FloatLanes* dry, int n)
    {
        ASSERT_EQ (count, 0) << "a host sample held before the last one was done";
        held = x;
        heldDry = dry;
        count = n;
    }
    template <int part> void work()
    {
        // A pair's parts each come once, in order, between the next host sample's stages.
        if (count == 2 && part == 3)
            keep();
    }
    void flush() { keep(); }
    void keep()
    {
        for (int j = 0; j < count; ++j)
        {
            kept.push_back (held[j]);
            keptDry.push_back (heldDry[j]);
            held[j] = -held[j];
        }
        count = 0;
    }
};

TEST (VoiceChannelPair, EachLaneGivesWhatItsChannelGivesAlone)
{
    const PairCase cases[] {
        { "phase model, fold drive, drive first", VoiceFilter::phase, DriveShaper::fold, { 24.0f, 24.0f }, VoiceChannel::driveThenFilter, { 0.8f, 0.6f } },
        { "phase model, diode drive, filter first", VoiceFilter::phase, DriveShaper::diode, { 18.0f, 18.0f }, VoiceChannel::filterThenDrive, { 0.8f, 0.6f } },
        { "phase model, fold within the dry blend", VoiceFilter::phase, DriveShaper::fold, { 1.5f, 1.5f }, VoiceChannel::driveThenFilter, { 0.8f, 0.6f } },
        { "ladder model, soft drive", VoiceFilter::ladder, DriveShaper::soft, { 12.0f, 12.0f }, VoiceChannel::driveThenFilter, { 0.9f, 0.0f } },
        { "diode model, diode drive", VoiceFilter::diode, DriveShaper::diode, { 20.0f, 20.0f }, VoiceChannel::filterThenDrive, { 0.0f, 1.0f } },
        { "state model, unequal fold drives", VoiceFilter::state, DriveShaper::fold, { 24.0f, 6.0f }, VoiceChannel::filterThenDrive, { 0.7f, 0.0f } },
        // Each four-pole model with a pair's drive in lanes, for stretches whose drive and feedback stay on.
        { "ladder model, fold drive, filter first", VoiceFilter::ladder, DriveShaper::fold, { 24.0f, 24.0f }, VoiceChannel::filterThenDrive, { 0.9f, 0.0f } },
        { "state model, diode drive", VoiceFilter::state, DriveShaper::diode, { 12.0f, 12.0f }, VoiceChannel::driveThenFilter, { 0.0f, 0.7f } },
        // Shapers at 0 dB pass the input through; the drive then rises, and its first samples read
        // the input the shapers last passed.
        { "ladder model, soft drive from 0 dB", VoiceFilter::ladder, DriveShaper::soft, { 0.0f, 0.0f }, VoiceChannel::driveThenFilter, { 0.9f, 0.0f }, 12.0f },
        { "ladder model, fold drive from 0 dB, filter first", VoiceFilter::ladder, DriveShaper::fold, { 0.0f, 0.0f }, VoiceChannel::filterThenDrive, { 0.0f, 0.5f }, 24.0f },
        // Both sides resonant: the ladder's prediction leaves the saturator's clamps off its chain
        // while no lane needs them; a loud input drives it past their bound now and then.
        { "ladder model, both sides resonant, loud", VoiceFilter::ladder, DriveShaper::soft, { 0.0f, 0.0f }, VoiceChannel::driveThenFilter, { 0.9f, 1.0f }, 0.0f, 12.0f },
    };
    for (const auto& c : cases)
    {
        std::array<VoiceChannel, 2> paired, alone;
        for (int side = 0; side < 2; ++side)
        {
            setUpSide (paired[static_cast<size_t> (side)], c, side);
            setUpSide (alone[static_cast<size_t> (side)], c, side);
        }
        std::mt19937 random (11);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        constexpr int kHostSamples = 16;
        int stretchIndex = 0;
        for (int done = 0; done < 12000; done += kHostSamples, ++stretchIndex)
        {
            // A model change part way: the filter fades and runs one channel at a time meanwhile.
            // Every model runs in lanes with one side's resonance at 0 (no feedback saturator).
            if (stretchIndex == 300)
                for (auto* set : { &paired, &alone })
                    for (auto& channel : *set)
                        channel.filter (0).requestModel (c.model == VoiceFilter::phase ? VoiceFilter::ladder : VoiceFilter::phase);
            if (stretchIndex == 200 && c.laterDriveDb > 0.0f)
                for (auto* set : { &paired, &alone })
                    for (auto& channel : *set)
                        channel.shaper (0).setDriveDb (c.laterDriveDb);

            std::array<ChannelControls, kHostSamples> controls;
            std::array<CoreShares, 2 * kHostSamples> shares; // one a core sample, as through a switch's crossfade
            std::array<FloatLanes, 2 * kHostSamples> in, sub, out, dry;
            for (int h = 0; h < kHostSamples; ++h)
            {
                auto& k = controls[static_cast<size_t> (h)];
                const float t = static_cast<float> (done + h) / 12000.0f;
                k.subGain = 0.5f;
                k.postDriveGain = 0.8f + 0.2f * t;
                // The drive, feedback and filter rest and come back in turns, each a stretch at a time.
                k.driveMix = stretchIndex % 7 == 3 ? 0.0f : 0.5f + 0.5f * t;
                k.filterEnable = stretchIndex % 11 == 5 ? 0.0f : 1.0f - 0.3f * t;
                k.feedbackAmount = stretchIndex % 5 == 1 ? 0.0f : 0.9f * t;
                k.feedbackCoefficient = 0.3f;
                for (int j = 0; j < 2; ++j)
                {
                    // The two core samples of a host sample take shares of their own.
                    auto& s = shares[static_cast<size_t> (2 * h + j)];
                    const float u = t + static_cast<float> (j) / 24000.0f;
                    s.send = 1.0f - u;
                    s.dry = u;
                    s.post = stretchIndex % 2 == 0 ? 0.0f : stretchIndex % 4 == 1 ? 1.0f : u;
                    s.order = s.previousOrder = c.order;
                }
            }
            for (auto& x : in)
                x = FloatLanes { 0.8f * uniform (random), 1.2f * uniform (random), 0.0f, 0.0f } * c.inputGain;
            for (auto& x : sub)
                x = FloatLanes { 0.5f * uniform (random), 0.5f * uniform (random), 0.0f, 0.0f } * c.inputGain;

            // Some stretches in pieces, as a position crossfade's end cuts them: one that ends inside
            // a host sample, that host sample's other core sample alone, the rest.
            KeepingSink sink;
            std::vector<int> cuts { 0, 2 * kHostSamples };
            if (stretchIndex % 3 == 2)
                cuts = { 0, 2 * (stretchIndex % kHostSamples) + 1, 2 * (stretchIndex % kHostSamples) + 2, 2 * kHostSamples };
            for (size_t p = 0; p + 1 < cuts.size(); ++p)
            {
                const auto from = static_cast<size_t> (cuts[p]);
                VoiceChannel::processPair (paired[0], paired[1], in.data() + from, sub.data() + from, out.data() + from, dry.data() + from,
                                           controls.data() + from / 2, shares.data() + from, cuts[p + 1] - cuts[p], sink);
                ASSERT_EQ (sink.count, 0) << c.name << ": a host sample left held at the end of a piece";
            }
            ASSERT_EQ (sink.kept.size(), out.size()) << c.name;
            for (int k = 0; k < 2 * kHostSamples; ++k)
            {
                const auto index = static_cast<size_t> (k);
                const auto expect = aloneAt (alone, in.data(), sub.data(), controls.data(), shares.data(), index);
                for (int side = 0; side < 2; ++side)
                {
                    const float expected = expect[static_cast<size_t> (side)].out, expectedDry = expect[static_cast<size_t> (side)].dry;
                    ASSERT_TRUE (sameBits (sink.kept[index][side], expected))
                        << c.name << ", side " << side << ", core sample " << done * 2 + k << ": " << sink.kept[index][side] << " against " << expected;
                    ASSERT_TRUE (sameBits (-out[index][side], expected)) << c.name << ", side " << side << ", core sample " << done * 2 + k;
                    ASSERT_TRUE (sameBits (dry[index][side], expectedDry)) << c.name << ", side " << side << ", core sample " << done * 2 + k;
                    ASSERT_TRUE (sameBits (sink.keptDry[index][side], expectedDry)) << c.name << ", side " << side << ", core sample " << done * 2 + k;
                }
            }
        }
    }
}
// Two resonant ladders in lanes leave the saturator's clamps and the prediction's flush off their
// chain while they change nothing: each lane against the ladder's steps with both taken every
// sample, bit for bit, where the prediction goes past the clamps' bound (a loud input at full
// resonance) and where it rings out through the flush's threshold. Each case must reach the
// branch it is there for, in either lane.
TEST (VoiceChannelPair, ResonantLaddersInLanesGiveTheClampedAndFlushedStepsBitForBit)
{
    struct Case
    {
        const char* name;
        float resonance[2], level;
        bool clamps, flushes;
    };
    const Case cases[] {
        { "loud at full resonance", { 1.0f, 0.95f }, 12.0f, true, false },
        { "ringing out", { 0.5f, 0.3f }, 0.8f, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<VoiceFilter, 2> filters;
        std::array<selvane::dsp::LadderFilter, 2> reference;
        for (size_t side = 0; side < 2; ++side)
        {
            auto& f = filters[side];
            f.prepare (kPairCoreRate);
            f.setModelNow (VoiceFilter::ladder);
            f.updateCoefficients (side == 0 ? 800.0f : 2000.0f);
            f.updateResonance (c.resonance[side]);
            reference[side] = f.getLadderSection();
        }
        auto lanes = selvane::dsp::channellanes::FourPoleModelLanes<VoiceFilter::ladder>::take (filters[0], filters[1]);
        selvane::test::LadderPaths paths;
        int mismatches = 0;
        for (size_t i = 0; i < 60000; ++i)
        {
            // Saws at 110 and 170 Hz for a while, then silence.
            FloatLanes x {};
            for (size_t side = 0; side < 2; ++side)
            {
                const double t = double (i) * (side == 0 ? 110.0 : 170.0) / kPairCoreRate;
                x[static_cast<int> (side)] = i < 20000 ? static_cast<float> (c.level * (2.0 * (t - std::floor (t)) - 1.0)) : 0.0f;
            }
            const FloatLanes got = lanes.process (x, filters[0], filters[1]);
            for (size_t side = 0; side < 2; ++side)
            {
                auto& r = reference[side];
                const float expected = selvane::test::plainLadderStep (r, x[static_cast<int> (side)], paths);
                mismatches += ! sameBits (got[static_cast<int> (side)], expected) || ! sameBits (lanes.predicted[static_cast<int> (side)], r.predicted) ? 1 : 0;
            }
        }
        EXPECT_EQ (mismatches, 0);
        if (c.clamps)
            EXPECT_GT (paths.clamped, 0);
        if (c.flushes)
            EXPECT_GT (paths.flushed, 0);
    }
}

// The feedback tap in lanes leaves its low-pass's flush and its saturator's clamps off the chain
// while they change nothing: each lane against its channel alone, bit for bit, through the phase
// model with the feedback on, where the tap's low-pass goes past the clamps' bound (a loud input,
// the drive off) and where one side rings out to silence while the other still plays (the tap's
// and the phase model's flushes in one lane only). Each case must reach the branch it is there
// for: the tap's steps are followed from the channels' own outputs.
TEST (VoiceChannelPair, TheFeedbackTapInLanesGivesTheClampedAndFlushedStepsBitForBit)
{
    struct Case
    {
        const char* name;
        float level, driveDb, driveMix;
        int silentFrom[2]; // host samples; each side plays a saw until then
        bool clamps, flushes;
    };
    const Case cases[] {
        { "loud, the drive off", 20.0f, 24.0f, 0.0f, { 1 << 30, 1 << 30 }, true, false },
        // A gentle drive, so that the loop through the feedback dies away.
        { "ringing out, the fold drive on", 0.8f, 1.5f, 1.0f, { 1000, 24000 }, false, true },
    };
    constexpr float kFeedbackCoefficient = 0.3f;
    constexpr float kLimit = 1.5f; // VoiceChannel's feedback limit: the tap's saturator hears low / kLimit
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const PairCase setUp { c.name, VoiceFilter::phase, DriveShaper::fold, { c.driveDb, c.driveDb }, VoiceChannel::driveThenFilter, { 0.8f, 0.6f } };
        std::array<VoiceChannel, 2> paired, alone;
        for (int side = 0; side < 2; ++side)
        {
            setUpSide (paired[static_cast<size_t> (side)], setUp, side);
            setUpSide (alone[static_cast<size_t> (side)], setUp, side);
        }
        std::array<float, 2> low {};
        int clamped = 0, flushed = 0, mismatches = 0;
        bool phaseFlushedBesidePlaying = false;
        constexpr int kHostSamples = 16;
        for (int done = 0; done < 26000; done += kHostSamples)
        {
            std::array<ChannelControls, kHostSamples> controls;
            for (auto& k : controls)
            {
                k.driveMix = c.driveMix;
                k.filterEnable = 1.0f;
                k.feedbackAmount = 0.5f;
                k.feedbackCoefficient = kFeedbackCoefficient;
            }
            std::array<CoreShares, 2 * kHostSamples> shares;
            std::array<FloatLanes, 2 * kHostSamples> in, sub {}, out, dry;
            for (size_t k = 0; k < in.size(); ++k)
            {
                shares[k].order = shares[k].previousOrder = VoiceChannel::driveThenFilter;
                in[k] = FloatLanes {};
                for (int side = 0; side < 2; ++side)
                {
                    const int host = done + static_cast<int> (k / 2);
                    const double t = double (2 * done + static_cast<int> (k)) * (side == 0 ? 110.0 : 170.0) / kPairCoreRate;
                    in[k][side] = host < c.silentFrom[side] ? static_cast<float> (c.level * (2.0 * (t - std::floor (t)) - 1.0)) : 0.0f;
                }
            }
            selvane::dsp::NoPairSink none;
            VoiceChannel::processPair (paired[0], paired[1], in.data(), sub.data(), out.data(), dry.data(), controls.data(), shares.data(),
                                       2 * kHostSamples, none);
            for (size_t k = 0; k < in.size(); ++k)
            {
                const auto expect = aloneAt (alone, in.data(), sub.data(), controls.data(), shares.data(), k);
                for (int side = 0; side < 2; ++side)
                {
                    const float y = expect[static_cast<size_t> (side)].out;
                    mismatches += sameBits (out[k][side], y) ? 0 : 1;
                    // The tap's low-pass as the channel steps it, for the branches reached.
                    auto& l = low[static_cast<size_t> (side)];
                    const float next = l + (y - l) * kFeedbackCoefficient;
                    clamped += std::abs (next / kLimit) > selvane::dsp::kTanhUnclampedBound ? 1 : 0;
                    flushed += next != 0.0f && std::abs (next) < selvane::dsp::kFlushThreshold ? 1 : 0;
                    l = selvane::dsp::flushTiny (next);
                }
            }
            // One side's phase section flushed to rest while the other's still plays.
            const auto atRest = [&] (size_t side) {
                const auto& states = alone[side].filter (0).getPhaseSection (false).states;
                return std::all_of (std::begin (states), std::end (states), [] (float s) { return s == 0.0f; });
            };
            phaseFlushedBesidePlaying = phaseFlushedBesidePlaying || (atRest (0) && ! atRest (1) && done < c.silentFrom[1]);
        }
        EXPECT_EQ (mismatches, 0);
        if (c.clamps)
        {
            EXPECT_GT (clamped, 0);
        }
        if (c.flushes)
        {
            EXPECT_GT (flushed, 0);
            EXPECT_TRUE (phaseFlushedBesidePlaying);
        }
    }
}

// Crossfades through processPair() against each channel sample by sample: a model switch, a
// drive/filter order switch, both at once, one starting inside the other, a model change queued
// behind a running fade. 26 core samples a stretch, so 480-sample fades end inside stretches, and
// a position fade's end cuts its stretch as the voice cuts it.
TEST (VoiceChannelPair, CrossfadesGiveWhatEachChannelGivesAlone)
{
    constexpr int kNever = -1;
    struct FadeCase
    {
        const char* name;
        int fromModel, toModel, driveMode;
        int modelAt, positionAt, queuedAt; // stretches at which each switch comes
    };
    const FadeCase cases[] {
        { "model switch alone, ladder to phase", VoiceFilter::ladder, VoiceFilter::phase, DriveShaper::fold, 3, kNever, kNever },
        { "position switch alone, diode model", VoiceFilter::diode, VoiceFilter::diode, DriveShaper::fold, kNever, 3, kNever },
        { "both at once, phase to diode", VoiceFilter::phase, VoiceFilter::diode, DriveShaper::fold, 3, 3, kNever },
        { "both at once, soft drive apart", VoiceFilter::state, VoiceFilter::ladder, DriveShaper::soft, 3, 3, kNever },
        { "position switch inside a model fade", VoiceFilter::ladder, VoiceFilter::state, DriveShaper::diode, 3, 10, kNever },
        { "model switch inside a position fade", VoiceFilter::phase, VoiceFilter::state, DriveShaper::fold, 12, 3, kNever },
        { "a model queued behind a running fade", VoiceFilter::diode, VoiceFilter::phase, DriveShaper::fold, 3, 3, 8 },
        // A model fade to the next model round the four has a loop of its own for the two models.
        { "both at once, ladder to diode", VoiceFilter::ladder, VoiceFilter::diode, DriveShaper::fold, 3, 3, kNever },
        { "both at once, phase to ladder, soft drive apart", VoiceFilter::phase, VoiceFilter::ladder, DriveShaper::soft, 3, 3, kNever },
        { "position switch inside a model fade, diode to state", VoiceFilter::diode, VoiceFilter::state, DriveShaper::fold, 3, 10, kNever },
    };
    constexpr int kFadeLength = 480; // VoiceFilter's 5 ms at the core rate
    constexpr int kHostSamples = 13;
    constexpr int kCore = 2 * kHostSamples;
    for (const auto& c : cases)
    {
        const PairCase setUp { c.name, c.fromModel, c.driveMode, { 20.0f, 20.0f }, VoiceChannel::driveThenFilter, { 0.8f, 0.6f } };
        std::array<VoiceChannel, 2> paired, alone;
        for (auto* set : { &paired, &alone })
            for (int side = 0; side < 2; ++side)
            {
                auto& channel = (*set)[static_cast<size_t> (side)];
                setUpSide (channel, setUp, side);
                // The resting set takes the same settings, as the voice hands both sets them.
                channel.forEachShaper ([&] (DriveShaper& shaper) { shaper.setModeNow (c.driveMode), shaper.setDriveDb (20.0f); });
                channel.forEachFilter ([&] (VoiceFilter& filter) {
                    filter.setModelNow (c.fromModel);
                    filter.updateCoefficients (side == 0 ? 900.0f : 1700.0f);
                    filter.updateResonance (side == 0 ? 0.8f : 0.6f);
                    filter.setPhaseSpread (side == 0 ? -0.4f : 0.5f);
                    filter.setPhaseMix (side == 0 ? 0.9f : 0.7f);
                });
            }
        const auto requestModel = [&] (int model) {
            for (auto* set : { &paired, &alone })
                for (auto& channel : *set)
                    channel.forEachFilter ([model] (VoiceFilter& filter) { filter.requestModel (model); });
        };
        std::mt19937 random (23);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        int order = VoiceChannel::driveThenFilter, positionLeft = 0;
        for (int stretch = 0; stretch < 60; ++stretch)
        {
            if (stretch == c.modelAt)
                requestModel (c.toModel);
            if (stretch == c.queuedAt)
                requestModel (c.fromModel);
            if (stretch == c.positionAt)
            {
                order = VoiceChannel::filterThenDrive;
                positionLeft = kFadeLength;
            }
            std::array<ChannelControls, kHostSamples> controls;
            std::array<CoreShares, kCore> shares;
            std::array<FloatLanes, kCore> in, sub, out, dry;
            int fadeEnd = kNever;
            for (int h = 0; h < kHostSamples; ++h)
            {
                auto& k = controls[static_cast<size_t> (h)];
                const float t = static_cast<float> (stretch * kHostSamples + h) / (60.0f * kHostSamples);
                k.subGain = 0.5f;
                k.postDriveGain = 0.8f + 0.2f * t;
                k.driveMix = stretch % 7 == 5 ? 0.0f : 0.5f + 0.5f * t;
                k.filterEnable = 1.0f - 0.3f * t;
                k.feedbackAmount = stretch % 5 == 1 ? 0.0f : 0.9f * t;
                k.feedbackCoefficient = 0.3f;
            }
            for (int m = 0; m < kCore; ++m)
            {
                auto& s = shares[static_cast<size_t> (m)];
                s.send = 0.6f;
                s.dry = 0.4f;
                s.post = stretch % 2 == 0 ? 0.0f : 0.5f;
                s.order = order;
                s.previousOrder = positionLeft > 0 ? VoiceChannel::driveThenFilter : order;
                s.fadeIn = positionLeft > 0 ? 1.0f - (static_cast<float> (positionLeft) - 0.5f) / kFadeLength : 1.0f;
                if (positionLeft > 0 && --positionLeft == 0)
                    fadeEnd = m + 1;
            }
            for (auto& x : in)
                x = FloatLanes { 0.8f * uniform (random), 1.2f * uniform (random), 0.0f, 0.0f };
            for (auto& x : sub)
                x = FloatLanes { 0.5f * uniform (random), 0.5f * uniform (random), 0.0f, 0.0f };

            KeepingSink sink;
            std::vector<int> cuts { 0, kCore };
            if (fadeEnd != kNever)
                cuts = { 0, fadeEnd & ~1, fadeEnd, (fadeEnd + 1) & ~1, kCore };
            for (size_t p = 0; p + 1 < cuts.size(); ++p)
            {
                if (p == 2)
                    for (auto& channel : paired)
                        channel.finishPositionFade();
                const auto from = static_cast<size_t> (cuts[p]);
                if (cuts[p + 1] > cuts[p])
                    VoiceChannel::processPair (paired[0], paired[1], in.data() + from, sub.data() + from, out.data() + from,
                                               dry.data() + from, controls.data() + from / 2, shares.data() + from, cuts[p + 1] - cuts[p], sink);
            }
            ASSERT_EQ (sink.kept.size(), out.size()) << c.name;
            for (int k = 0; k < kCore; ++k)
            {
                if (k == fadeEnd)
                    for (auto& channel : alone)
                        channel.finishPositionFade();
                const auto index = static_cast<size_t> (k);
                const auto expect = aloneAt (alone, in.data(), sub.data(), controls.data(), shares.data(), index);
                for (int side = 0; side < 2; ++side)
                {
                    const float expected = expect[static_cast<size_t> (side)].out, expectedDry = expect[static_cast<size_t> (side)].dry;
                    ASSERT_TRUE (sameBits (sink.kept[index][side], expected))
                        << c.name << ", side " << side << ", stretch " << stretch << ", core sample " << k << ": " << sink.kept[index][side]
                        << " against " << expected;
                    ASSERT_TRUE (sameBits (sink.keptDry[index][side], expectedDry)) << c.name << ", side " << side << ", stretch " << stretch;
                }
            }
        }
    }
}

// One channel's block of core samples under one set of controls against the same channel sample
// by sample: each filter model with and without resonance, both orders, the drive off, passing
// its input through at 0 dB and shaping, the sub and the feedback coming and going between
// blocks (a block may start on the tap the last one left), and the sub's dry share apart or added.
// Blocks of 32 and of 150 (the quiet ladder's pieces of 64 and a short last one), and near-silent
// blocks from rest first (states under the flush's threshold, where the quiet ladder's one-loop
// pass gives way to its three passes).
TEST (VoiceChannelBlock, GivesWhatTheChannelGivesSampleBySample)
{
    struct BlockCase
    {
        const char* name;
        int model;
        float resonance;
        int order;
        float driveDb;
    };
    const BlockCase cases[] {
        { "ladder, no resonance, drive passing through", VoiceFilter::ladder, 0.0f, VoiceChannel::driveThenFilter, 0.0f },
        { "ladder, resonant, filter first, drive passing through", VoiceFilter::ladder, 0.7f, VoiceChannel::filterThenDrive, 0.0f },
        { "diode, resonant, soft drive", VoiceFilter::diode, 0.5f, VoiceChannel::driveThenFilter, 12.0f },
        { "diode, no resonance, filter first", VoiceFilter::diode, 0.0f, VoiceChannel::filterThenDrive, 0.0f },
        { "state, resonant", VoiceFilter::state, 0.9f, VoiceChannel::driveThenFilter, 0.0f },
        { "state, no resonance, filter first, soft drive", VoiceFilter::state, 0.0f, VoiceChannel::filterThenDrive, 6.0f },
    };
    for (const auto& c : cases)
    {
        VoiceChannel block, single;
        for (auto* channel : { &block, &single })
        {
            channel->prepare (kPairCoreRate);
            channel->forEachRunningSet (false, [&] (DriveShaper& shaper, VoiceFilter& filter) {
                shaper.setModeNow (DriveShaper::soft);
                shaper.setDriveDb (c.driveDb);
                filter.setModelNow (c.model);
                filter.updateCoefficients (1200.0f);
                filter.updateResonance (c.resonance);
            });
        }
        ASSERT_EQ (block.shaper (0).passesThrough(), c.driveDb == 0.0f) << c.name;
        std::mt19937 random (5);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        constexpr int kLongest = 150;
        std::array<float, kLongest> in, out, dry;
        for (int stretch = 0; stretch < 400; ++stretch)
        {
            const int coreSamples = stretch % 3 == 2 ? kLongest : 32;
            ChannelControls controls;
            controls.subGain = stretch % 3 == 1 ? 0.4f : 0.0f;
            // A post-drive gain of 1 takes the quiet loop's shortcut for the drive's blend.
            controls.postDriveGain = stretch % 7 < 3 ? 1.0f : 0.9f;
            controls.driveMix = stretch % 4 == 2 ? 0.0f : 0.75f;
            controls.filterEnable = 0.85f;
            controls.feedbackAmount = stretch % 5 == 0 ? 0.6f : 0.0f;
            controls.feedbackCoefficient = 0.3f;
            CoreShares shares;
            shares.send = 0.7f;
            shares.dry = 0.3f;
            shares.post = stretch % 2 == 0 ? 0.0f : 1.0f;
            shares.order = shares.previousOrder = c.order;
            const bool dryApart = stretch % 7 == 3;
            for (auto& x : in)
                x = (stretch < 3 ? 1.0e-16f : 0.8f) * uniform (random);

            block.processBlock (in.data(), out.data(), dryApart ? dry.data() : nullptr, coreSamples, controls, shares);
            for (int k = 0; k < coreSamples; ++k)
            {
                const auto index = static_cast<size_t> (k);
                float expectedDry = 0.0f;
                float expected = single.process (in[index], controls, shares, expectedDry);
                if (! dryApart)
                    expected += expectedDry;
                ASSERT_TRUE (sameBits (out[index], expected))
                    << c.name << ", stretch " << stretch << ", core sample " << k << ": " << out[index] << " against " << expected;
                if (dryApart)
                    ASSERT_TRUE (sameBits (dry[index], expectedDry)) << c.name << ", stretch " << stretch << ", core sample " << k;
            }
        }
    }
}
} // namespace
