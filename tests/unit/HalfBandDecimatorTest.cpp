// The voice's own 2x decimator against the JUCE oversampler's down path it replaced: the same
// filter (its sections' states are stepped in another order of operations, so the samples agree
// to the float's last bits), across blocks of any size and after a reset; one channel at a time
// and both side by side give the same samples bit for bit.
#include "dsp/HalfBandDecimator.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using selvane::dsp::HalfBandDecimator;

TEST (HalfBandDecimator, GivesTheSamplesOfTheOversamplersDownPath)
{
    constexpr int kMaxBlock = 512;
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    reference.initProcessing (kMaxBlock);
    HalfBandDecimator decimator, paired;
    juce::AudioBuffer<float> pairedHost (2, kMaxBlock);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    juce::AudioBuffer<float> host (2, kMaxBlock), expected (2, kMaxBlock);
    std::vector<float> core[2] { std::vector<float> (2 * kMaxBlock), std::vector<float> (2 * kMaxBlock) };
    float largestDifference = 0.0f;
    // Blocks of odd sizes, a loud tone then a decay to silence, and a reset between two passes.
    for (int pass = 0; pass < 2; ++pass)
    {
        reference.reset();
        decimator.reset();
        paired.reset();
        int position = 0;
        for (int n : { 1, 64, 511, 512, 3, 300, 512, 512, 512, 512 })
        {
            auto block = juce::dsp::AudioBlock<float> (host).getSubBlock (0, static_cast<size_t> (n));
            auto up = reference.processSamplesUp (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 2 * n; ++i, ++position)
                {
                    const float level = position < 4000 ? 1.0f : 1.0e-30f;
                    const float x = level * (0.5f * std::sin (0.01f * static_cast<float> (position)) + 0.5f * sample (random));
                    up.setSample (ch, i, x);
                    core[ch][static_cast<size_t> (i)] = x;
                }
            auto out = juce::dsp::AudioBlock<float> (expected).getSubBlock (0, static_cast<size_t> (n));
            reference.processSamplesDown (out);
            paired.processPair (core[0].data(), core[1].data(), pairedHost.getWritePointer (0), pairedHost.getWritePointer (1), n);
            for (int ch = 0; ch < 2; ++ch)
            {
                decimator.process (ch, core[ch].data(), host.getWritePointer (ch), n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (pairedHost.getSample (ch, i), host.getSample (ch, i)) << "side by side: pass " << pass << ", block of " << n << ", channel " << ch << ", sample " << i;
                    largestDifference = std::max (largestDifference, std::abs (host.getSample (ch, i) - expected.getSample (ch, i)));
                }
            }
        }
    }
    // Rounding alone: a few of the float's last bits at a peak near 1 (about -126 dBFS); a wrong
    // state gain or coefficient shows far above this.
    EXPECT_LT (largestDifference, 5.0e-7f);
    EXPECT_GT (largestDifference, 0.0f) << "the reference is the oversampler's own arithmetic, not ours";
}

// Twin sides: the left decimated for both gives what both side by side give, block after block
// (blocks of one sample and more, a decay through the snap to zero); after the sides held
// different samples it refuses, and the pair goes on as before.
TEST (HalfBandDecimator, TwinSidesGiveWhatTheSidesSideBySideGive)
{
    HalfBandDecimator twin, paired;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<float> core (1024), otherCore (1024), left (512), right (512), expectedLeft (512), expectedRight (512);
    int position = 0;
    for (const int n : { 2, 1, 3, 4, 64, 5, 512, 7, 256, 1, 2, 300 })
    {
        for (int i = 0; i < 2 * n; ++i, ++position)
            core[(size_t) i] = (position < 3000 ? 1.0f : 1.0e-30f) * sample (random);
        ASSERT_TRUE (twin.processTwin (core.data(), left.data(), right.data(), n)) << n;
        paired.processPair (core.data(), core.data(), expectedLeft.data(), expectedRight.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << "block of " << n << ", sample " << i;
            ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << "block of " << n << ", sample " << i;
        }
    }

    for (int i = 0; i < 128; ++i)
        otherCore[(size_t) i] = core[(size_t) i] + 0.25f;
    twin.processPair (core.data(), otherCore.data(), left.data(), right.data(), 64);
    EXPECT_FALSE (twin.processTwin (core.data(), left.data(), right.data(), 64)) << "the sides' states differ";
}

TEST (HalfBandDecimator, ReportsItsOwnDelayAtLowFrequencies)
{
    // The group delay of the impulse response (its centre of mass), in host samples: what a
    // low tone is late by. The oversampler's own figure also counts its upsampling filter,
    // which the voice does not have.
    HalfBandDecimator decimator;
    std::vector<float> core (4096, 0.0f), host (2048, 0.0f);
    core[0] = 1.0f;
    decimator.process (0, core.data(), host.data(), 2048);
    double sum = 0.0, moment = 0.0;
    for (int n = 0; n < 2048; ++n)
    {
        sum += host[(size_t) n];
        moment += n * host[(size_t) n];
    }
    ASSERT_GT (std::abs (sum), 0.1);
    const double delay = moment / sum;
    EXPECT_NEAR (delay, 1.49, 0.01);
    EXPECT_EQ (HalfBandDecimator::kLatencySamples, (int) std::lround (delay));
}
} // namespace
