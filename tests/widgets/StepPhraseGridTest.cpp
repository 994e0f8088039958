// The step phrase grid: what each tool and modifier writes, how ties and velocities are dragged,
// what is auditioned, and that edits never move a note the owner did not ask to move.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/StepPhraseGrid.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using vimbrel::widgets::StepPhraseGrid;
using Step = StepPhraseGrid::Step;
using namespace vimbrel::theme;

namespace
{
// Looks colours up in whichever theme is current, so the pixel checks compare against the live
// theme and not against fixed values.
juce::Colour role (ColourRole r) { return currentTheme().colour (r); }

// Builds an event from the main mouse source at p, with c as both the event component and the
// originator, full pressure, one click and the time set to now. This lets the tests call the
// grid's handlers directly. The default modifiers hold the left button, and releases pass none, as
// for buttons that are up.
juce::MouseEvent gridMouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    // Every event names p as its own mouse-down position and reports mouseWasDragged as false.
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}

// Renders a step as the index, a colon, then the note, or "rest" for a negative note. " tie" and "
// acc" follow in that order, then the velocity to two places: a tied note 40 at 0.6 on step 5
// reads "5:40 tie 0.60".
juce::String describe (int index, const Step& s)
{
    juce::String text;
    text << index << ":" << (s.note < 0 ? juce::String ("rest") : juce::String (s.note));
    if (s.tie)
        text << " tie";
    if (s.accent)
        text << " acc";
    return text << " " << juce::String (s.velocity, 2);
}

// Records every onStepChanged call through describe into log, and every audition start and stop
// into previews. A test then asserts on the joined text of exactly what the grid reported, in
// order.
class Grid : public ::testing::Test
{
protected:
    Grid()
    {
        // The callbacks capture this, and the grid is a member destroyed with the fixture, so they
        // never outlive the arrays they append to.
        grid.onStepChanged = [this] (int i, Step s) { log.add (describe (i, s)); };
        // Audition starts carry the velocity to two places, so a click on row 40 reads "start 40
        // 0.72".
        grid.onNotePreviewStart = [this] (int n, float v) { previews.add ("start " + juce::String (n) + " " + juce::String (v, 2)); };
        grid.onNotePreviewStop = [this] (int n) { previews.add ("stop " + juce::String (n)); };
    }

    // The centre of a step's cell on the row of a note (the window is 36..48 unless moved).
    juce::Point<float> at (int step, int note) const { return grid.cellBounds (step, grid.getLowestNote() + grid.getRows() - 1 - note).getCentre(); }
    // A point 2 px inside the right edge of the cell, at its vertical centre. Pressing here starts
    // a tie drag instead of writing the note, as the tie test shows. The row counts down from the
    // top as lowest + rows - 1 - note, so in the 36..48 window note 40 is row 8.
    juce::Point<float> handleOf (int step, int note) const
    {
        const auto cell = grid.cellBounds (step, grid.getLowestNote() + grid.getRows() - 1 - note);
        return { cell.getRight() - 2.0f, cell.getCentreY() };
    }

    // Presses carry the given modifiers, drags always the left button and releases none, so a
    // modifier affects only the press.
    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) { grid.mouseDown (gridMouseAt (grid, p, mods)); }
    void drag (juce::Point<float> p) { grid.mouseDrag (gridMouseAt (grid, p)); }
    void release (juce::Point<float> p) { grid.mouseUp (gridMouseAt (grid, p, {})); }
    // A click is a press and a release at the same point, with no drag between them.
    void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press (p, mods);
        release (p);
    }
    // Writes through the owner's setStep, which reports nothing to onStepChanged (the sanitising
    // test expects an empty log after it), so setup never shows in logText. The default velocity
    // 0.72 is the one the grid writes on clicks.
    void place (int step, int note, bool tie = false, bool accent = false, float velocity = 0.72f) { grid.setStep (step, { note, tie, accent, velocity }); }
    // Returns and clears the log, so each expectation sees only what was reported since the
    // previous read. previewText works the same way on auditions.
    juce::String logText() { auto t = log.joinIntoString (", "); log.clear(); return t; }
    juce::String previewText() { auto t = previews.joinIntoString (", "); previews.clear(); return t; }

    StepPhraseGrid grid;
    juce::StringArray log, previews;
};

