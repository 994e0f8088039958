/*
 * Gives the standalone a JACK MIDI input that exists only while the device manager's current
 * device is an open JACK device. libjack's functions are looked up once at run time. Each change
 * the device manager broadcasts runs update, which opens a client with one "midi_in" port or
 * closes it. On JACK's process thread, the port's events are time-stamped and passed through
 * forward to the collector. When the server shuts down, the client is only flagged; the next
 * update closes it and, if a JACK device is open again, opens a fresh one.
 */
#include "JackMidiInput.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>

namespace selvane::standalone
{
namespace
{
// libjack is loaded at run time, as JUCE's JACK back end loads it: the program starts where
// there is none, and the port stays closed.
struct JackLibrary
{
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_get_buffer) portBuffer = nullptr;
    decltype (&::jack_set_process_callback) setProcess = nullptr;
    decltype (&::jack_on_shutdown) onShutdown = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_get_sample_rate) sampleRate = nullptr;
    decltype (&::jack_midi_get_event_count) eventCount = nullptr;
    decltype (&::jack_midi_event_get) eventGet = nullptr;
    decltype (&::jack_set_error_function) setErrorFunction = nullptr;
    decltype (&::jack_set_info_function) setInfoFunction = nullptr;

    // eventGet is looked up last and cleared if any lookup failed, so it alone tells whether all
    // twelve functions are present.
    bool loaded() const noexcept { return eventGet != nullptr; }

    static const JackLibrary& get()
    {
        // Built on the first call and kept for the program's life: a library that failed to load
        // is not looked for again.
        static const JackLibrary library;
        return library;
    }

private:
    JackLibrary()
    {
        // The versioned name is tried first, then the plain one; with neither, every pointer stays
        // null and loaded() is false.
        void* handle = ::dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            handle = ::dlopen ("libjack.so", RTLD_LAZY);
        if (handle == nullptr)
            return;

        bool all = true;
        const auto load = [&] (auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (handle, name));
            all = all && function != nullptr;
        };
        load (clientOpen, "jack_client_open");
        load (clientClose, "jack_client_close");
        load (portRegister, "jack_port_register");
        load (portBuffer, "jack_port_get_buffer");
        load (setProcess, "jack_set_process_callback");
        load (onShutdown, "jack_on_shutdown");
        load (activate, "jack_activate");
        load (sampleRate, "jack_get_sample_rate");
        load (eventCount, "jack_midi_get_event_count");
        load (setErrorFunction, "jack_set_error_function");
        load (setInfoFunction, "jack_set_info_function");
        if (all)
            load (eventGet, "jack_midi_event_get");
        if (! all)
            eventGet = nullptr;
    }
};

void ignoreJackMessage (const char*) {}

// The type name and the open state are both needed: a JACK device that failed to open gets no MIDI
// client either.
bool jackDeviceIsOpen (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == "JACK" && device->isOpen();
}
} // namespace

struct JackMidiInput::Client
{
    const JackLibrary& jack;
    juce::MidiMessageCollector& collector;
    jack_client_t* handle = nullptr;
    jack_port_t* port = nullptr;
    // Holds only until open reads the server's rate, which it clamps to at least 1 so that process
    // never divides by zero.
    double sampleRate = 48000.0;
    // Set on JACK's thread by shutdown and read on the message thread by isOpen and update, hence
    // atomic.
    std::atomic<bool> serverGone { false };

    // Runs on JACK's process thread: reads the port's events and stamps each at its frame.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        void* buffer = self.jack.portBuffer (self.port, frames);
        if (buffer == nullptr)
            return 0;

