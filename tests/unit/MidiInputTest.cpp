// Host MIDI through the processor: notes, controllers, MIDI learn, panic and hostile streams.
#include "PerformTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace selvane::testing;
using Msg = std::vector<std::pair<juce::MidiMessage, int>>;

TEST (MidiInput, NotesReachTheVoiceWithLastNotePriorityOnAnyChannel)
{
    // expectedSounding is the note the voice ends on after all messages, or -1 when nothing is
    // left sounding.
    struct Case
    {
        const char* what;
        Msg messages;
        int expectedSounding;
    };
    // The last case puts the note off at sample 100000, far past the block, and still expects
    // silence. The inner-release case holds 60, 64 and 67 and then lets go of 64, which leaves the
    // newest key, 67, sounding.
    const Case cases[] {
        { "note on", { { on (60), 0 } }, 60 },
        { "note on then off", { { on (60), 0 }, { off (60), 10 } }, -1 },
        { "velocity 0 is a note off", { { on (60), 0 }, { on (60, 0), 10 } }, -1 },
        { "channel is ignored", { { on (60, 100, 1), 0 }, { off (60, 16), 10 } }, -1 },
        { "newest key wins", { { on (60), 0 }, { on (64, 90, 5), 3 } }, 64 },
        { "back to the held key", { { on (60), 0 }, { on (64), 3 }, { off (64), 9 } }, 60 },
        { "inner release changes nothing", { { on (60), 0 }, { on (64), 1 }, { on (67), 2 }, { off (64), 3 } }, 67 },
        { "position beyond the block", { { on (60), 0 }, { off (60), 100000 } }, -1 },
    };
    for (const auto& c : cases)
    {
        // A new harness for each case, so notes held in one case never reach the next.
        ProcessorHarness h;
        h.block (c.messages);
        EXPECT_EQ (h.soundingNote(), c.expectedSounding) << c.what;
    }
}

TEST (MidiInput, BendPressureAndModWheelReachTheVoice)
{
    ProcessorHarness h;
    auto& voice = h.processor.getEngine().getVoice();
    h.block ({ { juce::MidiMessage::pitchWheel (3, 16383), 0 },
               { juce::MidiMessage::channelPressureChange (9, 127), 1 },
               { cc (1, 127), 2 } });
    // Wheel 16383 is one step below full: (16383 - 8192) / 8192 * 2 ≈ 1.99976. Together with -2
    // for wheel 0 below, the expected values fit a bend of two semitones each way. The three
    // messages use channels 3, 9 and the default, so the channel does not matter here either.
    EXPECT_NEAR (voice.getPitchBendSemitones(), 1.99976f, 1e-4f);
    EXPECT_FLOAT_EQ (voice.getPressure(), 1.0f);
    EXPECT_FLOAT_EQ (voice.getModWheel(), 1.0f);

    // All three return to zero at sample 0 of one block, on channel 1 this time.
    h.block ({ { juce::MidiMessage::pitchWheel (1, 0), 0 }, { juce::MidiMessage::channelPressureChange (1, 0), 0 }, { cc (1, 0), 0 } });
    EXPECT_FLOAT_EQ (voice.getPitchBendSemitones(), -2.0f);
    EXPECT_FLOAT_EQ (voice.getPressure(), 0.0f);
    EXPECT_FLOAT_EQ (voice.getModWheel(), 0.0f);
}

// The recorder is attached in SetUp and removed in TearDown, before the members are destroyed;
// host is declared after h, so it is destroyed first, and the processor must no longer hold it by
// then.
class MidiLearn : public ::testing::Test
{
protected:
    void SetUp() override { h.processor.addListener (&host); }
    void TearDown() override { h.processor.removeListener (&host); }

    int indexOf (const char* id) const { return h.processor.getParameterIndex (id); }
    juce::RangedAudioParameter* parameter (const char* id) { return h.processor.getParameterTree().getParameter (id); }

    ProcessorHarness h;
    HostRecorder host;
};

