// The editor-to-audio event ring: capacity, order, two threads, and what each event does.
#include "PerformTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace selvane::testing;
using selvane::UiEvent;
using selvane::UiEventRing;
using selvane::UiEventType;

// Of 300 pushes exactly 255 are accepted: once the ring is full, push returns false and drops the
// event without disturbing those already stored, as the drain below proves by finding notes 0 to
// 254 in order.
TEST (EventRing, HoldsTwoHundredFiftyFiveEventsInOrderAndDropsTheRest)
{
    UiEventRing ring;
    int accepted = 0;
    for (int i = 0; i < 300; ++i)
        accepted += ring.push ({ UiEventType::NoteOn, i, (float) i }) ? 1 : 0;
    EXPECT_EQ (accepted, 255);
    EXPECT_EQ (ring.size(), 255);

    int expected = 0;
    // Drain hands events back in push order; each event's note and value both equal its push
    // index, so a skipped or repeated slot would show as a mismatch.
    ring.drain ([&] (const UiEvent& e) {
        EXPECT_EQ (e.note, expected);
        EXPECT_EQ (e.value, (float) expected);
        ++expected;
    });
    EXPECT_EQ (expected, 255);
    EXPECT_EQ (ring.size(), 0);
    // A full drain empties the ring and frees its room again, so even a default-built event is
    // accepted.
    EXPECT_TRUE (ring.push ({}));
}

TEST (EventRing, EventsPushedDuringADrainWaitForTheNextOne)
{
    UiEventRing ring;
    ring.push ({ UiEventType::ModWheel, 1, 0.1f });
    int seen = 0;
    // Pushing from inside the callback must not extend the current drain: seen stays 1 and the new
    // event is still waiting afterwards, so a drain only takes what was queued before it began.
    ring.drain ([&] (const UiEvent&) {
        ++seen;
        ring.push ({ UiEventType::ModWheel, 2, 0.2f });
    });
    EXPECT_EQ (seen, 1);
    EXPECT_EQ (ring.size(), 1);
}

// One thread writes numbered events as fast as it can, one drains them: every event that was
// accepted arrives once, in order, with all three fields from the same write.
TEST (EventRing, TwoThreadsLoseNoAcceptedEventAndNeverTearOne)
{
    UiEventRing ring;
    constexpr int kEvents = 400000;
    std::atomic<bool> done { false };
    std::vector<int> accepted;
    accepted.reserve (kEvents);

    std::thread producer ([&] {
        for (int i = 1; i <= kEvents; ++i)
        {
            // Type and value are both derived from i (for example, i = 9 gives type 1 and value
            // 9), so the reader can tell whether all three fields came from one write.
            const UiEvent e { (UiEventType) (i % 8), i, (float) (i % 65536) };
            // Only the numbers the ring took are recorded; refused ones are dropped on purpose,
            // and received must equal this list exactly.
            if (ring.push (e))
                accepted.push_back (i);
            else
                std::this_thread::yield(); // full: on a busy machine the reader may not have run yet
            // A regular yield gives the draining thread a chance to run even when the ring never
            // fills.
            if (i % 1000 == 0)
                std::this_thread::yield();
        }
        // The release store pairs with the acquire load in the reader's loop, so the reader's last
        // pass happens after the producer finished.
        done.store (true, std::memory_order_release);
    });

    std::vector<int> received;
    received.reserve (kEvents);
    bool torn = false;
    const auto take = [&] (const UiEvent& e) {
        torn |= (int) e.type != e.note % 8 || e.value != (float) (e.note % 65536);
        received.push_back (e.note);
    };
    while (! done.load (std::memory_order_acquire))
        ring.drain (take);
    producer.join();
    // One more drain after the join collects events pushed after the reader's last pass in the
    // loop.
    ring.drain (take);

    EXPECT_FALSE (torn);
    EXPECT_EQ (received, accepted);
    // Accepting more events than the ring can hold proves the reader freed slots while the
    // producer ran, so wrap-around was exercised.
    EXPECT_GT (accepted.size(), (size_t) UiEventRing::kCapacity);
}

