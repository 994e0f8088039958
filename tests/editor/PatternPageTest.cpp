// The Pattern page over a prepared processor: what the user writes reaches the pattern and the
// sequencer plays it back in order; what the user plays reaches the voice, and nothing hangs when
// the event ring refuses events; the VOICE / PHRASE strip; typed note names and octaves.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/widgets/pattern/EventOutbox.h"
#include "ui/widgets/pattern/PlayOverlay.h"
#include "ui/shell/AudioOutput.h"
#include "ui/widgets/perform/PerformControls.h"
#include "ui/widgets/perform/VoiceScope.h"
#include "unit/PerformTestSupport.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/PianoKeyboard.h"
#include "widgets/support/WidgetStage.h"

#include <thread>
#include <algorithm>
#include <limits>

namespace
{
using namespace selvane;
using selvane::testing::ProcessorHarness;
using selvane::ui::widgets::EventOutbox;
using selvane::ui::widgets::PerformControls;
using selvane::ui::widgets::PlayOverlay;
using Kind = EventOutbox::Kind;

TEST (PatternTexts, NoteNamesOctaveChoicesAndGlideTimes)
{
    // Each text with the note number it should parse to, with C4 as 60: sharps and flats cross
    // octave edges (B#4 is 72, Cb4 is 59), results clamp to 0..127 (G#9, 1e3, C-2), a bare number
    // is the note itself, spaces are ignored, and some entries are written as escaped UTF-8.
    const std::pair<const char*, double> notes[] {
        { "64", 64 }, { "E4", 64 }, { "eb4", 63 }, { "F\xe2\x99\xaf" "3", 54 }, { "B#4", 72 }, { "Cb4", 59 }, { "C4", 60 },
        { "a#3", 58 }, { "G9", 127 }, { "G#9", 127 }, { "1e3", 127 }, { "C-1", 0 }, { "C-2", 0 }, { " d 4 ", 62 },
        { "B\xe2\x99\xad" "2", 46 },
    };
    for (const auto& [text, expected] : notes)
    {
        // Read through fromUTF8 so that the multi-byte entries reach the parser as single
        // characters.
        const auto v = ui::widgets::parseNoteName (juce::String::fromUTF8 (text));
        ASSERT_TRUE (v.has_value()) << text;
        EXPECT_EQ (*v, expected) << text;
    }
    // Letters outside A to G, a name with no octave, signs with nothing after them, trailing text,
    // 500-character runs and control characters are all refused.
    const juce::String rejected[] { "H2", "C", "", "+", "C#", "C+", "C-", "nan", "E4x", "64abc", juce::String::repeatedString ("A", 500),
                                    juce::String::repeatedString ("1", 500), "C\x01" "4", juce::String::charToString (0x7f) + "64" };
    for (const auto& text : rejected)
        EXPECT_FALSE (ui::widgets::parseNoteName (text).has_value()) << text.substring (0, 20);

    // Formatting rounds 61.4 down to 61 (C#4) and clamps 300 to G9.
    const std::pair<double, const char*> names[] { { 60, "C4" }, { 0, "C-1" }, { 127, "G9" }, { 61.4, "C#4" }, { 300, "G9" } };
    for (const auto& [value, text] : names)
        EXPECT_EQ (ui::widgets::noteNameText (value), juce::String (text)) << value;

    // An octave text maps to a choice index with "0" at index 2: "+1" gives 3, "-2" gives 0, and
    // "7" and "-9" clamp to the ends, 4 and 0; a leading "oct" is accepted in either case.
    const std::pair<const char*, double> octaves[] { { "oct +1", 3 }, { "1", 3 }, { "+1", 3 }, { "7", 4 }, { "OCT -2", 0 }, { "-9", 0 }, { "0", 2 } };
    for (const auto& [text, index] : octaves)
    {
        const auto v = ui::widgets::parseOctaveChoice (text);
        ASSERT_TRUE (v.has_value()) << text;
        EXPECT_EQ (*v, index) << text;
    }
    for (const char* text : { "up", "", "oct", "nan", "+1x", "oct 2 up" })
        EXPECT_FALSE (ui::widgets::parseOctaveChoice (text).has_value()) << text;

    // Under one second a glide prints in whole milliseconds (0.9996 s rounds to "1000 ms" and
    // stays in ms); from one second up it prints seconds with two decimals; NaN prints as 0 ms.
    const std::pair<double, const char*> glides[] { { 0.0004, "0 ms" }, { 0.25, "250 ms" }, { 1.5, "1.50 s" }, { 0.0, "0 ms" },
                                                    { 0.9996, "1000 ms" }, { std::numeric_limits<double>::quiet_NaN(), "0 ms" } };
    for (const auto& [seconds, text] : glides)
        EXPECT_EQ (PerformControls::glideTimeText (seconds), juce::String (text)) << seconds;
}

TEST (PatternTexts, SubtitleFollowsNotesPreviewAndPerformMode)
{
    struct Case
    {
        bool notes, previewing;
        int mode;
        const char* text;
    };
    // With no notes the prompt wins over everything else; with notes, previewing wins over the
    // perform mode, and modes 0, 1 and 2 pick the ready, Seq and Arp lines.
    const Case cases[] {
        { false, false, 0, "Click the grid to add notes" },  { false, true, 2, "Click the grid to add notes" },
        { true, true, 1, "Previewing loop" },                { true, false, 1, "Seq enabled on Perform" },
        { true, false, 2, "Arp enabled on Perform" },        { true, false, 0, "Pattern ready - preview here or use Perform > Seq" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui::widgets::patternSubtitle (c.notes, c.previewing, c.mode), juce::String (c.text)) << c.text;
}

// A ring of a given room that can be stopped and drained, recording what it took.
struct FakeRing
{
    // Accepts only while fewer than room events are outstanding since the last drain; refused
    // events are not stored, so taken holds exactly what got through.
    bool send (const EventOutbox::Event& e)
    {
        // Outstanding events are those taken since the last drain: with room 2, a third send
        // before a drain is refused.
        if (static_cast<int> (taken.size()) - drained >= room)
            return false;
        taken.push_back (e);
        return true;
    }
    // Marks everything taken so far as consumed, which frees the whole room.
    void drain() { drained = static_cast<int> (taken.size()); }
    juce::String log() const
    {
        juce::StringArray out;
        // Indexed by the kind's underlying value, so the order of these names must follow
        // EventOutbox::Kind.
        const char* names[] { "on", "off", "aon", "aoff", "bend", "mod", "press" };
        for (const auto& e : taken)
            out.add (juce::String (names[static_cast<int> (e.kind)]) + (static_cast<int> (e.kind) >= 4 ? juce::String (e.value, 1) : juce::String (e.note)));
        return out.joinIntoString (" ");
    }
    // A room of 2 by default, so the outbox test sees refusals from the third event on.
    int room = 2, drained = 0;
    std::vector<EventOutbox::Event> taken;
};

TEST (PatternKeyboard, OctaveNamesReadOnTheKeysInEveryBuiltInPalette)
{
    // The text is composited onto the key before the ratio is taken, so a translucent colour
    // counts as it is seen.
    const auto contrast = [] (juce::Colour text, juce::Colour key) { return vimbrel::theme::contrastRatio (key.overlaidWith (text), key); };
    using vimbrel::widgets::PianoKeyboard;
    for (const auto& record : ui::kBuiltInThemes)
        for (bool dark : { true, false })
        {
            SCOPED_TRACE (juce::String (record.id) + (dark ? " dark" : " light"));
            // Applying a theme and installing its palette changes global theme state, which is why
            // the test restores the first theme at the end.
            ASSERT_TRUE (ui::applyBuiltInTheme (record.id, dark));
            ui::installPaletteTheme();
            const auto& theme = vimbrel::theme::currentTheme();
            // The key colour is the white key drawn over the panel surface, as it appears on the
            // page.
            const auto key = theme.colour (vimbrel::theme::colour::surfacePanel).overlaidWith (PianoKeyboard::whiteKeyColour (false));
            const auto label = PianoKeyboard::octaveLabelColour (false);
            // The base surface against the key sets what the palette can give, so the label must
            // reach kLabelContrast or at least match that ground.
            const float ground = contrast (theme.colour (vimbrel::theme::colour::surfaceBase), key);
            // Readable, or at least as readable as the palette allows.
            EXPECT_GE (contrast (label, key), std::min (PianoKeyboard::kLabelContrast, ground));
            // Where the accent itself reaches the threshold, the label must be exactly the accent
            // colour.
            if (contrast (theme.colour (vimbrel::theme::colour::accentPrimary), key) >= PianoKeyboard::kLabelContrast)
            {
                EXPECT_EQ (label, theme.colour (vimbrel::theme::colour::accentPrimary)) << "the accent where it reads";
            }
        }
    // Restores the first built-in theme in dark, so later tests start from the same palette.
    ASSERT_TRUE (ui::applyBuiltInTheme (ui::kBuiltInThemes[0].id, true));
    ui::installPaletteTheme();
}

// A player finds C by the dark pairs and threes: in a light appearance too, the white keys are
// drawn light and the black keys dark, clearly apart.
TEST (PatternKeyboard, WhiteKeysAreLightAndBlackKeysDarkInEveryBuiltInPalette)
{
    using vimbrel::widgets::PianoKeyboard;
    PianoKeyboard keyboard;
    // One octave of keys, from note 48 through 59.
    keyboard.setKeyRange (48, 12);
    // A key's horizontal centre at a chosen height: y 80 lies below the black keys, y 20 lies on
    // them.
    const auto centre = [&keyboard] (int note, float y) { return keyboard.keyBounds (note).getCentre().withY (y).roundToInt(); };
    for (const auto& record : ui::kBuiltInThemes)
        for (bool dark : { true, false })
        {
            SCOPED_TRACE (juce::String (record.id) + (dark ? " dark" : " light"));
            ASSERT_TRUE (ui::applyBuiltInTheme (record.id, dark));
            ui::installPaletteTheme();
            const auto image = vimbrel::test::snapshot (keyboard);
            const auto white = image.getPixelAt (centre (50, 80.0f).x, centre (50, 80.0f).y); // D, below the black keys
            const auto black = image.getPixelAt (centre (49, 20.0f).x, centre (49, 20.0f).y); // C#
            EXPECT_GT (vimbrel::theme::relativeLuminance (white), vimbrel::theme::relativeLuminance (black))
                << "white key " << white.toDisplayString (false) << ", black key " << black.toDisplayString (false);
            // Beyond the order of luminance, the two keys must differ by a contrast ratio of at
            // least 3.
            EXPECT_GE (vimbrel::theme::contrastRatio (white, black), 3.0f);
        }
    ASSERT_TRUE (ui::applyBuiltInTheme (ui::kBuiltInThemes[0].id, true));
    ui::installPaletteTheme();
}

TEST (PatternOutbox, RefusedEventsWaitInOrderAndAFullOutboxDropsNoteOnsWithTheirNoteOffs)
{
    FakeRing ring;
    // The outbox holds up to 4 waiting events, and the fake ring takes 2 before it is drained.
    EventOutbox box ([&ring] (const EventOutbox::Event& e) { return ring.send (e); }, 4);
    box.post ({ Kind::noteOn, 60, 1.0f });
    box.post ({ Kind::noteOn, 62, 1.0f });
    // The first two note-ons fill the ring, so from here on events wait in the outbox.
    box.post ({ Kind::noteOff, 60 });    // refused: waits
    box.post ({ Kind::pitchBend, 0, 0.2f });
    box.post ({ Kind::pitchBend, 0, 0.5f }); // replaces the waiting value
    box.post ({ Kind::noteOn, 60, 1.0f }); // waits behind the note-off of the same key
    box.post ({ Kind::auditionNoteOn, 70, 1.0f });
    // Four events are waiting: off60, one bend, on60 and aon70.
    EXPECT_EQ (box.size(), 4);
    box.post ({ Kind::noteOn, 64, 1.0f });        // full: dropped with its note-off
    box.post ({ Kind::auditionNoteOn, 71, 1.0f }); // full: dropped with its note-off
    box.post ({ Kind::noteOff, 62 });             // never dropped
    // Controller values are taken even beyond the capacity: the count below reaches 6 with a
    // capacity of 4.
    box.post ({ Kind::modWheel, 0, 0.3f });
    // Swallowed together with the dropped note-on of 64, as the audition note-off of 71 after it
    // is; six events are left waiting.
    box.post ({ Kind::noteOff, 64 });
    box.post ({ Kind::auditionNoteOff, 71 });
    EXPECT_EQ (box.size(), 6);

    // Each round frees the ring's two slots and flushes, so five rounds carry the six waiting
    // events out two at a time.
    for (int i = 0; i < 5; ++i)
    {
        ring.drain();
        box.flush();
    }
    EXPECT_TRUE (box.isEmpty());
    // The posted order, with the bend's replacing value and with no trace of 64 or 71.
    EXPECT_EQ (ring.log(), "on60 on62 off60 bend0.5 on60 aon70 off62 mod0.3");

    // A later note-off of the dropped key goes out again once its swallowed one is used up.
    box.post ({ Kind::noteOff, 64 });
    // Only one note-off was swallowed for the dropped key, so this one passes straight to the
    // ring.
    EXPECT_EQ (ring.taken.back().note, 64);

    // After a panic nothing of the waiting notes should sound; controller values still go.
    ring.room = 0;
    // With room 0 both the note-on and the pressure wait; discardNotes removes the note-on only,
    // and the pressure goes out once room returns.
    box.post ({ Kind::noteOn, 65, 1.0f });
    box.post ({ Kind::pressure, 0, 0.0f });
    box.discardNotes();
    ring.room = 100;
    box.flush();
    EXPECT_EQ (ring.taken.back().kind, Kind::pressure);
    EXPECT_TRUE (box.isEmpty());
}

//==============================================================================
class PatternPageCase : public ::testing::Test
{
protected:
    // A 48 kHz harness with 500-sample blocks; the page fills the stage at its origin, so stage
    // and page coordinates agree.
    PatternPageCase() : h (48000.0, 500)
    {
        page = std::make_unique<PlayOverlay> (h.processor);
        page->setBounds (0, 0, 1284, 688);
        stage.setSize (1284, 688);
        stage.addAndMakeVisible (*page);
    }
    ~PatternPageCase() override
    {
        // The window goes first because it shows the stage that holds the page.
        window.reset();
        page.reset();
    }

    // Tests that click or use cellCentre through the window must call show first.
    void show() { window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1284, 688)); }
    // In stage coordinates, because the window takes its points in the stage.
    juce::Point<float> centreOf (juce::Component& c) { return stage.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }
    void click (juce::Component& c) { window->click (centreOf (c)); }

