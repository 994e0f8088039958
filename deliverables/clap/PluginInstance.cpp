/*
 * Wraps one JUCE audio processor as a CLAP plug-in instance: C trampolines in the plugin table
 * recover the instance through from() and forward to member functions, and static extension tables
 * do the same for ports, parameters, state, latency, tail, render mode, track info, timers, file
 * descriptors and the X11 editor. activate needs a successful init, startProcessing needs an
 * active instance, and process renders only while active. The audio thread renders each block in
 * stretches cut at parameter and transport events. Changes the processor reports become
 * pending-work bits that are acted on later, from the host's main-thread callback.
 */
#include "PluginInstance.h"
#include "vimbrel/Utf8.h"

#include "processor/StateDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace selvane::clap
{
namespace
{
// True only when a is non-null and equal to b; every caller passes a constant as b.
bool same (const char* a, const char* b) noexcept { return a != nullptr && std::strcmp (a, b) == 0; }
} // namespace

// Where one process call renders: channels point either into the host's stereo buffer or into
// scratch, and in the second case hostChannels names the host buffer that scratch is copied or
// mixed into after each stretch.
struct PluginInstance::Output
{
    float* channels[2] { nullptr, nullptr }; // where the processor renders
    bool direct = false;                      // straight into the host's buffer
    float** hostChannels = nullptr;           // else copied here afterwards
    uint32_t hostChannelCount = 0;
};

//==============================================================================
PluginInstance::PluginInstance (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor) : host (h)
{
    plugin.desc = descriptor;
    // plugin_data points back to this object so that each trampoline below can recover it through
    // from().
    plugin.plugin_data = this;
    // Every trampoline copes with a pointer that from() rejects: it returns false, null or an
    // error status, or does nothing.
    plugin.init = [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->init(); };
    // The host's destroy call deletes the instance, which runs the destructor below.
    plugin.destroy = [] (const clap_plugin_t* p) { delete from (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
        auto* self = from (p);
        return self != nullptr && self->activate (rate, minFrames, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p) {
        if (auto* self = from (p))
            self->deactivate();
    };
    plugin.start_processing = [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) {
        if (auto* self = from (p))
            self->stopProcessing();
    };
    plugin.reset = [] (const clap_plugin_t* p) {
        if (auto* self = from (p))
            self->reset();
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* block) -> clap_process_status {
        auto* self = from (p);
        return self != nullptr ? self->process (block) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) -> const void* {
        auto* self = from (p);
        return self != nullptr ? self->getExtension (id) : nullptr;
    };
    plugin.on_main_thread = [] (const clap_plugin_t* p) {
        if (auto* self = from (p))
            self->onMainThread();
    };
}

PluginInstance::~PluginInstance()
{
    // An instance destroyed while still active is deactivated first, so the processor releases its
    // resources before it is deleted.
    if (active.load())
        deactivate();
    // The editor and the processor go on JUCE's message thread, the editor first.
    JuceRuntime::runOnMessageThread ([this] {
        // The order is the editor, then the parameter bridge, which holds a reference to the
        // processor, and the processor last.
        editor.reset();
        parameters.reset();
        processor.reset();
    });
    runtime.reset();
}

PluginInstance* PluginInstance::from (const clap_plugin_t* p) noexcept
{
    if (p == nullptr || p->plugin_data == nullptr)
        return nullptr;
    auto* self = static_cast<PluginInstance*> (p->plugin_data);
    // An instance is accepted only if its magic value matches and its own plugin table is the one
    // passed, so a mismatched plugin_data pointer yields null.
    return (self->magic == kMagic && &self->plugin == p) ? self : nullptr;
}

//==============================================================================
bool PluginInstance::init()
{
    // A second init call fails and leaves the first setup as it is.
    if (initialised)
        return false;

    host.attach();
    runtime = std::make_unique<JuceRuntime::Client> (host);
    // The processor is created on JUCE's message thread. If creation yields null, init fails and
    // initialised stays false, so ready() refuses every extension call.
    JuceRuntime::runOnMessageThread ([this] { processor.reset (createPluginFilter()); });
    if (processor == nullptr)
        return false;

    // The processor's play head is transport, which process() feeds from the host's transport
    // data.
    processor->setPlayHead (&transport);
    parameters = std::make_unique<ParameterBridge> (*processor, host);
    // Processor-level changes, and the loss of outgoing parameter changes, both become pending
    // work for the main thread; a loss becomes a full value rescan.
    parameters->onProcessorChanged = [this] (const auto& details) { processorChanged (details); };
    parameters->onValuesLost = [this] { schedule (rescanValues); };

    // A state block names its root element; a block with another root is not ours.
    juce::MemoryBlock own;
    // The root tag of the processor's own saved state becomes the root that loadState demands. If
    // that state is not XML, stateRootTag stays empty and loadState accepts any root.
    processor->getStateInformation (own);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize()))
        stateRootTag = xml->getTagName();

    // The starting latency is kept so that activate can tell whether preparing the processor
    // changed it.
    reportedLatency = processor->getLatencySamples();
    initialised = true;
    // Track name and colour reach the processor once here, and again each time the host calls the
    // track-info extension.
    trackInfoChanged();
    return true;
}

bool PluginInstance::activate (double rate, uint32_t minFrames, uint32_t maxFrames)
{
    juce::ignoreUnused (minFrames);
    // Refused before init, while already active, for a non-finite rate, for a rate outside
    // kMinSampleRate to kMaxSampleRate, or for a zero maximum block; minFrames plays no part.
    if (! initialised || active.load() || ! std::isfinite (rate) || rate < kMinSampleRate || rate > kMaxSampleRate
        || maxFrames == 0)
        return false;

    sampleRate = rate;
    // No stretch is longer than chunkSize, so scratch and the processor are sized to it; a host
    // maximum of 256 frames below kMaxChunk gives 256-frame stretches and 256-sample scratch
    // channels.
    chunkSize = std::min (maxFrames, kMaxChunk);
    processor->setPlayConfigDetails (0, 2, rate, (int) chunkSize);
    // The render mode the host chose before activation is applied now; process() keeps it in step
    // after that.
    processor->setNonRealtime (renderOffline.load());
    scratch.setSize (2, (int) chunkSize);
    notes.prepare();
    transport.setSampleRate (rate);

    // activating is set across prepareToPlay, so processorChanged does not turn a latency change
    // made inside it into a restart request; the comparison below reports the new latency to the
    // host instead.
    activating = true;
    processor->prepareToPlay (rate, (int) chunkSize);
    activating = false;

    if (const int latency = processor->getLatencySamples(); latency != reportedLatency)
    {
        reportedLatency = latency;
        host.latencyChanged();
    }
    // A reset requested before this activation is dropped, because the processor was just
    // prepared.
    resetPending.store (false);
    // This release store pairs with the acquire load in process(), so the audio thread sees
    // everything prepared above once it sees active as true.
    active.store (true, std::memory_order_release);
    return true;
}

void PluginInstance::deactivate()
{
    // exchange makes a repeated deactivate, including the destructor's, do nothing; processing is
    // stopped before the processor releases its resources.
    if (! active.exchange (false))
        return;
    processing.store (false);
    processor->releaseResources();
}

bool PluginInstance::startProcessing() noexcept
{
    // Processing can only start on an active instance.
    if (! active.load())
        return false;
    processing.store (true);
    return true;
}

void PluginInstance::stopProcessing() noexcept { processing.store (false); }

void PluginInstance::reset() noexcept
{
    // Only a flag is raised here. process() performs the reset itself at the start of its next
    // block, and an inactive instance ignores the request.
    if (active.load())
        resetPending.store (true);
}

//==============================================================================
PluginInstance::Output PluginInstance::outputFor (const clap_process_t& p) noexcept
{
    // By default the processor renders into scratch, which holds chunkSize frames per channel;
    // with no usable output port the result stays there and is discarded.
    Output out;
    out.channels[0] = scratch.getWritePointer (0);
    out.channels[1] = scratch.getWritePointer (1);

    if (p.audio_outputs_count >= 1 && p.audio_outputs != nullptr && p.audio_outputs[0].data32 != nullptr)
    {
        auto& port = p.audio_outputs[0];
        // Clearing constant_mask tells the host that no output channel is constant.
        port.constant_mask = 0;
        // Only a port with exactly two non-null channels is rendered into directly; any other
        // shape is rendered into scratch and converted in render().
        if (port.channel_count == 2 && port.data32[0] != nullptr && port.data32[1] != nullptr)
        {
            out.channels[0] = port.data32[0];
            out.channels[1] = port.data32[1];
            out.direct = true;
        }
        else
        {
            out.hostChannels = port.data32;
            out.hostChannelCount = port.channel_count;
        }
    }
    return out;
}

bool PluginInstance::handleEvent (const clap_event_header_t& event, uint32_t chunkStart, uint32_t sampleOffset) noexcept
{
    // Events from other event spaces are skipped and count as handled.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return true;
    if (event.type == CLAP_EVENT_PARAM_VALUE)
    {
        parameters->applyHostEvent (event);
        return true;
    }
    if (event.type == CLAP_EVENT_TRANSPORT)
    {
        // A transport event smaller than the full struct is not read. Its position within the
        // block is chunkStart + sampleOffset.
        if (event.size >= sizeof (clap_event_transport_t))
            transport.updateTransport (reinterpret_cast<const clap_event_transport_t&> (event), chunkStart + sampleOffset);
        return true;
    }
    // Note and MIDI events go to the note buffer at their offset within the stretch; false means
    // that buffer could not take the event.
    return notes.add (event, static_cast<int> (sampleOffset));
}

void PluginInstance::render (Output& out, uint32_t start, uint32_t length) noexcept
{
    transport.setOffset (start);
    const int n = static_cast<int> (length);

    // Direct output views the host's buffers at the stretch's offset. Scratch output always starts
    // at 0, because it holds only one stretch at a time.
    if (out.direct)
        view.setDataToReferTo (out.channels, 2, (int) start, n);
    else
        view.setDataToReferTo (out.channels, 2, 0, n);

    // A suspended processor is not run; the stretch is silence.
    if (processor->isSuspended())
        view.clear();
    else
        processor->processBlock (view, notes.midi());

    // Nothing remains to do when rendering went straight to the host, or when there is no host
    // buffer to fill.
    if (out.direct || out.hostChannels == nullptr)
        return;

    // A host that gave other than two channels: mono gets the mix, extra channels silence.
    for (uint32_t c = 0; c < out.hostChannelCount; ++c)
    {
        float* dest = out.hostChannels[c];
        if (dest == nullptr)
            continue;
        dest += start;
        // A mono host gets the average, so left 0.4 and right 0.2 give 0.5 × 0.6 = 0.3. With three
        // or more channels, channels 0 and 1 are copied and the rest are zeroed.
        if (out.hostChannelCount == 1)
            for (int i = 0; i < n; ++i)
                dest[i] = 0.5f * (out.channels[0][i] + out.channels[1][i]);
        else if (c < 2)
            std::copy (out.channels[c], out.channels[c] + n, dest);
        else
            std::fill (dest, dest + n, 0.0f);
    }
}

clap_process_status PluginInstance::process (const clap_process_t* p) noexcept
{
    // A null block or an inactive instance gets an error status without touching the processor.
    if (p == nullptr || ! active.load (std::memory_order_acquire))
        return CLAP_PROCESS_ERROR;

    host.noteAudioThread();
    juce::ScopedNoDenormals noDenormals;
    // A render mode set while the instance is active takes effect here, at the start of a block on
    // the audio thread.
    if (const bool offline = renderOffline.load (std::memory_order_relaxed); processor->isNonRealtime() != offline)
        processor->setNonRealtime (offline);

    const uint32_t frames = p->frames_count;
    transport.setBlockTransport (p->transport);
    // outputFor may clear the port's constant_mask, and it is called once per block, before any
    // stretch renders.
    auto out = outputFor (*p);

    const auto* in = p->in_events;
    // An event list missing either callback is treated as empty.
    if (in != nullptr && (in->size == nullptr || in->get == nullptr))
        in = nullptr;
    const uint32_t eventCount = in != nullptr ? in->size (in) : 0;
    uint32_t next = 0;
    // exchange takes a pending reset only once, even if reset() is called again during this block.
    bool resetNow = resetPending.exchange (false);

    // The block is rendered in stretches that end where a parameter or the transport changes,
    // so automation lands on its sample.
    uint32_t position = 0;
    do
    {
        // Each stretch is at most chunkSize frames. A zero-frame block makes one pass with end 0,
        // so its events are still delivered.
        uint32_t end = frames == 0 ? 0 : position + std::min (frames - position, chunkSize);
        notes.beginChunk();
        if (resetNow)
        {
            processor->reset();
            // After a reset, the stretch's MIDI starts with all-sound-off at offset 0.
            notes.addAllSoundOff (0);
            resetNow = false;
        }

        // next carries over between stretches, so an event that ends one stretch is read again as
        // the first event of the next.
        for (; next < eventCount; ++next)
        {
            const auto* event = in->get (in, next);
            if (event == nullptr)
                continue;
            // Late and out-of-order events play at the earliest sample still open.
            const uint32_t time = frames == 0 ? 0 : std::min (event->time, frames - 1);
            // An event at or before position is handled now at offset 0. A later event either ends
            // the stretch or, if it is a note event inside the stretch, is placed at time -
            // position.
            if (time > position)
            {
                const bool splits = event->space_id == CLAP_CORE_EVENT_SPACE_ID
                                    && (event->type == CLAP_EVENT_PARAM_VALUE || event->type == CLAP_EVENT_TRANSPORT);
                // An event past this stretch waits for a later stretch.
                if (time >= end)
                    break;
                // With 512 frames, chunkSize 512 and a parameter event at 100, the first stretch
                // renders 0 to 100; the event is then handled at offset 0 of a stretch from 100 to
                // 512.
                if (splits)
                {
                    end = time;
                    break;
                }
            }
            // When the note buffer refuses an event at a later sample, the stretch ends there and
            // the event is tried again at the start of the next stretch.
            if (! handleEvent (*event, position, time > position ? time - position : 0) && time > position)
            {
                end = time; // the MIDI of this stretch is full: the event opens the next one
                break;
            }
        }

        // A stretch is rendered when it has frames, or, in a zero-frame block, when MIDI is
        // waiting.
        if (end > position || notes.midi().getNumEvents() > 0)
            render (out, position, end - position);
        position = end;
    } while (position < frames);

    // The processor's parameter changes go out once per block, after all stretches, on the block's
    // output list.
    parameters->sendChangesToHost (p->out_events);
    return CLAP_PROCESS_CONTINUE;
}

//==============================================================================
bool PluginInstance::saveState (const clap_ostream_t* stream)
{
    // Nothing is written before init, or to a stream that has no write callback.
    if (! initialised || stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto* data = static_cast<const char*> (block.getData());
    uint64_t remaining = block.getSize();
    // Writing repeats until the whole state is out, because a stream may accept fewer bytes than
    // offered; a count of zero or less, or more than offered, fails the save.
    while (remaining > 0)
    {
        const int64_t written = stream->write (stream, data, remaining);
        if (written <= 0 || static_cast<uint64_t> (written) > remaining)
            return false;
        data += written;
        remaining -= static_cast<uint64_t> (written);
    }
    return true;
}

bool PluginInstance::loadState (const clap_istream_t* stream)
{
    if (! initialised || stream == nullptr || stream->read == nullptr)
        return false;

    // Read everything first: a stream that fails part way leaves the current sound untouched.
    // The vector grows its storage geometrically, so a large state reads in linear time.
    std::vector<char> data;
    char buffer[16384];
    for (;;)
    {
        // A negative count, or more bytes than the buffer holds, fails the load; zero marks the
        // end of the stream.
        const int64_t got = stream->read (stream, buffer, sizeof (buffer));
        if (got < 0 || static_cast<uint64_t> (got) > sizeof (buffer))
            return false;
        if (got == 0)
            break;
        // A state larger than kMaxStateBytes is refused before those bytes are stored.
        if (data.size() + static_cast<size_t> (got) > kMaxStateBytes)
            return false;
        data.insert (data.end(), buffer, buffer + got);
    }

    // Read with the processor's own limits (size, nesting), so a hostile stream is refused
    // here instead of exhausting the stack in the XML reader; the root must match exactly.
    const auto xml = selvane::parseStateBlock (data.data(), (int) data.size());
    // The root is checked only when init found one.
    if (xml == nullptr || (stateRootTag.isNotEmpty() && xml->getTagName() != stateRootTag))
        return false;

    {
        // The scope covers only setStateInformation, so parameter changes made on this thread
        // after it reach the host as usual.
        const ParameterBridge::ScopedSilentThread silent (*parameters);
        processor->setStateInformation (data.data(), (int) data.size());
    }
    // The host is inside its own call here: it rescans once the call is over, from its main
    // thread's callback.
    schedule (rescanValues);
    return true;
}

uint32_t PluginInstance::tailSamples() const noexcept
{
    // INT32_MAX is the cap on the tail and is named infinite here; any longer tail is reported as
    // that value.
    constexpr auto infinite = static_cast<uint32_t> (std::numeric_limits<int32_t>::max());
    if (processor == nullptr)
        return 0;
    const double samples = processor->getTailLengthSeconds() * sampleRate;
    // A negative or NaN product fails this test and reports no tail.
    if (! (samples >= 0.0))
        return 0;
    // For example, 2.5 s at 48000 Hz gives 120000 samples, while 24 hours at that rate exceeds the
    // cap and reports infinite.
    return samples >= static_cast<double> (infinite) ? infinite : static_cast<uint32_t> (std::lround (samples));
}

bool PluginInstance::setRenderMode (int32_t mode) noexcept
{
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;
    // While the instance is active only the flag is set, and process() applies it at its next
    // block; otherwise the processor gets the mode at once.
    renderOffline.store (mode == CLAP_RENDER_OFFLINE);
    if (processor != nullptr && ! active.load())
        processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

void PluginInstance::trackInfoChanged()
{
    clap_track_info_t info;
    if (processor == nullptr || ! host.trackInfo (info))
        return;
    juce::AudioProcessor::TrackProperties properties;
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
    {
        // The last byte is forced to zero so that strlen stays inside the host's fixed name array.
        info.name[sizeof (info.name) - 1] = '\0';
        // A name that is not UTF-8 is left out rather than handed to JUCE's strings.
        if (vimbrel::isWellFormedUtf8 (info.name, std::strlen (info.name)))
            properties.name = juce::String::fromUTF8 (info.name);
    }
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);
    // Fields the host did not flag keep their default-constructed values.
    processor->updateTrackProperties (properties);
}

//==============================================================================
bool PluginInstance::guiApiSupported (const char* api, bool floating) const
{
    // Only an embedded X11 window is supported, and only when the processor has an editor and the
    // host drives JUCE's messages through the runtime.
    return initialised && ! floating && same (api, CLAP_WINDOW_API_X11) && processor->hasEditor()
           && runtime->hostDrivesMessages();
}

bool PluginInstance::guiCreate (const char* api, bool floating)
{
    // Creation runs on the main thread only and allows one editor at a time; the editor's resize
    // requests go to the host.
    if (! host.isMainThread() || editor != nullptr || ! guiApiSupported (api, floating))
        return false;
    editor = EditorWindow::create (*processor, [this] (uint32_t w, uint32_t h) { return host.requestResize (w, h); });
    return editor != nullptr;
}

void PluginInstance::guiDestroy()
{
    // The editor is destroyed on the message thread, as in the destructor; resetting an editor
    // that is already null does nothing.
    JuceRuntime::runOnMessageThread ([this] { editor.reset(); });
}

//==============================================================================
void PluginInstance::schedule (uint32_t work) noexcept
{
    // Bits accumulate until onMainThread takes them, so several requests made before one callback
    // are served together.
    pendingWork.fetch_or (work);
    host.requestCallback();
}

// Handles processor changes other than parameter values. A latency change during activate does not
// cause a restart request, because activate reports the new latency itself.
void PluginInstance::processorChanged (const juce::AudioProcessorListener::ChangeDetails& details) noexcept
{
    // Latency is read at activation; a change while running needs the host to restart us.
    if (details.latencyChanged && ! activating && active.load())
        host.requestRestart();
    // A program change needs both a value rescan and a dirty state; changed parameter info needs
    // an info rescan.
    uint32_t work = 0;
    if (details.parameterInfoChanged)
        work |= rescanInfo;
    if (details.programChanged)
        work |= rescanValues | stateDirty;
    if (details.nonParameterStateChanged)
        work |= stateDirty;
    if (work != 0)
        schedule (work);
}

void PluginInstance::onMainThread()
{
    // Ignored before init and when called off the main thread.
    if (! initialised || ! host.isMainThread())
        return;
    // The JUCE runtime's message-thread work runs first.
    runtime->onMainThread();
    // exchange takes and clears every pending bit at once; bits set after this point wait for the
    // next callback.
    const uint32_t work = pendingWork.exchange (0);
    clap_param_rescan_flags flags = 0;
    if ((work & rescanValues) != 0)
    {
        flags |= CLAP_PARAM_RESCAN_VALUES;
        // The lost-values notice is re-armed before the host rescans, so a loss after this
        // schedules another rescan.
        parameters->clearValuesLost();
    }
    if ((work & rescanInfo) != 0)
        flags |= CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT;
    if (flags != 0)
        host.rescanParameters (flags);
    if ((work & stateDirty) != 0)
        host.markStateDirty();
}

//==============================================================================
struct PluginInstance::Extensions
{
    // Extension calls are served only for a live, initialised instance; otherwise each one returns
    // false, zero or nothing.
    static PluginInstance* ready (const clap_plugin_t* p) noexcept
    {
        auto* self = from (p);
        return (self != nullptr && self->initialised) ? self : nullptr;
    }

    static const clap_plugin_audio_ports_t audioPorts;
    static const clap_plugin_note_ports_t notePorts;
    static const clap_plugin_params_t params;
    static const clap_plugin_state_t state;
    static const clap_plugin_latency_t latency;
    static const clap_plugin_tail_t tail;
    static const clap_plugin_render_t render;
    static const clap_plugin_track_info_t trackInfo;
    static const clap_plugin_note_name_t noteName;
    static const clap_plugin_timer_support_t timerSupport;
    static const clap_plugin_posix_fd_support_t fdSupport;
    static const clap_plugin_gui_t gui;
};

// One stereo main output and no audio input. The port takes its name from the processor's first
// output bus, or "Out" when there is none.
const clap_plugin_audio_ports_t PluginInstance::Extensions::audioPorts {
    [] (const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 0 : 1; },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        auto* self = ready (p);
        if (self == nullptr || info == nullptr || isInput || index != 0)
            return false;
        *info = {};
        info->id = 0;
        const auto* bus = self->processor->getBus (false, 0);
        copyText (bus != nullptr ? bus->getName() : juce::String ("Out"), info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    }
};

// One note input that accepts CLAP and MIDI events and prefers CLAP's, and no note output.
const clap_plugin_note_ports_t PluginInstance::Extensions::notePorts {
    [] (const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 1 : 0; },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info) {
        if (ready (p) == nullptr || info == nullptr || ! isInput || index != 0)
            return false;
        *info = {};
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
        copyText ("Notes", info->name, sizeof (info->name));
        return true;
    }
};

// Each call is passed to the parameter bridge after null checks.
const clap_plugin_params_t PluginInstance::Extensions::params {
    [] (const clap_plugin_t* p) -> uint32_t {
        auto* self = ready (p);
        return self != nullptr ? self->parameters->count() : 0;
    },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        auto* self = ready (p);
        return self != nullptr && info != nullptr && self->parameters->getInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value) {
        auto* self = ready (p);
        return self != nullptr && value != nullptr && self->parameters->getValue (id, *value);
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size) {
        auto* self = ready (p);
        return self != nullptr && self->parameters->valueToText (id, value, display, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value) {
        auto* self = ready (p);
        return self != nullptr && value != nullptr && self->parameters->textToValue (id, display, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        auto* self = ready (p);
        if (self == nullptr)
            return;
        if (in != nullptr && in->size != nullptr && in->get != nullptr)
            for (uint32_t i = 0, n = in->size (in); i < n; ++i)
                if (const auto* event = in->get (in, i))
                    self->parameters->applyHostEvent (*event);
        self->parameters->sendChangesToHost (out);
    }
};

const clap_plugin_state_t PluginInstance::Extensions::state {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) {
        auto* self = ready (p);
        return self != nullptr && self->saveState (stream);
    },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) {
        auto* self = ready (p);
        return self != nullptr && self->loadState (stream);
    }
};

