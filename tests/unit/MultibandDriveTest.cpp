// Linkwitz-Riley splitting and the three-band drive: flat when undriven, bypass, fades.
#include "dsp/MultibandDrive.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using selvane::dsp::DriveShaper;
using selvane::dsp::FloatLanes;
using selvane::dsp::MultibandDrive;
using selvane::dsp::MultibandSplitter;
using namespace selvane::testing;

constexpr double kCoreRate = 96000.0;

// processPair (x, count) through a PairStream as the voice's channel loop drives it: host samples
// of two core samples, one of one first when the stretch is odd, each held while the next one's
// eight parts run (a lone one's parts do nothing), then flushed. False, and processPair on the
// whole, where no stream can run.
bool streamPair (MultibandDrive& drive, std::vector<FloatLanes>& x)
{
    MultibandDrive::PairStream stream (drive);
    if (! stream.running())
    {
        drive.processPair (x.data(), static_cast<int> (x.size()));
        return false;
    }
    const int count = static_cast<int> (x.size());
    for (int k = 0; k < count;)
    {
        const int length = k == 0 && count % 2 == 1 ? 1 : 2;
        if (length == 2)
        {
            stream.work<0>(), stream.work<1>(), stream.work<2>(), stream.work<3>();
            stream.work<4>(), stream.work<5>(), stream.work<6>(), stream.work<7>();
        }
        stream.flush();
        stream.hold (x.data() + k, length);
        k += length;
    }
    stream.flush();
    stream.finish();
    return true;
}
const double kProbeFrequencies[] { 30, 60, 100, 150, 200, 300, 450, 600, 700, 800, 1000, 1500, 2200,
                                   3000, 5000, 8000, 12000, 18000 };

MultibandDrive makeDrive (float lowCross, float highCross, float mix)
{
    MultibandDrive d;
    d.setEnabled (true);
    d.setMix (mix);
    d.setLowCrossover (lowCross);
    d.setHighCrossover (highCross);
    d.prepare (kCoreRate);
    return d;
}

TEST (MultibandSplitter, BandsSumFlatAndMeetSixDecibelsDownAtTheCrossover)
{
    for (float crossover : { 200.0f, 2200.0f, 10000.0f })
    {
        for (double hz : kProbeFrequencies)
        {
            MultibandSplitter s;
            s.prepare (kCoreRate);
            s.setFrequency (crossover);
            const double db = gainDbAt ([&s] (float x) { float lo, hi; s.process (x, lo, hi); return lo + hi; }, hz, kCoreRate);
            EXPECT_NEAR (db, 0.0, 0.1) << crossover << " Hz split, at " << hz;
        }
        MultibandSplitter s;
        s.prepare (kCoreRate);
        s.setFrequency (crossover);
        const double low = gainDbAt ([&s] (float x) { float lo, hi; s.process (x, lo, hi); return lo; }, crossover, kCoreRate);
        s.clear();
        const double high = gainDbAt ([&s] (float x) { float lo, hi; s.process (x, lo, hi); return hi; }, crossover, kCoreRate);
        EXPECT_NEAR (low, -6.02, 0.1);
        EXPECT_NEAR (high, -6.02, 0.1);
    }
}

TEST (MultibandSplitter, UnpreparedPassesTheInputToBothOutputs)
{
    MultibandSplitter s;
    float lo = 0.0f, hi = 0.0f;
    s.process (0.37f, lo, hi);
    EXPECT_EQ (lo, 0.37f);
    EXPECT_EQ (hi, 0.37f);
}

TEST (MultibandDrive, UndrivenBandsRecombineFlatForAnyCrossoverPairAndMix)
{
    struct Case { float low, high, mix; };
    const Case cases[] { { 200, 2200, 1.0f }, { 200, 2200, 0.5f }, { 600, 800, 1.0f }, { 600, 800, 0.5f }, { 60, 8000, 0.25f } };
    for (const auto& c : cases)
        for (double hz : kProbeFrequencies)
        {
            auto d = makeDrive (c.low, c.high, c.mix);
            const double db = gainDbAt ([&d] (float x) { return d.process (x); }, hz, kCoreRate);
            EXPECT_NEAR (db, 0.0, 0.1) << c.low << "/" << c.high << " Hz, mix " << c.mix << ", at " << hz;
        }
}

