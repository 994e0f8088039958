// The ten phase-distortion waves: their identities at the ends of the DCW range and their loudness gains.
#include "dsp/FastMath.h"
#include "dsp/PdWave.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>

namespace
{
using selvane::dsp::pdWave;
constexpr float kTwoPi = 6.2831853f;

TEST (PdWave, WithoutDcwTheWarpedWavesAreAPlainCosine)
{
    struct Case { int wave; float cycles; };
    const Case cases[] { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 4, 1.0f }, { 3, 2.0f } };
    for (const auto& c : cases)
        for (int k = 0; k <= 1000; ++k)
        {
            const float p = (float) k / 1001.0f;
            ASSERT_NEAR (pdWave (c.wave, p, 0.0f, 16.0f), std::cos (kTwoPi * c.cycles * p), 1.0e-4f)
                << "wave " << c.wave << " at phase " << p;
        }
}

TEST (PdWave, FullDcwSquareHoldsEachHalfAndTurnsAtItsEdges)
{
    struct Case { float phase, expected, tolerance; };
    const Case cases[] {
        { 0.0f, 1.0f, 1e-5f }, { 0.25f, 1.0f, 1e-5f }, { 0.4995f, 1.0f, 1e-3f }, { 0.5f, -1.0f, 1e-5f },
        { 0.75f, -1.0f, 1e-5f }, { 0.9995f, -1.0f, 1e-3f }, { 0.99999f, 1.0f, 0.05f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (pdWave (1, c.phase, 1.0f, 16.0f), c.expected, c.tolerance) << "phase " << c.phase;
    // Between the holds it swings the whole way.
    EXPECT_NEAR (pdWave (1, 0.49975f, 1.0f, 16.0f), 0.0f, 0.05f);
}

TEST (PdWave, FullDcwPulsePlaysOneCosineCycleInTheLastHundredth)
{
    for (int k = 0; k < 990; ++k)
        ASSERT_NEAR (pdWave (2, (float) k / 1000.0f, 1.0f, 16.0f), 1.0f, 1e-5f) << k;
    struct Case { float phase, expected; };
    const Case cases[] { { 0.9925f, 0.0f }, { 0.995f, -1.0f }, { 0.9975f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (pdWave (2, c.phase, 1.0f, 16.0f), c.expected, 2e-3f) << "phase " << c.phase;
}

TEST (PdWave, OutOfRangeDcwActsAsTheNearestEndAndUnknownWavesAreSilent)
{
    for (int wave = 0; wave < 10; ++wave)
        for (float p : { 0.1f, 0.37f, 0.5f, 0.81f })
        {
            EXPECT_EQ (pdWave (wave, p, -3.0f, 16.0f), pdWave (wave, p, 0.0f, 16.0f)) << wave;
            EXPECT_EQ (pdWave (wave, p, 7.0f, 16.0f), pdWave (wave, p, 1.0f, 16.0f)) << wave;
        }
    for (int wave : { -1, 10, 11, 1000 })
        EXPECT_EQ (pdWave (wave, 0.3f, 0.5f, 16.0f), 0.0f) << wave;
}

TEST (PdWave, EveryWaveStaysWithinUnitRangeAcrossDcw)
{
    for (int wave = 0; wave < 10; ++wave)
        for (int d = 0; d <= 10; ++d)
            for (int k = 0; k < 2000; ++k)
            {
                const float v = pdWave (wave, (float) k / 2000.0f, (float) d / 10.0f, 16.0f);
                ASSERT_TRUE (std::isfinite (v));
                ASSERT_LE (std::abs (v), 1.0f + 1e-5f) << "wave " << wave << " dcw " << d / 10.0f;
            }
}

TEST (PdWave, LoudnessGainsMatchEachWaveToTheFullDcwSaw)
{
    const float expected[10] { 1.0f, 0.7073f, 0.7089f, 1.0f, 0.8192f, 1.0004f, 0.9983f, 1.2248f, 0.7071f, 1.7315f };
    const float* gains = selvane::dsp::pdWaveRmsGains();
    ASSERT_EQ (gains, selvane::dsp::pdWaveRmsGains()); // one table for the whole run
    for (int w = 0; w < 10; ++w)
        EXPECT_NEAR (gains[w], expected[w], 1.0e-4f) << "wave " << w;

    // What the gains are for: every wave at full DCW comes out as loud as the saw.
    for (int w = 0; w < 10; ++w)
    {
        double sum = 0.0;
        for (int k = 0; k < 4096; ++k)
        {
            const double v = pdWave (w, (float) k / 4096.0f, 1.0f, 16.0f) * gains[w];
            sum += v * v;
        }
        EXPECT_NEAR (std::sqrt (sum / 4096.0), std::sqrt (0.5), 0.01) << "wave " << w;
    }
}

TEST (PdWave, PolyBlepSmoothsBothSidesOfAnEdgeAndIsZeroElsewhere)
{
    struct Case { float t, dt, expected; };
    const Case cases[] {
        { 0.0f, 0.1f, -1.0f }, { 0.05f, 0.1f, -0.25f }, { 0.95f, 0.1f, 0.25f }, { 0.99999f, 0.1f, 1.0f },
        { 0.5f, 0.1f, 0.0f }, { 0.0f, 0.0f, 0.0f }, { 0.0f, -0.1f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (selvane::dsp::polyBlep (c.t, c.dt), c.expected, 1e-3f) << c.t << ", " << c.dt;
}

TEST (FastMath, CycleCosineAndSineMatchTheLibraryAnywhere)
{
    float worst = 0.0f;
    // Phases within a cycle either side of zero, where the voice uses them.
    for (int k = -200000; k <= 200000; ++k)
    {
        const float x = (float) k * 5.0e-6f;
        worst = std::max (worst, std::abs (selvane::dsp::fastmath::cos2Pi (x) - (float) std::cos (2.0 * M_PI * (double) x)));
        worst = std::max (worst, std::abs (selvane::dsp::fastmath::sin2Pi (x) - (float) std::sin (2.0 * M_PI * (double) x)));
    }
    EXPECT_LT (worst, 5.0e-7f);
}

TEST (FastMath, TableSineAndCosineMatchTheLibraryOverTheWavesReach)
{
    using namespace selvane::dsp::fastmath;
    // The waves read 0 to 16 cycles (the resonant ones' top multiple); the table's own points and
    // the quarter-cycle offset of the cosine must not cost precision anywhere on that span.
    float worst = 0.0f;
    for (int k = 0; k <= 1700000; ++k)
    {
        const float x = (float) k * 1.0e-5f;
        worst = std::max (worst, std::abs (tableSin2Pi (x) - (float) std::sin (2.0 * M_PI * (double) x)));
        worst = std::max (worst, std::abs (tableCos2Pi (x) - (float) std::cos (2.0 * M_PI * (double) x)));
    }
    EXPECT_LT (worst, 4.0e-7f);

    // Slightly negative phases still read close by, and the last point wraps to the first.
    struct Case { float x, expected; };
    const Case cases[] { { -1.0e-4f, (float) std::sin (-2.0e-4 * M_PI) }, { 1.0f, 0.0f }, { 0.25f, 1.0f }, { 15.75f, -1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (tableSin2Pi (c.x), c.expected, 3.0e-6f) << c.x;
}

TEST (FastMath, WrapKeepsNegativeAndLargePhasesInsideOneCycle)
{
    using selvane::dsp::fastmath::wrap;
    struct Case { float x, expected; };
    const Case cases[] { { 0.25f, 0.25f }, { 1.0f, 0.0f }, { 3.75f, 0.75f }, { -0.25f, 0.75f }, { -2.0f, 0.0f }, { -1.0e-9f, 0.0f } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (wrap (c.x), c.expected, 1e-6f) << c.x;
        EXPECT_GE (wrap (c.x), 0.0f);
        EXPECT_LT (wrap (c.x), 1.0f);
    }
}
// What the high-note limit leaves of the waves whose plain form is no lone cosine: their mean
// and lowest three harmonics, as the wave's own Fourier series gives them (the resonant waves
// without DCW, sinepulse and the resonant triangle also at and under their floors; the pulse at
// several widths).
TEST (PdWave, TopFormsAreTheWavesLowestThreeHarmonics)
{
    using namespace selvane::dsp;
    constexpr int points = 4096;
    const auto lowestThree = [] (auto&& valueAt) {
        std::array<double, 7> c {}; // mean, then cosine and sine parts of h1..h3
        for (int k = 0; k < points; ++k)
        {
            const double p = (k + 0.5) / points, v = valueAt ((float) p);
            c[0] += v / points;
            for (int h = 1; h <= 3; ++h)
            {
                c[(size_t) (2 * h - 1)] += 2.0 * v * std::cos (2.0 * 3.141592653589793 * h * p) / points;
                c[(size_t) (2 * h)] += 2.0 * v * std::sin (2.0 * 3.141592653589793 * h * p) / points;
            }
        }
        return [c] (float p) {
            double v = c[0];
            for (int h = 1; h <= 3; ++h)
                v += c[(size_t) (2 * h - 1)] * std::cos (2.0 * 3.141592653589793 * h * p) + c[(size_t) (2 * h)] * std::sin (2.0 * 3.141592653589793 * h * p);
            return v;
        };
    };
    for (const int wave : { 3, 5, 6, 7, 9 })
    {
        const float dcw = wave == 3 ? kSinePulseFloor : 0.0f;
        const auto series = lowestThree ([wave, dcw] (float p) { return pdWave (wave, p, dcw, 16.0f); });
        for (int k = 0; k < 100; ++k)
        {
            const float p = (float) k / 100.0f;
            ASSERT_NEAR (pdTopFormAt (wave, p), series (p), 2.0e-4) << "wave " << wave << " at " << p;
        }
    }
    {
        const auto series = lowestThree ([] (float p) { return pdWave (6, p, kResTriangleFloor, 16.0f); });
        for (int k = 0; k < 100; ++k)
        {
            const float p = (float) k / 100.0f;
            ASSERT_NEAR (pdTopFormAt (kResTriangleTopForm, p), series (p), 2.0e-4) << "restriangle at its floor, at " << p;
            ASSERT_NEAR (pdTopFormAt (pdResTriangleTopForm (2.0f), p), series (p), 2.0e-4) << "restriangle at two cycles, at " << p;
            ASSERT_EQ (pdTopFormAt (pdResTriangleTopForm (1.0f), p), pdTopFormAt (6, p)) << "restriangle at one cycle, at " << p;
        }
    }
    // Sinepulse below its floor: at the DCWs its table holds, and halfway between two of them.
    for (const float dcw : { 0.05f, 0.35f, 0.6f, 0.325f, 0.675f })
    {
        const auto series = lowestThree ([dcw] (float p) { return pdWave (3, p, dcw, 16.0f); });
        const bool held = std::abs (dcw * 20.0f - std::round (dcw * 20.0f)) < 1.0e-3f;
        for (int k = 0; k < 100; ++k)
        {
            const float p = (float) k / 100.0f;
            ASSERT_NEAR (pdTopFormAt (pdSinePulseTopForm (dcw), p), series (p), held ? 2.0e-4 : 2.0e-3) << "sinepulse at DCW " << dcw << ", at " << p;
        }
    }
    for (const float pw : { 0.1f, 0.5f, 0.8f })
    {
        const auto series = lowestThree ([pw] (float p) { return (p < pw ? 1.0f : -1.0f) - (2.0f * pw - 1.0f); });
        for (int k = 0; k < 100; ++k)
        {
            const float p = (float) k / 100.0f;
            ASSERT_NEAR (pdPulseTopFormAt (p, pw), series (p), 2.0e-3) << "pulse width " << pw << " at " << p;
        }
    }
}
} // namespace
