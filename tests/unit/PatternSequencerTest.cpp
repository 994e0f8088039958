// Phrase sequencer and arpeggiator: events at exact samples from keys, tempo, host position
// and settings, the same whatever the host's block size.
#include "SequencerRun.h"

#include <gtest/gtest.h>
#include <climits>

namespace
{
using namespace selvane;
using namespace selvane::testing;

using Steps = std::vector<PatternStep>;
// Step flags: a step's second field holds these bits, and they can be combined, as kAccent | kTie
// at 637 shows.
constexpr int kAccent = PatternStep::kAccent;
constexpr int kTie = PatternStep::kTie;

// One table row: the sample rate and tempo, the block size the row was written for, the settings,
// the pattern steps (left empty for arp rows), the keys held for the whole run, its length in
// samples and the exact events expected.
struct TableCase
{
    const char* what;
    double rate;
    double bpm;
    int block;
    SequencerSettings settings;
    Steps pattern;
    std::vector<NoteStackEntry> held;
    long long duration;
    std::vector<TimedEvent> expected;
};

// Plays each row four times, in its own block size and then in blocks of 1, 64 and 4096, each on a
// fresh run, and requires the same events every time. An empty pattern passes an empty function,
// so no steps are written.
void runTable (const std::vector<TableCase>& cases)
{
    for (const auto& c : cases)
    {
        for (int block : { c.block, 1, 64, 4096 })
        {
            SCOPED_TRACE (std::string (c.what) + ", blocks of " + std::to_string (block));
            SequencerRun run (c.rate, c.settings, c.pattern.empty() ? std::function<void (PatternSequencer&)> {} : steps (c.pattern));
            // Holds one segment for the whole duration, with the keys down and the tempo fixed.
            run.play ({ { c.duration, c.held, c.bpm } }, block);
            EXPECT_EQ (run.recorded, c.expected);
        }
    }
}

// At 120 BPM a 1/16 step is 0.125 s, which is 6000 samples at 48 kHz. The default gate of 0.5 ends
// each note 3000 samples in. At 44.1 kHz the exact positions 5512.5 and 16537.5 floor to 5512 and
// 16537, so step times do not drift as rounding builds up.
TEST (Arpeggiator, PlaysHeldNotesOnTheStepGridWithTheirGates)
{
    // Press order is 67, 60, 64: "up" sorts this to 60, 64, 67, while "as played" keeps it.
    const std::vector<NoteStackEntry> gce { { 67, 1.0f }, { 60, 0.8f }, { 64, 0.6f } };
    const std::vector<NoteStackEntry> ceg { { 60, 0.8f }, { 64, 0.6f }, { 67, 1.0f } };
    runTable ({
        { "up, 1/16 at 48 kHz", 48000, 120, 512, arp (0), {}, gce, 20000,
          { noteOn (0, 60, 0.8f), noteOff (3000), noteOn (6000, 64, 0.6f), noteOff (9000), noteOn (12000, 67, 1.0f),
            noteOff (15000), noteOn (18000, 60, 0.8f) } },
        { "as played, 1/16 at 44.1 kHz (5512.5-sample steps)", 44100, 120, 100, arp (4), {}, gce, 20000,
          { noteOn (0, 67, 1.0f), noteOff (2756), noteOn (5512, 60, 0.8f), noteOff (8268), noteOn (11025, 64, 0.6f),
            noteOff (13781), noteOn (16537, 67, 1.0f), noteOff (19293) } },
        { "down, 1/8 at 96 kHz", 96000, 120, 4096, arp (1, 2), {}, ceg, 70000,
          { noteOn (0, 67, 1.0f), noteOff (12000), noteOn (24000, 64, 0.6f), noteOff (36000), noteOn (48000, 60, 0.8f),
            noteOff (60000) } },
        { "swing 0.5 keeps each pair of steps two steps long", 48000, 120, 1000, arp (0, 4, 0.25f, 1, 0.5f), {},
          { { 60, 0.8f }, { 64, 0.6f } }, 22000,
          { noteOn (0, 60, 0.8f), noteOff (1500), noteOn (7500, 64, 0.6f), noteOff (9000), noteOn (12000, 60, 0.8f),
            noteOff (13500), noteOn (19500, 64, 0.6f), noteOff (21000) } },
        { "full gate closes as the next note starts", 48000, 120, 300, arp (0, 4, 1.0f), {}, { { 60, 1.0f }, { 64, 1.0f } }, 13000,
          { noteOn (0, 60, 1.0f), noteOff (6000), noteOn (6000, 64, 1.0f), noteOff (12000), noteOn (12000, 60, 1.0f) } },
    });
}

// Runs each case for 6000 × n − 1 samples, so exactly n steps start: the last starts at 6000 × (n
// − 1), and the next would start one sample past the end.
TEST (Arpeggiator, NoteOrderFollowsModeOctavesAndPressOrder)
{
    struct Case
    {
        const char* what;
        SequencerSettings settings;
        std::vector<int> pressed;
        std::vector<int> expected;
    };
    // A note raised past 127 by an octave is clamped, as in the last case: 120 plus 12, 24 and 36
    // all play 127.
    const Case cases[] {
        { "up sorts by pitch", arp (0), { 67, 60 }, { 60, 67, 60, 67 } },
        { "as played keeps press order", arp (4), { 67, 60 }, { 67, 60, 67, 60 } },
        { "down", arp (1), { 60, 64, 67 }, { 67, 64, 60, 67 } },
        { "up-down over two octaves steps up at the top turn", arp (2, 4, 0.5f, 2), { 60, 64, 67 },
          { 60, 64, 67, 76, 72, 76, 79, 64, 60, 64 } },
        { "one note over two octaves", arp (0, 4, 0.5f, 2), { 60 }, { 60, 72, 60, 72 } },
        { "octaves above 127 are clamped", arp (0, 4, 0.5f, 4), { 120 }, { 120, 127, 127, 127, 120 } },
    };
    for (const auto& c : cases)
    {
        std::vector<NoteStackEntry> held;
        for (int n : c.pressed)
            held.push_back ({ n, 1.0f });
        SequencerRun run (48000, c.settings);
        run.play ({ { 6000 * (long long) c.expected.size() - 1, held } }, 512);
        EXPECT_EQ (run.notesPlayed(), c.expected) << c.what;
    }
}

// The keys are pressed from 59 down to 40, so the sixteen pressed first are 59 down to 44; "up"
// then plays them sorted from 44 to 59, and 40 to 43 never sound.
TEST (Arpeggiator, TwentyHeldNotesUseTheSixteenPressedFirst)
{
    std::vector<NoteStackEntry> held;
    for (int n = 59; n >= 40; --n) // pressed from the top down
        held.push_back ({ n, 1.0f });
    SequencerRun run (48000, arp (0));
    run.play ({ { 6000 * 16 - 1, held } }, 512);
    std::vector<int> expected;
    for (int n = 44; n <= 59; ++n)
        expected.push_back (n);
    EXPECT_EQ (run.notesPlayed(), expected);
}

// Two hundred steps of 6000 samples end just before a 201st would start. Every note must be a held
// note or the note an octave up, and every start must sit on the 6000-sample grid even though
// swing is 0.75.
TEST (Arpeggiator, RandomModePlaysOnlyHeldNotesInTheirOctavesWithoutSwing)
{
    SequencerRun run (48000, arp (3, 4, 0.5f, 2, 0.75f));
    run.play ({ { 6000 * 200, { { 60, 1.0f }, { 64, 1.0f }, { 67, 1.0f } } } }, 480);
    const std::vector<int> allowed { 60, 64, 67, 72, 76, 79 };
    const auto notes = run.notesPlayed();
    ASSERT_EQ (notes.size(), 200u);
    for (int n : notes)
        EXPECT_NE (std::find (allowed.begin(), allowed.end(), n), allowed.end()) << n;
    for (const auto& e : run.recorded)
    {
        if (e.on)
        {
            EXPECT_EQ (e.at % 6000, 0) << e.at;
        }
    }
}

// With a full gate the second note would run to 12000, but releasing the keys at 8000 ends it
// there, whatever holdReleaseMode is set to.
TEST (Arpeggiator, ReleasingTheKeysEndsTheNoteAtOnceEvenWhenLatchedReleaseIsChosen)
{
    auto settings = arp (0, 4, 1.0f);
    settings.holdReleaseMode = 2;
    SequencerRun run (48000, settings);
    run.play ({ { 8000, { { 60, 1.0f } } }, { 4000, {} } }, 1000);
    EXPECT_EQ (run.recorded, (std::vector<TimedEvent> { noteOn (0, 60, 1.0f), noteOff (6000), noteOn (6000, 60, 1.0f), noteOff (8000) }));
}

//==============================================================================
TEST (PhraseSequencer, PlaysThePatternTransposedByTheKeyOneStepAfterIt)
{
    // The first step sounds one step (6000 samples) after the key. Key 62 moves every step up 2:
    // 60 plays 62, and the tied 64 plays 66. The accented step plays at 1.0 at full key velocity.
    // A tie to a different pitch still ends one note and starts the next on the same sample.
    runTable ({
        { "transpose, rest, accent, tie to another pitch", 48000, 120, 256, pattern(),
          { { 60, 0, 0.72f }, { -1, 0, 0.72f }, { 62, kAccent, 0.72f }, { 64, kTie, 0.72f } }, { { 62, 1.0f } }, 31000,
          { noteOn (6000, 62, 0.72f), noteOff (12000), noteOn (18000, 64, 1.0f), noteOff (24000), noteOn (24000, 66, 0.72f),
            noteOff (30000), noteOn (30000, 62, 0.72f) } },
        { "a tie to the same pitch plays on; key velocity scales", 48000, 120, 700, pattern(),
          { { 60, 0, 0.72f }, { 60, kTie, 0.72f }, { 62, kTie, 0.72f }, { -1, 0, 0.72f } }, { { 60, 0.5f } }, 31000,
          { noteOn (6000, 60, 0.36f), noteOff (18000), noteOn (18000, 62, 0.36f), noteOff (24000), noteOn (30000, 60, 0.36f) } },
        { "1/8t steps at 96 kHz", 96000, 90, 4096, pattern (3), { { 48, 0, 1.0f }, { 50, 0, 0.5f } }, { { 72, 1.0f } }, 60000,
          // 1/3 beat at 90 BPM and 96 kHz = 21333.33 samples
          { noteOn (21333, 60, 1.0f), noteOff (42666), noteOn (42666, 62, 0.5f) } },
    });
}

// At 44.1 kHz the step is 5512.5 samples, so the onsets floor to 5512 and 11025.
TEST (PhraseSequencer, StepNotesAreQuantisedToTheKeyAndScale)
{
    auto settings = pattern();
    settings.scaleMask = scaleMaskFor (1); // major
    settings.keyRoot = 0;
    runTable ({ { "C sharp in C major plays C", 44100, 120, 512, settings, { { 61, 0, 0.72f } }, { { 60, 1.0f } }, 12000,
                  { noteOn (5512, 60, 0.72f), noteOff (11025), noteOn (11025, 60, 0.72f) } } });
}

// Nearest-scale-note quantising: an equal distance either way goes down, and results are clamped
// to 0..127. Mask 4095 only clamps, and mask 0 leaves the note as it is.
TEST (PhraseSequencer, ScaleQuantiseMovesToTheNearestScaleNoteDownOnATie)
{
    struct Case
    {
        long long note;
        int keyRoot;
        int mask;
        int expected;
    };
    const int major = scaleMaskFor (1), minor = scaleMaskFor (2), pentMajor = scaleMaskFor (9);
    const Case cases[] {
        { 61, 0, major, 60 },     // C sharp: C and D tie, down wins
        { 66, 0, major, 65 },     // F sharp: F and G tie, down wins
        { 60, 0, major, 60 },     // already in the scale
        { 63, 2, minor, 62 },     // D minor: E flat goes to D
        { 66, 0, pentMajor, 67 }, // only G is a semitone away
        { 200, 0, major, 127 },   // far above the range: clamped
        { -5, 0, major, 0 },      // below the range
        { 130, 0, 4095, 127 },    // chromatic only clamps
        { -3, 0, 4095, 0 },
        { 64, 0, 0, 64 },         // an empty mask plays notes as written
    };
    for (const auto& c : cases)
        EXPECT_EQ (quantiseToScale (c.note, c.keyRoot, c.mask), c.expected) << c.note << " root " << c.keyRoot << " mask " << c.mask;

    // The expected mask for each scale index 0 to 11; index 0 and any index out of range give
    // 4095.
    const int masks[] { 4095, 2741, 1453, 2477, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (scaleMaskFor (i), masks[i]);
    EXPECT_EQ (scaleMaskFor (12), 4095);
    EXPECT_EQ (scaleMaskFor (-1), 4095);
}

// The played note is step note + key − root, clamped to 0..127. INT_MAX + 127 would overflow an
// int, yet must still come out as 127; 10 + 0 − 127 = −117 plays 0.
TEST (PhraseSequencer, TransposedNotesOutsideTheMidiRangeAreClampedNeverWrapped)
{
    struct Case
    {
        int stepNote;
        int key;
        int root;
        int expected;
    };
    const Case cases[] {
        { INT_MAX, 127, 0, 127 },
        { 100, 127, 0, 127 },
        { 10, 0, 127, 0 },
        { 5000, 60, 60, 127 },
    };
    for (const auto& c : cases)
    {
        // The fourth argument of pattern() is the root the key is measured from; one step at 6000
        // falls within the 7000-sample run, so exactly one note is expected.
        SequencerRun run (48000, pattern (4, 0, false, c.root), steps ({ { c.stepNote, 0, 0.72f } }));
        run.play ({ { 7000, { { c.key, 1.0f } } } }, 256);
        EXPECT_EQ (run.notesPlayed(), std::vector<int> { c.expected }) << c.stepNote << " + " << c.key << " - " << c.root;
    }
}

// Release mode 0 cuts the sounding note on the sample the keys go up (13000). Mode 2 keeps the
// pattern running past the release. Notes that started with the key down keep its +4 transpose.
// Later ones play untransposed at 0.612, which is 0.72 × 0.85.
TEST (PhraseSequencer, ReleaseModesDecideWhatHappensWhenTheKeysGoUp)
{
    const Steps twoSteps { { 60, 0, 0.72f }, { 62, 0, 0.72f } };
    // Keys held for 13000 samples (steps at 6000 and 12000), then released.
    const auto play = [&] (int releaseMode)
    {
        SequencerRun run (48000, pattern (4, releaseMode), steps (twoSteps));
        run.play ({ { 13000, { { 64, 1.0f } } }, { 12000, {} } }, 500);
        return run.recorded;
    };
    EXPECT_EQ (play (0), (std::vector<TimedEvent> { noteOn (6000, 64, 0.72f), noteOff (12000), noteOn (12000, 66, 0.72f), noteOff (13000) }));
    EXPECT_EQ (play (2), (std::vector<TimedEvent> { noteOn (6000, 64, 0.72f), noteOff (12000), noteOn (12000, 66, 0.72f),
                                                    noteOff (18000), noteOn (18000, 60, 0.612f), noteOff (24000),
                                                    noteOn (24000, 62, 0.612f) }));
}

// A pattern of count steps rising a semitone at a time from 60, each at velocity 0.72 with no
// flags.
Steps rising (int count)
{
    Steps s;
    for (int i = 0; i < count; ++i)
        s.push_back ({ 60 + i, 0, 0.72f });
    return s;
}

// Release mode 1 lets the loop finish: the release at 38000 comes after step 5 (at 36000), yet
// steps 6 to 15 still play. The pattern stops where step 0 would come round again.
TEST (PhraseSequencer, FinishLoopPlaysToTheEndOfThePatternThenStops)
{
    SequencerRun run (48000, pattern (4, 1), steps (rising (16)));
    // Step i sounds at 6000 (i + 1); the keys go up after step 5.
    run.play ({ { 38000, { { 60, 1.0f } } }, { 80000, {} } }, 1000);
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back (60 + i);
    EXPECT_EQ (run.notesPlayed(), expected);
    ASSERT_FALSE (run.recorded.empty());
    EXPECT_EQ (run.recorded.back(), noteOff (102000)); // at the wrap to step 0
}

// The keys go up at 38000 and come back down at 60000, before the finishing loop would end at
// 102000, so the loop keeps running. The last onset, at 114000, is therefore 6000 × 19.
TEST (PhraseSequencer, AKeyPressedAgainDuringAFinishingLoopKeepsThePatternGoing)
{
    SequencerRun run (48000, pattern (4, 1), steps (rising (16)));
    run.play ({ { 38000, { { 60, 1.0f } } }, { 22000, {} }, { 60000, { { 60, 1.0f } } } }, 1000);
    EXPECT_EQ (run.soundingNote(), 60 + 2); // 120000: step 19 of a running loop = step 3
    long long lastOn = 0;
    for (const auto& e : run.recorded)
        if (e.on)
            lastOn = e.at;
    EXPECT_EQ (lastOn, 114000);
}

// With retrigger, the new key at 20000 cuts step 2 short and restarts the pattern from step 0,
// moved up 7 and on a grid re-based at 20000. Letting 67 go at 30000 does not restart it: step 2
// comes at 32000 and is transposed by 60 again.
TEST (PhraseSequencer, RetriggerRestartsOnANewKeyButNotOnARelease)
{
    SequencerRun run (48000, pattern (4, 0, true), steps (rising (16)));
    run.play ({ { 20000, { { 60, 1.0f } } }, { 10000, { { 60, 1.0f }, { 67, 1.0f } } }, { 10000, { { 60, 1.0f } } } }, 500);
    EXPECT_EQ (run.recorded,
               (std::vector<TimedEvent> { noteOn (6000, 60, 0.72f), noteOff (12000), noteOn (12000, 61, 0.72f), noteOff (18000),
                                          noteOn (18000, 62, 0.72f), noteOff (20000), noteOn (20000, 67, 0.72f), noteOff (26000),
                                          noteOn (26000, 68, 0.72f), noteOff (32000), noteOn (32000, 62, 0.72f), noteOff (38000),
                                          noteOn (38000, 63, 0.72f) }));
}

TEST (PhraseSequencer, PreviewPlaysThePatternWithoutKeys)
{
    SequencerRun run (48000, SequencerSettings {}, steps ({ { 50, kAccent, 0.5f } }));
    // Previewing plays the pattern with no keys held, so the steps play at their written pitches.
    run.sequencer.setPreviewing (true);
    run.play ({ { 7000, {} } }, 256);
    EXPECT_EQ (run.recorded, (std::vector<TimedEvent> { noteOn (6000, 50, 0.6375f) })); // 1.5 x 0.5 x 0.85
    // Once previewing stops, the sounding note ends at the start of the next block, 7000.
    run.sequencer.setPreviewing (false);
    run.play ({ { 100, {} } }, 256);
    EXPECT_EQ (run.recorded.back(), noteOff (7000));
}

// Settings are swapped between blocks, so the note started at 0 ends at 1000, the first sample of
// the next block. Both the published note and the playing step then read −1.
TEST (PhraseSequencer, TurningThePerformModeOffEndsTheNoteAtTheStartOfTheNextBlock)
{
    SequencerRun run (48000, arp (0, 4, 1.0f));
    run.play ({ { 1000, { { 60, 1.0f } } } }, 1000);
    run.sequencer.setSettings (SequencerSettings {});
    run.play ({ { 1000, { { 60, 1.0f } } } }, 1000);
    EXPECT_EQ (run.recorded, (std::vector<TimedEvent> { noteOn (0, 60, 1.0f), noteOff (1000) }));
    EXPECT_EQ (run.sequencer.getPublishedNote(), -1);
    EXPECT_EQ (run.sequencer.getPlayingStep(), -1);
}

//==============================================================================
TEST (HostSync, TransportStartPlacesARunningPatternOnTheHostGrid)
{
    SequencerRun run (48000, pattern(), steps (rising (16)));
    run.play ({ { 4800, { { 60, 1.0f } } } }, 256); // running, first step not reached yet
    run.play ({ { 256, { { 60, 1.0f } }, 120, true, 5.3 } }, 256);
    // ppq 5.3 at 1/16: step floor(21.2) mod 16 = 5, the next one 0.8 steps later.
    EXPECT_EQ (run.sequencer.getPlayingStep(), 5);
    run.play ({ { 10000, { { 60, 1.0f } }, 120, true } }, 256);
    EXPECT_EQ (run.recorded, (std::vector<TimedEvent> { noteOn (4800 + 4800, 66, 0.72f) }));
}

// Very large song positions must still pick the right step.
TEST (HostSync, AVeryLateSongPositionStillFindsTheRightStep)
{
    for (double ppq : { 1.0e9 + 0.3, 1.0e12 + 0.3 })
    {
        SequencerRun run (48000, pattern(), steps (rising (16)));
        run.play ({ { 100, { { 60, 1.0f } } } }, 100);
        run.play ({ { 6000, { { 60, 1.0f } }, 120, true, ppq } }, 100);
        // floor(ppq / 0.25) mod 16 = 1, so step 2 follows 0.8 steps later. The position itself can
        // only be as exact as a double holds it at that size (24000 samples a beat).
        ASSERT_EQ (run.recorded.size(), 1u) << ppq;
        EXPECT_EQ (run.recorded[0].note, 62);
        // The gap between adjacent doubles at ppq, in samples at 24000 samples a beat. Near 1e12
        // that gap is 2^−13 beat, about 2.9 samples, so the onset tolerance widens to match.
        const double representable = (std::nextafter (ppq, 2.0 * ppq) - ppq) * 24000.0;
        EXPECT_NEAR ((double) run.recorded[0].at, 100 + 4800, 1.0 + representable);
    }
}

// The transport starts at 1000 with ppq 0, so step 0 plays at once. Two beats hold eight steps, so
// 60 to 67 play at 1000, 7000 and so on up to 43000. The loop back to ppq 0 at 49000 restarts at
// 60, and 62 follows at 61000.
TEST (HostSync, AHostLoopingBackRestartsThePatternFromItsPosition)
{
    SequencerRun run (48000, pattern(), steps (rising (16)));
    run.play ({ { 1000, { { 60, 1.0f } } } }, 500);
    // The host plays two beats from bar start (step 0 on the line plays at once), then loops back.
    run.play ({ { 48000, { { 60, 1.0f } }, 120, true, 0.0 } }, 500);
    run.play ({ { 13000, { { 60, 1.0f } }, 120, true, 0.0 } }, 500);
    EXPECT_EQ (run.notesPlayed(), (std::vector<int> { 60, 61, 62, 63, 64, 65, 66, 67, 60, 61, 62 }));
    EXPECT_EQ (run.recorded[0], noteOn (1000, 60, 0.72f));
    EXPECT_EQ (run.recorded.back(), noteOn (49000 + 12000, 62, 0.72f));
}

// A stopped host, and a playing host reporting ppq −1, must both leave the arp running free, event
// for event.
TEST (HostSync, AStoppedHostOrOneWithoutAPositionLeavesTheSequencerFreeRunning)
{
    SequencerRun free (48000, arp (0));
    free.play ({ { 30000, { { 60, 1.0f } } } }, 500);
    SequencerRun noPosition (48000, arp (0));
    // Playing, but the host gives no position (-1): the steps stay where the keys started them.
    noPosition.play ({ { 30000, { { 60, 1.0f } }, 120, true, -1.0 } }, 500);
    EXPECT_EQ (free.recorded, noPosition.recorded);
}

// Cycles ten hostile tempo and position pairs over 40 blocks of 4096 samples, with the host
// stopped on every third block. Each block must return at most kMaxEvents events, each offset
// inside the block and each note in 0..127. A note-on may come only when nothing is sounding.
TEST (HostSync, HostileTempoAndPositionsNeitherStallNorOverflowTheEventArray)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double bpm;
        double ppq;
    };
    const Case cases[] { { nan, 0.0 }, { inf, 1.0 }, { -50.0, 2.0 }, { 0.0, 3.0 }, { 1.0e12, 4.0 },
                         { 120.0, nan }, { 120.0, -inf }, { 120.0, -3.0 }, { 120.0, 1.0e300 }, { 20000.0, 7.7 } };
    SequencerEvent events[PatternSequencer::kMaxEvents];
    const NoteStackEntry held[] { { 60, 1.0f }, { 64, 1.0f }, { 67, 1.0f }, { 71, 1.0f } };
    for (int mode : { 1, 2 })
    {
        PatternSequencer s;
        s.setSampleRate (48000);
        for (int i = 0; i < 16; ++i)
            s.setStep (i, { i % 3 == 0 ? -1 : 60 + i, 0, 0.72f });
        SequencerSettings settings;
        settings.performMode = mode;
        settings.arpRate = 6;
        settings.patternSyncDiv = 6;
        s.setSettings (settings);
        int sounding = -1;
        for (int round = 0; round < 40; ++round)
        {
            const auto& c = cases[(size_t) round % std::size (cases)];
            s.setTransport (c.bpm, c.ppq, round % 3 != 0);
            // All four keys are held for every block in the loop; the key count passed here is how
            // many entries of held are read.
            const int count = s.process (4096, held, 4, events);
            ASSERT_LE (count, PatternSequencer::kMaxEvents);
            for (int i = 0; i < count; ++i)
            {
                ASSERT_GE (events[i].offset, 0);
                ASSERT_LT (events[i].offset, 4096);
                if (! events[i].isNoteOff)
                {
                    ASSERT_EQ (sounding, -1) << "a note started over a sounding one";
                    ASSERT_GE (events[i].note, 0);
                    ASSERT_LE (events[i].note, 127);
                }
                sounding = events[i].isNoteOff ? -1 : events[i].note;
            }
        }
        // The keys go up: whatever sounds is released, even after blocks that hit the event limit.
        s.setTransport (120, -1, false);
        // A key count of 0 is the release; the events of this one block must end whatever note was
        // left sounding.
        const int count = s.process (512, held, 0, events);
        for (int i = 0; i < count; ++i)
            sounding = events[i].isNoteOff ? -1 : events[i].note;
        EXPECT_EQ (sounding, -1) << "mode " << mode;
    }
}

