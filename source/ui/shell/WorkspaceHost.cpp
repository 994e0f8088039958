// Shows one workspace page at a time and gives it the keyboard focus.
#include "ui/shell/WorkspaceHost.h"
#include "processor/PluginProcessor.h"
#include "vimbrel/widgets/FocusRing.h"

namespace selvane::ui::views
{
WorkspaceHost::WorkspaceHost (SelvaneAudioProcessor& processor)
    : soundView (std::make_unique<SingleCanvasView> (processor)), perform (processor), pattern (processor), effects (processor), matrix (processor)
{
    pages = { soundView.get(), &perform, &pattern, &effects, &matrix };
    for (auto* page : pages)
    {
        // A page takes the focus itself: one that refused it would pass it on to its first
        // control, which then shows a focus ring after a mouse click on a tab, and Return would
        // press it (copy an oscillator, bypass an effect). It holds the focus unseen, so Tab
        // passes it by and goes on to its first control.
        page->setWantsKeyboardFocus (true);
        vimbrel::widgets::focus_order::setHolder (*page, true);
        addChildComponent (page);
    }
    updatePageVisibility();
}

WorkspaceHost::~WorkspaceHost() = default;

juce::Component* WorkspaceHost::getPageComponent (int page) const
{
    return page >= 0 && page < kPageCount ? pages[static_cast<size_t> (page)] : nullptr;
}

void WorkspaceHost::updatePageVisibility()
{
    for (int page = 0; page < kPageCount; ++page)
        if (auto* component = getPageComponent (page))
            component->setVisible (page == currentPage);
    repaint();
}

void WorkspaceHost::setPage (int page)
{
    if (page == currentPage)
        return;
    currentPage = page;
    updatePageVisibility();
    focusCurrentPage();
}

void WorkspaceHost::focusCurrentPage()
{
    if (auto* component = getPageComponent (currentPage))
        component->grabKeyboardFocus();
}

juce::Rectangle<int> WorkspaceHost::tutorialTargetBounds() const
{
    if (soundView == nullptr)
        return {};
    const auto target = soundView->tutorialTargetBounds();
    if (target.isEmpty())
        return {};
    return getLocalArea (soundView.get(), target);
}

void WorkspaceHost::resized()
{
    for (int page = 0; page < kPageCount; ++page)
        if (auto* component = getPageComponent (page))
            component->setBounds (getLocalBounds());
}
} // namespace selvane::ui::views
