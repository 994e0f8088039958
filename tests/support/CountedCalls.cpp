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

void trace (CountedCall kind, bool counted)
{
    void* frames[32];
    const int depth = backtrace (frames, 32);
    const char* what = kind == CountedCall::lock           ? "--- lock on the audio thread\n"
                       : kind == CountedCall::deallocation ? "--- deallocation on the audio thread\n"
                                                           : "--- allocation on the audio thread\n";
    if (! counted)
        what = kind == CountedCall::deallocation ? "--- deallocation on the audio thread, not the plug-in's\n"
                                                 : "--- allocation on the audio thread, not the plug-in's\n";
    (void) ! write (2, what, std::strlen (what));
    backtrace_symbols_fd (frames, depth, 2);
}
} // namespace

void setCountedCallFilter (CountedCallFilter filter) noexcept { installedFilter = filter; }

bool countsOnAudioThread (CountedCall kind, void* caller) noexcept
{
    static const char* const tracing = std::getenv ("SELVANE_TRACE_AUDIO_THREAD");
    // "all" shows the heap calls a filter leaves to the host as well: what a validator that
    // counts every call on its audio thread would report.
    static const bool tracingHost = tracing != nullptr && std::strcmp (tracing, "all") == 0;
    // What the filter and the tracer do themselves (a first backtrace loads a library) is theirs.
    thread_local bool inside = false;
    if (inside)
        return false;
    inside = true;
    const auto filter = installedFilter.load();
    const bool counts = filter == nullptr || filter (kind, caller);
    if ((counts && tracing != nullptr) || (! counts && tracingHost && kind != CountedCall::lock))
        trace (kind, counts);
    inside = false;
    return counts;
}
} // namespace selvane::testing