// At the default size there are 16 visible columns and 13 rows, with note 48 on the top row and 36
// on the bottom. stepAtX is half-open over the grid: -1 left of it and at its right edge, 15 half
// a pixel inside.
TEST_F (Grid, LaysOutSquareCellsBesideTheLabelsUnderTheBeatHeader)
{
    const auto l = grid.computeLayout();
    EXPECT_EQ (l.visibleSteps, 16);
    // The 13 rows share 382 px, about 29.38 px each, and the columns take the same size, so the
    // grid is 16 square cells wide.
    EXPECT_NEAR (l.cell, 382.0f / 13.0f, 1.0e-3f);
    EXPECT_NEAR (l.grid.getWidth(), 16.0f * l.cell, 1.0e-3f);
    EXPECT_EQ (l.grid.getY(), 20.0f);
    EXPECT_EQ (l.labels.getWidth(), 56.0f);
    // The 20 px header ends exactly where the grid starts.
    EXPECT_EQ (l.header.getBottom(), l.grid.getY());
    EXPECT_EQ (grid.stepAtX (l.grid.getX() - 1.0f), -1);
    EXPECT_EQ (grid.stepAtX (l.grid.getRight()), -1);
    EXPECT_EQ (grid.stepAtX (l.grid.getRight() - 0.5f), 15);
    EXPECT_EQ (grid.noteOfRow (0), 48);
    EXPECT_EQ (grid.noteOfRow (12), 36);
}

// With 128 steps only 27 columns fit: 758 / 27 is about 28.07 px, just above the 28 px floor. The
// rest of the pattern is reached with the horizontal bar, which hides again once every step fits.
TEST_F (Grid, ManyStepsShowColumnsOfAtLeast28PixelsWithAScrollBar)
{
    grid.setNumSteps (128);
    const auto l = grid.computeLayout();
    EXPECT_EQ (l.visibleSteps, 27);
    EXPECT_NEAR (l.grid.getWidth(), 758.0f, 0.01f);
    EXPECT_GE (l.rowHeight, 28.0f); // rows stay playable: the cells follow the columns on screen
    EXPECT_TRUE (grid.getHorizontalBar().isVisible());

    grid.setNumSteps (16);
    EXPECT_FALSE (grid.getHorizontalBar().isVisible());
}

// The write happens on the press, together with the start of the audition. The release only stops
// the audition and writes nothing.
TEST_F (Grid, ClickingAnEmptyCellWritesAndAuditionsTheRowsNote)
{
    press (at (2, 40));
    EXPECT_EQ (logText(), "2:40 0.72");
    EXPECT_EQ (previewText(), "start 40 0.72");
    release (at (2, 40));
    EXPECT_EQ (logText(), "");
    EXPECT_EQ (previewText(), "stop 40");
    EXPECT_EQ (grid.getStep (2).note, 40);
}

// A plain click on a written note clears it on release: the step becomes a rest, its accent is
// dropped, its velocity goes back to 0.72 and no audition plays. Once the press moves more than 3
// px it becomes a velocity drag instead. Moving up 30 px raises the velocity above 0.5, keeps the
// note, and leaves exactly two writes reported by the release.
TEST_F (Grid, ClickingAPlacedNoteRemovesItOnReleaseUnlessDraggedForVelocity)
{
    place (3, 44, false, true, 0.5f);
    click (at (3, 44));
    EXPECT_EQ (logText(), "3:rest 0.72");
    EXPECT_EQ (previewText(), "");

    place (3, 44, false, false, 0.5f);
    press (at (3, 44));
    drag (at (3, 44) + juce::Point<float> (0.0f, -2.0f)); // within 3 px: still a click
    EXPECT_EQ (logText(), "");
    // 4 px up passes the threshold, so from here on the press no longer removes the note.
    drag (at (3, 44) + juce::Point<float> (0.0f, -4.0f));
    drag (at (3, 44) + juce::Point<float> (0.0f, -30.0f));
    release (at (3, 44) + juce::Point<float> (0.0f, -30.0f));
    // Copied so the checks below can read individual writes without consuming the log.
    const auto written = log;
    ASSERT_EQ (written.size(), 2) << logText();
    EXPECT_GT (grid.getStep (3).velocity, 0.5f);
    EXPECT_EQ (grid.getStep (3).note, 44);
    EXPECT_TRUE (written[1].startsWith ("3:44 ")) << written[1];
}

