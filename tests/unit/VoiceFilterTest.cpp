// Filter models: slopes, resonance, stability at full resonance and the model crossfade.
#include "dsp/LadderFilter.h"
#include "dsp/VoiceFilter.h"
#include "unit/LadderReference.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using selvane::dsp::VoiceFilter;
using namespace selvane::testing;

constexpr double kFilterCoreRate = 96000.0; // twice a 48 kHz host

VoiceFilter makeFilter (int model, float cutoff, float resonance, double rate = kFilterCoreRate)
{
    VoiceFilter f;
    f.prepare (rate);
    f.updateCoefficients (cutoff);
    f.updateResonance (resonance);
    f.requestModel (model);
    // Run the model crossfade out so that only the model itself is measured.
    for (int i = 0; i < 2000; ++i)
        f.process (0.0f);
    f.reset();
    return f;
}

double gainDb (int model, float cutoff, float resonance, double hz, double amplitude = 0.05)
{
    auto f = makeFilter (model, cutoff, resonance);
    return gainDbAt ([&f] (float x) { return f.process (x); }, hz, kFilterCoreRate, amplitude);
}

TEST (VoiceFilter, LowPassModelsFallTwentyFourDecibelsPerOctaveAtResonanceZero)
{
    struct Case { int model; const char* name; double passbandDb; };
    const Case cases[] {
        { VoiceFilter::ladder, "ladder", 0.0 },
        { VoiceFilter::diode, "diode", selvane::testing::toDb (0.95) },
        { VoiceFilter::state, "state", selvane::testing::toDb (0.85) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (gainDb (c.model, 4000.0f, 0.0f, 400.0), c.passbandDb, 0.3);
        const double twoK = gainDb (c.model, 500.0f, 0.0f, 2000.0);
        const double fourK = gainDb (c.model, 500.0f, 0.0f, 4000.0);
        const double eightK = gainDb (c.model, 500.0f, 0.0f, 8000.0);
        EXPECT_NEAR (fourK - twoK, -24.0, 1.5);
        EXPECT_NEAR (eightK - fourK, -24.0, 1.5);
        // At the cutoff a four-pole cascade of equal one-poles is 12 dB down.
        EXPECT_NEAR (gainDb (c.model, 1000.0f, 0.0f, 1000.0) - c.passbandDb, -12.0, 1.0);
    }
}

TEST (VoiceFilter, ResonanceRaisesAPeakAtTheCutoff)
{
    struct Case { int model; double minimumLiftDb; };
    for (const auto& c : { Case { VoiceFilter::ladder, 12.0 }, Case { VoiceFilter::diode, 12.0 }, Case { VoiceFilter::state, 2.0 } })
    {
        SCOPED_TRACE (c.model);
        const double flat = gainDb (c.model, 1000.0f, 0.0f, 1000.0, 0.01);
        const double resonant = gainDb (c.model, 1000.0f, 0.9f, 1000.0, 0.01);
        EXPECT_GT (resonant - flat, c.minimumLiftDb);
    }
}

TEST (VoiceFilter, FullResonanceWithFullScaleInputStaysFiniteAndBoundedForTenSeconds)
{
    for (double hostRate : { 44100.0, 48000.0, 96000.0 })
        for (int model = 0; model < VoiceFilter::kNumModels; ++model)
        {
            SCOPED_TRACE ("rate " + std::to_string (hostRate) + ", model " + std::to_string (model));
            const double rate = 2.0 * hostRate;
            auto f = makeFilter (model, 20000.0f, 1.0f, rate);
            const auto n = (size_t) (10.0 * rate);
            float peak = 0.0f;
            bool finite = true;
            for (size_t i = 0; i < n; ++i)
            {
                // A full-scale saw at 55 Hz while the cutoff sweeps 20 Hz..20 kHz and back each second.
                const double t = (double) i / rate;
                const float x = (float) (2.0 * (t * 55.0 - std::floor (t * 55.0)) - 1.0);
                const double sweep = 0.5 - 0.5 * std::cos (2.0 * kTestPi * t);
                if (i % 2 == 0)
                    f.updateCoefficients ((float) (20.0 * std::pow (1000.0, sweep)));
                const float y = f.process (x);
                finite = finite && std::isfinite (y);
                peak = std::max (peak, std::abs (y));
            }
            EXPECT_TRUE (finite);
            EXPECT_LT (peak, 8.0f);
        }
}

TEST (VoiceFilter, CutoffIsKeptBetweenTwentyHertzAndNearlyHalfTheRate)
{
    struct Case { float asked, same; };
    for (const auto& c : { Case { 10.0f, 20.0f }, Case { -5.0f, 20.0f }, Case { 60000.0f, 0.45f * 88200.0f } })
    {
        auto a = makeFilter (VoiceFilter::ladder, c.asked, 0.5f, 88200.0);
        auto b = makeFilter (VoiceFilter::ladder, c.same, 0.5f, 88200.0);
        for (size_t i = 0; i < 2000; ++i)
        {
            const float x = sine (440.0, 88200.0, i, 0.5);
            ASSERT_EQ (a.process (x), b.process (x)) << c.asked;
        }
    }
}

TEST (VoiceFilter, PhaseModelPassesTheInputWhenItsMixOrNotchIsZero)
{
    struct Case { float mix, notch; };
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f } })
    {
        auto f = makeFilter (VoiceFilter::phase, 1000.0f, 0.7f);
        f.setPhaseMix (c.mix);
        f.setPhaseNotch (c.notch);
        for (size_t i = 0; i < 1000; ++i)
        {
            const float x = sine (700.0, kFilterCoreRate, i, 0.8);
            ASSERT_EQ (f.process (x), x);
        }
    }
}

