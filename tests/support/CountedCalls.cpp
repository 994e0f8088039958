#include "support/CountedCalls.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace selvane::testing
{
namespace
{
std::atomic<CountedCallFilter> installedFilter { nullptr };

void trace (CountedCall kind)
{
    void* frames[32];
    const int depth = backtrace (frames, 32);
    const char* what = kind == CountedCall::lock           ? "--- lock on the audio thread\n"
                       : kind == CountedCall::deallocation ? "--- deallocation on the audio thread\n"
                                                           : "--- allocation on the audio thread\n";
    (void) ! write (2, what, std::strlen (what));
    backtrace_symbols_fd (frames, depth, 2);
}
} // namespace

void setCountedCallFilter (CountedCallFilter filter) noexcept { installedFilter = filter; }

bool countsOnAudioThread (CountedCall kind, void* caller) noexcept
{
    static const bool tracing = std::getenv ("SELVANE_TRACE_AUDIO_THREAD") != nullptr;
    // What the filter and the tracer do themselves (a first backtrace loads a library) is theirs.
    thread_local bool inside = false;
    if (inside)
        return false;
    inside = true;
    const auto filter = installedFilter.load();
    const bool counts = filter == nullptr || filter (kind, caller);
    if (counts && tracing)
        trace (kind);
    inside = false;
    return counts;
}
} // namespace selvane::testing