const clap_plugin_latency_t PluginInstance::Extensions::latency {
    [] (const clap_plugin_t* p) -> uint32_t {
        auto* self = ready (p);
        if (self == nullptr)
            return 0u;
        // Fixed while active (a change asks for a restart); before that, what the processor has.
        const int samples = self->active.load() ? self->reportedLatency : self->processor->getLatencySamples();
        // A negative latency is reported as zero.
        return static_cast<uint32_t> (std::max (0, samples));
    }
};

const clap_plugin_tail_t PluginInstance::Extensions::tail {
    [] (const clap_plugin_t* p) -> uint32_t {
        auto* self = ready (p);
        return self != nullptr ? self->tailSamples() : 0;
    }
};

// has_hard_realtime_requirement is always false; set accepts only the realtime and offline modes.
const clap_plugin_render_t PluginInstance::Extensions::render {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode) {
        auto* self = ready (p);
        return self != nullptr && self->setRenderMode (mode);
    }
};

const clap_plugin_track_info_t PluginInstance::Extensions::trackInfo {
    [] (const clap_plugin_t* p) {
        if (auto* self = ready (p))
            self->trackInfoChanged();
    }
};

// The synthesizer gives no key a name of its own.
const clap_plugin_note_name_t PluginInstance::Extensions::noteName {
    [] (const clap_plugin_t*) -> uint32_t { return 0; },
    [] (const clap_plugin_t*, uint32_t, clap_note_name_t*) { return false; }
};

