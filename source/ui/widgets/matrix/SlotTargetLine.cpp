// One inspector line: picks a target's destination, drags its signed depth and clears it.
#include "ui/widgets/matrix/SlotTargetLine.h"

#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/ParameterValues.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

#include <cmath>
#include <utility>

namespace selvane::ui::widgets
{
namespace
{
// Magnitude above which a depth counts as set even with no destination picked; refresh uses it
// only to decide whether the clear button shows.
constexpr float kLineAudibleDepth = 0.0001f;
}

// A pick in the destination pop-up (host changes update the box silently and never come here).
class SlotTargetLine::Pick : public juce::ComboBox::Listener
{
public:
    // The line owns this listener through a unique_ptr, so its address stays fixed while setSlot
    // moves it from one destination box to the next.
    explicit Pick (SlotTargetLine& l) : line (l) {}
    void comboBoxChanged (juce::ComboBox*) override { line.destinationPicked(); }

private:
    SlotTargetLine& line;
};

// Out-of-range targets are clamped, so 0 binds target 1; slot starts at 0, so the setSlot (1) call
// at the end always builds the box.
SlotTargetLine::SlotTargetLine (juce::AudioProcessorValueTreeState& state, int t)
    : tree (state), target (juce::jlimit (1, matrix::kTargetsPerSlot, t)),
      clearButton ("Clear target", icons::iconPainter (icons::close, 14))
{
    // The listener has to exist before setSlot (1) below registers it on the first destination
    // box.
    pick = std::make_unique<Pick> (*this);

    depthBar.setTooltip ("Depth of this target");
    depthBar.setTitle ("Target " + juce::String (target) + " depth");
    depthBar.setInteractive (true);
    // The drag takes the depth parameter of the slot bound at its start; if the tree has no such
    // parameter, the drag's values are dropped.
    depthBar.onGestureBegin = [this] {
        depthGesture = depthParameter();
        if (depthGesture != nullptr)
            depthHeld.begin (*depthGesture);
    };
    // Values are written only while a gesture holds a parameter and only while depthHeld is not
    // outrun; each value is clamped to -1..1 before being normalised, and non-finite values are
    // skipped.
    depthBar.onValueChange = [this] (float v) {
        if (depthGesture != nullptr && std::isfinite (v) && ! depthHeld.isOutrun())
            depthGesture->setValueNotifyingHost (depthGesture->convertTo0to1 (juce::jlimit (-1.0f, 1.0f, v)));
    };
    // refresh runs last because it skips setValue during a drag, so the bar shows the parameter's
    // final value only after the drag ends.
    depthBar.onGestureEnd = [this] {
        depthGesture = nullptr;
        depthHeld.end();
        refresh();
    };
    addAndMakeVisible (depthBar);

    clearButton.setTitle ("Clear target " + juce::String (target));
    clearButton.setTooltip ("Clear this target");
    clearButton.setHelpText ("Remove the destination and depth of this target; the slot's source stays.");
    clearButton.onClick = [this] { clearTarget(); };
    addAndMakeVisible (clearButton);

    // A press anywhere on the line, its controls included, selects it.
    addMouseListener (this, true);
    // This builds the destination box before refresh can run; refresh dereferences destination
    // without a null check.
    setSlot (1);
}

// pick is declared after destination, so it is destroyed first. Unhooking it here keeps the box
// from holding a pointer to a destroyed listener.
SlotTargetLine::~SlotTargetLine()
{
    removeMouseListener (this);
    if (destination != nullptr)
        destination->getComboBox().removeListener (pick.get());
}

// A repeated slot with a box already built is a no-op. Any other slot replaces the box with a new
// one bound to that slot's destination parameter ID, and the listener moves across.
void SlotTargetLine::setSlot (int n)
{
    n = juce::jlimit (1, matrix::kSlots, n);
    if (n == slot && destination != nullptr)
        return;
    slot = n;
    if (destination != nullptr)
    {
        destination->getComboBox().removeListener (pick.get());
        removeChildComponent (destination.get());
    }
    destination = std::make_unique<vimbrel::widgets::ChoiceDropdown> (tree, matrix::targetDestParamId (slot, target),
                                                                      "Target " + juce::String (target) + " destination");
    matrix::makeDestinationList (*destination);
    destination->getComboBox().setTooltip ("Destination of this target");
    destination->getComboBox().addListener (pick.get());
    addAndMakeVisible (*destination);
    // resized places the new box and refresh loads the new slot's values.
    resized();
    refresh();
}

// Returns null when the tree has no depth parameter for this slot and target; every caller checks.
juce::RangedAudioParameter* SlotTargetLine::depthParameter() const { return tree.getParameter (matrix::targetDepthParamId (slot, target)); }

void SlotTargetLine::refresh()
{
    // Index 0 is the off destination, so only a higher index counts as routed.
    auto* dest = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (matrix::targetDestParamId (slot, target)));
    routed = dest != nullptr && dest->getIndex() > 0;
    float depth = 0.0f;
    if (auto* p = depthParameter())
        depth = p->convertFrom0to1 (p->getValue());
    // A non-finite depth shows as 0. Any other value is clamped to the bar's -1..1.
    depth = std::isfinite (depth) ? juce::jlimit (-1.0f, 1.0f, depth) : 0.0f;
    if (! depthBar.isDragging())
        depthBar.setValue (depth);
    // The clear button shows while either a destination or a depth is set. For example, no
    // destination with depth 0.3 still shows it.
    const bool holds = routed || std::abs (depth) > kLineAudibleDepth;
    depthBar.setAlpha (routed ? 1.0f : 0.78f);
    destination->setAlpha (routed ? 1.0f : 0.78f);
    clearButton.setVisible (holds);
    repaint();
}

