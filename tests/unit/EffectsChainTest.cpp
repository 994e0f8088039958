// The master effects chain bound to a parameter source of its own: defaults, each effect's
// audible behaviour, bad input, mono fold, long tails and the real-time rules.
#include "dsp/EffectsChain.h"
#include "support/AllocationCounter.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace
{
using selvane::dsp::BitCrusher;
using selvane::dsp::EffectsChain;
using selvane::dsp::PlateReverb;
using selvane::dsp::StereoDelay;
using namespace selvane::testing;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Parameter cells by ID, as the processor's tree would give them.
class FakeParameters final : public selvane::dsp::VoiceParameterSource
{
public:
    FakeParameters()
    {
        const std::pair<const char*, float> defaults[] {
            { "delayEnable", 0 }, { "delayPingPong", 0 }, { "delayTimeMs", 250 }, { "delayFeedback", 0.4f },
            { "delayTone", 6000 }, { "delayMix", 0.3f }, { "reverbEnable", 0 }, { "reverbPredelayMs", 10 },
            { "reverbBandwidth", 0.7f }, { "reverbDecay", 0.6f }, { "reverbDamping", 0.4f }, { "reverbMix", 0.25f },
            { "crushEnable", 0 }, { "crushBits", 12 }, { "crushRateHz", 22050 }, { "crushJitter", 0 },
            { "crushDither", 0 }, { "crushMix", 0.5f }, { "outputGain", 0 }, { "limiterEnable", 0 },
            { "limiterCeilingDb", -0.3f }, { "limiterReleaseMs", 80 },
        };
        for (const auto& [id, value] : defaults)
            cells[id] = std::make_unique<std::atomic<float>> (value);
    }

    std::atomic<float>* getRawValue (const juce::String& id) const override
    {
        const auto it = cells.find (id.toStdString());
        return it != cells.end() ? it->second.get() : nullptr;
    }

    juce::NormalisableRange<float> getRange (const juce::String&, const juce::NormalisableRange<float>& fallback) const override
    {
        return fallback;
    }

    void set (const std::string& id, float value) { cells.at (id)->store (value); }

private:
    std::map<std::string, std::unique_ptr<std::atomic<float>>> cells;
};

// A chain over fake parameters; starts with output gain 0 dB, limiter off and every effect off.
struct ChainFixture
{
    explicit ChainFixture (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
    {
        chain.bindParameters (parameters);
        chain.prepare (rate, block);
    }

    // Prepares again, so that the chain starts at the current parameter values with no glide.
    void restart() { chain.prepare (sampleRate, blockSize); }

    // Runs a stereo signal through in blocks, parameters read at each block's start, and gives
    // it back aligned with the input: the limiter's look-ahead delay taken off.
    void run (std::vector<float>& left, std::vector<float>& right)
    {
        const size_t length = left.size();
        constexpr auto lookAhead = (size_t) selvane::dsp::PeakLimiter::kLatencySamples;
        left.resize (length + lookAhead, 0.0f);
        right.resize (length + lookAhead, 0.0f);
        runDelayed (left, right);
        left.erase (left.begin(), left.begin() + (long) lookAhead);
        right.erase (right.begin(), right.begin() + (long) lookAhead);
    }

    // As the chain gives it, kLatencySamples late.
    void runDelayed (std::vector<float>& left, std::vector<float>& right)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, left.size() - start);
            buffer.setSize (2, n, false, false, true);
            std::copy_n (left.begin() + (long) start, n, buffer.getWritePointer (0));
            std::copy_n (right.begin() + (long) start, n, buffer.getWritePointer (1));
            chain.updateParameters();
            chain.process (buffer);
            std::copy_n (buffer.getReadPointer (0), n, left.begin() + (long) start);
            std::copy_n (buffer.getReadPointer (1), n, right.begin() + (long) start);
        }
    }

    std::vector<float> silence (double seconds) const { return std::vector<float> ((size_t) (seconds * sampleRate), 0.0f); }

    std::vector<float> tone (double hz, double seconds, double amplitude) const
    {
        std::vector<float> s ((size_t) (seconds * sampleRate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = sine (hz, sampleRate, i, amplitude);
        return s;
    }

    FakeParameters parameters;
    EffectsChain chain;
    double sampleRate;
    int blockSize;
};

TEST (EffectsChain, UnboundParametersActAsTheirDefaults)
{
    EffectsChain chain; // nothing bound: -6 dB output, limiter on at -0.3 dB, effects off
    chain.prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, sine (1000.0, 48000.0, (size_t) i, 0.5));
        buffer.setSample (1, i, sine (1500.0, 48000.0, (size_t) i, 0.5));
    }
    chain.updateParameters();
    chain.process (buffer);
    constexpr int lookAhead = selvane::dsp::PeakLimiter::kLatencySamples;
    for (int i = lookAhead; i < 256; ++i)
    {
        ASSERT_NEAR (buffer.getSample (0, i), sine (1000.0, 48000.0, (size_t) (i - lookAhead), 0.5) * 0.5011872f, 1e-6f);
        ASSERT_NEAR (buffer.getSample (1, i), sine (1500.0, 48000.0, (size_t) (i - lookAhead), 0.5) * 0.5011872f, 1e-6f);
    }

    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 4.0f);
        buffer.setSample (1, i, -4.0f);
    }
    chain.process (buffer);
    // The step into the loud stretch rings between samples: the gain makes room for that too.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (buffer.getMagnitude (ch, 0, 256), 0.9660509f);
        EXPECT_GT (buffer.getMagnitude (ch, 0, 256), 0.9660509f * 0.85f);
    }
}

