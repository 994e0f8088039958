// Chorus, flanger and phaser: bypass, delay times, bounded feedback, notches, switching.
#include "dsp/ModFx.h"
#include "support/AllocationCounter.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using selvane::dsp::ModFx;
using namespace selvane::testing;

constexpr double kRate = 48000.0;

ModFx makeEffect (int mode, float depth, float feedback, float mix, float rate = 0.6f)
{
    ModFx fx;
    fx.setEnabled (true);
    fx.setMode (mode);
    fx.setDepth (depth);
    fx.setFeedback (feedback);
    fx.setMix (mix);
    fx.setRate (rate);
    fx.prepare (kRate);
    return fx;
}

TEST (ModFx, MixZeroPassesTheInputAndLetsThePeakFollowerDecay)
{
    auto fx = makeEffect (ModFx::flanger, 1.0f, 0.5f, 1.0f);
    for (int i = 0; i < 100; ++i)
        fx.process (0.8f);
    const float peak = fx.getPeak();
    EXPECT_NEAR (peak, 0.8f, 0.2f);
    fx.setMix (0.0f);
    float expected = peak;
    for (size_t i = 0; i < 100; ++i)
    {
        const float x = sine (440.0, kRate, i, 0.5);
        ASSERT_EQ (fx.process (x), x);
        expected *= ModFx::kPeakDecay;
        EXPECT_NEAR (fx.getPeak(), expected, 1e-6f);
    }
}

TEST (ModFx, ChorusAtDepthZeroIsAFixedEighteenMillisecondDelay)
{
    auto fx = makeEffect (ModFx::chorus, 0.0f, 0.0f, 1.0f);
    std::vector<float> out;
    for (int i = 0; i < 4000; ++i)
        out.push_back (fx.process (i == 0 ? 0.5f : 0.0f));
    size_t loudest = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[loudest]))
            loudest = i;
    const double expected = 0.018 * kRate; // 864 samples, then the 4 kHz tone filter smears it a little
    EXPECT_GE ((double) loudest, expected);
    EXPECT_LE ((double) loudest, expected + 6.0);
    EXPECT_EQ (peakOf (out, 1, 860), 0.0f);
}

TEST (ModFx, FlangerAtFullFeedbackStaysBounded)
{
    auto fx = makeEffect (ModFx::flanger, 1.0f, 0.95f, 1.0f, 8.0f);
    float peak = 0.0f;
    for (size_t i = 0; i < (size_t) (10 * kRate); ++i)
    {
        const float y = fx.process (i % 2000 < 1000 ? 1.0f : -1.0f);
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::abs (y));
    }
    EXPECT_LT (peak, 2.5f);
}

TEST (ModFx, PhaserCutsNotchesThatTheSweepMoves)
{
    // Depth 0 holds the four stages still; mix 1 gives the allpass chain plus the dry signal.
    auto fx = makeEffect (ModFx::phaser, 0.0f, 0.0f, 1.0f);
    double deepest = 0.0;
    for (double hz = 200.0; hz < 4000.0; hz *= 1.05)
    {
        fx.clear();
        deepest = std::min (deepest, gainDbAt ([&fx] (float x) { return fx.process (x); }, hz, kRate, 0.25, 0.05, 0.1));
    }
    EXPECT_LT (deepest, -20.0);

    auto swept = makeEffect (ModFx::phaser, 1.0f, 0.5f, 1.0f, 2.0f);
    std::vector<float> out;
    for (size_t i = 0; i < (size_t) kRate; ++i)
        out.push_back (swept.process (sine (900.0, kRate, i, 0.5)));
    // At 900 Hz the moving notches make the level swing by many decibels over a second.
    float quietest = 1.0f, loudest = 0.0f;
    for (size_t start = 4800; start + 480 < out.size(); start += 480)
    {
        const float p = peakOf (out, start, start + 480);
        quietest = std::min (quietest, p);
        loudest = std::max (loudest, p);
    }
    EXPECT_GT (toDb (loudest / std::max (quietest, 1e-6f)), 10.0);
}

// Largest difference between the right output and the left output a quarter LFO cycle later.
float quarterCycleMismatch (float rightOffset)
{
    auto left = makeEffect (ModFx::chorus, 1.0f, 0.0f, 1.0f, 1.0f);
    auto right = makeEffect (ModFx::chorus, 1.0f, 0.0f, 1.0f, 1.0f);
    right.setPhaseOffset (rightOffset);
    std::vector<float> l, r;
    for (size_t i = 0; i < (size_t) (3 * kRate); ++i)
    {
        const float x = sine (500.0, kRate, i, 0.3); // repeats every 96 samples
        l.push_back (left.process (x));
        r.push_back (right.process (x));
    }
    const auto quarter = (size_t) (kRate / 4.0); // of the 1 Hz LFO
    float worst = 0.0f;
    for (size_t i = (size_t) kRate; i < (size_t) (2 * kRate); ++i)
        worst = std::max (worst, std::abs (r[i] - l[i + quarter]));
    return worst;
}

