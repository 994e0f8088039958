/*
 * Draws and edits a monophonic step phrase as a grid of step columns and note rows (highest at the
 * top), with a note-label column on the left, an optional beat ruler above and scroll bars on the
 * right and bottom. Every geometry question goes through computeLayout, which is rebuilt from the
 * current size, step count, rows and scroll offsets on each call, so hit-testing and painting
 * agree. Mouse input flows from mouseDown and mouseDrag through editAt, which chooses between
 * velocity drags, tie-handle drags, deferred removal and applyToolAt. Every user change goes
 * through writeStep, which reports it through onStepChanged, while setStep stores silently. Note
 * previews are paired start and stop callbacks with at most one note sounding, stopped on release,
 * exit, scrolling and destruction.
 */
#include "vimbrel/widgets/StepPhraseGrid.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/theme/Typography.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include "vimbrel/widgets/FocusRing.h"

namespace vimbrel::widgets
{
namespace
{
// Scroll bar thickness; computeLayout always reserves it on the right and bottom, even while the
// bars are hidden.
constexpr int scrollBarSize = 10;
// Narrowest column allowed; it decides how many steps fit before the grid scrolls sideways.
constexpr float minimumColumnWidth = 28.0f;
// Velocity used when a press on the label column auditions a row.
constexpr float labelPreviewVelocity = 0.8f;
// Pixels the pointer must move vertically from the press before a press on a note becomes a
// velocity drag.
constexpr int velocityDragThreshold = 3;
const char* const pitchNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Wraps negatives into 0..11: -1 gives 11 and 61 gives 1.
int pitchClass (int note) { return ((note % 12) + 12) % 12; }
bool isBlackPitch (int note)
{
    switch (pitchClass (note))
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}
// Octaves are numbered so that 60 reads C4; 61 without its octave reads C#.
juce::String noteName (int note, bool withOctave)
{
    return juce::String (pitchNames[pitchClass (note)]) + (withOctave ? juce::String (note / 12 - 1) : juce::String());
}
} // namespace

// The scroll bars start hidden; updateScrollBars shows each one only when its content does not
// fit.
StepPhraseGrid::StepPhraseGrid()
{
    setSize (824, 412);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setTitle ("Step phrase grid");
    setHelpText ("Edit a short monophonic audition phrase. Drag up on a placed note to raise its velocity.");
    for (auto* bar : { &horizontalBar, &verticalBar })
    {
        addChildComponent (bar);
        bar->addListener (this);
    }
    updateScrollBars();
}

StepPhraseGrid::~StepPhraseGrid()
{
    horizontalBar.removeListener (this);
    verticalBar.removeListener (this);
    // Stopping the preview here reports the release of any note still sounding.
    stopNotePreview();
}

//==============================================================================
StepPhraseGrid::Step StepPhraseGrid::sanitised (Step s)
{
    // Any negative note means empty (-1), and notes are capped at 127. Velocity is held to
    // 0.05..1, and NaN becomes defaultVelocity.
    s.note = s.note < 0 ? -1 : std::min (s.note, 127);
    s.velocity = std::isnan (s.velocity) ? defaultVelocity : juce::jlimit (0.05f, 1.0f, s.velocity);
    return s;
}

// Silent store for loading a phrase: unlike writeStep, it calls no onStepChanged, and indices
// outside the active step count are ignored.
void StepPhraseGrid::setStep (int index, Step step)
{
    if (index < 0 || index >= numSteps)
        return;
    steps[static_cast<size_t> (index)] = sanitised (step);
    repaint();
}

// Every user edit: stored like setStep, then reported. Notes outside the pitch window are kept as
// they are, so editing a tie, accent or velocity never transposes a step.
void StepPhraseGrid::writeStep (int index, Step step)
{
    if (index < 0 || index >= numSteps)
        return;
    step = sanitised (step);
    steps[static_cast<size_t> (index)] = step;
    repaint();
    if (onStepChanged)
        onStepChanged (index, step);
}

// Out-of-range indices read as a default Step, which the callers treat as empty.
StepPhraseGrid::Step StepPhraseGrid::getStep (int index) const
{
    if (index < 0 || index >= numSteps)
        return {};
    return steps[static_cast<size_t> (index)];
}

// Empties every slot of the array, not only the active steps, and clears the playhead, without
// reporting anything.
void StepPhraseGrid::clearSteps()
{
    steps.fill (Step {});
    playheadStep = -1;
    repaint();
}

// Steps beyond a shrunk count keep their contents and reappear if the count grows; the playhead
// and hover are dropped when they fall beyond it.
void StepPhraseGrid::setNumSteps (int count)
{
    numSteps = juce::jlimit (1, maxSteps, count);
    if (playheadStep >= numSteps)
        playheadStep = -1;
    if (hoveredStep >= numSteps)
        clearHover();
    updateScrollBars();
    repaint();
}

void StepPhraseGrid::setNoteRange (int lowest, int rowCount)
{
    // Rows are limited so the top row stays within 0..127: with the lowest note at 120 at most 8
    // rows fit, and a zero or negative count gives one row.
    lowestNote = juce::jlimit (0, 127, lowest);
    rows = rowCount <= 0 ? 1 : juce::jlimit (1, std::min (maxRows, 128 - lowestNote), rowCount);
    updateScrollBars();
    repaint();
}

// Both are limited to the longest pattern: larger values mean nothing and would overflow the
// bar length.
void StepPhraseGrid::setStepsPerBeat (int value)
{
    // Values below 2, including zero and negatives, become 1, so the modulo in paintGridLines
    // never divides by zero.
    stepsPerBeat = value < 2 ? 1 : std::min (value, maxSteps);
    repaint();
}

void StepPhraseGrid::setBeatsPerBar (int value)
{
    beatsPerBar = value < 2 ? 1 : std::min (value, maxSteps);
    repaint();
}

void StepPhraseGrid::setPlayheadStep (int step)
{
    // Negatives hide the playhead; steps past the end sit on the last column.
    const int newStep = step < 0 ? -1 : std::min (step, numSteps - 1);
    if (newStep == playheadStep)
        return;
    // Only the columns the playhead leaves and enters: at 30 Hz over a long grid a full repaint
    // would cost a frame each step.
    const auto l = computeLayout();
    // Returns the area of one visible column, widened by a pixel on each side for its anti-aliased
    // edges. It returns an empty rectangle for -1 or an off-screen step, which then needs no
    // repaint.
    const auto column = [this, &l] (int columnStep) {
        if (columnStep < firstVisibleStep || columnStep >= firstVisibleStep + l.visibleSteps)
            return juce::Rectangle<int>();
        const float x = l.grid.getX() + static_cast<float> (columnStep - firstVisibleStep) * l.columnWidth;
        return juce::Rectangle<float> (x - 1.0f, l.grid.getY(), l.columnWidth + 2.0f, l.grid.getHeight()).getSmallestIntegerContainer();
    };
    const auto left = column (playheadStep), entered = column (newStep);
    playheadStep = newStep;
    if (! left.isEmpty())
        repaint (left);
    if (! entered.isEmpty())
        repaint (entered);
}

void StepPhraseGrid::setRootNote (int note)
{
    // -1 turns the root highlight off; setting the current root again skips the repaint.
    const int newRoot = note < 0 ? -1 : std::min (note, 127);
    if (newRoot == rootNote)
        return;
    rootNote = newRoot;
    repaint();
}

void StepPhraseGrid::setScale (int root, int mask)
{
    scaleRoot = pitchClass (root);
    // Bit i of the mask marks the pitch class i semitones above the root. Only the low 12 bits
    // count, and 0xFFF means chromatic.
    scaleMask = mask & 0xFFF;
    repaint();
}

void StepPhraseGrid::setShowBeatHeader (bool shouldShow)
{
    if (showBeatHeader == shouldShow)
        return;
    showBeatHeader = shouldShow;
    updateScrollBars();
    repaint();
}

void StepPhraseGrid::setSquareCells (bool shouldBeSquare)
{
    if (squareCells == shouldBeSquare)
        return;
    squareCells = shouldBeSquare;
    updateScrollBars();
    repaint();
}

void StepPhraseGrid::setTool (Tool newTool)
{
    if (newTool == tool)
        return;
    tool = newTool;
    setMouseCursor (tool == eraseTool ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void StepPhraseGrid::startNotePreview (int note, float velocity)
{
    // The note is clamped before the comparison, so asking for the sounding note again does
    // nothing. Any other note first stops the old one, which pairs each start with one stop.
    note = juce::jlimit (0, 127, note);
    if (note == previewNote)
        return;
    stopNotePreview();
    previewNote = note;
    if (onNotePreviewStart)
        onNotePreviewStart (note, std::isnan (velocity) ? defaultVelocity : juce::jlimit (0.05f, 1.0f, velocity));
}

void StepPhraseGrid::stopNotePreview()
{
    if (previewNote < 0)
        return;
    // previewNote is cleared before the callback, so a callback that starts or stops a preview
    // cannot stop this note twice.
    const int note = previewNote;
    previewNote = -1;
    if (onNotePreviewStop)
        onNotePreviewStop (note);
}

// With scale root 2, note 62 is pitch class 0 relative to the root and tests bit 0, while note 61
// tests bit 11.
bool StepPhraseGrid::isInScale (int note) const noexcept { return (scaleMask & (1 << pitchClass (note - scaleRoot))) != 0; }

//==============================================================================
StepPhraseGrid::Layout StepPhraseGrid::computeLayout() const
{
    Layout l;
    // Worked example at the default 824 by 412 with the header on: w is 814, h is 402, the header
    // is 20 and the label column is min(146.5, 56) = 56, so the grid area is 758 by 382.
    const float w = static_cast<float> (std::max (0, getWidth() - scrollBarSize));
    const float h = static_cast<float> (std::max (0, getHeight() - scrollBarSize));
    const float headerHeight = showBeatHeader ? std::min (h, 20.0f) : 0.0f;
    const float labelWidth = std::min (std::min (0.18f * w, 56.0f), w);
    const juce::Rectangle<float> area (labelWidth, headerHeight, w - labelWidth, h - headerHeight);

    // Counts the columns that fit at 28 pixels each, at least one and at most numSteps. 758 pixels
    // fit 27, so 16 steps all show while 64 steps scroll; an empty width counts as all steps.
    const auto visibleIn = [this] (float width) {
        if (width <= 0.0f)
            return numSteps;
        return std::min (numSteps, std::max (1, static_cast<int> (std::floor (width / minimumColumnWidth))));
    };

    // The cell is sized from the columns that fit on screen, not from every step: with many
    // steps the rows would otherwise shrink to a few pixels while the columns scroll anyway.
    const int fitting = visibleIn (area.getWidth());
    // With 16 steps and 24 rows the cell is min(382 / 24, 758 / 16) = 15.9. It is the square side
    // when squareCells is on, and it also scales the velocity drag.
    l.cell = std::max (0.0f, std::min (area.getHeight() / static_cast<float> (rows), area.getWidth() / static_cast<float> (fitting)));
    l.grid = area;
    if (squareCells && l.cell > 0.0f)
    {
        // The shrunk grid and its label column are centred together, so the labels stay beside
        // their rows.
        const float gridWidth = static_cast<float> (fitting) * l.cell, gridHeight = static_cast<float> (rows) * l.cell;
        const float left = (w - labelWidth - gridWidth) * 0.5f;
        l.grid = { left + labelWidth, area.getY() + (area.getHeight() - gridHeight) * 0.5f, gridWidth, gridHeight };
    }

    l.visibleSteps = visibleIn (l.grid.getWidth());
    // Columns stretch to fill the grid, so they are never narrower than 28 pixels but may be
    // wider; the labels and header hug the grid's left and top edges.
    l.columnWidth = l.grid.getWidth() / static_cast<float> (l.visibleSteps);
    l.rowHeight = l.grid.getHeight() / static_cast<float> (rows);
    l.labels = { l.grid.getX() - labelWidth, l.grid.getY(), labelWidth, l.grid.getHeight() };
    l.header = { l.grid.getX(), l.grid.getY() - headerHeight, l.grid.getWidth(), headerHeight };
    return l;
}

// Points left or right of the grid give -1. Inside, the column is clamped to the visible range and
// to existing steps, so the right edge never yields a step past numSteps - 1.
int StepPhraseGrid::stepAtX (float x) const
{
    const auto l = computeLayout();
    if (l.grid.isEmpty() || x < l.grid.getX() || x >= l.grid.getRight())
        return -1;
    const int column = static_cast<int> (std::floor ((x - l.grid.getX()) / l.grid.getWidth() * static_cast<float> (l.visibleSteps)));
    return juce::jlimit (firstVisibleStep, std::min (firstVisibleStep + l.visibleSteps, numSteps) - 1, firstVisibleStep + column);
}

// Points above or below the grid snap to the top or bottom row, so a drag that leaves the grid
// vertically keeps editing the edge row; an empty grid gives row 0.
int StepPhraseGrid::rowAtY (float y) const
{
    const auto l = computeLayout();
    if (l.grid.getHeight() <= 0.0f)
        return 0;
    return juce::jlimit (0, rows - 1, static_cast<int> (std::floor ((y - l.grid.getY()) / l.grid.getHeight() * static_cast<float> (rows))));
}

// Row 0 is the highest note: with lowest note 48 and 24 rows, row 0 maps to 71 and row 23 to 48.
int StepPhraseGrid::noteOfRow (int row) const { return juce::jlimit (0, 127, lowestNote + rows - 1 - row); }

// Returns empty for steps scrolled out of view and for invalid rows, and paintHover then draws
// nothing.
juce::Rectangle<float> StepPhraseGrid::cellBounds (int step, int row) const
{
    const auto l = computeLayout();
    const int column = step - firstVisibleStep;
    if (column < 0 || column >= l.visibleSteps || step >= numSteps || row < 0 || row >= rows)
        return {};
    return { l.grid.getX() + static_cast<float> (column) * l.columnWidth, l.grid.getY() + static_cast<float> (row) * l.rowHeight,
             l.columnWidth, l.rowHeight };
}

// A step continues a run when it is tied and its predecessor holds the same note. For 60, tied 60,
// tied 60, runStart(2) is 0 and runEnd(0) is 2; an untied step starts its own run even after the
// same note.
int StepPhraseGrid::runStart (int index) const
{
    while (index > 0 && steps[static_cast<size_t> (index)].tie && steps[static_cast<size_t> (index - 1)].note == steps[static_cast<size_t> (index)].note)
        --index;
    return index;
}

int StepPhraseGrid::runEnd (int index) const
{
    const int note = steps[static_cast<size_t> (index)].note;
    while (index + 1 < numSteps && steps[static_cast<size_t> (index + 1)].tie && steps[static_cast<size_t> (index + 1)].note == note)
        ++index;
    return index;
}

// The handle is the right quarter of the column, at most 8 pixels: 7 pixels for a 28-pixel column
// and 8 for a 47-pixel one.
bool StepPhraseGrid::isInTieHandle (int step, float x) const
{
    const auto l = computeLayout();
    const int column = step - firstVisibleStep;
    if (column < 0 || column >= l.visibleSteps)
        return false;
    const float right = l.grid.getX() + static_cast<float> (column + 1) * l.columnWidth;
    return x >= right - std::min (0.25f * l.columnWidth, 8.0f) && x < right;
}

int StepPhraseGrid::maxFirstVisibleStep() const { return std::max (numSteps - computeLayout().visibleSteps, 0); }

//==============================================================================
void StepPhraseGrid::mouseDown (const juce::MouseEvent& e)
{
    // A press in the label column beside the rows auditions that row's note and marks the gesture,
    // so the drag and release that follow only move or stop the preview and never edit.
    const auto l = computeLayout();
    labelPreviewGesture = false;
    const auto p = e.position;
    if (p.x >= l.labels.getX() && p.x < l.labels.getRight() && p.y >= l.grid.getY() && p.y < l.grid.getBottom())
    {
        labelPreviewGesture = true;
        startNotePreview (noteOfRow (rowAtY (p.y)), labelPreviewVelocity);
        return;
    }
    // Presses on the beat header or the margins edit nothing.
    if (p.y < l.grid.getY() || p.y >= l.grid.getBottom())
        return;
    // velocityPointer starts at the press, so later velocity travel is measured from it. Presses
    // left or right of the grid still reach editAt, which drops them because stepAtX gives -1.
    velocityPointer.begin (p);
    editAt (p, e.mods, true);
}

void StepPhraseGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (labelPreviewGesture)
    {
        // The audition moves between rows only while the pointer is left of the grid. Over the
        // grid the last note keeps sounding, and a preview that has already stopped does not
        // restart.
        if (previewNote >= 0 && e.position.x < computeLayout().grid.getX())
            startNotePreview (noteOfRow (rowAtY (e.position.y)), labelPreviewVelocity);
    }
    else
    {
        velocityPointer.follow (e);
        editAt (e.position, e.mods, false);
    }
    // Hover follows the pointer during drags too, so the cell marker tracks painting across steps.
    updateHover (e.position);
}

void StepPhraseGrid::mouseUp (const juce::MouseEvent&)
{
    // A plain press on an existing note that was neither turned into a velocity drag nor followed
    // by a move to another step removes the note only now, on release; its tie, accent and
    // velocity are reset with it.
    if (pendingRemoveStep >= 0)
    {
        const int index = pendingRemoveStep;
        pendingRemoveStep = -1;
        auto rest = getStep (index);
        rest.note = -1;
        rest.tie = false;
        rest.accent = false;
        rest.velocity = defaultVelocity;
        writeStep (index, rest);
    }
    stopNotePreview();
    // The readout is hidden and all gesture state is reset, so the next press starts fresh.
    if (std::exchange (velocityReadoutStep, -1) >= 0)
        repaint();
    velocityDragStep = pendingRemoveStep = tieDragStart = lastEditedStep = -1;
    labelPreviewGesture = false;
}

void StepPhraseGrid::mouseMove (const juce::MouseEvent& e)
{
    const int step = stepAtX (e.position.x);
    bool onTieHandle = false;
    // The resize cursor shows only with the note tool, over the handle of a run's last step and on
    // that note's row. This is the same position test editAt uses to start a tie drag.
    if (tool == noteTool && step >= 0 && step < numSteps)
    {
        const auto& s = steps[static_cast<size_t> (step)];
        onTieHandle = s.note >= 0 && s.note == noteOfRow (rowAtY (e.position.y)) && runEnd (step) == step && isInTieHandle (step, e.position.x);
    }
    setMouseCursor (onTieHandle ? juce::MouseCursor::LeftRightResizeCursor
                    : tool == eraseTool ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::PointingHandCursor);
    updateHover (e.position);
}

void StepPhraseGrid::mouseExit (const juce::MouseEvent&)
{
    stopNotePreview();
    clearHover();
}

void StepPhraseGrid::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Non-finite deltas are ignored so they never reach the rounding below.
    if (! std::isfinite (wheel.deltaX) || ! std::isfinite (wheel.deltaY))
        return;
    // The dominant axis wins. Horizontal scrolling moves 6 columns per unit, so a deltaX of 0.5
    // moves 3 columns, and positive deltaX moves towards earlier steps. Vertical scrolling moves
    // one semitone per event whatever its size, and positive deltaY raises the lowest note.
    if (std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
    {
        const float columns = juce::jlimit (-static_cast<float> (maxSteps), static_cast<float> (maxSteps), 6.0f * wheel.deltaX);
        const int first = juce::jlimit (0, maxFirstVisibleStep(), firstVisibleStep - juce::roundToInt (columns));
        if (first == firstVisibleStep)
            return;
        firstVisibleStep = first;
    }
    else if (wheel.deltaY != 0.0f)
    {
        const int lowest = juce::jlimit (0, 128 - rows, lowestNote + (wheel.deltaY > 0.0f ? 1 : -1));
        if (lowest == lowestNote)
            return;
        lowestNote = lowest;
    }
    else
        return;
    // Scrolling moves the cells under the pointer, so hover and any preview are dropped.
    updateScrollBars();
    clearHover();
    stopNotePreview();
    repaint();
}

void StepPhraseGrid::updateHover (juce::Point<float> p)
{
    const auto l = computeLayout();
    const bool inside = l.grid.contains (p);
    const int step = inside ? stepAtX (p.x) : -1;
    const int row = step >= 0 ? rowAtY (p.y) : -1;
    // Repaints only when the pointer enters another cell; outside the grid, step and row are both
    // -1.
    if (step == hoveredStep && row == hoveredRow)
        return;
    hoveredStep = step;
    hoveredRow = row;
    repaint();
}

void StepPhraseGrid::clearHover()
{
    if (hoveredStep < 0 && hoveredRow < 0)
        return;
    hoveredStep = hoveredRow = -1;
    repaint();
}

//==============================================================================
void StepPhraseGrid::editAt (juce::Point<float> p, const juce::ModifierKeys& mods, bool isPress)
{
    // Pointers outside the grid's columns edit nothing; the row is always valid because rowAtY
    // clamps.
    const int b = stepAtX (p.x);
    if (b < 0)
        return;
    const int row = rowAtY (p.y);
    const auto current = getStep (b);

    if (isPress)
    {
        // A press resets per-gesture tracking and remembers the starting velocity and position; a
        // velocity drag is armed only when the pressed step already holds a note.
        lastEditedStep = pendingRemoveStep = tieDragStart = -1;
        dragStartVelocity = current.velocity;
        velocityDragStep = current.note >= 0 ? b : -1;
        mouseDownPosition = p.roundToInt();
        // A plain press (no Alt, Shift or right button) with the note tool on the step's own note
        // row does not apply the tool at once. On the tie handle it starts a tie drag from the
        // run's first step; elsewhere it arms a removal that mouseUp carries out unless a velocity
        // drag takes over.
        const bool plain = ! mods.isAltDown() && ! mods.isShiftDown() && ! mods.isRightButtonDown();
        if (tool == noteTool && plain && current.note >= 0 && current.note == noteOfRow (row))
        {
            if (runEnd (b) == b && isInTieHandle (b, p.x))
            {
                tieDragStart = runStart (b);
                lastEditedStep = b;
                velocityDragStep = -1;
            }
            else
            {
                pendingRemoveStep = b;
                lastEditedStep = b;
            }
            return;
        }
    }
    else
    {
        if (tieDragStart >= 0)
        {
            dragTie (b);
            return;
        }
        // Dragging on the pressed note changes its velocity once the pointer is more than 3 pixels
        // above or below the press. Until then, and while the pointer stays in that column,
        // nothing else is edited.
        if (velocityDragStep >= 0 && b == velocityDragStep)
        {
            const float dy = static_cast<float> (mouseDownPosition.y) - p.y;
            if (std::abs (dy) > static_cast<float> (velocityDragThreshold))
            {
                pendingRemoveStep = -1;
                auto step = current;
                // The amount follows the pointer that Shift slows to a tenth.
                const float travel = static_cast<float> (mouseDownPosition.y) - velocityPointer.position().y;
                // The divisor is four cells but at least 20 pixels: with a 16-pixel cell, 32
                // pixels of travel upwards adds 0.5, and the result is held to 0.05..1.
                step.velocity = juce::jlimit (0.05f, 1.0f, dragStartVelocity + travel / std::max (4.0f * computeLayout().cell, 20.0f));
                if (velocityReadoutStep != b)
                {
                    velocityReadoutStep = b;
                    repaint();
                }
                if (step != current)
                    writeStep (b, step);
            }
            return;
        }
    }

    // The tool applies once per step entered, so moving within a column does not toggle ties or
    // accents over and over; leaving a step and coming back applies it again.
    if (b == lastEditedStep)
        return;
    lastEditedStep = b;
    pendingRemoveStep = -1;
    applyToolAt (b, row, mods, p);
}

// Cases are tried in order. Alt or the erase tool clears the step. The tie tool on an empty step
// extends the previous note. Shift or the tie tool on a note toggles its tie. The right button or
// the accent tool toggles the accent. The note tool places the row's note. Anything else edits
// nothing.
void StepPhraseGrid::applyToolAt (int b, int row, const juce::ModifierKeys& mods, juce::Point<float> p)
{
    auto step = getStep (b);
    if (mods.isAltDown() || tool == eraseTool)
    {
        step = Step {};
        velocityDragStep = -1;
    }
    else if (tool == tieTool && step.note < 0)
    {
        // A tie on an empty step continues the note before it, as far as the drag goes.
        const auto before = b > 0 ? getStep (b - 1) : Step {};
        // If the previous step is empty, the tie is refused and reported through onEditRefused,
        // and nothing is written.
        if (before.note < 0)
        {
            if (onEditRefused)
                onEditRefused (b == 0 ? juce::String ("A tie continues the note before it: the first step has none")
                                      : "A tie continues the note before it: step " + juce::String (b) + " holds no note");
            return;
        }
        // The new step copies the previous note, tied and unaccented, with the velocity of that
        // note's run start, so the run keeps one velocity.
        step = { before.note, true, false, steps[static_cast<size_t> (runStart (b - 1))].velocity };
    }
    else if ((mods.isShiftDown() || tool == tieTool) && step.note >= 0)
        step.tie = ! step.tie;
    else if (mods.isRightButtonDown() || tool == accentTool)
        step.accent = ! step.accent;
    else if (tool == noteTool)
    {
        // Placing a note keeps its tie and accent and resets a velocity below 0.1 to
        // defaultVelocity. It arms the velocity drag from this step, so dragging vertically right
        // after placing adjusts the new note.
        step.note = noteOfRow (row);
        if (step.velocity < 0.1f)
            step.velocity = defaultVelocity;
        startNotePreview (step.note, step.velocity);
        velocityDragStep = b;
        mouseDownPosition = p.roundToInt();
        dragStartVelocity = step.velocity;
    }
    else
        return;
    writeStep (b, step);
}

// Stretches or shrinks the run that begins at tieDragStart so it ends at the pointer's step; if
// the start step has lost its note, the drag is cancelled.
void StepPhraseGrid::dragTie (int pointerStep)
{
    const int start = tieDragStart;
    const auto first = getStep (start);
    if (first.note < 0)
    {
        tieDragStart = -1;
        return;
    }
    const int n = first.note;

    int limit = numSteps - 1;
    // The run may grow over empty steps and over ties of the same note, but stops before the first
    // step holding any other note. For example, a start at step 4 on note 60, with steps 5 and 6
    // empty and 64 at step 7, gives a limit of 6.
    for (int j = start + 1; j < numSteps; ++j)
    {
        const auto& s = steps[static_cast<size_t> (j)];
        if (s.note >= 0 && ! (s.tie && s.note == n))
        {
            limit = j - 1;
            break;
        }
    }
    const int end = juce::jlimit (start, limit, pointerStep);

    // Shrinking clears the tied continuations of the same note after the new end; a pointer left
    // of the start gives end equal to start, which clears them all.
    for (int j = end + 1; j < numSteps && steps[static_cast<size_t> (j)].tie && steps[static_cast<size_t> (j)].note == n; ++j)
        writeStep (j, Step {});

    // Growing turns each step up to the end into a tied copy of the first note with its velocity.
    // Each step is written only when it differs, so onStepChanged fires only for real changes.
    for (int j = start + 1; j <= end; ++j)
    {
        const Step tied { n, true, false, first.velocity };
        if (steps[static_cast<size_t> (j)] != tied)
            writeStep (j, tied);
    }
    lastEditedStep = end;
}

//==============================================================================
void StepPhraseGrid::resized()
{
    // The vertical bar runs the full height at the right edge; the horizontal bar stops where the
    // vertical bar begins, so the two never overlap.
    verticalBar.setBounds (std::max (0, getWidth() - scrollBarSize), 0, std::min (scrollBarSize, getWidth()), getHeight());
    horizontalBar.setBounds (0, std::max (0, getHeight() - scrollBarSize), std::max (0, getWidth() - scrollBarSize), std::min (scrollBarSize, getHeight()));
    updateScrollBars();
}

void StepPhraseGrid::updateScrollBars()
{
    // The flag stops re-entry, and scrollBarMoved also returns while it is set, so bar changes
    // made here are not acted on again.
    if (updatingScrollBars)
        return;
    const juce::ScopedValueSetter<bool> guard (updatingScrollBars, true);
    const int visible = computeLayout().visibleSteps;
    // Offsets are clamped after any size, count or row change, so the view never starts past its
    // last full window. Each bar shows only when its content does not all fit: more steps than
    // fitting columns, or fewer than 128 rows.
    firstVisibleStep = juce::jlimit (0, std::max (numSteps - visible, 0), firstVisibleStep);
    horizontalBar.setRangeLimits (0.0, static_cast<double> (numSteps), juce::dontSendNotification);
    horizontalBar.setCurrentRange (firstVisibleStep, visible, juce::dontSendNotification);
    horizontalBar.setVisible (visible < numSteps);

    lowestNote = juce::jlimit (0, std::max (128 - rows, 0), lowestNote);
    verticalBar.setRangeLimits (0.0, 128.0, juce::dontSendNotification);
    verticalBar.setCurrentRange (lowestNote, rows, juce::dontSendNotification);
    verticalBar.setVisible (rows < 128);
}

void StepPhraseGrid::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (updatingScrollBars)
        return;
    // Bar positions are rounded to whole steps or semitones and clamped, then updateScrollBars
    // snaps the bar back to the value actually used.
    if (bar == &horizontalBar)
        firstVisibleStep = juce::jlimit (0, maxFirstVisibleStep(), static_cast<int> (std::lround (newRangeStart)));
    else
        lowestNote = juce::jlimit (0, std::max (128 - rows, 0), static_cast<int> (std::lround (newRangeStart)));
    updateScrollBars();
    clearHover();
    stopNotePreview();
    repaint();
}

//==============================================================================
void StepPhraseGrid::paint (juce::Graphics& g)
{
    // Layers are painted in order: row tints, labels and their divider, beat ruler, grid lines,
    // playhead, empty hint, hover marker, notes, velocity readout. Notes therefore sit above the
    // playhead, and the readout above everything else in the grid.
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (theme::colourOf (theme::colour::surfaceRaised));
    g.fillRoundedRectangle (bounds, 2.0f);

    const auto l = computeLayout();
    if (l.grid.getWidth() > 0.0f && l.grid.getHeight() > 0.0f)
    {
        paintRows (g, l);
        paintLabels (g, l);
        g.setColour (theme::colourOf (theme::colour::borderSubtle).withAlpha (0.6f));
        g.fillRect (l.labels.getRight() - 1.0f, l.labels.getY(), 1.0f, l.labels.getHeight());
        if (showBeatHeader)
            paintBeatHeader (g, l);
        paintGridLines (g, l);

        // The playhead is a translucent column with a 2-pixel line at its left edge, drawn only
        // while its step is visible.
        if (playheadStep >= firstVisibleStep && playheadStep < firstVisibleStep + l.visibleSteps)
        {
            const float x = l.grid.getX() + static_cast<float> (playheadStep - firstVisibleStep) * l.columnWidth;
            g.setColour (theme::colourOf (theme::colour::accentLive).withAlpha (0.16f));
            g.fillRect (x, l.grid.getY(), l.columnWidth, l.grid.getHeight());
            g.setColour (theme::colourOf (theme::colour::accentLive));
            g.fillRect (x, l.grid.getY(), 2.0f, l.grid.getHeight());
        }
        paintEmptyHint (g, l);
        paintHover (g, l);
        paintNotes (g, l);
        paintVelocityReadout (g, l);
    }

    g.setColour (theme::colourOf (theme::colour::borderSubtle));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);

