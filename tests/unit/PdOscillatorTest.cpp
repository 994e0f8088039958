// One oscillator unit: pulse width, morph, the DCW pitch limit, restarts, hard sync and wild frequencies.
#include "dsp/PdOscillator.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using selvane::dsp::Envelope;
using selvane::dsp::PdOscillator;
using selvane::dsp::pdWave;
using selvane::dsp::pdWaveAt;
using selvane::dsp::pdWaveShape;
using selvane::dsp::pdWaveRmsGains;

// A unit at 96 kHz with its DCW envelope held at full level.
class Unit : public ::testing::Test
{
protected:
    void SetUp() override { prepare (unit); }

    static void prepare (PdOscillator& u, double rate = 96000.0)
    {
        u.prepare (rate);
        u.dcwEnvelope.setParameters ({ 0.0f, 0.0f, 1.0f, 0.1f });
        u.dcwEnvelope.noteOn();
        u.dcwDepth = 1.0f;
    }

    std::vector<float> run (PdOscillator& u, int samples)
    {
        std::vector<float> out ((size_t) samples);
        for (auto& v : out)
            v = u.process();
        return out;
    }

    PdOscillator unit;
};

TEST_F (Unit, HalfPulseWidthLeavesTheWaveAlone)
{
    for (int wave = 0; wave < 10; ++wave)
        for (float p : { 0.0f, 0.2f, 0.5f, 0.77f })
            EXPECT_EQ (unit.evaluateWave (wave, p, 0.6f, 0.5f, 1.0f, 0), wave == 8 ? (p < 0.5f ? 1.0f : -1.0f) : pdWave (wave, p, 0.6f, 16.0f));
}

TEST_F (Unit, BandLimitedQuarterPulseHasNoDcOverAPeriod)
{
    unit.increment = 1.0f / 200.0f;
    double sum = 0.0;
    for (int k = 0; k < 200; ++k)
        sum += unit.evaluateWave (8, (float) k / 200.0f, 0.0f, 0.25f, 1.0f, 1);
    EXPECT_NEAR (sum / 200.0, 0.0, 1e-3);
}

TEST_F (Unit, FullMorphPlaysTheNextWaveAtItsOwnGain)
{
    struct Case { int wave, next; };
    const Case cases[] { { 0, 1 }, { 4, 5 }, { 7, 8 }, { 9, 0 } };
    for (const auto& c : cases)
    {
        selvane::dsp::PdWaveParams params { c.wave, pdWaveRmsGains()[c.wave], 0.5f, 1.0f };
        for (float p : { 0.1f, 0.3f, 0.6f, 0.9f })
            EXPECT_NEAR (unit.evaluateMorphed (p, 0.8f, params, 0),
                         unit.evaluateWave (c.next, p, 0.8f, 0.5f, pdWaveRmsGains()[c.next], 0), 1e-6f)
                << c.wave << " at " << p;
    }
    selvane::dsp::PdWaveParams pwm { 8, 1.0f, 0.5f, 1.0f };
    EXPECT_EQ (unit.evaluateMorphed (0.25f, 1.0f, pwm, 0), 1.0f);
}

TEST_F (Unit, RunningOutputIsTheWaveAtItsPhaseAndDcw)
{
    // The unit's cached wave constants must give exactly what the pure function gives.
    for (int wave : { 0, 1, 2, 3, 4, 5, 6, 7, 9 })
    {
        SCOPED_TRACE (wave);
        PdOscillator u;
        prepare (u);
        u.dcwEnvelope.setParameters ({ 0.01f, 0.02f, 0.4f, 0.1f });
        u.dcwEnvelope.noteOn();
        u.params = { wave, pdWaveRmsGains()[wave], 0.3f, 0.25f };
        u.frequency = 220.0f;
        for (int k = 0; k < 5000; ++k)
        {
            const float phase = u.phase;
            const float out = u.process();
            ASSERT_NEAR (out, u.evaluateMorphed (phase, u.lastDcw, u.params, 1), 1e-5f) << k;
        }
    }
}

