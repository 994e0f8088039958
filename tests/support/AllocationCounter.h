// Counts heap allocations and releases made on the calling thread while a scope is armed.
// Test executables replace the global operator new and delete to feed it.
#pragma once

#include <cstddef>

namespace selvane::testing
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    std::size_t count() const noexcept;
    // Calls of operator delete: what a validator that replaces it reports as illegal deletions.
    std::size_t releases() const noexcept;

private:
    std::size_t startCount, startReleases;
    bool wasArmed;
};

// Number of allocations counted on this thread while armed, since the thread started.
std::size_t allocationsOnThisThread() noexcept;
} // namespace selvane::testing