TEST_F (MidiLearn, AnArmedParameterTakesTheNextControllerAndTheHostHearsItOnTheTimer)
{
    h.processor.armMidiLearn ("filterCutoff");
    EXPECT_TRUE (h.processor.isMidiLearnArmed ("filterCutoff"));
    EXPECT_FALSE (h.processor.isMidiLearnArmed ("drive"));

    // This is the first controller after arming, so controller 74 becomes the cutoff's, and 127
    // takes the cutoff to the top of its range.
    h.block ({ { cc (74, 127), 10 } });
    EXPECT_FALSE (h.processor.isMidiLearnArmed ("filterCutoff"));
    // The engine hears it within the block; the host only on the next timer tick.
    EXPECT_FLOAT_EQ (h.raw ("filterCutoff"), parameter ("filterCutoff")->getNormalisableRange().end);
    EXPECT_TRUE (host.callsFor (indexOf ("filterCutoff")).empty());

    // The timer is driven by hand, with no message loop, so each call is exactly one tick.
    h.processor.timerCallback();
    auto calls = host.callsFor (indexOf ("filterCutoff"));
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_FLOAT_EQ (calls[0].value, 1.0f);

    // Later moves keep driving it; several moves between ticks send only the newest.
    host.calls.clear();
    // Three moves between ticks and two ticks: the first tick sends the newest move alone, and the
    // second has nothing new to send.
    h.block ({ { cc (74, 0), 0 }, { cc (74, 20), 5 }, { cc (74, 64), 9 } });
    h.processor.timerCallback();
    h.processor.timerCallback();
    calls = host.callsFor (indexOf ("filterCutoff"));
    ASSERT_EQ (calls.size(), 1u);
    auto* cutoff = parameter ("filterCutoff");
    // The expected value goes through the cutoff's range both ways, so 64 / 127 is compared as the
    // range itself gives it back, not as the bare fraction.
    EXPECT_NEAR (calls[0].value, cutoff->convertTo0to1 (cutoff->convertFrom0to1 (64.0f / 127.0f)), 1e-6f);
    EXPECT_NEAR (h.raw ("filterCutoff"), cutoff->convertFrom0to1 (64.0f / 127.0f), 1e-3f);
}

// The delivery runs only while something can be pending: an idle instance is not woken for it.
TEST_F (MidiLearn, TheHostDeliveryRunsOnlyWhileAControllerIsLearnedOrArmed)
{
    // A new instance starts the delivery once; its first tick stops it when nothing is learned.
    h.processor.timerCallback();
    EXPECT_FALSE (h.processor.isDeliveringControllers()) << "nothing learned";
    // Arming starts the delivery at once, with no tick needed.
    h.processor.armMidiLearn ("drive");
    EXPECT_TRUE (h.processor.isDeliveringControllers()) << "armed";
    h.processor.cancelMidiLearn();
    // The stop after a cancel is checked only after the tick that follows it.
    h.processor.timerCallback();
    EXPECT_FALSE (h.processor.isDeliveringControllers()) << "cancelled";

    h.processor.armMidiLearn ("drive");
    // Controller 21 is learned for drive; with a learned controller the tick keeps the delivery
    // running and sends drive's value to the host once.
    h.block ({ { cc (21, 127), 0 } });
    h.processor.timerCallback();
    EXPECT_TRUE (h.processor.isDeliveringControllers()) << "learned";
    ASSERT_EQ (host.callsFor (indexOf ("drive")).size(), 1u);

    // A state with the controller learned starts the delivery; one without stops it.
    juce::MemoryBlock learned;
    h.processor.getStateInformation (learned);
    SelvaneAudioProcessor fresh;
    // The fresh instance's first tick stops its delivery, so the true value expected after the
    // restore comes from the restore itself, with no tick.
    fresh.timerCallback();
    EXPECT_FALSE (fresh.isDeliveringControllers());
    fresh.setStateInformation (learned.getData(), (int) learned.getSize());
    EXPECT_TRUE (fresh.isDeliveringControllers()) << "restored with a learned controller";

    juce::MemoryBlock plain;
    // The state of a default instance holds no learned controller; after restoring it into h and
    // one tick, the test expects the delivery to stop.
    SelvaneAudioProcessor().getStateInformation (plain);
    h.processor.setStateInformation (plain.getData(), (int) plain.getSize());
    h.processor.timerCallback();
    EXPECT_FALSE (h.processor.isDeliveringControllers()) << "restored without one";
}

