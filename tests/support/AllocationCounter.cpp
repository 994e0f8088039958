/*
 * Replaces the global operator new and delete so that, on a thread where a ScopedAllocationCounter
 * is armed, each allocation and release the audio-thread filter accepts is added to thread-local
 * totals. A counter snapshots the totals when built and reports the difference, so nested scopes
 * each see only their own calls. Under ThreadSanitizer the operators stay the runtime's, and the
 * totals stay zero.
 */
#include "support/AllocationCounter.h"
#include "support/CountedCalls.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime brings its own operator new; under it nothing is counted.
#if defined(__SANITIZE_THREAD__)
 #define SELVANE_REPLACE_NEW 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define SELVANE_REPLACE_NEW 0
 #endif
#endif
#ifndef SELVANE_REPLACE_NEW
 #define SELVANE_REPLACE_NEW 1
#endif

namespace
{
thread_local bool armed = false;
thread_local std::size_t counted = 0, released = 0;

// The filter and its tracing are reached only while armed, so unarmed threads never call them.
bool counts (selvane::testing::CountedCall kind = selvane::testing::CountedCall::allocation) noexcept
{
    return armed && selvane::testing::countsOnAudioThread (kind, nullptr);
}

// Every operator delete counts, a null pointer's too: a validator's own counter sees the call.
[[maybe_unused]] void release (void* p) noexcept
{
    if (counts (selvane::testing::CountedCall::deallocation))
        ++released;
    std::free (p);
}

[[maybe_unused]] void* allocate (std::size_t size)
{
    if (counts())
        ++counted;
    // A zero-byte request asks malloc for one byte, so new still returns a distinct, non-null
    // pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[maybe_unused]] void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counts())
        ++counted;
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 10 bytes at alignment 16 becomes (10 + 15) / 16 * 16 = 16.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if SELVANE_REPLACE_NEW
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from allocate into a null return.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
// Aligned blocks come from aligned_alloc, so std::free releases them as well.
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
#endif

namespace selvane::testing
{
ScopedAllocationCounter::ScopedAllocationCounter() : startCount (counted), startReleases (released), wasArmed (armed)
{
    armed = true;
}
// Restores the armed state the counter found, so an outer scope keeps counting after an inner one
// ends.
ScopedAllocationCounter::~ScopedAllocationCounter() { armed = wasArmed; }
std::size_t ScopedAllocationCounter::count() const noexcept { return counted - startCount; }
std::size_t ScopedAllocationCounter::releases() const noexcept { return released - startReleases; }
std::size_t allocationsOnThisThread() noexcept { return counted; }
} // namespace selvane::testing