TEST_F (Unit, DcwFadesOutAsThePitchRises)
{
    struct Case { float hz, expectedDcw; };
    // 96 kHz: an increment of 1/60 is 1600 Hz.
    const Case cases[] { { 100.0f, 1.0f - 60.0f * 100.0f / 96000.0f }, { 800.0f, 0.5f }, { 1600.0f, 0.0f }, { 5000.0f, 0.0f } };
    for (const auto& c : cases)
    {
        unit.frequency = c.hz;
        unit.params = { 0, 1.0f, 0.5f, 0.0f };
        unit.process();
        EXPECT_NEAR (unit.lastDcw, c.expectedDcw, 1e-4f) << c.hz << " Hz";
    }
    for (int wave = 0; wave < 10; ++wave)
    {
        if (wave == 8)
            continue;
        unit.params = { wave, 1.0f, 0.5f, 0.0f };
        unit.frequency = 2000.0f;
        const float phase = unit.phase;
        const float out = unit.process();
        // The warped waves become a cosine; the others keep their lowest three harmonics, and
        // sinepulse and the resonant triangle their fundamental first.
        const bool warped = wave == 0 || wave == 1 || wave == 2 || wave == 4;
        const float top = wave == 6 ? selvane::dsp::pdTopFormAt (selvane::dsp::kResTriangleTopForm, phase) : selvane::dsp::pdTopFormAt (wave, phase);
        EXPECT_NEAR (out, warped ? pdWave (wave, phase, 0.0f, 16.0f) : top, 1e-5f)
            << "wave " << wave << " plays its top form";
    }
}

TEST_F (Unit, RestartWhileSoundingStartsFromTheOldValue)
{
    unit.params = { 0, 1.0f, 0.5f, 0.0f };
    unit.frequency = 440.0f;
    const auto before = run (unit, 1234);
    const float oldPhase = unit.phase, oldDcw = unit.lastDcw;
    unit.restart (0.0f);
    const float first = unit.process();
    EXPECT_NEAR (first, pdWave (0, oldPhase, oldDcw, 16.0f), 1e-5f);
    EXPECT_LT (std::abs (first - before.back()), 0.05f);

    // Over the 5 ms fade the output moves no faster than the running wave itself does.
    const auto steepest = [] (const std::vector<float>& x) {
        float worst = 0.0f;
        for (size_t i = 1; i < x.size(); ++i)
            worst = std::max (worst, std::abs (x[i] - x[i - 1]));
        return worst;
    };
    auto after = run (unit, 480);
    after.insert (after.begin(), first);
    EXPECT_LT (steepest (after), 1.2f * steepest (before));
    EXPECT_EQ (unit.fadeRemaining, 0);
    const float phase = unit.phase;
    const float out = unit.process();
    EXPECT_NEAR (out, pdWave (0, phase, unit.lastDcw, 16.0f), 1e-5f);
}

TEST_F (Unit, SlaveRunsFreelyWhileItsMasterNeverWraps)
{
    PdOscillator master;
    prepare (master);
    master.frequency = 0.0f;
    unit.master = &master;
    unit.syncEnabled = true;
    unit.frequency = 300.0f;
    for (int k = 0; k < 1000; ++k)
    {
        master.process();
        const float expected = unit.phase + unit.frequency * unit.inverseRate;
        unit.process();
        ASSERT_FALSE (master.wrapped);
        EXPECT_EQ (master.wrapFraction, 0.0f);
        ASSERT_NEAR (unit.phase, expected - std::floor (expected), 1e-6f);
    }
}

TEST_F (Unit, SyncedSlaveRepeatsAtItsMastersPeriod)
{
    PdOscillator master;
    prepare (master);
    master.frequency = 200.0f; // 480 samples per cycle at 96 kHz
    unit.master = &master;
    unit.syncEnabled = true;
    unit.frequency = 730.0f;
    unit.params = { 0, 1.0f, 0.5f, 0.0f };
    std::vector<float> out;
    for (int k = 0; k < 96000; ++k)
    {
        master.process();
        out.push_back (unit.process());
    }
    // One master cycle later the slave's wave repeats.
    double diff = 0.0;
    for (size_t k = 48000; k < 48000 + 4800; ++k)
        diff = std::max (diff, (double) std::abs (out[k] - out[k + 480]));
    EXPECT_LT (diff, 0.02);
}

TEST_F (Unit, NegativeFrequencyRunsBackwardsWithItsPhaseInsideOneCycle)
{
    unit.params = { 0, 1.0f, 0.5f, 0.0f };
    unit.frequency = -12.0f;
    int cycles = 0;
    for (int k = 0; k < 2000000; ++k)
    {
        const float out = unit.process();
        cycles += unit.wrapped ? 1 : 0;
        ASSERT_TRUE (std::isfinite (out));
        ASSERT_GE (unit.phase, 0.0f);
        ASSERT_LT (unit.phase, 1.0f);
    }
    // 2 000 000 samples at -12 Hz: 250 cycles, backwards.
    EXPECT_NEAR (cycles, 250, 1);
}

