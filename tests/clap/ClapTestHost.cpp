/*
 * Implements the test host declared in the header: loading a plug-in library through dlopen and
 * its CLAP entry, event lists and memory streams that hand the plug-in C callback tables, and the
 * host with its extension tables and main-loop pump. Each callback is a captureless lambda that
 * finds its C++ object through the table's `ctx` or the host's `host_data`, both set to `this` in
 * the constructor, so these objects must stay at one address while the plug-in holds their tables.
 * A `TestHost` is driven in the order `load`, optionally `activate`, then `process` and `pump`
 * calls, and `unload`, which the destructor also runs.
 */
#include "ClapTestHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace selvane::testing
{
namespace
{
int64_t nowMs()
{
    using namespace std::chrono;
    // The steady clock never goes backwards, so timer due times computed from it stay ordered even
    // if the wall clock changes.
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

// Every host callback gets back the `clap_host_t` embedded in a `TestHost`, whose `host_data` the
// constructor sets to that `TestHost`.
TestHost& hostOf (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }

// Whether the calling thread is inside a host call in the audio role. Per thread, so the main
// thread stays the main thread while another thread processes.
thread_local bool inAudioRole = false;

// Marks the calling thread as being in the audio role for the scope of one call into the plug-in,
// which is what the thread-check extension reports.
struct AudioRole
{
    AudioRole() { inAudioRole = true; }
    ~AudioRole() { inAudioRole = false; }
};
} // namespace

//==============================================================================
ClapLibrary::ClapLibrary (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
    // rather than later in a test; RTLD_LOCAL keeps its symbols from being used to resolve other
    // libraries.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        loadError = dlerror();
        return;
    }
    // A CLAP library exports its entry structure under the symbol name clap_entry.
    entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entryPoint == nullptr)
        loadError = "no clap_entry";
    else if (! entryPoint->init (path.c_str()))
    {
        loadError = "entry init refused";
        // Clearing the entry after a refused init keeps the destructor from calling deinit and
        // makes `factory()` return null.
        entryPoint = nullptr;
    }
}

ClapLibrary::~ClapLibrary()
{
    // Deinit runs before dlclose because the entry's code lives inside the library being closed.
    if (entryPoint != nullptr)
        entryPoint->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_factory_t* ClapLibrary::factory() const noexcept
{
    return entryPoint != nullptr ? static_cast<const clap_plugin_factory_t*> (entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID))
                                 : nullptr;
}

//==============================================================================
InputEvents::InputEvents()
{
    // The size and get callbacks reach `storage` through `ctx`, so events added after the list was
    // handed out are still seen.
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l) -> uint32_t {
        return static_cast<uint32_t> (static_cast<const InputEvents*> (l->ctx)->storage.size());
    };
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t* {
        const auto& s = static_cast<const InputEvents*> (l->ctx)->storage;
        // An index past the end yields null instead of reading outside the storage.
        return index < s.size() ? reinterpret_cast<const clap_event_header_t*> (s[index].data()) : nullptr;
    };
}

void InputEvents::raw (const void* event, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (event);
    // Each event is copied into its own byte vector, so the caller's event may be a temporary.
    storage.emplace_back (bytes, bytes + size);
}

void InputEvents::note (uint16_t type, uint32_t time, int key, int channel, int port, double velocity)
{
    clap_event_note_t e {};
    // Header fields in order: total size, sample time, event space, type, and no flags.
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    e.note_id = -1;
    e.port_index = static_cast<int16_t> (port);
    e.channel = static_cast<int16_t> (channel);
    e.key = static_cast<int16_t> (key);
    e.velocity = velocity;
    raw (&e, sizeof (e));
}

void InputEvents::noteOn (uint32_t time, int key, double velocity, int channel, int port)
{
    note (CLAP_EVENT_NOTE_ON, time, key, channel, port, velocity);
}

void InputEvents::noteOff (uint32_t time, int key, int channel, int port)
{
    note (CLAP_EVENT_NOTE_OFF, time, key, channel, port, 0.0);
}

void InputEvents::param (uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    e.note_id = -1;
    // -1 for port, channel and key addresses the parameter as a whole rather than one note or
    // channel.
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    raw (&e, sizeof (e));
}

void InputEvents::midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, int port)
{
    clap_event_midi_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    e.port_index = static_cast<uint16_t> (port);
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    raw (&e, sizeof (e));
}

