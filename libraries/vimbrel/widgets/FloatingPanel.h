// A modal overlay: dims its parent around a centred card that holds one content component,
// animates in, keeps Tab inside itself and closes on Escape or a click outside the card.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vimbrel::widgets
{
class FloatingPanel : public juce::Component
{
public:
    // How show() brings the panel in.
    using EntryStyle = int;
    static constexpr EntryStyle fromTop = 0, fromBottom = 1, fromLeft = 2, fromRight = 3, fade = 4;

    FloatingPanel();
    ~FloatingPanel() override;

    // Called once at the end of each dismissal; it may delete the panel and its content.
    std::function<void()> onDismiss;

    // The component shown in the card; not owned, and it may be deleted before the panel. The
    // previous one is removed, not deleted.
    void setContent (juce::Component* newContent);
    // The content's wanted size; 0 in either dimension means "fill the card area".
    void setPreferredContentSize (int width, int height);
    void setEntryStyle (EntryStyle style);
    void setPanelTitle (juce::String title);

    // The component that takes the keyboard when the panel opens, and again whenever the focus
    // lands outside the open panel in its window; the content when none is set.
    void setFocusTarget (juce::Component* target);

    juce::Rectangle<int> getCardBounds() const;
    bool isShown() const noexcept { return shown; }

    void show();
    void dismiss();

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;
    void inputAttemptWhenModal() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    struct FocusKeeper;
    void fillParent();
    void focusTargetComponent();

    juce::Component::SafePointer<juce::Component> content;
    EntryStyle entryStyle = fade;
    bool dimBackground = true, closeOnEscape = true, closeOnClickOutside = true;
    bool shown = false;
    int margin = 24;
    int preferredWidth = 0, preferredHeight = 0;
    juce::String panelTitle { "Floating panel" };
    juce::Component::SafePointer<juce::Component> previousFocus, focusTarget;
    std::unique_ptr<FocusKeeper> focusKeeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingPanel)
};
} // namespace vimbrel::widgets
