#include "vimbrel/widgets/Deferred.h"

#include <algorithm>

namespace vimbrel::widgets
{
// JUCE's shortest interval: the call comes on the timer thread's next wake-up.
constexpr int soonMs = 1;

DeferredCall::~DeferredCall() { stopTimer(); }

void DeferredCall::run (std::function<void()> call) { runAfter (soonMs, std::move (call)); }

void DeferredCall::runAfter (int milliseconds, std::function<void()> call)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pending = std::move (call);
    startTimer (juce::jmax (soonMs, milliseconds));
}

void DeferredCall::timerCallback()
{
    stopTimer();
    // Moved out first: the call may delete this object's owner, or run() again.
    auto call = std::move (pending);
    pending = nullptr;
    if (call)
        call();
}

//==============================================================================
ComponentDeleter* ComponentDeleter::current = nullptr;

void ComponentDeleter::deleteSoon (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (current == nullptr)
    {
        // Made after the desktop, so JUCE's shutdown deletes it first: the components it deletes
        // then may still reach the desktop (its animator).
        juce::Desktop::getInstance();
        current = new ComponentDeleter();
    }
    auto& list = current->waiting;
    if (std::find (list.begin(), list.end(), &component) == list.end())
        list.emplace_back (&component);
    current->startTimer (soonMs);
}

void ComponentDeleter::deleteWaitingNow() { delete current; }

ComponentDeleter::~ComponentDeleter()
{
    stopTimer();
    // Still current while it deletes: a component that hands over another as it goes (a child
    // left without its parent) adds to this list, deleted in the same loop.
    deleteWaiting();
    current = nullptr;
}

void ComponentDeleter::timerCallback()
{
    stopTimer();
    deleteWaiting();
}

void ComponentDeleter::deleteWaiting()
{
    while (! waiting.empty())
    {
        const auto batch = std::move (waiting);
        waiting.clear();
        for (const auto& component : batch)
            delete component.getComponent();
    }
}
} // namespace vimbrel::widgets
