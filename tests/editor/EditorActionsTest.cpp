// A/B compare, morph, randomise and their undo steps, on a processor without an editor.
#include "processor/PluginProcessor.h"
#include "ui/shell/EditorActions.h"

#include <gtest/gtest.h>

#include <map>

namespace selvane::test
{
namespace
{
// Each test gets a fresh processor and an EditorActions bound to it; the helpers below read and
// write parameters in their own units, not in 0..1.
class CompareActions : public ::testing::Test
{
protected:
    // The failed expectation carries the id, so a misspelt parameter name shows up in the test
    // output by name.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
    // The stored 0..1 value is mapped back through the parameter's range, so expectations read as
    // real units: a cutoff reads as 750 Hz, not as a normalised fraction.
    float value (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // A move as a user makes it: one gesture.
    void set (const juce::String& id, float v)
    {
        auto& p = parameter (id);
        // With the begin/end pair around it, the move goes into the processor's history as one
        // undo step, the way a knob turn does; the undo test below relies on this.
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (v));
        p.endChangeGesture();
    }

    // Only ranged parameters go in, keyed by id with their normalised values. Comparing two such
    // maps checks every one of them at once, so any stray change fails the comparison.
    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    // The processor is declared before the actions because members are built in declaration order,
    // and the actions are built from it.
    SelvaneAudioProcessor processor;
    // The fixed seed makes every draw repeatable; AFixedSeedGivesAFixedFullRandomisation depends
    // on this exact value.
    ui::EditorActions actions { processor, 1234u };
};

// The actions are opened after the sound is set and marked clean. Both snapshots then already
// exist and hold that sound, so recall and morph must change nothing, mark nothing dirty and add
// no undo step.
TEST_F (CompareActions, RightAfterOpeningRecallAndMorphLeaveTheSoundAsItIs)
{
    set ("filterCutoff", 900.0f);
    processor.setPresetIdentity ("kept", "factory:init_clean.xml"); // clean, as after a load
    ui::EditorActions opened { processor };
    const auto before = allValues();

    EXPECT_TRUE (opened.has (true));
    EXPECT_TRUE (opened.has (false));
    EXPECT_TRUE (opened.recall (true));
    EXPECT_TRUE (opened.recall (false));
    for (const float t : { 0.25f, 0.5f, 0.75f })
        EXPECT_TRUE (opened.morph (t));

    EXPECT_EQ (allValues(), before);
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_FALSE (opened.canUndo());
}

// Snapshot A is (500, index 0) and B is (1500, index 3). Morph at 0.25 gives 500 + 0.25 × 1000 =
// 750. At 0.5 the cutoff is 1000 and the wave lands on a whole index between 1 and 2.
TEST_F (CompareActions, MorphMovesBetweenTheSnapshotsAndSnapsChoices)
{
    set ("filterCutoff", 500.0f);
    set ("osc1Wave", 0.0f);
    actions.capture (true);
    set ("filterCutoff", 1500.0f);
    set ("osc1Wave", 3.0f);
    actions.capture (false);

    ASSERT_TRUE (actions.morph (0.25f));
    EXPECT_NEAR (value ("filterCutoff"), 750.0f, 0.5f);

    ASSERT_TRUE (actions.morph (0.5f));
    const float wave = value ("osc1Wave");
    EXPECT_EQ (wave, std::round (wave)) << "a choice lands on a legal index";
    EXPECT_GE (wave, 1.0f);
    EXPECT_LE (wave, 2.0f);
    EXPECT_NEAR (value ("filterCutoff"), 1000.0f, 0.5f);
}

// The knob move fills the history first, so the later canUndo check shows that recall clears it.
// The preset keeps its name and source but reads as edited.
TEST_F (CompareActions, RecallInstallsTheStoredSoundMarksItEditedAndClearsUndo)
{
    set ("filterCutoff", 500.0f);
    actions.capture (true);
    set ("filterCutoff", 1500.0f);
    processor.setPresetIdentity ("Mine", "user:/tmp/Mine.xml");
    ASSERT_TRUE (actions.canUndo());

    ASSERT_TRUE (actions.recall (true));
    EXPECT_NEAR (value ("filterCutoff"), 500.0f, 0.01f);
    EXPECT_FALSE (actions.canUndo()) << "Undo is disabled after a recall";
    EXPECT_TRUE (processor.isPresetDirty()) << "the recalled sound is not the saved one";
    EXPECT_EQ (processor.getPresetName(), "Mine");
    EXPECT_EQ (processor.getPresetSource(), "user:/tmp/Mine.xml");
}

// The pattern step and the macro change after the capture, yet recall keeps both, so A/B snapshots
// cover the sound parameters only.
TEST_F (CompareActions, RecallLeavesMacrosAndPatternAlone)
{
    actions.capture (true);
    processor.setPatternStep (0, 72, false, true, 0.8f);
    set ("macro1Value", 0.6f);
    const float macro = value ("macro1Value");

    ASSERT_TRUE (actions.recall (true));
    EXPECT_EQ (processor.getPatternStepNote (0), 72);
    EXPECT_FLOAT_EQ (value ("macro1Value"), macro);
}

// The NaN and 1e30 entries must come out finite and inside the range. A tree of another type is
// refused and leaves every value as it was.
TEST_F (CompareActions, AnInstalledTreeWithBadValuesGivesLegalOnesAndAnotherTypeIsRefused)
{
    set ("filterCutoff", 500.0f);
    auto tree = processor.copyParameterTree();
    tree.getChildWithProperty ("id", "filterCutoff").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.getChildWithProperty ("id", "drive").setProperty ("value", 1.0e30, nullptr);
    ASSERT_TRUE (processor.installParameterTree (tree));
    EXPECT_TRUE (std::isfinite (value ("filterCutoff")));
    EXPECT_LE (value ("drive"), parameter ("drive").getNormalisableRange().end);

    const auto before = allValues();
    EXPECT_FALSE (processor.installParameterTree (juce::ValueTree ("NOTPARAMS")));
    EXPECT_EQ (allValues(), before);
}

// Group names must match exactly: case, trailing spaces and the empty string are all refused, and
// no undo step is left behind.
TEST_F (CompareActions, UnknownGroupsChangeNothingAndNamesCompareExactly)
{
    const auto before = allValues();
    for (const char* group : { "Osc", "FULL", "", "osc ", "lfo" })
        EXPECT_FALSE (actions.randomiseGroup (group)) << group;
    EXPECT_EQ (allValues(), before);
    EXPECT_FALSE (actions.canUndo());
}

// Each group lists parameters it must leave alone. Twenty rounds make it very likely that at least
// one draw moves something, which the final inequality checks.
TEST_F (CompareActions, EachGroupMovesOnlyItsOwnParameters)
{
    struct Case
    {
        const char* group;
        std::vector<const char*> untouched;
    };
    const Case cases[] {
        { "osc", { "filterCutoff", "drive", "lfo1Rate", "mod2Target1Depth" } },
        { "filter", { "osc1DcwDepth", "drive", "lfo1Rate" } },
        { "drive", { "filterCutoff", "osc2Detune", "lfo1Depth" } },
        { "movement", { "mod1Target1Depth", "filterCutoff", "drive" } },
        { "full", { "mod1Target1Depth", "outputGain", "osc1Level" } },
    };
    for (const auto& c : cases)
    {
        // mod1Target1Depth is set again before each group's snapshot, so even "full" is checked
        // against a known value it must keep.
        set ("mod1Target1Depth", 0.3f);
        const auto before = allValues();
        for (int round = 0; round < 20; ++round)
            ASSERT_TRUE (actions.randomiseGroup (c.group));
        const auto after = allValues();
        for (const auto* id : c.untouched)
            EXPECT_EQ (after.at (id), before.at (id)) << c.group << " moved " << id;
        EXPECT_NE (after, before) << c.group;
    }
}

// The bounds here are the randomiser's drawn ranges, which are narrower than the parameters' full
// ranges. The 1e-4 margins absorb the round trip through 0..1.
TEST_F (CompareActions, RandomisedValuesStayInTheirDrawnRanges)
{
    for (int round = 0; round < 200; ++round)
    {
        ASSERT_TRUE (actions.randomiseGroup ("full"));
        EXPECT_GE (value ("filterEnvAmount"), -18.0f);
        EXPECT_LE (value ("filterEnvAmount"), 32.0f);
        EXPECT_GE (value ("filterCutoff"), 120.0f);
        EXPECT_LE (value ("filterCutoff"), 12000.0f);
        EXPECT_GE (value ("driveMix"), 0.45f - 1.0e-4f);
        for (int slot = 2; slot <= 8; ++slot)
            EXPECT_LE (std::abs (value ("mod" + juce::String (slot) + "Target1Depth")), 0.5f + 1.0e-4f);
    }
}

// Each index must land within 25 % of an even share. With five choices, for example, each count
// must fall between 600 and 1000 of the 4000 draws.
TEST_F (CompareActions, ChoiceDrawsCoverEveryIndexEvenly)
{
    auto* wave = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("osc1Wave"));
    ASSERT_NE (wave, nullptr);
    std::vector<int> counts ((size_t) wave->choices.size(), 0);
    constexpr int draws = 4000;
    for (int i = 0; i < draws; ++i)
    {
        actions.randomChoice ("osc1Wave");
        ++counts[(size_t) wave->getIndex()];
    }
    const double expected = draws / (double) counts.size();
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_NEAR (counts[i], expected, expected * 0.25) << "index " << i;