//==============================================================================
OutputEvents::OutputEvents (size_t capacityToUse) : capacity (capacityToUse)
{
    // The reservation is capped so the default capacity of 100000 allocates room for only 1024
    // events up front.
    events.reserve (std::min<size_t> (capacity, 1024));
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e) {
        auto& self = *static_cast<OutputEvents*> (l->ctx);
        // A null event or a full list makes try_push return false, which is how the plug-in learns
        // its output was refused.
        if (e == nullptr || self.events.size() >= self.capacity)
            return false;
        // Only type and flags are kept for every event; the parameter id is filled for value and
        // gesture events and the value only for value events, others keeping CLAP_INVALID_ID and
        // 0.0.
        Event recorded { e->type, e->flags, CLAP_INVALID_ID, 0.0 };
        if (e->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
            recorded.paramId = v->param_id;
            recorded.value = v->value;
        }
        else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
            recorded.paramId = reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id;
        self.events.push_back (recorded);
        return true;
    };
}

//==============================================================================
MemoryInStream::MemoryInStream (std::vector<uint8_t> bytes, size_t pieceSize, int64_t failAfterBytes)
    : data (std::move (bytes)), piece (pieceSize), failAfter (failAfterBytes)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<MemoryInStream*> (s->ctx);
        // The failure test uses the read position before this call, so failAfter 0 fails on the
        // first read and failAfter N fails once N bytes have been handed over.
        if (self.failAfter >= 0 && static_cast<int64_t> (self.position) >= self.failAfter)
            return -1;
        // Each read returns at most one piece; for 20 bytes with a piece of 7, successive reads
        // return 7, 7, 6 and then 0 at the end.
        const size_t n = std::min<size_t> ({ static_cast<size_t> (size), self.piece, self.data.size() - self.position });
        if (n > 0)
            std::memcpy (buffer, self.data.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t> (n);
    };
}

MemoryOutStream::MemoryOutStream (size_t pieceSize, int64_t failAfterBytes) : piece (pieceSize), failAfter (failAfterBytes)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<MemoryOutStream*> (s->ctx);
        // With piece 64 and failAfter 128, two writes of 64 bytes succeed and the third returns
        // -1.
        if (self.failAfter >= 0 && static_cast<int64_t> (self.data.size()) >= self.failAfter)
            return -1;
        // A write accepts at most one piece and reports the shorter count, leaving the plug-in to
        // write the rest in later calls.
        const size_t n = std::min<size_t> (static_cast<size_t> (size), self.piece);
        const auto* bytes = static_cast<const uint8_t*> (buffer);
        self.data.insert (self.data.end(), bytes, bytes + n);
        return static_cast<int64_t> (n);
    };
}

//==============================================================================
TestHost::TestHost (Offers o) : offers (o), mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    // Host callbacks recover this object from `host_data` through `hostOf`.
    host.host_data = this;
    host.name = "Selvane test host";
    host.vendor = "Orrimat";
    host.url = "";
    host.version = "1";
    host.get_extension = getExtension;
    recorder.hostsThisThread();
    host.request_restart = [] (const clap_host_t* h) {
        hostOf (h).recorder.note ("request_restart");
        ++hostOf (h).restarts;
    };
    host.request_process = [] (const clap_host_t* h) { hostOf (h).recorder.note ("request_process"); };
    host.request_callback = [] (const clap_host_t* h) {
        hostOf (h).recorder.note ("request_callback");
        ++hostOf (h).callbacks;
        hostOf (h).callbackPending = true;
    };
    // The track name is copied into the fixed-size name array of the track info handed out by the
    // track-info extension.
    std::strcpy (track.name, "Bass");
    track.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
    track.color = { 255, 200, 40, 10 };
}

TestHost::~TestHost() { unload(); }