        // Every event in a block is stamped from the moment the callback ran plus its frame
        // offset: at 48000 Hz, an event at frame 240 gets now + 0.005 s.
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        const auto count = self.jack.eventCount (buffer);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event {};
            // An event eventGet cannot read (non-zero result) is skipped; the rest of the block is
            // still read.
            if (self.jack.eventGet (&event, buffer, i) == 0)
                forward (self.collector, event.buffer, event.size, now + (double) event.time / self.sampleRate);
        }
        return 0;
    }

    // The server went away: JACK forbids calling it from here, so the client is only marked.
    static void shutdown (void* arg) { static_cast<Client*> (arg)->serverGone = true; }
};

JackMidiInput::JackMidiInput (juce::AudioDeviceManager& d, juce::MidiMessageCollector& c, juce::String name)
    : devices (d), collector (c), clientName (std::move (name))
{
    devices.addChangeListener (this);
    update();
}

JackMidiInput::~JackMidiInput()
{
    devices.removeChangeListener (this);
    close();
}

bool JackMidiInput::isOpen() const noexcept { return client != nullptr && ! client->serverGone; }

void JackMidiInput::changeListenerCallback (juce::ChangeBroadcaster*) { update(); }

void JackMidiInput::update()
{
    // A client whose server has gone is closed first, so that a JACK device that is open again
    // gets a new client rather than the dead one.
    if (client != nullptr && client->serverGone)
        close();
    if (jackDeviceIsOpen (devices))
    {
        if (client == nullptr)
            open();
    }
    else
    {
        close();
    }
}

void JackMidiInput::open()
{
    const auto& jack = JackLibrary::get();
    if (! jack.loaded())
        return;

    jack_status_t status {};
    // With no server running, the handle is null and nothing opens until a later update.
    auto* handle = jack.clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (handle == nullptr)
        return;

    // If any step below fails, the unique_ptr frees the Client and client stays null.
    auto opened = std::unique_ptr<Client> (new Client { jack, collector, handle });
    opened->port = jack.portRegister (handle, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
    opened->sampleRate = juce::jmax (1.0, (double) jack.sampleRate (handle));
    if (opened->port == nullptr
        || jack.setProcess (handle, Client::process, opened.get()) != 0)
    {
        jack.clientClose (handle);
        return;
    }
    // Both callbacks get the raw Client pointer, which stays valid because close shuts the handle
    // before freeing it.
    jack.onShutdown (handle, Client::shutdown, opened.get());
    // Room for a few hundred events a block, so that JACK's thread does not grow the queue. The
    // collector's short lock is JUCE's own MIDI input path, shared with the audio callback.
    collector.ensureStorageAllocated (4096);
    // Activation comes last: process may run as soon as it succeeds, so the port, the callbacks
    // and the storage must be ready first.
    if (jack.activate (handle) != 0)
    {
        jack.clientClose (handle);
        return;
    }
    client = std::move (opened);
}

void JackMidiInput::close()
{
    if (client == nullptr)
        return;
    // Closing waits for the process callback to return, so the collector is not touched after.
    client->jack.clientClose (client->handle);
    client = nullptr;
}

void JackMidiInput::quietenJackMessages()
{
    if (const auto& jack = JackLibrary::get(); jack.loaded())
    {
        jack.setErrorFunction (ignoreJackMessage);
        jack.setInfoFunction (ignoreJackMessage);
    }
}

void JackMidiInput::forward (juce::MidiMessageCollector& collector, const unsigned char* data, size_t size, double timeStamp)
{
    if (data == nullptr || size == 0 || size > 3)
        return;
    const auto status = data[0];
    // Data bytes and all system messages (0xf0 and above) are dropped here.
    if (status < 0x80 || status >= 0xf0)
        return;
    // A channel message's length follows from its status; a short or long event is damaged.
    const auto expected = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2u : 3u;
    if (size != expected)
        return;
    // A status byte among the data bytes marks a damaged event.
    for (size_t i = 1; i < size; ++i)
        if (data[i] >= 0x80)
            return;
    collector.addMessageToQueue (juce::MidiMessage (data, (int) size, timeStamp));
}
} // namespace selvane::standalone