// Each case writes step 5 through the owner, picks a tool and clicks row 40 with the given
// buttons, then compares the single reported write. The tool stays set between cases, so every
// case names its own. previewText is read only to clear auditions between cases.
TEST_F (Grid, ModifiersAndToolsPickTheEdit)
{
    struct Case { const char* name; Step before; StepPhraseGrid::Tool tool; juce::ModifierKeys mods; const char* written; };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto shift = juce::ModifierKeys (left | juce::ModifierKeys::shiftModifier);
    const auto alt = juce::ModifierKeys (left | juce::ModifierKeys::altModifier);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    // The note's velocity is 0.6, so kept and reset velocities can be told apart. Toggling a tie
    // or an accent keeps 0.60, while writing a new note on a rest gives 0.72.
    const Step note { 40, false, false, 0.6f }, rest {};
    // In the last case the clicked row differs from the step's note 44. The note moves to 40 and
    // keeps its accent, and its velocity 0.05 becomes 0.72. The tie tool on a rest reports nothing
    // at all.
    const Case cases[] {
        { "shift on a note toggles its tie", note, StepPhraseGrid::noteTool, shift, "5:40 tie 0.60" },
        { "shift on a rest writes a note", rest, StepPhraseGrid::noteTool, shift, "5:40 0.72" },
        { "right on a rest toggles the accent", rest, StepPhraseGrid::noteTool, right, "5:rest acc 0.72" },
        { "right on a note toggles the accent", note, StepPhraseGrid::noteTool, right, "5:40 acc 0.60" },
        { "alt erases", note, StepPhraseGrid::noteTool, alt, "5:rest 0.72" },
        { "erase tool", note, StepPhraseGrid::eraseTool, left, "5:rest 0.72" },
        { "tie tool", note, StepPhraseGrid::tieTool, left, "5:40 tie 0.60" },
        { "tie tool on a rest does nothing", rest, StepPhraseGrid::tieTool, left, "" },
        { "accent tool", note, StepPhraseGrid::accentTool, left, "5:40 acc 0.60" },
        { "note tool on another row moves the note", { 44, false, true, 0.05f }, StepPhraseGrid::noteTool, left, "5:40 acc 0.72" },
    };
    for (const auto& c : cases)
    {
        grid.setStep (5, c.before);
        grid.setTool (c.tool);
        click (at (5, 40), c.mods);
        EXPECT_EQ (logText(), c.written) << c.name;
        previewText();
    }
}

// Dragging a handle ties the following steps to the note. From step 2 toward step 9 the run stops
// at 5, because step 6 holds 43. Dragging back to 3 turns steps 4 and 5 into rests at 0.72, while
// step 3 stays tied. The handle press itself writes nothing, and no audition plays.
TEST_F (Grid, TieDragsRunToTheNextDifferentNoteAndShortenBackToRests)
{
    place (2, 40);
    place (6, 43); // a different note stops the run at 5
    press (handleOf (2, 40));
    EXPECT_EQ (logText(), "");
    drag (at (9, 40));
    EXPECT_EQ (logText(), "3:40 tie 0.72, 4:40 tie 0.72, 5:40 tie 0.72");
    drag (at (3, 40));
    EXPECT_EQ (logText(), "4:rest 0.72, 5:rest 0.72");
    release (at (3, 40));
    EXPECT_EQ (logText(), "");
    EXPECT_EQ (previewText(), "");

    // At the end of the pattern the run stops at the last step.
    grid.setNumSteps (8);
    // Steps 2 and 3 still hold their notes after the cut to 8 steps, and the cut itself reports
    // nothing, so the only write below is the tie on step 7.
    place (6, 40);
    press (handleOf (6, 40));
    drag (at (7, 40));
    // A second drag to the grid's right edge stays on step 7, the last step, and adds no report,
    // since step 7 is already tied.
    drag ({ grid.computeLayout().grid.getRight() - 1.0f, at (7, 40).y });
    release (at (7, 40));
    EXPECT_EQ (logText(), "7:40 tie 0.72");
}

