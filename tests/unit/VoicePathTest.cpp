// The voice's wired signal path: drive and filter in either order, switches without steps,
// feedback that stays bounded, DC blocking, mono-low and the mono fold.
#include "VoiceHarness.h"
#include "support/AllocationCounter.h"

#include <functional>
#include <iterator>
#include <limits>

namespace
{
using selvane::testing::allFinite;
using selvane::testing::applyAll;
using selvane::testing::bandPower;
using selvane::testing::powerDb;
using selvane::testing::largestStep;
using selvane::testing::magnitudeSpectrum;
using selvane::testing::peakOf;
using selvane::testing::rmsOf;
using selvane::testing::Stereo;
using selvane::testing::VoiceRig;

std::vector<float> sideOf (const Stereo& s)
{
    std::vector<float> side (s.left.size());
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = 0.5f * (s.left[i] - s.right[i]);
    return side;
}

//==============================================================================
TEST (VoicePath, DriveBeforeTheFilterIsFilteredAndDriveAfterItIsNot)
{
    // A folded cosine and a 300 Hz low-pass: folded first, the filter takes the new harmonics
    // away; filtered first, the fold makes them after the filter.
    double highShareDb[2] {};
    for (int position : { 0, 1 })
    {
        VoiceRig rig;
        applyAll (rig, { { "drive", 24.0f }, { "driveMode", 2.0f }, { "filterCutoff", 300.0f }, { "drivePosition", (float) position } });
        rig.voice.noteOn (45, 1.0f, false);
        const auto out = rig.render (24000);
        ASSERT_TRUE (allFinite (out.left));
        highShareDb[position] = powerDb (bandPower (out.left, 4096, 3000.0, 20000.0))
                                - powerDb (bandPower (out.left, 4096, 20.0, 20000.0));
    }
    EXPECT_LT (highShareDb[0], -50.0) << "drive, then filter";
    EXPECT_GT (highShareDb[1], -25.0) << "filter, then drive";
}

TEST (VoicePath, SwitchesDuringANoteCrossfadeWithoutAStep)
{
    struct Case { const char* id; float from, to; };
    const Case cases[] {
        { "drivePosition", 0, 1 }, { "drivePosition", 1, 0 }, { "filterModel", 0, 1 }, { "filterModel", 1, 2 },
        { "filterModel", 2, 3 }, { "filterModel", 3, 0 }, { "driveMode", 0, 1 }, { "driveMode", 1, 2 },
        { "driveMode", 2, 0 }, { "subRouting", 0, 1 }, { "subRouting", 1, 0 }, { "feedbackPosition", 0, 1 },
        { "feedbackPosition", 1, 0 }, { "filterEnabled", 1, 0 }, { "filterEnabled", 0, 1 }, { "mbdEnable", 0, 1 },
        { "mbdEnable", 1, 0 }, { "modFxEnable", 0, 1 }, { "modFxMode", 0, 2 }, { "postEqEnable", 0, 1 },
        { "monoLowEnabled", 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.from) + " -> " + juce::String (c.to));
        VoiceRig rig;
        applyAll (rig, { { "drive", 12.0f }, { "filterCutoff", 1500.0f }, { "filterReso", 0.5f }, { "subLevel", -6.0f },
                      { "feedbackAmount", 0.6f }, { "mbdLowAmount", 18.0f }, { "mbdHighAmount", 12.0f },
                      { "modFxEnable", 1.0f }, { "postEqTilt", 9.0f }, { "postEqNotchDepth", 1.0f },
                      { "osc2Level", -6.0f }, { "reeseSpread", 0.3f }, { "osc2Detune", 7.0f } });
        rig.set (c.id, c.from);
        rig.voice.noteOn (45, 1.0f, false);
        const auto before = rig.render (9600);
        rig.set (c.id, c.to);
        const auto after = rig.render (9600);
        // The fade lasts 5 ms; nothing in it may jump further than the settled sound does.
        const float settled = std::max (largestStep (before.left, 4800), largestStep (after.left, 2400));
        EXPECT_LE (largestStep (after.left, 1, 960), settled * 1.25f + 1.0e-3f);
        const float settledRight = std::max (largestStep (before.right, 4800), largestStep (after.right, 2400));
        EXPECT_LE (largestStep (after.right, 1, 960), settledRight * 1.25f + 1.0e-3f);
    }
}

