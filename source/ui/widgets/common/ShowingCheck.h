// Whether a component is on screen, for polls that ask many times a second. On Linux
// juce::Component::isShowing() asks the X server whether the window is minimised on every call, a
// round trip each time; this check walks the visibility of the component and its parents on every
// call. A window with a SharedClockFrames is answered by what that last found (out of sight when
// unmapped, minimised or hidden by a host), with no question of its own; any other window is asked
// whether it is minimised at most four times a second.
#pragma once

#include "vimbrel/widgets/SharedTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace selvane::ui::widgets
{
class ShowingCheck
{
public:
    static constexpr juce::uint32 kWindowQueryMs = 250;

    bool operator() (const juce::Component& component)
    {
        const juce::Component* top = &component;
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isVisible())
                return false;
            top = c;
        }
        auto* peer = top->getPeer();
        if (peer == nullptr)
        {
            queriedPeer = nullptr;
            return false;
        }
        // Out of sight as the window's watcher last found it: unmapped, or hidden by a host.
        if (vimbrel::widgets::SharedTimer::isWindowHidden (*top))
            return false;
        // That watcher asks after a minimised window too: no round trip of this check's own.
        if (vimbrel::widgets::SharedTimer::isWindowWatched (*top))
            return true;
        const auto now = juce::Time::getMillisecondCounter();
        if (peer != queriedPeer || now - queriedAt >= kWindowQueryMs)
        {
            minimised = peer->isMinimised();
            queriedPeer = peer;
            queriedAt = now;
        }
        return ! minimised;
    }

private:
    const juce::ComponentPeer* queriedPeer = nullptr;
    juce::uint32 queriedAt = 0;
    bool minimised = false;
};
} // namespace selvane::ui::widgets

namespace selvane::ui::widgets
{
// Follows whether a component is visible on its page: it and every ancestor below the top-level
// one visible (the window itself is not asked about: that is a round trip to the X server), or with
// `countTopLevel` the top-level component's own visibility flag too. Tells
// `onChange` whenever that changes, as pages are switched or parents are shown and hidden, so
// polls that serve only the eye can stop behind a hidden page and catch up as it shows.
class VisibleOnPageWatcher : private juce::ComponentMovementWatcher
{
public:
    VisibleOnPageWatcher (juce::Component& c, std::function<void (bool visible)> onChange, bool countTopLevel = false)
        : juce::ComponentMovementWatcher (&c), component (c), changed (std::move (onChange)), withTopLevel (countTopLevel),
          visible (isVisibleOnPage (c, countTopLevel))
    {
    }

    bool isVisible() const noexcept { return visible; }

    static bool isVisibleOnPage (const juce::Component& c, bool countTopLevel = false)
    {
        auto* p = &c;
        for (; p->getParentComponent() != nullptr; p = p->getParentComponent())
            if (! p->isVisible())
                return false;
        return ! countTopLevel || p->isVisible();
    }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    void componentVisibilityChanged (juce::Component&) override { update(); }
    void componentParentHierarchyChanged (juce::Component& c) override
    {
        juce::ComponentMovementWatcher::componentParentHierarchyChanged (c);
        update();
    }
    void update()
    {
        const bool now = isVisibleOnPage (component, withTopLevel);
        if (now == visible)
            return;
        visible = now;
        if (changed)
            changed (now);
    }

    juce::Component& component;
    std::function<void (bool)> changed;
    bool withTopLevel;
    bool visible;
};
} // namespace selvane::ui::widgets
