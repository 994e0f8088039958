#include "JackDevice.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

namespace selvane::standalone
{
namespace
{
// libjack is loaded at run time: the program starts where there is none, and offers no JACK
// devices there.
struct JackLibrary
{
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_get_buffer) portBuffer = nullptr;
    decltype (&::jack_port_name) portName = nullptr;
    decltype (&::jack_set_process_callback) setProcess = nullptr;
    decltype (&::jack_on_shutdown) onShutdown = nullptr;
    decltype (&::jack_get_sample_rate) sampleRate = nullptr;
    decltype (&::jack_get_buffer_size) bufferSize = nullptr;
    decltype (&::jack_get_ports) getPorts = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_port_get_connections) portConnections = nullptr;
    decltype (&::jack_port_by_name) portByName = nullptr;
    decltype (&::jack_port_type) portType = nullptr;
    decltype (&::jack_port_flags) portFlags = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_midi_get_event_count) eventCount = nullptr;
    decltype (&::jack_midi_event_get) eventGet = nullptr;
    decltype (&::jack_set_error_function) setErrorFunction = nullptr;
    decltype (&::jack_set_info_function) setInfoFunction = nullptr;

    bool loaded() const noexcept { return complete; }

    static const JackLibrary& get()
    {
        static const JackLibrary library;
        return library;
    }

private:
    bool complete = false;

    JackLibrary()
    {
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
        load (activate, "jack_activate");
        load (deactivate, "jack_deactivate");
        load (portRegister, "jack_port_register");
        load (portBuffer, "jack_port_get_buffer");
        load (portName, "jack_port_name");
        load (setProcess, "jack_set_process_callback");
        load (onShutdown, "jack_on_shutdown");
        load (sampleRate, "jack_get_sample_rate");
        load (bufferSize, "jack_get_buffer_size");
        load (getPorts, "jack_get_ports");
        load (connect, "jack_connect");
        load (portConnections, "jack_port_get_connections");
        load (portByName, "jack_port_by_name");
        load (portType, "jack_port_type");
        load (portFlags, "jack_port_flags");
        load (free, "jack_free");
        load (eventCount, "jack_midi_get_event_count");
        load (eventGet, "jack_midi_event_get");
        load (setErrorFunction, "jack_set_error_function");
        load (setInfoFunction, "jack_set_info_function");
        complete = all;
    }
};

const char* const kNoLibrary = "libjack is not installed";

void ignoreJackMessage (const char*) {}

// Why the server would not take a client, from what jack_client_open reported.
juce::String refusalText (jack_status_t status, const juce::String& name)
{
    if ((status & (JackServerFailed | JackServerError)) != 0)
        return "No JACK server answers (is it running?)";
    if ((status & JackVersionError) != 0)
        return "The JACK server speaks another protocol version than this program's libjack";
    if ((status & JackInitFailure) != 0)
        return "The JACK server could not take the client \"" + name + "\" (too many clients?)";
    if ((status & (JackInvalidOption | JackNameNotUnique)) != 0)
        return "The JACK server refused the client name \"" + name + "\"";
    return "The JACK server refused the client \"" + name + "\"";
}

// libjack can fail to open a client while another process opens one at the same moment, even on
// another server: where a failure may be that, the open is tried again a few times.
jack_client_t* openClient (const JackLibrary& jack, const juce::String& name, int attempts, jack_status_t& status)
{
    for (int attempt = 1;; ++attempt)
    {
        status = {};
        if (auto* client = jack.clientOpen (name.toRawUTF8(), JackNoStartServer, &status))
            return client;
        if (attempt >= attempts)
            return nullptr;
        juce::Thread::sleep (30);
    }
}

// The full names of one client's audio ports with these flags, in the server's order.
juce::StringArray audioPortsOf (const JackLibrary& jack, jack_client_t* client, const juce::String& owner, unsigned long flags)
{
    juce::StringArray names;
    if (const char** ports = jack.getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
        {
            const auto port = juce::String (juce::CharPointer_UTF8 (ports[i]));
            if (owner.isEmpty() || port.upToFirstOccurrenceOf (":", false, false) == owner)
                names.add (port);
        }
        jack.free (ports);
    }
    return names;
}

class JackDevice final : public juce::AudioIODevice, private juce::Timer
{
public:
    JackDevice (const juce::String& clientNameToUse, const juce::String& targetClient, juce::MidiMessageCollector& midi,
                std::function<void()> onServerReturned)
        : juce::AudioIODevice (targetClient, "JACK"),
          jack (JackLibrary::get()),
          clientName (clientNameToUse),
          target (targetClient),
          collector (midi),
          serverReturned (std::move (onServerReturned))
    {
        joinServer();
    }