// The editor thread plays, edits and automates while the audio thread renders: every key the
// editor pressed and released again ends up released, with nothing torn or raced on the way.
TEST (EventRing, TheEditorAndTheAudioThreadShareTheProcessor)
{
    ProcessorHarness h (48000.0, 64);
    h.set ("performMode", 2.0f);
    std::atomic<bool> editorDone { false };

    std::thread editor ([&] {
        auto& p = h.processor;
        // The editor's writers return false when the ring is full, so each note event is retried
        // until the audio thread has drained enough room.
        const auto retry = [] (auto&& queue) { while (! queue()) std::this_thread::yield(); };
        for (int round = 0; round < 30; ++round)
        {
            for (int n = 0; n < 128; ++n)
                retry ([&] { return p.queueNoteOn (n, 0.5f + 0.003f * (float) n); });
            p.queuePitchBend ((float) (round % 3) - 1.0f);
            p.queueModWheel (0.5f);
            p.setPatternStep (round % 128, 40 + round, round % 2 == 0, round % 3 == 0, 0.6f);
            p.setPatternStepCount (1 + round % 128);
            p.setPatternPreview (round % 4 == 1);
            p.setLatch (round % 5 == 2);
            p.setPerformMacroValue (round % 4, (float) (round % 10) / 10.0f, 0);
            p.setPerformMacroValue (round % 4, (float) (round % 10) / 10.0f, 2);
            p.armMidiLearn (round % 2 == 0 ? "drive" : "noiseLevel");
            p.timerCallback();
            juce::ignoreUnused (p.isNoteHeld (round), p.getLastNote(), p.getPlayingStep(), p.getSequencerNote(),
                                p.getPerformMacroValue (0), p.getCpuLoadPercent());
            // Every key pressed in this round is released again, so at the end no note may remain
            // held.
            for (int n = 0; n < 128; ++n)
                retry ([&] { return p.queueNoteOff (n); });
        }
        // Latch and preview are switched off last, so nothing can keep a released key held once
        // the editor stops.
        p.setLatch (false);
        p.setPatternPreview (false);
        editorDone.store (true, std::memory_order_release);
    });

    juce::Random rng (5);
    int blocks = 0;
    // Rendering goes on until the editor is done and at least 100 blocks have run, so the two
    // threads overlap even if the editor finishes early.
    while (! editorDone.load (std::memory_order_acquire) || blocks < 100)
    {
        h.midi.clear();
        // A random controller 7 or 74 at a random offset inside the 64-sample block adds host MIDI
        // to the editor's events.
        h.midi.addEvent (cc (rng.nextBool() ? 7 : 74, rng.nextInt (128)), rng.nextInt (64));
        h.buffer.setSize (2, 64, false, false, true);
        h.processor.processBlock (h.buffer, h.midi);
        ++blocks;
    }
    editor.join();
    // Extra blocks process whatever the editor queued after the loop's last block.
    h.block();
    h.block();
    for (int n = 0; n < 128; ++n)
        EXPECT_FALSE (h.processor.isNoteHeld (n)) << n;
}

//==============================================================================
TEST (EditorEvents, WritersReportADroppedEventAndTheQueuedOnesPlayAtTheNextBlock)
{
    ProcessorHarness h;
    int accepted = 0;
    for (int i = 0; i < 300; ++i)
        accepted += h.processor.queueNoteOn (i % 128, 0.8f) ? 1 : 0;
    // The note writer shares the ring's 255-event limit and reports each refusal by returning
    // false.
    EXPECT_EQ (accepted, 255);
    EXPECT_FALSE (h.processor.queueNoteOff (10)); // a page would retry this one
    h.block();
    EXPECT_TRUE (h.processor.isNoteHeld (0));
    // Once a block has drained the ring, the same note-off is accepted.
    EXPECT_TRUE (h.processor.queueNoteOff (10));
    h.block();
    EXPECT_FALSE (h.processor.isNoteHeld (10));
}