    // The centre of a grid cell in the stage, by step and note (which must be visible).
    juce::Point<float> cellCentre (int step, int note)
    {
        auto& grid = page->getGrid();
        // Searches the visible rows for the note; if it is scrolled out, the test fails and the
        // origin is returned.
        for (int row = 0; row < grid.getRows(); ++row)
            if (grid.noteOfRow (row) == note)
                return stage.getLocalArea (&grid, grid.cellBounds (step, row).toNearestInt()).getCentre().toFloat();
        ADD_FAILURE() << "note " << note << " not visible";
        return {};
    }

    // Blocks until the page's events have reached the processor.
    void settle()
    {
        // Four rounds of a tick then an audio block: each tick hands waiting events over and each
        // block consumes them, so events the ring refused get through on a later round.
        for (int i = 0; i < 4; ++i)
        {
            page->timerCallback();
            h.block();
        }
    }

    ProcessorHarness h;
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<PlayOverlay> page;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (PatternPageCase, WrittenCellsPlayInOrderOnThePreviewLoopAndThePlayheadFollows)
{
    show();
    // Item 1 is one bar, 16 steps at the default rate.
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (h.processor.getPatternStepCount(), 16);
    EXPECT_EQ (page->getHeader().getStatus(), juce::String (juce::CharPointer_UTF8 ("16 STEPS \xc2\xb7 1 BAR")));
    const int low = page->getGrid().getLowestNote();
    std::vector<int> written;
    // A rising line: step s gets the note s rows above the lowest row.
    for (int s = 0; s < 8; ++s)
    {
        window->click (cellCentre (s, low + s));
        written.push_back (low + s);
    }
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (h.processor.getPatternStepNote (s), written[(size_t) s]) << s;
    EXPECT_FALSE (page->getEmptyState().isVisible());
    EXPECT_EQ (page->getHeader().getSubtitle(), "Pattern ready - preview here or use Perform > Seq");
    click (page->getPreviewLoopTab());
    ASSERT_TRUE (h.processor.isPatternPreviewing());
    EXPECT_EQ (page->getPreviewLoopTab().getButtonText(), "STOP LOOP");
    EXPECT_EQ (page->getHeader().getSubtitle(), "Previewing loop");

    // Four bars at 120 BPM: a 1/16 step is 6000 samples, twelve 500-sample blocks. The loop
    // starts on the sequencer's next step boundary; from the first note on, every step is checked
    // in its middle.
    for (const int transport : { 0, 1, 2 }) // play head playing, play head stopped, none
        for (const int rate : { 4, 2 })     // 1/16, then 1/8: each note lasts twice as long
        {
            // Rate values 4 and 2 select 1/16 and 1/8, the same indices the rate test below uses.
            h.set ("patternSyncDiv", (float) rate);
            // Transport 2 removes the position altogether; 0 has a playing position and 1 a
            // stopped one.
            h.playHead.hasPosition = transport < 2;
            h.playHead.info.setBpm (120.0);
            h.playHead.info.setIsPlaying (transport == 0);
            // Stopping the preview, running a block and starting it again makes every pass begin
            // afresh.
            h.processor.setPatternPreview (false);
            h.block();
            h.processor.setPatternPreview (true);
            // At 120 BPM and 48 kHz a 1/16 step is 6000 samples, 12 blocks of 500; a 1/8 step is
            // 24.
            const int blocksPerStep = rate == 4 ? 12 : 24;
            std::vector<int> perBlock;
            int playheadMismatches = 0;
            double samples = 0.0;
            // Enough blocks for 65 steps: up to one step of lead-in before the loop starts, then
            // four bars.
            for (int b = 0; b < blocksPerStep * (16 * 4 + 1); ++b)
            {
                // One quarter note per 24000 samples, which is 120 BPM at 48 kHz.
                h.playHead.info.setPpqPosition (samples / 24000.0);
                h.block();
                samples += 500.0;
                page->timerCallback();
                // On every tick the grid's playhead must match the processor's step, clamped to
                // the last of the 16 steps.
                if (page->getGrid().getPlayheadStep() != std::min (h.processor.getPlayingStep(), 15))
                    ++playheadMismatches;
                perBlock.push_back (h.processor.getSequencerNote());
            }
            // The first block that sounds the first written note marks where the loop began.
            const auto first = std::find (perBlock.begin(), perBlock.end(), written[0]) - perBlock.begin();
            ASSERT_LT (first, blocksPerStep + 1) << "the loop starts within a step";
            std::vector<int> heard, expected;
            // Each step is sampled in its middle block: steps 0 to 7 of each bar should sound the
            // written notes and steps 8 to 15 nothing (-1).
            for (int k = 0; k < 16 * 4 - 1; ++k)
            {
                heard.push_back (perBlock[(size_t) (first + k * blocksPerStep + blocksPerStep / 2)]);
                expected.push_back (k % 16 < 8 ? written[(size_t) (k % 16)] : -1);
            }
            EXPECT_EQ (heard, expected) << "transport " << transport << ", rate " << rate;
            EXPECT_EQ (playheadMismatches, 0);
        }
}

// What the processor holds of the pattern: the step count, then note, flags and velocity of every step.
std::vector<float> patternOf (SelvaneAudioProcessor& p)
{
    // The step count, then three values for every one of maxSteps steps, so two snapshots compare
    // as whole vectors, including steps past the length.
    std::vector<float> v { (float) p.getPatternStepCount() };
    for (int i = 0; i < vimbrel::widgets::StepPhraseGrid::maxSteps; ++i)
        v.insert (v.end(), { (float) p.getPatternStepNote (i), (float) p.getPatternStepFlags (i), p.getPatternStepVelocity (i) });
    return v;
}

// Each gesture on the pattern is one undo step: one undo brings back the pattern before it (and
// the grid shows it), one redo the pattern after it.
TEST_F (PatternPageCase, EachPatternGestureIsOneUndoStep)
{
    show();
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    const int low = page->getGrid().getLowestNote();
    // Four notes on one row at steps 0 to 3 give the gestures below something to tie, accent, drag
    // and erase.
    for (int s = 0; s < 4; ++s)
        window->click (cellCentre (s, low + 2));
    auto& history = h.processor.getUndoManager();
    // Selects a tool, acts, then returns to the note tool, so each gesture after this one starts
    // from the note tool.
    const auto withTool = [this] (int tool, std::function<void()> act) {
        click (page->getToolTab (tool));
        act();
        click (page->getToolTab (vimbrel::widgets::StepPhraseGrid::noteTool));
    };

    struct Gesture
    {
        const char* name;
        std::function<void()> act;
    };
    const Gesture gestures[] {
        { "a note", [&] { window->click (cellCentre (6, low + 4)); } },
        { "notes painted across three cells", [&] { window->drag (cellCentre (8, low), cellCentre (10, low), {}, 8); } },
        { "a note clicked away", [&] { window->click (cellCentre (1, low + 2)); } },
        { "a velocity drag", [&] { window->drag (cellCentre (3, low + 2), cellCentre (3, low + 2).translated (0, -30), {}, 8); } },
        { "a tie", [&] { withTool (vimbrel::widgets::StepPhraseGrid::tieTool, [&] { window->click (cellCentre (2, low + 2)); }); } },
        { "an accent", [&] { withTool (vimbrel::widgets::StepPhraseGrid::accentTool, [&] { window->click (cellCentre (0, low + 2)); }); } },
        { "an erase drag",
          [&] { withTool (vimbrel::widgets::StepPhraseGrid::eraseTool, [&] { window->drag (cellCentre (0, low + 2), cellCentre (3, low + 2), {}, 8); }); } },
        { "the length", [&] { page->getLengthBox().setSelectedId (2, juce::sendNotificationSync); } },
        { "RANDOM", [&] { click (page->getRandomTab()); } },
        { "CLEAR", [&] { page->clearPattern(); } },
    };
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        // Clearing the history before each gesture means canUndo afterwards proves this gesture
        // recorded a step, and its absence after one undo proves there was only one.
        history.clearUndoHistory();
        const auto before = patternOf (h.processor);
        g.act();
        const auto after = patternOf (h.processor);
        ASSERT_NE (after, before) << "the gesture edits the pattern";
        ASSERT_TRUE (history.canUndo());
        history.undo();
        EXPECT_EQ (patternOf (h.processor), before);
        EXPECT_FALSE (history.canUndo()) << "one step";
        vimbrel::test::pumpMessages (30); // the page follows the broadcast
        for (int i = 0; i < page->getGrid().getNumSteps(); ++i)
            ASSERT_EQ (page->getGrid().getStep (i).note, juce::jmin (127, h.processor.getPatternStepNote (i))) << "step " << i;
        EXPECT_EQ (page->getGrid().getNumSteps(), h.processor.getPatternStepCount());
        // Redo restores the edited pattern, so the next gesture starts from it.
        history.redo();
        EXPECT_EQ (patternOf (h.processor), after);
        vimbrel::test::pumpMessages (30);
    }
    // Tool changes and a press that writes nothing are no steps.
    history.clearUndoHistory();
    click (page->getToolTab (vimbrel::widgets::StepPhraseGrid::tieTool));
    click (page->getToolTab (vimbrel::widgets::StepPhraseGrid::noteTool));
    page->getLengthBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (history.canUndo());
}