// Frequency of the deepest notch of the phase model between lowHz and highHz.
double deepestNotch (float cutoff, float spread, double lowHz, double highHz)
{
    double best = 0.0, bestDb = 1e9;
    for (double hz = lowHz; hz < highHz; hz *= 1.02)
    {
        auto f = makeFilter (VoiceFilter::phase, cutoff, 0.0f);
        f.setPhaseMix (1.0f);
        f.setPhaseNotch (0.5f);
        f.setPhaseSpread (spread);
        const double db = gainDbAt ([&f] (float x) { return f.process (x); }, hz, kFilterCoreRate, 0.25, 0.05, 0.1);
        if (db < bestDb)
        {
            bestDb = db;
            best = hz;
        }
    }
    EXPECT_LT (bestDb, -20.0) << "the phase model cuts a notch";
    return best;
}

TEST (VoiceFilter, PhaseModelNotchesFollowTheCutoffAndTheSpreadShiftsThemAnOctave)
{
    const double centre = deepestNotch (1000.0f, 0.0f, 300.0, 3000.0);
    EXPECT_GT (centre, 400.0);
    EXPECT_LT (centre, 2500.0);
    const double higher = deepestNotch (2000.0f, 0.0f, 600.0, 6000.0);
    EXPECT_NEAR (higher / centre, 2.0, 0.1);
    const double down = deepestNotch (1000.0f, -1.0f, 150.0, 1500.0);
    EXPECT_NEAR (centre / down, 2.0, 0.1);
}

TEST (VoiceFilter, ModelChangeCrossfadesWithoutAStep)
{
    for (int from = 0; from < VoiceFilter::kNumModels; ++from)
        for (int to = 0; to < VoiceFilter::kNumModels; ++to)
        {
            if (from == to)
                continue;
            SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to));
            auto f = makeFilter (from, 800.0f, 0.6f);
            std::vector<float> out;
            for (size_t i = 0; i < 40000; ++i)
            {
                if (i == 20000)
                    f.requestModel (to);
                out.push_back (f.process (sine (110.0, kFilterCoreRate, i, 0.5)));
            }
            // The fade moves hardly faster than either model does on its own; switching
            // outright would jump by the models' difference, a tenth of full scale or more.
            const float steady = std::max (largestStep (out, 10000, 20000), largestStep (out, 30000, 40000));
            EXPECT_LT (largestStep (out, 20000, 21000), steady + 0.005f);
            EXPECT_TRUE (allFinite (out));
        }
}

TEST (VoiceFilter, ModelChangeKeepsTheLevelThroughTheFade)
{
    // Two low-pass models carry nearly the same signal: an equal-power fade would swell it by
    // up to 3 dB halfway; an amplitude-complementary one stays between the two levels.
    const std::pair<int, int> pairs[] { { 0, 1 }, { 1, 2 }, { 2, 0 }, { 0, 2 } };
    for (const auto& [from, to] : pairs)
    {
        SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to));
        auto f = makeFilter (from, 5000.0f, 0.0f);
        std::vector<float> out;
        for (size_t i = 0; i < 40000; ++i)
        {
            if (i == 20000)
                f.requestModel (to);
            out.push_back (f.process (sine (110.0, kFilterCoreRate, i, 0.5)));
        }
        const float louder = std::max (peakOf (out, 10000, 20000), peakOf (out, 30000, 40000));
        EXPECT_LT (peakOf (out, 20000, 21000), louder * 1.01f);
    }
}