// The channels apart take a switch's crossfade in their stretch, a core sample at a time, and the
// drive position's fade hands them the new chain at its last core sample wherever a stretch ends,
// the multiband drive after them: however the host splits its blocks, every switch sounds the same.
TEST (VoicePath, SwitchFadesSoundTheSameWhateverTheBlockSplit)
{
    const std::vector<selvane::testing::Setting> steps[] {
        { { "drivePosition", 1.0f } },
        { { "subRouting", 1.0f }, { "feedbackPosition", 1.0f } },
        { { "drivePosition", 0.0f }, { "filterModel", 2.0f }, { "subRouting", 0.0f } },
        { { "filterEnabled", 0.0f }, { "drivePosition", 1.0f }, { "mbdMix", 0.0f } },
    };
    Stereo reference;
    for (int stretch : { 4096, 1, 63, 250 })
    {
        // At 44.1 kHz a fade lasts an odd number of core samples: it ends inside a host sample.
        VoiceRig rig (44100.0, 4096);
        applyAll (rig, { { "drive", 18.0f }, { "driveMode", 2.0f }, { "filterModel", 3.0f }, { "filterReso", 0.6f },
                         { "subLevel", -6.0f }, { "feedbackAmount", 0.6f }, { "osc2Level", -6.0f }, { "reeseSpread", 0.4f },
                         { "osc2Detune", 7.0f }, { "phaseStereo", 0.5f }, { "mbdEnable", 1.0f }, { "mbdLowAmount", 18.0f },
                         { "mbdMidAmount", 12.0f }, { "mbdHighAmount", 24.0f }, { "mbdLowMode", 3.0f }, { "mbdMidMode", 2.0f } });
        rig.voice.noteOn (45, 1.0f, false);
        Stereo out = rig.render (4800, stretch);
        for (const auto& step : steps)
        {
            applyAll (rig, step);
            const auto more = rig.render (4800, stretch);
            out.left.insert (out.left.end(), more.left.begin(), more.left.end());
            out.right.insert (out.right.end(), more.right.begin(), more.right.end());
        }
        ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));
        if (reference.left.empty())
        {
            reference = out;
            ASSERT_NE (out.left, out.right) << "the sides play apart";
            continue;
        }
        EXPECT_EQ (out.left, reference.left) << "stretches of " << stretch;
        EXPECT_EQ (out.right, reference.right) << "stretches of " << stretch;
    }
}

// Twin channels take a switch's crossfade sample by sample; channels apart take it in their
// stretch. With only the right side spread, the left must sound the same either way: a fade whose
// new chain took over a core sample early or late, or a share read from the wrong core sample,
// would not.
TEST (VoicePath, ChannelsApartFadeTheirSwitchesAsTwinsDoOnTheLeft)
{
    const std::vector<selvane::testing::Setting> steps[] {
        { { "drivePosition", 1.0f } },
        { { "subRouting", 1.0f }, { "feedbackPosition", 1.0f } },
        { { "drivePosition", 0.0f }, { "filterModel", 1.0f }, { "subRouting", 0.0f } },
    };
    std::array<Stereo, 2> played;
    for (size_t apart = 0; apart < 2; ++apart)
    {
        // At 44.1 kHz a fade lasts an odd number of core samples: it ends inside a host sample.
        VoiceRig rig (44100.0, 512);
        applyAll (rig, { { "drive", 18.0f }, { "driveMode", 2.0f }, { "filterCutoff", 1200.0f }, { "filterReso", 0.6f },
                         { "subLevel", -6.0f }, { "feedbackAmount", 0.6f }, { "osc2Level", -6.0f }, { "osc2Detune", 9.0f },
                         { "monoLowEnabled", 0.0f }, { "reeseSpread", apart == 1 ? 0.7f : 0.0f } });
        rig.voice.noteOn (45, 0.8f, false);
        Stereo out = rig.render (2000, 250);
        for (const auto& step : steps)
        {
            applyAll (rig, step);
            const auto more = rig.render (2000, 250);
            out.left.insert (out.left.end(), more.left.begin(), more.left.end());
            out.right.insert (out.right.end(), more.right.begin(), more.right.end());
        }
        played[apart] = out;
    }
    double largest = 0.0, sidesApart = 0.0;
    for (size_t i = 0; i < played[0].left.size(); ++i)
    {
        largest = std::max (largest, (double) std::abs (played[0].left[i] - played[1].left[i]));
        sidesApart = std::max (sidesApart, (double) std::abs (played[1].left[i] - played[1].right[i]));
    }
    ASSERT_GT (peakOf (played[0].left), 0.05f);
    EXPECT_GT (sidesApart, 0.01) << "the spread did not part the sides";
    // The sides part in the post stage's mid and side sums, a rounding apart.
    EXPECT_LT (largest, 1.0e-5);
}