// At 1e9 BPM a step at this rate is far shorter than one sample, and the run must then produce no
// events at all.
TEST (HostSync, AStepShorterThanASampleDoesNothing)
{
    SequencerRun run (48000, arp (0, 6));
    run.play ({ { 48000, { { 60, 1.0f } }, 1.0e9 } }, 4096);
    EXPECT_TRUE (run.recorded.empty());
}

//==============================================================================
// The same keys, tempo and transport in blocks of 1, 64, 333 and 4096 samples give the same events.
TEST (BlockSplit, EventsDoNotDependOnTheHostBlockSize)
{
    struct Scenario
    {
        const char* what;
        double rate;
        SequencerSettings settings;
        Steps pattern;
        std::vector<Segment> timeline;
    };
    // finishLoop combines release mode 1 with scale index 10 on root 3, so these scenarios also
    // cover scale quantising across block splits.
    auto finishLoop = pattern (5, 1);
    finishLoop.scaleMask = scaleMaskFor (10);
    finishLoop.keyRoot = 3;
    auto retrigger = pattern (2, 2, true, 48);
    auto random = arp (3, 1, 0.8f, 3);
    const std::vector<NoteStackEntry> chord { { 48, 0.9f }, { 55, 0.5f }, { 63, 0.7f } };
    const std::vector<NoteStackEntry> bigChord { { 48, 0.9f }, { 55, 0.5f }, { 63, 0.7f }, { 70, 0.3f }, { 41, 1.0f } };
    const Steps mixed { { 60, 0, 0.72f }, { 62, kTie, 0.5f }, { 62, kTie, 0.9f }, { -1, 0, 0.72f }, { 67, kAccent, 0.6f },
                        { 70, 0, 0.72f }, { 58, kAccent | kTie, 1.0f } };

    const Scenario scenarios[] {
        { "arp up-down, 1/16t, gate 0.3, swing 0.4, 3 octaves", 96000, arp (2, 5, 0.3f, 3, 0.4f), {},
          { { 50000, chord }, { 70000, bigChord, 133.0 }, { 30000, {} }, { 20000, chord, 77.0 } } },
        { "arp up, host playing with a tempo change", 44100, arp (0, 4, 0.55f, 2, 0.2f), {},
          { { 9000, {} }, { 60000, chord, 97.0, true, 3.7 }, { 60000, chord, 151.0, true }, { 20000, {}, 151.0, true } } },
        { "pattern, finish loop, pentatonic, host start", 44100, finishLoop, mixed,
          { { 30000, chord, 110.0 }, { 50000, chord, 110.0, true, 11.35 }, { 90000, {}, 110.0, true } } },
        { "pattern, latch release, retrigger", 48000, retrigger, mixed,
          { { 40000, { chord[0] } }, { 40000, chord }, { 40000, { chord[0] } }, { 80000, {} } } },
        { "arp random, fixed seed", 48000, random, {}, { { 120000, bigChord, 180.0 } } },
        { "host loops back twice", 48000, arp (0, 2, 0.5f, 1, 0.3f), {},
          { { 3000, chord }, { 40000, chord, 120.0, true, 0.0 }, { 40000, chord, 120.0, true, 0.0 },
            { 40000, chord, 120.0, true, 2.6 } } },
    };

    for (const auto& sc : scenarios)
    {
        std::vector<TimedEvent> reference;
        // The 4096-sample run goes first and becomes the reference for the others. It must hold
        // more than 8 events, so two nearly silent runs cannot pass by agreeing.
        for (int block : { 4096, 1, 64, 333 })
        {
            SequencerRun run (sc.rate, sc.settings, sc.pattern.empty() ? std::function<void (PatternSequencer&)> {} : steps (sc.pattern));
            run.play (sc.timeline, block);
            if (block == 4096)
            {
                reference = run.recorded;
                EXPECT_GT (reference.size(), 8u) << sc.what;
            }
            else
            {
                EXPECT_EQ (run.recorded, reference) << sc.what << ", blocks of " << block;
            }
        }
    }
}
} // namespace
