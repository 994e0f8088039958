// Sub oscillator: pitch and level of the sine, the wave function in its PD mode, and the
// click-free phase restart.
#include "dsp/FastMath.h"
#include "dsp/SubOscillator.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>

namespace
{
using selvane::dsp::SubOscillator;
using namespace selvane::testing;

constexpr double kCoreRate = 96000.0;

float rampWave (int wave, float phase, float dcw, float ratio)
{
    return (2.0f * phase - 1.0f) * (1.0f + (float) wave + dcw + 0.0f * ratio);
}

TEST (SineOfCycles, MatchesTheSineWithinAMillionth)
{
    float worst = 0.0f;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float p = (float) i / 50000.0f; // -4..4 cycles
        worst = std::max (worst, std::abs (selvane::dsp::sineOfCycles (p) - (float) std::sin (2.0 * kTestPi * p)));
    }
    EXPECT_LT (worst, 1e-6f);
}

TEST (SubOscillator, SinePlaysAtItsFrequencyAndFullLevel)
{
    SubOscillator sub;
    sub.prepare (kCoreRate);
    sub.setFrequency (55.0f);
    std::vector<float> out;
    for (int i = 0; i < (int) kCoreRate; ++i)
        out.push_back (sub.process());
    EXPECT_NEAR (amplitudeAt (out, 0, 55.0, kCoreRate), 1.0, 1e-3);
    EXPECT_NEAR (peakOf (out), 1.0f, 1e-4f);
    EXPECT_LT (amplitudeAt (out, 0, 110.0, kCoreRate), 1e-4);
}

TEST (SubOscillator, PhaseDistortionModeUsesTheWaveFunctionAndItsGain)
{
    SubOscillator sub;
    sub.prepare (kCoreRate);
    sub.setIncrement (0.25f);
    sub.setMode (SubOscillator::phaseDistortion);
    sub.setWave (2, 0.5f);
    sub.setDcwDepth (0.0f);
    EXPECT_FLOAT_EQ (sub.process(), 0.0f); // no function yet: the sine, at phase 0
    sub.setWaveFunction (&rampWave);
    for (float p : { 0.25f, 0.5f, 0.75f, 0.0f })
        EXPECT_FLOAT_EQ (sub.process(), rampWave (2, p, 0.0f, 16.0f) * 0.5f);
}

TEST (SubOscillator, PhaseRestartFadesFromTheRunningCopyWithoutAStep)
{
    for (int mode : { SubOscillator::sine, SubOscillator::phaseDistortion })
    {
        SubOscillator sub;
        sub.prepare (kCoreRate); // 480-sample fade
        sub.setWaveFunction (&rampWave);
        sub.setMode (mode);
        sub.setWave (0, 0.5f);
        sub.setFrequency (40.0f);
        std::vector<float> out;
        for (int i = 0; i < 10000; ++i)
        {
            if (i == 600) // a quarter cycle in: the sine stands at its peak
            {
                sub.resetPhase();
                EXPECT_TRUE (sub.isCrossfading());
            }
            out.push_back (sub.process());
        }
        EXPECT_FALSE (sub.isCrossfading());
        // A wrap of the ramp wave is a step of its own; the restart must add none.
        const float natural = mode == SubOscillator::sine ? largestStep (out, 1, 600) : 0.01f;
        EXPECT_LT (largestStep (out, 600, 1200), natural + 0.01f) << "mode " << mode;
        EXPECT_NEAR (out[1200], mode == SubOscillator::sine ? std::sin (2.0 * kTestPi * 40.0 * 600.0 / kCoreRate) : rampWave (0, 600.0f * 40.0f / (float) kCoreRate, 0.0f, 16.0f) * 0.5f, 1e-3);
    }
}
} // namespace
