// State and presets of the built Selvane.lv2 through a host on lilv: exact recall into a fresh
// instance, the factory presets as the programs they name, and states no host should send.
#include "Lv2ReferenceSupport.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

namespace selvane::testing
{
namespace
{
// A patch a host might have built by automation: a spread of parameters set to values of their
// own, the arpeggiator left off so that a render is the same however it is cut into blocks.
void setPatch (Lv2Instance& plugin, int seed)
{
    // The seed fixes the random choices, so each seed gives the same patch on every run.
    juce::Random random (seed);
    // The reference processor is used here only to list the parameters with their ids and ranges.
    auto reference = referenceProcessor (48000.0, 512);
    EventSequence events;
    for (auto* parameter : reference->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged->getParameterID();
        // nextInt(4) skips three draws in four, so about a quarter of the parameters are set.
        if (id == "performMode" || random.nextInt (4) != 0)
            continue;
        // A random normalised value is turned into the parameter's own range, and every event goes
        // at frame 0.
        events.set (0, id.toRawUTF8(), ranged->convertFrom0to1 (random.nextFloat()));
    }
    // One block applies all the edits, so the state saved next holds them.
    plugin.run (512, &events);
}

TEST (Lv2State, ARestoreIntoAFreshInstanceSavesTheSameBytesAndPlaysAsTheProcessorWithThatState)
{
    for (int seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (seed);
        Lv2Instance first (48000.0, 512);
        ASSERT_TRUE (first.valid());
        setPatch (first, seed);
        const auto saved = first.save();
        ASSERT_EQ (saved.size(), 1u);
        // The whole state is one string key, stored as an atom String and flagged as portable.
        EXPECT_EQ (saved[0].type, Lv2Bundle::get().id (LV2_ATOM__String));
        EXPECT_NE (saved[0].flags & LV2_STATE_IS_PORTABLE, 0u);

        Lv2Instance fresh (48000.0, 512);
        ASSERT_EQ (fresh.restore (saved), LV2_STATE_SUCCESS);
        EXPECT_TRUE (fresh.save() == saved);
        fresh.run (512);
        EXPECT_TRUE (fresh.save() == saved) << "after a block in the fresh instance";

        // This is a second instance that has run no blocks yet, so its sound depends only on the
        // restored state, which the reference processor is also given.
        Lv2Instance other (48000.0, 512);
        ASSERT_EQ (other.restore (saved), LV2_STATE_SUCCESS);
        auto reference = referenceProcessor (48000.0, 512);
        restoreReference (*reference, saved);
        // An empty string from sampleDifference means the two renders of 8192 frames (in 512-frame
        // blocks) are equal in every sample of both channels.
        EXPECT_EQ (sampleDifference (playPhrase (other, 512, 8192), playReferencePhrase (*reference, 512, 8192)), "");
    }
}

TEST (Lv2State, AStateKeptAsTurtleByLilvComesBackExactly)
{
    Lv2Instance first (44100.0, 1024);
    ASSERT_TRUE (first.valid());
    setPatch (first, 42);
    const auto text = first.saveAsTurtle();
    ASSERT_FALSE (text.empty());
    // The restoring instance uses another rate and block size, so the state must not depend on
    // either.
    Lv2Instance fresh (96000.0, 128);
    ASSERT_TRUE (fresh.restoreTurtle (text));
    EXPECT_TRUE (fresh.save() == first.save());
    // Serialising again must give the same Turtle text, not just the same bytes.
    EXPECT_EQ (fresh.saveAsTurtle(), text);
}

TEST (Lv2State, EachFactoryPresetLoadsItsProgram)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (presets.size(), 128u);
    auto& b = Lv2Bundle::get();
    // rdfs:label gives the preset's name, which must match the processor's name for that program.
    LilvNode* label = lilv_new_uri (b.world, "http://www.w3.org/2000/01/rdf-schema#label");
    auto reference = referenceProcessor (48000.0, 512);
    Lv2Instance plugin (48000.0, 512);
    ASSERT_TRUE (plugin.valid());
    for (int program = 0; program < 128; ++program)
    {
        SCOPED_TRACE (program);
        // The preset resource has to be loaded before its label can be read from the world.
        lilv_world_load_resource (b.world, presets[(size_t) program]);
        LilvNode* name = lilv_world_get (b.world, presets[(size_t) program], label, nullptr);
        ASSERT_NE (name, nullptr);
        EXPECT_EQ (juce::String::fromUTF8 (lilv_node_as_string (name)), reference->getProgramName (program));
        lilv_node_free (name);

        ASSERT_TRUE (plugin.applyPreset (presets[(size_t) program]));
        reference->setCurrentProgram (program);
        const auto saved = plugin.save();
        ASSERT_EQ (saved.size(), 1u);
        // referenceState keeps the terminating NUL, as the state string the plug-in stores does,
        // so the two byte vectors can be compared as they are.
        EXPECT_TRUE (saved[0].value == referenceState (*reference));
    }
    lilv_node_free (label);
}

TEST (Lv2State, APresetAppliedByTheHostPlaysAsItsProgram)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (presets.size(), 128u);
    // Six programs from across the bank, the first and last included, are played through in full.
    for (int program : { 0, 9, 40, 63, 99, 127 })
    {
        SCOPED_TRACE (program);
        Lv2Instance plugin (48000.0, 256);
        ASSERT_TRUE (plugin.valid());
        ASSERT_TRUE (plugin.applyPreset (presets[(size_t) program]));
        auto reference = referenceProcessor (48000.0, 256);
        reference->setCurrentProgram (program);
        // Key 48, 16384 frames in 256-frame blocks, with the note released at frame 8192.
        const auto played = playPhrase (plugin, 256, 16384, 48);
        EXPECT_TRUE (allFinite (played));
        EXPECT_EQ (sampleDifference (played, playReferencePhrase (*reference, 256, 16384, 48)), "");
    }
}