TEST (VoicePath, OrderAndRoutingFadesKeepTheLevel)
{
    // With a light drive both orders sound alike and a sub sent or kept clean sounds alike:
    // the crossfades between them must not swell the level halfway, as equal-power ones would.
    struct Case { const char* id; float from, to; };
    const Case cases[] { { "drivePosition", 0, 1 }, { "subRouting", 0, 1 }, { "subRouting", 1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        VoiceRig rig;
        applyAll (rig, { { "drive", 1.0f }, { "filterEnabled", 0.0f }, { "subLevel", 0.0f }, { "subOctave", 2.0f },
                         { "osc1Level", -90.0f }, { c.id, c.from } });
        rig.voice.noteOn (45, 1.0f, false);
        const auto before = rig.render (9600);
        rig.set (c.id, c.to);
        const auto after = rig.render (9600);
        const float louder = std::max (peakOf (before.left, 4800), peakOf (after.left, 4800));
        EXPECT_LT (peakOf (after.left, 0, 960), louder * 1.02f);
    }
}

TEST (VoicePath, FullFeedbackStaysBoundedInEveryModelOrderAndPosition)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int model = 0; model < 4; ++model)
            for (int order = 0; order < 2; ++order)
                for (int position = 0; position < 2; ++position)
                {
                    SCOPED_TRACE (juce::String (rate) + " Hz, model " + juce::String (model) + ", order "
                                  + juce::String (order) + ", feedback position " + juce::String (position));
                    VoiceRig rig (rate, 512);
                    applyAll (rig, { { "filterModel", (float) model }, { "drivePosition", (float) order },
                                  { "feedbackPosition", (float) position }, { "feedbackAmount", 1.0f },
                                  { "filterReso", 1.0f }, { "filterCutoff", 900.0f }, { "driveGain", 24.0f },
                                  { "feedbackTone", 12000.0f }, { "osc1Level", 0.0f }, { "osc2Level", 0.0f } });
                    rig.voice.noteOn (33, 1.0f, false);
                    const auto out = rig.render ((int) rate);
                    ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));
                    // Two oscillators at +24 dB into a self-oscillating filter are loud, but the
                    // loop settles: the last quarter peaks no higher than the second.
                    const size_t quarter = out.left.size() / 4;
                    EXPECT_LT (peakOf (out.left), 400.0f);
                    EXPECT_LE (peakOf (out.left, 3 * quarter), 1.2f * peakOf (out.left, quarter, 2 * quarter));
                    EXPECT_GT (rmsOf (out.left, out.left.size() / 2), 0.05f) << "still playing, never reset";
                }
}

TEST (VoicePath, FeedbackAtZeroChangesNothingAndAtFullIsHeard)
{
    const auto play = [] (float amount, float position) {
        VoiceRig rig;
        applyAll (rig, { { "feedbackAmount", amount }, { "feedbackPosition", position }, { "drive", 6.0f }, { "filterCutoff", 2000.0f } });
        rig.voice.noteOn (40, 1.0f, false);
        return rig.render (9600).left;
    };
    const auto reference = play (0.0f, 0.0f);
    EXPECT_EQ (play (0.0f, 1.0f), reference);
    for (float position : { 0.0f, 1.0f })
    {
        const auto fed = play (1.0f, position);
        double difference = 0.0;
        for (size_t i = 0; i < fed.size(); ++i)
            difference += std::abs (fed[i] - reference[i]);
        EXPECT_GT (difference / (double) fed.size(), 0.01) << "position " << position;
    }
}

