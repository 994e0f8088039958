// A small LV2 host for tests, on lilv: finds the built bundle, instantiates the plug-in with the
// features a host offers, connects its ports, runs blocks with events (MIDI, parameter sets, time
// positions, raw atoms) and saves and restores its state through the state interface or lilv.
// What the plug-in calls back while the host is inside one of those calls is recorded
// (`Lv2Bundle::recorder`: the URID map and unmap, a state's store and retrieve functions).
#pragma once

#include "support/HostCallRecorder.h"
#include "support/SampleMeasures.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace selvane::testing
{
// The URID map every instance of a run shares, as one host's map is shared by its plug-ins.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);
    LV2_URID_Map* mapFeatureData() { return &mapData; }
    LV2_URID_Unmap* unmapFeatureData() { return &unmapData; }
    HostCallRecorder* recorder = nullptr;

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
};

// The lilv world with the built bundle loaded, once for the whole run.
struct Lv2Bundle
{
    static Lv2Bundle& get();
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr; // null when the bundle does not hold the plug-in
    UridMap urids;
    // Every instance's calls: instantiate, activate, run, state.save, state.restore (also through
    // lilv's states and presets), deactivate.
    HostCallRecorder recorder;
    LV2_URID id (const char* uri) { return urids.map (uri); }
    std::string uri() const;

private:
    Lv2Bundle();
};

// Events for one block, built as the atom sequence the plug-in's control port reads.
class EventSequence
{
public:
    EventSequence();
    void midi (uint32_t frame, std::vector<uint8_t> bytes);
    void noteOn (uint32_t frame, int key, int velocity = 100) { midi (frame, { 0x90, uint8_t (key), uint8_t (velocity) }); }
    void noteOff (uint32_t frame, int key) { midi (frame, { 0x80, uint8_t (key), 0 }); }
    // A patch:Set of the plug-in's parameter (by its ID) or of any property URID, to a float.
    void set (uint32_t frame, const char* parameterId, float value);
    void setProperty (uint32_t frame, LV2_URID property, LV2_URID valueType, const void* value, uint32_t valueSize);
    struct Position { double bpm = 120.0; double beat = 0.0; float speed = 1.0f; int64_t bar = 0; int64_t frame = 0; };
    void position (uint32_t frame, const Position& p);
    void raw (uint32_t frame, LV2_URID type, const void* body, uint32_t size);
    const LV2_Atom_Sequence* get() const { return reinterpret_cast<const LV2_Atom_Sequence*> (storage.data()); }

private:
    std::vector<uint64_t> storage; // 8-byte aligned, as atoms need
    void append (uint32_t frame, LV2_URID type, const std::vector<uint8_t>& body);
};

// One stored key of a saved state.
struct StateEntry
{
    LV2_URID key = 0, type = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> value;
    bool operator== (const StateEntry& o) const { return key == o.key && type == o.type && value == o.value; }
};
using SavedState = std::vector<StateEntry>;

// One plug-in instance, its ports connected to buffers of this host.
class Lv2Instance
{
public:
    // maxBlock is the largest block promised through the options feature.
    Lv2Instance (double rate, uint32_t maxBlock);
    ~Lv2Instance();
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }
    // Runs one block; left and right then hold its output.
    void run (uint32_t frames, const EventSequence* events = nullptr);
    std::vector<float> left, right;
    float latency = -1.0f;
    float freeWheeling = 0.0f, enabled = 1.0f;
    // Whether run() connects the ports a host may leave alone (latency, free-wheeling, enabled).
    bool connectOptionalPorts = true;
    // Whether run() connects the right output (a host that takes only the left one).
    bool connectRight = true;

    // The parameter values the last block told the host of (patch:Set on the output port).
    std::map<LV2_URID, float> announced() const;
    // The MIDI events the last block sent the host.
    int midiSent() const;
    // The state:StateChanged notes the last block sent the host (it marks the session unsaved).
    int stateChangesSent() const;

    SavedState save();
    LV2_State_Status restore (const SavedState& state);
    // Through lilv, as hosts keep states and presets: a state taken from the instance and written
    // as Turtle, and a state read back from that text or from a preset applied.
    std::string saveAsTurtle();
    bool restoreTurtle (const std::string& text);
    bool applyPreset (const LilvNode* preset);

    const LV2_Feature* const* features() const { return featureList.data(); }

private:
    LilvInstance* instance = nullptr;
    int32_t maxBlockLength;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> featureList;
    std::vector<uint64_t> outAtoms;
    EventSequence empty;
    uint32_t portIndex (const char* symbol) const;
};

// Left then right of a phrase: blocks of the given size, a note at the start, released halfway.
std::vector<float> playPhrase (Lv2Instance& plugin, uint32_t block, uint32_t frames, int key = 45);
// The plug-in's factory presets, in the order their program numbers give them (found once).
const std::vector<const LilvNode*>& factoryPresets();
} // namespace selvane::testing
