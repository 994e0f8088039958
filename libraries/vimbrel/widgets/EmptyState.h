// The placard shown where a list or page has nothing to show: icon, heading, message, action.
#pragma once

#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/IconPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vimbrel::widgets
{
class EmptyState : public juce::Component
{
public:
    EmptyState();
    ~EmptyState() override;

    std::function<void()> onAction;

    void setHeading (juce::String);
    void setMessage (juce::String);
    void setIconPainter (IconPainter);
    // A non-empty text shows the action button; an empty one removes it.
    void setActionText (juce::String);

    // Height of the message laid out at a width: 22 px a line, one to three lines; 0 without one.
    int getMessageHeight (int width) const;

    // The placard's parts for the current bounds; empty rectangles for absent parts.
    struct Layout
    {
        juce::Rectangle<int> column, icon, heading, message, button;
    };
    Layout computeLayout() const;

    CommandButton* getActionButton() const noexcept { return actionButton.get(); }
    int getLayoutCount() const noexcept { return layoutCount; }

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void rebuildActionButton();
    void relayout();

    juce::String heading, message, actionText;
    IconPainter iconPainter;
    std::unique_ptr<CommandButton> actionButton;
    int layoutCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyState)
};
} // namespace vimbrel::widgets
