// The sequencer inside the audio block: parameters, host transport, event order against host
// MIDI, pattern editing, and the hand-over of the voice between keys and sequencer.
#include "PerformTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace selvane::testing;
using Msg = std::vector<std::pair<juce::MidiMessage, int>>;

TEST (ProcessorSequencer, AHeldChordPlaysTheArpeggiatorOnTheVoice)
{
    ProcessorHarness h (48000.0, 100);
    h.set ("performMode", 2.0f);
    h.set ("arpGate", 0.5f);
    // Keys join the stack while the block renders; the arpeggiator takes them up at the next
    // block, so its notes start at sample 100 and every 6000 samples (1/16 at 120 BPM) after.
    h.block ({ { on (67), 0 }, { on (60), 0 }, { on (64), 0 } });
    EXPECT_EQ (h.soundingNote(), -1);

    std::vector<int> heard;
    for (int b = 1; b < 200; ++b)
    {
        h.block();
        if ((b + 1) * 100 % 3000 == 1600) // halfway through each note and each gap
            heard.push_back (h.soundingNote());
    }
    EXPECT_EQ (heard, (std::vector<int> { 60, -1, 64, -1, 67, -1, 60 }));
}

TEST (ProcessorSequencer, SequencerEventsGoBeforeHostMidiAtTheSameSample)
{
    // Arp 1/16 at 120 BPM and 48 kHz from block two on: the second note starts at
    // 4096 + 6000 = 10096, which is 1904 into block three.
    for (const auto& [panicAt, expected] : { std::pair { 1904, -1 }, std::pair { 1903, 64 } })
    {
        ProcessorHarness h (48000.0, 4096);
        h.set ("performMode", 2.0f);
        h.set ("arpGate", 1.0f);
        h.block ({ { on (60), 0 }, { on (64), 0 } });
        h.block();
        h.block ({ { cc (123, 0), panicAt } });
        // At the same sample the sequencer's note goes first and the panic silences it;
        // a sample earlier the panic comes first and the already planned note still sounds.
        EXPECT_EQ (h.soundingNote(), expected) << panicAt;
    }
}

TEST (ProcessorSequencer, AKeyThatPlayedTheVoiceIsReleasedWhenTheSequencerTakesOver)
{
    ProcessorHarness h;
    h.block ({ { on (60), 0 } });
    ASSERT_EQ (h.soundingNote(), 60);
    h.set ("performMode", 1.0f); // the pattern is all rests: it would never end the note itself
    h.block();
    EXPECT_EQ (h.soundingNote(), -1);
    h.block ({ { off (60), 0 } });
    EXPECT_EQ (h.soundingNote(), -1);
}

TEST (ProcessorSequencer, PreviewPlaysThePatternAndKeepsKeysOffTheVoice)
{
    ProcessorHarness h (48000.0, 1000);
    h.processor.setPatternStep (0, 55, false, false, 0.8f);
    h.processor.setPatternStepCount (1);
    h.processor.setPatternPreview (true);
    EXPECT_TRUE (h.processor.isSequencerDriving());
    h.block ({ { on (72), 0 } });
    EXPECT_EQ (h.soundingNote(), -1);
    EXPECT_TRUE (h.processor.isNoteHeld (72));
    for (int b = 0; b < 6; ++b)
        h.block();
    // The held key transposes the preview by key - root (72 - 60).
    EXPECT_EQ (h.soundingNote(), 67);
    EXPECT_EQ (h.processor.getSequencerNote(), 67);
    EXPECT_EQ (h.processor.getPlayingStep(), 0);
}

TEST (ProcessorSequencer, EveryPerformParameterReachesTheSequencer)
{
    ProcessorHarness h;
    h.set ("performMode", 2.0f);
    h.set ("holdReleaseMode", 1.0f);
    h.set ("seqRetrigger", 1.0f);
    h.set ("patternRoot", 48.0f);
    h.set ("patternSyncDiv", 6.0f);
    h.set ("arpRate", 1.0f);
    h.set ("arpMode", 3.0f);
    h.set ("arpOctaves", 3.0f);
    h.set ("arpGate", 0.25f);
    h.set ("arpSwing", 0.5f);
    h.set ("keyRoot", 9.0f);
    h.set ("keyScale", 2.0f);
    h.block();
    const auto& s = h.processor.getSequencer().getSettings();
    EXPECT_EQ (s.performMode, 2);
    EXPECT_EQ (s.holdReleaseMode, 1);
    EXPECT_TRUE (s.seqRetrigger);
    EXPECT_EQ (s.patternRoot, 48);
    EXPECT_EQ (s.patternSyncDiv, 6);
    EXPECT_EQ (s.arpRate, 1);
    EXPECT_EQ (s.arpMode, 3);
    EXPECT_EQ (s.arpOctaves, 3);
    EXPECT_FLOAT_EQ (s.arpGate, 0.25f);
    EXPECT_FLOAT_EQ (s.arpSwing, 0.5f);
    EXPECT_EQ (s.keyRoot, 9);
    EXPECT_EQ (s.scaleMask, 1453);

    // Values that are no numbers at all fall back to the defaults.
    auto& tree = h.processor.getParameterTree();
    for (const char* id : { "performMode", "patternRoot", "arpGate", "arpOctaves", "keyRoot", "arpSwing" })
        tree.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());
    h.processor.getEngine().noteParameterValuesWritten();
    h.block();
    EXPECT_EQ (s.performMode, 0);
    EXPECT_EQ (s.patternRoot, 60);
    EXPECT_FLOAT_EQ (s.arpGate, 0.5f);
    EXPECT_EQ (s.arpOctaves, 1);
    EXPECT_EQ (s.keyRoot, 0);
    EXPECT_FLOAT_EQ (s.arpSwing, 0.0f);
}

