// Runs of one repeated float add taken at once must land where the chain of adds lands, bit for bit.
#include "dsp/ExactRun.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>

namespace
{
using selvane::dsp::exactRun;

// Half of x's spacing on top of `whole` spacings: every sum is a tie, rounded to even.
float tieAbove (float x, float whole)
{
    const float spacing = std::nextafter (x, 2.0f * x) - x;
    return (whole + 0.5f) * spacing;
}

// Each sum of the run, and its end, against the adds one by one; the add after the run must leave
// the binade or the run must have used all it was given.
void expectRunMatchesAdds (float x, float d, bool up, int most)
{
    const auto run = exactRun (x, d, up, most);
    ASSERT_GE (run.room, 0);
    ASSERT_LE (run.room, most);
    float chained = x;
    for (int j = 1; j <= run.room; ++j)
    {
        chained = up ? chained + d : chained - d;
        const float jumped = x + static_cast<float> (j) * (up ? run.step : -run.step);
        ASSERT_EQ (jumped, chained) << x << (up ? " + " : " - ") << d << ", add " << j;
        ASSERT_EQ (std::ilogb (chained), std::ilogb (x)) << x << ", add " << j << " left the binade";
    }
}

TEST (ExactRun, RunsLandWhereTheAddsLandBothWays)
{
    struct Case
    {
        float x, d;
    };
    const Case cases[] {
        { 0.8f, 0.2f / 48000.0f },  // an envelope's decay
        { 0.75f, 0.0045833f },      // a phase's step
        { 0.3f, 1.0e-9f },          // below half a spacing: the value stands
        { 0.5f, 0.5f },             // the step as wide as the binade's start
        { 0.9f, 0.7f },             // coarser than the binade allows
        { 0.6f, tieAbove (0.6f, 3.0f) },
        { 0.6f, tieAbove (0.6f, 0.0f) },
        { 1.0e-20f, 3.0e-23f },
        { 1.0e-35f, 1.0e-38f },     // x below the run's floor
        { 3.0e5f, 0.01f },
        // Three steps down from 0.5 + 30 spacings of 10.4 would end on 0.5 itself, where the last
        // sum already rounds to the finer spacing below: the run must stop a step short.
        { 0.5f + 30.0f * 0x1p-24f, 10.4f * 0x1p-24f },
        { 1.0f - 31.0f * 0x1p-24f, 10.4f * 0x1p-24f },
    };
    for (const auto& c : cases)
        for (const bool up : { true, false })
            for (const int most : { 0, 1, 3, 100000 })
                expectRunMatchesAdds (c.x, c.d, up, most);
    // A tie is left to the adds, whose rounding alternates with the value's last bit.
    EXPECT_EQ (exactRun (0.6f, tieAbove (0.6f, 3.0f), true, 100).room, 0);
    // No step, a negative or non-finite one, and a value of 0 take nothing at once.
    for (const float d : { 0.0f, -0.01f, NAN, INFINITY, 1.0e-40f })
        EXPECT_EQ (exactRun (0.5f, d, true, 100).room, 0) << d;
    EXPECT_EQ (exactRun (0.0f, 0.01f, true, 100).room, 0);
    EXPECT_EQ (exactRun (NAN, 0.01f, true, 100).room, 0);

    std::uint32_t seed = 99;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int c = 0; c < 5000; ++c)
    {
        const float x = std::ldexp (1.0f + static_cast<float> (next() >> 9) / 8388608.0f, -static_cast<int> (next() % 20));
        const float d = x * std::ldexp (static_cast<float> (next() >> 8) / 16777216.0f + 0.01f, -static_cast<int> (next() % 30));
        expectRunMatchesAdds (x, d, (next() & 1) != 0, 1 + static_cast<int> (next() % 5000));
    }
}
} // namespace
