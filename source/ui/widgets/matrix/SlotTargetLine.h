// One target of the selected matrix slot in the Matrix page's inspector: its destination, its
// signed depth with the number, and a button that clears it.
#pragma once

#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/HeldGesture.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/CommandButton.h"

#include <memory>

namespace selvane::ui::widgets
{
class SlotTargetLine : public juce::Component
{
public:
    SlotTargetLine (juce::AudioProcessorValueTreeState&, int target);
    ~SlotTargetLine() override;

    // Rebinds the line to a slot 1..8 (its destination box follows that slot's parameter).
    void setSlot (int slot);
    int getSlot() const noexcept { return slot; }
    int getTarget() const noexcept { return target; }
    void setSelected (bool);
    bool isSelected() const noexcept { return selected; }
    // Reads the destination and depth again (the page calls it after matrix changes).
    void refresh();
    // Sets the target's destination and depth to off and 0 as one undo step.
    void clearTarget();

    bool holdsDestination() const noexcept { return routed; }
    vimbrel::widgets::ChoiceDropdown& getDestinationDropdown() noexcept { return *destination; }
    vimbrel::widgets::BipolarBar& getDepthBar() noexcept { return depthBar; }
    vimbrel::widgets::IconButton& getClearButton() noexcept { return clearButton; }

    // Clicking or focusing the line.
    std::function<void()> onSelect;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    class Pick;
    juce::RangedAudioParameter* depthParameter() const;
    void destinationPicked();

    juce::AudioProcessorValueTreeState& tree;
    const int target;
    int slot = 0;
    std::unique_ptr<vimbrel::widgets::ChoiceDropdown> destination;
    std::unique_ptr<Pick> pick;
    vimbrel::widgets::BipolarBar depthBar;
    vimbrel::widgets::IconButton clearButton;
    juce::RangedAudioParameter* depthGesture = nullptr;
    vimbrel::widgets::HeldGesture depthHeld;
    bool selected = false, routed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotTargetLine)
};
} // namespace selvane::ui::widgets
