// Drive curves: bypass, settling, the diode equation, bounds, loudness, anti-aliasing and
// the click-free paths across 0 dB and between modes.
#include "dsp/DriveShaper.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using selvane::dsp::DriveShaper;
using selvane::dsp::FloatLanes;
using namespace selvane::testing;

constexpr double kCoreRate = 96000.0;

DriveShaper makeShaper (int mode, float db)
{
    DriveShaper s;
    s.prepare (kCoreRate);
    s.setModeNow (mode);
    s.setDriveDb (db);
    return s;
}

// The diode pair's equation solved by bisection in double: y + 0.1 (e^(y/Vt) - 0.7 e^(-y/Vt)) = t.
double diodeReference (double t)
{
    double lo = -std::max (1.0, std::abs (t)), hi = std::max (1.0, std::abs (t));
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double f = mid + 0.1 * (std::exp (mid / 0.026) - 0.7 * std::exp (-mid / 0.026)) - t;
        (f > 0.0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST (DriveShaper, ZeroDecibelsPassesTheInputExactlyInEveryMode)
{
    for (int mode = 0; mode < DriveShaper::kNumModes; ++mode)
    {
        auto s = makeShaper (mode, 0.0f);
        for (size_t i = 0; i < 2000; ++i)
        {
            const float x = sine (1234.0, kCoreRate, i, 1.3);
            ASSERT_EQ (s.process (x), x) << "mode " << mode;
        }
    }
}

TEST (DriveShaper, SoftSettlesAtTanhOfTheDrivenInputOverTheGain)
{
    for (float db : { 6.0f, 12.0f, 24.0f })
        for (float x : { -0.9f, -0.1f, 0.02f, 0.5f, 1.0f })
        {
            auto s = makeShaper (DriveShaper::soft, db);
            float y = 0.0f;
            for (int i = 0; i < 4; ++i)
                y = s.process (x);
            const double a = std::pow (10.0, db / 20.0);
            EXPECT_NEAR (y, std::tanh (a * x) / a, 1e-6) << db << " dB, x " << x;
        }
}

// The soft curve's output after `previous` then `x`: the difference quotient of ln cosh between
// the two driven inputs, or tanh of the new one where they nearly meet.
float softAfter (float db, float previous, float x)
{
    auto s = makeShaper (DriveShaper::soft, db);
    s.process (previous);
    return s.process (x);
}

// The same in long double from the definition, with the shaper's own float gain.
long double softReference (float db, float previous, float x)
{
    const long double a = std::pow (10.0f, db / 20.0f);
    const long double u = a * x, v = a * previous;
    if (std::abs (u - v) < 0.001L)
        return std::tanh (u) / a;
    const auto logCosh = [] (long double z) { return std::abs (z) + std::log1p (std::exp (-2.0L * std::abs (z))) - std::log (2.0L); };
    return (logCosh (u) - logCosh (v)) / (a * (u - v));
}

// Every float from -max to max in steps of its bits, with 0, the smallest and the largest.
std::vector<float> floatsAcrossTheRange (std::uint32_t stride)
{
    std::vector<float> values { 0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max() };
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += stride)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        values.push_back (x);
    }
    const size_t positives = values.size();
    for (size_t i = 0; i < positives; ++i)
        values.push_back (-values[i]);
    std::sort (values.begin(), values.end());
    return values;
}

TEST (DriveShaper, SoftCurveIsTheQuotientOfLogCoshToTheLastBit)
{
    struct Case { float previous, x; };
    const Case cases[] {
        { 0.0f, 0.5f },        { 0.3f, 0.30001f },   { 0.3f, 0.3002f },     { -0.8f, 0.9f },     { 0.9f, -0.8f },
        { 2.0f, 2.02f },       { -2.0f, -2.0005f },  { 1.0e-8f, 2.0e-8f },  { -3.0e-5f, 4.0e-4f }, { 0.25f, 0.2505f },
        { 1.24f, 1.26f },      { 4.9f, 5.1f },       { 9.0f, 9.01f },       { 30.0f, 31.0f },     { -1.0e6f, 1.0e6f },
        { 1.0e30f, -3.0e38f }, { 0.0f, 3.0e38f },    { 17.0f, 17.1f },      { 19.99f, 20.01f },
    };
    for (float db : { 3.0f, 6.0f, 11.3f, 24.0f })
        for (const auto& c : cases)
        {
            const long double expected = softReference (db, c.previous, c.x);
            const float got = softAfter (db, c.previous, c.x);
            EXPECT_NEAR (got, expected, 2.0L * std::abs (expected) * std::numeric_limits<float>::epsilon() + 1.0e-37L)
                << db << " dB, " << c.previous << " then " << c.x;
        }
}