// Pressing in the label column auditions the row's note at 0.80 and writes nothing. Dragging to
// another row stops the old note before starting the new one.
TEST_F (Grid, ALabelPressAuditionsWithoutWriting)
{
    const auto l = grid.computeLayout();
    // x lies in the middle of the label column, y on the row of note 43.
    const juce::Point<float> label { l.labels.getCentreX(), at (0, 43).y };
    press (label);
    drag ({ label.x, at (0, 45).y });
    release ({ label.x, at (0, 45).y });
    EXPECT_EQ (previewText(), "start 43 0.80, stop 43, start 45 0.80, stop 45");
    EXPECT_EQ (logText(), "");
}

// A vertical wheel step of 0.5 moves the pitch window one semitone: 36 to 37 going up, 115 to 114
// going down. With the window at 115..127 it cannot rise further. Sideways with 128 steps, one
// move of -2 scrolls 12 columns, and repeated moves stop at 101, where the last 27 columns show.
TEST_F (Grid, TheWheelMovesThePitchWindowAndTheColumns)
{
    const juce::MouseWheelDetails up { 0.0f, 0.5f, false, false, false }, down { 0.0f, -0.5f, false, false, false };
    grid.mouseWheelMove (gridMouseAt (grid, at (0, 40), {}), up);
    EXPECT_EQ (grid.getLowestNote(), 37);
    // 13 rows from 115 reach 127, the top of the note range.
    grid.setNoteRange (115, 13);
    grid.mouseWheelMove (gridMouseAt (grid, at (0, 120), {}), up);
    EXPECT_EQ (grid.getLowestNote(), 115);
    grid.mouseWheelMove (gridMouseAt (grid, at (0, 120), {}), down);
    EXPECT_EQ (grid.getLowestNote(), 114);

    grid.setNumSteps (128);
    const juce::MouseWheelDetails sideways { -2.0f, 0.0f, false, false, false };
    grid.mouseWheelMove (gridMouseAt (grid, at (0, 120), {}), sideways);
    EXPECT_EQ (grid.getFirstVisibleStep(), 12);
    for (int i = 0; i < 20; ++i)
        grid.mouseWheelMove (gridMouseAt (grid, at (12, 120), {}), sideways);
    // 128 - 27 = 101 is the first column of the last full page.
    EXPECT_EQ (grid.getFirstVisibleStep(), 128 - 27);

    // In this order, +1e30 sends the view back to column 0 and -1e30 returns it to the end, so the
    // final 101 holds only if both huge deltas clamp and NaN and infinity are dropped.
    for (float delta : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f })
        grid.mouseWheelMove (gridMouseAt (grid, at (12, 120), {}), { delta, 0.0f, false, false, false });
    EXPECT_EQ (grid.getFirstVisibleStep(), 128 - 27); // non-finite deltas ignored; huge ones go to an end
}

// Scrolls 128 steps to the end with a press held, then cuts the pattern to 8. The view must return
// to column 0, and the held press's release, the left clicks across the grid and the right clicks
// across the width must all report steps below 8.
TEST_F (Grid, ShorteningThePatternAfterScrollingNeverReportsAStepBeyondIt)
{
    grid.setNumSteps (128);
    for (int i = 0; i < 40; ++i)
        grid.mouseWheelMove (gridMouseAt (grid, { 400.0f, 200.0f }, {}), { -2.0f, 0.0f, false, false, false });
    press ({ 500.0f, 200.0f }); // a press in progress on a far step
    // logText also clears the log, so the loop at the end sees only writes from the release
    // onward.
    EXPECT_TRUE (logText().startsWith ("116:"));
    grid.setNumSteps (8);
    EXPECT_EQ (grid.getFirstVisibleStep(), 0);
    release ({ 500.0f, 200.0f });
    const auto l = grid.computeLayout();
    for (float x = l.grid.getX(); x < l.grid.getRight(); x += 5.0f)
        click ({ x, l.grid.getCentreY() });
    std::vector<int> indices;
    // From here on, writes go to indices instead of log. The loop over log checks the release and
    // the left clicks made before this point.
    grid.onStepChanged = [&] (int i, Step) { indices.push_back (i); };
    // x runs from 0 to 824 in 7 px steps, over the label column and across the grid.
    for (float x = 0.0f; x < 824.0f; x += 7.0f)
        click ({ x, 200.0f }, juce::ModifierKeys::rightButtonModifier);
    for (int i : indices)
        EXPECT_LT (i, 8);
    for (const auto& line : log)
        EXPECT_LT (line.upToFirstOccurrenceOf (":", false, false).getIntValue(), 8) << line;
}

