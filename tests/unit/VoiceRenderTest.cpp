// The voice's render loop: chunking, repeatability, real-time safety, clicks and hostile settings.
#include "VoiceHarness.h"
#include "support/AllocationCounter.h"

namespace
{
using selvane::testing::allFinite;
using selvane::testing::largestStep;
using selvane::testing::peakOf;
using selvane::testing::Stereo;
using selvane::testing::VoiceRig;

// A patch that exercises everything the voice has: stereo spread, sync, drift, morph, envelopes.
void busyPatch (VoiceRig& rig)
{
    rig.set ("osc1Wave", 5.0f);
    rig.set ("osc1DcwDepth", 0.8f);
    rig.set ("osc1DcwAttack", 0.2f);
    rig.set ("osc2Wave", 8.0f);
    rig.set ("osc2Level", -3.0f);
    rig.set ("osc2Detune", 11.0f);
    rig.set ("osc2PulseWidth", 0.3f);
    rig.set ("syncOsc1", 1.0f);
    rig.set ("reeseSpread", 0.4f);
    rig.set ("reeseBeat", 1.5f);
    rig.set ("oscDrift", 0.5f);
    rig.set ("pdMorphAmount", 0.3f);
    rig.set ("lfo1Depth", 0.7f);
    rig.set ("lfo1Shape", 3.0f);
    rig.set ("glideTime", 0.05f);
}

Stereo playBusyPhrase (VoiceRig& rig, int stretch)
{
    rig.voice.noteOn (45, 0.8f, false);
    auto a = rig.render (10000, stretch);
    rig.voice.noteOn (52, 0.6f, true);
    auto b = rig.render (10000, stretch);
    rig.voice.noteOff();
    auto c = rig.render (20000, stretch);
    for (auto* part : { &b, &c })
    {
        a.left.insert (a.left.end(), part->left.begin(), part->left.end());
        a.right.insert (a.right.end(), part->right.begin(), part->right.end());
    }
    return a;
}

TEST (VoiceRender, StaticPatchSoundsTheSameWhateverTheBlockSplit)
{
    Stereo reference;
    for (int stretch : { 4096, 1, 64, 256 })
    {
        VoiceRig rig (48000.0, 4096);
        busyPatch (rig);
        const auto out = playBusyPhrase (rig, stretch);
        ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));
        if (reference.left.empty())
        {
            reference = out;
            ASSERT_GT (peakOf (out.left), 0.1f);
            ASSERT_NE (out.left, out.right) << "the patch is stereo";
            continue;
        }
        EXPECT_EQ (out.left, reference.left) << "stretches of " << stretch;
        EXPECT_EQ (out.right, reference.right) << "stretches of " << stretch;
    }
}

TEST (VoiceRender, SpreadAppearingMidNoteSplitsTheChannelsSmoothlyWhateverTheBlockSplit)
{
    // Without a spread both channels are one; the spread parts them partway through a chunk.
    std::vector<float> reference;
    for (int stretch : { 4096, 1, 100, 333 })
    {
        VoiceRig rig (48000.0, 4096);
        rig.set ("osc2Level", 0.0f);
        rig.set ("osc1DcwDepth", 0.7f);
        rig.set ("syncOsc1", 1.0f);
        rig.voice.noteOn (50, 1.0f, false);
        const auto mono = rig.render (5000, stretch);
        EXPECT_EQ (mono.left, mono.right);
        rig.set ("reeseSpread", 1.0f);
        rig.set ("osc2Detune", 20.0f);
        const auto stereo = rig.render (20000, stretch);
        EXPECT_NE (stereo.left, stereo.right);
        auto right = mono.right;
        right.insert (right.end(), stereo.right.begin(), stereo.right.end());
        EXPECT_LT (largestStep (right), 1.5f * largestStep (mono.right) + 0.05f);
        if (reference.empty())
            reference = right;
        else
            EXPECT_EQ (right, reference) << "stretches of " << stretch;
    }
}

