// Runs one audio block with the allocation, release and lock counters armed on the calling thread,
// from the first block after preparing on, and keeps the suite's running figures.
#pragma once

#include "PluginUnderTest.h"
#include "clap/MallocCounter.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace selvane::validation
{
// Totals over the whole run, printed at its end.
struct Figures
{
    std::atomic<std::uint64_t> instances { 0 }, configurations { 0 }, blocks { 0 }, samples { 0 },
        automationEvents { 0 }, notes { 0 }, stateRestores { 0 }, programChanges { 0 }, editorOpenings { 0 },
        allocations { 0 }, releases { 0 }, hostHeapCalls { 0 }, locks { 0 }, frameworkLocks { 0 }, nonFiniteSamples { 0 };
};

Figures& figures();

// From here on the counters count only what the plug-in bundles do, not the host's own work.
void attributeAudioThreadCallsToBundles();

template <typename Block>
void runAudioBlock (RealtimeViolations& violations, Block&& block)
{
    std::size_t allocated = 0, released = 0, locked = 0;
    {
        const testing::ScopedAllocationCounter news;
        const testing::ScopedMallocCounter heap;
        const testing::ScopedLockCounter locks;
        block();
        allocated = news.count() + heap.count();
        released = news.releases() + heap.frees();
        locked = locks.count();
    }
    violations.allocations += allocated;
    violations.releases += released;
    violations.locks += locked;
    figures().allocations += allocated;
    figures().releases += released;
    figures().locks += locked;
}

inline void countBlock (RealtimeViolations& violations, const float* left, const float* right, int frames,
                        const std::vector<HostEvent>& events)
{
    std::size_t bad = 0;
    for (int i = 0; i < frames; ++i)
        bad += (std::isfinite (left[i]) ? 0u : 1u) + (std::isfinite (right[i]) ? 0u : 1u);
    violations.nonFiniteSamples += bad;
    auto& f = figures();
    f.nonFiniteSamples += bad;
    ++f.blocks;
    f.samples += static_cast<std::uint64_t> (frames);
    for (const auto& e : events)
    {
        if (e.kind == HostEvent::Kind::parameter)
            ++f.automationEvents;
        else if (e.kind == HostEvent::Kind::noteOn)
            ++f.notes;
    }
}
} // namespace selvane::validation
