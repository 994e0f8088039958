// The header's preset strip: previous / next arrows, the name with its place in the list (click
// to rename, right-click for preset actions) and a browse button. It knows nothing of presets:
// the owner feeds it the name and position and receives its clicks.
#pragma once

#include "vimbrel/widgets/PrimaryButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vimbrel::widgets
{
class PresetNavigator : public juce::Component, public juce::SettableTooltipClient
{
public:
    PresetNavigator();
    ~PresetNavigator() override;

    std::function<void()> onPrevious, onNext, onBrowse;
    // Called with the new, trimmed name when a rename is committed.
    std::function<void (juce::String)> onRename;

    // A different name while a rename is open cancels the rename: the preset it was meant for
    // is no longer the one shown. A modified preset shows " *" after its name; a rename starts
    // from the name alone, so the marker never becomes part of it.
    void setPresetName (juce::String name, bool modified = false);
    void setPosition (int position, int count);
    // A word shown in place of the position, for a preset that has no place in the list the
    // arrows step through; empty shows the position again.
    void setCounterLabel (juce::String label);
    void setPresetMenuCallback (std::function<void (juce::Component&)> callback);

    const juce::String& getPresetName() const noexcept { return presetName; }
    juce::String getCounterText() const;
    bool isRenaming() const noexcept { return nameEditor != nullptr; }
    juce::TextEditor* getNameEditor() const noexcept { return nameEditor.get(); }
    bool isNameHovered() const noexcept { return nameHovered; }

    // Local areas: the name field between the arrows, and within it the counter and the name.
    juce::Rectangle<int> getNameArea() const;
    juce::Rectangle<int> getCounterArea() const;
    juce::Rectangle<int> getNameTextArea() const;

    juce::Button& getPreviousButton() noexcept { return *previousButton; }
    juce::Button& getNextButton() noexcept { return *nextButton; }
    juce::Button& getBrowseButton() noexcept { return *browseButton; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    class ArrowButton : public PrimaryButton
    {
    public:
        ArrowButton (const juce::String& name, bool isNext);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        bool next;
    };

    class BrowseButton : public PrimaryButton
    {
    public:
        BrowseButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

private:
    void beginPresetNameEdit();
    void commitPresetNameEdit();
    void cancelPresetNameEdit();
    void releaseNameEditor();
    void counterLayout (juce::Rectangle<int>& counter, juce::Rectangle<int>& name) const;

    int position = 1, count = 1;
    juce::String counterLabel;
    juce::String presetName;      // as shown, with the modified marker
    juce::String plainName;       // without it
    bool modified = false;
    juce::String nameBeingEdited; // the name when the rename began
    bool nameHovered = false;
    std::unique_ptr<ArrowButton> previousButton, nextButton;
    std::unique_ptr<BrowseButton> browseButton;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::function<void (juce::Component&)> presetMenuCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNavigator)
};
} // namespace vimbrel::widgets