// Over every finite input, from any previous one: never falling (the quotient of a convex
// antiderivative grows with either end), finite and within the curve's bound; outside the
// near-equal span, which switches to tanh by design. Non-finite input reads as 0.
TEST (DriveShaper, SoftCurveRisesWithItsInputOverTheWholeRange)
{
    const std::vector<float> inputs = floatsAcrossTheRange (16411);
    for (float db : { 3.0f, 6.0f, 24.0f })
    {
        const float gain = std::pow (10.0f, db / 20.0f);
        for (float previous : { -3.0e38f, -40.0f, -0.2f, 0.0f, 1.0e-20f, 0.7f, 6.0f, 2.0e30f })
        {
            float last = -std::numeric_limits<float>::infinity();
            for (float x : inputs)
            {
                const float y = softAfter (db, previous, x);
                ASSERT_TRUE (std::isfinite (y)) << db << " dB, " << previous << " then " << x;
                ASSERT_LE (std::abs (y), 1.0f / gain * (1.0f + 1.0e-6f)) << db << " dB, " << previous << " then " << x;
                if (std::abs (static_cast<double> (gain) * x - static_cast<double> (gain) * previous) < 0.0011)
                    continue;
                ASSERT_GE (y, last) << db << " dB, " << previous << " then " << x;
                last = y;
            }
            for (float odd : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() })
                ASSERT_EQ (softAfter (db, previous, odd), softAfter (db, previous, 0.0f)) << db << " dB, " << previous;
        }
    }
}

