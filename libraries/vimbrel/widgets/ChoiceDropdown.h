// Picking one entry of a choice parameter from a pop-up list, and the label box around a control.
// The box, its text and its pop-up are drawn by the look-and-feel in force (the editor's reads
// the compact properties through vimbrel::theme::isCompactChoice).
#pragma once

#include <functional>

#include "vimbrel/widgets/FilterMenu.h"
#include "vimbrel/widgets/TreeBindings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vimbrel::widgets
{
class ChoiceDropdown : public juce::Component
{
public:
    // Filled with the parameter's choices upper-cased, ids from 1; a missing or non-choice
    // parameter leaves it empty.
    ChoiceDropdown (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, const juce::String& name);
    ~ChoiceDropdown() override;

    juce::ComboBox& getComboBox() noexcept { return *box; }
    // Widest item plus the arrow area, never below 56 (compact) or 88.
    int getIdealWidth() const;
    void setCompact (bool);
    void setJustification (juce::Justification);
    // Builds the pop-up in place of the box's own list (same item ids), for a long list that
    // reads better grouped; empty restores the plain list.
    void setPopupMenuBuilder (std::function<juce::PopupMenu()>);
    // The pop-up as it would open now.
    juce::PopupMenu buildShownMenu() const { return popupMenuBuilder ? popupMenuBuilder() : box->buildPopupMenu(); }
    // Opens the pop-up as a list that narrows as the user types, for a list too long to scan.
    void setFilterable (bool shouldFilter) noexcept { filterable = shouldFilter; }
    // The typed-to-filter list while it is open, else nullptr.
    FilterMenu* getOpenFilterMenu() const noexcept { return filterMenu != nullptr && filterMenu->isOpen() ? filterMenu.get() : nullptr; }

    void resized() override;

    class ContainedComboBox : public juce::ComboBox
    {
    public:
        explicit ContainedComboBox (ChoiceDropdown& owner);
        // The pop-up's items: the box's own, the selected one ticked, or one disabled entry
        // with the no-choices text.
        juce::PopupMenu buildPopupMenu() const;
        // Shows the themed pop-up; a disabled box only clears its pop-up state, so that the next
        // click opens it again.
        void showPopup() override;

    private:
        ChoiceDropdown& dropdown;
    };

private:
    juce::PopupMenu::Options makePopupOptions() const;
    void showFilterMenu();

    std::unique_ptr<ContainedComboBox> box;
    std::unique_ptr<TreeComboBoxBinding> binding;
    std::function<juce::PopupMenu()> popupMenuBuilder;
    // Kept after it closes (it cannot delete itself inside its own key or mouse call); replaced
    // by the next one, deleted with the box.
    std::unique_ptr<FilterMenu> filterMenu;
    bool filterable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceDropdown)
};

// The compact dropdown of card headers.
class HeaderChoice : public ChoiceDropdown
{
public:
    HeaderChoice (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, const juce::String& name);
};

// A small label above one control (not owned).
class FieldBox : public juce::Component
{
public:
    explicit FieldBox (juce::String label);
    ~FieldBox() override;

    void setContent (juce::Component*);
    void setCompact (bool);
    bool isCompact() const noexcept { return compact; }
    // Where the label goes for the current bounds.
    juce::Rectangle<int> getLabelBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String label;
    juce::Justification labelJustification { juce::Justification::centredLeft };
    juce::Component::SafePointer<juce::Component> content;
    bool compact = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldBox)
};
} // namespace vimbrel::widgets