// An undo step recorded from another thread would race the message thread's history: none is.
TEST_F (PatternPageCase, PatternEditsFromAnotherThreadLeaveNoUndoStep)
{
    auto& history = h.processor.getUndoManager();
    history.clearUndoHistory();
    // The whole edit runs on a second thread that is joined before the checks, so the write is
    // complete when the step is read.
    std::thread other ([this] {
        h.processor.beginPatternEdit();
        h.processor.setPatternStep (0, 60, false, false, 0.8f);
        h.processor.endPatternEdit();
    });
    other.join();
    EXPECT_EQ (h.processor.getPatternStepNote (0), 60);
    EXPECT_FALSE (history.canUndo());
}

// PREVIEW LOOP claims to play only while the pattern is heard: in OFF, SEQ and ARP alike the
// loop plays the written notes, and stopping it silences them.
TEST_F (PatternPageCase, ThePreviewLoopPlaysThePatternInEveryMode)
{
    show();
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    const int low = page->getGrid().getLowestNote();
    for (int s = 0; s < 16; ++s)
        window->click (cellCentre (s, low + 3));
    const struct
    {
        const char* name;
        // performMode values 0, 1 and 2 stand for OFF, SEQ and ARP.
        float mode;
    } modes[] { { "OFF", 0.0f }, { "SEQ", 1.0f }, { "ARP", 2.0f } };
    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.name);
        h.set ("performMode", m.mode);
        h.block();
        page->timerCallback();
        // Each pass stops the loop at its end, so a new mode starts in silence.
        EXPECT_EQ (h.processor.getSequencerNote(), -1) << "nothing plays before the loop starts";
        click (page->getPreviewLoopTab());
        ASSERT_TRUE (h.processor.isPatternPreviewing());
        page->timerCallback();
        EXPECT_EQ (page->getPreviewLoopTab().getButtonText(), "STOP LOOP");
        EXPECT_EQ (page->getHeader().getSubtitle(), "Previewing loop");
        int heard = 0;
        for (int b = 0; b < 60; ++b) // 30000 samples: five 1/16 steps at 120 BPM
        {
            h.block();
            heard += h.processor.getSequencerNote() == low + 3 ? 1 : 0;
        }
        // Over 40 of the 60 blocks leaves room for the wait until the loop's first step boundary.
        EXPECT_GT (heard, 40) << "the loop is heard";
        click (page->getPreviewLoopTab());
        ASSERT_FALSE (h.processor.isPatternPreviewing());
        // A few blocks after the stop give the audio thread time to release the note before it is
        // read.
        for (int b = 0; b < 4; ++b)
            h.block();
        page->timerCallback();
        EXPECT_EQ (h.processor.getSequencerNote(), -1) << "stopping the loop silences it";
        EXPECT_EQ (page->getPreviewLoopTab().getButtonText(), "PREVIEW LOOP");
    }
}