// A note set by the owner outside the 36..48 window stays at 100. A shift click on row 40 toggles
// its tie, and a right click its accent, without moving it.
TEST_F (Grid, EditsKeepANoteOutsideThePitchWindowAsItIs)
{
    place (4, 100, false, false, 0.5f);
    EXPECT_EQ (grid.getStep (4).note, 100); // not squeezed into 36..48
    click (at (4, 40), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    click (at (4, 40), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (logText(), "4:100 tie 0.50, 4:100 tie acc 0.50");

    // It is not drawn in the window; scrolled to it, it is drawn where it belongs.
    const auto empty = vimbrel::test::snapshot (grid);
    // Clearing the step must not change how many pixels differ from accent.primary, so note 100
    // drew nothing in that colour inside the window.
    grid.setStep (4, {});
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (empty, grid.getLocalBounds(), role (colour::accentPrimary), 0),
               vimbrel::test::countPixelsUnlike (vimbrel::test::snapshot (grid), grid.getLocalBounds(), role (colour::accentPrimary), 0));
}

// Owner writes are clamped without being reported. Notes become -1 or stay within 0..127;
// velocities stay within 0.05..1, with NaN becoming 0.72. Out-of-range steps are ignored and read
// back as Step {}. Note windows keep 1 to 36 rows inside 0..127: 120 with 13 rows keeps 8, since
// 120 + 8 - 1 = 127.
TEST_F (Grid, OwnerValuesAreSanitised)
{
    struct Case { Step in; int note; float velocity; };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A tied rest at -1 stays a rest, while its velocity of 2 still clamps to 1.
    const Case cases[] { { { 100, false, false, 0.0f }, 100, 0.05f }, { { INT_MIN, false, false, nan }, -1, 0.72f },
                         { { 10000, false, false, inf }, 127, 1.0f }, { { 60, false, false, -inf }, 60, 0.05f }, { { -1, true, false, 2.0f }, -1, 1.0f } };
    for (const auto& c : cases)
    {
        grid.setStep (0, c.in);
        EXPECT_EQ (grid.getStep (0).note, c.note) << c.in.note;
        EXPECT_EQ (grid.getStep (0).velocity, c.velocity) << c.in.note;
    }
    EXPECT_EQ (logText(), "");
    for (int index : { INT_MIN, -1, 16, 128, INT_MAX })
    {
        grid.setStep (index, { 50, false, false, 0.5f });
        // 16 is one past the default 16-step pattern, so it counts as out of range like the
        // negative indices.
        EXPECT_EQ (grid.getStep (index), Step {}) << index;
    }

    struct Range { int lowest, rows, keptLowest, keptRows; };
    for (const auto& r : { Range { 120, 13, 120, 8 }, Range { 40, 50, 40, 36 }, Range { INT_MIN, INT_MAX, 0, 36 }, Range { INT_MAX, INT_MIN, 127, 1 },
                           Range { -1, 0, 0, 1 } })
    {
        grid.setNoteRange (r.lowest, r.rows);
        EXPECT_EQ (grid.getLowestNote(), r.keptLowest) << r.lowest;
        EXPECT_EQ (grid.getRows(), r.keptRows) << r.lowest;
    }
    for (int v : { INT_MIN, -1, 128, INT_MAX })
    {
        grid.setNumSteps (v);
        // Every input lies outside 1..128, so only the two ends of that range are accepted.
        EXPECT_TRUE (grid.getNumSteps() == 1 || grid.getNumSteps() == 128) << v;
        grid.setPlayheadStep (v);
        EXPECT_LT (grid.getPlayheadStep(), grid.getNumSteps());
        grid.setRootNote (v);
        EXPECT_LE (grid.getRootNote(), 127);
        grid.setScale (v, v);
        grid.setStepsPerBeat (v);
        grid.setBeatsPerBar (v);
        // Painting after nonsense root, scale and meter values must not fail. The snapshot itself
        // is not compared.
        vimbrel::test::snapshot (grid);
    }
}

TEST_F (Grid, TinyGridsNeitherPaintNorHitAnything)
{
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (12, 12) })
    {
        grid.setSize (size.x, size.y);
        // render gets at least 1 px in each direction, so the 0 px case still has an image to
        // paint into.
        vimbrel::test::render (std::max (1, size.x), std::max (1, size.y), [&] (juce::Graphics& g) { grid.paint (g); });
        click ({ 0.5f, 0.5f });
        grid.mouseMove (gridMouseAt (grid, { 0.5f, 0.5f }, {}));
        EXPECT_EQ (logText(), "") << size.toString();
        EXPECT_EQ (grid.stepAtX (0.5f), -1);
    }
}

