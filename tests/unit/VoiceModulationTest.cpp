// What the routes do to a playing voice: sound, absolute values, follow, the amp's limit,
// extreme routings, and the snapshot the editor reads.
#include "dsp/ModulationMatrix.h"
#include "support/AllocationCounter.h"
#include "unit/VoiceHarness.h"

#include <gtest/gtest.h>

namespace
{
using selvane::dsp::ModulationMatrix;
namespace ModDest = selvane::dsp::ModDest;

enum Source { off = 0, velocity, key, modWheel, aftertouch, lfo1, dcw1, dcw2, filterEnv, ampEnv, noteRandom,
              smoothRandom, beatPhase, macro1, macro2, macro3, macro4 };

TEST (VoiceModulation, RoutesReachTheSoundAndTheSnapshotShowsSourcesAndSlotOutputs)
{
    using selvane::testing::VoiceRig;
    VoiceRig rig;
    rig.set ("mod1Target1Dest", 0.0f); // no velocity route: plain level
    rig.set ("mod2Source", (float) modWheel);
    rig.set ("mod2Target1Dest", (float) ModDest::pitch);
    rig.set ("mod2Target1Depth", 0.25f); // 12 semitones at a full wheel
    rig.set ("mod3Source", (float) macro2);
    rig.set ("matrix3Mode", (float) ModulationMatrix::absolute);
    rig.set ("mod3Target1Dest", (float) ModDest::osc1Level);
    rig.set ("mod3Target1Depth", 1.0f);
    for (int t = 1; t <= 4; ++t) // macro 2's own default routes (drift, LFO) would detune the note
        rig.set (("macro2Target" + juce::String (t) + "Dest").toRawUTF8(), 0.0f);
    rig.macros.values = { 0.0f, 90.0f / 96.0f, 0.0f, 0.0f }; // macro 2 sets 0 dB
    rig.voice.setModWheel (1.0f);
    rig.voice.prepare (48000.0, 512);
    rig.voice.noteOn (57, 1.0f, false);
    const auto out = rig.render (48000);
    EXPECT_NEAR (selvane::testing::zeroCrossingFrequency (out.left, 48000.0, 4000), 440.0, 0.5);
    EXPECT_NEAR (selvane::testing::rmsOf (out.left, 4000), 0.7071f, 0.01f);

    const auto& snapshot = rig.voice.getModulationSnapshot();
    EXPECT_EQ (snapshot.get (0), 0.0f);
    EXPECT_FLOAT_EQ (snapshot.get (modWheel), 1.0f);
    EXPECT_FLOAT_EQ (snapshot.get (velocity), 1.0f);
    EXPECT_NEAR (snapshot.get (key), 57.0f / 127.0f, 1e-6f);
    EXPECT_NEAR (snapshot.get (macro2), 90.0f / 96.0f, 1e-6f);
    EXPECT_FLOAT_EQ (snapshot.get (17 + 1), 0.25f);                 // slot 2: depth x wheel
    EXPECT_NEAR (snapshot.get (17 + 2), 90.0f / 96.0f, 1e-6f);     // slot 3: the absolute value

    // An absolute route to -90 dB silences the oscillator whatever its knob says: once the DC
    // blockers have rung out the level's 5 ms fall (-60 dB after 50 ms), nothing at all is left.
    rig.macros.values[1] = 0.0f;
    const auto silent = rig.render (24000);
    EXPECT_LT (selvane::testing::peakOf (silent.left, 2400), 2e-3f);
    EXPECT_LT (selvane::testing::peakOf (silent.left, 12000), 1e-6f);
}

TEST (VoiceModulation, AbsoluteRoutesSetTheReeseSpreadAndBeat)
{
    using selvane::testing::VoiceRig;
    VoiceRig rig (48000.0, 64);
    rig.set ("mod2Source", (float) macro1);
    rig.set ("matrix2Mode", (float) ModulationMatrix::absolute);
    rig.set ("mod2Target1Dest", (float) ModDest::reeseSpread);
    rig.set ("mod2Target1Depth", 1.0f);
    rig.set ("mod3Source", (float) macro2);
    rig.set ("matrix3Mode", (float) ModulationMatrix::absolute);
    rig.set ("mod3Target1Dest", (float) ModDest::reeseBeat);
    rig.set ("mod3Target1Depth", 1.0f);
    for (int m = 1; m <= 2; ++m) // the macros' own default routes stay out of it
        for (int t = 1; t <= 4; ++t)
            rig.set (("macro" + juce::String (m) + "Target" + juce::String (t) + "Dest").toRawUTF8(), 0.0f);
    rig.macros.values = { 1.0f, 0.25f, 0.0f, 0.0f }; // full spread, a 5 Hz beat
    rig.voice.prepare (48000.0, 64);
    rig.voice.noteOn (57, 1.0f, false);

    // With full spread the sides sit 5 Hz above and below: the beat source turns at 10 Hz.
    int crossings = 0;
    float previous = 0.0f;
    for (int block = 0; block < 750; ++block) // one second
    {
        rig.render (64);
        const float beat = rig.voice.getModulationSnapshot().get (beatPhase);
        crossings += (block > 0 && (previous < 0.0f) != (beat < 0.0f)) ? 1 : 0;
        previous = beat;
    }
    EXPECT_NEAR (crossings, 20, 2);
}

TEST (VoiceModulation, UnderFollowOscillatorTwoTakesOscillatorOnesRoutes)
{
    using selvane::testing::VoiceRig;
    struct Case { const char* relation; float oscillator1Level; bool silent; };
    // An absolute route silences oscillator 1 only; under follow oscillator 2 goes with it.
    const Case cases[] { { "free", 0.0f, false }, { "follow", 0.0f, true }, { "follow", 90.0f / 96.0f, false } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("mod1Target1Dest", 0.0f);
        rig.set ("oscRelation", std::string (c.relation) == "follow" ? 2.0f : 0.0f);
        rig.set ("osc2Level", 0.0f);
        rig.set ("mod2Source", (float) modWheel);
        rig.set ("matrix2Mode", (float) ModulationMatrix::absolute);
        rig.set ("mod2Target1Dest", (float) ModDest::osc1Level);
        rig.set ("mod2Target1Depth", 1.0f);
        rig.voice.setModWheel (c.oscillator1Level);
        rig.voice.prepare (48000.0, 512);
        rig.voice.noteOn (57, 1.0f, false);
        const auto out = rig.render (9600);
        const float level = selvane::testing::rmsOf (out.left, 4800);
        if (c.silent)
            EXPECT_LT (level, 1e-6f) << c.relation;
        else
            EXPECT_GT (level, 0.3f) << c.relation << " " << c.oscillator1Level;
    }
}

TEST (VoiceModulation, FollowSwitchedOffMidNoteHandsOscillatorTwoItsOwnRoutesBack)
{
    // Under follow the voice copies oscillator 1's route entries to oscillator 2's beside the
    // matrix's own; switched off while the routes' source stands still, the copies must go at
    // the next chunk, not stay for as long as nothing moves.
    using selvane::testing::VoiceRig;
    VoiceRig rig;
    rig.set ("mod1Target1Dest", 0.0f);
    rig.set ("oscRelation", 2.0f);
    rig.set ("osc2Level", 0.0f);
    rig.set ("mod2Source", (float) modWheel);
    rig.set ("matrix2Mode", (float) ModulationMatrix::absolute);
    rig.set ("mod2Target1Dest", (float) ModDest::osc1Level);
    rig.set ("mod2Target1Depth", 1.0f);
    rig.voice.setModWheel (0.0f);
    rig.voice.prepare (48000.0, 512);
    rig.voice.noteOn (57, 1.0f, false);
    ASSERT_LT (selvane::testing::rmsOf (rig.render (9600).left, 4800), 1e-6f) << "both silent under follow";
    rig.set ("oscRelation", 0.0f);
    EXPECT_GT (selvane::testing::rmsOf (rig.render (9600).left, 4800), 0.3f) << "oscillator 2 plays at its own level";
}

TEST (VoiceModulation, RoutesToTheAmpLiftTheLevelBy24DbAtMost)
{
    using selvane::testing::VoiceRig;
    // Key in "bidir" at note 0 is -1: each route doubles the amp factor, 64 routes 2^64 times.
    // The 8 Hz note lies under the DC blockers, so the measure is the level against the same
    // note without routes.
    VoiceRig plain;
    plain.set ("mod1Target1Dest", 0.0f);
    plain.voice.prepare (48000.0, 512);
    plain.voice.noteOn (0, 1.0f, false);
    const auto reference = plain.render (9600);

    VoiceRig rig;
    for (int n = 1; n <= 8; ++n)
    {
        rig.set (("mod" + juce::String (n) + "Source").toRawUTF8(), (float) key);
        rig.set (("matrix" + juce::String (n) + "Mode").toRawUTF8(), (float) ModulationMatrix::bidirectional);
        for (int t = 1; t <= 8; ++t)
        {
            const auto id = "mod" + juce::String (n) + "Target" + juce::String (t);
            rig.set ((id + "Dest").toRawUTF8(), (float) ModDest::amp);
            rig.set ((id + "Depth").toRawUTF8(), 1.0f);
        }
    }
    rig.voice.prepare (48000.0, 512);
    rig.voice.noteOn (0, 1.0f, false);
    const auto out = rig.render (9600);
    ASSERT_TRUE (selvane::testing::allFinite (out.left));
    EXPECT_NEAR (selvane::testing::peakOf (out.left, 480) / selvane::testing::peakOf (reference.left, 480), 15.848932f, 0.05f);
}

TEST (VoiceModulation, AllRoutesOnOneDestinationAtFullDepthStayFinite)
{
    using selvane::testing::VoiceRig;
    for (int dest = 1; dest < ModDest::count; ++dest)
        for (float depth : { 1.0f, -1.0f })
        {
            VoiceRig rig (48000.0, 256);
            for (int n = 1; n <= 8; ++n)
            {
                rig.set (("mod" + juce::String (n) + "Source").toRawUTF8(), (float) (n == 1 ? lfo1 : n + 1));
                rig.set (("matrix" + juce::String (n) + "Mode").toRawUTF8(), (float) ((n + dest) % 4));
                rig.set (("matrix" + juce::String (n) + "Curve").toRawUTF8(), (float) (n % 2));
                for (int t = 1; t <= 8; ++t)
                {
                    const auto id = "mod" + juce::String (n) + "Target" + juce::String (t);
                    rig.set ((id + "Dest").toRawUTF8(), (float) dest);
                    rig.set ((id + "Depth").toRawUTF8(), depth);
                }
            }
            for (int m = 1; m <= 4; ++m)
                for (int t = 1; t <= 8; ++t)
                {
                    const auto id = "macro" + juce::String (m) + "Target" + juce::String (t);
                    rig.set ((id + "Dest").toRawUTF8(), (float) dest);
                    rig.set ((id + "Depth").toRawUTF8(), depth);
                }
            rig.set ("lfo1Depth", 1.0f);
            rig.set ("lfo1Rate", 7.0f);
            rig.macros.values = { 1.0f, 0.5f, 0.0f, 1.0f };
            rig.voice.setModWheel (1.0f);
            rig.voice.setPressure (0.7f);
            rig.voice.prepare (48000.0, 256);
            EXPECT_EQ (rig.voice.getModulationMatrix().getNumActiveTargets(), 96);
            rig.voice.noteOn (60, 1.0f, false);
            {
                juce::AudioBuffer<float> block (2, 256);
                selvane::testing::ScopedAllocationCounter allocations;
                for (int b = 0; b < 4; ++b)
                    rig.voice.render (block, 0, 256);
                ASSERT_EQ (allocations.count(), 0u) << "destination " << dest;
            }
            const auto out = rig.render (9600);
            rig.voice.noteOff();
            const auto tail = rig.render (4800);
            ASSERT_TRUE (selvane::testing::allFinite (out.left) && selvane::testing::allFinite (out.right))
                << "destination " << dest << " depth " << depth;
            ASSERT_TRUE (selvane::testing::allFinite (tail.left)) << "destination " << dest << " depth " << depth;
            // Levels may rise by +24 dB at most, on top of the amp's +24 dB at most.
            EXPECT_LT (selvane::testing::peakOf (out.left), 300.0f) << "destination " << dest << " depth " << depth;
        }
}
} // namespace

