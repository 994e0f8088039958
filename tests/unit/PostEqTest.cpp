// Tilt and notch: levels well away from the shelves, notch depth, bypass thresholds, switching.
#include "dsp/OnePoleHighPass.h"
#include "dsp/PostEq.h"
#include "dsp/TwoStepHighPass.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using selvane::dsp::OnePoleHighPass;
using selvane::dsp::PostEq;
using selvane::dsp::TwoStepHighPass;
using namespace selvane::testing;

constexpr double kPostEqRate = 48000.0;

PostEq makeEq (float tilt, float notchHz, float notchDepth)
{
    PostEq eq;
    eq.setEnabled (true);
    eq.setTilt (tilt);
    eq.setNotchFrequency (notchHz);
    eq.setNotchDepth (notchDepth);
    eq.prepare (kPostEqRate);
    return eq;
}

double eqGainDb (PostEq& eq, double hz)
{
    eq.clear();
    return gainDbAt ([&eq] (float x) { return eq.process (x); }, hz, kPostEqRate);
}

TEST (PostEq, TiltLowersOneEndAndRaisesTheOther)
{
    struct Case { float tilt; double lowDb, highDb; };
    for (const auto& c : { Case { 12.0f, -12.0, 12.0 }, Case { -12.0f, 12.0, -12.0 }, Case { 6.0f, -6.0, 6.0 } })
    {
        auto eq = makeEq (c.tilt, 800.0f, 0.0f);
        EXPECT_NEAR (eqGainDb (eq, 20.0), c.lowDb, 1.0) << c.tilt;
        EXPECT_NEAR (eqGainDb (eq, 20000.0), c.highDb, 1.0) << c.tilt;
    }
}

TEST (PostEq, NotchCutsEighteenDecibelsAtFullDepth)
{
    for (float hz : { 100.0f, 800.0f, 6000.0f })
    {
        auto eq = makeEq (0.0f, hz, 1.0f);
        EXPECT_NEAR (eqGainDb (eq, hz), -18.0, 0.3) << hz;
        EXPECT_NEAR (eqGainDb (eq, hz / 4.0), 0.0, 0.5) << hz;
        auto half = makeEq (0.0f, hz, 0.5f);
        EXPECT_NEAR (eqGainDb (half, hz), -9.0, 0.3) << hz;
    }
}

TEST (PostEq, TinyTiltAndDepthAndSwitchedOffPassTheInputExactly)
{
    struct Case { bool enabled; float tilt, depth; };
    for (const auto& c : { Case { true, 0.005f, 0.0005f }, Case { false, 12.0f, 1.0f } })
    {
        auto eq = makeEq (c.tilt, 800.0f, c.depth);
        eq.setEnabled (c.enabled);
        for (size_t i = 0; i < 1000; ++i) // past any switching fade
            eq.process (0.1f);
        for (size_t i = 0; i < 2000; ++i)
        {
            const float x = sine (800.0, kPostEqRate, i, 0.7);
            ASSERT_EQ (eq.process (x), x);
        }
    }
}

TEST (PostEq, SwitchingOnAndOffFadesWithoutAStep)
{
    auto eq = makeEq (12.0f, 300.0f, 1.0f);
    eq.setEnabled (false);
    std::vector<float> out;
    for (size_t i = 0; i < 30000; ++i)
    {
        if (i == 10000 || i == 20000)
            eq.setEnabled (i == 10000);
        out.push_back (eq.process (sine (3000.0, kPostEqRate, i, 0.5)));
    }
    const float steady = std::max (largestStep (out, 1, 10000), largestStep (out, 12000, 20000));
    EXPECT_LT (largestStep (out, 10000, 11000), steady + 0.01f);
    EXPECT_LT (largestStep (out, 20000, 21000), steady + 0.01f);
}

TEST (OnePoleHighPass, IsThreeDecibelsDownAtItsCutoff)
{
    for (float hz : { 10.0f, 40.0f, 120.0f, 300.0f })
    {
        OnePoleHighPass hp;
        hp.prepare (kPostEqRate, hz);
        EXPECT_NEAR (gainDbAt ([&hp] (float x) { return hp.process (x); }, hz, kPostEqRate, 0.25, 2.0, 2.0), -3.0, 0.3) << hz;
        hp.reset();
        EXPECT_NEAR (gainDbAt ([&hp] (float x) { return hp.process (x); }, hz * 16.0, kPostEqRate), 0.0, 0.25) << hz;
    }
}