TEST (VoicePath, DcFromTheWavesIsBlocked)
{
    // The full-DCW pulse sits near +1 for most of its cycle: a large DC offset.
    double waveMean = 0.0;
    for (int k = 0; k < 4096; ++k)
        waveMean += selvane::dsp::pdWave (2, (float) k / 4096.0f, 1.0f, 16.0f) / 4096.0;
    ASSERT_GT (waveMean, 0.5);

    for (int order : { 0, 1 })
    {
        VoiceRig rig;
        applyAll (rig, { { "osc1Wave", 2.0f }, { "osc1DcwDepth", 1.0f }, { "drivePosition", (float) order }, { "drive", 12.0f } });
        rig.voice.noteOn (33, 1.0f, false);
        const auto out = rig.render (48000);
        double mean = 0.0;
        for (size_t i = 24000; i < 48000; ++i)
            mean += out.left[i] / 24000.0;
        EXPECT_LT (std::abs (mean), 0.01) << "order " << order << ": the wave alone carries " << waveMean * 0.7;
    }
}

TEST (VoicePath, MonoLowTakesTheSideBelowItsFrequencyAndLeavesTheMid)
{
    // Uncorrelated left and right noise after the core: its side signal covers the band.
    const auto play = [] (float enabled, float hz) {
        VoiceRig rig;
        applyAll (rig, { { "osc1Level", -90.0f }, { "osc2Level", -90.0f }, { "noiseLevel", 0.0f }, { "noiseRouting", 1.0f },
                      { "monoLowEnabled", enabled }, { "monoLowFreq", hz } });
        rig.voice.noteOn (60, 1.0f, false);
        return rig.render (48000);
    };
    const auto open = play (0.0f, 120.0f);
    const auto openSide = sideOf (open);
    for (float hz : { 40.0f, 120.0f, 300.0f })
    {
        SCOPED_TRACE (hz);
        const auto out = play (1.0f, hz);
        const auto side = sideOf (out);
        const auto gainDb = [&] (double f) {
            return powerDb (bandPower (side, 8192, f * 0.97, f * 1.03, 48000.0, 15))
                   - powerDb (bandPower (openSide, 8192, f * 0.97, f * 1.03, 48000.0, 15));
        };
        EXPECT_NEAR (gainDb (hz), -3.0, 1.0) << "at its frequency";
        EXPECT_NEAR (gainDb (hz * 8.0), -0.07, 0.3) << "three octaves above";
        EXPECT_LT (gainDb (hz / 4.0), -10.0) << "two octaves below";
        for (size_t i = 0; i < out.left.size(); i += 7)
            ASSERT_NEAR (out.left[i] + out.right[i], open.left[i] + open.right[i], 1.0e-5f) << "the mid passes unchanged";
    }
}

TEST (VoicePath, MonoBufferGetsTheStereoNoiseAndEffectsFoldedAtEqualPower)
{
    const auto patch = [] (VoiceRig& rig) {
        applyAll (rig, { { "noiseLevel", -6.0f }, { "noiseRouting", 0.5f }, { "modFxEnable", 1.0f }, { "modFxMode", 1.0f },
                      { "filterModel", 3.0f }, { "phaseStereo", 1.0f }, { "filterCutoff", 900.0f } });
        rig.voice.noteOn (50, 1.0f, false);
    };
    VoiceRig stereo;
    patch (stereo);
    const auto both = stereo.render (9600);
    ASSERT_GT (rmsOf (sideOf (both)), 0.01f) << "the patch is stereo";

    VoiceRig mono;
    patch (mono);
    juce::AudioBuffer<float> buffer (1, 9600);
    buffer.clear();
    mono.voice.render (buffer, 0, 9600);
    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), (both.left[(size_t) i] + both.right[(size_t) i]) * 0.7071068f, 1.0e-5f) << i;
}