    drawFocusRingIfFocused (g, bounds, *this, focus_ring::rounded, 2.0f);
}

void StepPhraseGrid::paintRows (juce::Graphics& g, const Layout& l) const
{
    // With all 12 bits set the grid is chromatic: C rows get an accent tint and black-key rows a
    // darker one. With a scale, in-scale rows get a faint accent and out-of-scale rows are dimmed.
    const bool chromatic = scaleMask == 0xFFF;
    const auto accent = theme::colourOf (theme::colour::accentPrimary), base = theme::colourOf (theme::colour::surfaceBase), live = theme::colourOf (theme::colour::accentLive);
    for (int r = 0; r < rows; ++r)
    {
        const int n = noteOfRow (r);
        const juce::Rectangle<float> row (l.grid.getX(), l.grid.getY() + static_cast<float> (r) * l.rowHeight, l.grid.getWidth(), l.rowHeight);
        const bool isC = pitchClass (n) == 0;
        juce::Colour fill = juce::Colours::transparentBlack;
        if (chromatic)
            fill = isC ? accent.withAlpha (0.08f) : isBlackPitch (n) ? base.withAlpha (0.22f) : fill;
        else
            fill = isInScale (n) ? accent.withAlpha (isC ? 0.1f : 0.06f) : base.withAlpha (0.65f);
        if (! fill.isTransparent())
        {
            g.setColour (fill);
            g.fillRect (row);
        }
        // Every octave of the root note gets a live tint and a 3-pixel stripe at the row's left.
        if (rootNote >= 0 && pitchClass (n) == pitchClass (rootNote))
        {
            g.setColour (live.withAlpha (0.13f));
            g.fillRect (row);
            g.setColour (live.withAlpha (0.9f));
            g.fillRect (row.withWidth (3.0f));
        }
        // Each C row also gets a 1-pixel accent line along its top edge.
        if (isC)
        {
            g.setColour (accent.withAlpha (0.36f));
            g.fillRect (row.withHeight (1.0f));
        }
    }
}

