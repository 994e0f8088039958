#include "vimbrel/widgets/DialogOwner.h"

#include <algorithm>

namespace vimbrel::widgets::dialog_detail
{
Owner::Owner (OwnerList& openList) : list (openList)
{
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    list.push_back (this);
}

Owner::~Owner() { leaveList(); }

void Owner::leaveList()
{
    const auto found = std::find (list.rbegin(), list.rend(), this);
    if (found != list.rend())
        list.erase (std::next (found).base());
}

void Owner::removeAndDelete()
{
    leaveList();
    delete this;
}

// A dialog whose parent went away (the host closed the plug-in window over it) can never be
// answered: it leaves the list and deletes itself, posted so the parent's teardown finishes first,
// and calls nothing.
void Owner::parentHierarchyChanged()
{
    if (auto* parent = getParentComponent())
    {
        hadParent = true;
        setBounds (parent->getLocalBounds());
        return;
    }
    if (! hadParent || orphaned)
        return;
    orphaned = true;
    if (coveredPanel != nullptr)
        coveredPanel->onDismiss = nullptr;
    leaveList();
    juce::Component::SafePointer<Owner> safe (this);
    juce::MessageManager::callAsync ([safe] { delete safe.getComponent(); });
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
} // namespace vimbrel::widgets::dialog_detail