TEST (VoiceRender, EveryPrepareStartsTheSameRandomSequences)
{
    VoiceRig rig (48000.0, 512);
    busyPatch (rig);
    const auto first = playBusyPhrase (rig, 512);
    rig.voice.prepare (48000.0, 512);
    rig.voice.reset();
    EXPECT_EQ (playBusyPhrase (rig, 512).left, first.left);
    rig.voice.reset();
    EXPECT_EQ (playBusyPhrase (rig, 512).right, first.right);
}

TEST (VoiceRender, ChunksAreAsLongAsThePreparedBlockAndNeverShorterThan64)
{
    struct Case { int preparedBlock, render, chunks; };
    const Case cases[] { { 256, 1000, 4 }, { 256, 256, 1 }, { 256, 257, 2 }, { 16, 1000, 16 }, { 16, 64, 1 }, { 4096, 1, 1 } };
    for (const auto& c : cases)
    {
        VoiceRig rig (48000.0, c.preparedBlock);
        EXPECT_EQ (rig.voice.getChunkSize(), std::max (64, c.preparedBlock));
        rig.voice.noteOn (60, 1.0f, false);
        rig.macros.calls = 0; // the voice reads the four macros once per chunk
        juce::AudioBuffer<float> buffer (2, c.render);
        rig.voice.render (buffer, 0, c.render);
        EXPECT_EQ (rig.macros.calls, 4 * c.chunks) << c.preparedBlock << " / " << c.render;
    }
}

TEST (VoiceRender, RenderStaysInsideTheBufferItIsGiven)
{
    VoiceRig rig (48000.0, 512);
    rig.voice.noteOn (60, 1.0f, false);
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    rig.voice.render (buffer, 90, 400); // runs past the end: only 10 samples fit
    rig.voice.render (buffer, -5, 10);
    rig.voice.render (buffer, 0, 0);
    rig.voice.render (buffer, 0, -3);
    for (int i = 0; i < 90; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.0f);

    selvane::testing::EmptyParameterSource nothing;
    selvane::dsp::Voice unprepared (nothing, nullptr);
    unprepared.noteOn (60, 1.0f, false);
    unprepared.render (buffer, 0, 100); // no buffers yet: nothing happens
    EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
}

TEST (VoiceRender, MonoBufferGetsBothChannelsFoldedAtEqualPower)
{
    VoiceRig stereo;
    stereo.set ("osc2Level", 0.0f);
    stereo.set ("reeseSpread", 1.0f);
    stereo.set ("osc2Detune", 30.0f);
    stereo.voice.noteOn (57, 1.0f, false);
    const auto both = stereo.render (4800);

    VoiceRig mono;
    mono.set ("osc2Level", 0.0f);
    mono.set ("reeseSpread", 1.0f);
    mono.set ("osc2Detune", 30.0f);
    mono.voice.noteOn (57, 1.0f, false);
    juce::AudioBuffer<float> buffer (1, 4800);
    buffer.clear();
    mono.voice.render (buffer, 0, 4800);
    for (int i = 0; i < 4800; i += 97)
        EXPECT_NEAR (buffer.getSample (0, i), (both.left[(size_t) i] + both.right[(size_t) i]) * 0.7071068f, 1e-5f);
}