void StepPhraseGrid::paintLabels (juce::Graphics& g, const Layout& l) const
{
    for (int r = 0; r < rows; ++r)
    {
        const int n = noteOfRow (r);
        const auto cell = juce::Rectangle<float> (l.labels.getX(), l.labels.getY() + static_cast<float> (r) * l.rowHeight, l.labels.getWidth(), l.rowHeight)
                              .toNearestInt();
        const bool isC = pitchClass (n) == 0;
        // Rows in the root's pitch class use the colour theme::legibleOn returns, showing the
        // octave only on a C. Other C rows show their octave in the accent colour. All other rows
        // show a small name, greyed when out of scale.
        if (rootNote >= 0 && pitchClass (n) == pitchClass (rootNote))
            theme::drawText (g, theme::text::label, noteName (n, isC), cell,
                             theme::legibleOn (theme::colourOf (theme::colour::accentLive), theme::colourOf (theme::colour::surfaceRaised),
                                               theme::colourOf (theme::colour::textPrimary), 4.6f),
                             juce::Justification::centred);
        else if (isC)
            theme::drawText (g, theme::text::label, noteName (n, true), cell, theme::colourOf (theme::colour::accentPrimary), juce::Justification::centred);
        else
            theme::drawText (g, theme::text::bodySmall, noteName (n, false), cell,
                             theme::colourOf (isInScale (n) ? theme::colour::textPrimary : theme::colour::textDisabled), juce::Justification::centred);
    }
}

