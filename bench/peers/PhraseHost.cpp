// Renders one fixed 10 s phrase at 48 kHz through a CLAP plug-in, an LV2 plug-in (through lilv) or
// a DSSI plug-in (the first in its library, its control ports at their declared defaults),
// in blocks of a given size, so that both kinds can be measured side by side under callgrind:
// everything the plug-in does for the phrase happens inside renderPhrase(), which the peer-ratio
// script counts with --toggle-collect.
//
//   phrase_host clap <path/to/bundle.clap> <block> [rounds]
//   phrase_host lv2 <plugin URI> <block> [rounds]
//   phrase_host dssi <path/to/plugin.so> <block> [rounds]
//
// Prints the output's RMS so that a run that made no sound is seen. With rounds, the phrase plays
// that many times more, each timed on the wall clock, and the best round's real-time factor is
// printed ("realtime_x"): the same work for the clock as for callgrind.
#include <clap/entry.h>
#include <clap/events.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <dssi.h>
#include <dlfcn.h>

#include "Phrase.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Set by main from the optional rounds argument and read by all three run functions; 0 means only
// the counted phrase is played and no real-time factor is printed.
int timedRounds = 0;

//==============================================================================
int runClap (const char* path, int block)
{
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails here
    // rather than during the render, and RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "cannot open %s: %s\n", path, dlerror());
        return 1;
    }
    // The entry must be initialised with the bundle path before its factory may be asked for.
    const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr || ! entry->init (path))
    {
        std::fprintf (stderr, "%s: no usable clap_entry\n", path);
        return 1;
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    // Only the factory's first plug-in is ever created.
    if (factory == nullptr || factory->get_plugin_count (factory) < 1)
    {
        std::fprintf (stderr, "%s: no plug-in\n", path);
        return 1;
    }
    // Every extension query answers null, so the plug-in runs with no host extensions, and its
    // restart, process and callback requests are ignored; being static, the struct lives for the
    // whole program.
    static clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    host.name = "phrase_host";
    host.vendor = "bench";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};
    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    const auto* plugin = factory->create_plugin (factory, &host, descriptor->id);
    // Startup runs in order and stops at the first failure. The minimum frame count is 1 because
    // the last block can be shorter: with block 700 the phrase ends with 480000 - 685 × 700 = 500
    // frames.
    if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, kRate, 1, uint32_t (block))
        || ! plugin->start_processing (plugin))
    {
        std::fprintf (stderr, "%s: the plug-in did not start\n", path);
        return 1;
    }

    Output out;
    out.left.resize (size_t (block));
    out.right.resize (size_t (block));
    // The plug-in writes straight into Output's two vectors, which are the same ones
    // uncountedOutputSum reads after each block.
    float* channels[2] { out.left.data(), out.right.data() };
    clap_audio_buffer_t output {};
    output.data32 = channels;
    output.channel_count = 2;

    // The input event list reads this vector through ctx. A block of at most 8192 frames holds at
    // most two events, because a note-off and the next note-on are 4800 frames apart, so the
    // reserve of 8 keeps push_back from allocating during the render.
    struct Events
    {
        std::vector<clap_event_note_t> notes;
    } events;
    events.notes.reserve (8);
    clap_input_events_t in {};
    in.ctx = &events;
    in.size = [] (const clap_input_events_t* l) { return uint32_t (static_cast<Events*> (l->ctx)->notes.size()); };
    in.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
        return &static_cast<Events*> (l->ctx)->notes[i].header;
    };
    clap_output_events_t outEvents {};
    // Whatever the plug-in sends out is accepted and dropped.
    outEvents.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };

    // One process struct is reused for every block; it has no audio inputs and no transport.
    clap_process_t process {};
    process.steady_time = 0;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &in;
    process.out_events = &outEvents;

    const BlockRenderer render =
        [&] (int start, int count, const NoteEvent* first, const NoteEvent* last) {
            // The list carries only this block's events, so it is emptied first.
            events.notes.clear();
            for (const auto* e = first; e != last; ++e)
            {
                clap_event_note_t n {};
                // Event time is relative to the block: with block 256, the note at frame 24000
                // lies in the block starting at 23808 and is sent at time 192.
                n.header = { sizeof (n), uint32_t (e->frame - start), CLAP_CORE_EVENT_SPACE_ID,
                             uint16_t (e->on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0 };
                // A note_id of -1 leaves the note unidentified, so the note-off is matched by key
                // and channel.
                n.note_id = -1;
                n.port_index = 0;
                n.channel = 0;
                n.key = int16_t (e->key);
                n.velocity = e->on ? kVelocity : 0.0;
                events.notes.push_back (n);
            }
            process.frames_count = uint32_t (count);
            plugin->process (plugin, &process);
            // steady_time counts frames from the first block and keeps counting across the timed
            // rounds, since the struct is shared.
            process.steady_time += count;
            uncountedOutputSum (out, count);
        };
    // The first pass is the counted one and the only one hashed; the timed rounds reuse the same
    // closure, so the RMS printed below covers every round played.
    renderPhrase (render, block, phrase());
    timePhrase (render, block, phrase(), timedRounds);

    std::printf ("rms %.6f\n", out.rms());
    std::printf ("hash %016llx\n", (unsigned long long) out.hash);
    // Teardown reverses startup: stop processing, deactivate, destroy, then deinit the entry.
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();
    return 0;
}

