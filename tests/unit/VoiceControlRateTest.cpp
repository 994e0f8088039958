// The control rate: modulation at its fastest sounds as it does with the whole control pass run
// every sample, and a new velocity over a held note glides instead of clicking.
#include "dsp/ModulationMatrix.h"
#include "unit/VoiceHarness.h"

#include <gtest/gtest.h>
#include <iterator>

namespace
{
using selvane::testing::applyAll;
using selvane::testing::largestStep;
using selvane::testing::Setting;
using selvane::testing::Stereo;
using selvane::testing::VoiceRig;
namespace ModDest = selvane::dsp::ModDest;

enum Source { off = 0, velocity, key, modWheel, aftertouch, lfo1 };

// A bright, resonant patch with the default velocity route taken out, so that what the routes
// do is all that moves.
const std::vector<Setting> kBrightPatch {
    { "osc1Wave", 0.0f }, { "osc1DcwDepth", 0.8f }, { "filterCutoff", 2000.0f }, { "filterReso", 0.5f },
    { "mod1Target1Dest", 0.0f },
};

// The fastest LFO the knob gives, at full depth.
const std::vector<Setting> kFastestLfo { { "lfo1Rate", 20.0f }, { "lfo1Depth", 1.0f }, { "mod2Source", (float) lfo1 } };

struct Reach
{
    const char* name;
    std::vector<Setting> settings;
};

std::vector<Reach> reaches()
{
    const auto with = [] (std::vector<Setting> a, const std::vector<Setting>& b) {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // Eight routes of velocity 1 to the LFO's rate take it from 20 Hz to 180 Hz: a route
    // that moves about as fast as the matrix lets anything move.
    static const char* const rateRoutes[] { "mod3Target1Dest", "mod3Target1Depth", "mod3Target2Dest", "mod3Target2Depth",
                                            "mod3Target3Dest", "mod3Target3Depth", "mod3Target4Dest", "mod3Target4Depth",
                                            "mod3Target5Dest", "mod3Target5Depth", "mod3Target6Dest", "mod3Target6Depth",
                                            "mod3Target7Dest", "mod3Target7Depth", "mod3Target8Dest", "mod3Target8Depth" };
    std::vector<Setting> audioRateLfo { { "mod3Source", (float) velocity } };
    for (size_t k = 0; k < std::size (rateRoutes); k += 2)
    {
        audioRateLfo.push_back ({ rateRoutes[k], (float) ModDest::lfo1Rate });
        audioRateLfo.push_back ({ rateRoutes[k + 1], 1.0f });
    }
    return {
        { "fastest LFO to the cutoff, four octaves either way",
          with (kFastestLfo, { { "mod2Target1Dest", (float) ModDest::cutoff }, { "mod2Target1Depth", 1.0f } }) },
        { "fastest LFO to the pitch at full depth",
          with (kFastestLfo, { { "mod2Target1Dest", (float) ModDest::pitch }, { "mod2Target1Depth", 1.0f } }) },
        { "fastest LFO to the amp (tremolo) at full depth",
          with (kFastestLfo, { { "mod2Target1Dest", (float) ModDest::amp }, { "mod2Target1Depth", 1.0f } }) },
        { "shortest attack and decay of every envelope, full filter envelope",
          { { "ampAttack", 0.001f }, { "ampDecay", 0.001f }, { "ampSustain", 0.3f }, { "filterAttack", 0.001f },
            { "filterDecay", 0.001f }, { "filterSustain", 0.0f }, { "filterEnvAmount", 96.0f }, { "osc1DcwAttack", 0.001f },
            { "osc1DcwDecay", 0.001f }, { "osc1DcwSustain", 0.2f } } },
        { "LFO at 180 Hz to the cutoff",
          with (with (kFastestLfo, audioRateLfo), { { "mod2Target1Dest", (float) ModDest::cutoff }, { "mod2Target1Depth", 0.5f } }) },
        { "square LFO at 20 Hz to the cutoff, DCW and amp",
          with (kFastestLfo, { { "lfo1Shape", 2.0f }, { "mod2Target1Dest", (float) ModDest::cutoff }, { "mod2Target1Depth", 0.5f },
                               { "mod2Target2Dest", (float) ModDest::osc1Dcw }, { "mod2Target2Depth", 0.5f },
                               { "mod2Target3Dest", (float) ModDest::amp }, { "mod2Target3Depth", 0.5f } }) },
        { "sample-and-hold LFO at 20 Hz to the pitch",
          with (kFastestLfo, { { "lfo1Shape", 3.0f }, { "mod2Target1Dest", (float) ModDest::pitch }, { "mod2Target1Depth", 0.25f } }) },
    };
}

// Two notes, the second retriggered, and a release, at the given control interval.
Stereo playPhrase (const std::vector<Setting>& settings, int interval)
{
    VoiceRig rig (48000.0, 512);
    applyAll (rig, kBrightPatch);
    applyAll (rig, settings);
    rig.voice.setControlInterval (interval);
    rig.voice.noteOn (45, 1.0f, false);
    auto out = rig.render (9000);
    rig.voice.noteOn (52, 1.0f, false);
    const auto second = rig.render (9000);
    rig.voice.noteOff();
    const auto release = rig.render (6000);
    for (const auto* part : { &second, &release })
    {
        out.left.insert (out.left.end(), part->left.begin(), part->left.end());
        out.right.insert (out.right.end(), part->right.begin(), part->right.end());
    }
    return out;
}

// Energy of the difference between two renders relative to the first's, in dB.
double differenceDb (const std::vector<float>& reference, const std::vector<float>& other)
{
    double signal = 0.0, error = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        signal += (double) reference[i] * reference[i];
        error += ((double) other[i] - reference[i]) * ((double) other[i] - reference[i]);
    }
    return 10.0 * std::log10 (std::max (error, 1.0e-30) / std::max (signal, 1.0e-30));
}

// The control pass every 16 samples against the same pass every sample: the difference stays
// 30 dB or more below the sound itself. It gathers where the sound moves fastest (an LFO's
// square edge, an envelope's corner), so the sound masks it; most cases sit 40-60 dB down.
constexpr double kLimitDb = -30.0;

TEST (VoiceControlRate, FastestModulationSoundsAsTheControlPassRunEverySampleDoes)
{
    for (const auto& reach : reaches())
    {
        SCOPED_TRACE (reach.name);
        const auto reference = playPhrase (reach.settings, 1);
        const auto controlRate = playPhrase (reach.settings, selvane::dsp::Voice::kControlInterval);
        ASSERT_GT (selvane::testing::rmsOf (reference.left), 0.05f);
        EXPECT_LT (differenceDb (reference.left, controlRate.left), kLimitDb);
        EXPECT_LT (differenceDb (reference.right, controlRate.right), kLimitDb);
    }
}
} // namespace

