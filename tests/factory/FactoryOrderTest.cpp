// A factory preset sounds the same whatever was loaded before it.
#include "FactoryTestSupport.h"

namespace selvane::testing
{
namespace
{
// All the state a preset load sets, gathered for comparison between processors; the == operator
// compares every field.
struct Snapshot
{
    // Values from the parameter tree, in getParameterList order.
    std::vector<float> raw;
    std::vector<std::tuple<juce::String, juce::String, int, float>> macros; // name, dest, target 1 index and depth
    // Note, flags and velocity of every step up to kMaxSteps, including steps beyond the active
    // count.
    std::vector<std::tuple<int, int, float>> steps;
    int stepCount = 0;

    bool operator== (const Snapshot& o) const
    {
        return raw == o.raw && macros == o.macros && steps == o.steps && stepCount == o.stepCount;
    }
};

Snapshot snapshotOf (SelvaneAudioProcessor& p)
{
    Snapshot s;
    for (auto* parameter : p.getParameterList())
        s.raw.push_back (p.getParameterTree().getRawParameterValue (parameter->getParameterID())->load());
    for (int m = 0; m < 4; ++m)
    {
        const auto target = p.getMacroTarget (m, 0);
        s.macros.emplace_back (p.getPerformMacroName (m), p.getPerformMacroDest (m), target.destinationIndex, target.depth);
    }
    for (int i = 0; i < PatternSequencer::kMaxSteps; ++i)
        s.steps.emplace_back (p.getPatternStepNote (i), p.getPatternStepFlags (i), p.getPatternStepVelocity (i));
    s.stepCount = p.getPatternStepCount();
    return s;
}

// Every parameter away from its default, a full pattern and renamed macros.
void moveEverything (SelvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameterList())
    {
        const float def = parameter->getDefaultValue();
        // Shifts every normalised value by at least 0.39. A default of 0 becomes 0.61, 0.45 is
        // capped at 1.0, and 0.5 becomes 0.07, so no parameter stays at its default.
        parameter->setValueNotifyingHost (def < 0.5f ? juce::jmin (1.0f, def + 0.61f) : def - 0.43f);
    }
    for (int i = 0; i < PatternSequencer::kMaxSteps; ++i)
        p.setPatternStep (i, 40 + i, true, true, 0.33f);
    p.setPatternStepCount (PatternSequencer::kMaxSteps);
    for (int m = 0; m < 4; ++m)
        p.setPerformMacroName (m, "MOVED" + juce::String (m));
}

class FactoryOrder : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P (FactoryOrder, LoadsTheSameAfterAnyPresetOrAMovedState)
{
    const auto& b = GetParam();
    const auto cases = factoryCases();
    const auto at = std::find_if (cases.begin(), cases.end(), [&b] (const auto& c) { return c.file == b.file; });
    // The case listed just before b in catalogue order; the first case takes the last one, so
    // every preset is also loaded once as a predecessor.
    const auto& previous = at == cases.begin() ? cases.back() : *(at - 1);

    SelvaneAudioProcessor reference;
    // The reference starts from init_clean, so the expected snapshot is b loaded over a blank.
    ASSERT_TRUE (reference.loadFactoryPreset ("init_clean.xml", false));
    ASSERT_TRUE (reference.loadFactoryPreset (b.file, false));
    const auto expected = snapshotOf (reference);

    SelvaneAudioProcessor afterPrevious;
    ASSERT_TRUE (afterPrevious.loadFactoryPreset (previous.file, false));
    ASSERT_TRUE (afterPrevious.loadFactoryPreset (b.file, false));
    EXPECT_TRUE (snapshotOf (afterPrevious) == expected) << "after " << previous.file;

    SelvaneAudioProcessor afterMoved;
    moveEverything (afterMoved);
    ASSERT_TRUE (afterMoved.loadFactoryPreset (b.file, false));
    const auto moved = snapshotOf (afterMoved);
    EXPECT_TRUE (moved == expected) << "after a state with every parameter moved";
    // Repeats the raw comparison element by element so a failure names the parameter ID. It relies
    // on every processor listing its parameters in the same order.
    for (size_t i = 0; i < moved.raw.size(); ++i)
        EXPECT_EQ (moved.raw[i], expected.raw[i]) << reference.getParameterList()[i]->getParameterID();
}

INSTANTIATE_TEST_SUITE_P (Library, FactoryOrder, ::testing::ValuesIn (factoryCases()), caseName);
} // namespace
} // namespace selvane::testing
