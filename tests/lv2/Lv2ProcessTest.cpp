// The built Selvane.lv2 in a host on lilv: discovery, blocks at any rate and size, the same
// samples as the processor for the same events, and the events a careless host might send.
#include "Lv2ReferenceSupport.h"
#include "host/BuiltVst3.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <cmath>
#include <limits>

namespace selvane::testing
{
namespace
{
// Counts a sample still equal to 12345.0f as never written by the plug-in. The left-only test
// below expects an unconnected output buffer to keep exactly that value, so it serves as the
// marker of an untouched sample.
bool everySampleWritten (const Lv2Instance& plugin)
{
    // Indexes right with the left channel's indices, so right must be at least as long as left.
    for (size_t i = 0; i < plugin.left.size(); ++i)
        if (plugin.left[i] == 12345.0f || plugin.right[i] == 12345.0f)
            return false;
    return true;
}

// Reads the bundle's description through lilv without instantiating it: the name, the port layout,
// MIDI and latency support, one writable property per parameter with its label, range, value type
// and scale points, and the factory preset count.
TEST (Lv2Bundle, DescribesAStereoInstrumentWithEveryParameterAndItsPresets)
{
    auto& b = Lv2Bundle::get();
    // ASSERT stops the test here, since every later step dereferences b.plugin.
    ASSERT_NE (b.plugin, nullptr) << "no " << SELVANE_LV2_URI << " in " << SELVANE_LV2_BUNDLE;
    LilvNode* name = lilv_plugin_get_name (b.plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Selvane");
    lilv_node_free (name);

    // Each node made with lilv_new_uri is freed once its checks are done; the port-class nodes are
    // freed right after the three counts.
    LilvNode* audio = lilv_new_uri (b.world, LV2_CORE__AudioPort);
    LilvNode* output = lilv_new_uri (b.world, LV2_CORE__OutputPort);
    LilvNode* input = lilv_new_uri (b.world, LV2_CORE__InputPort);
    LilvNode* atomPort = lilv_new_uri (b.world, LV2_ATOM__AtomPort);
    // Two audio outputs, no audio inputs and one atom input: a stereo instrument that takes events
    // but no audio.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (b.plugin, audio, output, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (b.plugin, audio, input, nullptr), 0u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (b.plugin, atomPort, input, nullptr), 1u);
    lilv_node_free (audio);
    lilv_node_free (output);
    lilv_node_free (input);
    lilv_node_free (atomPort);

    // MIDI arrives on the atom input, and the processor's latency is reported.
    LilvNode* midiEvent = lilv_new_uri (b.world, LV2_MIDI__MidiEvent);
    EXPECT_TRUE (lilv_plugin_has_latency (b.plugin));
    // Port index 2 is taken as the atom input, the port after the two audio outputs.
    const LilvPort* in = lilv_plugin_get_port_by_index (b.plugin, 2);
    EXPECT_TRUE (lilv_port_supports_event (b.plugin, in, midiEvent));
    lilv_node_free (midiEvent);

    // Every parameter is a writable property named as the VST3 names it, with its range.
    auto reference = referenceProcessor (48000.0, 512);
    LilvNode* writable = lilv_new_uri (b.world, "http://lv2plug.in/ns/ext/patch#writable");
    LilvNode* label = lilv_new_uri (b.world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* minimum = lilv_new_uri (b.world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (b.world, LV2_CORE__maximum);
    LilvNode* valueType = lilv_new_uri (b.world, "http://www.w3.org/2000/01/rdf-schema#range");
    LilvNode* scalePoint = lilv_new_uri (b.world, LV2_CORE__scalePoint);
    LilvNode* rdfValue = lilv_new_uri (b.world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    // Collects the objects of the plug-in's patch:writable statements, which are the parameter
    // properties checked below.
    LilvNodes* properties = lilv_plugin_get_value (b.plugin, writable);
    const auto& parameters = reference->getParameters();
    // The counts must match before the loop, so a property with no parameter cannot slip through
    // the per-parameter lookups.
    ASSERT_EQ (static_cast<int> (lilv_nodes_size (properties)), parameters.size());
    int checked = 0;
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // A property's URI is the plug-in URI, a colon and the parameter ID, the same form the
        // later tests use to set a property.
        const auto uri = b.uri() + ":" + ranged->getParameterID().toStdString();
        LilvNode* property = lilv_new_uri (b.world, uri.c_str());
        // Failures inside this iteration are tagged with the property URI, so the failing
        // parameter out of the hundreds checked is named.
        SCOPED_TRACE (uri);
        EXPECT_TRUE (lilv_nodes_contains (properties, property));
        LilvNode* name = lilv_world_get (b.world, property, label, nullptr);
        LilvNode* low = lilv_world_get (b.world, property, minimum, nullptr);
        LilvNode* high = lilv_world_get (b.world, property, maximum, nullptr);
        ASSERT_NE (name, nullptr);
        ASSERT_NE (low, nullptr);
        ASSERT_NE (high, nullptr);
        EXPECT_EQ (juce::String::fromUTF8 (lilv_node_as_string (name)), ranged->getName (1024));
        EXPECT_NEAR (lilv_node_as_float (low), ranged->getNormalisableRange().start, 1.0e-4);
        EXPECT_NEAR (lilv_node_as_float (high), ranged->getNormalisableRange().end, 1.0e-4);
        // Hosts read a parameter's value type to show a switch or whole steps, and its scale
        // points, in its own values, to name them.
        const bool stepped = ranged->isDiscrete() && ranged->getNumSteps() >= 2 && ranged->getNumSteps() < 1000;
        LilvNode* type = lilv_world_get (b.world, property, valueType, nullptr);
        ASSERT_NE (type, nullptr);
        // Boolean is tested first, so a switch is typed Bool even when it is also discrete with
        // two steps.
        EXPECT_STREQ (lilv_node_as_uri (type), ranged->isBoolean() ? LV2_ATOM__Bool : stepped ? LV2_ATOM__Int : LV2_ATOM__Float);
        lilv_node_free (type);
        LilvNodes* points = lilv_world_find_nodes (b.world, property, scalePoint, nullptr);
        std::map<int, std::string> named;
        LILV_FOREACH (nodes, i, points)
        {
            LilvNode* value = lilv_world_get (b.world, lilv_nodes_get (points, i), rdfValue, nullptr);
            LilvNode* text = lilv_world_get (b.world, lilv_nodes_get (points, i), label, nullptr);
            if (value != nullptr && text != nullptr)
                named[lilv_node_as_int (value)] = lilv_node_as_string (text);
            lilv_node_free (value);
            lilv_node_free (text);
        }
        lilv_nodes_free (points);
        // A parameter that is not stepped must carry no scale points at all.
        EXPECT_EQ (named.size(), stepped ? (size_t) ranged->getNumSteps() : 0u);
        if (stepped)
            for (int step = 0; step < ranged->getNumSteps(); ++step)
            {
                // Step values are taken as whole numbers counted up from the range start. With a
                // start of 0 and 4 steps, the points 0, 1, 2 and 3 must carry the text the
                // parameter shows for those values.
                const float value = ranged->getNormalisableRange().start + (float) step;
                EXPECT_EQ (named[(int) value], ranged->getText (ranged->convertTo0to1 (value), 1024).toStdString()) << "step " << step;
            }
        lilv_node_free (name);
        lilv_node_free (low);
        lilv_node_free (high);
        lilv_node_free (property);
        ++checked;
    }
    // The loop must have run once for every one of the 361 parameters.
    EXPECT_EQ (checked, 361);
    lilv_nodes_free (properties);
    for (auto* n : { writable, label, minimum, maximum, valueType, scalePoint, rdfValue })
        lilv_node_free (n);

    // The factory preset list must hold 128 presets.
    EXPECT_EQ (factoryPresets().size(), 128u);
}

TEST (Lv2Process, RendersFiniteAudioAtEveryRateAndBlockSize)
{
    // Four rates times five block sizes make twenty fresh instances, each rendered on its own.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (uint32_t block : { 1u, 2u, 64u, 333u, 4096u })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, blocks of " << block);
            Lv2Instance plugin (rate, block);
            ASSERT_TRUE (plugin.valid());
            // Renders at least 2048 frames and at least two blocks. Blocks of 4096 give 8192
            // frames in two runs; blocks of 333 give seven runs, 2331 frames, since the loop stops
            // only once done reaches 2048.
            const auto frames = std::max (2048u, 2 * block);
            for (uint32_t done = 0; done < frames; done += block)
            {
                EventSequence events;
                if (done == 0)
                {
                    // The first block starts a note at frame 0 and moves the cutoff mid-block;
                    // with one-frame blocks, block / 2 is 0, so both land on the same frame.
                    events.noteOn (0, 45);
                    events.set (block / 2, "filterCutoff", 1200.0f);
                }
                // Picks the one block that holds frame frames / 2 and places the wave change and
                // the note-off at its offset there. With blocks of 333 and 2048 frames, that is
                // the block starting at 999, at offset 25.
                if (done <= frames / 2 && frames / 2 < done + block)
                {
                    events.set (frames / 2 - done, "osc1Wave", 3.0f);
                    events.noteOff (frames / 2 - done, 45);
                }
                plugin.run (block, &events);
                ASSERT_TRUE (allFinite (plugin.left) && allFinite (plugin.right)) << "at frame " << done;
                // Every block must write every sample of both outputs, whatever the block size.
                ASSERT_TRUE (everySampleWritten (plugin)) << "at frame " << done;
            }
            // The latency port value is read after the last run and must not be negative.
            EXPECT_GE (plugin.latency, 0.0f);
        }
}

TEST (Lv2Process, PlaysTheSameSamplesAsTheProcessorForTheSameEvents)
{
    struct Case { double rate; uint32_t block; int key; };
    for (const auto& c : { Case { 48000.0, 512, 45 }, Case { 44100.0, 64, 57 }, Case { 96000.0, 4096, 69 } })
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, blocks of " << c.block);
        Lv2Instance plugin (c.rate, c.block);
        ASSERT_TRUE (plugin.valid());
        // The reference processor is prepared at the same rate and block size as the instance, so
        // both see identical block boundaries.
        auto reference = referenceProcessor (c.rate, static_cast<int> (c.block));
        const auto frames = 16u * 1024u;
        const auto played = playPhrase (plugin, c.block, frames, c.key);
        EXPECT_GT (rms (played), 1.0e-3) << "a note is heard";
        // An empty description from sampleDifference means the LV2 render matches the processor's
        // render of the same phrase.
        EXPECT_EQ (sampleDifference (played, playReferencePhrase (*reference, c.block, frames, c.key)), "");
        // The latency port must report exactly the processor's latency, converted to float.
        EXPECT_EQ (plugin.latency, static_cast<float> (reference->getLatencySamples())) << "the latency port";
    }
}

TEST (Lv2Process, AHostThatTakesOnlyTheLeftOutputGetsItWhole)
{
    // Both outputs connected, the plug-in renders straight into them; one left out, through a
    // buffer of its own: the left channel is the same either way.
    Lv2Instance both (48000.0, 256), leftOnly (48000.0, 256);
    ASSERT_TRUE (both.valid() && leftOnly.valid());
    // Set before any run, so from the first block this instance's right output is left
    // unconnected.
    leftOnly.connectRight = false;
    for (int block = 0; block < 24; ++block)
    {
        EventSequence events;
        if (block == 0)
            events.noteOn (7, 45);
        if (block == 4)
            events.set (100, "filterCutoff", 900.0f);
        both.run (256, &events);
        leftOnly.run (256, &events);
        ASSERT_TRUE (allFinite (leftOnly.left)) << "block " << block;
        // Exact equality: the left channel must not differ by even one bit between the two
        // connection layouts.
        ASSERT_EQ (leftOnly.left, both.left) << "block " << block;
        // The right buffer must still hold the 12345.0f marker in every sample after each run.
        ASSERT_TRUE (std::all_of (leftOnly.right.begin(), leftOnly.right.end(), [] (float v) { return v == 12345.0f; }))
            << "the unconnected output's buffer is not touched";
    }
    EXPECT_GT (rms (both.left), 1.0e-3);
}

TEST (Lv2Process, PlaysTheSameSamplesAsTheVst3ForTheSameEvents)
{
    juce::PluginDescription description;
    // findBuiltVst3 fills description, and its failure message names the path searched.
    ASSERT_TRUE (findBuiltVst3 (description)) << "no plug-in in " << SELVANE_VST3_PATH;
    for (uint32_t block : { 64u, 512u })
    {
        SCOPED_TRACE (block);
        auto vst3 = loadBuiltVst3 (description, 48000.0, static_cast<int> (block));
        ASSERT_NE (vst3, nullptr);
        // The VST3 is prepared and released around its own render, before the LV2 instance is
        // created for the same block size.
        vst3->prepareToPlay (48000.0, static_cast<int> (block));
        const auto expected = playReferencePhrase (*vst3, block, 16384, 50);
        vst3->releaseResources();
        Lv2Instance plugin (48000.0, block);
        ASSERT_TRUE (plugin.valid());
        EXPECT_EQ (sampleDifference (playPhrase (plugin, block, 16384, 50), expected), "");
    }
}

TEST (Lv2Process, ControllersBendAndPressureActAsInTheProcessor)
{
    // Each message in the middle of a held note, through the LV2 and straight into the processor.
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // Standard MIDI messages: mod wheel to 127, pitch bend with LSB 0 and MSB 0x70, channel
    // pressure 120, key pressure 120 on the held key 45, and sustain pedal down.
    for (const auto& c : { Case { "modulation wheel", { 0xB0, 1, 127 } }, Case { "pitch bend", { 0xE0, 0x00, 0x70 } },
                           Case { "channel pressure", { 0xD0, 120 } }, Case { "polyphonic pressure", { 0xA0, 45, 120 } },
                           Case { "sustain pedal", { 0xB0, 64, 127 } } })
    {
        SCOPED_TRACE (c.what);
        constexpr uint32_t block = 256;
        Lv2Instance plugin (48000.0, block);
        ASSERT_TRUE (plugin.valid());
        auto reference = referenceProcessor (48000.0, static_cast<int> (block));
        // One buffer is reused for every reference block, so it is cleared before each
        // processBlock so that no earlier output stays in it.
        juce::AudioBuffer<float> audio (2, static_cast<int> (block));
        std::vector<float> lv2, direct;
        for (int b = 0; b < 64; ++b)
        {
            EventSequence events;
            juce::MidiBuffer midi;
            if (b == 0)
            {
                events.noteOn (0, 45);
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
            }
            if (b == 8)
            {
                // The message lands at frame 100 of block 8, frame 2148 overall, well inside the
                // note held since frame 0.
                events.midi (100, c.bytes);
                midi.addEvent (c.bytes.data(), static_cast<int> (c.bytes.size()), 100);
            }
            plugin.run (block, &events);
            lv2.insert (lv2.end(), plugin.left.begin(), plugin.left.end());
            audio.clear();
            reference->processBlock (audio, midi);
            // Only the left channel of the reference is kept, matching the LV2 left output
            // gathered above.
            direct.insert (direct.end(), audio.getReadPointer (0), audio.getReadPointer (0) + block);
        }
        EXPECT_EQ (sampleDifference (lv2, direct), "");
    }
}

TEST (Lv2Process, ParameterSetsLandAsTheSameValuesTheProcessorHolds)
{
    Lv2Instance plugin (48000.0, 256);
    ASSERT_TRUE (plugin.valid());
    EventSequence events;
    events.set (0, "filterCutoff", 250.0f);
    events.set (0, "outputGain", -6.0f);
    events.set (0, "osc1Wave", 3.0f);
    plugin.run (256, &events);
    // Saving after a single block must already reflect the three values set at frame 0.
    const auto saved = plugin.save();
    ASSERT_EQ (saved.size(), 1u);

    // The state the instance saves is that of the processor given the same values.
    auto reference = referenceProcessor (48000.0, 256);
    // Each plain value is turned into its normalised form before setting, just as the LV2 side
    // receives plain values.
    for (const auto& [id, value] : { std::pair { "filterCutoff", 250.0f }, std::pair { "outputGain", -6.0f }, std::pair { "osc1Wave", 3.0f } })
        for (auto* parameter : reference->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
    // The saved state must equal the reference's state byte for byte.
    EXPECT_TRUE (saved[0].value == referenceState (*reference));
}

// A value that is no number is refused (the parameter keeps its value); any other is held to the
// parameter's range, whatever its scale (a logarithmic one included), type and kind of atom.
TEST (Lv2Process, ParameterSetsThatAreNoNumberAreRefusedAndOthersHeldToTheRange)
{
    auto& b = Lv2Bundle::get();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const double wideDouble = 1.0e300, nanDouble = std::numeric_limits<double>::quiet_NaN();
    // 2^62, far past any parameter range and exactly representable as a 64-bit integer.
    const int64_t hugeLong = int64_t (1) << 62;
    enum Expect { kept, lowest, highest };
    struct Value { const char* what; LV2_URID type; const void* body; uint32_t size; Expect expect; };
    const float below = -1.0e6f, above = 1.0e9f;
    // Each hostile value with its expected outcome. Values that are not numbers, infinity and a
    // double too wide for a float leave the parameter as it was; finite out-of-range floats and
    // the huge long clamp to the range's ends.
    const Value values[] {
        { "NaN", b.id (LV2_ATOM__Float), &nan, sizeof (nan), kept },
        { "+inf", b.id (LV2_ATOM__Float), &inf, sizeof (inf), kept },
        { "a double past a float", b.id (LV2_ATOM__Double), &wideDouble, sizeof (wideDouble), kept },
        { "a NaN double", b.id (LV2_ATOM__Double), &nanDouble, sizeof (nanDouble), kept },
        { "far below the range", b.id (LV2_ATOM__Float), &below, sizeof (below), lowest },
        { "far above the range", b.id (LV2_ATOM__Float), &above, sizeof (above), highest },
        { "a huge long", b.id (LV2_ATOM__Long), &hugeLong, sizeof (hugeLong), highest },
    };
    auto reference = referenceProcessor (48000.0, 256);
    const auto parameterById = [] (juce::AudioProcessor& processor, const juce::String& id) -> juce::RangedAudioParameter* {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                return ranged;
        return nullptr;
    };
    // A logarithmic and a linear range, a choice and a switch.
    for (const char* id : { "filterCutoff", "outputGain", "osc1Wave", "legato" })
        for (const auto& v : values)
        {
            SCOPED_TRACE (::testing::Message() << id << ", " << v.what);
            auto* parameter = parameterById (*reference, id);
            ASSERT_NE (parameter, nullptr);
            const auto& range = parameter->getNormalisableRange();
            // The starting value is the plain value at normalised 0.61, which is what a refused
            // value must leave in place.
            const float before = parameter->convertFrom0to1 (0.61f);
            Lv2Instance plugin (48000.0, 256);
            ASSERT_TRUE (plugin.valid());
            EventSequence events;
            events.noteOn (0, 45);
            events.set (0, id, before);
            // The hostile value comes at frame 100, after the valid set at frame 0 in the same
            // block, so it is the last word the parameter gets.
            events.setProperty (100, b.id ((b.uri() + ":" + id).c_str()), v.type, v.body, v.size);
            plugin.run (256, &events);
            for (int block = 0; block < 8; ++block)
            {
                // The first check covers the block that carried the hostile value; each later one
                // covers the block run just before it.
                ASSERT_TRUE (allFinite (plugin.left) && allFinite (plugin.right)) << "block " << block;
                plugin.run (256);
            }
            // Loading the instance's saved state into the reference lets the parameter's value be
            // read back through the processor's own range.
            restoreReference (*reference, plugin.save());
            const float now = parameter->convertFrom0to1 (parameter->getValue());
            const float expected = v.expect == kept ? before : v.expect == lowest ? range.start : range.end;
            // The tolerance grows with the expected value. For an expected 20000, it allows about
            // 2.0, which covers the float rounding of a wide range.
            EXPECT_NEAR (now, expected, 1.0e-4f * (1.0f + std::abs (expected)));
        }
}

TEST (Lv2Process, BlocksLongerThanPromisedAreRenderedWholeAndFinite)
{
    // The instance is prepared for blocks of 64 but is then run with 8192 frames, with an event at
    // frame 3000, far past the promised size.
    Lv2Instance plugin (48000.0, 64);
    ASSERT_TRUE (plugin.valid());
    EventSequence events;
    events.noteOn (10, 50);
    events.set (3000, "filterCutoff", 300.0f);
    plugin.run (8192, &events);
    EXPECT_TRUE (everySampleWritten (plugin));
    EXPECT_TRUE (allFinite (plugin.left) && allFinite (plugin.right));
    // A block of the promised size right after the long one must still render finite audio.
    plugin.run (64);
    EXPECT_TRUE (allFinite (plugin.left));
}

TEST (Lv2Process, IgnoresMalformedEventsAndKeepsPlaying)
{
    auto& b = Lv2Bundle::get();
    Lv2Instance plugin (48000.0, 512);
    ASSERT_TRUE (plugin.valid());
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t integer = 7;
    const double wide = 1.0e300;

    EventSequence bad;
    bad.noteOn (0, 45);
    bad.midi (1, {});                                   // no bytes
    bad.midi (2, { 0x90, 60, 100, 0x90, 61, 100 });     // two messages in one event
    bad.midi (3, { 0x90, 62, 100, 1, 2, 3, 4, 5 });     // trailing bytes
    bad.midi (4, { 0xF0, 1, 2, 3 });                    // unterminated system exclusive
    bad.midi (5, { 0x90 });                             // status without data
    bad.midi (6, { 0x45, 0x10 });                       // running status with nothing to run
    bad.midi (600, { 0x90, 64, 100 });                  // beyond the block
    bad.set (7, "noSuchParameter", 0.5f);                // a property the plug-in never described
    bad.setProperty (8, 0xfffffu, b.id (LV2_ATOM__Float), &integer, sizeof (integer)); // an id never mapped
    // Infinite values on two parameters, each sent as the Float a property set normally carries.
    bad.set (10, "filterReso", inf);
    bad.set (11, "driveMix", -inf);
    // Three atoms of the wrong type for one parameter: an Int, a Double of 1e300 and a five-byte
    // string including its terminator.
    bad.setProperty (12, b.id ((b.uri() + ":osc1Level").c_str()), b.id (LV2_ATOM__Int), &integer, sizeof (integer));
    bad.setProperty (13, b.id ((b.uri() + ":osc1Level").c_str()), b.id (LV2_ATOM__Double), &wide, sizeof (wide));
    bad.setProperty (14, b.id ((b.uri() + ":osc1Level").c_str()), b.id (LV2_ATOM__String), "loud", 5);
    bad.raw (15, b.id (LV2_ATOM__Object), "\0\0\0", 3); // an object too short for its header
    bad.raw (16, 0, nullptr, 0);                         // no type at all
    std::vector<float> played;
    // Starts at -1 so that an outgoing-MIDI count that was never read cannot pass as zero.
    int sentBack = -1;
    for (int block = 0; block < 40; ++block)
    {
        plugin.run (512, block == 0 ? &bad : nullptr);
        // Keeps only the count from block 0, the block that carried the malformed events.
        sentBack = block == 0 ? plugin.midiSent() : sentBack;
        ASSERT_TRUE (allFinite (plugin.left) && allFinite (plugin.right)) << "block " << block;
        played.insert (played.end(), plugin.left.begin(), plugin.left.end());
    }
    EXPECT_GT (rms (played), 1.0e-3) << "the notes among the nonsense still sound";
    EXPECT_EQ (sentBack, 0) << "an instrument sends no MIDI back, least of all events beyond its block";

    // Afterwards the instance still saves, with no parameter left at a value that is no number,
    // and a fresh one restores that state and plays it.
    const auto saved = plugin.save();
    ASSERT_EQ (saved.size(), 1u);
    auto reference = referenceProcessor (48000.0, 512);
    restoreReference (*reference, saved);
    for (auto* parameter : reference->getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);
    Lv2Instance fresh (48000.0, 512);
    // A separate instance that never saw the bad events must accept the state and then play finite
    // audio from it.
    EXPECT_EQ (fresh.restore (saved), LV2_STATE_SUCCESS);
    EXPECT_TRUE (allFinite (playPhrase (fresh, 512, 8192)));
}

TEST (Lv2Process, WorksWithNoTimePositionAndNoOptionalPorts)
{
    // A host that never sends a time position, and leaves the latency, free-wheeling and enabled
    // ports unconnected, still gets a running instrument: the arpeggiator plays a held key on its own tempo.
    Lv2Instance plugin (48000.0, 256);
    ASSERT_TRUE (plugin.valid());
    // Set before the first run, so the instance never gets the optional ports connected.
    plugin.connectOptionalPorts = false;
    EventSequence arpeggiatorOn;
    // Sets performMode to 2 and holds key 48 from frame 0, with no time position sent at any
    // point.
    arpeggiatorOn.set (0, "performMode", 2.0f);
    arpeggiatorOn.noteOn (0, 48);
    std::vector<float> played;
    // 200 blocks of 256 frames make 51200 frames, a little over a second at 48 kHz, for the
    // arpeggiator to sound on its own tempo.
    for (int block = 0; block < 200; ++block)
    {
        plugin.run (256, block == 0 ? &arpeggiatorOn : nullptr);
        ASSERT_TRUE (allFinite (plugin.left) && everySampleWritten (plugin));
        played.insert (played.end(), plugin.left.begin(), plugin.left.end());
    }
    EXPECT_GT (rms (played), 1.0e-3) << "the arpeggiator plays";
}
} // namespace
} // namespace selvane::testing
