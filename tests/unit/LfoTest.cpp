// The LFO's shapes, its tempo divisions and its repeatable sample-and-hold.
#include "dsp/Lfo.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
using selvane::dsp::Lfo;

TEST (Lfo, ShapesTakeTheirValuesAtTheirPhases)
{
    // A new Lfo for each case keeps an earlier case's setShape from carrying over; the phase is a
    // fraction of one cycle, so 0.25 is a quarter of the way through.
    struct Case { int shape; float phase, expected; };
    const Case cases[] {
        { Lfo::triangle, 0.0f, -1.0f }, { Lfo::triangle, 0.25f, 0.0f }, { Lfo::triangle, 0.5f, 1.0f }, { Lfo::triangle, 0.75f, 0.0f },
        { Lfo::sine, 0.0f, 0.0f }, { Lfo::sine, 0.25f, 1.0f }, { Lfo::sine, 0.75f, -1.0f },
        { Lfo::square, 0.1f, 1.0f }, { Lfo::square, 0.6f, -1.0f },
    };
    for (const auto& c : cases)
    {
        Lfo lfo;
        lfo.prepare (48000.0, 1);
        lfo.setShape (c.shape);
        EXPECT_NEAR (lfo.valueAt (c.phase), c.expected, 1e-6f) << c.shape << " at " << c.phase;
    }
}

TEST (Lfo, PhaseOffsetShiftsTheWave)
{
    Lfo lfo;
    lfo.prepare (48000.0, 1);
    lfo.setShape (Lfo::triangle);
    // The triangle reads -1 at phase 0 and 0 at phase 0.25 in the table above, so expecting 0 from
    // the first next() shows a 90 offset moves the start a quarter cycle on.
    lfo.update (1.0f, 1.0f, 90.0f); // a quarter cycle ahead
    EXPECT_NEAR (lfo.next(), 0.0f, 1e-6f);
}

TEST (Lfo, SyncedRateComesFromTheRateKnobsPlaceInItsRange)
{
    const auto range = selvane::geometricRange (0.05f, 20.0f);
    struct Case { float position; int index; float hzAt120; };
    // Each knob position maps to a rate in the 0.05 to 20 Hz range and then to a division index;
    // for example position 0 gives index 0 and 0.5 Hz at 120 BPM, and position 1 gives index 9 and
    // 16 Hz.
    const Case cases[] {
        { 0.0f, 0, 0.5f }, { 0.5f, 5, 4.0f }, { 1.0f, 9, 16.0f }, { 0.34f, 3, 2.0f },
    };
    for (const auto& c : cases)
    {
        const float rate = range.convertFrom0to1 (c.position);
        EXPECT_EQ (Lfo::divisionIndexFor (range, rate), c.index) << c.position;
        Lfo lfo;
        lfo.prepare (48000.0, 1);
        lfo.setRateRange (range);
        lfo.setSync (true);
        lfo.setTempo (120.0f);
        lfo.update (rate * 3.0f, rate, 0.0f); // modulation of the rate has no effect in sync
        EXPECT_NEAR (lfo.getIncrement() * 48000.0f, c.hzAt120, 1e-3f) << c.position;
    }
}

TEST (Lfo, FreeRateIsClampedToItsRange)
{
    Lfo lfo;
    lfo.prepare (1000.0, 1);
    struct Case { float hz, increment; };
    // At a 1000 Hz sample rate the increment is Hz / 1000: 0 Hz is expected at the floor of 0.001
    // Hz, 50 Hz passes as 0.05, and 1e6 Hz stops at 0.2, that is 200 Hz.
    const Case cases[] { { 0.0f, 0.001f / 1000.0f }, { 50.0f, 0.05f }, { 1.0e6f, 0.2f } };
    for (const auto& c : cases)
    {
        lfo.update (c.hz, c.hz, 0.0f);
        EXPECT_NEAR (lfo.getIncrement(), c.increment, 1e-7f) << c.hz;
    }
}

TEST (Lfo, SampleAndHoldDrawsOncePerCycleAndRepeatsAfterPrepare)
{
    const auto run = [] {
        Lfo lfo;
        lfo.prepare (1000.0, 0x10F010F);
        lfo.setShape (Lfo::sampleAndHold);
        lfo.update (10.0f, 10.0f, 0.0f); // 100 samples per cycle
        std::vector<float> held;
        for (int i = 0; i < 1000; ++i)
            held.push_back (lfo.next());
        return held;
    };
    const auto a = run();
    // Both runs prepare with the same arguments, so their held sequences must match value for
    // value.
    EXPECT_EQ (a, run());
    int changes = 0;
    for (size_t i = 1; i < a.size(); ++i)
        changes += a[i] != a[i - 1] ? 1 : 0;
    // 1000 samples at 100 per cycle span ten cycles with nine boundaries inside, so exactly nine
    // changes also require that no two neighbouring draws come out equal.
    EXPECT_EQ (changes, 9);
    for (float v : a)
        EXPECT_TRUE (v >= -1.0f && v <= 1.0f);
}
} // namespace