// The run forms against process() one sample at a time: runs of several lengths (odd ones leave
// the two-step filter halfway through a pair) over a loud start, a tail that decays through the
// flush threshold (where the run goes again with the flush), signed zeros and a NaN. Leaves the
// filters as they ended, for the caller to compare their states.
template <typename Filter>
void expectRunsGiveTheSampleStepsBitForBit (Filter& runs, Filter& steps)
{
    std::vector<float> input, gains;
    for (int i = 0; i < 6000; ++i)
    {
        input.push_back (i < 300 ? std::sin (0.05f * float (i)) : (i == 301 ? -0.0f : 0.0f));
        gains.push_back (i % 7 == 0 ? 0.5f : 1.0f);
    }
    input.push_back (std::nanf (""));
    input.push_back (0.25f);
    gains.resize (input.size(), 1.0f);
    const auto bitsDiffer = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) != 0; };
    const int lengths[] { 1, 5, 64, 200, 3, 130, 7, 2 };
    for (const bool scaled : { false, true })
    {
        SCOPED_TRACE (scaled ? "processScaled" : "processRun");
        runs.prepare (kPostEqRate, 200.0f); // a fast decay, so the tail reaches the threshold
        steps.prepare (kPostEqRate, 200.0f);
        std::vector<float> got = input;
        for (size_t start = 0, turn = 0; start < input.size(); ++turn)
        {
            const auto n = std::min (input.size() - start, static_cast<size_t> (lengths[turn % std::size (lengths)]));
            if (scaled)
                runs.processScaled (got.data() + start, gains.data() + start, static_cast<int> (n));
            else
                runs.processRun (input.data() + start, got.data() + start, static_cast<int> (n));
            start += n;
        }
        int mismatches = 0;
        for (size_t i = 0; i < input.size(); ++i)
            mismatches += bitsDiffer (got[i], steps.process (scaled ? input[i] * gains[i] : input[i])) ? 1 : 0;
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (got[5999], 0.0f) << "the tail decays to true zeros";
    }
}

TEST (OnePoleHighPass, RunsGiveTheSampleStepsBitForBit)
{
    const auto bitsDiffer = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) != 0; };
    OnePoleHighPass runs, steps;
    expectRunsGiveTheSampleStepsBitForBit (runs, steps);
    EXPECT_FALSE (bitsDiffer (runs.getPreviousOutput(), steps.getPreviousOutput()));
    EXPECT_FALSE (bitsDiffer (runs.getPreviousInput(), steps.getPreviousInput()));
}

TEST (TwoStepHighPass, RunsGiveTheSampleStepsBitForBit)
{
    TwoStepHighPass runs, steps;
    expectRunsGiveTheSampleStepsBitForBit (runs, steps);
    // A filter that took one silent sample holds the same values as one at rest, but is halfway
    // through a pair: its next samples round otherwise, so the two are not alike.
    runs.reset();
    steps.reset();
    steps.process (0.0f);
    EXPECT_FALSE (runs.hasSameStateAs (steps));
    runs.process (0.0f);
    EXPECT_TRUE (runs.hasSameStateAs (steps));
}

// The pairs are the one-pole's own recurrence regrouped: a loud, changing signal through both stays
// within rounding, and the cutoff is where it is asked for.
TEST (TwoStepHighPass, FollowsTheOnePoleHighPassItRegroups)
{
    for (const float hz : { 10.0f, 120.0f })
    {
        TwoStepHighPass pairs;
        OnePoleHighPass single;
        pairs.prepare (kPostEqRate, hz);
        single.prepare (kPostEqRate, hz);
        float largest = 0.0f;
        for (size_t i = 0; i < 48000; ++i)
        {
            const float x = sine (55.0, kPostEqRate, i, 0.8) + sine (3000.0, kPostEqRate, i, 0.2) + (i % 9000 < 4500 ? 0.3f : -0.3f);
            largest = std::max (largest, std::abs (pairs.process (x) - single.process (x)));
        }
        EXPECT_LT (largest, 1.0e-5f) << hz; // -100 dB: rounding, which the single recurrence has as well
        pairs.reset();
        EXPECT_NEAR (gainDbAt ([&pairs] (float x) { return pairs.process (x); }, hz, kPostEqRate, 0.25, 2.0, 2.0), -3.0, 0.3) << hz;
    }
}

TEST (OnePoleHighPass, CutoffIsClampedAndANonFiniteOneIgnoredSafely)
{
    OnePoleHighPass hp;
    hp.prepare (1000.0, 120.0f);
    hp.setCutoff (900.0f);
    EXPECT_EQ (hp.getCutoff(), 450.0f);
    hp.setCutoff (-3.0f);
    EXPECT_EQ (hp.getCutoff(), 0.0f);
    EXPECT_EQ (hp.getCoefficient(), 1.0f);
    hp.setCutoff (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (hp.process (1.0f)));
    OnePoleHighPass unprepared;
    unprepared.prepare (0.0, 30000.0f);
    EXPECT_EQ (unprepared.getCutoff(), 20000.0f);
    EXPECT_EQ (unprepared.getCoefficient(), 0.0f);
}
} // namespace
