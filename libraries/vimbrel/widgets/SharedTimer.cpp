#include "vimbrel/widgets/SharedTimer.h"

#include <algorithm>
#include <vector>

namespace vimbrel::widgets
{
// The one clock: runs while any SharedTimer does. Lives for the whole process (a stopped
// juce::Timer holds nothing of JUCE's), so a timer stopped from inside a tick never deletes it.
class SharedClock : private juce::Timer
{
public:
    static SharedClock& get()
    {
        static auto* clock = new SharedClock();
        return *clock;
    }

    void add (SharedTimer& timer)
    {
        if (std::find (timers.begin(), timers.end(), &timer) == timers.end())
            timers.push_back (&timer);
        if (! isTimerRunning())
            startTimerHz (SharedTimer::tickHz);
    }

    // A timer removed while a tick runs leaves an empty slot, swept after the tick.
    void remove (SharedTimer& timer) noexcept
    {
        const auto found = std::find (timers.begin(), timers.end(), &timer);
        if (found == timers.end())
            return;
        if (ticking)
        {
            *found = nullptr;
            return;
        }
        timers.erase (found);
        // Stopped at once, not on the next tick: a host that closes the editor and deletes the
        // last instance shuts JUCE down within that tick, and a clock still marked running then
        // would never be started again for the next instance.
        if (timers.empty())
            stopTimer();
    }

    bool isRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        constexpr double halfTick = 500.0 / SharedTimer::tickHz;
        const double now = juce::Time::getMillisecondCounterHiRes();
        ticking = true;
        // Timers started during the tick are appended and wait for the next one.
        const auto count = timers.size();
        for (size_t i = 0; i < count; ++i)
        {
            auto* timer = timers[i];
            if (timer == nullptr || timer->intervalMs <= 0 || now + halfTick < timer->dueMs)
                continue;
            timer->dueMs += timer->intervalMs;
            if (timer->dueMs < now)
                timer->dueMs = now + timer->intervalMs; // late: no burst to catch up
            timer->timerCallback();                      // may stop, start or delete any timer
        }
        ticking = false;
        timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
        if (timers.empty())
            stopTimer();
    }

    std::vector<SharedTimer*> timers;
    bool ticking = false;
};

SharedTimer::~SharedTimer() { stopTimer(); }

void SharedTimer::startTimer (int intervalMilliseconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (intervalMilliseconds <= 0)
    {
        stopTimer();
        return;
    }
    intervalMs = intervalMilliseconds;
    dueMs = juce::Time::getMillisecondCounterHiRes() + intervalMs;
    SharedClock::get().add (*this);
}

bool SharedTimer::isClockRunning() noexcept { return SharedClock::get().isRunning(); }

void SharedTimer::startTimerHz (int timesPerSecond) { startTimer (timesPerSecond > 0 ? juce::jmax (1, 1000 / timesPerSecond) : 0); }

void SharedTimer::stopTimer() noexcept
{
    if (intervalMs <= 0)
        return;
    intervalMs = 0;
    SharedClock::get().remove (*this);
}
} // namespace vimbrel::widgets