void StepPhraseGrid::paintBeatHeader (juce::Graphics& g, const Layout& l) const
{
    // Only steps on a beat get a label, and its area spans the beat's columns so the text centres
    // over the beat; labels without a dot mark a bar start and use the larger font.
    for (int c = 0; c < l.visibleSteps; ++c)
    {
        const int step = firstVisibleStep + c;
        const auto text = rulerLabel (step, stepsPerBeat, beatsPerBar);
        if (text.isEmpty())
            continue;
        const bool barStart = ! text.containsChar ('.');
        const juce::Rectangle<float> area (l.header.getX() + static_cast<float> (c) * l.columnWidth, l.header.getY(),
                                           l.columnWidth * static_cast<float> (stepsPerBeat), l.header.getHeight());
        theme::drawText (g, barStart ? theme::text::label : theme::text::labelSmall, text, area.toNearestInt(),
                         theme::colourOf (barStart ? theme::colour::textPrimary : theme::colour::textMuted), juce::Justification::centred);
    }
}

// With 4 steps per beat and 4 beats per bar, step 0 gives 1, step 4 gives 1.2, step 16 gives 2 and
// step 2 gives an empty string; divisors below 1 are raised to 1.
juce::String StepPhraseGrid::rulerLabel (int step, int perBeat, int perBar)
{
    perBeat = std::max (perBeat, 1);
    perBar = std::max (perBar, 1);
    if (step < 0 || step % perBeat != 0)
        return {};
    const int beatIndex = step / perBeat;
    const int bar = beatIndex / perBar + 1, beat = beatIndex % perBar + 1;
    return beat == 1 ? juce::String (bar) : juce::String (bar) + "." + juce::String (beat);
}