TEST (EffectsChain, NonFiniteParameterValuesFallBackToTheirDefaults)
{
    ChainFixture f;
    f.parameters.set ("limiterEnable", 1.0f);
    f.parameters.set ("limiterCeilingDb", kNaN);
    f.parameters.set ("limiterReleaseMs", std::numeric_limits<float>::infinity());
    f.parameters.set ("outputGain", kNaN);
    auto left = f.tone (100.0, 0.2, 4.0), right = left;
    f.run (left, right);
    EXPECT_NEAR (peakOf (left, 4800), 0.9660509f, 1e-5f);
    EXPECT_TRUE (allFinite (left));
}

TEST (StereoDelay, TimeIsKeptBetweenOneMillisecondAndOneAndAHalfSeconds)
{
    struct Case { float seconds; float samples; };
    for (const auto& c : { Case { 0.0005f, 48.0f }, Case { 2.0f, 72000.0f }, Case { 0.25f, 12000.0f } })
    {
        StereoDelay d;
        d.setTimeSeconds (c.seconds);
        d.prepare (48000.0);
        EXPECT_FLOAT_EQ (d.getTargetTimeSamples(), c.samples) << c.seconds;
    }
}

TEST (StereoDelay, ClearLeavesNothingOfWhatTheLinesHeld)
{
    // An impulse, then zeros: none, one short of a lap of the line (the impulse is still in
    // it), a whole lap and more (it has been written over). Each time the cleared delay holds
    // nothing and plays on as a freshly prepared one does.
    const auto made = [] {
        auto d = std::make_unique<StereoDelay>();
        d->setEnabled (true);
        d->setFeedback (0.0f);
        d->setMix (0.5f);
        d->setTimeSeconds (0.01f);
        d->prepare (48000.0);
        return d;
    };
    const int lap = made()->getLineSize();
    const auto play = [] (StereoDelay& d) {
        std::vector<float> left (1000, 0.0f), right (1000, 0.0f);
        left[0] = 0.8f;
        right[0] = -0.6f;
        d.processBlock (left.data(), right.data(), (int) left.size());
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    const auto fresh = made();
    const auto expected = play (*fresh);

    for (const int zeros : { 0, lap - 1, lap, lap + 500 })
    {
        const auto d = made();
        float left = 1.0f, right = -1.0f;
        d->process (left, right);
        std::vector<float> silentLeft ((size_t) zeros, 0.0f), silentRight = silentLeft;
        d->processBlock (silentLeft.data(), silentRight.data(), zeros);
        d->clear();
        EXPECT_EQ (d->census().nonZero, 0u) << zeros << " zeros";
        EXPECT_EQ (play (*d), expected) << zeros << " zeros";
    }
}

TEST (StereoDelay, InterpolationWrapsAtTheEndOfTheLine)
{
    StereoDelay d;
    d.prepare (48000.0); // write position 0
    std::vector<float> line ((size_t) d.getLineSize());
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = (float) (i % 7);
    // Half a sample behind position 0 lies between the last sample and the first.
    EXPECT_FLOAT_EQ (d.readDelay (line, 0.5f), 0.5f * (line.back() + line.front()));
    EXPECT_FLOAT_EQ (d.readDelay (line, 1.0f), line.back());
}

TEST (EffectsChain, DelayRepeatsAnImpulseAtTheDelayTime)
{
    ChainFixture f;
    f.parameters.set ("delayEnable", 1.0f);
    f.parameters.set ("delayMix", 0.5f);
    f.parameters.set ("delayTimeMs", 100.0f);
    f.parameters.set ("delayFeedback", 0.5f);
    f.restart();
    auto left = f.silence (0.5), right = left;
    left[1000] = right[1000] = 1.0f;
    f.run (left, right);
    EXPECT_NEAR (left[1000], 0.5f, 1e-6f); // the dry half
    EXPECT_NEAR (left[1000 + 4800], 0.5f, 1e-6f); // the wet half, one delay later
    EXPECT_LT (peakOf (left, 1001, 1000 + 4800), 1e-6f);
    EXPECT_GT (std::abs (left[1000 + 9600]), 0.01f); // the fed-back repeat, toned and saturated
}

TEST (EffectsChain, SettingsAreTakenAfterBlocksWithNoChangeAndAtANewRate)
{
    // Blocks with no setting moved pass the setters by: a change after many of them still acts,
    // and a new rate with nothing changed still sets the delay in samples of the new rate.
    ChainFixture f (48000.0, 64);
    auto left = f.tone (440.0, 0.2, 0.25), right = left;
    f.run (left, right);
    EXPECT_GT (peakOf (left, left.size() - 64, left.size()), 0.2f);
    f.parameters.set ("outputGain", -90.0f);
    left = f.tone (440.0, 0.1, 0.25);
    right = left;
    f.run (left, right);
    EXPECT_EQ (peakOf (left, left.size() / 2, left.size()), 0.0f);

    f.parameters.set ("outputGain", 0.0f);
    f.parameters.set ("delayEnable", 1.0f);
    f.parameters.set ("delayMix", 0.5f);
    f.parameters.set ("delayTimeMs", 100.0f);
    f.restart();
    left = f.silence (0.1);
    right = left;
    f.run (left, right); // the settings are taken here, at 48 kHz
    f.sampleRate = 96000.0;
    f.restart();
    left = f.silence (0.3);
    right = left;
    left[1000] = right[1000] = 1.0f;
    f.run (left, right);
    EXPECT_NEAR (left[1000 + 9600], 0.5f, 1e-6f); // 100 ms at 96 kHz
    EXPECT_LT (peakOf (left, 1001, 1000 + 9600), 1e-6f);
}

TEST (EffectsChain, DelayAtFullFeedbackWithALoudInputStaysBounded)
{
    ChainFixture f;
    f.parameters.set ("delayEnable", 1.0f);
    f.parameters.set ("delayMix", 1.0f);
    f.parameters.set ("delayTimeMs", 30.0f);
    f.parameters.set ("delayFeedback", 0.95f);
    f.parameters.set ("delayTone", 20000.0f);
    auto left = f.tone (200.0, 10.0, 2.0), right = f.tone (310.0, 10.0, 2.0);
    f.run (left, right);
    EXPECT_TRUE (allFinite (left));
    EXPECT_LT (peakOf (left), 3.5f);
    EXPECT_LT (peakOf (right), 3.5f);
}

TEST (EffectsChain, PingPongSendsALeftImpulseRightFirstThenLeft)
{
    ChainFixture f;
    f.parameters.set ("delayEnable", 1.0f);
    f.parameters.set ("delayPingPong", 1.0f);
    f.parameters.set ("delayMix", 1.0f);
    f.parameters.set ("delayTimeMs", 50.0f);
    f.parameters.set ("delayFeedback", 0.8f);
    f.restart();
    auto left = f.silence (0.5), right = left;
    left[100] = 1.0f;
    f.run (left, right);
    const size_t echo = 2400;
    EXPECT_NEAR (right[100 + echo], 1.0f, 1e-6f);
    EXPECT_LT (std::abs (left[100 + echo]), 1e-6f);
    EXPECT_GT (peakOf (left, 100 + 2 * echo - 5, 100 + 2 * echo + 5), 0.05f);
    EXPECT_LT (peakOf (right, 100 + echo + 50, 100 + 2 * echo - 50), 1e-3f);
}

TEST (EffectsChain, ReverbOffPassesTheInputAndSwitchingItBackOnBringsBackTheTail)
{
    ChainFixture f;
    f.parameters.set ("reverbEnable", 1.0f);
    f.parameters.set ("reverbMix", 0.5f);
    f.parameters.set ("reverbDecay", 0.9f);
    auto left = f.tone (440.0, 0.5, 0.5), right = left;
    f.run (left, right);
    f.parameters.set ("reverbEnable", 0.0f);
    auto dryL = f.tone (440.0, 0.5, 0.5), dryR = dryL;
    const auto expected = dryL;
    f.run (dryL, dryR);
    for (size_t i = 480; i < expected.size(); ++i) // after the 5 ms switch fade
        ASSERT_EQ (dryL[i], expected[i]);
    f.parameters.set ("reverbEnable", 1.0f);
    auto tailL = f.silence (0.2), tailR = tailL;
    f.run (tailL, tailR);
    EXPECT_GT (peakOf (tailL, 480), 1e-3f);
}

TEST (EffectsChain, ReverbAtMaximumDecayStaysFiniteAndDecaysAtHighRates)
{
    for (double rate : { 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ChainFixture f (rate, 1024);
        f.parameters.set ("reverbEnable", 1.0f);
        f.parameters.set ("reverbMix", 1.0f);
        f.parameters.set ("reverbDecay", 0.95f);
        f.parameters.set ("reverbDamping", 0.0f);
        f.parameters.set ("reverbBandwidth", 1.0f);
        std::mt19937 random (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        auto left = f.silence (20.0), right = left;
        for (size_t i = 0; i < (size_t) rate; ++i)
            left[i] = right[i] = noise (random);
        f.run (left, right);
        ASSERT_TRUE (allFinite (left));
        ASSERT_TRUE (allFinite (right));
        const auto second = (size_t) rate;
        const double early = rmsOf (left, 1 * second, 2 * second);
        const double late = rmsOf (left, 19 * second, 20 * second);
        EXPECT_GT (early, 0.01);
        EXPECT_LT (toDb (late / early), -30.0);
        // Decaying all along, never building up again.
        for (size_t s = 2; s < 20; ++s)
            EXPECT_LT (rmsOf (left, s * second, (s + 1) * second), rmsOf (left, (s - 1) * second, s * second)) << s;
    }
}

TEST (PlateReverb, AtDecayZeroOnlyTheTanksFirstDelaysCarrySound)
{
    PlateReverb reverb;
    reverb.setEnabled (true);
    reverb.setMix (1.0f);
    reverb.setDecay (0.0f);
    reverb.prepare (48000.0);
    float heard = 0.0f;
    for (size_t i = 0; i < 24000; ++i)
    {
        float l = sine (300.0, 48000.0, i, 0.5), r = l;
        reverb.process (l, r);
        heard = std::max (heard, std::abs (l));
    }
    EXPECT_GT (heard, 0.01f);
    // Nothing passes the damping stage, so nothing reaches the second half of either tank.
    for (int t = 0; t < 2; ++t)
    {
        EXPECT_GT (peakOf (reverb.tankLine (t, PlateReverb::firstDelay)), 0.01f);
        EXPECT_EQ (peakOf (reverb.tankLine (t, PlateReverb::modulatedAllpass)), 0.0f);
        EXPECT_EQ (peakOf (reverb.tankLine (t, PlateReverb::secondDelay)), 0.0f);
    }
}

TEST (EffectsChain, CrusherAtSixteenBitsAndFullRateQuantisesEverySample)
{
    ChainFixture f;
    f.parameters.set ("crushEnable", 1.0f);
    f.parameters.set ("crushMix", 1.0f);
    f.parameters.set ("crushBits", 16.0f);
    f.parameters.set ("crushRateHz", 96000.0f);
    auto left = f.tone (997.0, 0.1, 0.7), right = f.tone (1999.0, 0.1, 0.3);
    const auto inL = left, inR = right;
    f.run (left, right);
    for (size_t i = 480; i < left.size(); ++i) // after the 5 ms switch fade
    {
        ASSERT_FLOAT_EQ (left[i], std::round (inL[i] * 32768.0f) / 32768.0f) << i;
        ASSERT_FLOAT_EQ (right[i], std::round (inR[i] * 32768.0f) / 32768.0f) << i;
    }
}

TEST (EffectsChain, CrusherAtFourBitsAndLowRateHoldsFewLevels)
{
    ChainFixture f;
    f.parameters.set ("crushEnable", 1.0f);
    f.parameters.set ("crushMix", 1.0f);
    f.parameters.set ("crushBits", 4.0f);
    f.parameters.set ("crushRateHz", 1000.0f);
    f.restart();
    auto left = f.tone (97.0, 0.5, 0.9), right = left;
    f.run (left, right);
    std::set<float> levels (left.begin() + 480, left.end());
    EXPECT_LE (levels.size(), 17u);
    size_t changes = 0;
    for (size_t i = 481; i < left.size(); ++i)
        changes += left[i] != left[i - 1] ? 1u : 0u;
    EXPECT_LE (changes, (size_t) (0.5 * 1000.0) + 2); // at most one new value per held period
}

TEST (BitCrusher, MixZeroIsBypassedAndLeavesTheGeneratorAlone)
{
    BitCrusher c;
    c.setEnabled (true);
    c.setMix (0.0f);
    c.setJitter (1.0f);
    c.setDither (true);
    c.prepare (48000.0);
    const auto seed = c.getRandomState();
    for (size_t i = 0; i < 1000; ++i)
    {
        float l = sine (100.0, 48000.0, i), r = -l;
        const float inL = l, inR = r;
        c.process (l, r);
        ASSERT_EQ (l, inL);
        ASSERT_EQ (r, inR);
    }
    EXPECT_EQ (c.getRandomState(), seed);
}

TEST (EffectsChain, OutputGainAtMinusNinetyIsSilenceAndJustAboveIsNot)
{
    struct Case { float db; float ratio; };
    for (const auto& c : { Case { -90.0f, 0.0f }, Case { -120.0f, 0.0f }, Case { -89.9f, 3.1989e-5f }, Case { -6.0f, 0.5011872f } })
    {
        ChainFixture f;
        f.parameters.set ("outputGain", c.db);
        f.chain.prepare (48000.0, 512); // start at the gain, no ramp
        auto left = f.tone (300.0, 0.05, 0.8), right = left;
        const auto input = left;
        f.run (left, right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], input[i] * c.ratio, 1e-9f + 1e-4f * std::abs (input[i] * c.ratio)) << c.db;
        }
    }
}

TEST (EffectsChain, LimiterHoldsTheCeilingAndRecoversWithItsReleaseTime)
{
    ChainFixture f;
    f.parameters.set ("limiterEnable", 1.0f);
    f.parameters.set ("limiterCeilingDb", -6.0f);
    f.parameters.set ("limiterReleaseMs", 50.0f);
    auto left = f.tone (150.0, 0.5, 3.0), right = f.tone (95.0, 0.5, 1.0);
    f.run (left, right);
    const float ceiling = std::pow (10.0f, -6.0f / 20.0f); // 0.50119
    EXPECT_LE (peakOf (left), ceiling + 1e-6f);
    EXPECT_LE (peakOf (right), ceiling + 1e-6f);

    // After the loud part, a quiet tone comes back up toward full level: one release time
    // constant closes about 63 % of the gap.
    auto quietL = f.tone (1000.0, 0.3, 0.1), quietR = quietL;
    f.run (quietL, quietR);
    const auto at = [&] (double seconds) { return peakOf (quietL, (size_t) (seconds * 48000.0), (size_t) (seconds * 48000.0) + 48); };
    const float start = at (0.0), afterOne = at (0.05), settled = at (0.29);
    EXPECT_NEAR (settled, 0.1f, 0.002f);
    EXPECT_NEAR ((afterOne - start) / (settled - start), 0.63f, 0.08f);
}

// Blocks that pass through the look-ahead delay alone against one sample at a time: block
// lengths around the delay and the ring, runs of silence (the limiter's silent state), signed
// zeros, a loud sample now and then (which the block's check must see), and the limiter off.
// One block through `blocks` against the same samples stepped one by one through `steps`: the
// same outputs, sign included.
::testing::AssertionResult blockGivesSampleSteps (selvane::dsp::PeakLimiter& blocks, selvane::dsp::PeakLimiter& steps,
                                                  const std::vector<float>& left, const std::vector<float>& right)
{
    auto expectedLeft = left, expectedRight = right, blockLeft = left, blockRight = right;
    for (size_t i = 0; i < left.size(); ++i)
        steps.process (expectedLeft[i], expectedRight[i]);
    blocks.processBlock (blockLeft.data(), blockRight.data(), (int) left.size());
    for (size_t i = 0; i < left.size(); ++i)
        if (std::signbit (blockLeft[i]) != std::signbit (expectedLeft[i]) || blockLeft[i] != expectedLeft[i]
            || blockRight[i] != expectedRight[i])
            return ::testing::AssertionFailure() << "at " << i << ": " << blockLeft[i] << ", " << blockRight[i] << " against "
                                                 << expectedLeft[i] << ", " << expectedRight[i];
    return ::testing::AssertionSuccess();
}

TEST (PeakLimiter, BlocksThroughTheDelayGiveWhatSampleStepsGive)
{
    const int lengths[] { 1, 62, 63, 64, 65, 127, 128, 129, 300, 17, 2, 512 };
    for (const bool on : { true, false })
    {
        selvane::dsp::PeakLimiter blocks, steps;
        for (auto* l : { &blocks, &steps })
        {
            l->prepare (48000.0);
            l->setEnabled (on);
        }
        std::mt19937 random (7);
        std::uniform_real_distribution<float> level (-0.3f, 0.3f);
        for (int round = 0; round < 3; ++round)
            for (const int n : lengths)
            {
                // Every third block is silent but for its first samples, which are -0.
                std::vector<float> left ((size_t) n), right ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    const bool silent = (n + round) % 3 == 0;
                    left[(size_t) i] = silent ? (i < 2 ? -0.0f : 0.0f) : level (random);
                    right[(size_t) i] = silent ? 0.0f : level (random);
                }
                // Now and then one loud sample on the right: the block must not pass it through.
                if ((n + round) % 5 == 1)
                    right[(size_t) (n / 2)] = 2.0f;
                ASSERT_TRUE (blockGivesSampleSteps (blocks, steps, left, right)) << n;
                ASSERT_EQ (blocks.isSilent(), steps.isSilent()) << n;
            }
    }
}