TEST_F (Unit, BackwardsMasterStillSyncsItsPartner)
{
    PdOscillator master;
    prepare (master);
    master.frequency = -200.0f;
    unit.master = &master;
    unit.syncEnabled = true;
    unit.frequency = 730.0f;
    int syncs = 0;
    for (int k = 0; k < 96000; ++k)
    {
        master.process();
        syncs += master.wrapped ? 1 : 0;
        if (master.wrapped)
        {
            unit.process();
            EXPECT_LE (unit.phase, 2.0f * unit.increment + 1e-6f);
        }
        else
            unit.process();
    }
    EXPECT_NEAR (syncs, 200, 1);
}

TEST_F (Unit, FrequencyIsLimitedBelowNyquistAndNonFiniteStopsTheUnit)
{
    struct Case { float hz, expectedIncrement; };
    const Case cases[] {
        { 1.0e6f, 0.45f }, { -1.0e6f, -0.45f }, { std::numeric_limits<float>::infinity(), 0.45f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 960.0f, 0.01f },
    };
    for (const auto& c : cases)
    {
        unit.frequency = c.hz;
        const float out = unit.process();
        EXPECT_TRUE (std::isfinite (out)) << c.hz;
        EXPECT_NEAR (unit.increment, c.expectedIncrement, 1e-6f) << c.hz;
        EXPECT_TRUE (unit.phase >= 0.0f && unit.phase < 1.0f) << c.hz;
    }
}

TEST_F (Unit, AdvancingKeepsTheSameStateAsProcessing)
{
    PdOscillator heard, silent;
    for (auto* u : { &heard, &silent })
    {
        prepare (*u);
        u->dcwEnvelope.setParameters ({ 0.01f, 0.1f, 0.5f, 0.1f });
        u->dcwEnvelope.noteOn();
        u->params = { 3, 1.0f, 0.4f, 0.0f };
        u->frequency = 523.25f;
    }
    for (int k = 0; k < 20000; ++k)
    {
        if (k == 7000)
        {
            heard.restart (0.25f);
            silent.restart (0.25f);
        }
        heard.process();
        silent.advance();
        ASSERT_EQ (heard.phase, silent.phase);
        ASSERT_EQ (heard.lastDcw, silent.lastDcw);
        ASSERT_EQ (heard.fadeRemaining, silent.fadeRemaining);
    }
}
// A held unit's block render against the same unit processed sample by sample: every wave the
// steady path takes, low notes, notes the pitch limit fades, backwards phases, and blocks of
// odd sizes and longer than one pass of the block render.
TEST (SteadyUnit, BlocksPlayWhatSampleBySampleProcessingPlays)
{
    struct Case
    {
        const char* name;
        float frequency;
        float dcwDepth;
        Envelope::Parameters dcw; // attack, decay, sustain, release
    };
    const Case cases[] {
        { "low note, held DCW", 110.0f, 0.8f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "lowest note: long runs of phases in one binade", 27.5f, 0.8f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "high note: short binades", 3100.0f, 0.3f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "note the limit fades", 1300.0f, 1.0f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "backwards", -330.0f, 0.6f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "no depth, the DCW envelope still decaying", 440.0f, 0.0f, { 0.001f, 0.3f, 0.2f, 0.1f } },
    };
    for (const auto& c : cases)
        for (int wave = 0; wave < 8; ++wave) // 8 and 9 never take the steady path
        {
            PdOscillator block, single;
            for (auto* u : { &block, &single })
            {
                u->prepare (96000.0);
                u->dcwEnvelope.setParameters (c.dcw);
                u->dcwEnvelope.noteOn();
                u->dcwDepth = c.dcwDepth;
                u->params = { wave, 0.9f, 0.5f, 0.0f };
                u->frequency = c.frequency;
                u->startAt (0.3f);
                u->process(); // the envelope leaves its attack
            }
            std::vector<float> out (200);
            int position = 0;
            for (int n : { 1, 3, 4, 17, 64, 65, 130, 7, 200, 32 })
            {
                ASSERT_TRUE (block.isSteady()) << c.name << ", wave " << wave;
                block.renderSteady (out.data(), n);
                for (int k = 0; k < n; ++k, ++position)
                {
                    const float expected = single.process();
                    ASSERT_EQ (std::memcmp (&out[(size_t) k], &expected, sizeof (float)), 0)
                        << c.name << ", wave " << wave << ", sample " << position << ": " << out[(size_t) k] << " against " << expected;
                }
                ASSERT_EQ (block.phase, single.phase) << c.name << ", wave " << wave << ", after sample " << position;
                ASSERT_EQ (block.wrapped, single.wrapped) << c.name << ", wave " << wave << ", after sample " << position;
                ASSERT_EQ (block.wrapFraction, single.wrapFraction) << c.name << ", wave " << wave << ", after sample " << position;
                ASSERT_EQ (block.lastDcw, single.lastDcw) << c.name << ", wave " << wave << ", after sample " << position;
            }
        }
}