TEST (MultibandDrive, ADrivenBandLeavesTheOthersAlone)
{
    auto d = makeDrive (200.0f, 2200.0f, 1.0f);
    d.setBandModeNow (MultibandDrive::low, DriveShaper::fold);
    d.setBandDriveDb (MultibandDrive::low, 24.0f);
    EXPECT_NEAR (gainDbAt ([&d] (float x) { return d.process (x); }, 8000.0, kCoreRate, 0.5), 0.0, 0.3);
    d.reset();
    EXPECT_LT (gainDbAt ([&d] (float x) { return d.process (x); }, 50.0, kCoreRate, 0.5), -3.0);
}

TEST (MultibandDrive, OffOrAtMixZeroPassesTheInputUnchanged)
{
    struct Case { bool enabled; float mix; };
    for (const auto& c : { Case { false, 1.0f }, Case { true, 0.0f } })
    {
        auto d = makeDrive (200.0f, 2200.0f, 1.0f);
        d.setBandDriveDb (MultibandDrive::mid, 24.0f);
        for (size_t i = 0; i < 1000; ++i)
            d.process (sine (300.0, kCoreRate, i));
        d.setEnabled (c.enabled);
        d.setMix (c.mix);
        for (size_t i = 0; i < 1000; ++i) // the 5 ms fade out
            d.process (sine (300.0, kCoreRate, i));
        EXPECT_FALSE (d.isRunning());
        for (size_t i = 0; i < 1000; ++i)
        {
            const float x = sine (300.0, kCoreRate, i);
            ASSERT_EQ (d.process (x), x);
        }
    }
}

TEST (MultibandDrive, SwitchingOnAndOffFadesWithoutAStep)
{
    auto d = makeDrive (200.0f, 2200.0f, 1.0f);
    d.setBandDriveDb (MultibandDrive::low, 24.0f);
    d.setBandDriveDb (MultibandDrive::mid, 24.0f);
    d.setEnabled (false);
    std::vector<float> out;
    for (size_t i = 0; i < 20000; ++i)
    {
        if (i == 5000 || i == 15000)
            d.setEnabled (i == 5000);
        out.push_back (d.process (sine (150.0, kCoreRate, i, 0.8)));
    }
    const float steady = largestStep (out, 1, 5000);
    EXPECT_LT (largestStep (out, 5000, 6000), steady + 0.01f);
    EXPECT_LT (largestStep (out, 15000, 16000), steady + 0.01f);
}