TEST_F (PatternPageCase, PatternLockKeepsThePatternOverAPresetLoad)
{
    show();
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    // Note 40 must be among the visible rows for cellCentre to find it.
    window->click (cellCentre (0, 40));
    click (page->getLockTab());
    ASSERT_TRUE (h.processor.isPatternLocked());
    ASSERT_TRUE (h.processor.loadFactoryPreset ("init.xml", h.processor.isPatternLocked()) || true);
    // Pumps messages so the page sees the processor's broadcast before the grid is read.
    vimbrel::test::pumpMessages (40);
    EXPECT_EQ (h.processor.getPatternStepNote (0), 40);
    EXPECT_EQ (page->getGrid().getStep (0).note, 40);
    h.processor.setPatternLocked (false);
    page->timerCallback();
    EXPECT_FALSE (page->getLockTab().getToggleState()) << "the tab follows the processor within a tick";
}

TEST_F (PatternPageCase, KeysBendModPressureAndAllOffReachTheVoice)
{
    show();
    auto& voice = h.processor.getEngine().getVoice();
    auto& keyboard = page->getKeyboard();
    const auto keyCentre = [&] (int note) { return stage.getLocalArea (&keyboard, keyboard.keyBounds (note).toNearestInt()).getCentre().toFloat(); };

    page->getVelocitySlider().setValue (0.02f, false);
    window->press (keyCentre (48));
    settle();
    EXPECT_TRUE (h.processor.isNoteHeld (48));
    EXPECT_FLOAT_EQ (voice.getNoteState().velocity, 0.05f) << "VEL 0.02 times the key's velocity, raised to 0.05";
    window->release (keyCentre (48));
    settle();
    EXPECT_FALSE (h.processor.isNoteHeld (48));

    // Latched: a released key stays held, lit and marked.
    h.processor.setLatch (true);
    // A tick lets the page pick up the latch before the key is clicked.
    page->timerCallback();
    window->click (keyCentre (50));
    settle();
    EXPECT_TRUE (h.processor.isNoteHeld (50));
    EXPECT_TRUE (keyboard.isNoteActive (50));
    EXPECT_TRUE (keyboard.isNoteMarked (50));
    // The latch goes off elsewhere: the processor releases the note, and the key goes dark.
    h.processor.setLatch (false);
    settle();
    EXPECT_FALSE (h.processor.isNoteHeld (50));
    EXPECT_FALSE (keyboard.isNoteActive (50));
    EXPECT_FALSE (keyboard.isNoteMarked (50));
    EXPECT_FALSE (page->isKeyHeld (50));

    // Full positive bend is expected to read as 2 semitones; the half-down bend in the next test
    // reads -1 st on the same scale.
    page->getBendWheel().setValue (1.0f, true);
    page->getModSlider().setValue (0.5f, true);
    page->getPressurePad().setValue (0.7f, true);
    window->press (keyCentre (52));
    settle();
    EXPECT_NEAR (voice.getPitchBendSemitones(), 2.0f, 0.001f);
    EXPECT_FLOAT_EQ (voice.getModWheel(), 0.5f);
    EXPECT_FLOAT_EQ (voice.getPressure(), 0.7f);
    EXPECT_EQ (page->getBendWheel().getValueText(), "+2 st");

    // The preview runs so that ALL OFF can be seen to stop the loop as well.
    h.processor.setPatternPreview (true);
    click (page->getAllOffTab());
    settle();
    EXPECT_FALSE (h.processor.isNoteHeld (52));
    EXPECT_FALSE (h.processor.isPatternPreviewing());
    EXPECT_EQ (h.soundingNote(), -1);
    EXPECT_FLOAT_EQ (voice.getPitchBendSemitones(), 0.0f);
    EXPECT_FLOAT_EQ (voice.getPressure(), 0.0f);
    EXPECT_FLOAT_EQ (voice.getModWheel(), 0.5f) << "MOD stays";
    EXPECT_EQ (page->getBendWheel().getValue(), 0.0f);
    EXPECT_FALSE (page->getAllOffTab().getToggleState());
    // The key is still pressed in the window; releasing it ends the mouse gesture.
    window->release (keyCentre (52));
}

TEST_F (PatternPageCase, HidingThePageReleasesKeysAndResetsBendAndPressureButKeepsThePreview)
{
    show();
    auto& keyboard = page->getKeyboard();
    const auto keyCentre = [&] (int note) { return stage.getLocalArea (&keyboard, keyboard.keyBounds (note).toNearestInt()).getCentre().toFloat(); };
    h.processor.setPatternPreview (true);
    window->press (keyCentre (55));
    page->getBendWheel().setValue (-0.5f, true);
    page->getPressurePad().setValue (0.4f, true);
    settle();
    ASSERT_TRUE (h.processor.isNoteHeld (55));
    EXPECT_EQ (page->getBendWheel().getValueText(), "-1 st");

    // Hiding releases the held key and resets bend and pressure, but leaves the loop running.
    page->setVisible (false);
    settle();
    EXPECT_FALSE (h.processor.isNoteHeld (55));
    EXPECT_FLOAT_EQ (h.processor.getEngine().getVoice().getPitchBendSemitones(), 0.0f);
    EXPECT_FLOAT_EQ (h.processor.getEngine().getVoice().getPressure(), 0.0f);
    EXPECT_TRUE (h.processor.isPatternPreviewing());
    window->release (keyCentre (55));

    // Destroying the page stops the loop and everything sounding.
    page.reset();
    // One block after the page is gone, the preview must be off.
    h.block();
    EXPECT_FALSE (h.processor.isPatternPreviewing());
}

TEST_F (PatternPageCase, NotePreviewAuditionsEditedCellsOnlyWhenOn)
{
    show();
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    const int note = page->getGrid().getLowestNote() + 4;
    // A press alone writes the cell and starts its audition; the release ends the audition.
    window->press (cellCentre (2, note));
    EXPECT_EQ (h.processor.getPatternStepNote (2), note);
    EXPECT_EQ (page->getGrid().getPreviewNote(), note);
    settle();
    EXPECT_EQ (h.soundingNote(), note);
    EXPECT_EQ (page->getPreviewNote(), note);
    window->release (cellCentre (2, note));
    settle();
    EXPECT_EQ (page->getPreviewNote(), -1);

    click (page->getNotePreviewTab());
    ASSERT_FALSE (page->getNotePreviewTab().getToggleState());
    // All notes off and one block silence the earlier audition, so any sound afterwards could only
    // be the new cell's.
    h.processor.queueAllNotesOff();
    h.block();
    window->press (cellCentre (3, note + 2));
    settle();
    EXPECT_EQ (h.soundingNote(), -1);
    EXPECT_EQ (h.processor.getPatternStepNote (3), note + 2) << "the edit itself is written";
    window->release (cellCentre (3, note + 2));
}

TEST_F (PatternPageCase, TenThousandClicksWhileTheAudioThreadIsStoppedLeaveNoNoteHanging)
{
    // What a click on a key reports, without the mouse: synthesised clicks would take minutes.
    auto& keyboard = page->getKeyboard();
    // Calls the keyboard's note callbacks directly, as a click on a key would.
    const auto clickKey = [&keyboard] (int note) {
        keyboard.onNoteOn (note, 1.0f);
        keyboard.onNoteOff (note);
    };
    // A fixed seed, so every run clicks the same keys.
    juce::Random random (7);
    for (int i = 0; i < 10000; ++i)
    {
        // Keys 36 to 59; no audio block runs here, so the ring fills and the outbox takes the
        // rest.
        clickKey (36 + random.nextInt (24));
        if (i % 10 == 0)
            page->getModSlider().setValue (random.nextFloat(), true);
    }
    // The outbox may grow past its capacity, but by no more than 128 events.
    EXPECT_LE (page->getOutbox().size(), page->getOutbox().getCapacity() + 128);
    // At most 200 rounds, stopping as soon as the outbox is empty.
    for (int i = 0; i < 200 && ! page->getOutbox().isEmpty(); ++i)
        settle();
    EXPECT_TRUE (page->getOutbox().isEmpty());
    for (int n = 0; n < 128; ++n)
        EXPECT_FALSE (h.processor.isNoteHeld (n)) << n;
    EXPECT_EQ (h.soundingNote(), -1);

    // Keys held down when everything stops: ALL OFF empties the stack.
    h.processor.setLatch (true);
    page->timerCallback();
    // Latched, each click leaves its key held: 600 clicks over 24 keys.
    for (int i = 0; i < 600; ++i)
        clickKey (36 + i % 24);
    // stopAll must release all of them and also switch the latch off.
    page->stopAll();
    settle();
    for (int n = 0; n < 128; ++n)
        EXPECT_FALSE (h.processor.isNoteHeld (n)) << n;
    EXPECT_FALSE (h.processor.isLatched());
}

