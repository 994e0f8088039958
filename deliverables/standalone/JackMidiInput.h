// A JACK MIDI input for the standalone. JUCE's JACK back end opens audio ports only, so while the
// device manager plays through JACK this opens a second client of ours with one MIDI input port
// and hands what arrives there to the processor, as JUCE's MIDI inputs do.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace selvane::standalone
{
class JackMidiInput : private juce::ChangeListener
{
public:
    // Follows the device manager from now on (message thread); the collector outlives this.
    JackMidiInput (juce::AudioDeviceManager&, juce::MidiMessageCollector&, juce::String clientName);
    ~JackMidiInput() override;

    JackMidiInput (const JackMidiInput&) = delete;
    JackMidiInput& operator= (const JackMidiInput&) = delete;

    bool isOpen() const noexcept;

    // Opens the port while the current device is an open JACK device, closes it otherwise.
    void update();

    // JUCE's JACK back end looks for a server at start and, with none running, libjack prints
    // its connection errors on standard error; once a client opens JUCE silences them. This
    // silences them from the start. Call before the device manager starts.
    static void quietenJackMessages();

    // Takes one JACK MIDI event: channel messages of 1 to 3 bytes reach the collector, anything
    // else (system exclusive, clock, running-status fragments) is dropped. Called on JACK's
    // process thread; public for tests.
    static void forward (juce::MidiMessageCollector&, const unsigned char* data, size_t size, double timeStamp);

private:
    struct Client;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void open();
    void close();

    juce::AudioDeviceManager& devices;
    juce::MidiMessageCollector& collector;
    const juce::String clientName;
    std::unique_ptr<Client> client;
};
} // namespace selvane::standalone
