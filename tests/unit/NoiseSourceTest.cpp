// Noise colours: seeded sequences, pink's spectral slope, brown's bound.
#include "dsp/NoiseSource.h"
#include "unit/SignalProbe.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
using selvane::dsp::NoiseSource;

// Prepares first and sets the colour afterwards; the colour is a plain field, so tests can switch
// it later without restarting the sequence.
NoiseSource makeSource (int colour, std::uint32_t seed = NoiseSource::kLeftSeed, double rate = 48000.0)
{
    NoiseSource n;
    n.prepare (rate, seed);
    n.colour = colour;
    return n;
}

// Average power per FFT bin in [lowHz, highHz), from overlapping Hann-windowed frames.
std::vector<double> octavePowers (NoiseSource& source, double rate, const std::vector<double>& edges)
{
    // Order 14 gives frames of 16384 samples, so at 48 kHz each bin is 48000 / 16384, about 2.93
    // Hz wide, and even the 100 to 200 Hz band collects about 34 bins.
    constexpr int order = 14, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> sums (edges.size() - 1, 0.0);
    std::vector<int> counts (edges.size() - 1, 0);
    // JUCE's frequency-only transform works in place on twice the FFT size, so the frame holds 2 *
    // size floats and only the first half is input.
    std::vector<float> frame (2 * size);
    // Each of the 64 frames takes fresh samples from the source, so each bin's figure averages 64
    // separate spectra.
    for (int f = 0; f < 64; ++f)
    {
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = source.next();
        // The upper half still holds the previous transform's output and must be zeroed before it
        // is reused.
        std::fill (frame.begin() + size, frame.end(), 0.0f);
        window.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        // Bin 0 and the Nyquist bin are skipped. A bin counts for band b when its centre frequency
        // lies in [edges[b], edges[b + 1]).
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const double hz = bin * rate / size;
            for (size_t b = 0; b + 1 < edges.size(); ++b)
                if (hz >= edges[b] && hz < edges[b + 1])
                {
                    // The squared magnitude is the bin's power, summed over every frame and every
                    // bin in the band.
                    sums[b] += (double) frame[(size_t) bin] * frame[(size_t) bin];
                    ++counts[b];
                }
        }
    }
    for (size_t b = 0; b < sums.size(); ++b)
        sums[b] /= std::max (1, counts[b]);
    return sums;
}

TEST (NoiseSource, WhiteIsTheSignedXorshiftStateAndTheChannelsDifferFromTheFirstSample)
{
    auto left = makeSource (NoiseSource::white, NoiseSource::kLeftSeed);
    auto right = makeSource (NoiseSource::white, NoiseSource::kRightSeed);
    // The expected first sample is one xorshift step, with shifts 13, 17 and 5, on this constant.
    // It is then read as a signed 32-bit value and scaled into the [-1, 1) range checked below.
    std::uint32_t s = 0xA1B2C3D4u;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    EXPECT_FLOAT_EQ (left.next(), (float) (std::int32_t) s * 4.656613e-10f);

    // Rebuilt so the comparison loop starts again from the first sample.
    left = makeSource (NoiseSource::white, NoiseSource::kLeftSeed);
    int equal = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const float l = left.next(), r = right.next();
        EXPECT_GE (l, -1.0f);
        EXPECT_LT (l, 1.0f);
        equal += l == r ? 1 : 0;
        if (i == 0)
        {
            EXPECT_NE (l, r);
        }
    }
    EXPECT_EQ (equal, 0);
}

TEST (NoiseSource, PrepareRestartsTheSameSequence)
{
    for (int colour : { 0, 1, 2 })
    {
        auto a = makeSource (colour);
        std::vector<float> first;
        for (int i = 0; i < 500; ++i)
            first.push_back (a.next());
        // Preparing again with the same rate and seed must restart the generator and the colour's
        // filter alike, so the next 500 samples repeat the first 500 bit for bit.
        a.prepare (48000.0, NoiseSource::kLeftSeed);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ (a.next(), first[(size_t) i]) << "colour " << colour << " sample " << i;
    }
}

TEST (NoiseSource, AnUnknownColourIsSilentButTheGeneratorKeepsItsPace)
{
    auto silent = makeSource (3);
    auto white = makeSource (NoiseSource::white);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (silent.next(), 0.0f);
        white.next();
    }
    // Colour 3 returns zero but still advances the generator once per call, so its state matches
    // the white source's after 100 calls.
    EXPECT_EQ (silent.state, white.state);
    silent.colour = NoiseSource::white;
    EXPECT_EQ (silent.next(), white.next()); // switching colour neither repeats nor skips
}