//==============================================================================
// The few host features an LV2 synth asks for: URIDs, and the block sizes as options.
struct UridMap
{
    // The index in this list plus one is the URID, so 0 is never handed out. The first URI mapped
    // gets 1, and mapping it again finds it and returns 1 again. Lookup is a linear scan.
    std::vector<std::string> uris;
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return LV2_URID (i + 1);
        uris.emplace_back (uri);
        return LV2_URID (uris.size());
    }
};

// The plug-in's worker: jobs it schedules from run() wait here and run after the block, uncounted
// (a host runs them on another thread); their responses reach the plug-in before its next block.
struct Worker
{
    // Null when the instance offers no worker interface; the worker helpers then return at once.
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<uint8_t>> jobs, responses;
    // Counts every job the plug-in has scheduled over the whole run, for the final report.
    long scheduled = 0;
};

// Runs each job queued during the block through the plug-in's work(). Its respond callback copies
// every response into responses, which are held until deliverWorkerResponses runs.
__attribute__ ((noinline)) void uncountedWorkerJobs (Worker& worker)
{
    if (worker.iface == nullptr)
        return;
    const auto respond = [] (LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
        const auto* bytes = static_cast<const uint8_t*> (data);
        static_cast<Worker*> (h)->responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    };
    for (auto& job : worker.jobs)
        worker.iface->work (worker.handle, respond, &worker, uint32_t (job.size()), job.data());
    worker.jobs.clear();
}

// This is not named uncounted, so the responses and end_run are counted with the plug-in's own
// work. Responses are delivered before end_run, and both happen before the next block.
void deliverWorkerResponses (Worker& worker)
{
    if (worker.iface == nullptr)
        return;
    for (auto& response : worker.responses)
        if (worker.iface->work_response != nullptr)
            worker.iface->work_response (worker.handle, uint32_t (response.size()), response.data());
    worker.responses.clear();
    if (worker.iface->end_run != nullptr)
        worker.iface->end_run (worker.handle);
}

