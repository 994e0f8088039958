// The effects that run left and right side by side in vector lanes give, bit for bit, what each
// channel alone gives: the lane helpers against the scalar functions they copy, the paired
// modulation effect and post EQ against one block per channel, and the reverb and delay against
// the scalar code they replaced (kept here as the reference).
#include "dsp/FastMath.h"
#include "dsp/FloatLanes.h"
#include "dsp/ModFx.h"
#include "dsp/PlateReverb.h"
#include "dsp/PostEq.h"
#include "dsp/StereoDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
using namespace selvane::dsp;

std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float floatOf (std::uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// Same bits, or both NaN.
::testing::AssertionResult sameSample (float expected, float actual)
{
    if (bitsOf (expected) == bitsOf (actual) || (std::isnan (expected) && std::isnan (actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << " got " << actual;
}

TEST (FloatLanes, EachLaneGivesTheScalarFunctionsBits)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values { 0.0f, -0.0f, 1.0e-16f, -1.0e-16f, 1.0e-15f, 0.3f, -0.3f, 0.5f, -0.5f, 1.0f,
                                      -1.0f, 2.5f, -2.5f, -3.0f, 4.99f, 5.0f, -5.0f, 7.25f, -1234.5f, 8191.75f,
                                      -8191.75f, 1.0e30f, -1.0e30f, inf, -inf, nan };
    for (float v : values)
    {
        const FloatLanes lanes { v, -v, v * 0.5f, 0.0f };
        for (int k = 0; k < 3; ++k)
        {
            const float x = lanes[k];
            SCOPED_TRACE (x);
            EXPECT_TRUE (sameSample (flushTiny (x), flushTiny (lanes)[k]));
            EXPECT_TRUE (sameSample (std::abs (x), absLanes (lanes)[k]));
            EXPECT_TRUE (sameSample (std::clamp (x, -5.0f, 5.0f), clampLanes (lanes, -5.0f, 5.0f)[k]));
            EXPECT_TRUE (sameSample (fastTanh (x), fastTanh (lanes)[k]));
            EXPECT_TRUE (sameSample (std::max (x, 0.25f), maxLanes (lanes, floatLanes (0.25f))[k]));
            if (std::abs (x) <= 0.8f)
            {
                EXPECT_TRUE (sameSample (tanNearZero (x), tanNearZero (lanes)[k]));
            }
            // The delay reads floor positions within the int range, never at -0.
            if (std::abs (x) < 1.0e9f && bitsOf (x) != bitsOf (-0.0f))
            {
                EXPECT_TRUE (sameSample (std::floor (x), floorLanes (lanes)[k]));
            }
        }
        EXPECT_TRUE (sameSample (lanes[1], swapLeftRight (lanes)[0]));
        EXPECT_TRUE (sameSample (lanes[0], swapLeftRight (lanes)[1]));
    }
}

// Up to kTanhUnclampedBound the saturator's rational part alone is fastTanh() bit for bit, so a
// loop may leave both clamps off its chain there. Every 251st float up to the bound and the last
// 20 000 below it (an odd function: -x gives the negated bits), both signs, in lanes too; past
// the bound the output clamp is needed.
TEST (FloatLanes, TheSaturatorNeedsNoClampUpToItsBound)
{
    const auto check = [] (float x) {
        for (const float v : { x, -x })
        {
            if (! (bitsOf (fastTanhRational (v)) == bitsOf (fastTanh (v))
                   && bitsOf (fastTanhRational (floatLanes (v))[0]) == bitsOf (fastTanh (v))))
                return ::testing::AssertionFailure() << "at " << v;
        }
        return ::testing::AssertionSuccess();
    };
    const std::uint32_t bound = bitsOf (kTanhUnclampedBound);
    for (std::uint32_t b = 0; b <= bound; b += 251)
        ASSERT_TRUE (check (floatOf (b)));
    for (std::uint32_t b = bound - 20000; b <= bound; ++b)
        ASSERT_TRUE (check (floatOf (b)));
    // Past the bound the rational part does go above 1 before 5 (at 4.9715118 with GCC; a float
    // or so later with clang), and there the clamp holds the output at 1.
    std::uint32_t b = bound + 1;
    while (floatOf (b) < 5.0f && fastTanhRational (floatOf (b)) <= 1.0f)
        ++b;
    const float firstPastOne = floatOf (b);
    ASSERT_LT (firstPastOne, 5.0f);
    EXPECT_GT (fastTanhRational (firstPastOne), 1.0f);
    EXPECT_EQ (fastTanh (firstPastOne), 1.0f);
}

// A stereo test signal: two different tones with noise, a silent stretch, then a burst.
struct StereoSignal
{
    std::vector<float> left, right;

    explicit StereoSignal (int n, unsigned seed = 5)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        for (int i = 0; i < n; ++i)
        {
            const bool quiet = i > n / 2 && i < n / 2 + 12000;
            const float l = quiet ? 0.0f : 0.6f * std::sin (0.031f * (float) i) + noise (random);
            const float r = quiet ? 0.0f : 0.5f * std::sin (0.047f * (float) i + 1.0f) + noise (random);
            left.push_back (l);
            right.push_back (r);
        }
    }
};

// Three noise bursts, the right side silent in the second, each followed by `silence` samples
// (long enough for an effect's lines to empty), and one huge sample at `huge` that overflows inside.
StereoSignal bursts (unsigned seed, int burstLength, int silence, size_t huge)
{
    StereoSignal s (0);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    for (int burst = 0; burst < 3; ++burst)
    {
        for (int i = 0; i < burstLength; ++i)
        {
            s.left.push_back (noise (random));
            s.right.push_back (burst == 1 ? 0.0f : noise (random));
        }
        s.left.resize (s.left.size() + (size_t) silence, 0.0f);
        s.right.resize (s.right.size() + (size_t) silence, 0.0f);
    }
    s.left[huge] = s.right[huge] = 3.0e38f;
    return s;
}

// A block path's output against the sample-by-sample path's, bit for bit.
void expectSameSamples (const std::vector<float>& expectedLeft, const std::vector<float>& expectedRight,
                        const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t i = 0; i < expectedLeft.size(); ++i)
    {
        ASSERT_TRUE (sameSample (expectedLeft[i], left[i])) << i;
        ASSERT_TRUE (sameSample (expectedRight[i], right[i])) << i;
    }
}

TEST (ModFx, ThePairedEffectIsEachChannelsOwnEffectBitForBit)
{
    constexpr float kRightPhase = 1.5707964f;
    for (int mode : { ModFx::chorus, ModFx::flanger, ModFx::phaser })
    {
        SCOPED_TRACE (mode);
        ModFx left, right, pair;
        for (auto* fx : { &left, &right, &pair })
        {
            fx->setEnabled (true);
            fx->setMode (mode);
            fx->setRate (7.5f);
            fx->setDepth (0.9f);
            fx->setFeedback (0.8f);
            fx->setMix (0.7f);
            fx->prepare (48000.0);
        }
        right.setPhaseOffset (kRightPhase);
        pair.setPhaseOffsets (0.0f, kRightPhase);

        const StereoSignal in (48000);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            // Settings move, the mode switches through its fade, and the effect goes off and on.
            for (auto* fx : { &left, &right, &pair })
            {
                if (i % 4096 == 0)
                {
                    fx->setDepth (0.2f + 0.1f * (float) (i / 4096 % 8));
                    fx->setRate (0.3f + (float) (i / 4096 % 5));
                }
                if (i == 20000)
                    fx->setMode ((mode + 1) % 3);
                if (i == 30000)
                    fx->setMode (mode);
                fx->setEnabled (i < 36000 || i > 38000);
            }
            float l = in.left[i], r = in.right[i];
            const float expectedLeft = left.process (l);
            const float expectedRight = right.process (r);
            pair.processPair (l, r);
            ASSERT_TRUE (sameSample (expectedLeft, l)) << i;
            ASSERT_TRUE (sameSample (expectedRight, r)) << i;
            ASSERT_TRUE (sameSample (left.getPeak(), pair.getPeak (0))) << i;
            ASSERT_TRUE (sameSample (right.getPeak(), pair.getPeak (1))) << i;
        }
    }
}