TEST (Lv2State, APresetAppliedTellsTheHostTheNewValues)
{
    // Hosts show and automate the parameters with the values the plug-in announces.
    auto& b = Lv2Bundle::get();
    // What the program changes from the sound a new instance starts with.
    auto before = referenceProcessor (48000.0, 512);
    // Comparing normalised values against a freshly built processor leaves in expected only the
    // parameters that program 6 changes.
    auto reference = referenceProcessor (48000.0, 512);
    reference->setCurrentProgram (6); // warm twin drift
    std::map<LV2_URID, float> expected;
    for (int i = 0; i < reference->getParameters().size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (reference->getParameters()[i]);
        const float value = ranged->convertFrom0to1 (ranged->getValue());
        if (ranged->getValue() != before->getParameters()[i]->getValue())
            expected[b.id ((b.uri() + ":" + ranged->getParameterID().toStdString()).c_str())] = value;
    }
    // More than ten parameters must change, so that the check really covers the announcements.
    ASSERT_GT (expected.size(), 10u);

    Lv2Instance plugin (48000.0, 512);
    ASSERT_TRUE (plugin.valid());
    // One block runs before the preset so that the instance is already playing when it is applied.
    plugin.run (512);
    ASSERT_TRUE (plugin.applyPreset (factoryPresets()[6]));
    // The announcements may wait for the plug-in's own timer: blocks run until all have come.
    std::map<LV2_URID, float> told;
    // The five-second deadline keeps the loop bounded if some announcements never come.
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < giveUp
           && ! std::all_of (expected.begin(), expected.end(), [&] (const auto& e) { return told.count (e.first) != 0; }))
    {
        plugin.run (512);
        // announced() covers only the last block, so the values are collected across blocks into
        // told.
        for (const auto& [key, value] : plugin.announced())
            told[key] = value;
        juce::Thread::sleep (5);
    }
    for (const auto& [key, value] : expected)
    {
        SCOPED_TRACE (Lv2Bundle::get().urids.unmap (key));
        ASSERT_TRUE (told.count (key) != 0) << "changed but not announced";
        // The tolerance grows with the value: for 1000 it is about 1.001, and near 0 it is 0.001.
        EXPECT_NEAR (told[key], value, 1.0e-3 * (1.0f + std::abs (value)));
    }
}