// A unit nobody hears takes its phase steps in runs: after any number of steps it must stand
// exactly where one step at a time leaves it, whatever the increment's bits (a tie against a
// binade's spacing, an increment below a spacing, one as wide as the speed limit, backwards,
// stopped, subnormal) and wherever the phase starts.
TEST (SteadyUnit, PhaseRunsLandWhereSingleStepsLand)
{
    const auto tieAt = [] (float phase) { // half of phase's spacing on top of a whole number of them
        return std::nextafter (phase, 2.0f) - phase + (std::nextafter (phase, 2.0f) - phase) * 0.5f;
    };
    const float increments[] { 440.0f / 96000.0f, 27.5f / 96000.0f, 0.45f, 0.3333333f, 1.0f / 65536.0f, 3.0e-9f,
                               tieAt (0.75f), tieAt (0.3f), tieAt (0.01f), -440.0f / 96000.0f, 0.0f, 1.0e-40f };
    const float starts[] { 0.0f, 0.1f, 0.5f, 0.99999994f, 0.2499999f, 1.0e-30f };
    std::uint32_t seed = 12345;
    for (const float inc : increments)
        for (const float start : starts)
            for (const int steps : { 0, 1, 2, 31, 200, 5000 })
            {
                float want = start;
                for (int k = 0; k < steps; ++k)
                {
                    const float next = want + inc;
                    want = next >= 1.0f || next < 0.0f ? selvane::dsp::fastmath::wrap (next) : next;
                }
                const float got = selvane::dsp::detail::runPhase (start, inc, steps);
                ASSERT_EQ (std::memcmp (&got, &want, sizeof got), 0) << inc << " from " << start << ", " << steps << " steps: " << got << " against " << want;
            }
    // Many ordinary increments, each through many wraps in uneven runs.
    for (int c = 0; c < 2000; ++c)
    {
        seed = seed * 1664525u + 1013904223u;
        const float inc = std::ldexp (static_cast<float> (seed >> 8) / 16777216.0f + 0.5f, -(int) (seed % 14) - 2);
        float stepped = static_cast<float> (seed % 1000) / 1000.0f, run = stepped;
        for (int block = 0; block < 6; ++block)
        {
            const int steps = 1 + (int) ((seed >> (4 * block)) % 97);
            for (int k = 0; k < steps; ++k)
            {
                const float next = stepped + inc;
                stepped = next >= 1.0f || next < 0.0f ? selvane::dsp::fastmath::wrap (next) : next;
            }
            run = selvane::dsp::detail::runPhase (run, inc, steps);
            ASSERT_EQ (run, stepped) << "increment " << inc << ", run " << block;
        }
    }
}