TEST (PostEq, ThePairedEqIsEachChannelsOwnEqBitForBit)
{
    PostEq left, right, pair;
    for (auto* eq : { &left, &right, &pair })
    {
        eq->setEnabled (true);
        eq->setTilt (6.0f);
        eq->setNotchFrequency (900.0f);
        eq->setNotchDepth (0.8f);
        eq->prepare (48000.0);
    }
    const StereoSignal in (24000);
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        // Tilt and notch move, then the EQ fades out, is bypassed, and fades back in.
        for (auto* eq : { &left, &right, &pair })
        {
            eq->setTilt (-12.0f + 24.0f * (float) (i % 3000) / 3000.0f);
            eq->setNotchFrequency (200.0f + (float) (i % 5000));
            eq->setEnabled (i < 9000 || i > 12000);
        }
        float l = in.left[i], r = in.right[i];
        const float expectedLeft = left.process (l);
        const float expectedRight = right.process (r);
        pair.processPair (l, r);
        ASSERT_TRUE (sameSample (expectedLeft, l)) << i;
        ASSERT_TRUE (sameSample (expectedRight, r)) << i;
    }
}

// A block of the paired effect or EQ gives what its samples one by one give: settings move, the
// block switches mode and fades out and in again at block starts, over blocks of many lengths.
template <typename Effect, typename Configure, typename Move>
void expectBlocksMatchSamples (Configure configure, Move move)
{
    Effect each, block;
    for (auto* e : { &each, &block })
        configure (*e);
    const StereoSignal in (48000);
    std::vector<float> left = in.left, right = in.right;
    const int lengths[] { 1, 7, 64, 333, 512, 2 };
    int step = 0;
    for (size_t start = 0; start < in.left.size(); ++step)
    {
        const auto count = std::min ((size_t) lengths[step % 6], in.left.size() - start);
        for (auto* e : { &each, &block })
            move (*e, start, step);
        block.processPairBlock (left.data() + start, right.data() + start, (int) count);
        for (size_t i = start; i < start + count; ++i)
        {
            float l = in.left[i], r = in.right[i];
            each.processPair (l, r);
            ASSERT_TRUE (sameSample (l, left[i])) << "sample " << i;
            ASSERT_TRUE (sameSample (r, right[i])) << "sample " << i;
        }
        // The peak follower tells the voice when a tail has ended: it must follow too.
        if constexpr (std::is_same_v<Effect, ModFx>)
            for (int channel : { 0, 1 })
                ASSERT_TRUE (sameSample (each.getPeak (channel), block.getPeak (channel))) << "channel " << channel << " after " << start;
        start += count;
    }
}