// While it limits, a block gives what sample steps give, bit for bit, gain included: loud passages
// that keep the gain down, steps in and out of them, every block length around the block's own
// chunks and groups of four, overloads that overflow the measure between samples, and non-finite
// input; also with the ceiling moved between blocks.
TEST (PeakLimiter, WhileLimitingBlocksGiveWhatSampleStepsGive)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float level;      // the passage's loudness
        float ceilingDb;  // the ceiling for odd blocks (even blocks keep -0.3)
        float spike;      // put into one sample of every fourth block
    };
    const Case cases[] {
        { "steady overload", 3.0f, -0.3f, 0.0f },
        { "near the ceiling", 0.8f, -3.0f, 0.0f },
        { "huge values", 3.0e38f, -0.3f, -3.4e38f },
        { "non-finite input", 2.0f, -6.0f, nan },
        { "infinite input", 1.5f, -0.3f, -inf },
    };
    const int lengths[] { 1, 3, 4, 5, 63, 64, 65, 130, 7, 256, 2, 129, 512 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selvane::dsp::PeakLimiter blocks, steps;
        for (auto* l : { &blocks, &steps })
            l->prepare (48000.0);
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        int block = 0;
        float lowest = 1.0f;
        for (int round = 0; round < 4; ++round)
            for (const int n : lengths)
            {
                for (auto* l : { &blocks, &steps })
                    l->setCeilingDb (block % 2 == 1 ? c.ceilingDb : -0.3f);
                // Loud passages with quiet gaps, so that the gain falls, releases and rests.
                const bool quiet = block % 6 == 5;
                std::vector<float> left ((size_t) n), right ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = quiet ? 0.01f * noise (random) : c.level * noise (random);
                    right[(size_t) i] = quiet ? 0.0f : c.level * 0.5f * noise (random);
                }
                if (block % 4 == 1)
                    left[(size_t) (n / 2)] = c.spike;
                ASSERT_TRUE (blockGivesSampleSteps (blocks, steps, left, right)) << "block " << block << " of " << n;
                ASSERT_EQ (blocks.getGain(), steps.getGain()) << "block " << block;
                ASSERT_EQ (blocks.isSilent(), steps.isSilent()) << "block " << block;
                lowest = std::min (lowest, steps.getGain());
                ++block;
            }
        // Every case did limit (a gain that never moved would test nothing here).
        EXPECT_LT (lowest, 0.9f);
    }
}

