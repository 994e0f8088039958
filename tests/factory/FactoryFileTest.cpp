// Every factory file as shipped: a complete legal document, its macro table and pattern, and
// what its description and try-this actions promise.
#include "FactoryTestSupport.h"
#include "processor/Vocabularies.h"

#include <functional>
#include <regex>

namespace selvane::testing
{
namespace
{
// Fixture for the per-file checks: each run gets its own processor, whose parameter list,
// sanitising and value lookups the tests compare the embedded document against.
class FactoryFile : public ::testing::TestWithParam<FactoryCase>
{
protected:
    SelvaneAudioProcessor processor;
};

TEST_P (FactoryFile, IsACompleteVersion0DocumentThatSanitisingLeavesAlone)
{
    const auto& c = GetParam();
    // The whole name must match: a lowercase letter first, then lowercase letters, digits or
    // underscores, then ".xml". So "acid_seq_303.xml" passes, while "Acid.xml" or "303_acid.xml"
    // fails.
    EXPECT_TRUE (std::regex_match (c.file, std::regex ("^[a-z][a-z0-9_]*\\.xml$")));
    // A null document stops this case at once, since every later check reads the tree.
    const auto xml = embeddedDocument (c.file);
    ASSERT_NE (xml, nullptr) << "not embedded or not parsed";
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    // Without the version attribute the document counts as version 0, so loading it takes the
    // version-0 migration path that the sanitising check below runs.
    EXPECT_FALSE (xml->hasAttribute (kStateVersionAttribute.toString())) << "factory files are version 0";
    EXPECT_EQ (xml->getChildByName ("MIDILEARN"), nullptr);
    EXPECT_EQ (xml->getChildByName ("UISTATE"), nullptr);

    // Every parameter once, in layout order.
    const auto& layout = processor.getParameterList();
    // The ids are gathered in document order and then compared position by position. A missing or
    // extra PARAM fails the size check, and a swapped pair fails at its position.
    std::vector<juce::String> ids;
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.push_back (child->getStringAttribute ("id"));
    ASSERT_EQ (ids.size(), layout.size());
    for (size_t i = 0; i < layout.size(); ++i)
        ASSERT_EQ (ids[i], layout[i]->getParameterID()) << "position " << i;

    // Sanitising (the version-0 migration and the repair every load runs) changes nothing.
    auto tree = treeFromXml (*xml);
    // The copy is taken before sanitiseState edits the tree in place, so each value can be
    // compared with what the file held.
    const auto before = tree.createCopy();
    processor.sanitiseState (tree);
    int params = 0;
    // Each PARAM left after sanitising must already have existed with the same value. The count
    // kept here lets the check below also catch a PARAM that sanitising removed.
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
        {
            ++params;
            const auto original = findParamChild (before, child["id"].toString());
            ASSERT_TRUE (original.isValid()) << "sanitising added " << child["id"].toString();
            // Compared exactly as doubles, so even a tiny clamp or rounding by the repair fails
            // the file.
            EXPECT_EQ ((double) child["value"], (double) original["value"]) << child["id"].toString();
        }
    // Since the loop already rules out added PARAMs, an equal count means none was removed either.
    EXPECT_EQ (params, (int) layout.size());

    const PresetView view (*xml, processor);
    // Every factory file must start with all four macro knobs at zero.
    for (int m = 1; m <= 4; ++m)
        EXPECT_EQ (view.value ("macro" + juce::String (m) + "Value"), 0.0f);
}

TEST_P (FactoryFile, MacroTableMirrorsEachMacrosFirstTarget)
{
    const auto xml = embeddedDocument (GetParam().file);
    ASSERT_NE (xml, nullptr);
    const PresetView view (*xml, processor);
    const auto* macros = xml->getChildByName ("MACROS");
    ASSERT_NE (macros, nullptr);
    // Each index must lie in 0..3, and the set must reach size 4, so the table has to name every
    // macro. The set does not reject a repeated index on its own.
    std::set<int> seen;
    for (const auto* macro : macros->getChildWithTagNameIterator ("MACRO"))
    {
        const int index = macro->getIntAttribute ("index", -1);
        ASSERT_TRUE (index >= 0 && index < 4) << index;
        seen.insert (index);
        const auto name = macro->getStringAttribute ("name");
        const auto dest = macro->getStringAttribute ("dest");
        // The table's index is zero-based, but parameter ids count from one: index 2 checks
        // macro3Target1Dest and macro3Target1Depth.
        const auto prefix = "macro" + juce::String (index + 1) + "Target1";
        SCOPED_TRACE ((name + " -> " + dest).toStdString());
        // A name has 1 to 8 characters and is already uppercase: "BITE" passes, while "Bite" or
        // "PRESSURE9" fails.
        EXPECT_TRUE (name.isNotEmpty() && name.length() <= 8 && name == name.toUpperCase());
        const int destination = modDestinationIndexOf (dest);
        // Any index of 0 or below from modDestinationIndexOf fails here.
        EXPECT_GT (destination, 0) << "the table names a destination without a parameter";
        EXPECT_FALSE (dest.startsWith ("macro") && dest.endsWith ("Value")) << "macro destinations do nothing in the voice";
        // The view returns the choice as a float, so it is rounded back to an index before being
        // compared with the table's destination.
        EXPECT_EQ (destination, juce::roundToInt (view.value (prefix + "Dest")));
        // The depth is narrowed to float so that it is compared at the precision view.value
        // returns.
        EXPECT_EQ ((float) macro->getDoubleAttribute ("depth"), view.value (prefix + "Depth"));
    }
    EXPECT_EQ (seen.size(), 4u);
}

TEST_P (FactoryFile, CarriesAPatternExactlyWhenItPerforms)
{
    const auto& c = GetParam();
    const auto xml = embeddedDocument (c.file);
    ASSERT_NE (xml, nullptr);
    const PresetView view (*xml, processor);
    const auto* pattern = xml->getChildByName ("PATTERN");
    // The case's performMode indexes this array: 0 is "off", 1 "sequencer", 2 "arp". The file's
    // performMode choice must read as that name.
    static const char* const modes[] { "off", "sequencer", "arp" };
    EXPECT_EQ (view.text ("performMode"), modes[c.performMode]);
    EXPECT_NE (view.text ("holdReleaseMode"), "latch") << "a latched preset plays on after the key is released";
    // A file that does not perform must carry no PATTERN at all. The pattern checks below apply
    // only to sequencer and arp files.
    if (c.performMode == 0)
    {
        EXPECT_EQ (pattern, nullptr);
        return;
    }
    ASSERT_NE (pattern, nullptr);
    // A missing stepCount reads as 0 and fails the lower bound of 8.
    const int count = pattern->getIntAttribute ("stepCount");
    EXPECT_GE (count, 8);
    EXPECT_LE (count, 32);
    int sounding = 0;
    // Every STEP element counts as sounding, so a pattern needs at least four listed steps. Each
    // one must also have an index below stepCount, a note from 24 to 103 and a velocity from 0.05
    // to 1.
    for (const auto* step : pattern->getChildWithTagNameIterator ("STEP"))
    {
        const int index = step->getIntAttribute ("index", -1);
        const int note = step->getIntAttribute ("note", -1);
        const double velocity = step->getDoubleAttribute ("vel");
        EXPECT_TRUE (index >= 0 && index < count) << index;
        EXPECT_TRUE (note >= 24 && note <= 103) << "step " << index << " note " << note;
        EXPECT_TRUE (velocity >= 0.05 && velocity <= 1.0) << "step " << index;
        ++sounding;
    }
    EXPECT_GE (sounding, 4);
    // Every performing file keeps its pattern root at 60.
    EXPECT_EQ (view.value ("patternRoot"), 60.0f);
}

// One run per entry from factoryCases, each named by caseName.
INSTANTIATE_TEST_SUITE_P (Library, FactoryFile, ::testing::ValuesIn (factoryCases()), caseName);

//==============================================================================
// What a description promises, where it names a setting.
struct Promise
{
    const char* file;
    const char* what;
    // The predicate returns true when the file meets the claim that its description makes.
    std::function<bool (const PresetView&)> holds;
};

bool glides (const PresetView& v) { return v.value ("glideTime") >= 0.03f; }
bool noisy (const PresetView& v) { return v.value ("noiseLevel") > -40.0f; }
// Either the main drive is in fold mode with a positive amount, or the multiband stage is on with
// any band folding at a positive amount. For example, mbdEnable "on", mbdMidMode "fold" and
// mbdMidAmount 0.3 pass even with driveMode set to something else.
bool folds (const PresetView& v)
{
    const bool fold = v.text ("driveMode") == "fold" && v.value ("drive") > 0.0f;
    const bool bandFold = v.text ("mbdEnable") == "on"
                          && ((v.text ("mbdLowMode") == "fold" && v.value ("mbdLowAmount") > 0.0f)
                              || (v.text ("mbdMidMode") == "fold" && v.value ("mbdMidAmount") > 0.0f)
                              || (v.text ("mbdHighMode") == "fold" && v.value ("mbdHighAmount") > 0.0f));
    return fold || bandFold;
}
bool vibrato (const PresetView& v)
{
    // Depth alone is not enough: LFO 1 must also be routed to at least one of these pitch
    // destinations.
    return v.value ("lfo1Depth") > 0.0f && v.routes ("lfo 1", { "pitch", "osc1 semi", "osc1 fine", "osc2 semi", "osc2 fine" });
}
bool chorus (const PresetView& v) { return v.text ("modFxEnable") == "on" && v.text ("modFxMode") == "chorus"; }
bool clocked (const PresetView& v)
{
    // A synced LFO 1 needs both depth and some route. A route from beat phase counts on its own,
    // whatever LFO 1 is set to.
    return (v.text ("lfo1Sync") == "sync" && v.value ("lfo1Depth") > 0.0f && v.routesFrom ("lfo 1")) || v.routesFrom ("beat phase");
}
bool pulseWidthMoves (const PresetView& v)
{
    // Pulse width moves either through an LFO 1 route to either oscillator's pulse width, or
    // through a pwm wave on either oscillator.
    return v.routes ("lfo 1", { "osc1 pw", "osc2 pw" }) || v.text ("osc1Wave") == "pwm" || v.text ("osc2Wave") == "pwm";
}

// A minor scale whose root the phrase keeps to: every step lies in the key and the root sounds.
bool minorPhrase (const PresetView& v)
{
    if (v.text ("keyScale") != "minor")
        return false;
    const int root = juce::roundToInt (v.value ("keyRoot"));
    // Bit n of the mask stands for the pitch class n semitones above the root. A step is in key
    // only when its bit is set.
    const int mask = SelvaneAudioProcessor::scaleMask (juce::roundToInt (v.value ("keyScale")));
    const auto* pattern = v.xml.getChildByName ("PATTERN");
    if (pattern == nullptr)
        return false;
    bool rootSounds = false;
    for (const auto* step : pattern->getChildWithTagNameIterator ("STEP"))
    {
        // The double modulo keeps the class in 0..11 for notes below the root. With root 9 and
        // note 3, (3 - 9) % 12 is -6, then -6 + 12 = 6, and 6 % 12 = 6.
        const int pitchClass = ((step->getIntAttribute ("note") - root) % 12 + 12) % 12;
        // A single step outside the key fails the whole phrase.
        if ((mask & (1 << pitchClass)) == 0)
            return false;
        rootSounds = rootSounds || pitchClass == 0;
    }
    // A phrase also needs at least one step on the root, so a PATTERN with no STEP returns false.
    return rootSounds;
}

// There is one row per claim, so a file can appear several times: ladder_solo.xml is checked for
// both its filter and its glide.
const Promise promises[] {
    { "acid_diode_squelch.xml", "diode filter", [] (auto& v) { return v.text ("filterModel") == "diode"; } },
    { "diode_vowel_bark.xml", "diode filter", [] (auto& v) { return v.text ("filterModel") == "diode"; } },
    { "acid_phase_scream.xml", "phase filter", [] (auto& v) { return v.text ("filterModel") == "phase"; } },
    { "ladder_solo.xml", "ladder filter", [] (auto& v) { return v.text ("filterModel") == "ladder"; } },
    { "ring_ep_metallic.xml", "ring mode", [] (auto& v) { return v.text ("mode") == "ring"; } },
    { "horror_ringmod.xml", "ring mode", [] (auto& v) { return v.text ("mode") == "ring"; } },
    { "ringmod_clang.xml", "ring mode", [] (auto& v) { return v.text ("mode") == "ring"; } },
    { "grime_weight_sub.xml", "glide", glides },
    { "hoover_classic.xml", "glide", glides },
    { "acid_shadow_slide.xml", "glide", glides },
    { "ladder_solo.xml", "glide", glides },
    { "theremin_glide.xml", "glide", glides },
    { "ambient_glide.xml", "glide", glides },
    { "glass_unison_lead.xml", "chorus", chorus },
    { "lunar_chorus_pad.xml", "chorus", chorus },
    { "vapor_phase_pad.xml", "phaser",
      [] (auto& v) { return (v.text ("modFxEnable") == "on" && v.text ("modFxMode") == "phaser") || v.text ("filterModel") == "phase"; } },
    { "synthwave_neon_lead.xml", "delay", [] (auto& v) { return v.text ("delayEnable") == "on" && v.value ("delayMix") > 0.0f; } },
    { "sync_sweep.xml", "hard sync", [] (auto& v) { return v.text ("syncOsc1") == "on" || v.text ("syncOsc2") == "on"; } },
    { "harmonica_pd.xml", "vibrato", vibrato },
    { "chip_lead.xml", "vibrato", vibrato },
    { "theremin_glide.xml", "vibrato", vibrato },
    { "vibraphone.xml", "tremolo", [] (auto& v) { return v.value ("lfo1Depth") > 0.0f && v.routes ("lfo 1", { "amp" }); } },
    { "whistle_flute.xml", "noise", noisy },
    { "tape_warble.xml", "noise", noisy },
    { "dark_atmosphere.xml", "noise", noisy },
    { "industrial_ash_pad.xml", "noise", noisy },
    { "snare_pd.xml", "noise", noisy },
    { "hihat_white.xml", "noise", noisy },
    { "bass_impact.xml", "noise", noisy },
    { "wind_atmos.xml", "noise", noisy },
    { "whoosh_transition.xml", "noise", noisy },
    { "neuro_reef.xml", "fold", folds },
    { "jungle_razor_reese.xml", "fold", folds },
    { "industrial_fold.xml", "fold", folds },
    { "jungle_wheel_wobble.xml", "mod wheel route", [] (auto& v) { return v.routesFrom ("mod wheel"); } },
    { "dubstep_pressure_valve.xml", "aftertouch route", [] (auto& v) { return v.routesFrom ("aftertouch"); } },
    { "rubber_funk_mid.xml", "velocity route beyond the amp",
      [] (auto& v) {
          // Any velocity route counts, as long as it goes somewhere other than the amp.
          for (const auto& r : v.routes())
              if (r.source == "velocity" && r.destination != "amp")
                  return true;
          return false;
      } },
    { "init_sub.xml", "sine sub", [] (auto& v) { return v.text ("subMode") == "sine" && v.value ("subLevel") > -20.0f; } },
    { "dub_glacier.xml", "sine sub", [] (auto& v) { return v.text ("subMode") == "sine" && v.value ("subLevel") > -20.0f; } },
    { "wobble_lfo.xml", "clocked modulation", clocked },
    { "clockstep_glitch.xml", "clocked modulation", clocked },
    { "chip_sid_pulse.xml", "moving pulse width", pulseWidthMoves },
    { "pwm_sequencer.xml", "moving pulse width", pulseWidthMoves },
    { "acid_idm_triplet.xml", "triplet steps", [] (auto& v) { return v.text ("patternSyncDiv").endsWith ("t"); } },
    { "arp_chip_chaos.xml", "random arpeggio", [] (auto& v) { return v.text ("arpMode") == "random"; } },
    { "garage_minor_keys.xml", "minor key", minorPhrase },
    { "minor_stepper_arp.xml", "minor key", minorPhrase },
};

class FactoryPromise : public ::testing::TestWithParam<Promise>
{
};

TEST_P (FactoryPromise, DescriptionIsTrueOfTheFile)
{
    const auto& row = GetParam();
    // Each row builds its own processor, so the rows share no state.
    SelvaneAudioProcessor processor;
    const auto xml = embeddedDocument (row.file);
    ASSERT_NE (xml, nullptr) << row.file;
    EXPECT_TRUE (row.holds (PresetView (*xml, processor))) << row.file << ": " << row.what;
}

// Names join the file's stem and the claim with underscores, e.g. "ladder_solo_ladder_filter".
// This keeps a file's separate claims apart.
INSTANTIATE_TEST_SUITE_P (Library, FactoryPromise, ::testing::ValuesIn (promises), [] (const auto& testCase) {
    return juce::String (testCase.param.file).upToLastOccurrenceOf (".xml", false, false).toStdString() + "_"
           + juce::String (testCase.param.what).replaceCharacter (' ', '_').toStdString();
});

//==============================================================================
// Each control a try-this action names sits where the action can be heard.
struct TryThis
{
    const char* file;
    std::function<void (const PresetView&)> check;
};

// The value must sit strictly below the top. A control already at its maximum gives the try-this
// action nothing to do.
void roomToRaise (const PresetView& v, const char* id, float top)
{
    EXPECT_LT (v.value (id), top) << id << " is already at the top of its range";
}
void roomToLower (const PresetView& v, const char* id, float bottom)
{
    EXPECT_GT (v.value (id), bottom) << id << " is already at the bottom of its range";
}

// One row per file whose entry has try-this actions. Each check records its own expectations
// rather than returning a verdict.
const TryThis tryThese[] {
    { "init_clean.xml", [] (auto& v) { roomToRaise (v, "osc1DcwDepth", 1.0f); roomToLower (v, "filterCutoff", 20.0f); } },
    { "reese_classic.xml",
      [] (auto& v) { roomToRaise (v, "reeseSpread", 1.0f); roomToLower (v, "filterCutoff", 20.0f); roomToRaise (v, "filterReso", 1.0f); } },
    { "dub_glacier.xml", [] (auto& v) { roomToRaise (v, "ampRelease", 8.0f); roomToRaise (v, "drive", 24.0f); } },
    { "hoover_classic.xml", [] (auto& v) { roomToRaise (v, "glideTime", 2.0f); roomToRaise (v, "reeseSpread", 1.0f); } },
    { "acid_seq_303.xml",
      [] (auto& v) {
          // This file's action names the cutoff and resonance in both directions, so each must sit
          // strictly inside its range: cutoff between 20 and 20000, resonance between 0 and 1.
          roomToRaise (v, "filterCutoff", 20000.0f);
          roomToLower (v, "filterCutoff", 20.0f);
          roomToRaise (v, "filterReso", 1.0f);
          roomToLower (v, "filterReso", 0.0f);
      } },
    { "bass_impact.xml", [] (auto& v) { EXPECT_NE (v.text ("octave"), "-2") << "the octave cannot go lower"; } },
    { "wobble_lfo.xml",
      [] (auto& v) {
          EXPECT_EQ (v.text ("lfo1Sync"), "sync");
          EXPECT_GT (v.value ("lfo1Depth"), 0.0f);
          EXPECT_TRUE (v.routes ("lfo 1", { "cutoff" }));
          // The resonance must lie from 0.2 to 0.8, both ends included.
          EXPECT_GE (v.value ("filterReso"), 0.2f);
          EXPECT_LE (v.value ("filterReso"), 0.8f);
      } },
    { "acid_diode_squelch.xml",
      [] (auto& v) {
          EXPECT_GT (v.value ("glideTime"), 0.0f) << "legato slides need a glide time";
          EXPECT_GE (v.value ("filterEnvAmount"), 24.0f);
      } },
    { "arp_tine_cascade.xml",
      [] (auto& v) {
          EXPECT_EQ (v.text ("arpMode"), "up");
          roomToRaise (v, "arpOctaves", 4.0f);
      } },
};

class FactoryTryThis : public ::testing::TestWithParam<TryThis>
{
};

TEST_P (FactoryTryThis, NamedControlsHaveRoomToMove)
{
    SelvaneAudioProcessor processor;
    const auto xml = embeddedDocument (GetParam().file);
    ASSERT_NE (xml, nullptr);
    GetParam().check (PresetView (*xml, processor));
}

// Names use the file stem alone, so a second row for the same file would repeat a test name.
INSTANTIATE_TEST_SUITE_P (Library, FactoryTryThis, ::testing::ValuesIn (tryThese), [] (const auto& testCase) {
    return juce::String (testCase.param.file).upToLastOccurrenceOf (".xml", false, false).toStdString();
});

// The set comparison fails both ways: a table row for a file without try-this actions, and a file
// with actions but no row.
TEST (FactoryTryThisTable, CoversEveryEntryWithTryThisActions)
{
    std::set<std::string> rows;
    for (const auto& row : tryThese)
        rows.insert (row.file);
    std::set<std::string> entries;
    for (const auto& c : factoryCases())
        if (c.tryThis)
            entries.insert (c.file);
    EXPECT_EQ (rows, entries);
}
} // namespace
} // namespace selvane::testing