TEST (ModFx, ABlockGivesWhatSampleBySampleGives)
{
    for (int mode : { ModFx::chorus, ModFx::flanger, ModFx::phaser })
    {
        SCOPED_TRACE (mode);
        expectBlocksMatchSamples<ModFx> (
            [mode] (ModFx& fx) {
                fx.setEnabled (true);
                fx.setMode (mode);
                fx.setFeedback (0.8f);
                fx.setMix (0.7f);
                fx.prepare (48000.0);
                fx.setPhaseOffsets (0.0f, 1.5707964f);
            },
            [mode] (ModFx& fx, size_t start, int step) {
                fx.setDepth (0.2f + 0.1f * (float) (step % 8));
                fx.setRate (0.3f + (float) (step % 5));
                fx.setMode (start > 20000 && start < 30000 ? (mode + 1) % 3 : mode);
                fx.setEnabled (start < 36000 || start > 38000);
            });
    }
}

TEST (PostEq, ABlockGivesWhatSampleBySampleGives)
{
    expectBlocksMatchSamples<PostEq> (
        [] (PostEq& eq) {
            eq.setEnabled (true);
            eq.setNotchDepth (0.8f);
            eq.prepare (48000.0);
        },
        [] (PostEq& eq, size_t start, int step) {
            eq.setTilt (-12.0f + 3.0f * (float) (step % 9));
            eq.setNotchFrequency (200.0f + (float) (start % 5000));
            eq.setNotchDepth (step % 7 == 3 ? 0.0f : 0.8f);
            eq.setEnabled (start < 9000 || start > 12000);
        });
}

