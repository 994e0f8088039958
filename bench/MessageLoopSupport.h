// What the editor benches share: running the message loop for a while, and the process's CPU time.
#pragma once

#include <juce_events/juce_events.h>

#include <sys/resource.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace selvane::bench
{
// Runs the message loop for a while as an application's loop does: asleep until a message, a
// timer or a window event comes (a timer of its own ends the run). A loop that polled instead
// would wake the process itself, hundreds of times a second, and measure that.
inline void runMessageLoop (int milliseconds)
{
    struct Deadline : juce::Timer
    {
        bool reached = false;
        void timerCallback() override
        {
            reached = true;
            stopTimer();
        }
    } deadline;
    deadline.startTimer (juce::jmax (1, milliseconds));
    while (! deadline.reached)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// User and system CPU time of the whole process, in seconds.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
}
} // namespace selvane::bench