TEST (Lv2State, StatesOfTheWrongShapeAreRefusedOrHarmless)
{
    auto& b = Lv2Bundle::get();
    Lv2Instance plugin (48000.0, 512);
    ASSERT_TRUE (plugin.valid());
    setPatch (plugin, 7);
    const auto before = plugin.save();
    ASSERT_EQ (before.size(), 1u);
    // These are the plug-in's two state keys, each made from its URI plus a suffix.
    const auto stateKey = b.id ((b.uri() + ":StateString").c_str());
    const auto programKey = b.id ((b.uri() + ":Program").c_str());
    const auto text = [] (const char* s) { return std::vector<uint8_t> (s, s + std::strlen (s) + 1); };
    const int32_t program = 3;
    const int16_t shortProgram = 3;
    const int32_t outOfRange[] = { -1, 128, 1 << 30 };
    // The lambda copies a value's raw bytes, so shortProgram gives 2 bytes where an Int atom has
    // 4.
    const auto bytes = [] (const auto& v) { const auto* p = reinterpret_cast<const uint8_t*> (&v); return std::vector<uint8_t> (p, p + sizeof (v)); };

    struct Case { const char* what; SavedState state; bool keepsState; };
    // keepsState is false only for the three programs outside 0 to 127; those cases are checked
    // for finite sound and a one-key save, but not for what that state holds.
    std::vector<Case> cases {
        { "nothing", {}, true },
        { "the state under the wrong type", { { stateKey, b.id (LV2_ATOM__Int), 0, before[0].value } }, true },
        { "a program of the wrong size", { { programKey, b.id (LV2_ATOM__Int), 0, bytes (shortProgram) } }, true },
        { "a program of the wrong type", { { programKey, b.id (LV2_ATOM__Float), 0, bytes (program) } }, true },
        { "an empty state", { { stateKey, b.id (LV2_ATOM__String), 0, text ("") } }, true },
        { "not base64", { { stateKey, b.id (LV2_ATOM__String), 0, text ("%%%% not a state ****") } }, true },
        { "base64 of nonsense", { { stateKey, b.id (LV2_ATOM__String), 0, text ("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") } }, true },
        { "the state cut short", { { stateKey, b.id (LV2_ATOM__String), 0,
                                     std::vector<uint8_t> (before[0].value.begin(), before[0].value.begin() + (long) before[0].value.size() / 2) } }, true },
        { "a program beyond the bank", { { programKey, b.id (LV2_ATOM__Int), 0, bytes (outOfRange[0]) } }, false },
        { "a program just past the bank", { { programKey, b.id (LV2_ATOM__Int), 0, bytes (outOfRange[1]) } }, false },
        { "a huge program", { { programKey, b.id (LV2_ATOM__Int), 0, bytes (outOfRange[2]) } }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the same patch, so the cases do not depend on each other.
        ASSERT_EQ (plugin.restore (before), LV2_STATE_SUCCESS);
        plugin.restore (c.state); // refused or accepted, never a crash
        // Whether the restore was refused or accepted, the instance must still play finite sound
        // and save one key.
        const auto played = playPhrase (plugin, 512, 4096);
        EXPECT_TRUE (allFinite (played));
        const auto after = plugin.save();
        ASSERT_EQ (after.size(), 1u);
        if (c.keepsState)
            EXPECT_TRUE (after == before || ! after[0].value.empty());
    }
}
} // namespace
} // namespace selvane::testing