TEST (ProcessorSequencer, TheHostPositionPlacesThePatternOnItsGrid)
{
    ProcessorHarness h (48000.0, 256);
    h.set ("performMode", 1.0f);
    for (int i = 0; i < 16; ++i)
        h.processor.setPatternStep (i, 60 + i, false, false, 0.72f);
    h.block ({ { on (60), 0 } });
    h.playHead.hasPosition = true;
    h.playHead.info.setIsPlaying (true);
    h.playHead.info.setBpm (300.0); // a host tempo is taken as it is
    h.playHead.info.setPpqPosition (5.3);
    h.block();
    EXPECT_EQ (h.processor.getPlayingStep(), 5);
    EXPECT_DOUBLE_EQ (h.processor.getHostTempo(), 300.0);
}

TEST (ProcessorSequencer, HostileTransportNeverStallsAllocatesOrLeavesANoteHanging)
{
    ProcessorHarness h (48000.0, 1024);
    h.set ("performMode", 2.0f);
    h.set ("arpRate", 6.0f);
    h.playHead.hasPosition = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bpms[] { nan, -120.0, 0.0, 1.0e9, 300.0, 20.0, std::numeric_limits<double>::infinity(), 133.0 };
    const double ppqs[] { nan, -4.0, 1.0e9, 0.0, 3.25, 1.0e300, -1.0e300, 17.0 };
    juce::Random rng (99);
    for (int b = 0; b < 400; ++b)
    {
        h.playHead.info = {};
        h.playHead.info.setBpm (bpms[rng.nextInt (8)]);
        h.playHead.info.setPpqPosition (ppqs[rng.nextInt (8)]);
        h.playHead.info.setIsPlaying (rng.nextBool());
        h.midi.clear();
        if (b < 390)
        {
            h.midi.addEvent (on (40 + rng.nextInt (40)), rng.nextInt (1024));
            h.midi.addEvent (off (40 + rng.nextInt (40)), rng.nextInt (1024));
        }
        else if (b == 390)
        {
            for (int n = 0; n < 128; ++n)
                h.midi.addEvent (off (n), 0);
        }
        h.buffer.setSize (2, 1024, false, false, true);
        ScopedAllocationCounter allocations;
        h.processor.processBlock (h.buffer, h.midi);
        ASSERT_EQ (allocations.count(), 0u);
        ASSERT_TRUE (allFinite (h.buffer));
    }
    EXPECT_EQ (h.soundingNote(), -1);
}

TEST (ProcessorSequencer, PatternEditingStoresStepsAndReadsNeutralValuesOutOfRange)
{
    SelvaneAudioProcessor p;
    p.setPatternStep (3, 64, true, true, 0.5f);
    EXPECT_EQ (p.getPatternStepNote (3), 64);
    EXPECT_EQ (p.getPatternStepFlags (3), 3);
    EXPECT_FLOAT_EQ (p.getPatternStepVelocity (3), 0.5f);
    p.setPatternStep (4, 300, false, true, 7.0f); // kept as written, played clamped
    EXPECT_EQ (p.getPatternStepNote (4), 300);
    EXPECT_EQ (p.getPatternStepFlags (4), 2);
    EXPECT_FLOAT_EQ (p.getPatternStepVelocity (4), 1.0f);
    p.setPatternStep (5, 60, false, false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.getPatternStepVelocity (5), 0.72f);

    for (int bad : { -1, 128, 1000 })
    {
        p.setPatternStep (bad, 50, true, true, 0.1f);
        EXPECT_EQ (p.getPatternStepNote (bad), -1);
        EXPECT_EQ (p.getPatternStepFlags (bad), 0);
        EXPECT_FLOAT_EQ (p.getPatternStepVelocity (bad), 0.72f);
    }

    for (const auto& [asked, stored] : { std::pair { 0, 1 }, std::pair { -5, 1 }, std::pair { 64, 64 }, std::pair { 129, 128 } })
    {
        p.setPatternStepCount (asked);
        EXPECT_EQ (p.getPatternStepCount(), stored) << asked;
    }

    p.clearPattern();
    EXPECT_EQ (p.getPatternStepNote (3), -1);
    EXPECT_FLOAT_EQ (p.getPatternStepVelocity (3), 0.72f);
    EXPECT_EQ (p.getPatternStepCount(), 128); // the length stays
    EXPECT_EQ (SelvaneAudioProcessor::scaleMask (11), 1257);
    EXPECT_EQ (SelvaneAudioProcessor::scaleMask (99), 4095);
}
} // namespace
