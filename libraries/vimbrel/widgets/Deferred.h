// Work a widget puts off until the call chain that asked for it has returned, run from a timer
// the widget's side owns rather than a posted message: some hosts deliver posted messages late,
// out of order with their own calls, or after the editor is gone, and drop them when they unload.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vimbrel::widgets
{
// One call, run a moment (or a given delay) after run() returns, on the message thread. Kept
// as a member of the object the call serves: deleting it drops a call that has not run yet,
// which JUCE's callAfterDelay would keep (and run, or leak when the plug-in unloads first).
class DeferredCall : private juce::Timer
{
public:
    DeferredCall() = default;
    ~DeferredCall() override;

    // A call already waiting is replaced, and waits the whole delay again.
    void run (std::function<void()> call);
    void runAfter (int milliseconds, std::function<void()> call);

private:
    void timerCallback() override;

    std::function<void()> pending;

    JUCE_DECLARE_NON_COPYABLE (DeferredCall)
};

// Deletes components a moment after they are handed over, once the call chain that let them go
// (their parent's teardown) has returned. Each is deleted once: handing one over again does
// nothing, and one deleted elsewhere meanwhile is passed by. What still waits when JUCE shuts
// down (a host closing the editor and unloading the plug-in at once) is deleted then.
class ComponentDeleter final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static void deleteSoon (juce::Component&);
    // Deletes whatever waits, at once, as JUCE's shutdown does.
    static void deleteWaitingNow();

private:
    ComponentDeleter() = default;
    ~ComponentDeleter() override;
    void timerCallback() override;
    void deleteWaiting();

    std::vector<juce::Component::SafePointer<juce::Component>> waiting;
    static ComponentDeleter* current;

    JUCE_DECLARE_NON_COPYABLE (ComponentDeleter)
};
} // namespace vimbrel::widgets
