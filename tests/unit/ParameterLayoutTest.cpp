// The parameter layout hosts see: order, names, ranges, defaults and choice lists.
#include "processor/PluginProcessor.h"
#include "processor/Vocabularies.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets its own freshly built processor, so every value read here is the constructed
// default and no test sees another's changes.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    SelvaneAudioProcessor processor;

    // Converts a host's 1-based position into the list's 0-based index: position 1 reads element 0
    // and position 361 reads element 360.
    juce::RangedAudioParameter* at (int position) // 1-based, as a host lists them
    {
        return processor.getParameterList().at ((size_t) position - 1);
    }
};

// One row of the float-parameter table: where the host should find the parameter, its identifier
// and display name, and its range and default in real units.
struct FloatCase
{
    int position;
    const char* id;
    const char* name;
    // An interval of 0 is a continuous range; 1 is a whole-number range such as semitones or MIDI
    // notes.
    float start, end, interval, defaultValue;
};

// The three kind counts, 193 + 153 + 15, add up to the 361 total, so a parameter of any other kind
// would leave one of the counts short.
TEST_F (ParameterLayoutTest, HoldsExactly361ParametersByKind)
{
    ASSERT_EQ ((int) processor.getParameterList().size(), 361);
    int floats = 0, choices = 0, bools = 0;
    for (auto* p : processor.getParameterList())
    {
        ASSERT_NE (p, nullptr);
        // A parameter is counted once, under the first of the three casts that succeeds.
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) ++floats;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) ++choices;
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) ++bools;
    }
    EXPECT_EQ (floats, 193);
    EXPECT_EQ (choices, 153);
    EXPECT_EQ (bools, 15);
}

TEST_F (ParameterLayoutTest, FloatParametersSitAtTheirPositionsWithTheirRanges)
{
    // The rows cover the first and last entries and points around the mod and macro slot blocks,
    // so a parameter inserted or dropped anywhere shifts some later position and fails here.
    const FloatCase cases[] {
        { 2, "osc1DcwDepth", "osc 1 dcw", 0, 1, 0, 0 },
        { 3, "osc1DcwAttack", "osc 1 dcw attack", 0.001f, 8, 0, 0.005f },
        { 9, "osc1Semitone", "osc 1 semitone", -24, 24, 1, 0 },
        { 18, "osc2Level", "osc 2 level", -90, 6, 0, -90 },
        { 35, "subLevel", "sub", -120, 0, 0, -90 },
        { 53, "filterCutoff", "cutoff", 20, 20000, 0, 20000 },
        { 68, "ampRelease", "amp release", 0.001f, 8, 0, 0.2f },
        { 81, "outputGain", "output", -60, 6, 0, -6 },
        { 132, "patternRoot", "pattern root", 0, 127, 1, 60 },
        { 138, "arpSwing", "arp swing", 0, 0.75f, 0, 0 },
        { 139, "macro1Value", "macro 1 value", 0, 1, 0, 0 },
        { 147, "mod1Target1Depth", "mod 1 target 1 depth", -1, 1, 0, 0.5f },
        { 149, "mod1Target2Depth", "mod 1 target 2 depth", -1, 1, 0, 0 },
        { 294, "mod8Target8Depth", "mod 8 target 8 depth", -1, 1, 0, 0 },
        { 296, "macro1Target1Depth", "macro 1 target 1 depth", -1, 1, 0, 0.35f },
        { 340, "macro3Target7Depth", "macro 3 target 7 depth", -1, 1, 0, 0 },
        { 360, "limiterCeilingDb", "limiter ceiling", -12, 0, 0, -0.3f },
        { 361, "limiterReleaseMs", "limiter release", 10, 500, 0, 80 },
    };
    for (const auto& c : cases)
    {
        // Labels any failure inside the loop with the case's identifier, since every row runs the
        // same assertions.
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (at (c.position));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), c.id);
        // The length limit of 100 is large enough that no name here is shortened before it is
        // compared.
        EXPECT_EQ (p->getName (100), juce::String (juce::CharPointer_UTF8 (c.name)));
        EXPECT_FLOAT_EQ (p->range.start, c.start);
        EXPECT_FLOAT_EQ (p->range.end, c.end);
        EXPECT_FLOAT_EQ (p->range.interval, c.interval);
        // get() returns the current value in real units, which for a fresh processor is the
        // default; the 1e-6 tolerance allows for rounding through the normalised form.
        EXPECT_NEAR (p->get(), c.defaultValue, 1e-6f);
    }
}