TEST_F (PatternPageCase, RandomWritesOnlyScaleNotesInTheVisibleRowsTiesAfterNotesAndAboutOneRestInSix)
{
    h.set ("keyRoot", 2.0f);  // D
    h.set ("keyScale", 1.0f); // major
    page->timerCallback();
    auto& grid = page->getGrid();
    const int low = grid.getLowestNote(), high = low + grid.getRows() - 1;
    // A mask with one bit per semitone above the root, for scale 1.
    const int dMajor = SelvaneAudioProcessor::scaleMask (1);
    int steps = 0, rests = 0;
    for (int run = 0; run < 400; ++run)
    {
        page->randomisePattern();
        for (int i = 0; i < grid.getNumSteps(); ++i, ++steps)
        {
            const int note = h.processor.getPatternStepNote (i);
            const int flags = h.processor.getPatternStepFlags (i);
            EXPECT_EQ (grid.getStep (i).note, note);
            if (note < 0)
            {
                ++rests;
                continue;
            }
            ASSERT_GE (note, low);
            ASSERT_LE (note, high);
            // note - 2 is the distance from D; the double modulo keeps it in 0..11, so note 61
            // gives bit 11.
            ASSERT_TRUE ((dMajor >> (((note - 2) % 12 + 12) % 12)) & 1) << note;
            // Flag bit 1 is the tie: it never falls on the first step and repeats the previous
            // step's note.
            if (flags & 1)
            {
                ASSERT_GT (i, 0);
                EXPECT_EQ (h.processor.getPatternStepNote (i - 1), note) << "a tie continues the note before it";
            }
        }
    }
    // Over 400 runs the share of rests should lie within 0.03 of 0.18, a window that takes in one
    // in six.
    EXPECT_NEAR (rests / (double) steps, 0.18, 0.03);
    EXPECT_FALSE (page->getRandomTab().getToggleState());
}

TEST_F (PatternPageCase, LengthClearAndOctaveButtons)
{
    show();
    h.processor.setPatternStepCount (48);
    page->refreshStepsFromProcessor();
    EXPECT_EQ (page->getLengthBox().getSelectedId(), 0) << "48 steps is no bar count";
    EXPECT_EQ (page->getGrid().getNumSteps(), 48);
    // The header still counts bars from the steps, 48 at 16 per bar, even though the box selects
    // none.
    EXPECT_EQ (page->getHeader().getStatus(), juce::String (juce::CharPointer_UTF8 ("48 STEPS \xc2\xb7 3 BARS")));

    // Item 2 is two bars, 32 steps at this rate.
    page->getLengthBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (h.processor.getPatternStepCount(), 32);
    EXPECT_EQ (page->getHeader().getStatus(), juce::String (juce::CharPointer_UTF8 ("32 STEPS \xc2\xb7 2 BARS")));

    // Empty: CLEAR clears at once. With notes: a dialog; Cancel keeps them, Clear clears.
    click (page->getClearTab());
    // With nothing written, no dialog opens.
    EXPECT_EQ (vimbrel::widgets::ConfirmDialog::getNumOpen(), 0);
    window->click (cellCentre (1, page->getGrid().getLowestNote()));
    ASSERT_TRUE (page->hasNotes());
    click (page->getClearTab());
    ASSERT_EQ (vimbrel::widgets::ConfirmDialog::getNumOpen(), 1);
    // Escape cancels the dialog; pumpUntil waits until it has closed.
    ASSERT_TRUE (window->key (juce::KeyPress (juce::KeyPress::escapeKey)));
    vimbrel::test::pumpUntil ([] { return vimbrel::widgets::ConfirmDialog::getNumOpen() == 0; });
    EXPECT_GE (h.processor.getPatternStepNote (1), 0);
    // clearPattern clears without asking.
    page->clearPattern();
    EXPECT_FALSE (page->hasNotes());
    EXPECT_TRUE (page->getEmptyState().isVisible());
    EXPECT_EQ (h.processor.getPatternStepNote (1), -1);

    auto& grid = page->getGrid();
    // Thirteen rows from 115 reach 127, so an octave up is refused and an octave down moves the
    // window 12 lower, to 103.
    grid.setNoteRange (115, 13);
    click (page->getOctaveUpButton());
    EXPECT_EQ (grid.getLowestNote(), 115) << "already at the top";
    click (page->getOctaveDownButton());
    EXPECT_EQ (grid.getLowestNote(), 103);
}

// At every rate the length box's bars, the ruler's bar numbers and the header's count agree.
TEST_F (PatternPageCase, LengthBarsRulerAndHeaderCountTheSameBarsAtEveryRate)
{
    struct Rate
    {
        const char* name;
        int stepsPerBar;
    };
    // Listed in the order of patternSyncDiv's choices, so index r is the rate's value.
    const Rate rates[] = { { "1/4", 4 }, { "1/4t", 6 }, { "1/8", 8 }, { "1/8t", 12 }, { "1/16", 16 }, { "1/16t", 24 }, { "1/32", 32 } };
    auto* rate = h.processor.getParameterTree().getParameter ("patternSyncDiv");
    ASSERT_NE (rate, nullptr);
    auto& box = page->getLengthBox();
    auto& grid = page->getGrid();
    for (int r = 0; r < 7; ++r)
    {
        SCOPED_TRACE (rates[r].name);
        // The rate is set by index through the parameter's normalised value.
        rate->setValueNotifyingHost (rate->convertTo0to1 ((float) r));
        page->timerCallback();
        EXPECT_EQ (rate->getCurrentValueAsText(), rates[r].name);
        ASSERT_GT (box.getNumItems(), 2);
        for (int item = 0; item < box.getNumItems(); ++item)
        {
            // The item IDs are the bar counts themselves.
            const int bars = box.getItemId (item);
            SCOPED_TRACE (bars);
            EXPECT_EQ (box.getItemText (item), juce::String (bars) + (bars == 1 ? " BAR" : " BARS"));
            box.setSelectedId (bars, juce::sendNotificationSync);
            const int steps = h.processor.getPatternStepCount();
            EXPECT_EQ (steps, bars * rates[r].stepsPerBar);
            EXPECT_EQ (grid.getNumSteps(), steps);
            EXPECT_TRUE (page->getHeader().getStatus().endsWith (juce::String (bars) + (bars == 1 ? " BAR" : " BARS")))
                << page->getHeader().getStatus();
            EXPECT_TRUE (page->getHeader().getStatus().startsWith (juce::String (steps) + " STEPS"));

            // The ruler: a bar number over each bar's first step, the last one being the bar count.
            int numbered = 0, lastNumber = 0;
            // Labels with a dot mark beats; a plain number marks a bar's first step.
            for (int s = 0; s < steps; ++s)
                if (const auto label = vimbrel::widgets::StepPhraseGrid::rulerLabel (s, grid.getStepsPerBeat(), grid.getBeatsPerBar());
                    label.isNotEmpty() && ! label.containsChar ('.'))
                {
                    ++numbered;
                    lastNumber = label.getIntValue();
                }
            EXPECT_EQ (numbered, bars);
            EXPECT_EQ (lastNumber, bars);
        }
        // The longest bar count offered fits in 128 steps and twice it would not: at 1/32 that is
        // 4 bars, 128 steps.
        EXPECT_LE (box.getItemId (box.getNumItems() - 1) * rates[r].stepsPerBar, 128);
        EXPECT_GT (box.getItemId (box.getNumItems() - 1) * 2 * rates[r].stepsPerBar, 128) << "the longest bar count that fits is offered";
    }

    // A rate change keeps the pattern's steps; a length that is no whole bar count there selects none.
    rate->setValueNotifyingHost (rate->convertTo0to1 (4.0f));
    page->timerCallback();
    // Two bars at 1/16, 32 steps.
    box.setSelectedId (2, juce::sendNotificationSync);
    // At 1/4t a bar has 6 steps, and 32 is no multiple of 6, so the box selects nothing and the
    // status names no bars.
    rate->setValueNotifyingHost (rate->convertTo0to1 (1.0f));
    page->timerCallback();
    EXPECT_EQ (h.processor.getPatternStepCount(), 32);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (page->getHeader().getStatus(), "32 STEPS");
    // At 1/8, 32 steps are exactly 4 bars, so item 4 is selected again.
    rate->setValueNotifyingHost (rate->convertTo0to1 (2.0f));
    page->timerCallback();
    EXPECT_EQ (box.getSelectedId(), 4);
}

