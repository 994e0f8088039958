// The host's callbacks as the plug-in uses them: looked up once, checked before every call, and
// main-thread-only ones never made from another thread.
#pragma once

#include "ClapExtensions.h"

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <atomic>
#include <thread>

namespace selvane::clap
{
class HostContext
{
public:
    explicit HostContext (const clap_host_t* hostToUse) noexcept : host (hostToUse) {}

    // Looks up the host's extensions and takes the calling thread as the main thread
    // (plug-in init runs there).
    void attach() noexcept;

    const clap_host_t* get() const noexcept { return host; }
    const clap_host_timer_support_t* timerSupport() const noexcept { return timers; }
    const clap_host_posix_fd_support_t* fdSupport() const noexcept { return fds; }

    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;
    // The audio thread is whichever thread runs process; hosts without thread-check
    // are judged by that.
    void noteAudioThread() noexcept { audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed); }

    // [thread-safe]
    void requestCallback() const noexcept;
    void requestRestart() const noexcept;
    // False when the host refuses; a host without the GUI extension cannot refuse.
    bool requestResize (uint32_t width, uint32_t height) const noexcept;
    // [any thread but audio]
    void requestFlush() const noexcept;
    // [main thread]: ignored elsewhere, callers defer through requestCallback.
    void rescanParameters (clap_param_rescan_flags flags) const noexcept;
    void markStateDirty() const noexcept;
    void latencyChanged() const noexcept;
    bool trackInfo (clap_track_info_t& info) const noexcept;

private:
    template <typename Extension>
    const Extension* find (const char* id) const noexcept;

    const clap_host_t* host = nullptr;
    const clap_host_thread_check_t* threadCheck = nullptr;
    const clap_host_params_t* params = nullptr;
    const clap_host_state_t* state = nullptr;
    const clap_host_latency_t* latency = nullptr;
    const clap_host_gui_t* gui = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    const clap_host_track_info_t* tracks = nullptr;
    std::thread::id mainThread {};
    std::atomic<std::thread::id> audioThread {};
};
} // namespace selvane::clap
