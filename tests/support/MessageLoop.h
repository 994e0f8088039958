// Runs JUCE's message loop on the calling thread (the tests' message thread) for a while, as a
// host's main loop does, without modal loops.
#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace selvane::testing
{
inline void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}
} // namespace selvane::testing

#include <atomic>
#include <thread>

namespace selvane::testing
{
// Runs work on a thread of its own, as a host's thread calls the plug-in, while this thread (the
// message thread) keeps its loop turning; returns what the work returned.
template <typename Work>
auto onHostThread (Work&& work)
{
    std::atomic<bool> done { false };
    decltype (work()) result {};
    std::thread host ([&] {
        result = work();
        done = true;
    });
    while (! done)
        runMessageLoop (2);
    host.join();
    return result;
}
} // namespace selvane::testing