//==============================================================================
// The reverb as it ran one tank at a time.
class ReferencePlate
{
public:
    explicit ReferencePlate (double rate)
    {
        sampleRate = rate;
        scale = static_cast<float> (rate / 29761.0);
        const int predelaySize = nextPowerOfTwo (static_cast<int> (std::ceil (4.0 + 0.2 * rate)));
        predelay.assign ((size_t) predelaySize, 0.0f);
        predelayMask = predelaySize - 1;
        predelayCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.03 * rate)));
        const int lengths[4] { 142, 107, 379, 277 };
        const float coefficients[4] { 0.75f, 0.75f, 0.625f, 0.625f };
        for (int i = 0; i < 4; ++i)
            diffusers[i].prepare (scaled (lengths[i]), 4, coefficients[i]);
        depthSamples = 8.0f * scale;
        const int swingRoom = std::max (32, static_cast<int> (std::ceil (depthSamples)) + 4);
        const int left[4] { 672, 4453, 1800, 3720 }, right[4] { 908, 4217, 2656, 3163 };
        for (int i = 0; i < 4; ++i)
        {
            tanks[0].stages[i].prepare (scaled (left[i]), i == 2 ? swingRoom : 4, -0.7f);
            tanks[1].stages[i].prepare (scaled (right[i]), i == 2 ? swingRoom : 4, -0.7f);
        }
        lfo.setStep (6.283185307179586 / rate);
        lfo.restart();
        lfo.advance();
    }

    void set (float decayAmount, float dampingAmount, float bandwidthAmount, float predelaySeconds)
    {
        decay = decayAmount;
        for (auto& t : tanks)
            t.stages[2].coefficient = std::clamp (0.5f * decay + 0.25f, 0.25f, 0.5f);
        dampingCoefficient = 1.0f - 0.95f * dampingAmount;
        bandwidthCoefficient = 0.995f * bandwidthAmount + 0.005f;
        predelayTarget = static_cast<float> (std::floor (sampleRate * predelaySeconds));
    }

    // Wet left and right for one input sample (enabled, full mix).
    void process (float in, float& wetL, float& wetR)
    {
        predelay[(size_t) predelayWrite] = in;
        predelayCurrent += (predelayTarget - predelayCurrent) * predelayCoefficient;
        const float pos = (float) predelayWrite - predelayCurrent;
        const float floorPos = std::floor (pos);
        const int i = (int) floorPos & predelayMask;
        const float older = predelay[(size_t) i], newer = predelay[(size_t) ((i + 1) & predelayMask)];
        const float predelayed = older + (newer - older) * (pos - floorPos);
        predelayWrite = (predelayWrite + 1) & predelayMask;
        bandwidthState = flushTiny (bandwidthState + (predelayed - bandwidthState) * bandwidthCoefficient);
        float x = bandwidthState;
        for (auto& d : diffusers)
            x = d.allpass (x);

        const float lfoSin = lfo.sine(), lfoCos = lfo.cosine();
        lfo.advance();
        const float modLeft = lfoSin * depthSamples;
        const float modRight = (lfoSin * -0.49965779f + lfoCos * 0.86622289f) * depthSamples;
        const float a = tanks[0].process (flushTiny (x + decay * crossToLeft), decay, dampingCoefficient, modLeft);
        const float b = tanks[1].process (flushTiny (x + decay * crossToRight), decay, dampingCoefficient, modRight);
        crossToRight = flushTiny (a * decay);
        crossToLeft = flushTiny (b * decay);

        struct Tap { int tank, stage, length; float sign; };
        const Tap left[7] { { 1, 1, 266, 1.0f }, { 1, 1, 2974, 1.0f }, { 1, 2, 1913, -1.0f }, { 1, 3, 1996, 1.0f },
                            { 0, 1, 1990, -1.0f }, { 0, 2, 187, -1.0f }, { 0, 3, 1066, -1.0f } };
        const Tap right[7] { { 0, 1, 353, 1.0f }, { 0, 1, 3627, 1.0f }, { 0, 2, 1228, -1.0f }, { 0, 3, 2673, 1.0f },
                             { 1, 1, 2111, -1.0f }, { 1, 2, 335, -1.0f }, { 1, 3, 121, -1.0f } };
        wetL = wetR = 0.0f;
        for (int t = 0; t < 7; ++t)
        {
            wetL += left[t].sign * tanks[left[t].tank].stages[left[t].stage].readBack (scaled (left[t].length));
            wetR += right[t].sign * tanks[right[t].tank].stages[right[t].stage].readBack (scaled (right[t].length));
        }
    }

