// A piano-roll editor for a short monophonic phrase: steps in columns, a window of pitch rows,
// per step a note, a tie to the previous step, an accent and a velocity.
#pragma once

#include "vimbrel/widgets/FineDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace vimbrel::widgets
{
class StepPhraseGrid : public juce::Component, private juce::ScrollBar::Listener
{
public:
    static constexpr int maxSteps = 128, maxRows = 36;
    static constexpr float defaultVelocity = 0.72f;

    struct Step
    {
        int note = -1;    // -1 = rest
        bool tie = false; // continues the previous step's note
        bool accent = false;
        float velocity = defaultVelocity; // 0.05..1

        bool operator== (const Step& o) const noexcept
        {
            return note == o.note && tie == o.tie && accent == o.accent && velocity == o.velocity;
        }
        bool operator!= (const Step& o) const noexcept { return ! operator== (o); }
    };

    using Tool = int;
    static constexpr Tool noteTool = 0, tieTool = 1, accentTool = 2, eraseTool = 3;

    // Where things are, from the current size and settings.
    struct Layout
    {
        juce::Rectangle<float> header, labels, grid;
        float cell = 0.0f;        // the square cell size the layout was made from
        int visibleSteps = 1;     // columns on screen
        float columnWidth = 0.0f;
        float rowHeight = 0.0f;
    };

    StepPhraseGrid();
    // Stops a running preview, so no audition note is left sounding.
    ~StepPhraseGrid() override;

    std::function<void (int index, Step)> onStepChanged;
    std::function<void (int note, float velocity)> onNotePreviewStart;
    std::function<void (int note)> onNotePreviewStop;
    // An edit the grid cannot make, and why (a tie on a step with no note before it).
    std::function<void (const juce::String& reason)> onEditRefused;

    // Owner-side edits: stored (note clamped to 0..127, negative = rest; velocity to 0.05..1,
    // NaN as 0.72) without a callback. Indices outside 0..numSteps-1 are ignored.
    void setStep (int index, Step);
    Step getStep (int index) const;
    void clearSteps();
    void setNumSteps (int);
    void setNoteRange (int lowestNote, int rows);
    void setStepsPerBeat (int);
    void setBeatsPerBar (int);
    // The ruler's text over a step: the bar's number over its first step ("1", "2" ...), the bar
    // and beat over a beat's first step ("1.2"), nothing elsewhere. It counts the bars the steps
    // really span at their rate.
    static juce::String rulerLabel (int step, int stepsPerBeat, int beatsPerBar);
    void setPlayheadStep (int);
    // 0..127; negative clears the root.
    void setRootNote (int);
    void setScale (int root, int mask);
    void setShowBeatHeader (bool);
    void setSquareCells (bool);
    void setTool (Tool);
    void startNotePreview (int note, float velocity);

    int getNumSteps() const noexcept { return numSteps; }
    int getStepsPerBeat() const noexcept { return stepsPerBeat; }
    int getBeatsPerBar() const noexcept { return beatsPerBar; }
    int getLowestNote() const noexcept { return lowestNote; }
    int getRows() const noexcept { return rows; }
    int getFirstVisibleStep() const noexcept { return firstVisibleStep; }
    int getPlayheadStep() const noexcept { return playheadStep; }
    int getRootNote() const noexcept { return rootNote; }
    int getPreviewNote() const noexcept { return previewNote; }
    Tool getTool() const noexcept { return tool; }
    const juce::ScrollBar& getHorizontalBar() const noexcept { return horizontalBar; }
    const juce::ScrollBar& getVerticalBar() const noexcept { return verticalBar; }

    // Where a step's note is drawn: its own row, or, for a note outside the window of rows, the
    // nearest row, marked. -1 for a rest.
    int shownNote (int step) const;
    // -1 for a note below the window, +1 above it, 0 inside it or for a rest.
    int outsideWindow (int step) const;
    // The step whose velocity a drag is changing (its number is shown beside it), else -1.
    int getVelocityReadoutStep() const noexcept { return velocityReadoutStep; }
    // A velocity as the readout shows it: 1..127.
    static juce::String velocityText (float velocity);

    Layout computeLayout() const;
    // The step under an x position (clamped to the columns on screen), or -1 off the grid.
    int stepAtX (float x) const;
    int rowAtY (float y) const;
    int noteOfRow (int row) const;
    // The cell of a step and row; empty when the step is not on screen.
    juce::Rectangle<float> cellBounds (int step, int row) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    // The focus ring comes and goes with the keyboard focus.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    static Step sanitised (Step);
    void writeStep (int index, Step);
    int runStart (int index) const;
    int runEnd (int index) const;
    bool isInTieHandle (int step, float x) const;
    bool isInPitchWindow (int note) const noexcept { return note >= lowestNote && note < lowestNote + rows; }
    bool isInScale (int note) const noexcept;
    void stopNotePreview();
    void editAt (juce::Point<float>, const juce::ModifierKeys&, bool isPress);
    void dragTie (int step);
    void applyToolAt (int step, int row, const juce::ModifierKeys&, juce::Point<float>);
    void updateHover (juce::Point<float>);
    void clearHover();
    void updateScrollBars();
    int maxFirstVisibleStep() const;

    void paintRows (juce::Graphics&, const Layout&) const;
    void paintLabels (juce::Graphics&, const Layout&) const;
    void paintBeatHeader (juce::Graphics&, const Layout&) const;
    void paintGridLines (juce::Graphics&, const Layout&) const;
    void paintEmptyHint (juce::Graphics&, const Layout&) const;
    void paintHover (juce::Graphics&, const Layout&) const;
    void paintNotes (juce::Graphics&, const Layout&) const;
    void paintVelocityReadout (juce::Graphics&, const Layout&) const;

    int lowestNote = 36, rows = 13, numSteps = 16, stepsPerBeat = 4, beatsPerBar = 4;
    int playheadStep = -1;
    int lastEditedStep = -1, velocityDragStep = -1, pendingRemoveStep = -1, tieDragStart = -1;
    int hoveredStep = -1, hoveredRow = -1;
    int previewNote = -1;
    int velocityReadoutStep = -1;
    int firstVisibleStep = 0;
    int rootNote = -1, scaleRoot = 0, scaleMask = 0xFFF;
    bool showBeatHeader = true, squareCells = true, updatingScrollBars = false;
    bool labelPreviewGesture = false;
    Tool tool = noteTool;
    juce::ScrollBar horizontalBar { false }, verticalBar { true };
    juce::Point<int> mouseDownPosition;
    float dragStartVelocity = defaultVelocity;
    FineDragPointer velocityPointer;
    std::array<Step, maxSteps> steps {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepPhraseGrid)
};
} // namespace vimbrel::widgets