void StepPhraseGrid::paintGridLines (juce::Graphics& g, const Layout& l) const
{
    const auto subtle = theme::colourOf (theme::colour::borderSubtle);
    g.setColour (subtle.withAlpha (0.32f));
    for (int r = 1; r < rows; ++r)
        g.fillRect (l.grid.getX(), l.grid.getY() + static_cast<float> (r) * l.rowHeight, l.grid.getWidth(), 1.0f);

    // Vertical lines sit centred on every column boundary, the right edge included: 2.5 pixels
    // wide at bar starts, 1.4 at beats and 1 elsewhere.
    const int stepsPerBar = stepsPerBeat * beatsPerBar;
    for (int c = 0; c <= l.visibleSteps; ++c)
    {
        const int step = firstVisibleStep + c;
        const float x = l.grid.getX() + static_cast<float> (c) * l.columnWidth;
        float width = 1.0f, alpha = 0.28f;
        if (step % stepsPerBar == 0)
            width = 2.5f, alpha = 0.95f;
        else if (step % stepsPerBeat == 0)
            width = 1.4f, alpha = 0.65f;
        g.setColour (subtle.withAlpha (alpha));
        g.fillRect (x - width * 0.5f, l.grid.getY(), width, l.grid.getHeight());
    }
}

void StepPhraseGrid::paintEmptyHint (juce::Graphics& g, const Layout& l) const
{
    // The placeholder shows only while nothing is hovered and no visible step holds a note inside
    // the pitch window. It marks every stepsPerBeat columns, counting from the first visible
    // column, at least 10 by 5 pixels.
    if (hoveredStep >= 0)
        return;
    for (int c = 0; c < l.visibleSteps; ++c)
        if (isInPitchWindow (steps[static_cast<size_t> (firstVisibleStep + c)].note))
            return;

    const float w = std::max (0.45f * l.columnWidth, 10.0f), h = std::max (0.28f * l.rowHeight, 5.0f);
    g.setColour (theme::colourOf (theme::colour::textMuted).withAlpha (0.12f));
    for (int c = 0; c < l.visibleSteps; c += stepsPerBeat)
    {
        const float cx = l.grid.getX() + (static_cast<float> (c) + 0.5f) * l.columnWidth;
        g.fillRoundedRectangle (juce::Rectangle<float> (w, h).withCentre ({ cx, l.grid.getCentreY() }), 2.0f);
    }
}

