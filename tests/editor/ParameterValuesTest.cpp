// The parameter helpers: real-unit reads, and writes that reach the host as whole gestures.
#include "processor/PluginProcessor.h"
#include "ui/ParameterValues.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Records what a host would see of one parameter: "begin", "set", "end".
struct HostLog : juce::AudioProcessorParameter::Listener
{
    // Every value change is logged as "set" whatever the value, so a case sees how many writes
    // reached the host, not which values they carried.
    void parameterValueChanged (int, float) override { events.add ("set"); }
    // Gesture begin and end come through their own callback; logging both lets a case check that
    // each write is bracketed as "begin", "set", "end".
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    juce::StringArray events;
};

// A parameter host with one stepped parameter, so snapping and clamping can be checked against a
// known range.
class StepHost : public vimbrel::test::ParameterHost
{
public:
    // The tree is built against this host itself, with no undo manager, from the layout below.
    StepHost() : tree (*this, nullptr, "STEPS", layout()) {}
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // "amount" runs from 0 to 1 in steps of 0.01 and starts at 0.5: 0.347 snaps to 0.35, 7
        // clamps to 1 and -2 clamps to 0.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.5f));
        return l;
    }
    juce::AudioProcessorValueTreeState tree;
};

class ParameterHelpers : public ::testing::Test
{
protected:
    StepHost host;
    HostLog log;

    // The log listens to this one parameter only while the write runs, so events from other
    // parameters never enter; earlier events stay, which is why each case clears the log first.
    juce::StringArray recordWhile (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const std::function<void()>& write)
    {
        auto* p = tree.getParameter (id);
        p->addListener (&log);
        write();
        p->removeListener (&log);
        return log.events;
    }
};

TEST_F (ParameterHelpers, ChoicesChangeAsOneGestureAndOnlyWhenDifferent)
{
    struct Case
    {
        int index;
        int expectedIndex;
        juce::StringArray events;
    };
    auto& tree = host.state; // "mode": five choices, the first selected
    // Indices clamp into range: 99 selects the last of the five choices (index 4) and -3 the
    // first; writing the index already selected logs nothing.
    const Case cases[] = {
        { 0, 0, {} },
        { 2, 2, { "begin", "set", "end" } },
        { 2, 2, {} },
        { 99, 4, { "begin", "set", "end" } },
        { 99, 4, {} }, // the last already selected
        { -3, 0, { "begin", "set", "end" } },
    };
    for (const auto& c : cases)
    {
        log.events.clear();
        const auto events = recordWhile (tree, "mode", [&] { selvane::ui::setChoiceIndex (tree, "mode", c.index); });
        EXPECT_EQ (events, c.events) << c.index;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("mode"))->getIndex(), c.expectedIndex);
    }
    // Single-choice, other kinds and unknown IDs are left alone.
    for (const char* id : { "single", "cutoff", "nothing" })
        selvane::ui::setChoiceIndex (tree, id, 1);
    EXPECT_FLOAT_EQ (host.get ("cutoff"), 1000.0f);
}

TEST_F (ParameterHelpers, ValuesAreSnappedClampedAndAlwaysAWholeGesture)
{
    struct Case
    {
        float value;
        float expected;
        juce::StringArray events;
    };
    // The cases run in order, so the non-finite writes find 0 left by the -2 case, are expected to
    // keep it, and log nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Unlike the choice helper, a write of the value already held is still one whole gesture.
    const Case cases[] = {
        { 0.347f, 0.35f, { "begin", "set", "end" } },
        { 0.35f, 0.35f, { "begin", "set", "end" } }, // the value it already holds
        { 7.0f, 1.0f, { "begin", "set", "end" } },
        { -2.0f, 0.0f, { "begin", "set", "end" } },
        { nan, 0.0f, {} },
        { inf, 0.0f, {} },
        { -inf, 0.0f, {} },
    };
    for (const auto& c : cases)
    {
        log.events.clear();
        const auto events = recordWhile (host.tree, "amount", [&] { selvane::ui::setParameterValue (host.tree, "amount", c.value); });
        // Read back in real units with a tolerance, since 0.35 has no exact float.
        EXPECT_NEAR (selvane::ui::parameterValue (host.tree, "amount"), c.expected, 1e-6f) << c.value;
        EXPECT_EQ (events.joinIntoString (" "), c.events.joinIntoString (" ")) << c.value;
    }
    selvane::ui::setParameterValue (host.tree, "nothing", 0.5f); // unknown: nothing happens
}

TEST (ParameterValue, ReadsRealUnitsOfTheProcessorAndZeroForUnknownIds)
{
    SelvaneAudioProcessor processor;
    auto* level = processor.getParameterTree().getParameter ("osc1Level");
    ASSERT_NE (level, nullptr);
    // Written as a normalised value through the parameter's own range, so the helper must convert
    // back to real units to read -12.5.
    level->setValueNotifyingHost (level->convertTo0to1 (-12.5f));
    EXPECT_NEAR (selvane::ui::parameterValue (processor, "osc1Level"), -12.5f, 1e-3f);
    // An unknown ID reads as 0 rather than failing.
    EXPECT_EQ (selvane::ui::parameterValue (processor, "noSuchParameter"), 0.0f);
}
} // namespace