TEST (VoicePath, EverythingAtOnceWhileModelAndOrderSwitchEvery50MsKeepsPlayingWithoutAllocating)
{
    VoiceRig rig (48000.0, 512);
    applyAll (rig, { { "osc1Wave", 9.0f }, { "osc2Wave", 5.0f }, { "osc1DcwDepth", 1.0f }, { "osc2DcwDepth", 1.0f }, { "osc2Level", 0.0f },
                     { "pdMorphAmount", 0.5f }, { "syncOsc1", 1.0f }, { "syncOsc2", 1.0f }, { "reeseSpread", 0.5f },
                     { "subMode", 1.0f }, { "subLevel", -6.0f }, { "subDcwDepth", 0.8f }, { "noiseLevel", -12.0f }, { "noiseColour", 1.0f },
                     { "filterReso", 0.8f }, { "filterEnvAmount", 24.0f }, { "phaseStereo", 0.5f }, { "driveMode", 2.0f }, { "drive", 24.0f },
                     { "driveAutoMakeup", 1.0f }, { "feedbackAmount", 0.8f }, { "mbdEnable", 1.0f }, { "mbdLowAmount", 24.0f },
                     { "mbdMidAmount", 24.0f }, { "mbdHighAmount", 24.0f }, { "mbdLowMode", 3.0f }, { "mbdMidMode", 2.0f },
                     { "modFxEnable", 1.0f }, { "modFxMode", 2.0f }, { "modFxFeedback", 0.7f }, { "postEqEnable", 1.0f },
                     { "postEqNotchDepth", 1.0f } });
    rig.voice.noteOn (45, 0.9f, false);
    juce::AudioBuffer<float> buffer (2, 2400);
    selvane::testing::ScopedAllocationCounter allocations;
    for (int stretch = 0; stretch < 40; ++stretch)
    {
        rig.set ("filterModel", (float) (stretch % 4));
        rig.set ("drivePosition", (float) (stretch % 2));
        rig.set ("filterCutoff", 200.0f * std::pow (40.0f, 0.5f + 0.5f * std::sin ((float) stretch * 0.7f)));
        rig.set ("mbdLowCross", 80.0f + 10.0f * (float) stretch);
        buffer.clear();
        rig.voice.render (buffer, 0, 2400);
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 0, 2400)) && std::isfinite (buffer.getMagnitude (1, 0, 2400))) << stretch;
        EXPECT_GT (buffer.getRMSLevel (0, 0, 2400), 0.05f) << stretch << ": still playing";
        EXPECT_LT (buffer.getMagnitude (0, 0, 2400), 16.0f) << stretch;
    }
    EXPECT_EQ (allocations.count(), 0u);
}

// The held note runs the effect, EQ and last steps in passes (with the phaser steady, in one
// loop); the release's chunk runs them sample by sample: any split of the blocks gives the same.
TEST (VoicePath, AnEffectTailSoundsTheSameWhateverTheBlockSplitAndThenStops)
{
    const std::vector<selvane::testing::Setting> cases[] {
        { { "modFxMode", 1.0f }, { "modFxFeedback", 0.9f } },
        { { "modFxMode", 2.0f }, { "modFxFeedback", 0.7f }, { "postEqNotchDepth", 1.0f }, { "monoLowEnabled", 1.0f } },
    };
    for (const auto& effect : cases)
    {
        SCOPED_TRACE (effect.front().value);
        std::vector<float> reference;
        for (int stretch : { 4096, 1, 64, 333 })
        {
            VoiceRig rig (48000.0, 4096);
            applyAll (rig, { { "modFxEnable", 1.0f }, { "modFxMix", 1.0f }, { "ampRelease", 0.05f }, { "postEqEnable", 1.0f },
                             { "postEqTilt", 6.0f } });
            applyAll (rig, effect);
            rig.voice.noteOn (50, 1.0f, false);
            auto out = rig.render (4800, stretch).left;
            rig.voice.noteOff();
            const auto tail = rig.render (96000, stretch).left;
            out.insert (out.end(), tail.begin(), tail.end());
            if (reference.empty())
            {
                reference = out;
                ASSERT_GT (peakOf (out, 4800 + 4800), 1.0e-4f) << "the tail outlives the 50 ms release";
                ASSERT_EQ (peakOf (out, out.size() - 4800), 0.0f) << "and stops";
                continue;
            }
            EXPECT_EQ (out, reference) << "stretches of " << stretch;
        }
    }
}

