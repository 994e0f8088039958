// What the editor benches share: running the message loop for a while, the process's CPU time
// over it, and whole-component paint timings.
#pragma once

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace selvane::bench
{
// For the benches that put a window on a display: false, with the bench skipped, when there is
// none. Otherwise JUCE is told it runs inside an application, as in the standalone, so it handles
// X errors itself instead of leaving them to Xlib, which ends the process on the first harmless
// one (an atom the X server lacks).
inline bool prepareDisplay (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display");
        return false;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}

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

// The floor the idle benches compare with: a plain opaque window of the editor's size that
// paints once.
struct PlainWindowContent : juce::Component
{
    PlainWindowContent()
    {
        setOpaque (true);
        setSize (1332, 926);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// User and system CPU time of the whole process, in seconds.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
}

// Runs the message loop for 10 s per iteration and reports the process's CPU time as a share
// of one core in the counter "cpu_percent".
inline void reportIdleCpuShare (benchmark::State& state)
{
    double share = 0.0;
    for (auto _ : state)
    {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        runMessageLoop (10000);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        share = (processCpuSeconds() - cpu) / wall;
    }
    state.counters["cpu_percent"] = share * 100.0;
}

// The median and 95th percentile of a set of times in milliseconds, as counters.
inline void reportPercentiles (benchmark::State& state, std::vector<double>& milliseconds)
{
    std::sort (milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[(milliseconds.size() * 95) / 100 - 1];
}

// Paints the whole component into an image of its size 110 times per iteration and reports the
// median and 95th percentile of the last 100 frames (the first 10 warm caches up).
inline void reportWholePaint (benchmark::State& state, juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> frames;
    for (auto _ : state)
    {
        frames.clear();
        for (int i = 0; i < 110; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            {
                juce::Graphics g (image);
                component.paintEntireComponent (g, true);
            }
            if (i >= 10)
                frames.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    state.counters["width"] = image.getWidth();
    state.counters["height"] = image.getHeight();
    reportPercentiles (state, frames);
}
} // namespace selvane::bench