// A restart's 5 ms fade on the block paths: renderSteady against the unit processed sample by
// sample and skipSteady against it advanced, through the fade and past its end, in blocks that
// end inside it; the outgoing copy at its own wave, limit (a high note fades a resonant wave's top)
// and direction.
TEST (SteadyUnit, RestartFadeInBlocksPlaysWhatSampleBySampleProcessingPlays)
{
    struct Case
    {
        const char* name;
        int fromWave, toWave;
        float fromHz, toHz, dcwDepth;
        Envelope::Parameters dcw;
    };
    const Case cases[] {
        { "saw into saw", 0, 0, 220.0f, 330.0f, 0.7f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "high resonant wave out, square in", 5, 1, 1300.0f, 110.0f, 0.9f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "backwards sinepulse out", 3, 2, -440.0f, 660.0f, 0.5f, { 0.0f, 0.0f, 1.0f, 0.1f } },
        { "no depth, the DCW envelope still decaying", 7, 4, 550.0f, 275.0f, 0.0f, { 0.001f, 0.3f, 0.2f, 0.1f } },
    };
    for (const auto& c : cases)
    {
        PdOscillator block, single, skipped, stepped;
        for (auto* u : { &block, &single, &skipped, &stepped })
        {
            u->prepare (96000.0);
            u->dcwEnvelope.setParameters (c.dcw);
            u->dcwEnvelope.noteOn();
            u->dcwDepth = c.dcwDepth;
            u->params = { c.fromWave, 0.9f, 0.5f, 0.0f };
            u->frequency = c.fromHz;
            u->startAt (0.3f);
            for (int k = 0; k < 150; ++k)
                u->process();
            u->restart (0.1f);
            u->params.wave = c.toWave;
            u->frequency = c.toHz;
        }
        ASSERT_FALSE (block.isSteady()) << c.name;
        std::vector<float> out (300);
        int position = 0;
        for (int n : { 1, 7, 64, 300, 130, 64 }) // the fade is 480 samples long
        {
            ASSERT_TRUE (block.isSteadyBesideFade()) << c.name;
            block.renderSteady (out.data(), n);
            skipped.skipSteady (n);
            for (int k = 0; k < n; ++k, ++position)
            {
                const float expected = single.process();
                stepped.advance();
                ASSERT_EQ (std::memcmp (&out[(size_t) k], &expected, sizeof (float)), 0)
                    << c.name << ", sample " << position << ": " << out[(size_t) k] << " against " << expected;
            }
            for (const auto* u : { &block, &skipped })
            {
                const auto& reference = u == &block ? single : stepped;
                ASSERT_EQ (u->phase, reference.phase) << c.name << ", after sample " << position;
                ASSERT_EQ (u->fadeRemaining, reference.fadeRemaining) << c.name << ", after sample " << position;
                ASSERT_EQ (u->fadePhase, reference.fadePhase) << c.name << ", after sample " << position;
                ASSERT_EQ (u->wrapFraction, reference.wrapFraction) << c.name << ", after sample " << position;
                ASSERT_EQ (u->lastDcw, reference.lastDcw) << c.name << ", after sample " << position;
            }
        }
        ASSERT_EQ (block.fadeRemaining, 0) << c.name;
        ASSERT_TRUE (block.isSteady()) << c.name;
    }
}

// A glide hands a steady unit a new pitch every host sample, two samples each: the pairs must
// play the wave worked out afresh at each sample's DCW and high-note limit (sinepulse's limit
// crossing its DCW included), and leave the state that stepping one sample at a time leaves.
TEST_F (Unit, GlidingPairsPlayTheWaveAtEachSamplesPitch)
{
    struct Case
    {
        int wave;
        float depth;
        bool decaying;     // a DCW envelope on the move, heard at no depth
        bool depthMoving = false; // a new depth every host sample
    };
    const Case cases[] { { 0, 1.0f, false }, { 3, 0.9f, false }, { 3, 0.5f, false }, { 5, 1.0f, false }, { 0, 0.0f, true },
                         { 2, 0.6f, false, true } };
    for (const auto& c : cases)
    {
        PdOscillator paired, skipped, single;
        for (auto* u : { &paired, &skipped, &single })
        {
            prepare (*u);
            if (c.decaying)
            {
                u->dcwEnvelope.setParameters ({ 0.0f, 0.05f, 0.2f, 0.1f });
                u->dcwEnvelope.noteOn();
            }
            u->dcwDepth = c.depth;
            u->params = { c.wave, 1.0f, 0.5f, 0.0f };
        }
        ASSERT_TRUE (paired.isSteady());
        std::array<PdOscillator::SteadyControls, 16> controls;
        std::array<float, 32> got;
        double hz = 100.0; // to about 1.8 kHz, where the limit has taken the DCW down
        for (int block = 0; block < 300; ++block)
        {
            for (auto& k : controls)
            {
                k = { static_cast<float> (hz), c.depthMoving ? c.depth * static_cast<float> (hz / 2000.0) : c.depth };
                hz *= 1.0006;
            }
            paired.renderSteadyPairs (got.data(), controls.data(), 16);
            skipped.skipSteadyPairs (controls.data(), 16);
            for (size_t k = 0; k < controls.size(); ++k)
            {
                single.frequency = controls[k].frequency;
                single.dcwDepth = controls[k].dcwDepth;
                for (size_t j = 0; j < 2; ++j)
                {
                    const float phase = single.phase;
                    single.advance();
                    const auto shape = pdWaveShape (c.wave, single.lastAmount, selvane::dsp::kPdResonanceRatio, single.lastLimit);
                    float want = pdWaveAt (shape, phase);
                    if (selvane::dsp::pdIsResonant (c.wave)) // its edges smoothed, as process() plays it
                        selvane::dsp::pdAddEdgeResidual (want, shape, phase, std::abs (single.increment));
                    ASSERT_EQ (got[2 * k + j], want) << "wave " << c.wave << " block " << block << " sample " << k;
                }
            }
            for (const auto* u : { &paired, &skipped })
            {
                ASSERT_EQ (u->phase, single.phase) << "wave " << c.wave << " block " << block;
                ASSERT_EQ (u->increment, single.increment);
                ASSERT_EQ (u->wrapped, single.wrapped);
                ASSERT_EQ (u->wrapFraction, single.wrapFraction);
                ASSERT_EQ (u->lastDcw, single.lastDcw);
                ASSERT_EQ (u->lastAmount, single.lastAmount);
                ASSERT_EQ (u->lastLimit, single.lastLimit);
                ASSERT_TRUE (u->dcwEnvelope.hasSameStateAs (single.dcwEnvelope));
            }
        }
    }
}

