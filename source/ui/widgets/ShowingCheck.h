// Whether a component is on screen, for polls that ask many times a second. On Linux
// juce::Component::isShowing() asks the X server whether the window is minimised on every call, a
// round trip each time; this check walks the visibility of the component and its parents on every
// call and asks about the window at most four times a second.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