TEST (EditorEvents, PitchBendMapsOntoTheWheelsFourteenBits)
{
    struct Case
    {
        float bend;
        int wheel;
    };
    const Case cases[] { { -1.0f, 1 }, { 0.0f, 8192 }, { 1.0f, 16383 }, { 0.5f, 12288 }, // 12287.5 goes to even
                         { -0.5f, 4096 }, { 3.0f, 16383 }, { -9.0f, 1 },
                         { std::numeric_limits<float>::quiet_NaN(), 8192 } };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.processor.queuePitchBend (c.bend);
        h.block();
        // The expected bend uses a range of ±2 semitones; for example, bend 0.5 gives wheel 12288
        // and (12288 − 8192) / 8192 × 2 = 1 semitone, while −1 maps to wheel 1, not 0.
        const float semitones = (float) (c.wheel - 8192) / 8192.0f * 2.0f;
        EXPECT_FLOAT_EQ (h.processor.getEngine().getVoice().getPitchBendSemitones(), semitones) << c.bend;
    }
}

TEST (EditorEvents, WheelAndPressureAreClampedAndNeverNaN)
{
    ProcessorHarness h;
    auto& voice = h.processor.getEngine().getVoice();
    h.processor.queueModWheel (2.0f);
    h.processor.queuePressure (-1.0f);
    h.block();
    // Out-of-range values are clamped to 0..1.
    EXPECT_FLOAT_EQ (voice.getModWheel(), 1.0f);
    EXPECT_FLOAT_EQ (voice.getPressure(), 0.0f);
    h.processor.queueModWheel (std::numeric_limits<float>::quiet_NaN());
    h.processor.queuePressure (std::numeric_limits<float>::infinity());
    h.block();
    // NaN and even positive infinity both end up as 0, not as a clamped 1.
    EXPECT_FLOAT_EQ (voice.getModWheel(), 0.0f);
    EXPECT_FLOAT_EQ (voice.getPressure(), 0.0f);
}

TEST (EditorEvents, AuditionNotesPlayPastTheStackAndLeaveHeldKeysAlone)
{
    ProcessorHarness h;
    h.processor.queueNoteOn (60, 0.9f);
    h.block();
    // An audition note sounds even at velocity 0 and overrides the held key without being marked
    // as held.
    h.processor.queueAuditionNoteOn (72, 0.0f);
    h.block();
    EXPECT_EQ (h.soundingNote(), 72);
    EXPECT_FALSE (h.processor.isNoteHeld (72));
    h.processor.queueAuditionNoteOff (72);
    h.block();
    // The audition note-off silences the voice although key 60 is still held: the held key is not
    // re-triggered.
    EXPECT_EQ (h.soundingNote(), -1); // whatever sounded is released
    EXPECT_TRUE (h.processor.isNoteHeld (60));
    EXPECT_EQ (h.processor.getLastNote(), 60);

    // Notes outside 0..127 are clamped by the writers.
    h.processor.queueAuditionNoteOn (500, 1.0f);
    h.block();
    // An audition note of 500 is clamped to 127 by the writer.
    EXPECT_EQ (h.soundingNote(), 127);
}

TEST (EditorEvents, TurningTheLatchOffLetsGoOfTheKeysEvenWhenTheRingIsFull)
{
    for (bool fillRing : { false, true })
    {
        ProcessorHarness h;
        h.processor.setLatch (true);
        EXPECT_TRUE (h.processor.isLatched());
        // With the latch on, the note-offs are ignored: both keys stay held and the last one
        // played sounds.
        h.block ({ { on (60), 0 }, { on (64), 1 }, { off (60), 2 }, { off (64), 3 } });
        EXPECT_TRUE (h.processor.isNoteHeld (60));
        EXPECT_EQ (h.soundingNote(), 64);

        // The ring is filled with mod-wheel events until it refuses, so the release must reach the
        // audio thread without needing ring room.
        if (fillRing)
            while (h.processor.queueModWheel (0.5f)) {}
        h.processor.setLatch (false);
        h.block();
        EXPECT_FALSE (h.processor.isNoteHeld (60)) << fillRing;
        EXPECT_FALSE (h.processor.isNoteHeld (64)) << fillRing;
        // After the release no last note remains.
        EXPECT_EQ (h.processor.getLastNote(), -1);
        EXPECT_EQ (h.soundingNote(), -1);
    }
}