TEST (NoiseSource, PinkFallsThreeDecibelsPerOctave)
{
    const double rate = 48000.0;
    auto pink = makeSource (NoiseSource::pink);
    const std::vector<double> edges { 100, 200, 400, 800, 1600, 3200, 6400, 12800 };
    const auto powers = octavePowers (pink, rate, edges);
    // Least-squares slope of the per-bin power (dB) against octaves.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    // The edges double at each step, so the band index is a position in octaves and the fitted
    // slope is in dB per octave. For pink, power per bin halves each octave, which gives about -3.
    const auto n = (double) powers.size();
    for (size_t b = 0; b < powers.size(); ++b)
    {
        const double x = (double) b, y = 10.0 * std::log10 (powers[b]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR (slope, -3.0, 1.5);
}

TEST (NoiseSource, WhiteIsFlatAcrossTheBand)
{
    auto white = makeSource (NoiseSource::white);
    const auto powers = octavePowers (white, 48000.0, { 200, 800, 3200, 12800 });
    // powers[0] covers 200 to 800 Hz and powers[2] covers 3200 to 12800 Hz. White noise must put
    // equal power per bin in both, within 1 dB.
    EXPECT_NEAR (10.0 * std::log10 (powers[2] / powers[0]), 0.0, 1.0);
}

TEST (NoiseSource, BrownStaysWithinPlusMinusOneAndLeaksAtSixteenHertz)
{
    for (double rate : { 8000.0, 44100.0, 192000.0 })
    {
        auto brown = makeSource (NoiseSource::brown, NoiseSource::kRightSeed, rate);
        double sumSquares = 0.0;
        // Ten seconds at each rate: 80000 samples at 8 kHz, up to 1920000 at 192 kHz.
        const int n = (int) (rate * 10.0);
        for (int i = 0; i < n; ++i)
        {
            const float y = brown.next();
            ASSERT_LE (std::abs (y), 1.0f) << rate;
            sumSquares += (double) y * y;
        }
        // An RMS above 0.01 shows that the leak and the bound have not pinned the output near zero
        // at any of the three rates.
        EXPECT_GT (std::sqrt (sumSquares / n), 0.01) << "brown noise is audible at " << rate;
    }

    struct Case { double rate; float coefficient; };
    // At 100 Hz and at a zero rate, the coefficient is expected to come out as 1.
    for (const auto& c : { Case { 44100.0, 0.0022796f }, Case { 100.0, 1.0f }, Case { 0.0, 1.0f } })
    {
        NoiseSource n;
        n.prepare (c.rate, NoiseSource::kLeftSeed);
        EXPECT_NEAR (n.brownCoefficient, c.coefficient, 1e-6f) << c.rate;
    }
}
TEST (NoiseSource, PairsGiveEachSourcesOwnSamplesBitForBit)
{
    // Both sources drawn side by side must give what each gives alone, sample for sample, and
    // leave both where drawing alone would: the pink pair runs in lanes, the rest one by one.
    struct Case
    {
        int colourA, colourB, warmUp, count;
    };
    const Case cases[] {
        { NoiseSource::pink, NoiseSource::pink, 0, 1 },    { NoiseSource::pink, NoiseSource::pink, 0, 3000 },
        { NoiseSource::pink, NoiseSource::pink, 777, 48 }, { NoiseSource::white, NoiseSource::white, 5, 64 },
        { NoiseSource::brown, NoiseSource::brown, 9, 64 }, { NoiseSource::pink, NoiseSource::brown, 3, 40 },
        { NoiseSource::white, NoiseSource::pink, 0, 40 },  { 3, NoiseSource::pink, 2, 16 },
        { NoiseSource::pink, NoiseSource::pink, 50, 0 },
    };
    for (const auto& c : cases)
    {
        auto a = makeSource (c.colourA, NoiseSource::kLeftSeed);
        auto b = makeSource (c.colourB, NoiseSource::kRightSeed);
        for (int i = 0; i < c.warmUp; ++i)
        {
            a.next();
            b.next();
        }
        auto aloneA = a, aloneB = b;
        // The vector is sized at least one, so data() points into storage even in the zero-count
        // case. There, nextPairs must leave both sources exactly where they were.
        std::vector<selvane::dsp::FloatLanes> pairs ((size_t) std::max (c.count, 1));
        NoiseSource::nextPairs (a, b, pairs.data(), c.count);
        for (int i = 0; i < c.count; ++i)
        {
            const auto& p = pairs[(size_t) i];
            ASSERT_EQ (p[0], aloneA.next()) << "colours " << c.colourA << "/" << c.colourB << " sample " << i;
            ASSERT_EQ (p[1], aloneB.next()) << "colours " << c.colourA << "/" << c.colourB << " sample " << i;
            ASSERT_EQ (p[2], 0.0f);
            ASSERT_EQ (p[3], 0.0f);
        }
        // Equal generator states alone do not cover the pink filters' memory. The 200 samples
        // below check that too.
        EXPECT_EQ (a.state, aloneA.state);
        EXPECT_EQ (b.state, aloneB.state);
        for (int i = 0; i < 200; ++i) // the filters carry on from the same place
        {
            ASSERT_EQ (a.next(), aloneA.next()) << "after the pairs, sample " << i;
            ASSERT_EQ (b.next(), aloneB.next()) << "after the pairs, sample " << i;
        }
    }
}
} // namespace