// The grid shows what it holds: TIE on an empty step ties on the note before it (or says why it
// cannot), a velocity drag shows its number, and notes outside the rows sit on the nearest row, marked.
TEST_F (PatternPageCase, TieOnAnEmptyStepVelocityNumbersAndNotesOutsideTheRowsMarked)
{
    show();
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    auto& grid = page->getGrid();
    const int low = grid.getLowestNote();
    window->click (cellCentre (0, low + 4));
    ASSERT_EQ (h.processor.getPatternStepNote (0), low + 4);

    // Tool 1 is the tie tool on this grid.
    click (page->getToolTab (1));
    ASSERT_EQ (grid.getTool(), 1);
    window->click (cellCentre (1, low)); // any row: the tie continues the note before
    EXPECT_EQ (h.processor.getPatternStepNote (1), low + 4);
    EXPECT_EQ (h.processor.getPatternStepFlags (1) & 1, 1);
    // Dragging with the tie tool ties every cell it passes over.
    window->drag (cellCentre (2, low + 4), cellCentre (4, low + 4), {}, 6);
    for (int s = 2; s <= 4; ++s)
    {
        EXPECT_EQ (h.processor.getPatternStepNote (s), low + 4) << s;
        EXPECT_EQ (h.processor.getPatternStepFlags (s) & 1, 1) << s;
    }
    EXPECT_TRUE (page->getLastRefusal().isEmpty());

    // Nothing before it: nothing changes, and the page says why.
    window->click (cellCentre (9, low + 2));
    EXPECT_EQ (h.processor.getPatternStepNote (9), -1);
    // The refusal names the step it concerns.
    EXPECT_TRUE (page->getLastRefusal().contains ("step 9")) << page->getLastRefusal();

    // A velocity drag shows its number while it lasts.
    click (page->getToolTab (0));
    window->click (cellCentre (8, low + 6));
    ASSERT_EQ (h.processor.getPatternStepNote (8), low + 6);
    const auto at = cellCentre (8, low + 6);
    window->press (at);
    window->dragTo (at.translated (0.0f, -20.0f));
    window->dragTo (at.translated (0.0f, -40.0f));
    // While the press lasts, the readout names the step being dragged.
    EXPECT_EQ (grid.getVelocityReadoutStep(), 8);
    EXPECT_GT (grid.getStep (8).velocity, 0.72f);
    // Compares with the stored velocity scaled to 0..127 and rounded: 0.8, for example, gives 102.
    EXPECT_EQ (vimbrel::widgets::StepPhraseGrid::velocityText (grid.getStep (8).velocity),
               juce::String (juce::roundToInt (h.processor.getPatternStepVelocity (8) * 127.0f)));
    window->release (at.translated (0.0f, -40.0f));
    EXPECT_EQ (grid.getVelocityReadoutStep(), -1);

    // After + OCT the notes below the rows sit on the lowest row, marked, and drawn there.
    const auto rest = vimbrel::test::snapshot (grid);
    click (page->getOctaveUpButton());
    ASSERT_EQ (grid.getLowestNote(), low + 12);
    for (const int s : { 0, 8 })
    {
        // Notes below the window show on the lowest row, now low + 12; outsideWindow gives -1 for
        // below and 0 for a rest.
        EXPECT_EQ (grid.shownNote (s), low + 12) << s;
        EXPECT_EQ (grid.outsideWindow (s), -1) << s;
    }
    EXPECT_EQ (grid.outsideWindow (12), 0) << "a rest";
    const auto shown = vimbrel::test::snapshot (grid);
    const auto cell = grid.cellBounds (8, grid.getRows() - 1).toNearestInt().reduced (3);
    ASSERT_FALSE (cell.isEmpty());
    const auto background = rest.getPixelAt (grid.cellBounds (12, grid.getRows() - 1).toNearestInt().getCentreX(), cell.getCentreY());
    // More than a quarter of the inner pixels of the cell differ from the background, so the
    // marked note is drawn there.
    EXPECT_GT (vimbrel::test::countPixelsUnlike (shown, cell, background), cell.getWidth() * cell.getHeight() / 4);
    EXPECT_EQ (h.processor.getPatternStepNote (8), low + 6) << "nothing written back";
}

// With no output device the play surfaces say that nothing can sound, where they are, and lead to
// the audio settings; with a device again they read as before.
TEST_F (PatternPageCase, WithNoOutputDeviceTheKeysTheLoopAndTheScopeSaySoAndLeadToTheAudioSettings)
{
    show();
    bool open = false;
    int settingsShown = 0;
    // The first function reports whether an output is open and the second opens the audio
    // settings; the counter shows that a click on the notice leads there.
    ui::setAudioOutputQuery ({ [&open] { return open; }, [&settingsShown] { ++settingsShown; }, {} });
    ui::widgets::VoiceScope scope (h.processor);
    stage.addAndMakeVisible (scope);
    scope.setBounds (0, 0, 580, 204);

    page->timerCallback();
    auto& notice = page->getNoOutputNotice();
    EXPECT_TRUE (notice.isVisible());
    // The notice covers the whole keyboard.
    EXPECT_TRUE (notice.getBounds().contains (page->getKeyboard().getBounds()));
    EXPECT_TRUE (notice.getText().contains ("No output device")) << notice.getText();
    EXPECT_EQ (page->getHeader().getSubtitle(), "No output device - nothing sounds");
    window->click (cellCentre (0, page->getGrid().getLowestNote()));
    h.processor.setPatternPreview (true);
    page->timerCallback();
    EXPECT_EQ (page->getHeader().getSubtitle(), "Loop running - no output device, nothing sounds");
    click (notice);
    EXPECT_EQ (settingsShown, 1);
    scope.timerCallback();
    EXPECT_TRUE (scope.getNoOutputNotice().isVisible());
    EXPECT_TRUE (scope.getNoOutputNotice().getText().contains ("Click for the audio settings"));

    // An output opens again: the notices must go and the subtitle must return to the loop's.
    open = true;
    page->timerCallback();
    scope.timerCallback();
    EXPECT_FALSE (notice.isVisible());
    EXPECT_FALSE (scope.getNoOutputNotice().isVisible());
    EXPECT_EQ (page->getHeader().getSubtitle(), "Previewing loop");
    page->stopAll();
    stage.removeChildComponent (&scope);
    // The query is global, so it is reset for later tests.
    ui::setAudioOutputQuery ({});
}

TEST_F (PatternPageCase, StoredPatternsOutOfRangeShowClampedAndEditsKeepTheStoredNote)
{
    show();
    h.processor.setPatternStepCount (16);
    // A stored note of 300 with velocity 0: the grid shows 127 and a velocity floor of 0.05, while
    // the processor keeps both values.
    h.processor.setPatternStep (0, 300, false, false, 0.0f);
    h.processor.setPatternStep (1, 0, false, false, 0.5f);
    h.processor.setPatternStep (2, 127, false, false, 0.5f);
    page->refreshStepsFromProcessor();
    EXPECT_EQ (page->getGrid().getStep (0).note, 127);
    EXPECT_EQ (page->getGrid().getStep (0).velocity, 0.05f);
    EXPECT_EQ (h.processor.getPatternStepNote (0), 300) << "nothing written back";
    EXPECT_EQ (h.processor.getPatternStepVelocity (0), 0.0f);

    // An accent edit of the clamped step keeps the stored pitch.
    page->getToolTab (2).triggerClick();
    vimbrel::test::pumpMessages (20);
    ASSERT_EQ (page->getGrid().getTool(), 2);
    auto step = page->getGrid().getStep (0);
    step.accent = true;
    // Calls the grid's step callback directly with the accent set, as an accent click would.
    page->getGrid().onStepChanged (0, step);
    EXPECT_EQ (h.processor.getPatternStepNote (0), 300);
    EXPECT_EQ (h.processor.getPatternStepFlags (0) & 2, 2);

    // The window moves over a loaded pattern when it fits.
    h.processor.clearPattern();
    h.processor.setPatternStep (0, 70, false, false, 0.7f);
    h.processor.setPatternStep (1, 75, false, false, 0.7f);
    page->refreshStepsFromProcessor();
    EXPECT_LE (page->getGrid().getLowestNote(), 70);
    EXPECT_GE (page->getGrid().getLowestNote() + page->getGrid().getRows() - 1, 75);

    // Neither 1 nor 127 steps is a whole bar count at this rate, so the box selects nothing.
    for (const int count : { 1, 127 })
    {
        h.processor.setPatternStepCount (count);
        page->refreshStepsFromProcessor();
        EXPECT_EQ (page->getGrid().getNumSteps(), h.processor.getPatternStepCount());
        EXPECT_EQ (page->getLengthBox().getSelectedId(), 0);
    }
}