TEST (VoiceRender, NothingAllocatesOverALongRandomisedSession)
{
    VoiceRig rig (48000.0, 4096);
    busyPatch (rig);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::Random random (1234);
    const char* const switches[] { "osc1Wave", "osc2Wave", "oscRelation", "syncOsc2", "mode", "detuneMode", "lfo1Shape", "lfo1Sync", "reeseLock" };

    selvane::testing::ScopedAllocationCounter allocations;
    for (int block = 0; block < 3000; ++block)
    {
        const int n = 1 + random.nextInt (4096);
        switch (random.nextInt (12))
        {
            case 0: rig.voice.noteOn (random.nextInt (128), random.nextFloat(), random.nextBool()); break;
            case 1: rig.voice.noteOff(); break;
            case 2: if (random.nextInt (20) == 0) rig.voice.reset(); break;
            case 3: rig.voice.setPitchBendSemitones (random.nextFloat() * 4.0f - 2.0f); break;
            case 4: rig.voice.setModWheel (random.nextFloat()); break;
            case 5: rig.macros.values[(size_t) random.nextInt (4)] = random.nextFloat(); break;
            case 6:
            {
                auto* p = rig.tree.getParameter (switches[random.nextInt (9)]);
                p->setValueNotifyingHost (random.nextFloat());
                break;
            }
            case 7: rig.tree.getParameter ("osc2Level")->setValueNotifyingHost (random.nextFloat()); break;
            case 8: rig.voice.setBpm (random.nextFloat() * 300.0f); break;
            default: break;
        }
        buffer.clear();
        rig.voice.render (buffer, 0, n);
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, n))) << "block " << block;
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (VoiceRender, MissingParametersPlayTheirDefaultsQuietly)
{
    // With no parameters at all the amp envelope has a sustain of 0: the voice stays silent and sane.
    selvane::testing::EmptyParameterSource nothing;
    selvane::testing::TestMacros macros;
    selvane::dsp::Voice voice (nothing, &macros);
    voice.prepare (48000.0, 256);
    voice.reset();
    voice.noteOn (60, 1.0f, false);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 100; ++i)
    {
        buffer.clear();
        voice.render (buffer, 0, 256);
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
    }
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (voice.getSoundingNote(), 60);
}

TEST (VoiceRender, NonFiniteParameterValuesFallBackToDefaults)
{
    VoiceRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* id : { "osc1Level", "osc1PulseWidth", "osc2Detune", "glideTime", "oscDrift", "ampSustain",
                            "osc1DcwDepth", "octave", "osc1Wave", "lfo1Rate", "osc1Semitone", "reeseSpread" })
        rig.store (id, nan);
    rig.voice.noteOn (69, 1.0f, false);
    const auto out = rig.render (9600);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
}

TEST (VoiceRender, AbsurdFiniteValuesInTheCellsStayFiniteAndBounded)
{
    // What a damaged state or a careless host could leave in the cells, far outside every range.
    VoiceRig rig;
    for (const char* id : { "osc1Level", "osc2Level", "osc1Semitone", "osc2DetuneHz", "osc2Detune", "reeseBeat",
                            "glideTime", "osc1DcwDepth", "lfo1Rate", "osc2PhaseOffset", "oscDrift", "pdMorphAmount" })
        rig.store (id, 1.0e30f);
    rig.store ("ampSustain", 1.0e30f);
    for (float bend : { 1.0e30f, -1.0e30f })
    {
        rig.voice.setPitchBendSemitones (bend);
        rig.voice.noteOn (64, 1.0f, false);
        const auto out = rig.render (9600);
        ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));
        EXPECT_LT (peakOf (out.left), 64.0f);
    }
}