void StepPhraseGrid::paintHover (juce::Graphics& g, const Layout& l) const
{
    // Draws corner brackets rather than a filled cell: each arm is 35% of the cell's shorter side
    // after a small inset, and the erase tool switches them to the error colour.
    const auto cell = cellBounds (hoveredStep, hoveredRow);
    if (cell.isEmpty())
        return;
    juce::ignoreUnused (l);
    const juce::Rectangle<float> r (cell.getX() + 2.0f, cell.getY() + 1.5f, std::max (0.0f, cell.getWidth() - 4.0f), std::max (0.0f, cell.getHeight() - 3.0f));
    const float arm = 0.35f * std::min (r.getHeight(), r.getWidth());
    if (arm <= 0.0f)
        return;
    g.setColour (theme::colourOf (tool == eraseTool ? theme::colour::semanticError : theme::colour::borderFocus).withAlpha (0.7f));
    const float x0 = r.getX(), y0 = r.getY(), x1 = r.getRight(), y1 = r.getBottom();
    g.fillRect (x0, y0, arm, 1.0f);
    g.fillRect (x0, y0, 1.0f, arm);
    g.fillRect (x1 - arm, y0, arm, 1.0f);
    g.fillRect (x1 - 1.0f, y0, 1.0f, arm);
    g.fillRect (x0, y1 - 1.0f, arm, 1.0f);
    g.fillRect (x0, y1 - arm, 1.0f, arm);
    g.fillRect (x1 - arm, y1 - 1.0f, arm, 1.0f);
    g.fillRect (x1 - 1.0f, y1 - arm, 1.0f, arm);
}

