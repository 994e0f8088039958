// Sub oscillator: pitch and level of the sine, the wave function in its PD mode, and the
// click-free phase restart.
#include "dsp/FastMath.h"
#include "dsp/PdWave.h"
#include "dsp/SubOscillator.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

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
// A stretch's pairs at once must play what the sub plays pair by pair, bit for bit, and leave
// it in the same state, whichever way it takes them (a held wave in lanes, or one by one).
TEST (SubOscillator, PairsAtOnceMatchPairByPairBitForBit)
{
    struct Case
    {
        const char* name;
        int mode, wave;
        bool restart;       // a phase restart's crossfade runs
        bool dcwMoves;      // the DCW moves inside the stretch
        bool silentStretch; // every gain 0
    };
    const Case cases[] {
        { "held restriangle", SubOscillator::phaseDistortion, 6, false, false, false },
        { "held saw", SubOscillator::phaseDistortion, 0, false, false, false },
        { "held respulse", SubOscillator::phaseDistortion, 9, false, false, false },
        { "pwm wave", SubOscillator::phaseDistortion, 8, false, false, false },
        { "moving dcw", SubOscillator::phaseDistortion, 6, false, true, false },
        { "restart fading", SubOscillator::phaseDistortion, 6, true, false, false },
        { "sine", SubOscillator::sine, 0, false, false, false },
        { "silent", SubOscillator::phaseDistortion, 6, false, false, true },
    };
    constexpr int kPairs = 45; // past one pass of lanes
    for (const auto& c : cases)
    {
        SubOscillator pairs;
        pairs.prepare (kCoreRate);
        pairs.setWaveFunction (&selvane::dsp::pdWave);
        pairs.setMode (c.mode);
        pairs.setWave (c.wave, 0.8f);
        pairs.setFrequency (61.0f);
        pairs.setDcwDepth (0.7f);
        for (int i = 0; i < 300; ++i)
            pairs.process();
        if (c.restart)
            pairs.resetPhase();
        SubOscillator single = pairs;

        std::vector<float> increments, dcws, gains;
        for (int k = 0; k < kPairs; ++k)
        {
            increments.push_back (0.0007f + 0.00001f * (float) k); // a glide
            dcws.push_back (c.dcwMoves && k >= 20 ? 0.7f - 0.01f * (float) k : 0.7f);
            gains.push_back (c.silentStretch || k % 7 == 3 ? 0.0f : 0.5f + 0.01f * (float) k);
        }
        std::vector<selvane::dsp::FloatLanes> out (2 * kPairs);
        pairs.renderPairs (increments.data(), dcws.data(), gains.data(), out.data(), kPairs);

        for (int k = 0; k < kPairs; ++k)
        {
            single.setIncrement (increments[(size_t) k]);
            single.setDcwDepth (dcws[(size_t) k]);
            for (int j = 0; j < 2; ++j)
            {
                const float expected = gains[(size_t) k] != 0.0f ? gains[(size_t) k] * single.process() : 0.0f;
                const auto& got = out[(size_t) (2 * k + j)];
                for (int lane : { 0, 1 })
                {
                    const float value = got[lane]; // a vector's element has no address of its own
                    EXPECT_EQ (0, std::memcmp (&value, &expected, sizeof (float)))
                        << c.name << ": pair " << k << " sample " << j << " lane " << lane << " " << value << " against " << expected;
                }
            }
        }
        EXPECT_TRUE (pairs.hasSameStateAs (single)) << c.name;
        EXPECT_EQ (pairs.getPhase(), single.getPhase()) << c.name;
    }
}
} // namespace