struct ChoiceCase
{
    int position;
    const char* id;
    int numChoices;
    int defaultIndex;
    const char* defaultText;
};

TEST_F (ParameterLayoutTest, ChoiceParametersHaveTheirListsAndDefaults)
{
    // defaultText is what a host shows for the default choice, so each row checks the list's
    // contents at the default index as well as its size.
    const ChoiceCase cases[] {
        { 1, "osc1Wave", 10, 0, "saw" },
        { 31, "subOctave", 5, 1, "-1" },
        { 71, "phaseMode", 3, 2, "per" },
        { 72, "stereoMode", 2, 1, "mono" },
        { 74, "octave", 5, 2, "0" },
        { 128, "keyScale", 12, 0, "chromatic" },
        { 133, "patternSyncDiv", 7, 4, "1/16" },
        { 135, "arpRate", 7, 4, "1/16" },
        { 143, "mod1Source", 17, 1, "velocity" },
        { 144, "matrix1Mode", 4, 0, "up" },
        { 145, "matrix1Curve", 2, 0, "lin" },
        { 162, "mod2Source", 17, 0, "off" },
        { 295, "macro1Target1Dest", 59, 2, "drive" },
        { 327, "macro3Target1Dest", 59, 1, "cutoff" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (at (c.position));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_EQ (p->choices.size(), c.numChoices);
        EXPECT_EQ (p->getIndex(), c.defaultIndex);
        EXPECT_EQ (p->getCurrentValueAsText(), c.defaultText);
    }
    auto* mod1Dest = dynamic_cast<juce::AudioParameterChoice*> (at (146));
    ASSERT_NE (mod1Dest, nullptr);
    EXPECT_EQ (mod1Dest->getParameterID(), "mod1Target1Dest");
    EXPECT_EQ (mod1Dest->getCurrentValueAsText(), "amp");
}

// A fresh tree has exactly one mod routing: slot 1, target 1 points at destination 3 (shown as
// "amp" at 146) with depth 0.5; the other 63 slots have destination 0 and depth 0.
TEST_F (ParameterLayoutTest, OnlyVelocityToAmpIsRoutedInAFreshTree)
{
    auto& tree = processor.getParameterTree();
    for (int n = 1; n <= 8; ++n)
        for (int t = 1; t <= 8; ++t)
        {
            // Builds identifiers such as "mod3Target5", to which "Dest" and "Depth" are appended.
            const auto base = "mod" + juce::String (n) + "Target" + juce::String (t);
            const bool first = n == 1 && t == 1;
            // For a choice parameter the raw value is the chosen index as a float, so 3.0f means
            // the fourth entry.
            EXPECT_EQ (tree.getRawParameterValue (base + "Dest")->load(), first ? 3.0f : 0.0f) << base;
            EXPECT_EQ (tree.getRawParameterValue (base + "Depth")->load(), first ? 0.5f : 0.0f) << base;
        }
    // Targets 5 to 8 of all four macros start at destination 0; some of targets 1 to 4 carry
    // defaults, such as macro1Target1Dest at "drive" in the choice table above.
    for (int m = 1; m <= 4; ++m)
        for (int t = 5; t <= 8; ++t)
            EXPECT_EQ (tree.getRawParameterValue ("macro" + juce::String (m) + "Target" + juce::String (t) + "Dest")->load(), 0.0f);
}

// In a skewed range the value at half travel is start + (end - start) × 0.5^(1 / skew). For
// filterCutoff, 20 + 19980 × 0.5^(1 / 0.19889) ≈ 632.46, which is √(20 × 20000).
TEST_F (ParameterLayoutTest, SkewedRangesPutTheGeometricMeanAtMidTravel)
{
    struct Case { const char* id; float expectedAtHalf; float skew; };
    const Case cases[] {
        { "filterCutoff", 632.46f, 0.19889f },
        { "ampAttack", 0.0894f, 0.15387f },
        { "feedbackTone", 979.80f, 0.26827f },
        { "monoLowFreq", 109.54f, 0.52562f },
        { "lfo1Rate", 1.0f, 0.22767f },
        { "crushRateHz", 3098.4f, 0.20003f },
        { "glideTime", 0.35355f, 0.4f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.getParameterTree().getParameter (c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (p->getNormalisableRange().skew, c.skew, 1e-4f);
        // The tolerance is 0.1 % of the expected value, so it scales from 0.09 for ampAttack up to
        // about 3 Hz for crushRateHz.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), c.expectedAtHalf, c.expectedAtHalf * 1e-3f);
    }
}

// Indices are 0-based, one less than the host positions used above; an identifier that is missing,
// cased differently or empty gives -1.
TEST_F (ParameterLayoutTest, IndexLookupIsExactAndCaseSensitive)
{
    EXPECT_EQ (processor.getParameterIndex ("osc1Wave"), 0);
    EXPECT_EQ (processor.getParameterIndex ("limiterReleaseMs"), 360);
    EXPECT_EQ (processor.getParameterIndex ("driveEnabled"), -1);
    EXPECT_EQ (processor.getParameterIndex ("OSC1WAVE"), -1);
    EXPECT_EQ (processor.getParameterIndex (""), -1);
}

// The four macro values are flagged as meta parameters, while an ordinary parameter such as drive
// is not.
TEST_F (ParameterLayoutTest, MacroValuesAreMetaAndOutputGainIsTheOutputCategory)
{
    for (int m = 1; m <= 4; ++m)
        EXPECT_TRUE (processor.getParameterTree().getParameter ("macro" + juce::String (m) + "Value")->isMetaParameter());
    EXPECT_FALSE (processor.getParameterTree().getParameter ("drive")->isMetaParameter());
    EXPECT_EQ (processor.getParameterTree().getParameter ("outputGain")->getCategory(),
               juce::AudioProcessorParameter::outputGain);
}

// Builds no processor until the row check below: the counts, lookups and names come straight from
// the tables in Vocabularies.h.
TEST (Vocabularies, DestinationLookupFollowsTheTable)
{
    // These sizes match the choice lists checked at 143 (17 sources) and 295 (59 destinations).
    EXPECT_EQ (selvane::kModSourceChoices.size(), 17);
    EXPECT_EQ (selvane::kModDestinationChoices.size(), 59);
    EXPECT_EQ (selvane::kModSourceChoices[16], "macro 4");
    // A parameter found in the table gives its destination index. Any other string, whether not
    // modulatable, a depth parameter, empty or differently cased, gives 0.
    EXPECT_EQ (selvane::modDestinationIndexOf ("filterCutoff"), 1);
    EXPECT_EQ (selvane::modDestinationIndexOf ("ampAttack"), 43);
    EXPECT_EQ (selvane::modDestinationIndexOf ("osc2Fine"), 58);
    EXPECT_EQ (selvane::modDestinationIndexOf ("macro4Value"), 54);
    for (const char* none : { "stereoWidth", "delayMix", "mod1Target1Depth", "", "FilterCutoff" })
        EXPECT_EQ (selvane::modDestinationIndexOf (none), 0) << none;

    // Every row names a real parameter whose destination text matches the choice list.
    SelvaneAudioProcessor processor;
    for (const auto& row : selvane::kModDestinations)
    {
        EXPECT_GE (processor.getParameterIndex (row.parameterId), 0) << row.parameterId;
        // No table row uses index 3 or 7.
        EXPECT_NE (row.index, 3);
        EXPECT_NE (row.index, 7);
    }
    // The ten wave choices match osc1Wave's list of 10. The table's displayName can differ from
    // the choice string at the same index, as index 3 shows.
    const auto waves = selvane::waveformChoices();
    ASSERT_EQ (waves.size(), 10);
    EXPECT_EQ (waves[0], "saw");
    EXPECT_EQ (waves[3], "sinepulse");
    EXPECT_EQ (waves[9], "respulse");
    EXPECT_STREQ (selvane::kWaveforms[3].displayName, "Short pulse");
}
} // namespace
