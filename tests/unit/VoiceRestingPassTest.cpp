// The control pass at rest: a tick whose pass would write what the last one wrote keeps it. Held
// against the voice with the pass run whole on every tick, bit for bit, through what can wake it.
#include "dsp/ModulationTargets.h"
#include "unit/VoiceHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace resting_pass_test
{
using selvane::testing::applyAll;
using selvane::testing::Setting;
using selvane::testing::VoiceRig;
namespace ModDest = selvane::dsp::ModDest;

constexpr float kWheelSource = 3.0f, kLfoSource = 5.0f, kBeatSource = 12.0f;

struct Played
{
    std::vector<float> left, right;
    std::vector<float> snapshot; // after the note's release
    juce::int64 restingTicks = 0;
};

struct Wake
{
    const char* name;
    std::vector<Setting> patch;
    std::function<void (VoiceRig&)> change; // made with the note held, after it has come to rest
    bool restsBeforeChange = true;
};

// A held note, the change, more of it, then its release; in stretches that split the ticks.
Played play (const Wake& wake, bool restingAllowed)
{
    VoiceRig rig (48000.0, 256);
    // The cutoff low enough that what moves it is heard.
    rig.set ("filterCutoff", 1200.0f);
    applyAll (rig, wake.patch);
    rig.voice.setRestingPassAllowed (restingAllowed);
    rig.voice.noteOn (48, 0.8f, false);
    Played p;
    const auto append = [&p] (const selvane::testing::Stereo& s) {
        p.left.insert (p.left.end(), s.left.begin(), s.left.end());
        p.right.insert (p.right.end(), s.right.begin(), s.right.end());
    };
    append (rig.render (6000, 100));
    p.restingTicks = rig.voice.getRestingTicks();
    wake.change (rig);
    append (rig.render (6000, 77));
    rig.voice.noteOff();
    append (rig.render (4000, 100));
    const auto& snapshot = rig.voice.getModulationSnapshot();
    for (int k = 0; k < selvane::dsp::ModulationSnapshot::kSize; ++k)
        p.snapshot.push_back (snapshot.get (k));
    return p;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (VoiceRestingPass, WhatWakesThePassSoundsAsThePassRunEveryTickDoes)
{
    const std::vector<Wake> wakes {
        { "pitch bend", {}, [] (VoiceRig& r) { r.voice.setPitchBendSemitones (1.5f); } },
        { "mod wheel routed to the cutoff",
          { { "mod2Source", kWheelSource }, { "mod2Target1Dest", (float) ModDest::cutoff }, { "mod2Target1Depth", 0.5f } },
          [] (VoiceRig& r) { r.voice.setModWheel (0.7f); } },
        { "macro routed to the cutoff", { { "macro1Target1Dest", (float) ModDest::cutoff }, { "macro1Target1Depth", 0.6f } },
          [] (VoiceRig& r) { r.macros.values[0] = 0.8f; } },
        { "cutoff knob", {}, [] (VoiceRig& r) { r.set ("filterCutoff", 700.0f); } },
        { "drift turned up", {}, [] (VoiceRig& r) { r.set ("oscDrift", 0.6f); } },
        // The filter envelope at its sustain rests; its release must move the cutoff again.
        { "filter envelope released",
          { { "filterEnvAmount", 24.0f }, { "filterAttack", 0.001f }, { "filterDecay", 0.01f }, { "filterSustain", 0.4f } },
          [] (VoiceRig&) {} },
        // The beat runs on unheard while the pass rests, and is where it should be once routed.
        { "beat routed after running unheard",
          { { "osc2Level", 0.0f }, { "reeseSpread", 0.5f }, { "reeseBeat", 3.0f } },
          [] (VoiceRig& r) {
              r.set ("mod2Source", kBeatSource);
              r.set ("mod2Target1Dest", (float) ModDest::cutoff);
              r.set ("mod2Target1Depth", 0.5f);
          } },
        { "LFO routed after running unheard", { { "lfo1Rate", 3.0f } },
          [] (VoiceRig& r) {
              r.set ("mod2Source", kLfoSource);
              r.set ("mod2Target1Dest", (float) ModDest::pitch);
              r.set ("mod2Target1Depth", 0.2f);
          } },
        { "a tied note gliding", { { "legato", 1.0f }, { "glideTime", 0.05f } },
          [] (VoiceRig& r) { r.voice.noteOn (55, 0.5f, true); } },
        // AUTO make-up follows the drive's level every tick: it never rests.
        { "AUTO make-up on a driven note", { { "drive", 12.0f }, { "driveAutoMakeup", 1.0f } },
          [] (VoiceRig& r) { r.set ("drive", 18.0f); }, false },
    };
    for (const auto& wake : wakes)
    {
        SCOPED_TRACE (wake.name);
        const auto reference = play (wake, false);
        const auto resting = play (wake, true);
        ASSERT_EQ (reference.restingTicks, 0);
        if (wake.restsBeforeChange)
            ASSERT_GT (resting.restingTicks, 100) << "the pass never rested: the case shows nothing";
        ASSERT_GT (selvane::testing::rmsOf (reference.left), 0.01f);
        EXPECT_TRUE (sameBits (reference.left, resting.left));
        EXPECT_TRUE (sameBits (reference.right, resting.right));
        EXPECT_TRUE (sameBits (reference.snapshot, resting.snapshot));
    }
}
} // namespace resting_pass_test