TEST_F (MidiLearn, ChoiceParametersLandOnLegalValues)
{
    h.processor.armMidiLearn ("arpMode");
    // Value 50 of 127 lands between choices; the plain value must still be a whole index from 0 to
    // 4.
    h.block ({ { cc (20, 50), 0 } });
    const float v = h.raw ("arpMode");
    EXPECT_EQ (v, std::round (v));
    EXPECT_GE (v, 0.0f);
    EXPECT_LE (v, 4.0f);
}

TEST_F (MidiLearn, ModWheelStillMovesWhenControllerOneIsLearned)
{
    h.processor.armMidiLearn ("drive");
    // Controller 1 is both the mod wheel and, once learned, drive's controller: one message must
    // move both.
    h.block ({ { cc (1, 127), 0 } });
    EXPECT_FLOAT_EQ (h.processor.getEngine().getVoice().getModWheel(), 1.0f);
    EXPECT_FLOAT_EQ (h.raw ("drive"), parameter ("drive")->getNormalisableRange().end);
}

TEST_F (MidiLearn, AllNotesOffAndAllSoundOffAreNeverLearned)
{
    h.processor.armMidiLearn ("drive");
    // Controllers 120 and 123 are All Sound Off and All Notes Off in the MIDI standard; they must
    // leave drive armed, and the tick must send no value for it.
    for (int controller : { 120, 123 })
    {
        h.block ({ { cc (controller, 127), 0 } });
        EXPECT_TRUE (h.processor.isMidiLearnArmed ("drive")) << controller;
    }
    h.processor.timerCallback();
    EXPECT_TRUE (host.callsFor (indexOf ("drive")).empty());
}