TEST (VoiceFilter, ModelChangesDuringAFadeWaitAndTheLastOneWins)
{
    VoiceFilter f;
    f.prepare (kFilterCoreRate); // fade 480 samples
    f.requestModel (VoiceFilter::diode);
    EXPECT_EQ (f.getCurrentModel(), VoiceFilter::diode);
    EXPECT_TRUE (f.isFading());

    f.requestModel (VoiceFilter::state);
    f.requestModel (VoiceFilter::phase); // overwrites the waiting change
    EXPECT_EQ (f.getCurrentModel(), VoiceFilter::diode);
    for (int i = 0; i < 480; ++i)
        f.process (0.1f);
    EXPECT_EQ (f.getCurrentModel(), VoiceFilter::phase);
    EXPECT_TRUE (f.isFading());

    f.requestModel (VoiceFilter::ladder);
    f.requestModel (VoiceFilter::phase); // back to the current one: the waiting change is dropped
    for (int i = 0; i < 2000; ++i)
        f.process (0.1f);
    EXPECT_EQ (f.getCurrentModel(), VoiceFilter::phase);
    EXPECT_FALSE (f.isFading());

    f.requestModel (VoiceFilter::phase);
    EXPECT_FALSE (f.isFading());
}

TEST (VoiceFilter, ResetSilencesEveryModelAndKeepsTheSettings)
{
    for (int model = 0; model < VoiceFilter::kNumModels; ++model)
    {
        auto f = makeFilter (model, 300.0f, 0.9f);
        for (size_t i = 0; i < 5000; ++i)
            f.process (sine (100.0, kFilterCoreRate, i, 0.9));
        f.reset();
        EXPECT_EQ (f.process (0.0f), 0.0f) << model;
        EXPECT_EQ (f.getCutoff(), 300.0f);
        EXPECT_EQ (f.getResonance(), 0.9f);
    }
}