// After a loud passage the gain comes back to unity, whatever the release: near unity its step
// falls under a rounding step, and a gain that stalled there would keep the output a hair low and
// the limiter measuring for good. Then silence counts towards rest, in short blocks as in sample
// steps (the block in which the gain lands must know how long the silence has lasted).
TEST (PeakLimiter, AfterLimitingTheGainComesBackToUnity)
{
    for (const float releaseMs : { 10.0f, 80.0f, 500.0f })
        for (const bool silence : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << releaseMs << " ms, " << (silence ? "silence" : "a quiet tone"));
            selvane::dsp::PeakLimiter blocks, steps;
            for (auto* l : { &blocks, &steps })
            {
                l->prepare (48000.0);
                l->setReleaseMs (releaseMs);
            }
            std::mt19937 random (3);
            std::uniform_real_distribution<float> noise (-3.0f, 3.0f);
            std::vector<float> left (256), right (256);
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = noise (random);
            ASSERT_TRUE (blockGivesSampleSteps (blocks, steps, left, right));
            ASSERT_LT (steps.getGain(), 0.9f);

            left.assign (48, 0.0f);
            right.assign (48, 0.0f);
            int rested = -1;
            for (int block = 0; block < 20000 && rested < 0; ++block)
            {
                for (size_t i = 0; i < left.size() && ! silence; ++i)
                    left[i] = right[i] = 0.3f * std::sin (0.01f * (float) (block * 48 + (int) i));
                ASSERT_TRUE (blockGivesSampleSteps (blocks, steps, left, right)) << "block " << block;
                ASSERT_EQ (blocks.getGain(), steps.getGain()) << "block " << block;
                ASSERT_EQ (blocks.isSilent(), steps.isSilent()) << "block " << block;
                if (silence ? steps.isSilent() : steps.getGain() == 1.0f)
                    rested = block;
            }
            EXPECT_GE (rested, 0) << "gain " << steps.getGain();
        }
}

