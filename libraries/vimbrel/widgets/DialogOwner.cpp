/*
 * Owner covers a parent with a floating panel and stays on a shared list while open. A derived
 * owner calls makePanel, then showOver. Dismissing the panel takes the cancel callback out,
 * deletes the owner and runs the callback last. A parent going away instead deletes the owner
 * later, with no callback. The free helpers flatten dialog text, shrink rectangles without going
 * negative and describe a dialog to assistive technology.
 */
#include "vimbrel/widgets/DialogOwner.h"

#include "vimbrel/widgets/Deferred.h"

#include <algorithm>

namespace vimbrel::widgets::dialog_detail
{
Owner::Owner (OwnerList& openList) : list (openList)
{
    // The owner lets clicks through itself; only its children, the panel, take them.
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    list.push_back (this);
}

Owner::~Owner() { leaveList(); }

void Owner::leaveList()
{
    // Searching from the back erases the match, or does nothing when there is none, so
    // removeAndDelete and then the destructor can both call this.
    const auto found = std::find (list.rbegin(), list.rend(), this);
    if (found != list.rend())
        list.erase (std::next (found).base());
}

void Owner::makePanel (juce::Component& content, int width, int height, const juce::String& title)
{
    panel = std::make_unique<FloatingPanel>();
    panel->setContent (&content);
    panel->setPreferredContentSize (width, height);
    panel->setEntryStyle (FloatingPanel::fade);
    panel->setPanelTitle (title);
    coveredPanel = panel.get();
    addAndMakeVisible (*panel);
}

void Owner::dropPanel()
{
    // Cleared before the reset so a resized() during teardown finds no panel to place.
    coveredPanel = nullptr;
    panel.reset();
}

void Owner::showOver (juce::Component& parent, std::function<std::function<void()>()> takeCancel)
{
    setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (this);
    panel->setBounds (getLocalBounds());
    panel->onDismiss = [this, takeCancel = std::move (takeCancel)] {
        // The callback is taken out before the owner is deleted, along with the panel holding this
        // lambda, and runs only afterwards, so it must not touch this owner.
        auto callback = takeCancel();
        removeAndDelete();
        if (callback)
            callback();
    };
    panel->show();
}

void Owner::removeAndDelete()
{
    leaveList();
    delete this;
}

// A dialog whose parent went away (the host closed the plug-in window over it) can never be
// answered: it leaves the list and calls nothing, and is deleted once the parent's teardown has
// finished.
void Owner::parentHierarchyChanged()
{
    if (auto* parent = getParentComponent())
    {
        hadParent = true;
        setBounds (parent->getLocalBounds());
        return;
    }
    // No parent yet, before showOver adds it, is not orphaned, and a second removal hands nothing
    // over twice.
    if (! hadParent || orphaned)
        return;
    orphaned = true;
    // Dropping onDismiss keeps a later dismissal of the panel from deleting this owner or running
    // a callback.
    if (coveredPanel != nullptr)
        coveredPanel->onDismiss = nullptr;
    leaveList();
    ComponentDeleter::deleteSoon (*this);
}

void Owner::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void Owner::resized()
{
    if (coveredPanel != nullptr)
        coveredPanel->setBounds (getLocalBounds());
}
// Each carriage return, line feed and tab becomes one space, so "a\r\nb" gives "a  b".
juce::String oneParagraph (const juce::String& text) { return text.replaceCharacters ("\r\n\t", "   "); }

juce::Rectangle<int> reducedFloored (juce::Rectangle<int> r, int d)
{
    // The corner moves by the inset even when the size clamps: a 10 px wide rectangle inset by 8
    // keeps x + 8 and gets width 0.
    return { r.getX() + d, r.getY() + d, std::max (0, r.getWidth() - 2 * d), std::max (0, r.getHeight() - 2 * d) };
}

std::unique_ptr<juce::AccessibilityHandler> makeAccessibilityHandler (juce::Component& dialog, std::function<juce::String()> title,
                                                                      std::function<juce::String()> message,
                                                                      std::function<void()> press, std::function<void()> cancel)
{
    class Handler : public juce::AccessibilityHandler
    {
    public:
        Handler (juce::Component& c, std::function<juce::String()> t, std::function<juce::String()> m, std::function<void()> p,
                 std::function<void()> x)
            : juce::AccessibilityHandler (c, juce::AccessibilityRole::dialogWindow,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, std::move (p))
                                              .addAction (juce::AccessibilityActionType::toggle, std::move (x))),
              title (std::move (t)), message (std::move (m))
        {
        }
        // Title and message are asked for on each query, so they follow the dialog's current text.
        juce::String getTitle() const override { return title(); }
        juce::String getDescription() const override { return message(); }

    private:
        std::function<juce::String()> title, message;
    };
    return std::make_unique<Handler> (dialog, std::move (title), std::move (message), std::move (press), std::move (cancel));
}
} // namespace vimbrel::widgets::dialog_detail