void SlotTargetLine::destinationPicked()
{
    // A destination picked here gets an audible depth at once, as on the slot's row; the pick
    // itself is written first, as the box would, so that the host sees that gesture end first.
    const int picked = destination->getComboBox().getSelectedItemIndex();
    // A negative index means nothing is selected, so nothing is written.
    if (picked < 0)
        return;
    setChoiceIndex (tree, matrix::targetDestParamId (slot, target), picked);
    auto* depth = depthParameter();
    // Only a real destination (index above 0) on a near-silent depth gets kNewRouteDepth. Picking
    // off, or picking over an existing depth, leaves the depth as it is.
    if (picked > 0 && depth != nullptr && std::abs (depth->convertFrom0to1 (depth->getValue())) < matrix::kSilentDepth)
        setParameterValue (tree, matrix::targetDepthParamId (slot, target), matrix::kNewRouteDepth);
    refresh();
}

void SlotTargetLine::clearTarget()
{
    // The group collects both writes so they undo together.
    GestureGroup oneUndoStep;
    setChoiceIndex (tree, matrix::targetDestParamId (slot, target), 0, &oneUndoStep);
    setParameterValue (tree, matrix::targetDepthParamId (slot, target), 0.0f, &oneUndoStep);
}

void SlotTargetLine::setSelected (bool on)
{
    // Setting the same state again skips the repaint.
    if (on == selected)
        return;
    selected = on;
    repaint();
}

// Presses on child controls arrive here as well, through the listener the constructor registered
// on all children.
void SlotTargetLine::mouseDown (const juce::MouseEvent&)
{
    if (onSelect)
        onSelect();
}

void SlotTargetLine::resized()
{
    // The 6/2 inset and the 28-pixel column match numberArea in paint, where the target number is
    // drawn.
    auto area = getLocalBounds().reduced (6, 2);
    area.removeFromLeft (28); // the target number
    area.removeFromLeft (6);
    // Centres a strip vertically at height h, capped at the area's height.
    const auto centred = [&area] (juce::Rectangle<int> r, int h) { return r.withSizeKeepingCentre (r.getWidth(), juce::jmin (h, area.getHeight())); };
    if (destination != nullptr)
        destination->setBounds (centred (area.removeFromLeft (juce::jmin (176, area.getWidth())), 30));
    area.removeFromLeft (juce::jmin (10, area.getWidth()));
    // Clear of the selected line's outline on every side.
    clearButton.setBounds (centred (area.removeFromRight (juce::jmin (28, area.getWidth())), 28).reduced (2));
    area.removeFromRight (juce::jmin (6, area.getWidth()));
    depthBar.setBounds (centred (area, 30));
    // The value is shown only when the bar is at least 100 wide, and then 52 pixels are held back
    // from the track. For example, 160 gives a 108 track; 80 gives a track of the full 80 with no
    // value.
    depthBar.setShowValue (area.getWidth() >= 100);
    depthBar.setTrackWidth (area.getWidth() >= 100 ? area.getWidth() - 52 : juce::jmax (1, area.getWidth()));
}

void SlotTargetLine::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // The selected line gets a translucent fill and a 2-pixel focus outline, inset by 1 so the
    // stroke stays inside the bounds.
    if (selected)
    {
        g.setColour (palette[token::accentSelection].withAlpha (0.55f));
        g.fillRoundedRectangle (b.reduced (1.0f), 3.0f);
        g.setColour (palette[token::borderFocus]);
        g.drawRoundedRectangle (b.reduced (1.0f), 3.0f, 2.0f);
    }
    const auto numberArea = getLocalBounds().reduced (6, 2).withWidth (28);
    // The number is drawn dimmer while no destination is picked.
    drawStyledText (g, 14, "T" + juce::String (target), numberArea, routed ? palette[token::textSecondary] : palette[token::textTertiary],
                    juce::Justification::centredLeft);
}
} // namespace selvane::ui::widgets