// A loud sample passed into the delay while the limiter was off, or while the ceiling was higher
// (blocks let through at unity remember what they checked): the first block after the switch must
// clamp it as sample steps do, wherever it sits in the delay and wherever the ring's end falls.
TEST (PeakLimiter, ALoudSampleLeftInTheDelayIsClampedAsSampleStepsClampIt)
{
    struct Case
    {
        const char* name;
        float loud;
        std::function<void (selvane::dsp::PeakLimiter&)> before, after;
    };
    const Case cases[] {
        { "switched on", 1.5f, [] (auto& l) { l.setEnabled (false); }, [] (auto& l) { l.setEnabled (true); } },
        // Under the 0 dB ceiling's check, over the -6 dB ceiling.
        { "ceiling lowered", 0.55f, [] (auto& l) { l.setCeilingDb (0.0f); }, [] (auto& l) { l.setCeilingDb (-6.0f); } },
    };
    for (const auto& c : cases)
        for (const int lead : { 0, 1, 40, 90, 100, 120, 127 })
            for (const int back : { 0, 1, 15, 31, 32, 40, 62 })
            {
                selvane::dsp::PeakLimiter blocks, steps;
                std::vector<float> left (200), right (200);
                const auto play = [&] (int n, int loudAt) {
                    for (int i = 0; i < n; ++i)
                        left[(size_t) i] = right[(size_t) i] = 0.2f * std::sin (0.1f * float (i));
                    if (loudAt >= 0)
                        left[(size_t) loudAt] = c.loud;
                    auto expectedLeft = left, expectedRight = right;
                    for (int i = 0; i < n; ++i)
                        steps.process (expectedLeft[(size_t) i], expectedRight[(size_t) i]);
                    blocks.processBlock (left.data(), right.data(), n);
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << c.name << " " << lead << " " << back << " at " << i;
                        ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << c.name << " " << lead << " " << back << " at " << i;
                    }
                };
                for (auto* l : { &blocks, &steps })
                {
                    l->prepare (48000.0);
                    c.before (*l);
                }
                play (lead, -1);
                play (63, 62 - back);
                for (auto* l : { &blocks, &steps })
                    c.after (*l);
                play (64, -1);
            }
}