TEST_F (MidiLearn, CancelAndUnknownIdsLeaveLearningDisarmed)
{
    h.processor.armMidiLearn ("drive");
    h.processor.cancelMidiLearn();
    // The cancel leaves nothing armed, so controller 30 is learned by nothing; arming an unknown
    // id arms nothing either, and no parameter reaches the host at all.
    h.block ({ { cc (30, 127), 0 } });
    h.processor.armMidiLearn ("notAParameter");
    EXPECT_FALSE (h.processor.isMidiLearnArmed ("notAParameter"));
    h.block ({ { cc (30, 100), 0 } });
    h.processor.timerCallback();
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (MidiLearn, OneControllerCanBeRepointedAndSeveralCanShareAParameter)
{
    h.processor.armMidiLearn ("drive");
    // Controller 21 goes to drive, then drive is armed again and takes 22, then noiseLevel takes
    // 21. The checks show that 22 drives drive and that 21 now drives noiseLevel.
    h.block ({ { cc (21, 0), 0 } });
    h.processor.armMidiLearn ("drive");
    h.block ({ { cc (22, 0), 0 } });
    h.processor.armMidiLearn ("noiseLevel");
    h.block ({ { cc (21, 0), 0 } });

    h.block ({ { cc (22, 127), 0 } });
    EXPECT_FLOAT_EQ (h.raw ("drive"), parameter ("drive")->getNormalisableRange().end);
    h.block ({ { cc (21, 127), 0 } });
    EXPECT_FLOAT_EQ (h.raw ("noiseLevel"), parameter ("noiseLevel")->getNormalisableRange().end);
}

TEST (MidiInput, AllNotesOffAndAllSoundOffResetThePlayState)
{
    for (int controller : { 120, 123 })
    {
        // A new harness for each panic controller, with latch, preview and lock all turned on
        // before the two notes are played.
        ProcessorHarness h;
        h.processor.setLatch (true);
        h.processor.setPatternPreview (true);
        h.processor.setPatternLocked (true);
        h.block ({ { on (60), 0 }, { on (64), 1 } });
        ASSERT_TRUE (h.processor.isNoteHeld (64));
        h.block ({ { cc (controller, 0, 7), 0 } });
        EXPECT_FALSE (h.processor.isNoteHeld (60)) << controller;
        EXPECT_EQ (h.processor.getLastNote(), -1);
        EXPECT_FALSE (h.processor.isLatched());
        EXPECT_FALSE (h.processor.isPatternPreviewing());
        // Both panics clear the held keys, the last note, the latch and the preview, while the
        // lock stays on.
        EXPECT_TRUE (h.processor.isPatternLocked()); // the lock is not play state
        EXPECT_EQ (h.soundingNote(), -1);
    }
}

TEST (MidiInput, WhileThePerformModeIsOnKeysFillTheStackButDoNotPlayTheVoice)
{
    ProcessorHarness h;
    h.set ("performMode", 1.0f); // sequencer, with an empty pattern
    h.block ({ { on (60), 0 }, { on (67), 5 } });
    EXPECT_TRUE (h.processor.isNoteHeld (60));
    EXPECT_TRUE (h.processor.isNoteHeld (67));
    EXPECT_EQ (h.processor.getLastNote(), 67);
    // The keys go into the stack and the last note follows them, yet the voice stays silent.
    EXPECT_EQ (h.soundingNote(), -1);
}

TEST (MidiInput, LongAndBrokenMessagesAreSkippedWithoutAllocating)
{
    ProcessorHarness h;
    // A 2000-byte sysex framed by 0xf0 and 0xf7, followed by cut-off and malformed messages and
    // two valid kinds, program change and polyphonic aftertouch, that sound no note.
    std::vector<juce::uint8> sysex (2000, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    const juce::uint8 truncatedNoteOn[] { 0x90, 60 };
    const juce::uint8 statusOnly[] { 0x91 };
    const juce::uint8 dataInsteadOfStatus[] { 0x3c, 0x40, 0x40 };

    h.midi.clear();
    h.midi.addEvent (sysex.data(), (int) sysex.size(), 0);
    h.midi.addEvent (truncatedNoteOn, 2, 1);
    h.midi.addEvent (statusOnly, 1, 2);
    h.midi.addEvent (dataInsteadOfStatus, 3, 3);
    h.midi.addEvent (juce::MidiMessage::programChange (1, 5), 4);
    h.midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 100), 5);
    // The fifth argument of setSize asks the buffer not to reallocate, so only processBlock is
    // inside the count below.
    h.buffer.setSize (2, 256, false, false, true);
    {
        ScopedAllocationCounter allocations;
        h.processor.processBlock (h.buffer, h.midi);
        EXPECT_EQ (allocations.count(), 0u);
    }
    // None of the broken messages may turn into a held or sounding note 60.
    EXPECT_EQ (h.soundingNote(), -1);
    EXPECT_FALSE (h.processor.isNoteHeld (60));

    h.midi.clear();
    // The same long sysex at the front of a block does not stop the note after it from being
    // played.
    h.midi.addEvent (sysex.data(), (int) sysex.size(), 0);
    h.midi.addEvent (on (62), 10);
    h.processor.processBlock (h.buffer, h.midi);
    EXPECT_EQ (h.soundingNote(), 62);
}

TEST (MidiInput, AFloodOfNotesWithPanicsInEveryBlockNeitherAllocatesNorLeavesANoteHanging)
{
    ProcessorHarness h (48000.0, 512);
    // A fixed seed makes every run send the same flood.
    juce::Random rng (7);
    for (int blockIndex = 0; blockIndex < 20; ++blockIndex)
    {
        h.midi.clear();
        for (int i = 0; i < 10000; ++i)
        {
            const int note = rng.nextInt (128);
            const int pos = rng.nextInt (512);
            // Velocities run from 1 to 127, so a note-on here is never a velocity-0 note off.
            h.midi.addEvent (rng.nextBool() ? on (note, 1 + rng.nextInt (127)) : off (note), pos);
        }
        h.midi.addEvent (cc (120, 0), rng.nextInt (512));
        h.midi.addEvent (cc (123, 0), rng.nextInt (512));
        // The buffer is reset to its prepared size without reallocating, which keeps the resize
        // out of the count.
        h.buffer.setSize (2, 512, false, false, true);
        ScopedAllocationCounter allocations;
        h.processor.processBlock (h.buffer, h.midi);
        EXPECT_EQ (allocations.count(), 0u);
        ASSERT_TRUE (allFinite (h.buffer));
    }
    // Release everything that might still be held: nothing may keep sounding.
    Msg releases;
    // A note off for each of the 128 keys releases anything the flood left held; afterwards
    // nothing may sound and the last note must be -1.
    for (int n = 0; n < 128; ++n)
        releases.push_back ({ off (n), 0 });
    h.block (releases);
    EXPECT_EQ (h.soundingNote(), -1);
    EXPECT_EQ (h.processor.getLastNote(), -1);
}

