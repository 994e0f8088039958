/*
 * Test host for the built plug-in, on top of lilv. UridMap hands out URIDs from a table guarded by
 * a mutex, and its C callbacks note each use with the recorder. Lv2Bundle is one shared object
 * that loads only the built bundle and finds the plug-in in it. EventSequence builds an atom
 * sequence in 64-bit words, appending MIDI, patch:Set objects and time positions made with the
 * forge. Lv2Instance instantiates with map, unmap, options and bounded-block features, connects
 * fresh buffers on every run, and reads announcements back from the output sequence. It saves and
 * restores through the state interface directly or through lilv (Turtle and presets), wrapping
 * each call into the plug-in in a recorder call so that callbacks made inside it are attributed to
 * that call.
 */
#include "Lv2TestHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace selvane::testing
{
// The two feature structs carry this object as their handle, so a UridMap must stay at one address
// while the plug-in holds them. The lambdas capture nothing, so they convert to the plain C
// function pointers that LV2 expects.
UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) {
        auto& self = *static_cast<UridMap*> (h);
        if (self.recorder != nullptr)
            self.recorder->note ("urid.map");
        return self.map (uri);
    };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) {
        auto& self = *static_cast<UridMap*> (h);
        if (self.recorder != nullptr)
            self.recorder->note ("urid.unmap");
        return self.unmap (urid);
    };
}

// Both map and unmap take the lock, because a plug-in may map from its own thread while the test
// thread is mapping too.
LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> held (lock);
    const auto found = ids.find (uri);
    if (found != ids.end())
        return found->second;
    // Each URI is kept in a string of its own, so the pointers unmap returns stay valid when the
    // vector grows.
    uris.push_back (std::make_unique<std::string> (uri));
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (uri, id);
    return id;
}

const char* UridMap::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> held (lock);
    // Ids start at 1, so urid N is found at index N-1. Passing 0, or anything past the last id
    // handed out, gives nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

Lv2Bundle& Lv2Bundle::get()
{
    // A function-local static is built once, on first use, so every test shares one lilv world and
    // one URID table.
    static Lv2Bundle bundle;
    return bundle;
}

Lv2Bundle::Lv2Bundle()
{
    // The recorder takes the constructing thread as the host thread, so the first call to get()
    // has to come from the test thread.
    recorder.hostsThisThread();
    urids.recorder = &recorder;
    // If the bundle or the URI is not found, plugin stays null and every Lv2Instance constructor
    // returns early, so valid() fails.
    world = lilv_world_new();
    // The built bundle alone, nothing a user installed.
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, SELVANE_LV2_BUNDLE);
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);
    LilvNode* pluginUri = lilv_new_uri (world, SELVANE_LV2_URI);
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    lilv_node_free (pluginUri);
}

std::string Lv2Bundle::uri() const
{
    return SELVANE_LV2_URI;
}

EventSequence::EventSequence()
{
    // An empty sequence is just its header: atom.size counts only the body, which holds unit and
    // pad, and no events.
    LV2_Atom_Sequence head {};
    head.atom.size = sizeof (LV2_Atom_Sequence_Body);
    head.atom.type = Lv2Bundle::get().id (LV2_ATOM__Sequence);
    // Storage is kept in uint64_t words so that the sequence and each event inside it start 8-byte
    // aligned, as atoms require.
    storage.resize (sizeof (head) / sizeof (uint64_t));
    std::memcpy (storage.data(), &head, sizeof (head));
}

