// What the LV2 calls back into its host while the host is inside a call into it: only what the
// call hands it (a state's store function inside a save, its retrieve function inside a restore)
// and the URID map outside the audio thread. Blocks carrying edits and a MIDI program change (which
// the plug-in's own thread applies meanwhile), saves, restores and presets applied through lilv.
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace selvane::testing
{
namespace
{
bool allowed (const HostCallRecorder::Noted& n)
{
    if (! n.sameThread)
        return false;
    if (n.callback == "urid.map" || n.callback == "urid.unmap")
        return n.during != "run";
    if (n.callback == "state.store")
        return n.during == "state.save";
    if (n.callback == "state.retrieve")
        return n.during == "state.restore";
    return false;
}

TEST (Lv2Reentrancy, EditsProgramChangesRestoresAndPresetsCallBackOnlyWhatTheCallHandsOver)
{
    auto& b = Lv2Bundle::get();
    Lv2Instance source (48000.0, 256);
    ASSERT_TRUE (source.valid());
    EventSequence sound;
    sound.set (0, "filterCutoff", 640.0f);
    sound.set (0, "osc1Wave", 2.0f);
    source.run (256, &sound);
    const auto saved = source.save();
    ASSERT_EQ (saved.size(), 1u);

    b.recorder.clear();
    Lv2Instance plugin (48000.0, 256);
    ASSERT_TRUE (plugin.valid());
    const auto playFor = [&] (int blocks, const EventSequence* first) {
        for (int i = 0; i < blocks; ++i)
        {
            plugin.run (256, i == 0 ? first : nullptr);
            juce::Thread::sleep (2);
        }
    };
    EventSequence edits;
    edits.noteOn (0, 48);
    edits.set (10, "filterCutoff", 1500.0f);
    edits.set (20, "filterReso", 0.3f);
    playFor (4, &edits);
    EventSequence program;
    program.midi (5, { 0xC2, 40 });
    playFor (40, &program);          // the plug-in's thread applies the program meanwhile
    EXPECT_EQ (plugin.restore (saved), LV2_STATE_SUCCESS);
    playFor (4, &edits);
    EventSequence secondProgram;
    secondProgram.midi (7, { 0xC0, 6 });
    playFor (1, &secondProgram);
    EXPECT_EQ (plugin.restore (saved), LV2_STATE_SUCCESS); // right after a program change
    playFor (20, nullptr);
    EXPECT_EQ (plugin.save().size(), 1u);
    EXPECT_TRUE (plugin.applyPreset (factoryPresets()[9]));
    playFor (20, &edits);
    EXPECT_TRUE (plugin.restoreTurtle (source.saveAsTurtle()));
    playFor (4, nullptr);

    std::vector<HostCallRecorder::Noted> wrong;
    int handedOver = 0;
    for (const auto& n : b.recorder.noted())
    {
        if (allowed (n))
            ++handedOver;
        else
            wrong.push_back (n);
    }
    EXPECT_TRUE (wrong.empty()) << HostCallRecorder::describe (wrong);
    EXPECT_GT (handedOver, 0) << "saves and restores use the functions they are handed";
}
} // namespace
} // namespace selvane::testing
