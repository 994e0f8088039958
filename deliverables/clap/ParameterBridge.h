// The processor's parameters as CLAP parameters: stable ids, plain values in each parameter's own
// range, text through the parameter's own conversion, host changes in and the processor's own
// changes (editor, MIDI learn) out to the host with their gestures.
#pragma once

#include "HostContext.h"
#include "OutgoingEventQueue.h"

#include <clap/events.h>
#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace selvane::clap
{
class ParameterBridge final : private juce::AudioProcessorListener
{
public:
    ParameterBridge (juce::AudioProcessor& processor, HostContext& host);
    ~ParameterBridge() override;

    // The id a host knows a parameter by: the same number the VST3 build uses, so the two
    // formats name parameters alike.
    static clap_id stableIdFor (const juce::String& parameterId) noexcept;

    uint32_t count() const noexcept { return static_cast<uint32_t> (entries.size()); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const noexcept;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* text, double& value) const;
    // Index in the processor's list, or -1.
    int indexOf (clap_id id) const noexcept;

    // A host value event; other events are ignored. Audio thread or flush.
    void applyHostEvent (const clap_event_header_t& event) noexcept;
    // Sends what the processor changed since the last call; keeps nothing back on success.
    void sendChangesToHost (const clap_output_events_t* out) noexcept;

    // While alive, parameter changes made on this thread (a state load) are not sent as
    // events: the host rescans the values afterwards instead.
    class ScopedSilentThread
    {
    public:
        explicit ScopedSilentThread (ParameterBridge& b) : bridge (b) { bridge.silentThread.store (std::this_thread::get_id()); }
        ~ScopedSilentThread() { bridge.silentThread.store (std::thread::id {}); }

    private:
        ParameterBridge& bridge;
    };

    // Called for processor changes other than parameter values (latency, programs, state).
    std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> onProcessorChanged;
    // Called when outgoing changes were lost and the host should read every value again;
    // may run on the audio thread. clearValuesLost re-arms it once the host has rescanned.
    std::function<void()> onValuesLost;
    void clearValuesLost() noexcept { valuesLost.store (false); }

private:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        clap_id id = CLAP_INVALID_ID;
        clap_param_info_flags flags = 0;
        double minimum = 0.0, maximum = 1.0, defaultValue = 0.0;
    };

    const Entry* find (clap_id id) const noexcept;
    double toPlain (const Entry&, float normalised) const noexcept;
    float toNormalised (const Entry&, double plain) const noexcept;
    void queue (OutgoingEvent event) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    juce::AudioProcessor& processor;
    HostContext& host;
    std::vector<Entry> entries;
    std::vector<std::pair<clap_id, uint32_t>> byId; // sorted by id
    std::unique_ptr<std::atomic<bool>[]> gestureOpen;
    OutgoingEventQueue outgoing { 4096 };
    std::atomic<bool> valuesLost { false };

    // The parameter the host is writing right now, and on which thread: its change
    // notification is not echoed back.
    std::atomic<const juce::AudioProcessorParameter*> hostWriting { nullptr };
    std::atomic<std::thread::id> hostWritingThread {};
    std::atomic<std::thread::id> silentThread {};
};

// Copies UTF-8 text into a fixed C buffer, cut on a character boundary, always terminated.
void copyText (const juce::String& text, char* destination, std::size_t capacity) noexcept;
} // namespace selvane::clap