// The ladder at resonance 0 over a block (its stages side by side) against its sample-by-sample
// step: block lengths around the three steps the stages start and end apart, a loud start, a tail
// that decays through the flush threshold, signed zeros and a NaN in the input.
TEST (VoiceFilter, LadderBlockAtResonanceZeroGivesTheSampleStepsBitForBit)
{
    const int lengths[] { 1, 2, 3, 4, 5, 7, 32, 64, 1, 3 };
    selvane::dsp::LadderFilter block, steps;
    for (auto* f : { &block, &steps })
    {
        f->prepare (kFilterCoreRate);
        f->setCutoff (1500.0f);
        f->setResonance (0.0f);
    }
    std::vector<float> input;
    for (int i = 0; i < 3000; ++i)
        input.push_back (i < 200 ? std::sin (0.05f * float (i)) : (i == 201 ? -0.0f : 0.0f));
    input.push_back (std::nanf (""));
    input.push_back (0.25f);
    // Nothing past the last block's end: a read beyond it is an overflow the sanitizer run sees.
    input.shrink_to_fit();

    std::vector<float> got (input.size()), expected (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        expected[i] = steps.processAt<false> (input[i]);
    for (size_t start = 0, turn = 0; start < input.size(); ++turn)
    {
        const auto n = std::min (input.size() - start, static_cast<size_t> (lengths[turn % std::size (lengths)]));
        block.processUnresonant (input.data() + start, got.data() + start, static_cast<int> (n));
        start += n;
    }
    int mismatches = 0;
    for (size_t i = 0; i < input.size(); ++i)
        mismatches += std::memcmp (&got[i], &expected[i], sizeof (float)) != 0 ? 1 : 0;
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (std::memcmp (&block.stages, &steps.stages, sizeof (block.stages)), 0);
    EXPECT_EQ (got[2999], 0.0f) << "the tail decays to true zeros";
}

// The resonant ladder carries the output its stages would give for a zero input from one sample to
// the next instead of reckoning it from the states: it must stay what the states give, at the
// cutoffs where the weights differ most, while the cutoff moves, when resonance comes on after a
// block at resonance 0 (which does not carry it), and where the ladder rings out it must come to
// rest at a true zero (where the ladder itself rings on it is left to: at 20 Hz and full resonance
// it oscillates; at the highest cutoff, from a resonance of 0.6 up, it keeps swinging).
TEST (VoiceFilter, ResonantLadderCarriesThePredictionItsStatesGive)
{
    struct Case
    {
        const char* name;
        float cutoff, resonance;
        bool sweep;          // the cutoff moves every other sample
        bool unresonantFirst; // a block at resonance 0 first, then the resonance comes on
        bool ringsOut;
    };
    const Case cases[] {
        { "steady", 1000.0f, 0.9f, false, false, true },
        { "lowest cutoff, full resonance", 20.0f, 1.0f, false, false, false },
        { "highest cutoff, full resonance", 43200.0f, 1.0f, false, false, false },
        { "highest cutoff", 43200.0f, 0.3f, false, false, true },
        { "sweeping", 1000.0f, 0.7f, true, false, true },
        { "resonance after a block at 0", 3000.0f, 0.8f, false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selvane::dsp::LadderFilter f;
        f.prepare (kFilterCoreRate);
        f.setCutoff (c.cutoff);
        f.setResonance (c.unresonantFirst ? 0.0f : c.resonance);
        if (c.unresonantFirst)
        {
            std::vector<float> in (300), out (300);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = sine (220.0, kFilterCoreRate, i, 0.8);
            f.processUnresonant (in.data(), out.data(), static_cast<int> (in.size()));
            f.setResonance (c.resonance);
            ASSERT_NE (f.stages.predictedOutput(), 0.0f);
            EXPECT_EQ (f.predicted, f.stages.predictedOutput()) << "reckoned afresh when the resonance comes on";
        }
        float worst = 0.0f;
        for (size_t i = 0; i < 20000; ++i)
        {
            if (c.sweep && i % 2 == 0)
                f.setCutoff (static_cast<float> (200.0 * std::pow (50.0, 0.5 - 0.5 * std::cos (1.0e-3 * double (i)))));
            // A full-scale saw at 110 Hz.
            const double t = double (i) * 110.0 / kFilterCoreRate;
            const auto x = static_cast<float> (2.0 * (t - std::floor (t)) - 1.0);
            f.process (x);
            worst = std::max (worst, std::abs (f.predicted - f.stages.predictedOutput()));
        }
        float last = 1.0f;
        for (size_t i = 0; i < 200000; ++i)
        {
            last = f.process (0.0f);
            worst = std::max (worst, std::abs (f.predicted - f.stages.predictedOutput()));
        }
        EXPECT_LT (worst, 1.0e-5f);
        if (c.ringsOut)
        {
            EXPECT_EQ (last, 0.0f) << "the tail decays to a true zero";
            EXPECT_EQ (f.predicted, 0.0f);
        }
    }
}

// The resonant ladder leaves the saturator's clamps and the prediction's flush off its chain while
// they change nothing: against the steps with both taken every sample, bit for bit, where the
// prediction goes past the clamps' bound (a loud input at full resonance) and where it rings out
// through the flush's threshold. Each case must reach the branch it is there for.
TEST (VoiceFilter, ResonantLadderGivesTheClampedAndFlushedStepsBitForBit)
{
    struct Case
    {
        const char* name;
        float cutoff, resonance, level;
        bool clamps, flushes; // which rare branch the case must take
    };
    const Case cases[] {
        { "loud at full resonance", 800.0f, 1.0f, 12.0f, true, false },
        { "ringing out", 2000.0f, 0.5f, 0.8f, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selvane::dsp::LadderFilter f, reference;
        for (auto* l : { &f, &reference })
        {
            l->prepare (kFilterCoreRate);
            l->setCutoff (c.cutoff);
            l->setResonance (c.resonance);
        }
        selvane::test::LadderPaths paths;
        int mismatches = 0;
        for (size_t i = 0; i < 60000; ++i)
        {
            // A saw at 110 Hz for a while, then silence.
            const double t = double (i) * 110.0 / kFilterCoreRate;
            const auto x = i < 20000 ? static_cast<float> (c.level * (2.0 * (t - std::floor (t)) - 1.0)) : 0.0f;
            const float expected = selvane::test::plainLadderStep (reference, x, paths);
            const float got = f.processAt<true> (x);
            mismatches += std::memcmp (&got, &expected, sizeof (float)) != 0 || std::memcmp (&f.predicted, &reference.predicted, sizeof (float)) != 0 ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0);
        if (c.clamps)
            EXPECT_GT (paths.clamped, 0);
        if (c.flushes)
            EXPECT_GT (paths.flushed, 0);
    }
}
} // namespace