TEST (ModFx, TheRightChannelLfoRunsAQuarterCycleAhead)
{
    EXPECT_LT (quarterCycleMismatch (1.5707964f), 0.04f); // float phase rounding only
    EXPECT_GT (quarterCycleMismatch (0.0f), 0.15f);
}

// The effects' LFO, four phasors, against the phase summed in double, its step changed now and then at
// every place within a turn: it must keep the heard rate and phase, and its level.
TEST (FourStepPhasor, FollowsItsPhaseThroughStepChangesAndLongRuns)
{
    using selvane::dsp::FourStepPhasor;
    struct Case
    {
        const char* name;
        double rateHz, otherRateHz;
        int changeEvery; // samples between step changes; 0 for none
        double seconds;
    };
    const Case cases[] {
        { "slowest rate, two minutes", 0.05, 0.05, 0, 120.0 },
        { "fastest rate, two minutes", 8.0, 8.0, 0, 120.0 },
        { "rate moved every 37 samples", 8.0, 0.3, 37, 20.0 },
        { "rate moved every 4 samples", 0.7, 5.0, 4, 5.0 },
        { "rate moved every sample", 0.7, 5.0, 1, 5.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto stepOf = [] (double hz) { return 2.0 * 3.141592653589793 * hz / kRate; };
        FourStepPhasor lfo;
        double step = stepOf (c.rateHz), phase = 0.0;
        lfo.setStep (step);
        lfo.restart();
        double worst = 0.0, worstLevel = 0.0, travelled = 0.0;
        const auto samples = (long) (c.seconds * kRate);
        for (long i = 0; i < samples; ++i)
        {
            if (c.changeEvery > 0 && i % c.changeEvery == 0)
            {
                // Alternating rates, and once in a while the same rate again (no move).
                step = stepOf ((i / c.changeEvery) % 3 == 1 ? c.otherRateHz : c.rateHz);
                lfo.setStep (step);
            }
            const double s = lfo.sine(), co = lfo.cosine();
            worst = std::max ({ worst, std::abs (s - std::sin (phase)), std::abs (co - std::cos (phase)) });
            worstLevel = std::max (worstLevel, std::abs (s * s + co * co - 1.0));
            lfo.advance();
            phase = std::fmod (phase + step, 2.0 * 3.141592653589793);
            travelled += step;
        }
        // Float rounding walks the phase a little (one phasor turned every sample walked as far)
        // and may run the rate up to about 1e-7 of itself fast or slow; no ear hears either. A
        // step taken up from the wrong place, or a wrong turn, is off by far more.
        EXPECT_LT (worst, 1.0e-4 + 1.0e-7 * travelled) << travelled;
        EXPECT_LT (worstLevel, 1.0e-6);
    }
}

TEST (ModFx, SwitchingOnOffAndModeFadesWithoutAStep)
{
    auto fx = makeEffect (ModFx::flanger, 0.8f, 0.7f, 1.0f, 3.0f);
    fx.setEnabled (false);
    std::vector<float> out;
    for (size_t i = 0; i < (size_t) (2 * kRate); ++i)
    {
        if (i == 20000)
            fx.setEnabled (true);
        if (i == 50000)
            fx.setMode (ModFx::phaser);
        if (i == 70000)
            fx.setMode (ModFx::chorus);
        if (i == 90000)
            fx.setEnabled (false);
        out.push_back (fx.process (sine (220.0, kRate, i, 0.5)));
    }
    const float dry = largestStep (out, 1, 20000);
    for (size_t at : { 20000u, 50000u, 70000u, 90000u })
        EXPECT_LT (largestStep (out, at, at + 1000), 3.0f * dry) << "at sample " << at;
    EXPECT_FALSE (fx.isEnabled());
    EXPECT_EQ (fx.getMode(), ModFx::chorus);
}

TEST (ModFx, ProcessingAllocatesNothing)
{
    auto fx = makeEffect (ModFx::chorus, 1.0f, 0.5f, 0.5f);
    selvane::testing::ScopedAllocationCounter allocations;
    for (int mode : { 0, 1, 2 })
    {
        fx.setMode (mode);
        for (size_t i = 0; i < 4800; ++i)
            fx.process (sine (300.0, kRate, i));
    }
    fx.clear();
    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