//==============================================================================
namespace ModDest = selvane::dsp::ModDest;
constexpr float kModWheelSource = 3.0f;

// Routes the mod wheel to a destination from a matrix slot's target, in mode 0 "up" or 3 "abs".
void routeWheel (VoiceRig& rig, int slot, int target, int destination, float depth, int mode = 0)
{
    const auto prefix = "mod" + juce::String (slot);
    rig.set ((prefix + "Source").toRawUTF8(), kModWheelSource);
    rig.set (("matrix" + juce::String (slot) + "Mode").toRawUTF8(), (float) mode);
    rig.set ((prefix + "Target" + juce::String (target) + "Dest").toRawUTF8(), (float) destination);
    rig.set ((prefix + "Target" + juce::String (target) + "Depth").toRawUTF8(), depth);
}

// A patch in which every signal-path destination has something to act on.
void routablePatch (VoiceRig& rig, int model)
{
    applyAll (rig, { { "filterModel", (float) model }, { "filterCutoff", 8000.0f }, { "filterEnvAmount", 12.0f }, { "subLevel", -40.0f },
                     { "subMode", 1.0f }, { "noiseLevel", -50.0f }, { "mbdEnable", 1.0f }, { "mbdHighCross", 800.0f }, { "modFxEnable", 1.0f },
                     { "modFxMode", 1.0f }, { "postEqEnable", 1.0f }, { "postEqNotchDepth", 1.0f }, { "postEqNotchHz", 440.0f },
                     { "feedbackTone", 8000.0f }, { "osc1DcwDepth", 1.0f } });
}

// The phase controls act on the phase model; the rest on the ladder.
int modelFor (int destination)
{
    return destination == ModDest::phaseMix || destination == ModDest::phaseNotch ? 3 : 0;
}

// Note 45 for 200 ms on a fresh voice, patched by `patch` and prepared again so the wheel and every
// knob start where they were set. Fresh each time: a prepared voice keeps some switch states (the
// effect's on/off) from the notes before, and only renders with the same history compare sample by sample.
std::vector<float> playNote (const std::function<void (VoiceRig&)>& patch, float wheel)
{
    VoiceRig rig;
    patch (rig);
    rig.voice.setModWheel (wheel);
    rig.voice.prepare (48000.0, 512);
    rig.voice.noteOn (45, 1.0f, false);
    return rig.render (9600).left;
}

double rmsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double) (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / (double) a.size());
}

// Signal-path destinations with a route depth that must be heard at a full wheel.
struct RouteCase { int destination; float depth; };
const RouteCase kSignalPathRoutes[] {
    { ModDest::cutoff, -0.75f }, { ModDest::drive, 0.75f }, { ModDest::resonance, 0.9f }, { ModDest::filterEnv, -0.75f },
    { ModDest::subLevel, 0.5f }, { ModDest::subDcw, 1.0f }, { ModDest::noiseLevel, 0.7f }, { ModDest::phaseMix, -0.5f },
    { ModDest::phaseNotch, -0.5f }, { ModDest::feedback, 1.0f }, { ModDest::mbdLow, 1.0f }, { ModDest::mbdMid, 1.0f },
    { ModDest::mbdHigh, 1.0f }, { ModDest::modFxRate, 0.75f }, { ModDest::modFxDepth, 0.5f }, { ModDest::eqNotchHz, 0.5f },
    { ModDest::output, -0.5f },
};

TEST (VoicePath, EverySignalPathRouteIsHeard)
{
    for (const auto& r : kSignalPathRoutes)
    {
        SCOPED_TRACE ("destination " + juce::String (r.destination));
        const auto patch = [&] (VoiceRig& rig) {
            routablePatch (rig, modelFor (r.destination));
            routeWheel (rig, 2, 1, r.destination, r.depth);
        };
        const auto plain = playNote (patch, 0.0f);
        const auto routed = playNote (patch, 1.0f);
        ASSERT_TRUE (allFinite (routed));
        EXPECT_GT (rmsDifference (routed, plain), 0.01 * rmsOf (plain));
    }
}