private:
    struct Line
    {
        void prepare (int delay, int headroom, float k)
        {
            length = std::max (1, delay);
            const int size = nextPowerOfTwo (length + headroom);
            buffer.assign ((size_t) size, 0.0f);
            mask = size - 1;
            coefficient = k;
        }
        float readBack (int n) const { return buffer[(size_t) ((writeIndex - n) & mask)]; }
        void write (float v)
        {
            buffer[(size_t) writeIndex] = v;
            writeIndex = (writeIndex + 1) & mask;
        }
        float allpass (float x)
        {
            const float f = readBack (length);
            const float v = flushTiny (x - coefficient * f);
            write (v);
            return coefficient * v + f;
        }
        float delay (float x)
        {
            write (x);
            return readBack (length);
        }
        std::vector<float> buffer;
        int mask = 0, length = 1, writeIndex = 0;
        float coefficient = 0.5f;
    };
    struct Tank
    {
        float process (float x, float decay, float dampingCoefficient, float modulation)
        {
            float y = stages[0].allpass (x);
            const float t = stages[1].delay (flushTiny (y));
            damping = flushTiny (damping + (t - damping) * dampingCoefficient);
            auto& s = stages[2];
            const float pos = (float) s.writeIndex - ((float) s.length + modulation);
            const float floorPos = std::floor (pos);
            const int i = (int) floorPos & s.mask;
            const float older = s.buffer[(size_t) i], newer = s.buffer[(size_t) ((i + 1) & s.mask)];
            const float f = older + (newer - older) * (pos - floorPos);
            const float v = flushTiny (damping * decay - s.coefficient * f);
            s.write (v);
            y = s.coefficient * v + f;
            return stages[3].delay (flushTiny (y));
        }
        Line stages[4];
        float damping = 0.0f;
    };
    int scaled (int length) const { return std::max (1, (int) std::round (scale * (float) length)); }

    double sampleRate;
    float scale;
    std::vector<float> predelay;
    int predelayMask = 0, predelayWrite = 0;
    float predelayCoefficient = 0.0f, predelayTarget = 0.0f, predelayCurrent = 0.0f;
    float bandwidthState = 0.0f, bandwidthCoefficient = 0.7f, dampingCoefficient = 0.6f, decay = 0.6f;
    Line diffusers[4];
    Tank tanks[2];
    selvane::dsp::FourStepPhasor lfo;
    float depthSamples = 8.0f;
    float crossToLeft = 0.0f, crossToRight = 0.0f;
};

TEST (PlateReverb, TheTanksSideBySideGiveWhatTheyGaveOneAtATime)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        PlateReverb reverb;
        reverb.setEnabled (true);
        reverb.setMix (1.0f);
        reverb.setPredelaySeconds (0.0f);
        reverb.setDecay (0.85f);
        reverb.setDamping (0.3f);
        reverb.setBandwidth (0.9f);
        reverb.prepare (rate);
        ReferencePlate reference (rate);
        reference.set (0.85f, 0.3f, 0.9f, 0.0f);

        const StereoSignal in ((int) rate);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            if (i == in.left.size() / 4) // the predelay glides and the tail changes
            {
                reverb.setPredelaySeconds (0.037f);
                reverb.setDecay (0.95f);
                reverb.setDamping (0.8f);
                reference.set (0.95f, 0.8f, 0.9f, 0.037f);
            }
            float l = in.left[i], r = in.right[i];
            float expectedLeft, expectedRight;
            reference.process ((l + r) * 0.5f, expectedLeft, expectedRight);
            reverb.process (l, r);
            ASSERT_TRUE (sameSample (0.6f * expectedLeft * 1.0f + in.left[i] * 0.0f, l)) << i;
            ASSERT_TRUE (sameSample (0.6f * expectedRight * 1.0f + in.right[i] * 0.0f, r)) << i;
        }
    }
}