namespace
{
TEST (VoiceModulation, TheSnapshotShowsTheLfoWhetherOrNotARouteReadsIt)
{
    // An LFO no route reads is left uncomputed on the ticks the snapshot does not show; whatever
    // the stretches, the snapshot shows what it shows with a route reading it.
    using selvane::testing::VoiceRig;
    for (const int stretch : { 1, 7, 16, 37, 100 })
    {
        VoiceRig plain, read;
        for (auto* rig : { &plain, &read })
        {
            rig->set ("lfo1Depth", 1.0f);
            rig->set ("lfo1Rate", 5.0f);
        }
        // A route to a macro destination reads the LFO and moves nothing in the sound.
        read.set ("mod2Source", (float) lfo1);
        read.set ("mod2Target1Dest", (float) ModDest::macro1);
        read.set ("mod2Target1Depth", 1.0f);
        for (auto* rig : { &plain, &read })
        {
            rig->voice.prepare (48000.0, 512);
            rig->voice.noteOn (60, 0.8f, false);
        }
        bool moved = false;
        float first = plain.voice.getModulationSnapshot().get (lfo1);
        for (int done = 0; done < 4000; done += stretch)
        {
            const auto a = plain.render (stretch), b = read.render (stretch);
            ASSERT_EQ (a.left, b.left) << "stretch " << stretch << " at " << done;
            const float shown = plain.voice.getModulationSnapshot().get (lfo1);
            ASSERT_EQ (shown, read.voice.getModulationSnapshot().get (lfo1)) << "stretch " << stretch << " at " << done;
            moved = moved || shown != first;
        }
        EXPECT_TRUE (moved) << stretch;
    }
}
} // namespace