const void* TestHost::getExtension (const clap_host_t* h, const char* id)
{
    auto& self = hostOf (h);
    const auto& o = self.offers;

    // These tables are static and shared by every `TestHost`; each callback reaches its own host's
    // state through `hostOf`, so sharing them is harmless.
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* x) {
            auto& s = hostOf (x);
            // The main thread is the one that constructed the host, and only while it is not
            // inside an audio-role call.
            return std::this_thread::get_id() == s.mainThread && ! inAudioRole;
        },
        [] (const clap_host_t*) { return inAudioRole; },
    };
    static const clap_host_params_t params {
        [] (const clap_host_t* x, clap_param_rescan_flags flags) {
            hostOf (x).recorder.note ("params.rescan");
            ++hostOf (x).rescans;
            hostOf (x).lastRescanFlags = flags;
        },
        [] (const clap_host_t* x, clap_id, clap_param_clear_flags) { hostOf (x).recorder.note ("params.clear"); },
        [] (const clap_host_t* x) {
            hostOf (x).recorder.note ("params.request_flush");
            ++hostOf (x).flushRequests;
        },
    };
    static const clap_host_state_t state { [] (const clap_host_t* x) {
        hostOf (x).recorder.note ("state.mark_dirty");
        ++hostOf (x).dirtyMarks;
    } };
    static const clap_host_latency_t latency { [] (const clap_host_t* x) {
        hostOf (x).recorder.note ("latency.changed");
        ++hostOf (x).latencyChanges;
    } };
    static const clap_host_gui_t gui {
        [] (const clap_host_t* x) { hostOf (x).recorder.note ("gui.resize_hints_changed"); },
        [] (const clap_host_t* x, uint32_t, uint32_t) {
            hostOf (x).recorder.note ("gui.request_resize");
            ++hostOf (x).resizeRequests;
            return ! hostOf (x).refuseResize;
        },
        [] (const clap_host_t* x) {
            hostOf (x).recorder.note ("gui.request_show");
            return false;
        },
        [] (const clap_host_t* x) {
            hostOf (x).recorder.note ("gui.request_hide");
            return false;
        },
        [] (const clap_host_t* x, bool) { hostOf (x).recorder.note ("gui.closed"); },
    };
    static const clap_host_timer_support_t timers {
        [] (const clap_host_t* x, uint32_t period, clap_id* timerId) {
            auto& s = hostOf (x);
            s.recorder.note ("timer.register");
            if (timerId == nullptr)
                return false;
            *timerId = s.nextTimerId++;
            // The repeat interval is at least 1 ms, but the first due time uses the period as
            // given, so a period of 0 is due on the next pump pass.
            s.timers[*timerId] = std::max<uint32_t> (period, 1);
            s.timerDue[*timerId] = nowMs() + period;
            return true;
        },
        [] (const clap_host_t* x, clap_id timerId) {
            auto& s = hostOf (x);
            s.recorder.note ("timer.unregister");
            s.timerDue.erase (timerId);
            // Unregistering reports true only if that id had been registered.
            return s.timers.erase (timerId) > 0;
        },
    };
    static const clap_host_posix_fd_support_t fds {
        [] (const clap_host_t* x, int fd, clap_posix_fd_flags_t flags) {
            hostOf (x).recorder.note ("fd.register");
            // Registering an already watched descriptor just replaces its flags, the same as
            // modify.
            hostOf (x).watchedFds[fd] = flags;
            return true;
        },
        [] (const clap_host_t* x, int fd, clap_posix_fd_flags_t flags) {
            hostOf (x).recorder.note ("fd.modify");
            hostOf (x).watchedFds[fd] = flags;
            return true;
        },
        [] (const clap_host_t* x, int fd) {
            hostOf (x).recorder.note ("fd.unregister");
            return hostOf (x).watchedFds.erase (fd) > 0;
        },
    };
    static const clap_host_track_info_t tracks {
        [] (const clap_host_t* x, clap_track_info_t* info) {
            if (info == nullptr)
                return false;
            *info = hostOf (x).track;
            return true;
        },
    };

    // An extension left out in `Offers`, or an unknown id, returns null as a host without it
    // would.
    if (id == nullptr)
        return nullptr;
    const std::string name (id);
    if (name == CLAP_EXT_THREAD_CHECK && o.threadCheck)
        return &threadCheck;
    if (name == CLAP_EXT_PARAMS && o.params)
        return &params;
    if (name == CLAP_EXT_STATE && o.state)
        return &state;
    if (name == CLAP_EXT_LATENCY && o.latency)
        return &latency;
    if (name == CLAP_EXT_GUI && o.gui)
        return &gui;
    if (name == CLAP_EXT_TIMER_SUPPORT && o.timers)
        return &timers;
    if (name == CLAP_EXT_POSIX_FD_SUPPORT && o.fds)
        return &fds;
    if (name == CLAP_EXT_TRACK_INFO && o.trackInfo)
        return &tracks;
    return nullptr;
}

const clap_plugin_t* TestHost::load (const clap_plugin_factory_t& factory, const char* id)
{
    // Any earlier plug-in is deactivated and destroyed first, so one host holds at most one
    // instance.
    unload();
    instance = factory.create_plugin (&factory, &host, id);
    if (instance == nullptr)
        return nullptr;
    // A plug-in whose init fails is destroyed here and null is returned, leaving the host with no
    // instance.
    if (! instance->init (instance))
    {
        instance->destroy (instance);
        instance = nullptr;
    }
    return instance;
}