// Two soft shapers at one drive take their curves side by side: each must give what it gives
// alone, through slow and sudden moves, bad input, a drive change (the kept antiderivative goes
// stale) and the spans where they cannot run together (drives apart, a crossfade).
TEST (DriveShaper, TwoSoftShapersTogetherGiveWhatEachGivesAlone)
{
    auto together = std::array { makeShaper (DriveShaper::soft, 9.0f), makeShaper (DriveShaper::soft, 9.0f) };
    auto alone = together;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> jump (-4.0f, 4.0f);
    for (size_t i = 0; i < 12000; ++i)
    {
        FloatLanes x { sine (40.0, kCoreRate, i, 0.8), sine (9000.0, kCoreRate, i, 1.1), 0.0f, 0.0f };
        if (i % 97 == 0)
            x[0] = jump (random);
        if (i % 501 == 0)
            x[1] = i % 1002 == 0 ? std::numeric_limits<float>::quiet_NaN() : 3.0e38f;
        if (i == 3000 || i == 3400)
            for (auto* pair : { &together, &alone })
                (*pair)[1].setDriveDb (i == 3000 ? 15.0f : 9.0f);
        if (i == 6000 || i == 6001)
            for (auto* pair : { &together, &alone })
                for (auto& s : *pair)
                    s.setDriveDb (i == 6000 ? 20.0f : 4.5f);
        if (i == 8000)
            for (auto* pair : { &together, &alone })
                (*pair)[0].requestMode (DriveShaper::fold);
        if (i == 9000)
            for (auto* pair : { &together, &alone })
                (*pair)[0].requestMode (DriveShaper::soft);
        const FloatLanes y = DriveShaper::processPair (together[0], together[1], x);
        ASSERT_EQ (y[0], alone[0].process (x[0])) << "sample " << i;
        ASSERT_EQ (y[1], alone[1].process (x[1])) << "sample " << i;
    }
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// A stretch of two shapers as a channel pair's loop runs it: on the soft curve in lanes where
// canRunSoftPaired() allows (the histories taken, then given back), one shaper at a time otherwise.
void runSoftStretch (DriveShaper& a, DriveShaper& b, const FloatLanes* x, FloatLanes* y, size_t count)
{
    if (! DriveShaper::canRunSoftPaired (a, b))
    {
        for (size_t i = 0; i < count; ++i)
            y[i] = DriveShaper::processApart (a, b, x[i]);
        return;
    }
    const DriveShaper::PairSettings settings = DriveShaper::pairSettings (a);
    DriveShaper::PairHistory history = DriveShaper::takeHistory (a, b);
    DriveShaper::SoftHistory kept = DriveShaper::takeSoftHistory (a, b);
    for (size_t i = 0; i < count; ++i)
        y[i] = DriveShaper::processSoftHeld (settings, history, kept, x[i]);
    DriveShaper::giveHistory (a, b, history);
    DriveShaper::giveSoftHistory (a, b, kept);
}

// Soft shapers in lanes against each shaper alone, bit for bit, over stretches of many lengths:
// steps too small for the quotient (tanh taken), bad input, the dry blend, levels heard through
// the filter copy, the make-up gliding onto its target; and pairs whose settings differ, which
// must not share a register; and the levels and make-up each shaper keeps. Each case counts, on the shapers alone, that it reached what it is
// there for.
TEST (DriveShaper, SoftShapersInLanesGiveWhatEachGivesAlone)
{
    struct Case
    {
        const char* name;
        float db[2];
        float weighting[2];
        float makeupTarget[2];
        bool inLanes;
    };
    const Case cases[] {
        { "pure curve", { 12.0f, 12.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f }, true },
        { "within the dry blend", { 1.5f, 1.5f }, { 1.0f, 1.0f }, { 1.0f, 1.0f }, true },
        { "levels through the filter copy", { 18.0f, 18.0f }, { 0.2f, 0.2f }, { 1.0f, 1.0f }, true },
        { "make-up gliding", { 9.0f, 9.0f }, { 1.0f, 1.0f }, { 2.0f, 2.0f }, true },
        // Within a millionth the make-up is set on its target (a glide's own steps stall short of it).
        { "make-up set on its target", { 9.0f, 9.0f }, { 1.0f, 1.0f }, { 1.0000005f, 1.0000005f }, true },
        { "make-up targets apart", { 9.0f, 9.0f }, { 1.0f, 1.0f }, { 2.0f, 0.5f }, false },
        { "level weightings apart", { 9.0f, 9.0f }, { 0.2f, 0.3f }, { 1.0f, 1.0f }, false },
        { "drives apart", { 9.0f, 12.0f }, { 1.0f, 1.0f }, { 1.0f, 1.0f }, false },
    };
    constexpr size_t kSamples = 40000;
    std::vector<FloatLanes> x (kSamples);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> jump (-3.0f, 3.0f);
    for (size_t i = 0; i < kSamples; ++i)
    {
        // Lane 0 creeps (most steps below the quotient's reach) and jumps now and then; lane 1 moves fast.
        x[i] = FloatLanes { sine (3.0, kCoreRate, i, 0.7), sine (9000.0, kCoreRate, i, 1.1), 0.0f, 0.0f };
        if (i % 997 == 0)
            x[i][0] = jump (random);
        if (i % 1500 >= 1490)
            x[i][1] = 0.25f; // held: no step at all
        if (i % 2003 == 0)
            x[i][i % 4006 == 0 ? 0 : 1] = i % 6009 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<DriveShaper, 2> paired, alone;
        for (size_t side = 0; side < 2; ++side)
        {
            paired[side] = makeShaper (DriveShaper::soft, c.db[side]);
            paired[side].setLevelWeighting (c.weighting[side], 2.5f);
            paired[side].setMakeupTarget (c.makeupTarget[side]);
            alone[side] = paired[side];
        }
        EXPECT_EQ (DriveShaper::canRunSoftPaired (paired[0], paired[1]), c.inLanes);
        std::vector<FloatLanes> y (kSamples);
        for (size_t from = 0, length = 1; from < kSamples; from += length, length = length * 3 % 263 + 1)
            runSoftStretch (paired[0], paired[1], x.data() + from, y.data() + from, std::min (length, kSamples - from));
        int nearSteps = 0, settled = 0;
        for (size_t i = 0; i < kSamples; ++i)
            for (size_t side = 0; side < 2; ++side)
            {
                const float last = i == 0 ? 0.0f : x[i - 1][static_cast<int> (side)], now = x[i][static_cast<int> (side)];
                const double g = std::pow (10.0, c.db[side] / 20.0);
                nearSteps += std::isfinite (last) && std::isfinite (now) && std::abs (g * now - g * last) < 0.001 ? 1 : 0;
                const float expected = alone[side].process (now);
                settled += alone[side].getMakeup() == c.makeupTarget[side] && c.makeupTarget[side] != 1.0f ? 1 : 0;
                ASSERT_TRUE (sameBits (y[i][static_cast<int> (side)], expected))
                    << "side " << side << ", sample " << i << ": " << y[i][static_cast<int> (side)] << " against " << expected;
            }
        // The levels the make-up is matched from, given back to each shaper.
        for (size_t side = 0; side < 2; ++side)
        {
            EXPECT_TRUE (sameBits (paired[side].inputEnergy(), alone[side].inputEnergy())) << "side " << side;
            EXPECT_TRUE (sameBits (paired[side].outputEnergy(), alone[side].outputEnergy())) << "side " << side;
            EXPECT_TRUE (sameBits (paired[side].getMakeup(), alone[side].getMakeup())) << "side " << side;
        }
        EXPECT_GT (nearSteps, 1000);
        if (c.makeupTarget[0] < 1.000001f && c.makeupTarget[0] > 1.0f)
        {
            EXPECT_GT (settled, 0) << "the make-up was never set on its target";
        }
    }
}

TEST (DriveShaper, DiodeSolvesItsEquationToConvergence)
{
    for (float db : { 3.0f, 6.0f, 12.0f, 24.0f })
        for (float x : { -2.0f, -1.0f, -0.3f, -0.05f, -0.001f, 0.0f, 0.001f, 0.05f, 0.3f, 1.0f, 2.0f })
        {
            auto s = makeShaper (DriveShaper::diode, db);
            const double a = std::pow (10.0, db / 20.0);
            const double expected = 2.0 / a * diodeReference (a * x * 0.5) * DriveShaper::kDiodeMakeup;
            EXPECT_NEAR (s.process (x), expected, 2e-5 + 1e-4 * std::abs (expected)) << db << " dB, x " << x;
        }
}

// The root comes from a table spanning every target up to the solver's clamp: far beyond full
// scale (a resonant filter or the feedback loop can get there) it must hold as near full scale.
TEST (DriveShaper, DiodeHoldsItsRootForInputsFarBeyondFullScale)
{
    for (float db : { 3.0f, 24.0f })
        for (float x : { 3.0f, 17.0f, 90.0f, 400.0f, 1200.0f })
            for (float sign : { -1.0f, 1.0f })
            {
                auto s = makeShaper (DriveShaper::diode, db);
                const double a = std::pow (10.0, db / 20.0);
                const double expected = 2.0 / a * diodeReference (a * sign * x * 0.5) * DriveShaper::kDiodeMakeup;
                EXPECT_NEAR (s.process (sign * x), expected, 2e-5 + 1e-4 * std::abs (expected)) << db << " dB, x " << sign * x;
            }
}

TEST (DriveShaper, DiodeGivesTheNegativeSideMoreRoomThanThePositive)
{
    for (float db : { 6.0f, 24.0f })
        for (float x : { 0.05f, 0.3f, 1.0f })
        {
            auto s = makeShaper (DriveShaper::diode, db);
            const float positive = s.process (x);
            const float negative = s.process (-x);
            EXPECT_GT (positive, 0.0f);
            EXPECT_LT (negative, 0.0f);
            EXPECT_LT (std::abs (positive), std::abs (negative)) << db << " dB, x " << x;
        }
}

TEST (DriveShaper, CurvesStayWithinTheirBoundsForAnyInput)
{
    struct Case { int mode; float bound; };
    std::mt19937 random (7);
    std::uniform_real_distribution<float> wild (-100.0f, 100.0f);
    for (const auto& c : { Case { DriveShaper::soft, 1.0f }, Case { DriveShaper::diode, DriveShaper::kDiodeOutputLimit },
                           Case { DriveShaper::fold, 0.7f } })
        for (float db : { 3.0f, 12.0f, 24.0f })
        {
            auto s = makeShaper (c.mode, db);
            for (int i = 0; i < 20000; ++i)
            {
                float x = wild (random);
                if (i % 1000 == 0)
                    x = i % 2000 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                const float y = s.process (x);
                ASSERT_TRUE (std::isfinite (y)) << c.mode;
                ASSERT_LE (std::abs (y), c.bound + 1e-5f) << "mode " << c.mode << " at " << db << " dB";
            }
        }
}

TEST (DriveShaper, DiodeInsideAFeedbackLoopAtFullDriveStaysBounded)
{
    auto s = makeShaper (DriveShaper::diode, 24.0f);
    const float makeup = std::pow (10.0f, 13.2f / 20.0f); // what a fixed make-up gave at 24 dB
    float y = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < (size_t) kCoreRate; ++i)
    {
        y = makeup * s.process (sine (55.0, kCoreRate, i) + 1.5f * y);
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::abs (y));
    }
    EXPECT_LT (peak, 12.0f);
}

