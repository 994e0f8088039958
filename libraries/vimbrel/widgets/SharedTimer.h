// A message-thread timer with juce::Timer's interface that runs off one shared clock. The editor
// has many polls and animations; on their own schedules each wakes the message thread apart from
// the others, and an idle editor spends most of its time being woken. Every running SharedTimer is
// called from the same 30 Hz tick instead: a timer is called on the first tick at or past its due
// time (within half a tick), so rates above 30 Hz get every tick.
#pragma once

#include <juce_events/juce_events.h>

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

private:
    friend class SharedClock;
    int intervalMs = 0;
    double dueMs = 0.0;
};
} // namespace vimbrel::widgets