TEST (MultibandDrive, CrossoversAreKeptInTheirRanges)
{
    auto d = makeDrive (10.0f, 30000.0f, 1.0f);
    EXPECT_EQ (d.getLowCrossover(), 20.0f);
    EXPECT_EQ (d.getHighCrossover(), 20000.0f);
    d.setLowCrossover (5000.0f);
    d.setHighCrossover (50.0f);
    EXPECT_EQ (d.getLowCrossover(), 2000.0f);
    EXPECT_EQ (d.getHighCrossover(), 200.0f);
}
// Both channels side by side in one block against two blocks of one channel each: the same bits,
// whatever the band modes, drives, mode crossfades and input (near-equal samples, jumps, non-finite);
// and stretches of samples in lanes at once, the shapers' history held there, likewise, whether
// in one call or streamed a host sample at a time in parts, as the voice's channel loop takes them.
TEST (MultibandDrive, BothChannelsSideBySideGiveWhatTwoSingleChannelBlocksGive)
{
    struct Case
    {
        const char* name;
        int modes[3];
        float drives[3];
        int stretchLength = 40;
    };
    // Two bands on the same curve run side by side in a stretch: which two, their drives apart
    // and one within the dry blend, over stretches longer than one pass (the settings move at
    // stretch boundaries, as the voice moves them).
    const Case cases[] {
        { "fold, diode, fold at full drive", { DriveShaper::fold, DriveShaper::diode, DriveShaper::fold }, { 24.0f, 24.0f, 24.0f } },
        { "soft, diode, fold, moderate", { DriveShaper::soft, DriveShaper::diode, DriveShaper::fold }, { 6.0f, 12.0f, 18.0f } },
        { "within the dry blend", { DriveShaper::fold, DriveShaper::diode, DriveShaper::soft }, { 1.5f, 2.0f, 0.5f } },
        { "undriven", { DriveShaper::fold, DriveShaper::fold, DriveShaper::diode }, { 0.0f, 0.0f, 0.0f } },
        { "low and high folds apart", { DriveShaper::fold, DriveShaper::diode, DriveShaper::fold }, { 24.0f, 10.0f, 9.0f }, 100 },
        { "mid and high diodes, one blended", { DriveShaper::soft, DriveShaper::diode, DriveShaper::diode }, { 12.0f, 2.0f, 20.0f }, 125 },
        { "low and mid folds", { DriveShaper::fold, DriveShaper::fold, DriveShaper::soft }, { 18.0f, 6.0f, 12.0f }, 200 },
        // The third band's pair on a held curve, two samples at a time, over odd stretches.
        { "diodes beside a fold at full drive", { DriveShaper::diode, DriveShaper::fold, DriveShaper::diode }, { 20.0f, 24.0f, 12.0f }, 125 },
        { "diodes beside a blended fold", { DriveShaper::diode, DriveShaper::fold, DriveShaper::diode }, { 12.0f, 1.5f, 20.0f }, 25 },
    };
    // A non-finite input poisons the splits for good: NaN against NaN counts as the same.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b)); };
    int streamedStretches = 0;
    for (const auto& c : cases)
    {
        // `stretched` runs stretches of 40 samples in lanes, as the voice's core does; `streamed`
        // the same stretches through a PairStream where one can run.
        MultibandDrive paired = makeDrive (200.0f, 2200.0f, 0.8f), left = paired, right = paired, stretched = paired,
                       streamed = paired;
        std::vector<FloatLanes> stretch, pairedOut, stretchedOut, streamedOut;
        for (auto* d : { &paired, &left, &right, &stretched, &streamed })
            for (int b = 0; b < 3; ++b)
            {
                d->setBandModeNow (b, c.modes[b]);
                d->setBandDriveDb (b, c.drives[b]);
            }
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < 20000; ++i)
        {
            // Moves and a mode change part way, as the voice's control pass makes them.
            if (i % c.stretchLength == 0)
                stretch.clear();
            // Switched off and on again: the level fades out, then in within streamed stretches.
            if (i == 14000 || i == 15000)
                for (auto* d : { &paired, &left, &right, &stretched, &streamed })
                    d->setEnabled (i == 15000);
            if (i == 7000 || i == 12000)
                for (auto* d : { &paired, &left, &right, &stretched, &streamed })
                {
                    d->setBandDriveDb (1, c.drives[1] * 0.5f + 3.0f);
                    d->setBandMode (0, i == 7000 ? DriveShaper::diode : c.modes[0]);
                    d->setLowCrossover (i == 7000 ? 400.0f : 150.0f);
                }
            const float slow = static_cast<float> (sine (90.0, kCoreRate, static_cast<size_t> (i), 0.9));
            float l = i < 10000 ? slow : 3.0f * noise (random);
            float r = i < 5000 ? 0.5f * slow : 2.0f * noise (random);
            if (i == 19990)
                l = std::numeric_limits<float>::quiet_NaN();
            if (i == 19995)
                r = std::numeric_limits<float>::infinity();
            stretch.push_back (FloatLanes { l, r, 0.0f, 0.0f });
            const float expectedLeft = left.process (l), expectedRight = right.process (r);
            paired.processPair (l, r);
            ASSERT_TRUE (same (l, expectedLeft)) << c.name << ", sample " << i << ": " << l << " against " << expectedLeft;
            ASSERT_TRUE (same (r, expectedRight)) << c.name << ", sample " << i << ": " << r << " against " << expectedRight;
            pairedOut.push_back (FloatLanes { l, r, 0.0f, 0.0f });
            if (stretch.size() == static_cast<size_t> (c.stretchLength) || i == 19999)
            {
                auto streamedStretch = stretch;
                stretched.processPair (stretch.data(), static_cast<int> (stretch.size()));
                stretchedOut.insert (stretchedOut.end(), stretch.begin(), stretch.end());
                streamedStretches += streamPair (streamed, streamedStretch) ? 1 : 0;
                streamedOut.insert (streamedOut.end(), streamedStretch.begin(), streamedStretch.end());
            }
        }
        ASSERT_EQ (stretchedOut.size(), pairedOut.size());
        ASSERT_EQ (streamedOut.size(), pairedOut.size());
        for (size_t i = 0; i < pairedOut.size(); ++i)
            for (int lane = 0; lane < 2; ++lane)
            {
                ASSERT_TRUE (same (stretchedOut[i][lane], pairedOut[i][lane])) << c.name << ", stretched, sample " << i << ", lane " << lane;
                ASSERT_TRUE (same (streamedOut[i][lane], pairedOut[i][lane])) << c.name << ", streamed, sample " << i << ", lane " << lane;
            }
    }
    // Most of the cases have two bands' pairs on one curve for most of the run.
    EXPECT_GT (streamedStretches, 1000);
}

