// A small CLAP host for tests: loads a plug-in library, offers the host extensions a real host
// offers (each can be left out), pumps timers and file descriptors on the calling thread as the
// host's main loop, and records what the plug-in asked of it, and what it called back while the
// host was inside a call into it (`recorder`).
#pragma once

#include "ClapExtensions.h"
#include "support/HostCallRecorder.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace selvane::testing
{
// A dlopen'ed plug-in library with its entry initialised.
class ClapLibrary
{
public:
    explicit ClapLibrary (const std::string& path);
    ~ClapLibrary();
    ClapLibrary (const ClapLibrary&) = delete;
    ClapLibrary& operator= (const ClapLibrary&) = delete;

    const clap_plugin_entry_t* entry() const noexcept { return entryPoint; }
    const clap_plugin_factory_t* factory() const noexcept;
    const std::string& error() const noexcept { return loadError; }

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    std::string loadError;
};

// Events handed to the plug-in, in the order added (sorted by time by the caller).
class InputEvents
{
public:
    InputEvents();
    void noteOn (uint32_t time, int key, double velocity = 0.8, int channel = 0, int port = 0);
    void noteOff (uint32_t time, int key, int channel = 0, int port = 0);
    void note (uint16_t type, uint32_t time, int key, int channel, int port, double velocity);
    void param (uint32_t time, clap_id id, double value);
    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, int port = 0);
    void raw (const void* event, size_t size);
    void clear() { storage.clear(); }
    const clap_input_events_t* get() const noexcept { return &list; }

private:
    std::vector<std::vector<uint8_t>> storage;
    clap_input_events_t list {};
};

// Events the plug-in sends back; try_push fails once `capacity` events are held.
class OutputEvents
{
public:
    explicit OutputEvents (size_t capacity = 100000);
    struct Event
    {
        uint16_t type;
        uint32_t flags;
        clap_id paramId;
        double value;
    };
    std::vector<Event> events;
    const clap_output_events_t* get() const noexcept { return &list; }

private:
    size_t capacity;
    clap_output_events_t list {};
};

class TestHost
{
public:
    struct Offers
    {
        bool threadCheck = true, params = true, state = true, latency = true, gui = true, timers = true,
             fds = true, trackInfo = true;
    };

    explicit TestHost (Offers offers);
    TestHost() : TestHost (Offers {}) {}
    ~TestHost();

    const clap_host_t* clapHost() const noexcept { return &host; }

    // Creates and initialises the plug-in; null when either step fails.
    const clap_plugin_t* load (const clap_plugin_factory_t& factory, const char* id = "com.orrimat.selvane");
    // Deactivates when needed and destroys the plug-in.
    void unload();
    const clap_plugin_t* plugin() const noexcept { return instance; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return instance != nullptr ? static_cast<const Extension*> (instance->get_extension (instance, id)) : nullptr;
    }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();

    // One block in the host's audio-thread role, on whichever thread calls it; outputs are stereo and cleared to a marker first.
    clap_process_status process (uint32_t frames, const InputEvents* in = nullptr, OutputEvents* out = nullptr,
                                 const clap_event_transport_t* transport = nullptr);
    std::vector<float> left, right;

    // Runs the host's main loop for a while: timers, watched descriptors and callbacks.
    void pump (int milliseconds);

    // What the plug-in asked for.
    std::atomic<int> rescans { 0 }, flushRequests { 0 }, dirtyMarks { 0 }, latencyChanges { 0 }, restarts { 0 },
        callbacks { 0 }, resizeRequests { 0 };
    std::atomic<uint32_t> lastRescanFlags { 0 };
    // Activation, processing and their starts and stops are recorded calls; a test opens others
    // (`recorder.call ("state.load")`). Every host callback but the queries is noted.
    HostCallRecorder recorder;
    std::map<int, uint32_t> watchedFds;
    std::map<clap_id, uint32_t> timers;
    bool refuseResize = false;
    clap_track_info_t track {};

private:
    static const void* getExtension (const clap_host_t*, const char* id);

    Offers offers;
    clap_host_t host {};
    const clap_plugin_t* instance = nullptr;
    bool active = false;
    std::thread::id mainThread;
    std::atomic<bool> callbackPending { false };
    clap_id nextTimerId = 1;
    std::map<clap_id, int64_t> timerDue;
    InputEvents noEvents;
    OutputEvents discarded { 1024 };
};

// Reads from memory in small pieces, or fails, as a host's stream might.
struct MemoryInStream
{
    explicit MemoryInStream (std::vector<uint8_t> bytes, size_t pieceSize = 1 << 20, int64_t failAfter = -1);
    std::vector<uint8_t> data;
    size_t position = 0, piece;
    int64_t failAfter;
    clap_istream_t stream {};
};

struct MemoryOutStream
{
    explicit MemoryOutStream (size_t pieceSize = 1 << 20, int64_t failAfter = -1);
    std::vector<uint8_t> data;
    size_t piece;
    int64_t failAfter;
    clap_ostream_t stream {};
};
} // namespace selvane::testing