TEST_F (Grid, DeletedMidPressItStopsTheAudition)
{
    auto owned = std::make_unique<StepPhraseGrid>();
    int starts = 0, stops = 0;
    owned->onNotePreviewStart = [&] (int, float) { ++starts; };
    owned->onNotePreviewStop = [&] (int) { ++stops; };
    owned->mouseDown (gridMouseAt (*owned, owned->cellBounds (1, 3).getCentre()));
    EXPECT_EQ (starts, 1);
    owned.reset();
    EXPECT_EQ (stops, 1);
}

// Paints a single note, a tied pair and an accented note, all at full velocity, with the playhead
// on step 8 and the root on 38, then probes pixels. Rows are 48 - note in the default window.
TEST_F (Grid, PaintsNotesAccentsThePlayheadAndTheRoot)
{
    place (1, 40, false, false, 1.0f);
    place (2, 40, true, false, 1.0f);
    place (5, 44, false, true, 1.0f);
    grid.setPlayheadStep (8);
    grid.setRootNote (38);
    const auto image = vimbrel::test::snapshot (grid);
    const auto px = [&] (juce::Point<float> p) { return vimbrel::test::pixel (image, juce::roundToInt (p.x), juce::roundToInt (p.y)); };

    // Full-velocity bars fill the row from 1.5 px below its top; probe just inside, clear of the name.
    const auto inBar = [&] (int step, int note, float dx) { const auto c = grid.cellBounds (step, 48 - note); return juce::Point<float> (c.getX() + dx, c.getY() + 3.5f); };
    EXPECT_TRUE (vimbrel::test::near (px (inBar (1, 40, 8.0f)), role (colour::accentPrimary), 2));
    // Offset by a full cell width, the probe sits at the left edge of cell 2, in the gap that the
    // tie bridges.
    EXPECT_TRUE (vimbrel::test::near (px (inBar (1, 40, grid.cellBounds (1, 0).getWidth())), role (colour::accentPrimary), 2)); // the tie joins the cells
    EXPECT_TRUE (vimbrel::test::near (px (inBar (2, 40, 8.0f)), role (colour::accentPrimary), 2));
    // Step 3 is empty, so even with a tolerance of 30 the probe must not match the note colour.
    EXPECT_FALSE (vimbrel::test::near (px (inBar (3, 40, 8.0f)), role (colour::accentPrimary), 30));
    EXPECT_TRUE (vimbrel::test::near (px (inBar (5, 44, 3.5f)), role (colour::accentLive), 2)); // the accent mark
    EXPECT_TRUE (vimbrel::test::near (px (inBar (5, 44, 8.0f)), role (colour::accentPrimary), 2));

    // Playhead: a 2 px accent.live line at the column's left edge and a tint across it.
    const auto head = grid.cellBounds (8, 6);
    EXPECT_TRUE (vimbrel::test::near (px ({ head.getX() + 1.5f, head.getCentreY() }), role (colour::accentLive), 2));
    grid.setPlayheadStep (-1);
    const auto without = vimbrel::test::snapshot (grid);
    // Removing the playhead must change the column's centre pixel, and that change is the tint.
    EXPECT_FALSE (vimbrel::test::near (px (head.getCentre()), vimbrel::test::pixel (without, juce::roundToInt (head.getCentreX()), juce::roundToInt (head.getCentreY())), 2));

    // Root: a 3 px accent.live marker at the grid's left edge on its rows.
    const auto rootRow = grid.cellBounds (0, 48 - 38);
    // The marker is drawn at 0.9 alpha over the row, hence the looser tolerance of 40.
    EXPECT_TRUE (vimbrel::test::near (px ({ rootRow.getX() + 2.2f, rootRow.getCentreY() + 3.0f }), role (colour::accentLive).withAlpha (0.9f), 40));
    const auto otherRow = grid.cellBounds (0, 48 - 39);
    // Row 39 is not the root, so no marker shows there.
    EXPECT_FALSE (vimbrel::test::near (px ({ otherRow.getX() + 2.2f, otherRow.getCentreY() + 3.0f }), role (colour::accentLive), 60));
}