// A stream leaves its states in lanes for the next one; whatever else the drive does between
// streams (the make-up's levels, a sample at a time, one channel, the channels parting, a reset,
// a curve change that moves the stream to other bands) must see them as if they had been put back.
TEST (MultibandDrive, WorkBetweenStreamsSeesTheStatesTheLastStreamLeft)
{
    struct Case
    {
        const char* name;
        void (*between) (MultibandDrive&, std::vector<FloatLanes>&);
    };
    const Case cases[] {
        { "streams alone", [] (MultibandDrive&, std::vector<FloatLanes>&) {} },
        { "a sample at a time",
          [] (MultibandDrive& d, std::vector<FloatLanes>& x) {
              float l = x[0][0], r = x[0][1];
              d.processPair (l, r);
              x[0] = FloatLanes { l, r, 0.0f, 0.0f };
          } },
        { "the left channel alone", [] (MultibandDrive& d, std::vector<FloatLanes>& x) { x[0][0] = d.process (x[0][0]); } },
        { "a stretch in passes", [] (MultibandDrive& d, std::vector<FloatLanes>& x) { d.processPair (x.data(), 3); } },
        { "the channels parting", [] (MultibandDrive& d, std::vector<FloatLanes>&) { d.copyLeftToRight(); } },
        { "a reset", [] (MultibandDrive& d, std::vector<FloatLanes>&) { d.reset(); } },
        { "a shaper read", [] (MultibandDrive& d, std::vector<FloatLanes>& x) { x[0][0] *= d.getShaper (0).getMakeup(); } },
        { "the streamed bands changing",
          [] (MultibandDrive& d, std::vector<FloatLanes>&) { d.setBandModeNow (0, d.getShaper (0).getMode() == DriveShaper::fold ? DriveShaper::diode : DriveShaper::fold); } },
    };
    constexpr int kStretch = 37;
    for (const auto& c : cases)
    {
        MultibandDrive reference = makeDrive (250.0f, 3000.0f, 0.9f);
        const int modes[] { DriveShaper::fold, DriveShaper::fold, DriveShaper::diode };
        const float drives[] { 18.0f, 9.0f, 15.0f };
        for (int b = 0; b < 3; ++b)
        {
            reference.setBandModeNow (b, modes[b]);
            reference.setBandDriveDb (b, drives[b]);
        }
        MultibandDrive streamed = reference;
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
        int streams = 0;
        for (int s = 0; s < 120; ++s)
        {
            std::vector<FloatLanes> x (kStretch);
            for (auto& v : x)
                v = FloatLanes { noise (random), noise (random), 0.0f, 0.0f };
            auto y = x;
            // The voice's control pass before each stretch: moving crossovers, AUTO on, both channels.
            for (auto* d : { &reference, &streamed })
            {
                d->setLowCrossover (250.0f + 4.0f * static_cast<float> (s));
                d->setHighCrossover (3000.0f - 9.0f * static_cast<float> (s));
                d->updateMakeup (true, 2);
            }
            if (s % 3 == 2)
            {
                auto before = x;
                c.between (reference, x);
                c.between (streamed, before);
                for (size_t i = 0; i < x.size(); ++i)
                    for (int lane = 0; lane < 2; ++lane)
                        ASSERT_EQ (before[i][lane], x[i][lane]) << c.name << ", stretch " << s;
                y = x;
            }
            reference.processPair (x.data(), kStretch);
            streams += streamPair (streamed, y) ? 1 : 0;
            for (int i = 0; i < kStretch; ++i)
                for (int lane = 0; lane < 2; ++lane)
                    ASSERT_EQ (x[static_cast<size_t> (i)][lane], y[static_cast<size_t> (i)][lane]) << c.name << ", stretch " << s << ", sample " << i;
        }
        EXPECT_GT (streams, 100) << c.name;
    }
}
} // namespace