// The steady step skips its look for edges while the phase stays in the free stretch it last
// found: whatever moves the pitch (a vibrato whose step grows past what the stretch serves), the
// phase (a restart right beside an edge) or the wave (to one without edges and back), every
// sample must still be the wave with each near edge's residual, as the general formula gives it.
TEST_F (Unit, SteadyResonantStepsSmoothEveryEdgeWhateverMovesThePhase)
{
    struct Case
    {
        const char* name;
        int wave;
        float hz, vibrato; // the pitch swings by this share of itself every 64 samples
        float leap;        // and every 45 samples leaps up by this factor or back
        int restartEvery;  // samples between restarts, 0 for none
    };
    const Case cases[] {
        { "ressaw, still pitch", 5, 440.0f, 0.0f, 1.0f, 0 },
        { "restriangle, deep fast vibrato", 6, 700.0f, 0.3f, 1.0f, 0 },
        { "restriangle, leaps up two octaves and back", 6, 300.0f, 0.0f, 4.0f, 0 },
        { "restrapezoid, restarts beside the edges", 7, 330.0f, 0.02f, 1.0f, 37 },
        { "restriangle, high note, restarts", 6, 1500.0f, 0.1f, 1.0f, 23 },
        { "the wave changing under it", -1, 520.0f, 0.05f, 1.0f, 0 },
    };
    const float restartPhases[] { 0.0f, 0.4999f, 0.5f, 0.9999f, 0.003f, 0.25f, 0.51f };
    const int changingWaves[] { 7, 0, 6, 3, 5 };
    for (const auto& c : cases)
    {
        PdOscillator u, reference;
        for (auto* o : { &u, &reference })
        {
            prepare (*o);
            o->dcwDepth = 0.7f;
            o->params = { c.wave < 0 ? changingWaves[0] : c.wave, 0.8f, 0.5f, 0.0f };
        }
        for (int k = 0; k < 6000; ++k)
        {
            const float hz = c.hz * (1.0f + c.vibrato * std::sin (static_cast<float> (k) * 6.2831855f / 64.0f)) * ((k / 45) % 2 == 1 ? c.leap : 1.0f);
            if (c.restartEvery > 0 && k % c.restartEvery == 0)
                for (auto* o : { &u, &reference })
                    o->startAt (restartPhases[(k / c.restartEvery) % std::size (restartPhases)]);
            if (c.wave < 0 && k % 500 == 0)
                u.params.wave = reference.params.wave = changingWaves[(k / 500) % std::size (changingWaves)];
            u.frequency = reference.frequency = hz;
            ASSERT_TRUE (u.isSteady()) << c.name;
            const float phase = reference.phase;
            reference.advance();
            const auto shape = pdWaveShape (reference.params.wave, reference.lastAmount, selvane::dsp::kPdResonanceRatio, reference.lastLimit);
            float want = pdWaveAt (shape, phase);
            if (selvane::dsp::pdIsResonant (reference.params.wave))
                selvane::dsp::pdAddEdgeResidual (want, shape, phase, std::abs (reference.increment));
            want *= reference.params.gain;
            const float got = u.process();
            ASSERT_EQ (std::memcmp (&got, &want, sizeof (float)), 0) << c.name << ", sample " << k << ": " << got << " against " << want;
        }
    }
}