// A sine of `amplitude` through the shaper with its auto make-up aimed as the voice aims it
// (once every 16 samples), level in dB after the first 100 ms.
double madeUpLoudnessDb (int mode, float db, float amplitude)
{
    auto s = makeShaper (mode, db);
    std::vector<float> out;
    for (size_t i = 0; i < (size_t) kCoreRate; ++i)
    {
        if (i % 16 == 0)
            s.setMakeupTarget (DriveShaper::matchingMakeup (s.inputEnergy(), s.outputEnergy(), s.getMakeupTarget()));
        out.push_back (s.process (amplitude * sine (110.0, kCoreRate, i)));
    }
    double mean = 0.0;
    for (float v : out)
        mean += v;
    mean /= (double) out.size();
    for (auto& v : out)
        v -= (float) mean;
    return toDb (rmsOf (out, 9600));
}

TEST (DriveShaper, AutoMakeupHoldsTheInputLevelForEveryCurveDriveAndInputLevel)
{
    for (int mode = 0; mode < DriveShaper::kNumModes; ++mode)
        for (float amplitude : { 0.25f, 1.0f, 2.0f })
        {
            const double input = toDb (amplitude / std::sqrt (2.0));
            for (float db : { 3.0f, 6.0f, 12.0f, 18.0f, 24.0f })
                EXPECT_NEAR (madeUpLoudnessDb (mode, db, amplitude), input, 0.5) << "mode " << mode << " at " << db << " dB, amplitude " << amplitude;
        }
}