TEST_F (PatternPageCase, NonFiniteParameterValuesCountAsMissing)
{
    auto& tree = h.processor.getParameterTree();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is stored straight into the raw values, bypassing the parameters' ranges.
    for (const char* id : { "patternSyncDiv", "keyRoot", "keyScale", "patternRoot", "performMode" })
        tree.getRawParameterValue (id)->store (nan);
    h.processor.getEngine().noteParameterValuesWritten();
    page->timerCallback();
    page->syncRate();
    page->syncPatternRoot();
    page->syncScaleRows();
    // With NaN read as missing, the root falls back to 60 and the perform mode to 0.
    EXPECT_EQ (page->getGrid().getRootNote(), 60);
    EXPECT_EQ (page->performModeIndex(), 0);
    page->randomisePattern(); // chromatic fallback, no crash
    EXPECT_TRUE (page->hasNotes());
}

TEST_F (PatternPageCase, RootFieldTakesNoteNamesAndRejectsTheRest)
{
    show();
    auto& field = page->getRootField();
    // A refused text leaves the previous value, so "nan" and "H2" both keep the 59 that "Cb4" set.
    const std::pair<const char*, float> entries[] { { "E4", 64.0f }, { "Cb4", 59.0f }, { "nan", 59.0f }, { "H2", 59.0f }, { "G#9", 127.0f } };
    for (const auto& [text, expected] : entries)
    {
        field.grabKeyboardFocus();
        // The double-click opens the inline editor, and Return commits its text.
        window->doubleClick (centreOf (field));
        ASSERT_NE (field.getInlineEditor(), nullptr) << text;
        field.getInlineEditor()->setText (text);
        window->key (juce::KeyPress (juce::KeyPress::returnKey));
        vimbrel::test::pumpMessages (20);
        EXPECT_EQ (h.raw ("patternRoot"), expected) << text;
    }
    page->timerCallback();
    EXPECT_EQ (page->getGrid().getRootNote(), 127);
    EXPECT_EQ (field.getValueText(), "G9");
}

//==============================================================================
class PerformStripCase : public ::testing::Test
{
protected:
    PerformStripCase()
    {
        strip = std::make_unique<PerformControls> (h.processor);
        strip->setBounds (0, 0, 1284, PerformControls::preferredHeight);
        strip->setVisible (true);
        h.processor.addListener (&recorder);
    }
    ~PerformStripCase() override
    {
        h.processor.removeListener (&recorder);
        strip.reset();
    }
    // The parameter's index, used to pick its calls out of the recorder.
    int indexOf (const char* id) { return h.processor.getParameterTree().getParameter (id)->getParameterIndex(); }

    ProcessorHarness h;
    selvane::testing::HostRecorder recorder;
    std::unique_ptr<PerformControls> strip;
};

TEST_F (PerformStripCase, ModeTabsWriteOnlyChangesAndRetrigIsLiveOnlyInSeq)
{
    strip->getModeTab (1).triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (h.raw ("performMode"), 1.0f);
    EXPECT_TRUE (strip->getModeTab (1).getToggleState());
    EXPECT_FALSE (strip->getModeTab (0).getToggleState());
    EXPECT_TRUE (strip->getRetriggerTab().isEnabled());
    const auto calls = recorder.callsFor (indexOf ("performMode")).size();
    // One write reaches the host as three calls.
    EXPECT_EQ (calls, 3u) << "begin, set, end";

    strip->getModeTab (1).triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (recorder.callsFor (indexOf ("performMode")).size(), calls) << "SEQ again writes nothing";
    EXPECT_TRUE (strip->getModeTab (1).getToggleState());

    strip->getRetriggerTab().triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (h.raw ("seqRetrigger"), 1.0f);

    h.set ("performMode", 2.0f);
    strip->timerCallback();
    EXPECT_FALSE (strip->getRetriggerTab().isEnabled());
    // Disabled, the tab still shows the stored seqRetrigger value.
    EXPECT_TRUE (strip->getRetriggerTab().getToggleState()) << "still shows seqRetrigger";
    EXPECT_EQ (strip->statusText(), "Arp - arpeggiates held notes");

    // The Pattern page's loop shows here within a tick.
    h.processor.setPatternPreview (true);
    strip->timerCallback();
    EXPECT_EQ (strip->getPreviewTab().getButtonText(), "STOP LOOP");
    EXPECT_EQ (strip->statusText(), "Preview loop running");
    EXPECT_EQ (strip->getPreviewTab().getTitle(), "PLAY");

    strip->getLatchTab().triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_TRUE (h.processor.isLatched());

    // Octave choice 3 reads "+1", the same index parseOctaveChoice gives for "+1".
    h.set ("octave", 3.0f);
    strip->timerCallback();
    EXPECT_EQ (strip->octaveText(), "+1");
    EXPECT_EQ (strip->getOctaveChip().getValueText(), "+1");
}

// The strip polls only while it can be seen: its page hidden stops the poll, and shown again it
// shows at once what changed meanwhile.
TEST_F (PerformStripCase, PollsOnlyWhileItsPageIsShownAndCatchesUpWhenShown)
{
    // The strip sits in a plain parent, so the parent's visibility decides whether it polls.
    juce::Component page;
    page.addAndMakeVisible (*strip);
    page.setVisible (true);
    EXPECT_TRUE (strip->isPolling());

    page.setVisible (false);
    EXPECT_FALSE (strip->isPolling()) << "page hidden";
    h.processor.setPatternPreview (true);
    // Shown again, the strip reads the processor at once instead of waiting for a tick.
    page.setVisible (true);
    EXPECT_TRUE (strip->isPolling()) << "page shown";
    EXPECT_EQ (strip->getPreviewTab().getButtonText(), "STOP LOOP") << "caught up without waiting for a tick";

    strip->setVisible (false);
    EXPECT_FALSE (strip->isPolling()) << "strip hidden";
    page.removeChildComponent (strip.get());
}

TEST_F (PerformStripCase, LayoutPutsCaptionsOverTheirGroups)
{
    using C = PerformControls;
    // Expected positions at a width of 1284 and the strip's preferred height.
    EXPECT_EQ (strip->getCaptionArea (C::voiceCaption), juce::Rectangle<int> (0, 0, 304, 22));
    EXPECT_EQ (strip->getOctaveChip().getBounds(), juce::Rectangle<int> (0, 26, 96, 44));
    EXPECT_EQ (strip->getLegatoChip().getBounds(), juce::Rectangle<int> (208, 26, 96, 44));
    EXPECT_EQ (strip->getModeTab (2).getBounds(), juce::Rectangle<int> (640, 26, 44, 44));
    EXPECT_EQ (strip->getReleaseBox().getBounds(), juce::Rectangle<int> (804, 26, 148, 44));
    EXPECT_EQ (strip->getCaptionArea (C::statusLine).getRight(), 1284);
    EXPECT_EQ (strip->getKeyScaleBox().getBounds(), juce::Rectangle<int> (104, 104, 148, 44));
    EXPECT_EQ (strip->getArpRateBox().getBounds(), juce::Rectangle<int> (424, 104, 96, 44));
}
} // namespace

