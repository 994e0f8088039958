// What the confirmation and name-prompt dialogs share: an owner component that covers its parent,
// holds the dialog's floating panel, stays on an open-dialog list while open, and deletes itself
// without a callback when its parent goes away.
#pragma once

#include "vimbrel/widgets/FloatingPanel.h"

#include <functional>
#include <memory>
#include <vector>

namespace vimbrel::widgets::dialog_detail
{
using OwnerList = std::vector<juce::Component*>;

// JUCE's fitted text ignores its line limit for text with line breaks and draws every line, so
// dialog texts are made one paragraph: the message then wraps within its five lines and every
// label stays on its one line.
juce::String oneParagraph (const juce::String& text);

juce::Rectangle<int> reducedFloored (juce::Rectangle<int>, int inset);

// A dialog as assistive technology sees it: its title and message, press for the dialog's main
// answer and toggle for cancel.
std::unique_ptr<juce::AccessibilityHandler> makeAccessibilityHandler (juce::Component& dialog, std::function<juce::String()> title,
                                                                      std::function<juce::String()> message,
                                                                      std::function<void()> press, std::function<void()> cancel);

class Owner : public juce::Component
{
public:
    explicit Owner (OwnerList& openList);
    ~Owner() override;

    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void resized() override;

    // Leaves the open list and deletes this owner, its panel and its content.
    void removeAndDelete();

protected:
    // Makes the floating panel that shows the content. The derived owner keeps the content and calls
    // dropPanel() first in its destructor: the panel goes before the content it shows.
    void makePanel (juce::Component& content, int width, int height, const juce::String& title);
    void dropPanel();

    // Covers the parent and shows the panel. Dismissing the panel deletes this owner, then runs the
    // cancel callback that takeCancel hands over.
    void showOver (juce::Component& parent, std::function<std::function<void()>()> takeCancel);

    std::unique_ptr<FloatingPanel> panel;
    // The panel the owner keeps covering its whole area.
    FloatingPanel* coveredPanel = nullptr;

private:
    void leaveList();

    OwnerList& list;
    bool hadParent = false, orphaned = false;
};
} // namespace vimbrel::widgets::dialog_detail