// Notes outside the window are pinned to the nearest edge row; empty and invalid steps give -1.
int StepPhraseGrid::shownNote (int step) const
{
    if (step < 0 || step >= numSteps)
        return -1;
    const int note = steps[static_cast<size_t> (step)].note;
    return note < 0 ? -1 : juce::jlimit (lowestNote, lowestNote + rows - 1, note);
}

// Gives 0 for empty steps and for notes in the window, -1 below it and 1 above it.
int StepPhraseGrid::outsideWindow (int step) const
{
    if (step < 0 || step >= numSteps)
        return 0;
    const int note = steps[static_cast<size_t> (step)].note;
    return note < 0 || isInPitchWindow (note) ? 0 : (note < lowestNote ? -1 : 1);
}

// Maps 0..1 to 1..127: 0.8 gives 102 and 0.05 gives 6, and non-finite values fall back to
// defaultVelocity.
juce::String StepPhraseGrid::velocityText (float velocity)
{
    return juce::String (juce::jlimit (1, 127, juce::roundToInt (juce::jlimit (0.0f, 1.0f, std::isfinite (velocity) ? velocity : defaultVelocity) * 127.0f)));
}

void StepPhraseGrid::paintVelocityReadout (juce::Graphics& g, const Layout& l) const
{
    const int b = velocityReadoutStep;
    // Shown only while the readout step is visible and holds a note.
    if (b < firstVisibleStep || b >= std::min (firstVisibleStep + l.visibleSteps, numSteps) || steps[static_cast<size_t> (b)].note < 0)
        return;
    // Counts the note's row from the top, using its clamped position when the note is outside the
    // window.
    const int row = lowestNote + rows - 1 - shownNote (b);
    const auto text = "VEL " + velocityText (steps[static_cast<size_t> (b)].velocity);
    const float w = 52.0f, h = 18.0f;
    const float cx = l.grid.getX() + (static_cast<float> (b - firstVisibleStep) + 0.5f) * l.columnWidth;
    // The 52 by 18 box sits 2 pixels above the note's row, flips below it when it would leave the
    // top of the grid, and is then kept inside the grid.
    float y = l.grid.getY() + static_cast<float> (row) * l.rowHeight - h - 2.0f;
    if (y < l.grid.getY())
        y = l.grid.getY() + static_cast<float> (row + 1) * l.rowHeight + 2.0f;
    const auto box = juce::Rectangle<float> (cx - w * 0.5f, y, w, h)
                         .constrainedWithin (l.grid.isEmpty() ? getLocalBounds().toFloat() : l.grid);
    g.setColour (theme::colourOf (theme::colour::surfaceOverlay));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (theme::colourOf (theme::colour::accentPrimary));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    theme::drawText (g, theme::text::label, text, box.toNearestInt(), theme::colourOf (theme::colour::textPrimary), juce::Justification::centred);
}

