// The scope tap hands the output to another thread without tearing or reordering.
#include "dsp/ScopeTap.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
using selvane::dsp::ScopeTap;

juce::AudioBuffer<float> ramp (int channels, int samples, float start)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, start + (float) i);
    return b;
}

TEST (ScopeTap, LongBlockKeepsOnlyItsNewestRingfulButCountsEverySample)
{
    auto tap = std::make_unique<ScopeTap>();
    const auto start = tap->getWritePosition();
    tap->write (ramp (1, 10000, 0.0f));
    EXPECT_EQ (tap->getWritePosition() - start, 10000u);
    std::vector<float> out (8192);
    const int n = tap->read (out.data(), 8192);
    ASSERT_EQ (n, 4096);
    EXPECT_EQ (out[0], 10000.0f - 4096.0f);
    EXPECT_EQ (out[4095], 9999.0f);
}

TEST (ScopeTap, ReaderGetsWhatIsNewAndResumesWhereItStopped)
{
    auto tap = std::make_unique<ScopeTap>();
    std::vector<float> out (512);
    tap->read (out.data(), 512); // catch up with the construction state
    tap->write (ramp (2, 100, 1.0f));
    EXPECT_EQ (tap->read (out.data(), 512), 100);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (tap->read (out.data(), 512), 0);
    tap->write (ramp (2, 30, 500.0f));
    EXPECT_EQ (tap->read (out.data(), 10), 10);
    EXPECT_EQ (tap->read (out.data(), 512), 20);
    EXPECT_EQ (out[0], 510.0f);
    EXPECT_EQ (tap->read (nullptr, 10), 0);
    EXPECT_EQ (tap->read (out.data(), 0), 0);
}

TEST (ScopeTap, SkipPassesOverWhatIsWrittenAndTheNextReadGetsOnlyWhatFollows)
{
    auto tap = std::make_unique<ScopeTap>();
    std::vector<float> out (512);
    tap->write (ramp (2, 5000, 0.0f)); // more than a ring: the reader's start lags the ring's
    tap->skip();
    EXPECT_EQ (tap->read (out.data(), 512), 0);
    tap->write (ramp (2, 30, 700.0f));
    ASSERT_EQ (tap->read (out.data(), 512), 30);
    EXPECT_EQ (out[0], 700.0f);
    tap->skip();
    tap->skip(); // nothing new: stays put
    tap->write (ramp (2, 3, 900.0f));
    ASSERT_EQ (tap->read (out.data(), 512), 3);
    EXPECT_EQ (out[0], 900.0f);
}

TEST (ScopeTap, StoresTheAverageOfLeftAndRight)
{
    auto tap = std::make_unique<ScopeTap>();
    std::vector<float> out (4096);
    tap->read (out.data(), 4096);
    juce::AudioBuffer<float> b (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        b.setSample (0, i, 1.0f);
        b.setSample (1, i, -0.5f);
    }
    tap->write (b);
    ASSERT_EQ (tap->read (out.data(), 16), 4);
    EXPECT_EQ (out[0], 0.25f);
}

TEST (ScopeTap, ResetGivesTheReaderSilenceWithoutGoingBack)
{
    auto tap = std::make_unique<ScopeTap>();
    std::vector<float> out (8192);
    tap->read (out.data(), 8192);
    tap->write (ramp (1, 64, 1.0f));
    tap->reset();
    const auto n = tap->read (out.data(), 8192);
    ASSERT_EQ (n, 4096);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);
    tap->write (ramp (1, 8, 7.0f));
    ASSERT_EQ (tap->read (out.data(), 8192), 8);
    EXPECT_EQ (out[0], 7.0f);
}