TEST (MidiInput, ALongRandomisedSessionNeverAllocatesOnTheAudioThread)
{
    // Blocks of 1 to 4096 samples, never more than the 4096 the harness was prepared with.
    ProcessorHarness h (44100.0, 4096);
    auto& tree = h.processor.getParameterTree();
    juce::Random rng (20240611);
    std::vector<juce::uint8> sysex (600, 0x22);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    h.processor.armMidiLearn ("filterCutoff");

    for (int blockIndex = 0; blockIndex < 600; ++blockIndex)
    {
        const int n = 1 + rng.nextInt (4096);

        // Message-thread work between blocks: knobs, modes, learn, the timer, the editor.
        if (rng.nextInt (10) == 0)
            tree.getRawParameterValue ("performMode")->store ((float) rng.nextInt (3));
        if (rng.nextInt (10) == 0)
            tree.getRawParameterValue ("arpRate")->store ((float) rng.nextInt (7));
        if (rng.nextInt (15) == 0)
            tree.getRawParameterValue ("legato")->store (rng.nextBool() ? 1.0f : 0.0f);
        h.processor.getEngine().noteParameterValuesWritten();
        if (rng.nextInt (40) == 0)
            h.processor.armMidiLearn (rng.nextBool() ? "drive" : "noiseLevel");
        if (rng.nextInt (30) == 0)
            h.processor.setLatch (rng.nextBool());
        if (rng.nextInt (30) == 0)
            h.processor.setPatternPreview (rng.nextBool());
        if (rng.nextInt (8) == 0)
            h.processor.queueNoteOn (rng.nextInt (128), rng.nextFloat());
        if (rng.nextInt (8) == 0)
            h.processor.queueNoteOff (rng.nextInt (128));
        if (rng.nextInt (50) == 0)
            h.processor.requestPlayStateReset();
        h.processor.timerCallback();

        h.midi.clear();
        const int events = rng.nextInt (24);
        for (int e = 0; e < events; ++e)
        {
            // Positions run up to n + 7, so some events lie past the end of the block; notes fall
            // between 36 and 83 on any of the 16 channels.
            const int pos = rng.nextInt (n + 8); // a few land beyond the block
            const int ch = 1 + rng.nextInt (16);
            switch (rng.nextInt (9))
            {
                case 0: case 1: h.midi.addEvent (on (36 + rng.nextInt (48), 1 + rng.nextInt (127), ch), pos); break;
                case 2: case 3: h.midi.addEvent (off (36 + rng.nextInt (48), ch), pos); break;
                case 4: h.midi.addEvent (cc (rng.nextInt (128), rng.nextInt (128), ch), pos); break;
                case 5: h.midi.addEvent (cc (rng.nextBool() ? 120 : 123, 0, ch), pos); break;
                case 6: h.midi.addEvent (juce::MidiMessage::pitchWheel (ch, rng.nextInt (16384)), pos); break;
                case 7: h.midi.addEvent (juce::MidiMessage::channelPressureChange (ch, rng.nextInt (128)), pos); break;
                default: h.midi.addEvent (sysex.data(), (int) sysex.size(), pos); break;
            }
        }

        h.buffer.setSize (2, n, false, false, true);
        ScopedAllocationCounter allocations;
        h.processor.processBlock (h.buffer, h.midi);
        // ASSERT ends the test at the first block that allocates, and the message gives that
        // block's number and size.
        ASSERT_EQ (allocations.count(), 0u) << "block " << blockIndex << " of " << n << " samples";
        ASSERT_TRUE (allFinite (h.buffer));
    }
}

