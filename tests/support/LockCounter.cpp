#include "support/LockCounter.h"
#include "support/CountedCalls.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#if defined(__SANITIZE_THREAD__)
 #define SELVANE_COUNT_LOCKS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define SELVANE_COUNT_LOCKS 0
 #endif
#endif
#ifndef SELVANE_COUNT_LOCKS
 #define SELVANE_COUNT_LOCKS 1
#endif

namespace
{
thread_local bool lockArmed = false;
thread_local std::size_t lockCounted = 0;
} // namespace

#if SELVANE_COUNT_LOCKS
// glibc's own function, found behind this one; the executable exports this one (see the link
// options of the test target), so calls from plug-in bundles come here first.
namespace
{
using LockFunction = int (*) (pthread_mutex_t*);

LockFunction realLock() noexcept
{
    static std::atomic<LockFunction> real { nullptr };
    auto f = real.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        real.store (f, std::memory_order_release);
    }
    return f;
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (lockArmed && selvane::testing::countsOnAudioThread (selvane::testing::CountedCall::lock, __builtin_return_address (0)))
        ++lockCounted;
    return realLock() (mutex);
}
#endif

namespace selvane::testing
{
ScopedLockCounter::ScopedLockCounter() : startCount (lockCounted), wasArmed (lockArmed) { lockArmed = true; }
ScopedLockCounter::~ScopedLockCounter() { lockArmed = wasArmed; }
std::size_t ScopedLockCounter::count() const noexcept { return lockCounted - startCount; }
bool ScopedLockCounter::isCounting() noexcept { return SELVANE_COUNT_LOCKS != 0; }
} // namespace selvane::testing
