// Shared timing and reporting for render benchmarks.
#pragma once

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace selvane::bench
{
// Times the benchmark loop itself and reports "realtime_x" (audio seconds rendered per
// wall-clock second) and "ns_per_sample" (per host sample), as plain numbers.
class RealTimeMeter
{
public:
    RealTimeMeter() : start (std::chrono::steady_clock::now()) {}

    void report (benchmark::State& state, double sampleRate, int blockSize) const
    {
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double samples = static_cast<double> (state.iterations()) * blockSize;
        if (seconds <= 0.0 || samples <= 0.0)
            return;
        state.counters["realtime_x"] = samples / sampleRate / seconds;
        state.counters["ns_per_sample"] = seconds * 1.0e9 / samples;
    }

private:
    std::chrono::steady_clock::time_point start;
};
} // namespace selvane::bench