TEST (PlateReverb, ABlockGivesWhatSampleBySampleGives)
{
    // Bursts with silences long enough for the lines to empty (the reverb passes those samples
    // by), a huge sample that overflows inside (the reverb clears), blocks of odd sizes, and the
    // predelay moved while sound is in its line (it glides between samples, longer and then
    // shorter than a block).
    constexpr double kRate = 48000.0;
    const auto [left, right] = bursts (9, 6000, 150000, 70000);

    for (float decay : { 0.0f, 0.9f })
    {
        SCOPED_TRACE (decay);
        PlateReverb bySample, byBlock;
        for (auto* r : { &bySample, &byBlock })
        {
            r->setEnabled (true);
            r->setMix (0.6f);
            r->setDecay (decay);
            r->setPredelaySeconds (0.011f);
            r->prepare (kRate);
        }
        auto expectedLeft = left, expectedRight = right;
        bool rested = false;
        // Settings by position in the signal: {from sample, predelay in seconds}.
        const std::pair<size_t, float> predelays[] { { 157000, 0.0371f }, { 314000, 0.0f } };
        const auto movePredelay = [&predelays] (PlateReverb& reverb, size_t i) {
            for (const auto& [from, seconds] : predelays)
                if (from == i)
                    reverb.setPredelaySeconds (seconds);
        };
        for (size_t i = 0; i < left.size(); ++i)
        {
            if (i == 200000)
                bySample.setEnabled (false); // fades out while the tail keeps ringing
            movePredelay (bySample, i);
            bySample.process (expectedLeft[i], expectedRight[i]);
            rested = rested || bySample.isResting();
        }
        if (decay == 0.0f)
        {
            EXPECT_TRUE (rested) << "the lines emptied between bursts";
        }
        auto blockLeft = left, blockRight = right;
        const int sizes[] { 1, 3, 64, 65, 100, 512, 7, 200 };
        for (size_t start = 0, k = 0; start < left.size(); ++k)
        {
            size_t n = std::min ((size_t) sizes[k % std::size (sizes)], left.size() - start);
            for (const auto& [from, seconds] : predelays) // blocks end where the predelay moves
                if (from > start && from < start + n)
                    n = from - start;
            movePredelay (byBlock, start);
            if (start <= 200000 && start + n > 200000) // switch at the same sample
            {
                const size_t before = 200000 - start;
                byBlock.processBlock (&blockLeft[start], &blockRight[start], (int) before);
                byBlock.setEnabled (false);
                byBlock.processBlock (&blockLeft[start + before], &blockRight[start + before], (int) (n - before));
            }
            else
                byBlock.processBlock (&blockLeft[start], &blockRight[start], (int) n);
            start += n;
        }
        expectSameSamples (expectedLeft, expectedRight, blockLeft, blockRight);
        EXPECT_EQ (bySample.isResting(), byBlock.isResting());
    }
}

TEST (StereoDelay, BothLinesSideBySideGiveWhatEachGaveAlone)
{
    for (bool pingPong : { false, true })
    {
        SCOPED_TRACE (pingPong);
        StereoDelay delay;
        delay.setEnabled (true);
        delay.setMix (1.0f);
        delay.setFeedback (0.9f);
        delay.setTone (3000.0f);
        delay.setTimeSeconds (0.0113f);
        delay.setPingPong (pingPong);
        delay.prepare (48000.0);

        // The scalar path: one read, tone low-pass, high-pass and saturator per line.
        const int size = delay.getLineSize();
        std::vector<float> lines[2] { std::vector<float> ((size_t) size), std::vector<float> ((size_t) size) };
        float tone[2] {}, x1[2] {}, y1[2] {};
        const float toneK = static_cast<float> (1.0 - std::exp (-6.283185307179586 * 3000.0 / 48000.0));
        const float highPassK = static_cast<float> (std::exp (-6.283185307179586 * 120.0 / 48000.0));
        const float timeK = static_cast<float> (1.0 - std::exp (-1.0 / (0.03 * 48000.0)));
        float time = delay.getTargetTimeSamples(), target = time;
        int write = 0;

        const StereoSignal in (48000);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            if (i == 10000) // the time glides to a new length
            {
                delay.setTimeSeconds (0.0271f);
                target = delay.getTargetTimeSamples();
            }
            const float input[2] { in.left[i], in.right[i] };
            time += (target - time) * timeK;
            float d[2], w[2];
            for (int c = 0; c < 2; ++c)
            {
                d[c] = delay.readDelay (lines[c], time);
                tone[c] = flushTiny (tone[c] + (d[c] - tone[c]) * toneK);
                const float h = flushTiny ((tone[c] + y1[c] - x1[c]) * highPassK);
                x1[c] = tone[c];
                y1[c] = h;
                w[c] = flushTiny (0.9f * fastTanh (h) + 1.0f * input[c]);
            }
            lines[0][(size_t) write] = pingPong ? w[1] : w[0];
            lines[1][(size_t) write] = pingPong ? w[0] : w[1];

            float l = input[0], r = input[1];
            delay.process (l, r);
            write = (write + 1) & (size - 1);
            ASSERT_TRUE (sameSample (d[0] * 1.0f + input[0] * 0.0f, l)) << i;
            ASSERT_TRUE (sameSample (d[1] * 1.0f + input[1] * 0.0f, r)) << i;
        }
    }
}