TEST (VoiceRender, ExtremeSettingsStayFiniteAndBounded)
{
    struct ParamSetting { const char* id; float value; };
    struct Case { const char* name; std::vector<ParamSetting> settings; std::vector<int> notes; };
    const Case cases[] {
        { "highest pitch", { { "octave", 4 }, { "osc1Semitone", 24 }, { "osc1Fine", 50 }, { "osc2Semitone", 24 }, { "osc2Level", 6 }, { "osc1Level", 6 } }, { 127 } },
        { "lowest pitch with hz detune", { { "octave", 0 }, { "detuneMode", 1 }, { "osc2DetuneHz", -20 }, { "reeseSpread", 1 }, { "stereoWidth", 1 }, { "reeseBeat", 20 }, { "osc2Level", 6 } }, { 0, 3 } },
        { "ring mode at full level", { { "mode", 1 }, { "osc1Level", 6 }, { "osc2Level", 6 }, { "osc1Wave", 9 }, { "osc2Wave", 9 }, { "osc1DcwDepth", 1 }, { "osc2DcwDepth", 1 } }, { 0, 64, 127 } },
        { "sync with narrow pulses", { { "syncOsc1", 1 }, { "syncOsc2", 1 }, { "osc1Wave", 8 }, { "osc2Wave", 8 }, { "osc1PulseWidth", 0.05f }, { "osc2PulseWidth", 0.95f }, { "osc2Level", 6 } }, { 20, 100 } },
        { "full morph and drift", { { "pdMorphAmount", 1 }, { "oscDrift", 1 }, { "osc1Wave", 9 }, { "osc1DcwDepth", 1 }, { "osc2Detune", -100 } }, { 10, 127 } },
        { "fastest envelopes", { { "ampAttack", 0.001f }, { "ampDecay", 0.001f }, { "ampRelease", 0.001f }, { "osc1DcwAttack", 0.001f }, { "osc1DcwRelease", 0.001f } }, { 60, 61 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (double rate : { 22050.0, 48000.0, 192000.0 })
        {
            VoiceRig rig (rate, 512);
            for (const auto& s : c.settings)
                rig.set (s.id, s.value);
            rig.voice.setPitchBendSemitones (2.0f);
            for (int note : c.notes)
            {
                rig.voice.noteOn (note, 1.0f, false);
                const auto out = rig.render ((int) rate / 2);
                ASSERT_TRUE (allFinite (out.left) && allFinite (out.right)) << rate;
                // Two oscillators at +6 dB with the loudest wave gain (1.73): 6.9 mixed, 12 ring-modulated,
                // plus the down-sampler's ringing on the resonant pulse's edges.
                EXPECT_LT (std::max (peakOf (out.left), peakOf (out.right)), 16.0f) << rate << " Hz, note " << note;
                rig.voice.noteOff();
            }
        }
    }
}

TEST (VoiceRender, NoteStartsAndEndsWithoutClicks)
{
    VoiceRig rig;
    rig.set ("ampAttack", 0.001f);
    rig.set ("ampRelease", 0.001f);
    rig.voice.noteOn (57, 1.0f, false); // the cosine starts at its peak: only the fade-in keeps it smooth
    const auto on = rig.render (4800);
    // A 220 Hz cosine moves at most 0.029 per sample; a click would be a jump near 1.
    EXPECT_LT (largestStep (on.left), 0.06f);
    rig.voice.noteOff();
    const auto off = rig.render (4800);
    EXPECT_LT (largestStep (off.left), 0.06f);
    EXPECT_FALSE (rig.voice.isSounding());
}

TEST (VoiceRender, RetriggerAndControlJumpsDuringANoteAreSmoothed)
{
    struct Change { const char* name; bool releasing; std::function<void (VoiceRig&)> apply; };
    const Change changes[] {
        { "retrigger with phase reset", false, [] (VoiceRig& r) { r.voice.noteOn (57, 1.0f, false); } },
        { "level jump", false, [] (VoiceRig& r) { r.set ("osc1Level", -90.0f); } },
        { "pulse width jump", false, [] (VoiceRig& r) { r.set ("osc1PulseWidth", 0.05f); } },
        { "dcw jump", false, [] (VoiceRig& r) { r.set ("osc1DcwDepth", 0.0f); } },
        { "sustain jump", false, [] (VoiceRig& r) { r.set ("ampSustain", 0.0f); } },
        { "release time change while releasing", true, [] (VoiceRig& r) { r.set ("ampRelease", 0.2f); } },
        { "sustain change while releasing", true, [] (VoiceRig& r) { r.set ("ampSustain", 0.0f); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        VoiceRig rig;
        rig.set ("osc1DcwDepth", 0.5f);
        rig.set ("ampRelease", 1.0f);
        rig.voice.noteOn (57, 1.0f, false);
        if (change.releasing)
        {
            rig.render (4800);
            rig.voice.noteOff();
        }
        const auto before = rig.render (9600);
        change.apply (rig);
        const auto after = rig.render (9600);
        // While the change settles the output moves no faster than the steady wave before or after it.
        const float natural = std::max (largestStep (before.left, 4800), largestStep (after.left, 4800));
        EXPECT_LT (largestStep (after.left, 1, 960), 1.5f * natural + 0.02f);
        EXPECT_LT (std::abs (after.left.front() - before.left.back()), 1.5f * natural + 0.02f);
    }
}

TEST (VoiceRender, MacroStepsBecomeFiveMillisecondRamps)
{
    VoiceRig rig;
    rig.voice.noteOn (60, 1.0f, false);
    rig.render (480);
    rig.macros.values = { 1.0f, 0.5f, 0.0f, 0.25f };
    std::vector<float> macro1;
    juce::AudioBuffer<float> buffer (2, 1);
    for (int i = 0; i < 480; ++i)
    {
        rig.voice.render (buffer, 0, 1);
        macro1.push_back (rig.voice.getModulationSnapshot().get (13));
    }
    EXPECT_NEAR (macro1[0], 1.0f / 240.0f, 1e-6f);
    EXPECT_NEAR (macro1[119], 0.5f, 1e-5f);
    EXPECT_EQ (macro1[239], 1.0f);
    for (size_t i = 1; i < macro1.size(); ++i)
        ASSERT_LE (macro1[i] - macro1[i - 1], 1.0f / 240.0f + 1e-6f);
    const auto& s = rig.voice.getModulationSnapshot();
    EXPECT_EQ (s.get (14), 0.5f);
    EXPECT_EQ (s.get (16), 0.25f);

    rig.macros.values[0] = std::numeric_limits<float>::infinity(); // a broken source reads as 0
    rig.render (480);
    EXPECT_EQ (rig.voice.getModulationSnapshot().get (13), 0.0f);
}

TEST (VoiceRender, SnapshotShowsTheNotesSourcesAndResetClearsIt)
{
    VoiceRig rig;
    rig.voice.setModWheel (0.75f);
    rig.voice.setPressure (0.3f);
    rig.voice.noteOn (100, 0.6f, false);
    rig.render (48000); // every envelope settled on its sustain
    const auto& s = rig.voice.getModulationSnapshot();
    struct Case { int index; float expected; };
    const Case cases[] { { 0, 0.0f }, { 1, 0.6f }, { 2, 100.0f / 127.0f }, { 3, 0.75f }, { 4, 0.3f }, { 9, 1.0f }, { 6, 0.8f } };
    for (const auto& c : cases)
        EXPECT_NEAR (s.get (c.index), c.expected, 1e-5f) << "source " << c.index;
    EXPECT_NE (s.get (10), 0.0f) << "note random";

    rig.voice.reset();
    for (int k = 0; k < selvane::dsp::ModulationSnapshot::kSize; ++k)
        EXPECT_EQ (s.get (k), 0.0f) << k;
    EXPECT_EQ (rig.voice.getSoundingNote(), -1);
    EXPECT_FALSE (rig.voice.isSounding());
}

// Upward zero crossings per second of the LFO's source value, read every millisecond.
int lfoCyclesPerSecond (VoiceRig& rig)
{
    juce::AudioBuffer<float> buffer (2, 48);
    float previous = rig.voice.getModulationSnapshot().get (5);
    int upward = 0;
    for (int block = 0; block < 1000; ++block)
    {
        rig.voice.render (buffer, 0, 48);
        const float v = rig.voice.getModulationSnapshot().get (5);
        upward += (previous < 0.0f && v >= 0.0f) ? 1 : 0;
        previous = v;
    }
    return upward;
}

TEST (VoiceRender, SyncedLfoFollowsTheTempoAndFallsBackTo120Bpm)
{
    struct Case { float bpm; int cycles; };
    const Case cases[] { { 120.0f, 4 }, { 0.0f, 4 }, { -30.0f, 4 }, { 60.0f, 2 }, { 180.0f, 6 } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("lfo1Sync", 1.0f);
        rig.set ("lfo1Depth", 1.0f);
        auto* rate = rig.tree.getParameter ("lfo1Rate");
        rate->setValueNotifyingHost (0.5f); // half-way along the knob: "1/8"
        rig.voice.setBpm (c.bpm);
        rig.voice.noteOn (60, 1.0f, false);
        EXPECT_NEAR (lfoCyclesPerSecond (rig), c.cycles, 1) << c.bpm << " bpm";
    }
}

TEST (VoiceRender, LfoRestartsWithTheNoteOnlyWhenAskedTo)
{
    for (float retrig : { 0.0f, 1.0f })
    {
        VoiceRig rig;
        rig.set ("phaseMode", 0.0f); // keep phase restarts out of it
        rig.set ("lfo1Retrig", retrig);
        rig.set ("lfo1Depth", 1.0f);
        rig.set ("lfo1Shape", 1.0f); // triangle: -1 at the start of its cycle
        rig.set ("lfo1Rate", 1.0f);
        rig.voice.noteOn (60, 1.0f, false);
        rig.render (12000); // a quarter of a cycle on
        rig.voice.noteOn (62, 1.0f, false);
        rig.render (1);
        const float v = rig.voice.getModulationSnapshot().get (5);
        if (retrig > 0.5f)
            EXPECT_NEAR (v, -1.0f, 1e-3f);
        else
            EXPECT_NEAR (v, 0.0f, 1e-2f);
    }
}

TEST (VoiceRender, DecimatorDelayIsOneWholeSampleAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        VoiceRig rig (rate, 512);
        EXPECT_EQ (rig.voice.getLatencySamples(), 1) << rate;
    }
}

// Twin channels (both sides the same) render one channel, taking their oscillators through the
// lanes or the scalar units while only the oscillators' controls move; with the sides apart the
// channels run side by side. A spread that moves only the right side must leave the left as the
// twins play it: a path that read the oscillators' moving controls once a stretch, left out a unit
// or took the wrong one would not.
TEST (VoiceRender, TwinChannelsPlayTheLeftSideOfTheSameNotesSpreadApart)
{
    struct Case
    {
        const char* name;
        std::vector<selvane::testing::Setting> settings;
        bool legato;
        bool sidesDiffer = true;
    };
    const Case cases[] {
        { "a plain saw gliding", { { "glideTime", 0.08f } }, true },
        { "synced, morphing and gliding while the DCW envelopes move",
          { { "glideTime", 0.08f }, { "osc1Wave", 9.0f }, { "osc2Wave", 5.0f }, { "syncOsc1", 1.0f }, { "pdMorphAmount", 0.4f },
            { "osc1DcwDepth", 0.9f }, { "osc1DcwDecay", 0.3f }, { "osc1DcwSustain", 0.2f } },
          true },
        { "pulse and respulse retriggered, restarts fading", { { "osc1Wave", 8.0f }, { "osc2Wave", 9.0f }, { "osc1PulseWidth", 0.3f } }, false },
        // Oscillator 2 keeps time in its lanes, unheard: the sides sound the same either way.
        { "oscillator 2 silent, oscillator 1 warped and gliding",
          { { "glideTime", 0.05f }, { "osc2Level", -90.0f }, { "osc1PulseWidth", 0.2f }, { "osc1Wave", 3.0f } },
          true, false },
    };
    for (const auto& c : cases)
    {
        std::array<Stereo, 2> played;
        for (size_t apart = 0; apart < 2; ++apart)
        {
            VoiceRig rig;
            rig.set ("osc2Level", -6.0f);
            rig.set ("osc2Detune", 9.0f);
            rig.set ("monoLowEnabled", 0.0f);
            selvane::testing::applyAll (rig, c.settings);
            rig.set ("reeseSpread", apart == 1 ? 0.7f : 0.0f);
            rig.voice.noteOn (45, 0.8f, false);
            auto out = rig.render (4000, 256);
            for (int note : { 52, 40, 57 })
            {
                if (! c.legato)
                    rig.voice.noteOff();
                rig.voice.noteOn (note, 0.7f, c.legato);
                rig.voice.setPitchBendSemitones ((float) (note - 48) / 6.0f);
                const auto part = rig.render (3000, 256);
                out.left.insert (out.left.end(), part.left.begin(), part.left.end());
                out.right.insert (out.right.end(), part.right.begin(), part.right.end());
            }
            played[apart] = out;
        }
        double largest = 0.0, peak = 0.0, sidesApart = 0.0;
        for (size_t i = 0; i < played[0].left.size(); ++i)
        {
            largest = std::max (largest, (double) std::abs (played[0].left[i] - played[1].left[i]));
            peak = std::max (peak, (double) std::abs (played[0].left[i]));
            sidesApart = std::max (sidesApart, (double) std::abs (played[1].left[i] - played[1].right[i]));
        }
        EXPECT_GT (peak, 0.05) << c.name;
        if (c.sidesDiffer)
            EXPECT_GT (sidesApart, 0.01) << c.name << ": the spread did not part the sides";
        // The sides part in the post stage's mid and side sums, a rounding apart (about 1e-7).
        EXPECT_LT (largest, 1.0e-5) << c.name;
    }
}

// While the sides are one, the right side is only brought up to the left one's state when they
// part. Each case parts them after many twin chunks, with every state the right side holds on the
// move (the DCW envelope's decay, a restart's fade, the drive, the filter, the multiband's bands):
// a right side that kept what it held when the twins began, or took part of the left's state and
// not the rest, would jump away from the left side where they part.
TEST (VoiceRender, SidesPartingAfterManyTwinChunksTakeUpTheLeftSidesStateWhateverTheBlockSplit)
{
    struct Case
    {
        const char* name;
        std::vector<selvane::testing::Setting> patch, parting;
    };
    const Case cases[] {
        { "a stereo spread", {}, { { "reeseSpread", 0.8f }, { "osc2Detune", 15.0f } } },
        { "noise before the filter", {}, { { "noiseLevel", -24.0f }, { "noiseRouting", 0.0f } } },
        { "the phase filter's stereo", { { "filterModel", 3.0f } }, { { "phaseStereo", 0.6f } } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> reference;
        for (int stretch : { 4096, 16, 1, 333 })
        {
            VoiceRig rig (48000.0, 4096);
            selvane::testing::applyAll (rig, { { "osc1DcwDepth", 0.9f }, { "osc1DcwDecay", 0.4f }, { "osc1DcwSustain", 0.2f },
                                               { "osc2Level", -6.0f }, { "osc2Wave", 8.0f }, { "drive", 9.0f }, { "filterReso", 0.6f },
                                               { "filterCutoff", 2500.0f }, { "mbdEnable", 1.0f }, { "mbdLowAmount", 12.0f },
                                               { "mbdHighAmount", 6.0f }, { "monoLowEnabled", 0.0f } });
            selvane::testing::applyAll (rig, c.patch);
            rig.voice.noteOn (48, 0.9f, false);
            auto out = rig.render (3000, stretch);
            // A retrigger between twin chunks restarts both sides alike, the mirrored one too.
            rig.voice.noteOn (55, 0.9f, false);
            const auto twins = rig.render (3000, stretch);
            ASSERT_EQ (twins.left, twins.right) << c.name;
            selvane::testing::applyAll (rig, c.parting);
            const auto apart = rig.render (6000, stretch);
            EXPECT_NE (apart.left, apart.right) << c.name << ": the sides did not part";
            for (const auto* part : { &twins, &apart })
            {
                out.left.insert (out.left.end(), part->left.begin(), part->left.end());
                out.right.insert (out.right.end(), part->right.begin(), part->right.end());
            }
            ASSERT_TRUE (allFinite (out.right)) << c.name;
            // As they part, the spread, the noise or the stereo has only begun to fade in: the right
            // side starts where the left one is.
            float parting = 0.0f;
            for (size_t i = 6000; i < 6032; ++i)
                parting = std::max (parting, std::abs (out.right[i] - out.left[i]));
            EXPECT_LT (parting, 0.05f * peakOf (out.left)) << c.name << ", stretches of " << stretch << ": the right side jumped";
            if (reference.empty())
                reference = out.right;
            else
                EXPECT_EQ (out.right, reference) << c.name << ", stretches of " << stretch;
        }
    }
}

TEST (VoiceRender, SilentVoiceAddsNothing)
{
    VoiceRig rig;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 7, 0.25f); // what others wrote stays
    rig.voice.render (buffer, 0, 512);
    EXPECT_EQ (buffer.getSample (0, 7), 0.25f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);
}

// With the sides apart, a stretch's oscillator lanes read the units' controls back only while
// the oscillators' own ramps move, not while only the channels', the noise's or the amp's do. A
// stretch of one sample loads the lanes afresh, so each split must play what it plays: lanes that
// kept a shape or pitch that had since moved would not.
TEST (VoiceRender, OscillatorControlsMovingOrStandingBesideOtherRampsSoundTheSameWhateverTheBlockSplit)
{
    struct Case
    {
        const char* name;
        std::vector<selvane::testing::Setting> apart;
    };
    const Case cases[] {
        { "noise before the filter", { { "noiseLevel", -24.0f }, { "noiseRouting", 0.0f } } },
        { "a stereo spread", { { "reeseSpread", 0.8f }, { "osc2Detune", 15.0f } } },
    };
    // Each step moves something and then lets it settle: the channels' controls alone, the noise,
    // then each of the oscillators' shapes, then their pitch (a glide to the next note).
    const std::vector<std::vector<selvane::testing::Setting>> moves {
        { { "driveMix", 0.4f }, { "driveGain", -4.0f } },
        { { "noiseLevel", -30.0f } },
        { { "osc1DcwDepth", 0.3f } },
        { { "osc2PulseWidth", 0.3f }, { "pdMorphAmount", 0.5f } },
        { { "driveMix", 1.0f }, { "osc2DcwDepth", 0.6f } },
    };
    for (const auto& c : cases)
    {
        Stereo reference;
        for (int stretch : { 4096, 1, 256, 37 })
        {
            VoiceRig rig (48000.0, 4096);
            selvane::testing::applyAll (rig, { { "osc1DcwDepth", 0.8f }, { "osc2Level", -6.0f }, { "osc2Wave", 8.0f }, { "drive", 8.0f },
                                               { "glideTime", 0.03f } });
            selvane::testing::applyAll (rig, c.apart);
            rig.voice.noteOn (48, 0.9f, false);
            Stereo out = rig.render (2000, stretch);
            const auto append = [&out] (const Stereo& part) {
                out.left.insert (out.left.end(), part.left.begin(), part.left.end());
                out.right.insert (out.right.end(), part.right.begin(), part.right.end());
            };
            for (const auto& move : moves)
            {
                selvane::testing::applyAll (rig, move);
                append (rig.render (2500, stretch));
            }
            rig.voice.noteOn (55, 0.9f, true);
            append (rig.render (3000, stretch));
            ASSERT_TRUE (allFinite (out.left) && allFinite (out.right)) << c.name;
            ASSERT_NE (out.left, out.right) << c.name << ": the sides are apart";
            if (reference.left.empty())
            {
                reference = out;
                continue;
            }
            EXPECT_EQ (out.left, reference.left) << c.name << ", stretches of " << stretch;
            EXPECT_EQ (out.right, reference.right) << c.name << ", stretches of " << stretch;
        }
    }
}
} // namespace