// Behind a low-pass the levels are heard through a linear copy of it: one shaper alone and a
// pair side by side give the same samples and the same make-up, and the copy stays bounded at
// its highest feedback and cutoff on full-scale noise.
TEST (DriveShaper, LevelsHeardThroughTheFilterCopyMatchAloneAndPairedAndStayBounded)
{
    struct Case
    {
        int mode;
        float db, coefficient, feedback;
    };
    for (const Case c : { Case { DriveShaper::fold, 18.0f, 0.03f, 0.6f }, Case { DriveShaper::diode, 12.0f, 0.2f, 2.5f },
                          Case { DriveShaper::fold, 24.0f, 0.75f, 3.5f } })
    {
        SCOPED_TRACE (c.mode);
        auto alone = makeShaper (c.mode, c.db), left = makeShaper (c.mode, c.db), right = makeShaper (c.mode, c.db);
        for (auto* s : { &alone, &left, &right })
            s->setLevelWeighting (c.coefficient, c.feedback);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < 48000; ++i)
        {
            if (i % 16 == 0)
                for (auto* s : { &alone, &left, &right })
                    s->setMakeupTarget (DriveShaper::matchingMakeup (s->inputEnergy(), s->outputEnergy(), s->getMakeupTarget()));
            const float x = 0.6f * sine (55.0, kCoreRate, (size_t) i) + 0.4f * noise (random);
            const float y = alone.process (x);
            const auto paired = DriveShaper::processPair (left, right, selvane::dsp::FloatLanes { x, x, 0.0f, 0.0f });
            ASSERT_EQ (y, paired[0]) << "sample " << i;
            ASSERT_EQ (y, paired[1]) << "sample " << i;
        }
        EXPECT_TRUE (std::isfinite (alone.inputEnergy()) && std::isfinite (alone.outputEnergy()));
        EXPECT_LT (alone.inputEnergy(), 100.0f);
        EXPECT_LT (alone.outputEnergy(), 100.0f);
        EXPECT_GT (alone.getMakeup(), DriveShaper::kMinMakeup);
        EXPECT_LT (alone.getMakeup(), DriveShaper::kMaxMakeup);
    }
}