TEST (VoicePath, AbsoluteRoutesSetTheSignalPathInPlaceOfItsKnob)
{
    // An "abs" route's value in the destination's units, and the knob that holds the same value.
    struct Case { int destination; const char* knob; float value; };
    const Case cases[] {
        { ModDest::cutoff, "filterCutoff", 0.4f },   { ModDest::drive, "drive", 0.75f },
        { ModDest::resonance, "filterReso", 0.9f },  { ModDest::filterEnv, "filterEnvAmount", 0.25f },
        { ModDest::subLevel, "subLevel", 0.8f },     { ModDest::subDcw, "subDcwDepth", 1.0f },
        { ModDest::noiseLevel, "noiseLevel", 0.9f }, { ModDest::phaseMix, "phaseMix", 0.0f },
        { ModDest::phaseNotch, "phaseNotch", 0.3f }, { ModDest::feedback, "feedbackAmount", 1.0f },
        { ModDest::mbdLow, "mbdLowAmount", 1.0f },   { ModDest::mbdMid, "mbdMidAmount", 1.0f },
        { ModDest::mbdHigh, "mbdHighAmount", 1.0f }, { ModDest::modFxRate, "modFxRate", 1.0f },
        { ModDest::modFxDepth, "modFxDepth", 1.0f }, { ModDest::eqNotchHz, "postEqNotchHz", 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        const float knobValue = selvane::dsp::mapOverride (c.destination, c.value);
        const auto patch = [&] (VoiceRig& rig) { routablePatch (rig, modelFor (c.destination)); };
        const auto plain = playNote (patch, c.value);
        {
            VoiceRig rig;
            patch (rig);
            ASSERT_GT (std::abs (rig.get (c.knob) - knobValue), 1.0e-3f) << "the patch's knob sits elsewhere";
        }

        // The route's value replaces the knob's...
        const auto routed = playNote ([&] (VoiceRig& rig) {
            patch (rig);
            routeWheel (rig, 2, 1, c.destination, 1.0f, selvane::dsp::ModulationMatrix::absolute);
        }, c.value);
        ASSERT_TRUE (allFinite (routed));
        EXPECT_GT (rmsDifference (routed, plain), 0.01 * rmsOf (plain));

        // ...and sounds as the knob turned to that value does.
        const auto turned = playNote ([&] (VoiceRig& rig) {
            patch (rig);
            rig.set (c.knob, knobValue);
        }, c.value);
        EXPECT_LT (rmsDifference (routed, turned), 1.0e-3 * rmsOf (turned));
    }
}

TEST (VoicePath, RouteDepthsFarOutOfRangeOrNotANumberStayBounded)
{
    // Cells written around the parameters (a damaged state): the depths are clamped, and with
    // every slot and macro full, each destination's sum lies far beyond its range.
    for (float depth : { 1.0e9f, -1.0e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (int model : { 0, 3 })
        {
            SCOPED_TRACE (juce::String (depth) + ", model " + juce::String (model));
            const auto out = playNote ([&] (VoiceRig& rig) {
                routablePatch (rig, model);
                int k = 0;
                for (int slot = 1; slot <= 12; ++slot)
                {
                    const bool macro = slot > 8;
                    const auto prefix = macro ? "macro" + juce::String (slot - 8) : "mod" + juce::String (slot);
                    if (! macro)
                        rig.set ((prefix + "Source").toRawUTF8(), kModWheelSource);
                    for (int t = 1; t <= 8; ++t, ++k)
                    {
                        const auto target = prefix + "Target" + juce::String (t);
                        const auto& r = kSignalPathRoutes[(size_t) k % std::size (kSignalPathRoutes)];
                        rig.set ((target + "Dest").toRawUTF8(), (float) r.destination);
                        rig.store (target + "Depth", depth);
                    }
                }
                rig.macros.values = { 1.0f, 1.0f, 1.0f, 1.0f };
            }, 1.0f);
            ASSERT_TRUE (allFinite (out));
            EXPECT_LT (peakOf (out), 100.0f);
            if (depth > 0.0f)
            {
                EXPECT_GT (rmsOf (out), 1.0e-3f) << "still playing, not reset";
            }
        }
}
} // namespace