void EventSequence::append (uint32_t frame, LV2_URID type, const std::vector<uint8_t>& body)
{
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (storage.data());
    // The bytes in use are the atom header plus the body size. For a fresh sequence that is 8 + 8
    // = 16.
    const uint32_t used = sizeof (LV2_Atom) + seq->atom.size;
    const uint32_t eventSize = sizeof (LV2_Atom_Event) + static_cast<uint32_t> (body.size());
    // Each event is padded to a multiple of 8. A 3-byte MIDI event takes 16 + 3 = 19 bytes and is
    // padded to 24.
    const uint32_t padded = (eventSize + 7u) & ~7u;
    // Rounds up to whole words and zero-fills the new ones. Starting from 16 bytes, adding 24
    // gives 40 bytes, which is 5 words.
    storage.resize ((used + padded + 7u) / 8u, 0);
    // The resize may move the storage, so the sequence pointer is taken again before it is
    // written.
    seq = reinterpret_cast<LV2_Atom_Sequence*> (storage.data());
    // The new event goes right after the bytes already in use, and its body follows straight after
    // the event header.
    auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<uint8_t*> (storage.data()) + used);
    event->time.frames = frame;
    event->body.type = type;
    event->body.size = static_cast<uint32_t> (body.size());
    if (! body.empty())
        std::memcpy (event + 1, body.data(), body.size());
    // The sequence grows by the padded size, not the raw size, so the next event also starts
    // 8-byte aligned.
    seq->atom.size += padded;
}

void EventSequence::raw (uint32_t frame, LV2_URID type, const void* body, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (body);
    append (frame, type, std::vector<uint8_t> (bytes, bytes + size));
}

void EventSequence::midi (uint32_t frame, std::vector<uint8_t> bytes)
{
    append (frame, Lv2Bundle::get().id (LV2_MIDI__MidiEvent), bytes);
}

namespace
{
// An object atom's body (its ids and properties), written with the forge into a scratch buffer.
template <typename Write>
std::vector<uint8_t> objectBody (Write&& write)
{
    auto& urids = Lv2Bundle::get().urids;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, urids.mapFeatureData());
    // The scratch buffer is 512 words (4096 bytes); the forge stops writing when a body would not
    // fit in it.
    std::vector<uint64_t> buffer (512);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * 8);
    write (forge);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    const auto* body = reinterpret_cast<const uint8_t*> (atom + 1);
    // Only the object's body is returned, without its atom header; append adds the header as the
    // event's own body type and size.
    return std::vector<uint8_t> (body, body + atom->size);
}
} // namespace

void EventSequence::setProperty (uint32_t frame, LV2_URID property, LV2_URID valueType, const void* value, uint32_t valueSize)
{
    auto& b = Lv2Bundle::get();
    const auto body = objectBody ([&] (LV2_Atom_Forge& forge) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, b.id (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, b.id (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, b.id (LV2_PATCH__value));
        lv2_atom_forge_atom (&forge, valueSize, valueType);
        lv2_atom_forge_write (&forge, value, valueSize);
        lv2_atom_forge_pop (&forge, &object);
    });
    append (frame, b.id (LV2_ATOM__Object), body);
}

void EventSequence::set (uint32_t frame, const char* parameterId, float value)
{
    auto& b = Lv2Bundle::get();
    // The property URI is the plug-in URI, then ':', then the parameter id. Lv2StateTest builds
    // the keys it expects from announcements in the same way.
    const auto property = b.uri() + ":" + parameterId;
    setProperty (frame, b.id (property.c_str()), b.id (LV2_ATOM__Float), &value, sizeof (value));
}

void EventSequence::position (uint32_t frame, const Position& p)
{
    auto& b = Lv2Bundle::get();
    const auto body = objectBody ([&] (LV2_Atom_Forge& forge) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, b.id (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, p.frame);
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, p.speed);
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, p.bar);
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, p.beat);
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, b.id (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, static_cast<float> (p.bpm));
        lv2_atom_forge_pop (&forge, &object);
    });
    append (frame, b.id (LV2_ATOM__Object), body);
}

