/*
 * Replaces the C allocation functions with wrappers that forward to glibc's internal entry points
 * and, while a ScopedMallocCounter is alive on the calling thread, count each allocation or free
 * that countsOnAudioThread accepts. Flags and counts are thread-local, so one thread's scope
 * ignores other threads' traffic. A scope snapshots the counts when created and reports the
 * differences; its destructor restores the earlier armed flag, so scopes can nest. Under address
 * or thread sanitizers, which bring their own malloc, the wrappers are left out and counts stay
 * zero.
 */
#include "MallocCounter.h"
#include "support/CountedCalls.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
 #define SELVANE_COUNT_MALLOC 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SELVANE_COUNT_MALLOC 0
 #endif
#endif
#if defined(__SANITIZE_THREAD__)
 #undef SELVANE_COUNT_MALLOC
 #define SELVANE_COUNT_MALLOC 0
#endif
#ifndef SELVANE_COUNT_MALLOC
 // No sanitizer was detected, so the wrappers are built.
 #define SELVANE_COUNT_MALLOC 1
#endif

namespace
{
// Only true inside a ScopedMallocCounter on this thread.
thread_local bool mallocArmed = false;
thread_local std::size_t mallocCounted = 0, freeCounted = 0;

[[maybe_unused]] inline void note() noexcept
{
    if (mallocArmed && selvane::testing::countsOnAudioThread (selvane::testing::CountedCall::allocation, nullptr))
        ++mallocCounted;
}

[[maybe_unused]] inline void noteFree (const void* p) noexcept
{
    // free(nullptr) does nothing, so it is never counted.
    if (p != nullptr && mallocArmed && selvane::testing::countsOnAudioThread (selvane::testing::CountedCall::deallocation, nullptr))
        ++freeCounted;
}
} // namespace

#if SELVANE_COUNT_MALLOC
// glibc's own allocator under the usual names, so every library in the process is seen.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}

void* realloc (void* p, std::size_t size)
{
    // Counted as one allocation whatever the pointer and size, never as a free.
    note();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();
    void* p = __libc_memalign (alignment, size);
    // posix_memalign reports failure through its return value and leaves *out untouched.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif

namespace selvane::testing
{
ScopedMallocCounter::ScopedMallocCounter() : startCount (mallocCounted), startFrees (freeCounted), wasArmed (mallocArmed)
{
    mallocArmed = true;
}
// Restoring rather than clearing keeps an enclosing counter armed.
ScopedMallocCounter::~ScopedMallocCounter() { mallocArmed = wasArmed; }
std::size_t ScopedMallocCounter::count() const noexcept { return mallocCounted - startCount; }
std::size_t ScopedMallocCounter::frees() const noexcept { return freeCounted - startFrees; }
// Decided at compile time: false whenever the wrappers were left out.
bool ScopedMallocCounter::isCounting() noexcept { return SELVANE_COUNT_MALLOC != 0; }
} // namespace selvane::testing