int runLv2 (const char* uriText, int block)
{
    // All installed bundles are loaded, and the plug-in is then looked up by its full URI.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, uriText);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no LV2 plug-in %s\n", uriText);
        return 1;
    }

    UridMap urids;
    LV2_URID_Map map { &urids, [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<UridMap*> (h)->map (u); } };
    // Unmap inverts the index-plus-one rule, and answers null for 0 or for an id never mapped.
    LV2_URID_Unmap unmap { &urids, [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                              auto& u = static_cast<UridMap*> (h)->uris;
                              return id >= 1 && id <= u.size() ? u[id - 1].c_str() : nullptr;
                          } };
    // These types are mapped before the options so that the options can name them.
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int), atomFloat = urids.map (LV2_ATOM__Float);
    const LV2_URID midiEvent = urids.map (LV2_MIDI__MidiEvent), sequence = urids.map (LV2_ATOM__Sequence);
    const LV2_URID chunk = urids.map (LV2_ATOM__Chunk);
    // The options point at these two locals, so they must stay alive until the instance is freed
    // at the end of this function.
    int32_t blockLength = block;
    float rate = float (kRate);
    // Minimum, maximum and nominal block lengths all point at the same value, and the row of zeros
    // ends the list.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    // The bounded block length feature carries no data; its URI alone is what is offered.
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    Worker worker;
    // Scheduling copies the job bytes, because the plug-in's buffer is only valid during the call,
    // and counts the job.
    LV2_Worker_Schedule schedule { &worker, [] (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                                      auto& w = *static_cast<Worker*> (h);
                                      const auto* bytes = static_cast<const uint8_t*> (data);
                                      w.jobs.emplace_back (bytes, bytes + size);
                                      ++w.scheduled;
                                      return LV2_WORKER_SUCCESS;
                                  } };
    LV2_Feature scheduleFeature { LV2_WORKER__schedule, &schedule };
    // The feature list ends with a null, as lilv expects; the check below skips that entry.
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &bounded, &scheduleFeature, nullptr };

    // Refuse plainly when the plug-in needs a feature this host does not give.
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    bool missing = false;
    // Each required feature URI is compared as a string against the list, and every one that is
    // not given is reported before the host refuses.
    LILV_FOREACH (nodes, i, required)
    {
        const char* feature = lilv_node_as_uri (lilv_nodes_get (required, i));
        bool given = false;
        for (const auto* f : features)
            given = given || (f != nullptr && std::strcmp (f->URI, feature) == 0);
        if (! given)
        {
            std::fprintf (stderr, "%s needs %s, which this host does not give\n", uriText, feature);
            missing = true;
        }
    }
    lilv_nodes_free (required);
    if (missing)
        return 1;

    LilvInstance* instance = lilv_plugin_instantiate (plugin, kRate, features);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s did not instantiate\n", uriText);
        return 1;
    }
    worker.iface = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
    worker.handle = lilv_instance_get_handle (instance);

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    // Ports with no declared default come back as NaN and are set to 0. Each control port reads
    // its value from this vector, so the vector is never resized afterwards.
    std::vector<float> defaults (portCount, 0.0f), minima (portCount), maxima (portCount);
    lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());
    for (auto& d : defaults)
        d = std::isnan (d) ? 0.0f : d;

    Output out;
    out.left.resize (size_t (block));
    out.right.resize (size_t (block));
    // Scratch buffers hold inputs and outputs that are not used. Growing the outer vector moves
    // the inner vectors without moving their data, so pointers already connected stay valid.
    std::vector<std::vector<float>> unusedAudio;
    constexpr size_t kAtomCapacity = 8192;
    // Atom buffers are made of uint64_t so that they are 8-byte aligned as atoms need; each holds
    // 8192 bytes, zeroed.
    std::vector<std::unique_ptr<uint64_t[]>> atomBuffers;
    LV2_Atom_Sequence* midiIn = nullptr;
    std::vector<LV2_Atom_Sequence*> atomOutputs;
    int audioOutputs = 0;
    for (uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            float* data = nullptr;
            // The first audio output feeds left and the second feeds right. For a mono plug-in,
            // right stays at the zeros that resize gave it.
            if (! input && audioOutputs < 2)
                data = (audioOutputs++ == 0 ? out.left : out.right).data();
            else
                data = unusedAudio.emplace_back (size_t (block), 0.0f).data();
            lilv_instance_connect_port (instance, p, data);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
            lilv_instance_connect_port (instance, p, &defaults[p]);
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            auto& buffer = atomBuffers.emplace_back (new uint64_t[kAtomCapacity / 8] {});
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (buffer.get());
            // The first atom input carries the MIDI. Any later atom port, input or output, is
            // reset as an empty output chunk before each block.
            if (input && midiIn == nullptr)
                midiIn = seq;
            else
                atomOutputs.push_back (seq);
            lilv_instance_connect_port (instance, p, seq);
        }
        else
            lilv_instance_connect_port (instance, p, unusedAudio.emplace_back (size_t (block), 0.0f).data());
    }
    if (midiIn == nullptr || audioOutputs == 0)
    {
        std::fprintf (stderr, "%s has no MIDI input or no audio output\n", uriText);
        return 1;
    }
    lilv_instance_activate (instance);

    // The event header is followed directly by the three MIDI bytes, so one append copies both.
    struct MidiAtom
    {
        LV2_Atom_Event event;
        uint8_t data[3];
    };
    const BlockRenderer render =
        [&] (int start, int count, const NoteEvent* first, const NoteEvent* last) {
            // The sequence is emptied each block: its size covers only the body header, and a unit
            // of 0 means times are in frames.
            midiIn->atom.type = sequence;
            midiIn->atom.size = sizeof (LV2_Atom_Sequence_Body);
            midiIn->body.unit = 0;
            midiIn->body.pad = 0;
            for (const auto* e = first; e != last; ++e)
            {
                MidiAtom m {};
                m.event.time.frames = e->frame - start;
                m.event.body.type = midiEvent;
                m.event.body.size = 3;
                // These are note-on and note-off on MIDI channel 1. Velocity 100 is the value
                // kVelocity holds as 100/127 for the other formats.
                m.data[0] = uint8_t (e->on ? 0x90 : 0x80);
                m.data[1] = uint8_t (e->key);
                m.data[2] = uint8_t (e->on ? 100 : 0);
                // The capacity passed excludes the atom header, since the sequence size counts
                // only the body.
                lv2_atom_sequence_append_event (midiIn, kAtomCapacity - sizeof (LV2_Atom), &m.event);
            }
            // Output sequences are reset each block to the Chunk type with their full capacity,
            // which tells the plug-in how much room it has to write into.
            for (auto* seq : atomOutputs)
            {
                seq->atom.type = chunk;
                seq->atom.size = kAtomCapacity - sizeof (LV2_Atom);
            }
            // Order per block: run, sum the output, do the queued jobs, then hand back their
            // responses before the next run.
            lilv_instance_run (instance, uint32_t (count));
            uncountedOutputSum (out, count);
            uncountedWorkerJobs (worker);
            deliverWorkerResponses (worker);
        };
    renderPhrase (render, block, phrase());
    timePhrase (render, block, phrase(), timedRounds);

    std::printf ("rms %.6f\n", out.rms());
    std::printf ("hash %016llx\n", (unsigned long long) out.hash);
    // Also printed is how many worker jobs the plug-in scheduled over all rounds.
    std::printf ("worker jobs %ld\n", worker.scheduled);
    // Deactivate before free; the lilv nodes and the world go last.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);
    lilv_node_free (uri);
    lilv_world_free (world);
    return 0;
}
//==============================================================================
// A LADSPA control port's declared default (the bounds' share its hint names, on a log scale
// where the hint asks for one), or 0.
float ladspaDefault (const LADSPA_PortRangeHint& hint)
{
    // A sample-rate hint scales both bounds by 48000, so a hinted range of 0 to 0.5 becomes 0 to
    // 24000 Hz.
    const auto h = hint.HintDescriptor;
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE (h) ? float (kRate) : 1.0f;
    const float low = hint.LowerBound * scale, high = hint.UpperBound * scale;
    // Interpolation is logarithmic only when the hint asks for it and both bounds are positive. A
    // log middle between 20 and 20000 gives sqrt(20 × 20000) ≈ 632.5; a linear middle between 0
    // and 1 gives 0.5.
    const auto between = [&] (float share) {
        if (LADSPA_IS_HINT_LOGARITHMIC (h) && low > 0.0f && high > 0.0f)
            return std::exp (std::log (low) * (1.0f - share) + std::log (high) * share);
        return low * (1.0f - share) + high * share;
    };
    switch (h & LADSPA_HINT_DEFAULT_MASK)
    {
        case LADSPA_HINT_DEFAULT_MINIMUM: return low;
        case LADSPA_HINT_DEFAULT_LOW: return between (0.25f);
        case LADSPA_HINT_DEFAULT_MIDDLE: return between (0.5f);
        case LADSPA_HINT_DEFAULT_HIGH: return between (0.75f);
        case LADSPA_HINT_DEFAULT_MAXIMUM: return high;
        case LADSPA_HINT_DEFAULT_1: return 1.0f;
        case LADSPA_HINT_DEFAULT_100: return 100.0f;
        case LADSPA_HINT_DEFAULT_440: return 440.0f;
        // The 0 default, and a port with no default, both land here.
        default: return 0.0f;
    }
}