Lv2Instance::Lv2Instance (double rate, uint32_t maxBlock)
    : maxBlockLength (static_cast<int32_t> (maxBlock))
{
    auto& b = Lv2Bundle::get();
    if (b.plugin == nullptr)
        return;
    // maxBlockLength points at a member, so the option stays valid for as long as the instance
    // lives. The next entry, all zeros, ends the options array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, b.id (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                         b.id (LV2_ATOM__Int), &maxBlockLength });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    mapFeature = { LV2_URID__map, b.urids.mapFeatureData() };
    unmapFeature = { LV2_URID__unmap, b.urids.unmapFeatureData() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // The bounded-block feature carries no data; having it in the list is all it says. featureList
    // ends with nullptr, as LV2 requires.
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    {
        // The call marker lives only inside this block, so callbacks made while instantiating are
        // noted under "instantiate" and not under "activate".
        const auto call = b.recorder.call ("instantiate");
        instance = lilv_plugin_instantiate (b.plugin, rate, featureList.data());
    }
    // A failed instantiation leaves instance null; the instance is never activated then, and the
    // destructor skips it.
    if (instance != nullptr)
    {
        const auto call = b.recorder.call ("activate");
        lilv_instance_activate (instance);
    }
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
    {
        const auto call = Lv2Bundle::get().recorder.call ("deactivate");
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// The port is looked up by symbol on every run; a symbol the plug-in lacks throws instead of
// returning an index.
uint32_t Lv2Instance::portIndex (const char* symbol) const
{
    auto& b = Lv2Bundle::get();
    LilvNode* name = lilv_new_string (b.world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (b.plugin, name);
    lilv_node_free (name);
    if (port == nullptr)
        throw std::runtime_error (std::string ("no port ") + symbol);
    return lilv_port_get_index (b.plugin, port);
}

void Lv2Instance::run (uint32_t frames, const EventSequence* events)
{
    // Fresh buffers each block, filled with a value no plug-in writes, so unwritten samples show.
    left.assign (frames, 12345.0f);
    right.assign (frames, 12345.0f);
    // The output atom buffer is 8192 words, all zeros, so whatever announced() reads comes only
    // from this block.
    outAtoms.assign (8192, 0);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outAtoms.data());
    // Before the run, the size field tells the plug-in how much room it has to write in; the
    // plug-in then writes its own sequence over it.
    out->atom.size = static_cast<uint32_t> (outAtoms.size() * 8 - sizeof (LV2_Atom));
    // Chunk is the type the host gives an output atom port that it has left empty for the plug-in
    // to fill.
    out->atom.type = Lv2Bundle::get().id (LV2_ATOM__Chunk);

    lilv_instance_connect_port (instance, portIndex ("audio_out_1"), left.data());
    // When connectRight is false, the right output is connected as null, so the right buffer keeps
    // its fill value.
    lilv_instance_connect_port (instance, portIndex ("audio_out_2"), connectRight ? right.data() : nullptr);
    // Without events, the member sequence named empty is connected, so the input port is never
    // left null.
    lilv_instance_connect_port (instance, portIndex ("in"), const_cast<LV2_Atom_Sequence*> ((events != nullptr ? *events : empty).get()));
    lilv_instance_connect_port (instance, portIndex ("out"), out);
    // These three ports are connected as null when connectOptionalPorts is false, to check that
    // the plug-in runs without them.
    lilv_instance_connect_port (instance, portIndex ("latency"), connectOptionalPorts ? &latency : nullptr);
    lilv_instance_connect_port (instance, portIndex ("freeWheeling"), connectOptionalPorts ? &freeWheeling : nullptr);
    lilv_instance_connect_port (instance, portIndex ("enabled"), connectOptionalPorts ? &enabled : nullptr);
    // The run marker is created after the ports are connected, so only callbacks made inside run()
    // are noted as "run".
    const auto call = Lv2Bundle::get().recorder.call ("run");
    lilv_instance_run (instance, frames);
}

std::map<LV2_URID, float> Lv2Instance::announced() const
{
    auto& b = Lv2Bundle::get();
    std::map<LV2_URID, float> values;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (outAtoms.data());
    // This walks only what the plug-in wrote in the last block; callers that need announcements
    // from several blocks must collect them block by block.
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
    {
        if (event->body.type != b.id (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != b.id (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, b.id (LV2_PATCH__property), &property, b.id (LV2_PATCH__value), &value, 0);
        // Only patch:Set events with a URID property and a Float value are kept. A later event for
        // the same key overwrites an earlier one.
        if (property != nullptr && value != nullptr && property->type == b.id (LV2_ATOM__URID) && value->type == b.id (LV2_ATOM__Float))
            values[reinterpret_cast<const LV2_Atom_URID*> (property)->body] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
    return values;
}

int Lv2Instance::stateChangesSent() const
{
    auto& b = Lv2Bundle::get();
    int count = 0;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (outAtoms.data());
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
        if (event->body.type == b.id (LV2_ATOM__Object)
            && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == b.id (LV2_STATE__StateChanged))
            ++count;
    return count;
}

int Lv2Instance::midiSent() const
{
    int count = 0;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (outAtoms.data());
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
        count += event->body.type == Lv2Bundle::get().id (LV2_MIDI__MidiEvent) ? 1 : 0;
    return count;
}

SavedState Lv2Instance::save()
{
    SavedState state;
    // A plug-in without the state interface gives an empty state, which the tests check with
    // size() == 1.
    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (iface == nullptr)
        return state;
    // The store callback captures nothing and reaches the target through the handle. It appends
    // each key in the order the plug-in stores them, copying the bytes it is given.
    const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags) {
        Lv2Bundle::get().recorder.note ("state.store");
        const auto* bytes = static_cast<const uint8_t*> (value);
        static_cast<SavedState*> (h)->push_back ({ key, type, flags, std::vector<uint8_t> (bytes, bytes + size) });
        return LV2_STATE_SUCCESS;
    };
    const auto call = Lv2Bundle::get().recorder.call ("state.save");
    // If save fails, the entries stored so far are thrown away, so the caller gets either a
    // complete state or an empty one.
    if (iface->save (lilv_instance_get_handle (instance), store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     featureList.data()) != LV2_STATE_SUCCESS)
        state.clear();
    return state;
}

LV2_State_Status Lv2Instance::restore (const SavedState& state)
{
    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (iface == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    // The lookup goes through the entries in order, and the first entry with a matching key wins.
    // A missing key gives nullptr, and size, type and flags are left unset.
    const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
        Lv2Bundle::get().recorder.note ("state.retrieve");
        for (const auto& entry : *static_cast<const SavedState*> (h))
            if (entry.key == key)
            {
                *size = entry.value.size();
                *type = entry.type;
                *flags = entry.flags;
                return entry.value.data();
            }
        return nullptr;
    };
    const auto call = Lv2Bundle::get().recorder.call ("state.restore");
    // The handle is a plain void pointer, so const has to be cast away; retrieve only reads, and
    // the pointers it returns stay valid while restore runs.
    return iface->restore (lilv_instance_get_handle (instance), retrieve, const_cast<SavedState*> (&state),
                           LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList.data());
}

std::string Lv2Instance::saveAsTurtle()
{
    auto& b = Lv2Bundle::get();
    // Without directory or path-mapping arguments, lilv can take only POD state, which matches the
    // flags the instance itself saves with.
    LilvState* state = lilv_state_new_from_instance (b.plugin, instance, b.urids.mapFeatureData(), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     featureList.data());
    if (state == nullptr)
        return {};
    // The subject URI is fixed, so two instances holding the same state serialise to the same
    // text, which AStateKeptAsTurtleByLilvComesBackExactly compares.
    char* text = lilv_state_to_string (b.world, b.urids.mapFeatureData(), b.urids.unmapFeatureData(), state,
                                       "urn:selvane-test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2Instance::restoreTurtle (const std::string& text)
{
    auto& b = Lv2Bundle::get();
    // The text is parsed with the shared URID map; text that will not parse returns false before
    // the plug-in is touched.
    LilvState* state = lilv_state_new_from_string (b.world, b.urids.mapFeatureData(), text.c_str());
    if (state == nullptr)
        return false;
    {
        const auto call = b.recorder.call ("state.restore");
        // The result is true once the text has parsed; the restore itself reports nothing here, so
        // callers check it through save() or through the sound.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, featureList.data());
    }
    lilv_state_free (state);
    return true;
}

bool Lv2Instance::applyPreset (const LilvNode* preset)
{
    auto& b = Lv2Bundle::get();
    // The preset's own data is loaded into the world first, so lilv_state_new_from_world finds its
    // state properties.
    lilv_world_load_resource (b.world, preset);
    LilvState* state = lilv_state_new_from_world (b.world, b.urids.mapFeatureData(), preset);
    if (state == nullptr)
        return false;
    {
        const auto call = b.recorder.call ("state.restore");
        lilv_state_restore (state, instance, nullptr, nullptr, 0, featureList.data());
    }
    lilv_state_free (state);
    return true;
}

std::vector<float> playPhrase (Lv2Instance& plugin, uint32_t block, uint32_t frames, int key)
{
    std::vector<float> l, r;
    // A phrase is cut into whole blocks, so if frames is not a multiple of block, the last block
    // runs past frames. With 8192 frames and 512-frame blocks there are 16 blocks.
    for (uint32_t done = 0; done < frames; done += block)
    {
        EventSequence events;
        if (done == 0)
            events.noteOn (0, key);
        // The note-off goes into the block that holds the middle frame, at its offset there. For
        // 8192 frames and 512-frame blocks that is block 8 (done = 4096), at offset 0.
        if (done <= frames / 2 && frames / 2 < done + block)
            events.noteOff (frames / 2 - done, key);
        plugin.run (block, &events);
        l.insert (l.end(), plugin.left.begin(), plugin.left.end());
        r.insert (r.end(), plugin.right.begin(), plugin.right.end());
    }
    // The left channel comes first, then the right, as playReferencePhrase returns them, so the
    // two renders can be compared element by element.
    l.insert (l.end(), r.begin(), r.end());
    return l;
}

const std::vector<const LilvNode*>& factoryPresets()
{
    // Freed with the run, so that a leak check at exit finds none of them.
    struct Nodes
    {
        std::vector<const LilvNode*> list;
        ~Nodes()
        {
            for (const auto* node : list)
                lilv_node_free (const_cast<LilvNode*> (node));
        }
    };
    static const Nodes presets { [] {
        auto& b = Lv2Bundle::get();
        std::vector<std::pair<int, const LilvNode*>> numbered;
        LilvNode* presetClass = lilv_new_uri (b.world, LV2_PRESETS__Preset);
        LilvNodes* related = lilv_plugin_get_related (b.plugin, presetClass);
        LILV_FOREACH (nodes, i, related)
        {
            // The preset's address ends in its one-based number (…:presetN).
            const std::string uri = lilv_node_as_uri (lilv_nodes_get (related, i));
            // Finds the last non-digit, so the number is whatever digits follow it: a URI ending
            // in "preset10" gives "10".
            const auto digits = uri.find_last_not_of ("0123456789");
            numbered.emplace_back (std::stoi (uri.substr (digits + 1)) - 1, lilv_node_duplicate (lilv_nodes_get (related, i)));
        }
        lilv_nodes_free (related);
        lilv_node_free (presetClass);
        // Sorting by number makes the index into the list equal to the program, whatever order
        // lilv listed the presets in.
        std::sort (numbered.begin(), numbered.end(), [] (const auto& a, const auto& c) { return a.first < c.first; });
        std::vector<const LilvNode*> nodes;
        for (const auto& [number, node] : numbered)
            nodes.push_back (node);
        return nodes;
    }() };
    return presets.list;
}
} // namespace selvane::testing