TEST (PeakLimiter, SwitchedOffItRecoversSoSwitchingOnAgainStartsNearUnity)
{
    selvane::dsp::PeakLimiter limiter;
    limiter.prepare (48000.0);
    for (int i = 0; i < 100; ++i)
    {
        float l = 10.0f, r = -10.0f;
        limiter.process (l, r);
    }
    EXPECT_LT (limiter.getGain(), 0.1f);
    limiter.setEnabled (false);
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.1f, r = 0.1f;
        limiter.process (l, r);
        if (i >= selvane::dsp::PeakLimiter::kLatencySamples)
            ASSERT_EQ (l, 0.1f); // off means only delayed
    }
    limiter.setEnabled (true);
    float l = 0.1f, r = 0.1f;
    limiter.process (l, r);
    EXPECT_NEAR (l, 0.1f, 1e-4f);
}

TEST (EffectsChain, ANaNBlockLeavesTheNextBlockAsIfItHadBeenSilent)
{
    auto configure = [] (ChainFixture& f) {
        f.parameters.set ("delayEnable", 1.0f);
        f.parameters.set ("delayMix", 0.5f);
        f.parameters.set ("reverbEnable", 1.0f);
        f.parameters.set ("reverbMix", 0.5f);
        f.parameters.set ("crushEnable", 1.0f);
        f.parameters.set ("crushDither", 1.0f);
        f.parameters.set ("crushJitter", 0.5f);
        f.parameters.set ("limiterEnable", 1.0f);
    };
    ChainFixture poisoned, clean;
    configure (poisoned);
    configure (clean);
    auto badL = poisoned.tone (220.0, 0.05, 0.5), badR = badL;
    auto goodL = badL, goodR = badR;
    for (size_t i = 0; i < badL.size(); i += 3)
    {
        badL[i] = kNaN;
        badR[i] = i % 2 == 0 ? std::numeric_limits<float>::infinity() : kNaN;
        goodL[i] = goodR[i] = 0.0f;
    }
    poisoned.run (badL, badR);
    clean.run (goodL, goodR);
    EXPECT_TRUE (allFinite (badL));
    EXPECT_TRUE (allFinite (badR));

    auto nextL = poisoned.tone (330.0, 1.0, 0.5), nextR = nextL;
    auto refL = nextL, refR = nextR;
    poisoned.run (nextL, nextR);
    clean.run (refL, refR);
    EXPECT_TRUE (allFinite (nextL));
    EXPECT_GT (peakOf (nextL), 0.1f);
    for (size_t i = 0; i < nextL.size(); ++i)
        ASSERT_EQ (nextL[i], refL[i]) << i;
}

TEST (EffectsChain, NonFiniteValuesInsideTheDelayAndReverbAreClearedAway)
{
    StereoDelay delay;
    delay.setEnabled (true);
    delay.setMix (0.5f);
    delay.prepare (48000.0);
    PlateReverb reverb;
    reverb.setEnabled (true);
    reverb.setMix (0.5f);
    reverb.prepare (48000.0);
    for (size_t i = 0; i < 48000; ++i)
    {
        float l = i == 100 ? kNaN : sine (200.0, 48000.0, i, 0.5), r = l;
        delay.process (l, r);
        reverb.process (l, r);
        if (i > 100)
        {
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        }
    }
}

