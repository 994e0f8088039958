/*
 * Wraps the host pointer given at construction. attach must run first: it looks up each extension
 * table once and keeps a table only when the functions the plug-in calls are present, so the
 * request methods do nothing until then. Each request then checks its table and function pointer
 * before calling, so a host that offers less simply gets fewer calls. Thread questions go to the
 * host's thread-check extension when it exists; otherwise they compare against the thread that ran
 * attach and the thread last recorded by noteAudioThread.
 */
#include "HostContext.h"

namespace selvane::clap
{
// Null when there is no host or no get_extension; the cast assumes the table behind id has
// Extension's layout.
template <typename Extension>
const Extension* HostContext::find (const char* id) const noexcept
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}

void HostContext::attach() noexcept
{
    mainThread = std::this_thread::get_id();
    threadCheck = find<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);
    params = find<clap_host_params_t> (CLAP_EXT_PARAMS);
    state = find<clap_host_state_t> (CLAP_EXT_STATE);
    latency = find<clap_host_latency_t> (CLAP_EXT_LATENCY);
    gui = find<clap_host_gui_t> (CLAP_EXT_GUI);
    timers = find<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    fds = find<clap_host_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    tracks = find<clap_host_track_info_t> (CLAP_EXT_TRACK_INFO);
    // The final track-info id wins; the draft id is asked for only when the host does not answer
    // to the final one.
    if (tracks == nullptr)
        tracks = find<clap_host_track_info_t> (CLAP_EXT_TRACK_INFO_COMPAT);

    // A table with holes is treated as absent, so no call below can reach a null pointer.
    if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
        timers = nullptr;
    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;
    if (threadCheck != nullptr && (threadCheck->is_main_thread == nullptr || threadCheck->is_audio_thread == nullptr))
        threadCheck = nullptr;
}

bool HostContext::isMainThread() const noexcept
{
    if (threadCheck != nullptr)
        return threadCheck->is_main_thread (host);
    // Before attach, mainThread holds a default id, which equals no running thread, so this
    // answers false.
    return std::this_thread::get_id() == mainThread;
}

bool HostContext::isAudioThread() const noexcept
{
    if (threadCheck != nullptr)
        return threadCheck->is_audio_thread (host);
    // Until process has called noteAudioThread, audioThread holds the default id, so this answers
    // false.
    return std::this_thread::get_id() == audioThread.load (std::memory_order_relaxed);
}

void HostContext::requestCallback() const noexcept
{
    if (host != nullptr && host->request_callback != nullptr)
        host->request_callback (host);
}

void HostContext::requestRestart() const noexcept
{
    if (host != nullptr && host->request_restart != nullptr)
        host->request_restart (host);
}

bool HostContext::requestResize (uint32_t width, uint32_t height) const noexcept
{
    // A missing GUI extension or request_resize counts as agreement, so the caller keeps the size
    // it asked for.
    if (gui == nullptr || gui->request_resize == nullptr)
        return true;
    return gui->request_resize (host, width, height);
}

void HostContext::requestFlush() const noexcept
{
    if (params != nullptr && params->request_flush != nullptr && ! isAudioThread())
        params->request_flush (host);
}

void HostContext::rescanParameters (clap_param_rescan_flags flags) const noexcept
{
    if (params != nullptr && params->rescan != nullptr && isMainThread())
        params->rescan (host, flags);
}

void HostContext::markStateDirty() const noexcept
{
    if (state != nullptr && state->mark_dirty != nullptr && isMainThread())
        state->mark_dirty (host);
}

void HostContext::latencyChanged() const noexcept
{
    if (latency != nullptr && latency->changed != nullptr && isMainThread())
        latency->changed (host);
}

bool HostContext::trackInfo (clap_track_info_t& info) const noexcept
{
    if (tracks == nullptr || tracks->get == nullptr || ! isMainThread())
        return false;
    // Cleared first so fields the host leaves unset read as zero, flags included, and no HAS bit
    // appears that the host did not set.
    info = {};
    return tracks->get (host, &info);
}
} // namespace selvane::clap