// A pitches-only glide hands the units a run of summed pitches: the register loops must play and
// leave exactly what the pair loops do with the same pitches written out, and give way to them
// (doing nothing) where the run needs them.
TEST_F (Unit, GlideRunsPlayWhatTheirPairsPlay)
{
    struct Case
    {
        const char* name;
        int wave;
        float depth;
        float from, step, landing;
        int count;
        bool lands, decaying, fast;
    };
    const Case cases[] {
        { "rising, mid-tick", 0, 0.5f, 110.0f, 0.37f, 0.0f, 16, false, false, true },
        { "falling onto its target", 3, 0.4f, 880.0f, -2.1f, 846.4f, 16, true, false, true },
        { "one sample, landing", 5, 0.5f, 200.0f, 1.0f, 201.0f, 1, true, false, true },
        { "backwards through 0", 0, 0.5f, 30.0f, -4.0f, 0.0f, 16, false, false, true },
        { "negative pitch", 2, 0.3f, -300.0f, -1.0f, -317.0f, 16, true, false, true },
        { "limit below the DCW", 3, 0.9f, 1500.0f, 20.0f, 0.0f, 16, false, false, false },
        { "near the speed limit", 0, 0.0f, 43000.0f, 5.0f, 0.0f, 16, false, false, false },
        { "lands past the speed limit", 3, 0.0f, 40000.0f, 1.0f, 90000.0f, 8, true, false, true },
        { "envelope on the move", 0, 0.0f, 110.0f, 0.37f, 0.0f, 16, false, true, false },
    };
    for (const auto& c : cases)
    {
        const PdOscillator::GlideRun run { c.from, c.step, c.landing, c.depth, c.count, c.lands };
        std::array<PdOscillator::SteadyControls, 64> controls;
        PdOscillator::controlsOf (run, controls.data());
        PdOscillator glided, paired, skipped, pairSkipped;
        for (auto* u : { &glided, &paired, &skipped, &pairSkipped })
        {
            prepare (*u);
            if (c.decaying)
            {
                u->dcwEnvelope.setParameters ({ 0.0f, 0.05f, 0.2f, 0.1f });
                u->dcwEnvelope.noteOn();
            }
            else
                u->dcwEnvelope.advance (1); // to its sustain, held
            u->dcwDepth = c.depth;
            u->params = { c.wave, 1.0f, 0.5f, 0.0f };
            u->phase = 0.93f;
        }
        // Two runs in a row, the second from where the first left the phase and wrap.
        for (int round = 0; round < 2; ++round)
        {
            std::array<float, 128> got {}, want {};
            const bool fast = glided.renderGlidePairs (got.data(), run);
            ASSERT_EQ (fast, c.fast) << c.name;
            if (! fast)
                glided.renderSteadyPairs (got.data(), controls.data(), c.count);
            paired.renderSteadyPairs (want.data(), controls.data(), c.count);
            ASSERT_EQ (std::memcmp (got.data(), want.data(), sizeof got), 0) << c.name;
            if (! skipped.skipGlidePairs (run))
                skipped.skipSteadyPairs (controls.data(), c.count);
            pairSkipped.skipSteadyPairs (controls.data(), c.count);
            for (const auto& [u, reference] : { std::pair { &glided, &paired }, std::pair { &skipped, &pairSkipped } })
            {
                ASSERT_EQ (u->phase, reference->phase) << c.name << ", round " << round;
                ASSERT_EQ (u->frequency, reference->frequency) << c.name;
                ASSERT_EQ (u->increment, reference->increment) << c.name;
                ASSERT_EQ (u->wrapped, reference->wrapped) << c.name;
                ASSERT_EQ (u->wrapFraction, reference->wrapFraction) << c.name;
                ASSERT_EQ (u->lastDcw, reference->lastDcw) << c.name;
                ASSERT_EQ (u->lastAmount, reference->lastAmount) << c.name;
                ASSERT_EQ (u->lastLimit, reference->lastLimit) << c.name;
                ASSERT_TRUE (u->dcwEnvelope.hasSameStateAs (reference->dcwEnvelope)) << c.name;
            }
        }
    }
}
} // namespace