// Each timer tick runs the runtime's timer and then drains pending work, as on_main_thread does.
const clap_plugin_timer_support_t PluginInstance::Extensions::timerSupport {
    [] (const clap_plugin_t* p, clap_id timerId) {
        if (auto* self = ready (p))
        {
            self->runtime->onTimer (timerId);
            self->onMainThread();
        }
    }
};

// File-descriptor readiness is passed on to the JUCE runtime.
const clap_plugin_posix_fd_support_t PluginInstance::Extensions::fdSupport {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) {
        if (auto* self = ready (p))
            self->runtime->onFd (fd, flags);
    }
};

const clap_plugin_gui_t PluginInstance::Extensions::gui {
    // is_api_supported
    [] (const clap_plugin_t* p, const char* api, bool floating) {
        auto* self = ready (p);
        return self != nullptr && self->guiApiSupported (api, floating);
    },
    // get_preferred_api
    [] (const clap_plugin_t* p, const char** api, bool* floating) {
        // The preferred window is always embedded X11.
        if (ready (p) == nullptr || api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    // create
    [] (const clap_plugin_t* p, const char* api, bool floating) {
        auto* self = ready (p);
        return self != nullptr && self->guiCreate (api, floating);
    },
    // destroy
    [] (const clap_plugin_t* p) {
        if (auto* self = ready (p))
            self->guiDestroy();
    },
    // set_scale: JUCE reads the display's scale itself.
    [] (const clap_plugin_t*, double) { return false; },
    // get_size
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        auto* self = ready (p);
        // Size queries need an editor and the main thread.
        if (self == nullptr || self->editor == nullptr || width == nullptr || height == nullptr || ! self->host.isMainThread())
            return false;
        self->editor->getPhysicalSize (*width, *height);
        return true;
    },
    // can_resize
    [] (const clap_plugin_t* p) {
        auto* self = ready (p);
        return self != nullptr && self->editor != nullptr && self->editor->canResize();
    },
    // get_resize_hints
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        auto* self = ready (p);
        if (self == nullptr || self->editor == nullptr || hints == nullptr || ! self->host.isMainThread())
            return false;
        *hints = {};
        // The editor is resizable on both axes or on neither; the aspect ratio comes from the
        // editor when it keeps one.
        hints->can_resize_horizontally = hints->can_resize_vertically = self->editor->canResize();
        hints->preserve_aspect_ratio = self->editor->keepsAspectRatio (hints->aspect_ratio_width, hints->aspect_ratio_height);
        return true;
    },
    // adjust_size
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        auto* self = ready (p);
        if (self == nullptr || self->editor == nullptr || width == nullptr || height == nullptr
            || ! self->host.isMainThread() || ! self->editor->canResize())
            return false;
        // The editor rewrites the proposed size into one it accepts.
        self->editor->adjustPhysicalSize (*width, *height);
        return true;
    },
    // set_size
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) {
        auto* self = ready (p);
        return self != nullptr && self->editor != nullptr && self->host.isMainThread()
               && self->editor->setPhysicalSize (width, height);
    },
    // set_parent
    [] (const clap_plugin_t* p, const clap_window_t* window) {
        auto* self = ready (p);
        // Only an X11 parent window is accepted.
        return self != nullptr && self->editor != nullptr && window != nullptr && self->host.isMainThread()
               && same (window->api, CLAP_WINDOW_API_X11) && self->editor->attachToParent (window->x11);
    },
    // set_transient: only embedded windows are offered.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    // suggest_title
    [] (const clap_plugin_t*, const char*) {},
    // show
    [] (const clap_plugin_t* p) {
        auto* self = ready (p);
        if (self == nullptr || self->editor == nullptr || ! self->host.isMainThread())
            return false;
        self->editor->setVisible (true);
        return true;
    },
    // hide
    [] (const clap_plugin_t* p) {
        auto* self = ready (p);
        if (self == nullptr || self->editor == nullptr || ! self->host.isMainThread())
            return false;
        self->editor->setVisible (false);
        return true;
    }
};