TEST (EffectsChain, SamplesMatchIsSymmetricAndRightForNegativeValues)
{
    struct Case { float a, b; bool match; };
    const Case cases[] {
        { 0.5f, 0.5f, true }, { -0.5f, -0.5f, true }, { -1.0f, -1.0000001f, true }, { -1.0000001f, -1.0f, true },
        { -1.0f, 1.0f, false }, { -0.5f, -0.6f, false }, { 0.0f, 1.0e-7f, true }, { 0.0f, 1.0e-3f, false },
        { -100.0f, -100.00001f, true }, { -100.0f, -100.01f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EffectsChain::samplesMatch (c.a, c.b), c.match) << c.a << " vs " << c.b;
}

TEST (EffectsChain, MonoBufferPassesEqualSidesUnchangedAndFoldsDifferentOnes)
{
    ChainFixture mono, stereo;
    for (auto* f : { &mono, &stereo })
    {
        f->parameters.set ("reverbMix", 0.4f);
        f->parameters.set ("reverbPredelayMs", 0.0f);
    }
    juce::AudioBuffer<float> buffer (1, 512);
    const auto input = mono.tone (500.0, 512.0 / 48000.0, 0.5);

    // Effects off: both sides stay equal, the mono channel comes out as it went in.
    std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
    mono.chain.updateParameters();
    mono.chain.process (buffer);
    constexpr int lookAhead = selvane::dsp::PeakLimiter::kLatencySamples;
    for (int i = lookAhead; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input[(size_t) (i - lookAhead)]);

    // Reverb on: once its tail makes the sides differ, each block is (L + R) x 0.7071 of
    // what a stereo chain that heard the same gives.
    auto refL = input, refR = input;
    stereo.runDelayed (refL, refR);
    mono.parameters.set ("reverbEnable", 1.0f);
    stereo.parameters.set ("reverbEnable", 1.0f);
    const auto later = mono.tone (700.0, 1.0, 0.5);
    refL = later;
    refR = later;
    stereo.runDelayed (refL, refR);
    for (size_t start = 0; start + 512 <= later.size(); start += 512)
    {
        std::copy_n (later.begin() + (long) start, 512, buffer.getWritePointer (0));
        mono.chain.updateParameters();
        mono.chain.process (buffer);
        if (start < 9600) // the tail arrives and the fold glides in
            continue;
        for (int i = 0; i < 512; ++i)
        {
            const size_t at = start + (size_t) i;
            ASSERT_NEAR (buffer.getSample (0, i), (refL[at] + refR[at]) * 0.70710678f, 1e-6f) << at;
        }
    }
}

TEST (EffectsChain, SixtySecondsOfSilenceAfterATailHoldNoSubnormalsAndEndInTrueSilence)
{
    // The crusher's dither stops with the sound, so its tail ends in exact zeros too.
    struct Case { float dither, bits, jitter, mix; };
    for (const auto& c : { Case { 0, 12, 0, 0.5f }, Case { 1, 12, 0, 0.5f }, Case { 1, 8, 0.6f, 1 }, Case { 1, 16, 0, 1 } })
    {
        SCOPED_TRACE ("dither " + std::to_string (c.dither) + ", " + std::to_string (c.bits) + " bits");
        ChainFixture f (44100.0, 512);
        f.parameters.set ("delayEnable", 1.0f);
        f.parameters.set ("delayFeedback", 0.4f);
        f.parameters.set ("reverbEnable", 1.0f);
        f.parameters.set ("reverbDecay", 0.6f);
        f.parameters.set ("crushEnable", 1.0f);
        f.parameters.set ("crushDither", c.dither);
        f.parameters.set ("crushBits", c.bits);
        f.parameters.set ("crushJitter", c.jitter);
        f.parameters.set ("crushMix", c.mix);
        f.parameters.set ("limiterEnable", 1.0f);
        auto left = f.tone (180.0, 1.0, 0.8), right = f.tone (240.0, 1.0, 0.8);
        f.run (left, right);
        // In pieces, looking inside the lines as the tail dies away: no state value ever
        // lingers in the subnormal range, and at the end every line holds exact zeros.
        std::vector<float> quietL, quietR;
        for (int piece = 0; piece < 12; ++piece)
        {
            auto l = f.silence (5.0), r = l;
            f.run (l, r);
            quietL.insert (quietL.end(), l.begin(), l.end());
            quietR.insert (quietR.end(), r.begin(), r.end());
            EXPECT_EQ (f.chain.tailCensus().subnormal, 0u) << "after " << 5 * (piece + 1) << " s";
        }
        EXPECT_EQ (f.chain.tailCensus().nonZero, 0u);
        size_t subnormals = 0;
        for (size_t i = 0; i < quietL.size(); ++i)
            subnormals += (isSubnormal (quietL[i]) ? 1u : 0u) + (isSubnormal (quietR[i]) ? 1u : 0u);
        EXPECT_EQ (subnormals, 0u);
        EXPECT_GT (peakOf (quietL, 0, 44100), 1e-3f); // there was a tail
        EXPECT_EQ (peakOf (quietL, quietL.size() - 44100), 0.0f);
        EXPECT_EQ (peakOf (quietR, quietR.size() - 44100), 0.0f);
    }
}

TEST (BitCrusher, DitherRunsWhileTheInputIsAboveTheSilenceFloorAndNotAfter)
{
    BitCrusher c;
    c.setEnabled (true);
    c.setMix (1.0f);
    c.setBits (8.0f);
    c.setRateHz (48000.0f);
    c.setDither (true);
    c.prepare (48000.0);
    // A quiet tone still gets dither, also at its zero crossings: it does not quantise to the
    // plain rounding of its input.
    int dithered = 0;
    for (size_t i = 0; i < 4800; ++i)
    {
        float l = sine (50.0, 48000.0, i, 0.001), r = l;
        const float plain = std::round (l * 128.0f) / 128.0f;
        c.process (l, r);
        dithered += l != plain ? 1 : 0;
    }
    EXPECT_GT (dithered, 100);
    // Below the floor, and after the level falls back, exact zeros.
    for (int i = 0; i < 48000; ++i)
    {
        float l = 1.0e-6f, r = -1.0e-6f;
        c.process (l, r);
        if (i > 24000)
        {
            ASSERT_EQ (l, 0.0f) << i;
            ASSERT_EQ (r, 0.0f) << i;
        }
    }
}

TEST (EffectsChain, SwitchingEffectsOnAndOffMidToneMakesNoStep)
{
    ChainFixture f;
    f.parameters.set ("delayMix", 0.8f);
    f.parameters.set ("reverbMix", 0.8f);
    f.parameters.set ("crushMix", 1.0f);
    f.parameters.set ("crushBits", 12.0f);
    auto left = f.tone (150.0, 0.1, 0.5), right = left;
    f.run (left, right);
    const float steady = largestStep (left);
    for (const char* id : { "delayEnable", "reverbEnable", "crushEnable" })
        for (float on : { 1.0f, 0.0f })
        {
            f.parameters.set (id, on);
            auto l = f.tone (150.0, 0.1, 0.5), r = l;
            f.run (l, r);
            EXPECT_LT (largestStep (l, 1, 2400), steady + 0.02f) << id << " -> " << on;
        }
}

TEST (EffectsChain, ProcessingAllocatesNothingWhateverTheBlock)
{
    ChainFixture f (48000.0, 256);
    for (const char* id : { "delayEnable", "reverbEnable", "crushEnable", "limiterEnable", "crushDither", "delayPingPong" })
        f.parameters.set (id, 1.0f);
    juce::AudioBuffer<float> stereo (2, 4096), mono (1, 4096);
    selvane::testing::ScopedAllocationCounter allocations;
    for (int block : { 1, 256, 4096 })
    {
        stereo.setSize (2, block, false, false, true);
        mono.setSize (1, block, false, false, true);
        for (int i = 0; i < block; ++i)
        {
            stereo.setSample (0, i, 0.3f);
            stereo.setSample (1, i, -0.3f);
            mono.setSample (0, i, 0.3f);
        }
        f.chain.updateParameters();
        f.chain.process (stereo);
        f.chain.process (mono);
    }
    f.chain.reset();
    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace

namespace
{
TEST (EffectsChain, TheOutputStageGivesWhatTheLimiterGivesSampleBySample)
{
    // Blocks that stay under the ceiling pass the limiter by; the samples must come out as the
    // gain and limiter give them one by one, whichever sample first reaches the ceiling.
    constexpr float kCeilingDb = -6.0f;
    const float ceiling = std::pow (10.0f, kCeilingDb / 20.0f);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float gainDb;
        int at;      // the sample that differs, in the third block of 64
        float value; // its value there
    };
    const Case cases[] {
        { "all under", 0.0f, -1, 0.0f },
        { "one exactly at the ceiling", 0.0f, 10, ceiling },
        { "one a step past it", 0.0f, 10, std::nextafter (ceiling, 1.0f) },
        { "one past it at the block's end", 0.0f, 63, -0.9f },
        { "a NaN", 0.0f, 5, std::nanf ("") },
        { "an infinity", 0.0f, 0, -inf },
        { "past it only after the gain", 6.0f, 20, 0.4f },
        { "under it only after the gain", -12.0f, 20, 1.5f },
    };
    for (const auto& c : cases)
    {
        ChainFixture f (48000.0, 64);
        f.parameters.set ("limiterEnable", 1.0f);
        f.parameters.set ("limiterCeilingDb", kCeilingDb);
        f.parameters.set ("outputGain", c.gainDb);
        f.restart();
        std::vector<float> left (64 * 6), right (left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.3f * std::sin (0.05f * (float) i);
            right[i] = 0.2f * std::cos (0.07f * (float) i);
        }
        if (c.at >= 0)
            left[(size_t) (128 + c.at)] = c.value;

        selvane::dsp::PeakLimiter limiter;
        limiter.prepare (48000.0);
        limiter.setCeilingDb (kCeilingDb);
        const float g = c.gainDb <= -90.0f ? 0.0f : std::pow (10.0f, c.gainDb / 20.0f);
        std::vector<float> expectedLeft (left.size()), expectedRight (left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            float l = (std::isfinite (left[i]) ? left[i] : 0.0f) * g;
            float r = (std::isfinite (right[i]) ? right[i] : 0.0f) * g;
            limiter.process (l, r);
            expectedLeft[i] = std::isfinite (l) ? l : 0.0f;
            expectedRight[i] = std::isfinite (r) ? r : 0.0f;
        }

        f.runDelayed (left, right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], expectedLeft[i]) << c.what << " at " << i;
            ASSERT_EQ (right[i], expectedRight[i]) << c.what << " at " << i;
        }
    }
}
} // namespace