void StepPhraseGrid::paintNotes (juce::Graphics& g, const Layout& l) const
{
    const int lastVisible = std::min (firstVisibleStep + l.visibleSteps, numSteps) - 1;
    const auto accent = theme::colourOf (theme::colour::accentPrimary), live = theme::colourOf (theme::colour::accentLive), text = theme::colourOf (theme::colour::surfaceBase);
    for (int i = firstVisibleStep; i <= lastVisible; ++i)
    {
        const auto& s = steps[static_cast<size_t> (i)];
        if (s.note < 0)
            continue;
        // A tied continuation is drawn by the bar of its run, unless the run starts off screen.
        if (i > firstVisibleStep && runStart (i) != i)
            continue;
        // A run is drawn as one bar from its first step to its last, cut at the last visible
        // column.
        const int end = std::min (runEnd (i), lastVisible);
        // A note outside the window sits on the nearest row, marked with an arrow towards it.
        const int outside = outsideWindow (i);
        const int row = lowestNote + rows - 1 - shownNote (i);
        // Height follows the velocity of the run's first step: the factor is 0.55 × v + 0.45 with
        // v held to 0.2..1. Velocity 1 fills the row less 3 pixels, and 0.8 in a 16-pixel row
        // gives a factor of 0.89 and a bar 11.2 pixels tall.
        const float velocity = steps[static_cast<size_t> (runStart (i))].velocity;
        const float factor = juce::jlimit (0.45f, 1.0f, 0.55f * juce::jlimit (0.2f, 1.0f, velocity) + 0.45f);
        const float height = std::max (0.0f, l.rowHeight * factor - 3.0f);
        const float x = l.grid.getX() + static_cast<float> (i - firstVisibleStep) * l.columnWidth + 2.0f;
        const float width = std::max (0.0f, static_cast<float> (end - i + 1) * l.columnWidth - 4.0f);
        const float y = l.grid.getY() + static_cast<float> (row) * l.rowHeight + 1.5f + (l.rowHeight - 3.0f - height) * 0.5f;
        const juce::Rectangle<float> bar (x, y, width, height);
        g.setColour (outside != 0 ? accent.withAlpha (0.45f) : accent);
        g.fillRoundedRectangle (bar, 2.0f);
        // Out-of-window bars are translucent with a solid outline and a small triangle near their
        // right end, pointing up for notes above the window and down for notes below.
        if (outside != 0)
        {
            g.setColour (accent);
            g.drawRoundedRectangle (bar.reduced (0.5f), 2.0f, 1.0f);
            const float a = std::min ({ 5.0f, height * 0.4f, width * 0.3f });
            const auto tip = juce::Point<float> (bar.getRight() - a - 3.0f, outside > 0 ? bar.getY() + 2.0f : bar.getBottom() - 2.0f);
            juce::Path arrow;
            arrow.addTriangle (tip, tip.translated (-a, outside > 0 ? a : -a), tip.translated (a, outside > 0 ? a : -a));
            g.setColour (text);
            g.fillPath (arrow);
        }
        // The accent stripe shows when either the run's first step or this step is accented.
        if (steps[static_cast<size_t> (runStart (i))].accent || s.accent)
        {
            g.setColour (live);
            g.fillRect (bar.withWidth (std::min (3.0f, width)));
        }
        // The note name is drawn only on bars at least 14 pixels tall and 24 wide, with the octave
        // only from 36 pixels wide.
        if (height >= 14.0f && width >= 24.0f)
            theme::drawText (g, theme::text::label, noteName (s.note, width >= 36.0f), bar.reduced (4.0f, 0.0f).toNearestInt(), text,
                             juce::Justification::centred);
    }
}
} // namespace vimbrel::widgets