// In an empty grid, pills appear at the grid's centre height in beat columns 4, 8 and 12. A
// written note far above them, or hovering over the grid, removes them. Column 5 is no beat, so it
// looks the same either way.
TEST_F (Grid, AnEmptyGridShowsHintPillsUntilHoveredOrWritten)
{
    const auto l = grid.computeLayout();
    // Samples a column's centre x at the grid's vertical centre, where the pills sit.
    const auto pillAt = [&] (const juce::Image& image, int column) {
        return vimbrel::test::pixel (image, juce::roundToInt (grid.cellBounds (column, 0).getCentreX()), juce::roundToInt (l.grid.getCentreY()));
    };
    const auto empty = vimbrel::test::snapshot (grid);
    place (0, 48); // a note far from the middle row
    const auto withNote = vimbrel::test::snapshot (grid);
    for (int column : { 4, 8, 12 })
        EXPECT_FALSE (vimbrel::test::near (pillAt (empty, column), pillAt (withNote, column), 1)) << column;
    EXPECT_TRUE (vimbrel::test::near (pillAt (empty, 5), pillAt (withNote, 5), 0)); // one pill a beat

    grid.setStep (0, {});
    grid.mouseMove (gridMouseAt (grid, at (2, 47), {}));
    // After the note is cleared the grid is empty again, so hovering alone must make column 8 look
    // as it did with the note.
    EXPECT_TRUE (vimbrel::test::near (pillAt (vimbrel::test::snapshot (grid), 8), pillAt (withNote, 8), 0));
}
} // namespace

// The ruler counts bars as the steps really span them: the bar's number over its first step,
// bar.beat over each beat, at every rate's steps per beat and beats per bar.
TEST (GridRuler, CountsTheBarsTheStepsSpan)
{
    // A step, its steps per beat and beats per bar, and the label expected over it.
    struct Case
    {
        int step, perBeat, perBar;
        const char* text;
    };
    // A bar spans perBeat × perBar steps. At 2 and 4 that is 8 steps, so step 26 is 2 steps into
    // bar 4, its second beat, and reads "4.2". Step 31 starts no beat and reads empty. With 0 and
    // 0 both sizes count as 1, so every step starts a bar and step 5 is bar 6.
    const Case cases[] {
        { 0, 4, 4, "1" },  { 4, 4, 4, "1.2" }, { 16, 4, 4, "2" }, { 3, 4, 4, "" },   // 1/16
        { 8, 2, 4, "2" },  { 24, 2, 4, "4" },  { 26, 2, 4, "4.2" }, { 31, 2, 4, "" },  // 1/8: 32 steps span 4 bars
        { 6, 3, 2, "2" },  { 3, 3, 2, "1.2" },                                       // 1/4t
        { 4, 1, 4, "2" },  { -1, 4, 4, "" },  { 5, 0, 0, "6" },                      // 1/4; nonsense sizes count as 1
    };
    for (const auto& c : cases)
        EXPECT_EQ (vimbrel::widgets::StepPhraseGrid::rulerLabel (c.step, c.perBeat, c.perBar), c.text)
            << c.step << " at " << c.perBeat << "/" << c.perBar;
}
