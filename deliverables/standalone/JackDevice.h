// The standalone's JACK device type: one JACK client per device with the audio outputs (out_1,
// out_2, ...) and a MIDI input (midi_in) whose events reach the processor as JUCE's MIDI inputs'
// do. When the server goes away the device waits, polling gently, and rejoins the server when it
// returns, with the same ports and connections.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace selvane::standalone
{
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    // The devices' client name, and where their MIDI input's events go (it outlives the type).
    JackDeviceType (juce::String clientName, juce::MidiMessageCollector&);
    ~JackDeviceType() override;

    // Lists the clients that have playback ports (the devices); with no server, none.
    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // Why the last scan found no server to list devices from (empty when it found one).
    const juce::String& getScanError() const noexcept { return scanError; }

    // Whether a device of this type is open but without a server, waiting for it to return.
    static bool isWaitingForServer (juce::AudioIODevice*);

    // How often a device without a server looks for it again.
    static constexpr int kRejoinIntervalMs = 1000;

    // libjack prints its connection errors on standard error; they are silenced from the start.
    static void quietenJackMessages();

    // Takes one JACK MIDI event: channel messages of 1 to 3 bytes reach the collector, anything
    // else (system exclusive, clock, running-status fragments) is dropped. Called on JACK's
    // process thread; public for tests.
    static void forward (juce::MidiMessageCollector&, const unsigned char* data, size_t size, double timeStamp);

private:
    const juce::String clientName;
    juce::MidiMessageCollector& collector;
    juce::StringArray outputNames;
    juce::String scanError;
    bool scanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};
} // namespace selvane::standalone