// Looks up the extension id by exact string match in a fixed table. Both track-info ids return the
// same table, and an unknown id returns null.
const void* PluginInstance::getExtension (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;
    struct Offered
    {
        const char* id;
        const void* table;
    };
    static const Offered offered[] {
        { CLAP_EXT_AUDIO_PORTS, &Extensions::audioPorts },
        { CLAP_EXT_NOTE_PORTS, &Extensions::notePorts },
        { CLAP_EXT_PARAMS, &Extensions::params },
        { CLAP_EXT_STATE, &Extensions::state },
        { CLAP_EXT_LATENCY, &Extensions::latency },
        { CLAP_EXT_TAIL, &Extensions::tail },
        { CLAP_EXT_RENDER, &Extensions::render },
        { CLAP_EXT_TRACK_INFO, &Extensions::trackInfo },
        { CLAP_EXT_TRACK_INFO_COMPAT, &Extensions::trackInfo },
        { CLAP_EXT_NOTE_NAME, &Extensions::noteName },
        { CLAP_EXT_TIMER_SUPPORT, &Extensions::timerSupport },
        { CLAP_EXT_POSIX_FD_SUPPORT, &Extensions::fdSupport },
        { CLAP_EXT_GUI, &Extensions::gui },
    };
    for (const auto& o : offered)
        if (std::strcmp (id, o.id) == 0)
            return o.table;
    return nullptr;
}
} // namespace selvane::clap