// With no reader's visit for long (no editor open) blocks are not stored; a reader that comes
// back gets nothing older than its return, never the slots' stale samples, and then everything
// new. A reader that keeps coming, however seldom within that, gets the newest ringful each time.
TEST (ScopeTap, AReaderAwayForLongGetsNothingStaleAndEverythingAfterItsReturn)
{
    auto tap = std::make_unique<ScopeTap>();
    tap->setStoreUnread (false);
    std::vector<float> out (8192);
    tap->read (out.data(), 8192);
    float next = 1.0f;
    const auto writeSamples = [&] (int count) {
        for (int done = 0; done < count; done += 1000)
        {
            tap->write (ramp (2, 1000, next));
            next += 1000.0f;
        }
    };
    for (int visit = 0; visit < 3; ++visit)
    {
        writeSamples (30000);
        ASSERT_EQ (tap->read (out.data(), 8192), 4096) << visit;
        EXPECT_EQ (out[0], next - 4096.0f) << visit;
        EXPECT_EQ (out[4095], next - 1.0f) << visit;
    }
    writeSamples (200000);
    EXPECT_EQ (tap->read (out.data(), 8192), 0);
    tap->write (ramp (2, 64, 3.0f));
    ASSERT_EQ (tap->read (out.data(), 8192), 64);
    EXPECT_EQ (out[0], 3.0f);
    EXPECT_EQ (out[63], 66.0f);

    // Told to store everything (a render faster than real time), the reader gets the newest
    // ringful however late it comes.
    tap->setStoreUnread (true);
    writeSamples (200000);
    ASSERT_EQ (tap->read (out.data(), 8192), 4096);
    EXPECT_EQ (out[4095], next - 1.0f);
}

// The writer writes a strictly rising ramp; a torn or reordered read would break it.
// Silent blocks once the ring is silent only move the positions on: the reader still gets every
// sample, as zeros, from whatever came before (loud blocks, a silence shorter than the ring) and
// the first loud block after.
TEST (ScopeTap, SilenceReadsAsSilenceAfterLoudBlocksAndLoudAfterIt)
{
    auto tap = std::make_unique<ScopeTap>();
    std::vector<float> out (8192);
    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();
    for (const int loudLength : { 5000, 300 })
    {
        tap->write (ramp (2, loudLength, 1.0f));
        tap->read (out.data(), 8192);
        for (int block = 0; block < 7; ++block)
        {
            const auto before = tap->getWritePosition();
            tap->write (silence);
            EXPECT_EQ (tap->getWritePosition() - before, 1000u);
            ASSERT_EQ (tap->read (out.data(), 8192), 1000);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << "block " << block << ", sample " << i;
        }
        tap->write (ramp (2, 64, 1.0f));
        ASSERT_EQ (tap->read (out.data(), 8192), 64);
        EXPECT_EQ (out[0], 1.0f);
        EXPECT_EQ (out[63], 64.0f);
    }
}

TEST (ScopeTap, ConcurrentReaderNeverSeesTornOrOutOfOrderSamples)
{
    auto tap = std::make_unique<ScopeTap>();
    std::atomic<bool> done { false };
    std::atomic<long> readerCopied { 0 };
    std::thread writer ([&] {
        juce::AudioBuffer<float> block (2, 97);
        float next = 1.0f;
        // Keep writing until the reader has had a fair share, within a bounded count.
        for (int b = 0; b < 150000 && (b < 6000 || readerCopied.load() < 200000); ++b)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                block.setSample (0, i, next);
                block.setSample (1, i, next);
                next += 1.0f;
            }
            tap->write (block);
            if (b % 500 == 0)
                tap->reset();
        }
        done = true;
    });

    std::vector<float> out (1024);
    float last = -1.0f;
    long violations = 0, copied = 0;
    while (! done.load())
    {
        const int n = tap->read (out.data(), (int) out.size());
        for (int i = 0; i < n; ++i)
        {
            const float v = out[(size_t) i];
            // Values only rise (exactly representable: fewer than 2^24 are written);
            // zeros come from resets.
            if (v != 0.0f && last > 0.0f && v <= last)
                ++violations;
            last = v;
        }
        copied += n;
        readerCopied.store (copied);
    }
    writer.join();
    EXPECT_EQ (violations, 0);
    EXPECT_GT (copied, 0);
}
} // namespace