int runDssi (const char* path, int block)
{
    void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    // A library that fails to open or lacks the symbol falls through to the same error below. Only
    // descriptor 0 is used.
    const auto entry = library != nullptr ? reinterpret_cast<DSSI_Descriptor_Function> (dlsym (library, "dssi_descriptor")) : nullptr;
    const DSSI_Descriptor* descriptor = entry != nullptr ? entry (0) : nullptr;
    // The notes reach the synth only through run_synth, so a descriptor without it is refused.
    if (descriptor == nullptr || descriptor->run_synth == nullptr)
    {
        std::fprintf (stderr, "%s: no DSSI synth\n", path);
        return 1;
    }
    const LADSPA_Descriptor& ladspa = *descriptor->LADSPA_Plugin;
    LADSPA_Handle handle = ladspa.instantiate (&ladspa, (unsigned long) kRate);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "%s did not instantiate\n", path);
        return 1;
    }

    Output out;
    out.left.resize (size_t (block));
    out.right.resize (size_t (block));
    // Indexed by port number and never resized, so each control port's address stays fixed once it
    // is connected.
    std::vector<float> controls (ladspa.PortCount, 0.0f);
    std::vector<std::vector<float>> unusedAudio;
    int audioOutputs = 0;
    for (unsigned long p = 0; p < ladspa.PortCount; ++p)
    {
        const auto kind = ladspa.PortDescriptors[p];
        if (LADSPA_IS_PORT_AUDIO (kind))
        {
            // The same rule as for LV2: the first two audio outputs feed left and right, and every
            // other audio port gets scratch.
            float* data = LADSPA_IS_PORT_OUTPUT (kind) && audioOutputs < 2 ? (audioOutputs++ == 0 ? out.left : out.right).data()
                                                                             : unusedAudio.emplace_back (size_t (block), 0.0f).data();
            ladspa.connect_port (handle, p, data);
        }
        else
        {
            // Every port that is not audio, output controls included, is connected to a slot here,
            // starting at its declared default.
            controls[p] = ladspaDefault (ladspa.PortRangeHints[p]);
            ladspa.connect_port (handle, p, &controls[p]);
        }
    }
    if (audioOutputs == 0)
    {
        std::fprintf (stderr, "%s has no audio output\n", path);
        return 1;
    }
    // activate is optional in LADSPA, so it is called only when present.
    if (ladspa.activate != nullptr)
        ladspa.activate (handle);

    // The reserve of 8 covers the at most two events per block, so building the list does not
    // allocate during the render.
    std::vector<snd_seq_event_t> events;
    events.reserve (8);
    const BlockRenderer render = [&] (int start, int count, const NoteEvent* first, const NoteEvent* last) {
        events.clear();
        for (const auto* e = first; e != last; ++e)
        {
            snd_seq_event_t m {};
            m.type = e->on ? SND_SEQ_EVENT_NOTEON : SND_SEQ_EVENT_NOTEOFF;
            // The tick field holds the event's frame offset within this block.
            m.time.tick = (unsigned int) (e->frame - start);
            m.data.note.channel = 0;
            m.data.note.note = (unsigned char) e->key;
            m.data.note.velocity = e->on ? 100 : 0;
            events.push_back (m);
        }
        // The event count is the vector's size, which may be 0 for a block with no notes.
        descriptor->run_synth (handle, (unsigned long) count, events.data(), events.size());
        uncountedOutputSum (out, count);
    };
    renderPhrase (render, block, phrase());
    timePhrase (render, block, phrase(), timedRounds);

    std::printf ("rms %.6f\n", out.rms());
    std::printf ("hash %016llx\n", (unsigned long long) out.hash);
    // deactivate is optional, like activate; cleanup frees the instance.
    if (ladspa.deactivate != nullptr)
        ladspa.deactivate (handle);
    ladspa.cleanup (handle);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The block is read only when three or four arguments follow the program name. atoi gives 0
    // for text that is not a number, which fails the check below and prints the usage, so argv[1]
    // is read only after a valid argument count.
    const int block = argc == 4 || argc == 5 ? std::atoi (argv[3]) : 0;
    timedRounds = argc == 5 ? std::atoi (argv[4]) : 0;
    if (block < 1 || block > 8192 || timedRounds < 0)
    {
        std::fprintf (stderr, "usage: %s clap <bundle.clap> <block> [rounds] | lv2 <plugin URI> <block> [rounds] | dssi <plugin.so> <block> [rounds]\n", argv[0]);
        return 2;
    }
    // The kind picks the runner, and each runner's return becomes the exit status: 0 for a full
    // run, 1 for a plug-in problem, 2 for bad arguments.
    if (std::strcmp (argv[1], "clap") == 0)
        return runClap (argv[2], block);
    if (std::strcmp (argv[1], "lv2") == 0)
        return runLv2 (argv[2], block);
    if (std::strcmp (argv[1], "dssi") == 0)
        return runDssi (argv[2], block);
    std::fprintf (stderr, "unknown kind %s\n", argv[1]);
    return 2;
}