TEST (EditorEvents, LatchingAgainBeforeTheBlockKeepsTheKeys)
{
    ProcessorHarness h;
    // Turning the latch off while it is already off has no keys to release.
    h.processor.setLatch (false); // already off: nothing to release
    h.processor.setLatch (true);
    h.block ({ { on (60), 0 }, { off (60), 1 } });
    h.processor.setLatch (false);
    // Latching again before any block runs cancels the pending release, so key 60 stays held and
    // sounding.
    h.processor.setLatch (true);
    h.block();
    EXPECT_TRUE (h.processor.isNoteHeld (60));
    EXPECT_EQ (h.soundingNote(), 60);
}

TEST (EditorEvents, PanicStillHappensWhenTheRingIsFull)
{
    ProcessorHarness h;
    h.processor.setPatternPreview (true);
    h.block ({ { on (60), 0 } });
    // The ring is filled with note-ons of 61, yet queueAllNotesOff still reports success.
    while (h.processor.queueNoteOn (61, 1.0f)) {}
    EXPECT_TRUE (h.processor.queueAllNotesOff());
    h.block();
    EXPECT_FALSE (h.processor.isNoteHeld (60));
    EXPECT_FALSE (h.processor.isNoteHeld (61)); // queued before the panic, silenced by it
    // The panic also stops the pattern preview started above.
    EXPECT_FALSE (h.processor.isPatternPreviewing());
    EXPECT_EQ (h.soundingNote(), -1);
}

TEST (EditorEvents, DrainingTheRingDoesNotAllocate)
{
    ProcessorHarness h;
    for (int i = 0; i < 40; ++i)
    {
        h.processor.queueNoteOn (40 + i, 0.5f);
        h.processor.queuePitchBend (0.3f);
        h.processor.queueAuditionNoteOn (50, 0.5f);
        h.processor.queueAuditionNoteOff (50);
        h.processor.queueModWheel (0.2f);
        h.processor.queuePressure (0.4f);
    }
    h.processor.queueAllNotesOff();
    h.buffer.setSize (2, 256, false, false, true);
    h.midi.clear();
    // Only the one processBlock call runs while allocations are counted, so any allocation made
    // while draining the mixed events would show here.
    ScopedAllocationCounter allocations;
    h.processor.processBlock (h.buffer, h.midi);
    EXPECT_EQ (allocations.count(), 0u);
}

// Played in real time with nobody reading the scope (no editor open), blocks are not stored and
// a late reader gets nothing stale; a render faster than real time stores them all, so a reader
// that comes late still gets the newest ringful; a reader that keeps coming gets every block.
TEST (EditorEvents, TheScopeKeepsUnreadBlocksOnlyWhenRenderingFasterThanRealTime)
{
    for (const bool offline : { false, true })
    {
        ProcessorHarness h;
        h.processor.setNonRealtime (offline);
        h.block ({ { selvane::testing::on (57), 0 } });
        for (int b = 0; b < 400; ++b) // 102,400 samples
            h.block();
        std::vector<float> samples (8192);
        // In real time nothing unread is kept, so a late reader gets 0 samples; offline the newest
        // 4096 samples are kept.
        EXPECT_EQ (h.processor.readScopeSamples (samples.data(), 8192), offline ? 4096 : 0) << offline;
        for (int b = 0; b < 400; ++b)
        {
            h.block();
            // A reader that reads after every block gets exactly that block's 256 samples.
            ASSERT_EQ (h.processor.readScopeSamples (samples.data(), 8192), 256) << offline << " " << b;
        }
        float peak = 0.0f;
        for (int i = 0; i < 256; ++i)
            peak = std::max (peak, std::abs (samples[(size_t) i]));
        // A peak above 0.01 shows that the samples read carry the playing note, not silence.
        EXPECT_GT (peak, 0.01f) << offline;
    }
}

TEST (EditorEvents, ScopeSamplesAreReadSafely)
{
    ProcessorHarness h;
    h.block();
    float samples[512];
    // A null destination or a negative count reads nothing and returns 0.
    EXPECT_EQ (h.processor.readScopeSamples (nullptr, 512), 0);
    EXPECT_EQ (h.processor.readScopeSamples (samples, -3), 0);
    const int got = h.processor.readScopeSamples (samples, 512);
    EXPECT_GE (got, 0);
    EXPECT_LE (got, 512);
}
} // namespace
