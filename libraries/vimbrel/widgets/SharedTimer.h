// A message-thread timer with juce::Timer's interface that runs off one shared clock. The editor
// has many polls and animations; on their own schedules each wakes the message thread apart from
// the others, and an idle editor spends most of its time being woken. Every running SharedTimer is
// called from the same 30 Hz tick instead: a timer is called on the first tick at or past its due
// time (within half a tick), so rates above 30 Hz get every tick.
//
// While a window holding a SharedClockFrames is on the desktop, the clock ticks from that
// window's own refresh callbacks, divided down to 30 Hz, and its own timer only watches that
// they keep coming: the window's refresh already wakes the message thread, and what a tick
// repaints goes out in that same refresh, one paint for all of them. Without a window (headless
// use, a window just closed) the clock's timer ticks. It also asks whether that window can be seen
// (after each event that can change that, for a window of its own; a few times a second, for one
// embedded in a host's): while it cannot (unmapped, minimised, hidden by a host), timers held to a
// component in it are passed by.
#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace juce
{
class Component;
}

namespace vimbrel::widgets
{
class SharedTimer
{
public:
    static constexpr int tickHz = 30;

    SharedTimer() = default;
    SharedTimer (const SharedTimer&) = delete;
    SharedTimer& operator= (const SharedTimer&) = delete;
    virtual ~SharedTimer();

    virtual void timerCallback() = 0;

    // As juce::Timer: (re)starts counting from now; an interval of 0 or less stops the timer.
    void startTimer (int intervalMilliseconds);
    void startTimerHz (int timesPerSecond);
    void stopTimer() noexcept;
    bool isTimerRunning() const noexcept { return intervalMs > 0; }
    int getTimerInterval() const noexcept { return intervalMs; }
    // Whether the shared clock's own timer runs: only while some SharedTimer does.
    static bool isClockRunning() noexcept;
    // Whether the clock's ticks come from a window's refresh callbacks at present.
    static bool isClockFollowingFrames() noexcept;

    // For timers that serve only the eye: while the window this component is in is out of sight,
    // the clock passes this timer by; it is called on the first tick after the window shows
    // again, and catches up then. The component must outlive the timer's running.
    void holdWhileWindowHidden (const juce::Component& drawnIn) noexcept { heldTo = &drawnIn; }
    // Whether the window a component is in was last seen out of sight by its SharedClockFrames
    // (or marked so by setWindowHidden). No round trip: a lookup.
    static bool isWindowHidden (const juce::Component&) noexcept;
    // Whether a SharedClockFrames in the window this component is in asks the window system
    // whether it can be seen: if so isWindowHidden answers for the window, and no other poll
    // needs to ask (each question is a round trip to the X server).
    static bool isWindowWatched (const juce::Component&) noexcept;
    // Marks the window of this top-level component as out of sight or back; SharedClockFrames
    // does so as it finds out. A window coming back is repainted whole.
    static void setWindowHidden (juce::Component& topLevel, bool hidden);

private:
    friend class SharedClock;
    int intervalMs = 0;
    double dueMs = 0.0;
    const juce::Component* heldTo = nullptr;
};

// Lends the shared clock the refresh callbacks of the window this component is in, for as long
// as this object lives (the component must outlive it).
class SharedClockFrames
{
public:
    explicit SharedClockFrames (juce::Component& inWindow);
    ~SharedClockFrames();
    SharedClockFrames (const SharedClockFrames&) = delete;
    SharedClockFrames& operator= (const SharedClockFrames&) = delete;

private:
    struct Attachment;
    std::unique_ptr<Attachment> attachment;
};
} // namespace vimbrel::widgets