    ~JackDevice() override
    {
        close();
        leaveServer();
    }

    bool isWaitingForServer() const noexcept { return deviceOpen && client == nullptr; }

    juce::StringArray getOutputChannelNames() override { return channelNames; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return blockSize; }
    int getInputLatencyInSamples() override { return 0; }
    juce::String getLastError() override { return lastError; }
    bool isOpen() override { return deviceOpen; }
    bool isPlaying() override { return current != nullptr && client != nullptr; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        close();
        lastError.clear();
        if (client != nullptr && serverGone)
            leaveServer();
        if (client == nullptr && ! joinServer())
            return lastError;

        active.clear();
        for (int channel = 0; channel < channelNames.size(); ++channel)
            if (outputChannels[channel])
                active.setBit (channel);
        if (! startClient())
            return lastError;
        deviceOpen = true;
        startTimer (kWatchIntervalMs);
        return {};
    }

    void close() override
    {
        stopTimer();
        stop();
        if (client != nullptr && ! serverGone)
            jack.deactivate (client);
        deviceOpen = false;
    }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! deviceOpen || newCallback == current)
            return;
        halt();
        current = newCallback;
        if (client != nullptr)
            resume();
    }

    void stop() override { start (nullptr); }

private:
    // How often an open device checks that its server is still there.
    static constexpr int kWatchIntervalMs = 250;
    static constexpr int kOpenAttempts = 3;

    // Opens the client and its ports: as many outputs as the device's client has playback ports
    // the first time, the same ones again when the server returns.
    bool joinServer (int attempts = kOpenAttempts)
    {
        if (! jack.loaded())
        {
            lastError = kNoLibrary;
            return false;
        }
        jack_status_t status {};
        auto* handle = openClient (jack, clientName, attempts, status);
        if (handle == nullptr)
        {
            lastError = refusalText (status, clientName);
            return false;
        }

        if (channelNames.isEmpty())
            for (const auto& port : audioPortsOf (jack, handle, target, JackPortIsInput))
                channelNames.add (port.fromFirstOccurrenceOf (":", false, false));
        if (channelNames.isEmpty())
        {
            jack.clientClose (handle);
            lastError = "The JACK client \"" + target + "\" has no playback ports";
            return false;
        }

        std::vector<jack_port_t*> ports;
        for (int i = 0; i < channelNames.size(); ++i)
            ports.push_back (jack.portRegister (handle, ("out_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsOutput, 0));
        auto* midiPort = jack.portRegister (handle, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
        if (midiPort == nullptr || std::find (ports.begin(), ports.end(), nullptr) != ports.end()
            || jack.setProcess (handle, process, this) != 0)
        {
            jack.clientClose (handle);
            lastError = "The JACK server would not register the client's ports";
            return false;
        }
        jack.onShutdown (handle, serverShutDown, this);

        serverGone = false;
        client = handle;
        outputs = std::move (ports);
        midiInput = midiPort;
        rate = juce::jmax (1.0, (double) jack.sampleRate (handle));
        blockSize = juce::jmax (1, (int) jack.bufferSize (handle));
        channelPointers.assign (outputs.size(), nullptr);
        return true;
    }

    // Closing the client is also what JACK asks of a client whose server went away.
    void leaveServer()
    {
        if (client == nullptr)
            return;
        jack.clientClose (client);
        client = nullptr;
        outputs.clear();
        midiInput = nullptr;
    }

    // Activates the client and connects the chosen outputs to the device's playback ports.
    bool startClient()
    {
        activeChannels.clear();
        quietChannels.clear();
        for (int channel = 0; channel < (int) outputs.size(); ++channel)
            (active[channel] ? activeChannels : quietChannels).push_back (channel);
        if (jack.activate (client) != 0)
        {
            lastError = "The JACK server would not start the client";
            return false;
        }
        const auto playback = audioPortsOf (jack, client, target, JackPortIsInput);
        for (auto channel : activeChannels)
            if (channel < playback.size())
                jack.connect (client, jack.portName (outputs[(size_t) channel]), playback[channel].toRawUTF8());
        midiConnected.clear();
        midiDropped.clear();
        reconnectMidiSources();
        return true;
    }

    // The MIDI sources the user connected, kept through what the client cannot see past: a
    // source that went away (its program or the server quit) is connected again when its port
    // returns; one the user disconnected is forgotten. Message thread, on the device's timer.
    // The connections are read at every watch, not only after the server's port-connect
    // notification: once, on a loaded machine, a source connected just after start was never
    // seen. A read looks at the server's shared graph: cheap at four a second.
    void followMidiSources()
    {
        // A connection that went while its port stayed is the user's doing only if it is still
        // gone a watch later: a server on its way out drops connections before it drops ports.
        const auto dropped = std::exchange (midiDropped, {});
        juce::StringArray now;
        if (const char** ports = jack.portConnections (midiInput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                now.add (juce::String (juce::CharPointer_UTF8 (ports[i])));
            jack.free (ports);
        }
        for (const auto& source : midiConnected)
            if (! now.contains (source) && jack.portByName (client, source.toRawUTF8()) != nullptr)
                midiDropped.add (source);
        for (const auto& source : now)
            if (midiSources.addIfNotAlreadyThere (source))
                juce::Logger::writeToLog (clientName + " keeps " + source + " connected to its MIDI input");
        midiConnected = std::move (now);
        for (const auto& source : dropped)
            if (! midiConnected.contains (source) && ! midiDropped.contains (source)
                && jack.portByName (client, source.toRawUTF8()) != nullptr)
            {
                midiSources.removeString (source);
                juce::Logger::writeToLog (clientName + " forgets " + source + ", disconnected from its MIDI input");
            }
        reconnectMidiSources();
    }

    // Connects the kept sources whose ports are there. A connection the server refuses is tried
    // again on the next watch: a program registers its ports before it activates its client, and
    // until then no connection to them is taken. A port of that name that is no MIDI output
    // (another program's) can never be the source: that one is forgotten.
    void reconnectMidiSources()
    {
        for (int i = midiSources.size(); --i >= 0;)
        {
            const auto source = midiSources[i];
            if (midiConnected.contains (source) || midiDropped.contains (source))
                continue;
            auto* port = jack.portByName (client, source.toRawUTF8());
            if (port == nullptr)
                continue;
            const char* type = jack.portType (port);
            if ((jack.portFlags (port) & JackPortIsOutput) == 0 || type == nullptr
                || std::strcmp (type, JACK_DEFAULT_MIDI_TYPE) != 0)
            {
                midiSources.remove (i);
                continue;
            }
            const auto result = jack.connect (client, source.toRawUTF8(), jack.portName (midiInput));
            if (result == 0 || result == EEXIST)
                midiConnected.add (source);
        }
    }

    // The callback stops being called: once this returns, the process thread is out of it.
    void halt()
    {
        callback.store (nullptr);
        while (inProcess.load())
            std::this_thread::yield();
        if (started != nullptr)
            std::exchange (started, nullptr)->audioDeviceStopped();
    }

    void resume()
    {
        if (current == nullptr)
            return;
        current->audioDeviceAboutToStart (this);
        // Room for a few hundred events a block, so that the process thread does not grow the
        // queue. The collector's short lock is JUCE's own MIDI input path, shared with the callback.
        collector.ensureStorageAllocated (4096);
        started = current;
        callback.store (current);
    }

    // Message thread: notices a server that went away, and looks for it again until it returns.
    void timerCallback() override
    {
        if (client != nullptr && serverGone)
        {
            halt();
            leaveServer();
            juce::Logger::writeToLog ("The JACK server went away; " + clientName + " rejoins it when it returns");
            startTimer (JackDeviceType::kRejoinIntervalMs);
            return;
        }
        if (client != nullptr)
        {
            followMidiSources();
            return;
        }
        // One attempt a poll: with no server, each fails at once.
        if (! joinServer (1))
            return;
        if (! startClient())
        {
            leaveServer();
            return;
        }
        resume();
        juce::Logger::writeToLog ("The JACK server is back; " + clientName + " rejoined it");
        startTimer (kWatchIntervalMs);
        if (serverReturned != nullptr)
            serverReturned(); // may delete this device: the last thing done here
    }

    static int process (jack_nframes_t frames, void* arg)
    {
        static_cast<JackDevice*> (arg)->render (frames);
        return 0;
    }

    // JACK's process thread: the MIDI input's events first, so that they play in this block,
    // then the callback on the chosen outputs; the others are silent.
    void render (jack_nframes_t frames) noexcept
    {
        inProcess.store (true);
        if (void* midi = jack.portBuffer (midiInput, frames))
        {
            const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
            const auto count = jack.eventCount (midi);
            for (uint32_t i = 0; i < count; ++i)
            {
                jack_midi_event_t event {};
                if (jack.eventGet (&event, midi, i) == 0)
                    JackDeviceType::forward (collector, event.buffer, event.size, now + (double) event.time / rate);
            }
        }
        for (auto channel : quietChannels)
            if (auto* out = static_cast<float*> (jack.portBuffer (outputs[(size_t) channel], frames)))
                juce::FloatVectorOperations::clear (out, (int) frames);

        int count = 0;
        for (auto channel : activeChannels)
            if (auto* out = static_cast<float*> (jack.portBuffer (outputs[(size_t) channel], frames)))
                channelPointers[(size_t) count++] = out;

        if (auto* cb = callback.load(); cb != nullptr && count > 0)
        {
            const float* noInputs[1] {};
            cb->audioDeviceIOCallbackWithContext (noInputs, 0, channelPointers.data(), count, (int) frames, {});
        }
        else
        {
            for (int i = 0; i < count; ++i)
                juce::FloatVectorOperations::clear (channelPointers[(size_t) i], (int) frames);
        }
        inProcess.store (false);
    }

    // JACK forbids calling it from here: the device is only marked, and the timer does the rest.
    static void serverShutDown (void* arg) { static_cast<JackDevice*> (arg)->serverGone = true; }

    const JackLibrary& jack;
    const juce::String clientName, target;
    juce::MidiMessageCollector& collector;
    const std::function<void()> serverReturned;

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> outputs;
    jack_port_t* midiInput = nullptr;
    juce::StringArray channelNames;
    double rate = 48000.0;
    int blockSize = 512;
    juce::BigInteger active;
    bool deviceOpen = false;
    juce::String lastError;

    // Set while the client is inactive, read by the process thread.
    std::vector<int> activeChannels, quietChannels;
    std::vector<float*> channelPointers;

    // What the device manager started (message thread), the one told it is about to start, and
    // the one the process thread calls (none while the server is away).
    juce::AudioIODeviceCallback* current = nullptr;
    juce::AudioIODeviceCallback* started = nullptr;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> inProcess { false };
    std::atomic<bool> serverGone { false };
    // Message thread: the sources to keep connected to the MIDI input, and those connected now.
    juce::StringArray midiSources, midiConnected, midiDropped;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDevice)
};
} // namespace

JackDeviceType::JackDeviceType (juce::String name, juce::MidiMessageCollector& midi)
    : juce::AudioIODeviceType ("JACK"), clientName (std::move (name)), collector (midi)
{
}

JackDeviceType::~JackDeviceType() = default;

void JackDeviceType::scanForDevices()
{
    scanned = true;
    outputNames.clear();
    scanError.clear();
    const auto& jack = JackLibrary::get();
    if (! jack.loaded())
    {
        scanError = kNoLibrary;
        return;
    }
    jack_status_t status {};
    const auto scannerName = clientName + " scan";
    auto* scanner = openClient (jack, scannerName, 3, status);
    if (scanner == nullptr)
    {
        scanError = refusalText (status, scannerName);
        return;
    }
    for (const auto& port : audioPortsOf (jack, scanner, {}, JackPortIsInput))
    {
        const auto owner = port.upToFirstOccurrenceOf (":", false, false);
        if (owner != clientName && ! owner.startsWith (clientName + "-"))
            outputNames.addIfNotAlreadyThere (owner);
    }
    jack.clientClose (scanner);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const { return wantInputNames ? juce::StringArray() : outputNames; }

int JackDeviceType::getDefaultDeviceIndex (bool) const { return 0; }

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (asInput || dynamic_cast<JackDevice*> (device) == nullptr)
        return -1;
    return outputNames.indexOf (device->getName());
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String&)
{
    if (! scanned)
        scanForDevices();
    if (! outputNames.contains (outputDeviceName))
        return nullptr;
    return new JackDevice (clientName, outputDeviceName, collector, [this] {
        scanForDevices();
        callDeviceChangeListeners();
    });
}

bool JackDeviceType::isWaitingForServer (juce::AudioIODevice* device)
{
    auto* jackDevice = dynamic_cast<JackDevice*> (device);
    return jackDevice != nullptr && jackDevice->isWaitingForServer();
}

void JackDeviceType::quietenJackMessages()
{
    if (const auto& jack = JackLibrary::get(); jack.loaded())
    {
        jack.setErrorFunction (ignoreJackMessage);
        jack.setInfoFunction (ignoreJackMessage);
    }
}

void JackDeviceType::forward (juce::MidiMessageCollector& target, const unsigned char* data, size_t size, double timeStamp)
{
    if (data == nullptr || size == 0 || size > 3)
        return;
    const auto status = data[0];
    if (status < 0x80 || status >= 0xf0)
        return;
    // A channel message's length follows from its status; a short or long event is damaged.
    const auto expected = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2u : 3u;
    if (size != expected)
        return;
    for (size_t i = 1; i < size; ++i)
        if (data[i] >= 0x80)
            return;
    target.addMessageToQueue (juce::MidiMessage (data, (int) size, timeStamp));
}
} // namespace selvane::standalone
