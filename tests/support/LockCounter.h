// Counts pthread_mutex_lock calls on the calling thread while a scope is armed. Test executables
// that link LockCounter.cpp interpose the symbol for every library in the process, plug-in
// bundles included. Under ThreadSanitizer the sanitizer owns the symbol and nothing is counted.
#pragma once

#include <cstddef>

namespace selvane::testing
{
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();
    std::size_t count() const noexcept;
    static bool isCounting() noexcept;

private:
    std::size_t startCount;
    bool wasArmed;
};
} // namespace selvane::testing
