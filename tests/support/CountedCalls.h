// What the audio-thread counters share: a test may install a filter that decides whether a call
// they saw on an armed thread counts (a host-side call, say, is the host's business), and with
// SELVANE_TRACE_AUDIO_THREAD set in the environment every counted call prints its call stack
// (set to "all", the heap calls the filter leaves to the host print theirs too).
#pragma once

namespace selvane::testing
{
enum class CountedCall
{
    allocation,
    deallocation, // a hosted plug-in frees on the audio thread as surely as it allocates there
    lock
};

// `caller` is the address the counted function returns to.
using CountedCallFilter = bool (*) (CountedCall kind, void* caller);
void setCountedCallFilter (CountedCallFilter filter) noexcept;

// Called by the counters on an armed thread: true when the call counts.
bool countsOnAudioThread (CountedCall kind, void* caller) noexcept;
} // namespace selvane::testing