namespace
{
TEST (VoiceControlRate, ANewVelocityOverASoundingNoteGlidesInsteadOfClicking)
{
    // Note 45 held, then note 52 tied to it or retriggered over it at another velocity, through
    // the velocity-to-amp route at the given depth (0.5 is the default patch's).
    struct Case { bool legato; float from, to, depth; };
    const Case cases[] {
        { false, 40.0f, 127.0f, 0.5f }, { true, 40.0f, 127.0f, 0.5f }, { false, 127.0f, 40.0f, 0.5f },
        { true, 127.0f, 40.0f, 0.5f },  { false, 40.0f, 127.0f, 1.0f }, { true, 1.0f, 127.0f, 1.0f },
        { true, 127.0f, 1.0f, -1.0f },
    };
    for (int interval : { 1, selvane::dsp::Voice::kControlInterval })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.legato ? "legato " : "retrigger ") << c.from << " -> " << c.to << " at depth " << c.depth
                                         << ", control every " << interval << " samples");
        VoiceRig rig;
        rig.voice.setControlInterval (interval);
        rig.set ("phaseMode", 0.0f); // a free-running oscillator: only the level can step
        rig.set ("mod1Target1Depth", c.depth);
        rig.voice.noteOn (45, c.from / 127.0f, false);
        const auto before = rig.render (9600);
        rig.voice.noteOn (52, c.to / 127.0f, c.legato);
        const auto after = rig.render (9600);
        // The steady waves' own largest steps, before and after the change has settled.
        const float natural = std::max (largestStep (before.left, 4800), largestStep (after.left, 4800));
        const float change = std::max (largestStep (after.left, 1, 960), std::abs (after.left.front() - before.left.back()));
        EXPECT_LE (change, 1.1f * natural);
    }
}
} // namespace