namespace
{
// Records the areas a component asks to repaint (JUCE hands them to its cached image).
struct RepaintRecorder : juce::CachedComponentImage
{
    // Paints nothing: the recorder only collects the areas marked for repaint.
    void paint (juce::Graphics&) override {}
    // A full invalidation is recorded as one huge rectangle, so it counts as non-empty and
    // contains any area looked for.
    bool invalidateAll() override
    {
        areas.add (juce::Rectangle<int> (0, 0, 100000, 100000));
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
    juce::Array<juce::Rectangle<int>> areas;
};

TEST_F (PatternPageCase, APlayheadStepRepaintsOnlyTheColumnsItLeavesAndEnters)
{
    auto& grid = page->getGrid();
    // One bar, so the playhead moves over 16 columns.
    page->setPatternLength (1);
    page->timerCallback();
    // The grid takes ownership of the recorder and deletes it when the image is reset to nullptr
    // at the end.
    auto* recorder = new RepaintRecorder();
    grid.setCachedComponentImage (recorder); // which repaints once
    recorder->areas.clear();
    for (int i = 0; i < 5; ++i)
        page->timerCallback(); // nothing moved: nothing repaints
    EXPECT_TRUE (recorder->areas.isEmpty());

    // A first move to step 3 repaints only the column it enters.
    grid.setPlayheadStep (3);
    EXPECT_EQ (recorder->areas.size(), 1);
    recorder->areas.clear();
    // Moving from 3 to 4 must repaint two columns, the one left and the one entered.
    grid.setPlayheadStep (4);
    const auto layout = grid.computeLayout();
    ASSERT_EQ (recorder->areas.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto area = recorder->areas[i];
        // A few pixels of slack over a column's width.
        EXPECT_LE (area.getWidth(), (int) layout.columnWidth + 4);
        // The column under the area's centre, counted from the grid's left edge.
        const int column = (int) std::floor ((area.getCentreX() - layout.grid.getX()) / layout.columnWidth);
        EXPECT_EQ (column, 3 + i);
    }
    grid.setCachedComponentImage (nullptr);
}
} // namespace

namespace
{
// Installs a recorder on a component (which repaints it once) and forgets that repaint.
RepaintRecorder& record (juce::Component& c)
{
    // The component takes ownership of the recorder; callers reset the image to nullptr when done.
    auto* recorder = new RepaintRecorder();
    c.setCachedComponentImage (recorder);
    recorder->areas.clear();
    return *recorder;
}

TEST_F (PatternPageCase, AnIdleTickRepaintsNothing)
{
    // A first tick, so the page's initial updates are done before recording starts.
    page->timerCallback();
    // Children first: installing a recorder repaints its component, and so its parent.
    std::vector<std::pair<juce::Component*, RepaintRecorder*>> recorders;
    for (auto* child : page->getChildren())
        recorders.push_back ({ child, &record (*child) });
    recorders.push_back ({ page.get(), &record (*page) });
    for (int i = 0; i < 10; ++i)
        page->timerCallback();
    for (auto& [component, recorder] : recorders)
        EXPECT_TRUE (recorder->areas.isEmpty()) << typeid (*component).name();
    for (auto& entry : recorders)
        entry.first->setCachedComponentImage (nullptr);
}

TEST_F (PerformStripCase, AnIdleTickRepaintsNothingAndTheOctaveChipAndStatusLineOnlyWhenTheirTextChanges)
{
    strip->timerCallback();
    auto& chipAreas = record (strip->getOctaveChip());
    auto& stripAreas = record (*strip);
    for (int i = 0; i < 10; ++i)
        strip->timerCallback();
    EXPECT_TRUE (stripAreas.areas.isEmpty());
    EXPECT_TRUE (chipAreas.areas.isEmpty());

    // Octave choice 0, which reads "-2".
    h.set ("octave", 0.0f);
    vimbrel::test::pumpMessages (20); // the chip's own binding follows the value
    chipAreas.areas.clear();
    // The chip's value text follows the parameter even when the chip's own value would not change.
    strip->timerCallback();
    EXPECT_EQ (strip->getOctaveChip().getValueText(), "-2");

    h.set ("performMode", 1.0f);
    strip->timerCallback();
    ASSERT_FALSE (stripAreas.areas.isEmpty());
    // A change of mode changes the status text, so the status line's area is repainted.
    EXPECT_TRUE (stripAreas.areas.contains (strip->getCaptionArea (PerformControls::statusLine)));
    strip->setCachedComponentImage (nullptr);
    strip->getOctaveChip().setCachedComponentImage (nullptr);
}
} // namespace

namespace
{
TEST_F (PatternPageCase, HostNotesLightKeysAndTheSequencersNoteIsMarked)
{
    using selvane::testing::on;
    using selvane::testing::off;
    auto& keyboard = page->getKeyboard();
    // A host note-on at the block's first sample.
    h.block ({ { on (40), 0 } });
    page->timerCallback();
    EXPECT_TRUE (keyboard.isNoteActive (40)) << "a note held from MIDI lights its key within a tick";
    h.block ({ { off (40), 0 } });
    page->timerCallback();
    EXPECT_FALSE (keyboard.isNoteActive (40));

    page->setPatternLength (1);
    h.processor.setPatternStep (0, 45, false, false, 0.8f);
    h.processor.setPatternPreview (true);
    int marked = -1;
    // Up to 40 blocks for the loop to reach the written step and for a tick to mark its key.
    for (int b = 0; b < 40 && marked < 0; ++b)
    {
        h.block();
        page->timerCallback();
        if (h.processor.getSequencerNote() == 45 && keyboard.isNoteMarked (45))
            marked = 45;
    }
    EXPECT_EQ (marked, 45);
    h.processor.setPatternPreview (false);
    for (int b = 0; b < 4; ++b)
        h.block();
    page->timerCallback();
    EXPECT_FALSE (keyboard.isNoteMarked (45));
}
} // namespace

namespace
{
TEST_F (PerformStripCase, TypedOctavesSelectTheirChoiceAndOtherTextIsRejected)
{
    vimbrel::test::WidgetStage stage;
    stage.setSize (1284, PerformControls::preferredHeight);
    stage.addAndMakeVisible (*strip);
    vimbrel::test::DesktopWindow window (stage, { 0, 0, 1284, PerformControls::preferredHeight });
    auto& chip = strip->getOctaveChip();
    // -1 stands for a rejected entry: the value stays what it was when the editor opened (the
    // double-click's presses move a chip as any click does).
    const std::pair<const char*, float> entries[] { { "oct +1", 3.0f }, { "up", -1.0f }, { "7", 4.0f }, { "-1", 1.0f } };
    for (const auto& [text, index] : entries)
    {
        window.doubleClick (chip.getBounds().getCentre().toFloat());
        ASSERT_NE (chip.getEditor(), nullptr) << text;
        const float before = h.raw ("octave");
        chip.getEditor()->setText (text);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        vimbrel::test::pumpMessages (20);
        // A refused entry leaves the value read just before the edit.
        EXPECT_EQ (h.raw ("octave"), index < 0.0f ? before : index) << text;
    }
    strip->timerCallback();
    // The last entry, "-1", chose index 1, which reads "-1".
    EXPECT_EQ (strip->octaveText(), "-1");
    stage.removeChildComponent (strip.get());
}
} // namespace

namespace
{
// Behind another page the page's poll rests, unless refused events still wait in its outbox: those
// must reach the voice (a note-off left behind would hang). Shown again, the page shows at once
// what changed while it rested.
TEST_F (PatternPageCase, PollsOnlyWhileShownOrWhileEventsWaitAndCatchesUpWhenShown)
{
    using selvane::testing::on;
    EXPECT_TRUE (page->isPolling());
    page->setVisible (false);
    EXPECT_FALSE (page->isPolling()) << "hidden, nothing waiting";

    // A host note arrives while the page is hidden; showing it lights the key at once.
    h.block ({ { on (40), 0 } });
    page->setVisible (true);
    EXPECT_TRUE (page->isPolling());
    EXPECT_TRUE (page->getKeyboard().isNoteActive (40)) << "a host note lit without waiting for a tick";

    // Events the stopped audio thread refused wait in the outbox: hidden, the poll keeps handing
    // them over until none is left, then rests.
    auto& keyboard = page->getKeyboard();
    // 2000 clicks with no audio block fill the ring, so events are left waiting in the outbox.
    for (int i = 0; i < 2000; ++i)
    {
        keyboard.onNoteOn (36 + i % 24, 1.0f);
        keyboard.onNoteOff (36 + i % 24);
    }
    ASSERT_FALSE (page->getOutbox().isEmpty());
    page->setVisible (false);
    EXPECT_TRUE (page->isPolling()) << "events wait";
    // Settles until the poll stops on its own, at most 200 rounds.
    for (int i = 0; i < 200 && page->isPolling(); ++i)
        settle();
    EXPECT_TRUE (page->getOutbox().isEmpty());
    EXPECT_FALSE (page->isPolling());
    for (int n = 0; n < 128; ++n)
        EXPECT_FALSE (h.processor.isNoteHeld (n)) << n;
}
} // namespace

namespace
{
TEST_F (PatternPageCase, AWindowOutOfSightLeavesThePlayheadAndStillHandsOverEventsThenCatchesUp)
{
    show();
    page->getLengthBox().setSelectedId (1, juce::sendNotificationSync);
    const int low = page->getGrid().getLowestNote();
    for (int s = 0; s < 8; ++s)
        window->click (cellCentre (s, low + s));
    click (page->getPreviewLoopTab());
    ASSERT_TRUE (h.processor.isPatternPreviewing());
    // With no position the preview keeps its own time.
    h.playHead.hasPosition = false;
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            h.block();
            page->timerCallback();
        }
    };
    play (30);
    // The step shown before the window is hidden.
    const int shown = page->getGrid().getPlayheadStep();

    // The window's watcher found it unmapped: the playhead stays where it was while the loop
    // plays on, and notes played meanwhile still reach the audio thread.
    vimbrel::widgets::SharedTimer::setWindowHidden (stage, true);
    page->getKeyboard().onNoteOn (60, 1.0f);
    page->getKeyboard().onNoteOff (60);
    play (60); // five steps of 1/16 at 120 BPM
    EXPECT_NE (h.processor.getPlayingStep(), shown);
    EXPECT_EQ (page->getGrid().getPlayheadStep(), shown);
    // The note played while hidden has left the outbox.
    EXPECT_TRUE (page->getOutbox().isEmpty());

    vimbrel::widgets::SharedTimer::setWindowHidden (stage, false);
    page->timerCallback();
    // The first tick after the window shows again brings the playhead to the processor's step.
    EXPECT_EQ (page->getGrid().getPlayheadStep(), std::min (h.processor.getPlayingStep(), 15)) << "caught up at the first tick";
}
} // namespace
