// The Perform page's two views of the four perform macros: a card per macro for playing (name,
// dice, a value ring dragged vertically, up to four target depth bars dragged horizontally), and
// the assignment inspector, the target editor with one macro row each.
#pragma once

#include "ui/widgets/common/SourceChip.h"

#include "vimbrel/widgets/FineDrag.h"

#include "dsp/VoiceParameterSource.h"
#include "processor/PerformMacros.h"
#include "ui/widgets/common/ParameterDragGesture.h"
#include "ui/widgets/perform/MacroRow.h"
#include "vimbrel/widgets/CommandButton.h"

#include <array>
#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
class MacroPerformanceCard : public juce::Component
{
public:
    MacroPerformanceCard (SelvaneAudioProcessor&, int macroIndex);
    // Ends a value or depth drag still open, as the host would otherwise wait for it forever.
    ~MacroPerformanceCard() override;

    // Reads name, value and targets; touches the name field only when its text differs and it is
    // not being edited, and repaints only when something shown changed.
    void refreshFromProcessor();
    void setVariationAmount (float);
    float getVariationAmount() const noexcept { return variationAmount; }

    juce::String targetDepthParameterId (int slot) const;

    juce::Rectangle<int> ringBounds() const;
    juce::Rectangle<int> targetsArea() const;
    juce::Rectangle<int> targetRowBounds (int row) const;
    // The parts of a target row: the destination's name and the depth text on one line, the depth
    // bar under the name, so that a name as long as "OSC LINK · DETUNE HZ" has the row's width. A
    // row too low for two lines keeps one: name, bar, depth text.
    struct TargetRowParts
    {
        juce::Rectangle<int> name, bar, depth;
    };
    static TargetRowParts targetRowParts (juce::Rectangle<int> targetRow);
    // The bar of the row, inside a target row.
    static juce::Rectangle<int> barBounds (juce::Rectangle<int> targetRow) { return targetRowParts (targetRow).bar; }
    // The least horizontal scale a name is drawn at before it is cut with an ellipsis.
    static constexpr float kNameSqueeze = 0.85f;
    // The slot 0..7 whose depth bar (grown by 3 px sideways, 5 px up and down) holds the point,
    // among the first four assigned slots; -1 elsewhere.
    int targetIndexAt (juce::Point<int>) const;

    // The slot 0..7 whose depth number holds the point (a double-click there types a depth); -1 elsewhere.
    int depthTextIndexAt (juce::Point<int>) const;
    // The target's depth, clamped to -1..1, as one gesture.
    void setTargetDepth (int slot, float depth);
    // Opens the depth number of a shown target for typing, in percent.
    void editTargetDepth (int slot);
    juce::TextEditor* getDepthEditor() const noexcept { return depthEditor.get(); }

    // "+35%", "-60%", "0%".
    static juce::String depthText (float depth);

    int getMacroIndex() const noexcept { return macroIndex; }
    float getShownValue() const noexcept { return shownValue; }
    float getShownDepth (int slot) const { return targets[(size_t) juce::jlimit (0, 7, slot)].depth; }
    // The destination the card names for target slot 0..7 ("FILTER · CUTOFF"), empty when unassigned.
    juce::String getShownDestination (int slot) const;
    int getDraggedTarget() const noexcept { return draggedTarget; }
    bool isDraggingValue() const noexcept { return draggingValue; }
    juce::Label& getNameField() noexcept { return nameField; }
    vimbrel::widgets::IconButton& getDiceButton() noexcept { return diceButton; }
    // The macro as a modulation source: dragged onto a knob, it routes there.
    SourceChip& getSourceHandle() noexcept { return *sourceHandle; }
    // How many target rows the card draws (assigned slots, at most four).
    int shownTargetCount() const;

    void paint (juce::Graphics&) override;
    // The focus ring comes and goes with the keyboard focus.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;

private:
    juce::Rectangle<int> innerArea() const;
    juce::Rectangle<int> bodyArea() const;
    int ringColumnWidth() const;
    juce::Rectangle<int> ringZone() const { return ringBounds().expanded (10); }
    juce::RangedAudioParameter* depthParameter (int slot) const;
    juce::RangedAudioParameter* macroValueParameter() const;
    // Ends whatever drag is open: the value's gesture with its last value, a depth's gesture.
    void endDrags();

    SelvaneAudioProcessor& processor;
    const int macroIndex;
    const MacroTargetParameters parameters;
    juce::uint64 nameFieldColours = 0;
    juce::Label nameField;
    vimbrel::widgets::IconButton diceButton;
    std::unique_ptr<SourceChip> sourceHandle;
    juce::String shownName;
    // The stored name as last read, and the processor's count of name writes then: the name is
    // read under the processor's lock only after a write.
    juce::String storedName;
    juce::uint32 nameWritesSeen = 0;
    bool nameRead = false;
    // The targets are compared with what is shown only after a parameter moved.
    dsp::ParameterChangeWatch targetsWatch;
    // The name field's text and the stored name it was worked out from.
    juce::String nameShownFrom, nameText;
    float shownValue = 0.0f;
    float variationAmount = 0.3f;
    std::array<MacroTarget, kMacroTargetsPerMacro> targets {};
    float valueDragStartValue = 0.0f;
    int valueDragStartY = 0;
    int draggedTarget = -1;
    float targetDragStartDepth = 0.0f;
    int targetDragStartX = 0;
    vimbrel::widgets::FineDragPointer dragPointer;
    bool draggingValue = false;
    // The pointer that started the open drag: another pointer's moves and releases are ignored.
    int draggingPointer = -1;
    bool depthGestureOpen = false;
    // The ring's value and a target's depth, each ended once even when a host's program change
    // outruns the drag.
    vimbrel::widgets::HeldGesture valueGesture, depthGesture;
    bool hovered = false;
    std::unique_ptr<juce::TextEditor> depthEditor;
    StopShowingWatcher showingWatcher { *this, [this] { endDrags(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroPerformanceCard)
};

class MacroAssignmentInspector : public juce::Component
{
public:
    explicit MacroAssignmentInspector (SelvaneAudioProcessor&);
    ~MacroAssignmentInspector() override;

    void refresh();
    MacroRow& getRow (int index) { return *rows[(size_t) juce::jlimit (0, 3, index)]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::array<std::unique_ptr<MacroRow>, 4> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroAssignmentInspector)
};
} // namespace selvane::ui::widgets
