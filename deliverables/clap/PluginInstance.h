// One CLAP plug-in instance around the shared processor: lifecycle, the audio block with
// sample-accurate parameter changes, state, and the extensions a host asks for.
#pragma once

#include "EditorWindow.h"
#include "HostContext.h"
#include "HostTransport.h"
#include "JuceRuntime.h"
#include "NoteInput.h"
#include "ParameterBridge.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include <atomic>
#include <memory>

namespace selvane::clap
{
class PluginInstance
{
public:
    PluginInstance (const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~PluginInstance();

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
    // The instance behind a host's plug-in pointer, or null for anything that is not one of ours.
    static PluginInstance* from (const clap_plugin_t* plugin) noexcept;

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    // Longest stretch the processor renders in one call; longer host blocks are split.
    static constexpr uint32_t kMaxChunk = 8192;
    // Sample rates outside this span are refused at activation.
    static constexpr double kMinSampleRate = 8000.0, kMaxSampleRate = 768000.0;
    // Largest state a host may hand us; anything longer is not ours.
    static constexpr size_t kMaxStateBytes = 64u << 20;

private:
    struct Extensions;
    friend struct Extensions;

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    void reset() noexcept;
    clap_process_status process (const clap_process_t* process) noexcept;
    const void* getExtension (const char* id) const noexcept;
    void onMainThread();

    struct Output;
    Output outputFor (const clap_process_t& process) noexcept;
    // sampleOffset counts from chunkStart, the first sample of the stretch being gathered.
    bool handleEvent (const clap_event_header_t& event, uint32_t chunkStart, uint32_t sampleOffset) noexcept;
    void render (Output& output, uint32_t start, uint32_t length) noexcept;

    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);
    uint32_t tailSamples() const noexcept;
    bool setRenderMode (int32_t mode) noexcept;
    void trackInfoChanged();

    bool guiApiSupported (const char* api, bool floating) const;
    bool guiCreate (const char* api, bool floating);
    void guiDestroy();

    // Work that must happen on the main thread, asked for from anywhere.
    enum MainThreadWork : uint32_t
    {
        rescanValues = 1u << 0,
        rescanInfo = 1u << 1,
        stateDirty = 1u << 2,
    };
    void schedule (uint32_t work) noexcept;
    void processorChanged (const juce::AudioProcessorListener::ChangeDetails& details) noexcept;

    static constexpr uint64_t kMagic = 0x53656c76616e6543ull;
    const uint64_t magic = kMagic;
    clap_plugin_t plugin {};
    HostContext host;
    std::unique_ptr<JuceRuntime::Client> runtime;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ParameterBridge> parameters;
    std::unique_ptr<EditorWindow> editor;
    juce::String stateRootTag;

    HostTransport transport;
    NoteInput notes;
    juce::AudioBuffer<float> scratch, view;
    double sampleRate = 44100.0;
    uint32_t chunkSize = 512;
    int reportedLatency = 0;
    bool initialised = false, activating = false;
    std::atomic<bool> active { false }, processing { false }, resetPending { false };
    // Taken by the audio thread at its next block while active, so the two never race.
    std::atomic<bool> renderOffline { false };
    std::atomic<uint32_t> pendingWork { 0 };
};
} // namespace selvane::clap