void TestHost::unload()
{
    if (instance == nullptr)
        return;
    // The plug-in is deactivated before destroy, and the host's timers and descriptors are cleared
    // so a later plug-in cannot be served the previous one's registrations.
    deactivate();
    instance->destroy (instance);
    instance = nullptr;
    timers.clear();
    timerDue.clear();
    watchedFds.clear();
}

bool TestHost::activate (double sampleRate, uint32_t maxFrames)
{
    if (instance == nullptr || active)
        return false;
    {
        const auto call = recorder.call ("activate");
        // The minimum frame count passed is 1, the maximum the caller's `maxFrames`.
        active = instance->activate (instance, sampleRate, 1, maxFrames);
    }
    if (active)
    {
        // The host's own buffers are ready before the first block, as in a real host.
        left.reserve (std::max<size_t> (maxFrames, 8192));
        right.reserve (std::max<size_t> (maxFrames, 8192));
        // start_processing runs in the audio role, as a host calls it from its audio thread.
        const AudioRole role;
        const auto call = recorder.call ("start_processing");
        instance->start_processing (instance);
    }
    return active;
}

void TestHost::deactivate()
{
    if (instance == nullptr || ! active)
        return;
    {
        // stop_processing is also an audio-role call, and it comes before deactivate, which is
        // made from the main thread.
        const AudioRole role;
        const auto call = recorder.call ("stop_processing");
        instance->stop_processing (instance);
    }
    const auto call = recorder.call ("deactivate");
    instance->deactivate (instance);
    active = false;
}

clap_process_status TestHost::process (uint32_t frames, const InputEvents* in, OutputEvents* out,
                                       const clap_event_transport_t* transport)
{
    // A value no plug-in writes by chance: untouched samples show up as this.
    constexpr float untouched = 12345.0f;
    // Both channels are refilled with the marker every block, so a sample the plug-in did not
    // write in this block reads as 12345.
    left.assign (frames, untouched);
    right.assign (frames, untouched);
    float* channels[2] { left.data(), right.data() };
    clap_audio_buffer_t output {};
    output.data32 = channels;
    output.channel_count = 2;

    clap_process_t p {};
    // A steady time of -1 tells the plug-in no sample-accurate timeline is available.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = transport;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = (in != nullptr ? in : &noEvents)->get();
    // Without a caller's list, output goes to `discarded`, which is emptied after every block, so
    // its 1024-event limit applies per block.
    p.out_events = (out != nullptr ? out : &discarded)->get();

    clap_process_status status;
    {
        const AudioRole role;
        const auto call = recorder.call ("process");
        status = instance->process (instance, &p);
    }
    discarded.events.clear();
    return status;
}

void TestHost::pump (int milliseconds)
{
    // The do-while runs at least one pass even for 0 ms, so a pending callback or due timer is
    // always served.
    const auto end = nowMs() + milliseconds;
    const auto* fdExt = extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    const auto* timerExt = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    do
    {
        std::vector<pollfd> polled;
        for (const auto& [fd, flags] : watchedFds)
            polled.push_back ({ fd, static_cast<short> (((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0)
                                                        | ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)), 0 });
        if (! polled.empty())
            poll (polled.data(), polled.size(), 2);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        for (const auto& p : polled)
            if (p.revents != 0 && fdExt != nullptr && instance != nullptr && watchedFds.count (p.fd) > 0)
                fdExt->on_fd (instance, p.fd,
                              ((p.revents & POLLIN) != 0 ? uint32_t (CLAP_POSIX_FD_READ) : 0u)
                                  | ((p.revents & POLLOUT) != 0 ? uint32_t (CLAP_POSIX_FD_WRITE) : 0u)
                                  | ((p.revents & (POLLERR | POLLHUP)) != 0 ? uint32_t (CLAP_POSIX_FD_ERROR) : 0u));

        const auto now = nowMs();
        // Timers are iterated over a copy, because on_timer may register or unregister timers and
        // so change `timerDue`.
        const auto dueTimers = timerDue;
        for (const auto& [id, due] : dueTimers)
            if (now >= due && timers.count (id) > 0 && timerExt != nullptr && instance != nullptr)
            {
                // The next due time is counted from now and set before the call: a 10 ms timer due
                // at 100 but served at 103 is next due at 113, and missed periods are not
                // replayed.
                timerDue[id] = now + timers[id];
                timerExt->on_timer (instance, id);
            }

        // The flag is cleared before on_main_thread runs, so a request made from inside that call
        // is served on the next pass.
        if (callbackPending.exchange (false) && instance != nullptr)
            instance->on_main_thread (instance);
    } while (nowMs() < end);
}
} // namespace selvane::testing
