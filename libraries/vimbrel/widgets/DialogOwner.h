// What the confirmation and name-prompt dialogs share: an owner component that covers its parent,
// holds the dialog's floating panel, stays on an open-dialog list while open, and deletes itself
// without a callback when its parent goes away.
#pragma once

#include "vimbrel/widgets/FloatingPanel.h"

#include <vector>

namespace vimbrel::widgets::dialog_detail
{
using OwnerList = std::vector<juce::Component*>;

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
    // The panel the owner keeps covering its whole area; set by the derived owner.
    FloatingPanel* coveredPanel = nullptr;

private:
    void leaveList();

    OwnerList& list;
    bool hadParent = false, orphaned = false;
};
} // namespace vimbrel::widgets::dialog_detail
