// The host's transport as the processor's play head, moved on through a split block.
#include "HostTransport.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
// Builds a playing transport event with tempo, both timelines and a 7/8 signature, placed at
// `beats` on both timelines; at 4 beats and 120 bpm the seconds position is 4 × 60 / 120 = 2 s,
// stored scaled by CLAP_SECTIME_FACTOR.
clap_event_transport_t playingAt (double beats, double tempo)
{
    clap_event_transport_t t {};
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    t.tempo = tempo;
    // Both positions are fixed-point: the value times the format's factor, truncated toward zero
    // by the cast.
    t.song_pos_beats = static_cast<clap_beattime> (beats * CLAP_BEATTIME_FACTOR);
    t.song_pos_seconds = static_cast<clap_sectime> (beats * 60.0 / tempo * CLAP_SECTIME_FACTOR);
    t.tsig_num = 7;
    t.tsig_denom = 8;
    return t;
}

TEST (HostTransport, MovesOnThroughTheBlockWhilePlaying)
{
    selvane::clap::HostTransport head;
    head.setSampleRate (48000.0);
    const auto transport = playingAt (4.0, 120.0);
    head.setBlockTransport (&transport);

    struct Case { uint32_t offset; double ppq; double seconds; };
    // At 48 kHz and 120 bpm, 24000 samples are 0.5 s and one beat, so 4 + 1 = 5 beats and 2 + 0.5
    // = 2.5 s; 12000 gives 4.5 and 2.25. The smaller offset comes after the larger, so each
    // position must count from the block start rather than add to the last one.
    for (const auto& c : { Case { 0, 4.0, 2.0 }, Case { 24000, 5.0, 2.5 }, Case { 12000, 4.5, 2.25 } })
    {
        head.setOffset (c.offset);
        const auto position = head.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_NEAR (*position->getPpqPosition(), c.ppq, 1e-9) << c.offset;
        EXPECT_NEAR (*position->getTimeInSeconds(), c.seconds, 1e-9) << c.offset;
        // Sample time follows the seconds position, e.g. 2.5 s × 48000 = 120000.
        EXPECT_EQ (*position->getTimeInSamples(), static_cast<int64_t> (c.seconds * 48000.0));
        EXPECT_DOUBLE_EQ (*position->getBpm(), 120.0);
        EXPECT_EQ (position->getTimeSignature()->numerator, 7);
        EXPECT_EQ (position->getTimeSignature()->denominator, 8);
        EXPECT_TRUE (position->getIsPlaying());
    }
}

TEST (HostTransport, StandsStillWhenStoppedAndFollowsEventsInsideTheBlock)
{
    selvane::clap::HostTransport head;
    head.setSampleRate (48000.0);
    auto stopped = playingAt (8.0, 90.0);
    // With the playing flag cleared, the position stays at 8 beats whatever the offset.
    stopped.flags &= ~static_cast<uint32_t> (CLAP_TRANSPORT_IS_PLAYING);
    head.setBlockTransport (&stopped);
    head.setOffset (30000);
    EXPECT_NEAR (*head.getPosition()->getPpqPosition(), 8.0, 1e-9);

    // The host jumps at sample 1000 of the block: positions count from there.
    const auto jumped = playingAt (16.0, 120.0);
    head.updateTransport (jumped, 1000);
    head.setOffset (1000 + 24000);
    // Offset 25000 is 24000 samples past the jump at 1000, one beat at 120 bpm, so 16 + 1 = 17.
    EXPECT_NEAR (*head.getPosition()->getPpqPosition(), 17.0, 1e-9);
}

TEST (HostTransport, GivesNothingItWasNotGiven)
{
    selvane::clap::HostTransport head;
    head.setSampleRate (44100.0);
    head.setBlockTransport (nullptr);
    EXPECT_FALSE (head.getPosition().hasValue()) << "a free-running host has no position";

    // A tempo of -20 and a denominator of 0 still give a position, but without tempo or time
    // signature.
    auto odd = playingAt (1.0, -20.0);
    odd.tsig_denom = 0;
    head.setBlockTransport (&odd);
    const auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getBpm().hasValue()) << "a negative tempo is no tempo";
    EXPECT_FALSE (position->getTimeSignature().hasValue());

}
} // namespace
} // namespace selvane::testing