TEST (StereoDelay, ABlockGivesWhatSampleBySampleGives)
{
    // Bursts with silences longer than a lap of the lines (the delay passes those by), a huge
    // sample that overflows in the feedback path (the delay clears), times longer and shorter
    // than a block that glide from one to the other, ping-pong switched, the delay switched off
    // within a block, blocks of odd sizes, and enough samples for the write to wrap the lines.
    constexpr double kRate = 48000.0;
    const auto [left, right] = bursts (11, 20000, 200000, 225000);

    // Settings by position in the signal: {from sample, time in seconds, ping-pong}.
    struct Setting
    {
        size_t from;
        float seconds;
        bool pingPong;
    };
    const Setting settings[] { { 0, 0.32f, false },      { 5000, 0.0005f, true },    { 9000, 0.0013f, true },
                               { 12000, 0.0113f, false }, { 222000, 0.32f, true },    { 232000, 0.0005f, false },
                               { 236000, 0.25f, false },  { 300000, 0.0113f, false } };
    const auto apply = [&settings] (StereoDelay& delay, size_t i) {
        for (const auto& s : settings)
            if (s.from == i)
            {
                delay.setTimeSeconds (s.seconds);
                delay.setPingPong (s.pingPong);
            }
    };

    StereoDelay bySample, byBlock;
    for (auto* d : { &bySample, &byBlock })
    {
        d->setEnabled (true);
        d->setMix (0.6f);
        d->setFeedback (0.6f);
        d->setTone (4000.0f);
        d->setTimeSeconds (settings[0].seconds);
        d->prepare (kRate);
    }
    constexpr size_t kSwitchOff = 450000;
    auto expectedLeft = left, expectedRight = right;
    bool rested = false;
    for (size_t i = 0; i < left.size(); ++i)
    {
        apply (bySample, i);
        if (i == kSwitchOff)
            bySample.setEnabled (false); // fades out while the lines keep circulating
        bySample.process (expectedLeft[i], expectedRight[i]);
        rested = rested || bySample.isResting();
    }
    EXPECT_TRUE (rested) << "the lines emptied between bursts";

    // Blocks end where a setting moves, so that both take it at the same sample.
    std::vector<size_t> cuts { kSwitchOff };
    for (const auto& s : settings)
        cuts.push_back (s.from);
    auto blockLeft = left, blockRight = right;
    const int sizes[] { 512, 1, 3, 64, 65, 100, 7, 200, 131, 4096 };
    for (size_t start = 0, k = 0; start < left.size(); ++k)
    {
        size_t n = std::min ((size_t) sizes[k % std::size (sizes)], left.size() - start);
        for (size_t cut : cuts)
            if (cut > start && cut < start + n)
                n = cut - start;
        apply (byBlock, start);
        if (start == kSwitchOff)
            byBlock.setEnabled (false);
        byBlock.processBlock (&blockLeft[start], &blockRight[start], (int) n);
        start += n;
    }
    expectSameSamples (expectedLeft, expectedRight, blockLeft, blockRight);
    EXPECT_EQ (bySample.isResting(), byBlock.isResting());
    EXPECT_EQ (bySample.census().nonZero, byBlock.census().nonZero);
}

TEST (StereoDelay, ReadsAcrossTheLinesEndGiveWhatSampleBySampleGives)
{
    // Sound in the lines while the read passes the lines' end, at times between samples whose
    // whole parts leave each remainder by four, so that a group of reads meets the end at each
    // of its four places.
    constexpr double kRate = 48000.0;
    for (float samples : { 600.3f, 601.3f, 602.3f, 603.3f })
    {
        SCOPED_TRACE (samples);
        StereoDelay bySample, byBlock;
        for (auto* d : { &bySample, &byBlock })
        {
            d->setEnabled (true);
            d->setMix (0.5f);
            d->setFeedback (0.5f);
            d->setTimeSeconds (samples / (float) kRate);
            d->prepare (kRate);
        }
        const StereoSignal in (bySample.getLineSize() + 2000);
        auto expectedLeft = in.left, expectedRight = in.right;
        for (size_t i = 0; i < in.left.size(); ++i)
            bySample.process (expectedLeft[i], expectedRight[i]);
        auto blockLeft = in.left, blockRight = in.right;
        for (size_t start = 0; start < in.left.size(); start += 64)
            byBlock.processBlock (&blockLeft[start], &blockRight[start], (int) std::min<size_t> (64, in.left.size() - start));
        expectSameSamples (expectedLeft, expectedRight, blockLeft, blockRight);
    }
}
} // namespace