// An LV2 host sends program changes as MIDI and its value edits on its own audio thread, which
// keep landing while the plug-in's thread puts the program in place: each one after the change
// is the host's word over the program, the newest one above all, by the host's next block.
TEST (MidiInput, AHostEditLandingWhileAMidiProgramIsPutInPlaceWins)
{
    // The wrapper type is read when the processor is built, so only p is marked as LV2; it is
    // reset at once so that reference and later instances are not.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    SelvaneAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p.prepareToPlay (48000.0, 256);

    // The program writes its values in parameter order: the host stops editing the cutoff once
    // it sees one written before the cutoff's, so its last edit lands just before the program
    // overwrites the cutoff.
    constexpr int kProgram = 40;
    SelvaneAudioProcessor reference;
    // reference applies the program directly, so its values show what program 40 writes.
    reference.setCurrentProgram (kProgram);
    const auto& params = p.getParameters();
    int cutoffIndex = -1, watchedIndex = -1;
    // The loop finds the cutoff and, of the parameters listed before it, the first one the program
    // changes; the host thread watches that one.
    for (int i = 0; i < params.size(); ++i)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        if (ranged->getParameterID() == "filterCutoff")
            cutoffIndex = i;
        else if (watchedIndex < 0 && cutoffIndex < 0 && params[i]->getValue() != reference.getParameters()[i]->getValue())
            watchedIndex = i;
    }
    ASSERT_GE (cutoffIndex, 0);
    ASSERT_GE (watchedIndex, 0) << "the program changes nothing before the cutoff";
    auto* cutoff = params[cutoffIndex];
    auto* watched = params[watchedIndex];
    // The value the engine reads, which the program writes first.
    const auto* watchedRaw = p.getParameterTree().getRawParameterValue (
        dynamic_cast<juce::RangedAudioParameter*> (watched)->getParameterID());
    const float watchedBefore = watchedRaw->load();

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, kProgram), 0);
    // This block only receives the program change; the test then waits for the program to be put
    // in place on the message loop.
    p.processBlock (audio, midi);

    std::atomic<float> lastSent { -1.0f };
    std::atomic<bool> giveUp { false };
    std::thread host ([&] {
        // The host edits the cutoff until the watched value moves, which means the program has
        // begun writing, or until the test gives up; the values cycle through 997 steps between
        // 0.05 and 0.95.
        for (int n = 0; watchedRaw->load() == watchedBefore && ! giveUp.load(); ++n)
        {
            const float value = 0.05f + 0.9f * static_cast<float> (n % 997) / 997.0f;
            cutoff->setValueNotifyingHost (value);
            lastSent.store (value);
        }
    });
    // The program goes in from this thread's message loop: the host is editing before it turns.
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    // First wait for the host's first edit, then turn the message loop until the program is in
    // place, with five seconds at most for both.
    while (lastSent.load() < 0.0f && juce::Time::getMillisecondCounter() < until)
        std::this_thread::yield();
    while (p.getCurrentProgram() != kProgram && juce::Time::getMillisecondCounter() < until)
        runMessageLoop (5);
    giveUp.store (true);
    host.join();
    p.processBlock (audio, midi = {}); // the host's next block

    ASSERT_EQ (p.getCurrentProgram(), kProgram) << "the program was never applied";
    // As the engine and the saved state hold them: what that edit alone leaves there.
    reference.getParameters()[cutoffIndex]->setValueNotifyingHost (lastSent.load());
    EXPECT_EQ (p.getParameterTree().getRawParameterValue ("filterCutoff")->load(),
               reference.getParameterTree().getRawParameterValue ("filterCutoff")->load())
        << "the host's last edit was lost under the program";
    // The watched parameter keeps the program's value, which shows the program was put in place
    // around the host's edit.
    EXPECT_EQ (watchedRaw->load(), reference.getParameterTree().getRawParameterValue (
                                       dynamic_cast<juce::RangedAudioParameter*> (watched)->getParameterID())->load());
}
} // namespace
