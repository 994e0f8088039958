// One matrix slot on the Matrix page: its number, source chip, the destination and depth of its
// first routed target, the slot's mode and curve, and a clear button. A badge counts the slot's
// further targets, which the page's inspector lists; what does not matter yet is dimmed, partial
// routes are marked.
#pragma once

#include "ui/widgets/common/SourceChip.h"
#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/HeldGesture.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/SegmentedControl.h"

#include <array>
#include <memory>

namespace selvane::ui::widgets
{
// The matrix parameters of one slot, looked up once.
struct SlotParameters
{
    SlotParameters (juce::AudioProcessorValueTreeState&, int slot);

    // Choice indices; 0 when missing or not a choice. Depths in -1..1, 0 when missing or not finite.
    int sourceIndex() const noexcept;
    int modeIndex() const noexcept;
    int curveIndex() const noexcept;
    int destinationIndex (int target) const noexcept;
    float depth (int target) const noexcept;
    // 0 empty, 1 partial, 2 complete.
    int routeState() const noexcept;
    bool hasContent() const noexcept;
    // Routes one by one: a target with a destination and a depth in a used slot is complete; any
    // other target holding something is partial, and so is a used slot that holds nothing else.
    struct RouteCounts
    {
        int complete = 0, partial = 0;
    };
    RouteCounts routeCounts() const noexcept;
    // The target the row edits: the first holding a destination, else target 1.
    int leadTarget() const noexcept;
    // Targets holding a destination.
    int routedTargets() const noexcept;

    int slot;
    juce::AudioParameterChoice* source = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterChoice* curve = nullptr;
    std::array<juce::AudioParameterChoice*, 8> destinations {};
    std::array<juce::RangedAudioParameter*, 8> depths {};
};

class RoutingRow : public juce::Component
{
public:
    static constexpr int kDefaultWidth = 704, kDefaultHeight = 88;
    // The depth a destination picked on the row starts with when it has none.
    static constexpr float kNewRouteDepth = 0.35f;

    RoutingRow (juce::AudioProcessorValueTreeState&, int slot);
    ~RoutingRow() override;

    static int routeState (juce::AudioProcessorValueTreeState&, int slot);
    static bool hasContent (juce::AudioProcessorValueTreeState&, int slot);

    std::function<void (int destination)> onHover;
    std::function<void()> onSelect;

    void setSelected (bool);
    bool isSelected() const noexcept { return selected; }
    int getSlot() const noexcept { return slot; }
    int getRouteState() const noexcept { return state; }
    bool isComplete() const noexcept { return state == 2; }
    bool getHasContent() const noexcept { return content; }
    bool isHovered() const noexcept { return hovered; }
    juce::Colour getRowColour() const noexcept { return rowColour; }

    SourceChip& getSourceChip() noexcept { return chip; }
    vimbrel::widgets::ChoiceDropdown& getDestinationDropdown() noexcept { return *destination; }
    vimbrel::widgets::BipolarBar& getDepthBar() noexcept { return depthBar; }
    vimbrel::widgets::SegmentedControl* getModeControl() noexcept { return mode.get(); }
    vimbrel::widgets::SegmentedControl* getCurveControl() noexcept { return curve.get(); }
    vimbrel::widgets::IconButton& getClearButton() noexcept { return clearButton; }
    // The target the destination box and depth bar edit, and how many more the slot routes.
    int getLeadTarget() const noexcept { return leadTarget; }
    int getExtraTargets() const noexcept { return extraTargets; }

    // Refreshes the whole row from the parameters (the listener does this after changes).
    void syncSourceChip();
    void syncDepthBar();
    // Resets source, mode, curve and every target as one undo step.
    void clearSlot();
    // The source menu at the chip, and what picking an entry (1-based item id) does.
    juce::PopupMenu buildSourceMenu() const;
    void applySourceMenuResult (int result);
    void showSourceMenu();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class HoverRelay;
    class FocusRelay;

    void refreshFromParameters();
    // Everything but the slot number, which only changes with the state, the pointer, the
    // selection, the size, the scale or the theme: kept as a picture, redrawn for a new look.
    void paintBackground (juce::Graphics&, juce::Rectangle<float> bounds);
    juce::uint64 backgroundKey (float scale) const;
    void hoverFromMouse();
    void exitFromMouse();
    void updateClearButtonAlpha();
    void destinationPicked();
    // Binds the destination box to the lead target when that changed.
    void bindLeadTarget();

    juce::AudioProcessorValueTreeState& tree;
    int slot;
    SlotParameters parameters;
    juce::String slotText;
    SourceChip chip { "off", "OFF" };
    std::unique_ptr<vimbrel::widgets::ChoiceDropdown> destination;
    vimbrel::widgets::BipolarBar depthBar;
    std::unique_ptr<vimbrel::widgets::SegmentedControl> mode, curve;
    vimbrel::widgets::IconButton clearButton;
    std::unique_ptr<HoverRelay> hoverRelay;
    std::unique_ptr<FocusRelay> focusRelay;
    std::unique_ptr<juce::ComboBox::Listener> destinationPick;
    juce::Colour rowColour;
    // The last two looks, so that the pointer entering and leaving a row only swaps pictures.
    std::array<juce::Image, 2> backgrounds;
    std::array<juce::uint64, 2> backgroundKeys {};
    int state = 0, leadTarget = 1, extraTargets = 0;
    // The target the destination box is bound to (0 before the first binding).
    int destinationTarget = 0;
    juce::RangedAudioParameter* depthGesture = nullptr;
    vimbrel::widgets::HeldGesture depthHeld;
    bool content = false, hovered = false, selected = false;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingRow)
};
} // namespace selvane::ui::widgets