TEST (DriveShaper, MakeupGlidesWithoutSteps)
{
    // A make-up target jumping by 24 dB moves the output gain smoothly: no sample-to-sample
    // change beyond what the glide allows on a constant input.
    auto s = makeShaper (DriveShaper::soft, 24.0f);
    for (int i = 0; i < 2000; ++i)
        s.process (0.5f);
    s.setMakeupTarget (DriveShaper::kMaxMakeup * 0.5f);
    float previous = s.process (0.5f);
    float largest = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const float y = s.process (0.5f);
        largest = std::max (largest, std::abs (y - previous));
        previous = y;
    }
    EXPECT_LT (largest, 0.01f * std::abs (previous));
    EXPECT_NEAR (s.getMakeup(), DriveShaper::kMaxMakeup * 0.5f, 1.0e-3f);
}

TEST (DriveShaper, DriveMovingAcrossZeroDecibelsChangesTheOutputSmoothly)
{
    for (int mode = 0; mode < DriveShaper::kNumModes; ++mode)
        for (float x : { 0.8f, -0.5f })
        {
            auto s = makeShaper (mode, 0.0f);
            float previous = s.process (x);
            float largest = 0.0f;
            for (int step = 1; step <= 600; ++step)
            {
                s.setDriveDb ((float) step * 0.01f); // 0 to 6 dB in 0.01 dB steps
                const float y = s.process (x);
                largest = std::max (largest, std::abs (y - previous));
                previous = y;
            }
            EXPECT_LT (largest, 0.02f) << "mode " << mode << ", x " << x;
        }
}

TEST (DriveShaper, AntiAliasingKeepsFoldedBackHarmonicsDown)
{
    // A 7 kHz sine at 24 dB: harmonics above 48 kHz fold back between the true ones; at
    // 5 kHz lies the 13th (91 kHz). The plain curves leave it far louder.
    const double a = std::pow (10.0, 24.0 / 20.0);
    const double g = (a - 1.0) * 6.0 + 1.0;
    struct Case { int mode; double (*plain) (double, double, double); };
    const Case cases[] {
        { DriveShaper::soft, [] (double x, double gain, double) { return std::tanh (gain * x) / gain; } },
        { DriveShaper::fold, [] (double x, double, double foldGain) { return 0.7 * std::sin (foldGain * x); } },
    };
    for (const auto& c : cases)
    {
        auto s = makeShaper (c.mode, 24.0f);
        std::vector<float> smooth, plain;
        for (size_t i = 0; i < (size_t) kCoreRate; ++i)
        {
            const float x = sine (7000.0, kCoreRate, i, 0.9);
            smooth.push_back (s.process (x));
            plain.push_back ((float) c.plain (x, a, g));
        }
        EXPECT_LT (toDb (amplitudeAt (smooth, 1000, 5000.0, kCoreRate)), toDb (amplitudeAt (plain, 1000, 5000.0, kCoreRate)) - 6.0)
            << "mode " << c.mode;
        EXPECT_TRUE (allFinite (smooth));
    }
}

TEST (DriveShaper, ModeChangeFadesWithABoundedSlewAndQueuesLaterChanges)
{
    auto s = makeShaper (DriveShaper::soft, 24.0f); // fade 480 samples
    std::vector<float> out;
    for (size_t i = 0; i < 3000; ++i)
    {
        if (i == 1000)
        {
            s.requestMode (DriveShaper::fold);
            EXPECT_TRUE (s.isFading());
            s.requestMode (DriveShaper::diode); // waits for the running fade
            EXPECT_EQ (s.getMode(), DriveShaper::fold);
        }
        if (i == 1000 + 480)
        {
            EXPECT_EQ (s.getMode(), DriveShaper::diode);
        }
        out.push_back (s.process (sine (300.0, kCoreRate, i, 0.9)));
    }
    EXPECT_LE (largestStep (out, 1000, 2000), DriveShaper::kFadeSlewLimit + 1e-6f);
    EXPECT_FALSE (s.isFading());

    s.requestMode (DriveShaper::soft);
    s.requestMode (DriveShaper::fold);
    s.requestMode (DriveShaper::soft); // back to the mode now fading in: the waiting change goes
    for (int i = 0; i < 2000; ++i)
        s.process (0.1f);
    EXPECT_EQ (s.getMode(), DriveShaper::soft);
    EXPECT_FALSE (s.isFading());
}
} // namespace