    const auto before = allValues();
    actions.randomChoice ("filterCutoff"); // not a choice
    actions.randomChoice ("noSuchParameter");
    EXPECT_EQ (allValues(), before);
}

TEST_F (CompareActions, AFixedSeedGivesAFixedFullRandomisation)
{
    ASSERT_TRUE (actions.randomiseGroup ("full"));
    // Seed 1234: the draw order (choices first, then the continuous values of each group in
    // table order) and the scaling decide these values.
    const std::pair<const char*, float> expected[] {
        { "osc1Wave", 1.0f },           { "osc2Wave", 4.0f },          { "osc1DcwDepth", 0.55989784f },
        { "osc2DcwDepth", 0.73605454f }, { "osc2Detune", -2.24180603f }, { "reeseBeat", 4.89689493f },
        { "reeseSpread", 0.510483027f }, { "pdMorphAmount", 0.46281594f }, { "filterModel", 3.0f },
        { "filterCutoff", 10344.7564f }, { "filterReso", 0.196266681f }, { "filterEnvAmount", -10.4681549f },
        { "driveMode", 0.0f },          { "drive", 3.57333755f },      { "driveMix", 0.891029716f },
        { "feedbackAmount", 0.28530702f }, { "feedbackTone", 8630.78906f }, { "lfo1Shape", 0.0f },
        { "lfo1Rate", 10.5260782f },    { "lfo1Depth", 0.116137803f }, { "mod2Target1Depth", -0.142182767f },
        { "mod8Target1Depth", 0.212702036f },
    };
    // The tolerance is relative plus a small absolute part, so values near zero, such as the
    // indices 0.0, still get a margin.
    for (const auto& [id, v] : expected)
        EXPECT_NEAR (value (id), v, std::abs (v) * 1.0e-4f + 1.0e-4f) << id;
}

// Captures add no history. The steps are randomise, morph and knob, so three undos reach the
// opening values and a fourth is impossible. Redo then brings back the randomised sound.
TEST_F (CompareActions, ARandomiseAndAMorphAreOneUndoStepEach)
{
    const auto opening = allValues();
    actions.capture (true);
    ASSERT_TRUE (actions.randomiseGroup ("full"));
    const auto randomised = allValues();
    actions.capture (false);
    ASSERT_TRUE (actions.morph (0.5f));
    set ("drive", 7.0f);

    ASSERT_TRUE (actions.undo()); // the knob
    ASSERT_TRUE (actions.undo()); // the morph
    EXPECT_EQ (allValues(), randomised);
    ASSERT_TRUE (actions.undo()); // the randomise
    EXPECT_EQ (allValues(), opening);
    EXPECT_FALSE (actions.canUndo());
    EXPECT_TRUE (actions.redo());
    EXPECT_EQ (allValues(), randomised);
}

// The listener counts value changes and gesture starts and ends on two parameters during one full
// randomise.
TEST_F (CompareActions, TheHostSeesEachMovedParameterBeginChangeAndEnd)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int values = 0, begins = 0, ends = 0;
    } counter;
    auto& cutoff = parameter ("filterCutoff");
    auto& depth = parameter ("mod5Target1Depth");
    cutoff.addListener (&counter);
    depth.addListener (&counter);
    ASSERT_TRUE (actions.randomiseGroup ("full"));
    // The listeners are removed as soon as the randomise ends, since the parameters outlive this
    // local counter.
    cutoff.removeListener (&counter);
    depth.removeListener (&counter);
    // Each observed parameter must see exactly one begin, one value and one end, giving two of
    // each across the two parameters.
    EXPECT_EQ (counter.begins, 2);
    EXPECT_EQ (counter.ends, 2);
    EXPECT_EQ (counter.values, 2);
}
} // namespace
} // namespace selvane::test
