// Perform macros: gestures the host sees, randomise ranges, names and the target read-out.
#include "PerformTestSupport.h"
#include "processor/Vocabularies.h"

#include <gtest/gtest.h>

namespace
{
using namespace selvane::testing;
using Call = HostRecorder::Call;

// Fixture that attaches the recording host listener before each test and detaches it afterwards,
// so every test sees only the parameter calls its own steps cause.
class PerformMacros : public ::testing::Test
{
protected:
    void SetUp() override { h.processor.addListener (&host); }
    void TearDown() override { h.processor.removeListener (&host); }

    // Macro indices are zero-based but parameter IDs are one-based, so index 1 looks up
    // "macro2Value".
    int macroParameterIndex (int i) { return h.processor.getParameterIndex ("macro" + juce::String (i + 1) + "Value"); }
    float macroParameterValue (int i)
    {
        // Reads the parameter's normalised value, which is what the host sees, rather than the
        // processor's own copy.
        return h.processor.getParameterTree().getParameter ("macro" + juce::String (i + 1) + "Value")->getValue();
    }

    ProcessorHarness h;
    HostRecorder host;
};

// Checks that one macro move reached the host as exactly five calls: Begin, a Set to the old
// value, two Sets to the new value, then End.
void expectGesture (const std::vector<Call>& calls, float from, float to)
{
    ASSERT_EQ (calls.size(), 5u);
    EXPECT_EQ (calls[0].kind, Call::Begin);
    EXPECT_EQ (calls[1].kind, Call::Set);
    EXPECT_FLOAT_EQ (calls[1].value, from);
    EXPECT_EQ (calls[2].kind, Call::Set);
    EXPECT_FLOAT_EQ (calls[2].value, to);
    EXPECT_EQ (calls[3].kind, Call::Set);
    EXPECT_FLOAT_EQ (calls[3].value, to);
    EXPECT_EQ (calls[4].kind, Call::End);
}

// The third argument marks the step of a drag: the expected calls show 0 opening the gesture with
// Begin and 2 closing it with End.
TEST_F (PerformMacros, AValueSetByTheEditorIsHeardAtOnceAndReachesTheHostAsAGesture)
{
    h.processor.setPerformMacroValue (1, 0.3f, 0);
    EXPECT_FLOAT_EQ (h.processor.getPerformMacroValue (1), 0.3f);
    h.processor.setPerformMacroValue (1, 0.6f, 1);
    // 1.7 is clamped to 1.0 before being stored or sent, so both the processor and the parameter
    // read 1.0.
    h.processor.setPerformMacroValue (1, 1.7f, 2); // clamped
    EXPECT_FLOAT_EQ (h.processor.getPerformMacroValue (1), 1.0f);
    EXPECT_FLOAT_EQ (macroParameterValue (1), 1.0f);

    const auto calls = host.callsFor (macroParameterIndex (1));
    ASSERT_EQ (calls.size(), 5u);
    EXPECT_EQ (calls[0].kind, Call::Begin);
    EXPECT_FLOAT_EQ (calls[1].value, 0.3f);
    EXPECT_FLOAT_EQ (calls[2].value, 0.6f);
    EXPECT_FLOAT_EQ (calls[3].value, 1.0f);
    EXPECT_EQ (calls[4].kind, Call::End);

    // The voice reads the same value through its macro source.
    const selvane::dsp::MacroSource& source = h.processor;
    EXPECT_FLOAT_EQ (source.getPerformMacroValue (1), 1.0f);
    // Indices outside 0 to 3, here 4 and -1, read as 0 rather than failing.
    EXPECT_FLOAT_EQ (source.getPerformMacroValue (4), 0.0f);
    EXPECT_FLOAT_EQ (source.getPerformMacroValue (-1), 0.0f);
}

TEST_F (PerformMacros, HostAutomationReachesTheVoiceOnTheNextBlock)
{
    // A host write to "macro3Value" shows up as macro index 2 once a block has been processed.
    h.set ("macro3Value", 0.7f);
    h.block();
    EXPECT_FLOAT_EQ (h.processor.getPerformMacroValue (2), 0.7f);
    h.set ("macro3Value", 0.0f);
    h.block();
    EXPECT_FLOAT_EQ (h.processor.getPerformMacroValue (2), 0.0f);
}

TEST_F (PerformMacros, RandomiseStaysInsideItsRangeAndIsOneGestureFromTheOldValue)
{
    // Each case gives the allowed result range and whether at least one of 200 random trials
    // should land exactly on zero. For example, start 0.9 with amount 0.5 gives 0.4 to 1.4,
    // clamped to 0.4 to 1.0. Start 0.2 with amount 1.0 gives -0.8 to 1.2, clamped at 0, so zero
    // can occur.
    struct Case
    {
        float start;
        float amount;
        float low, high;
        bool mayHitZero;
    };
    const Case cases[] {
        { 0.0f, 0.5f, 0.0f, 0.5f, false },   // from zero: a fresh value below the amount
        { 0.9f, 0.5f, 0.4f, 1.0f, false },   // around the value, clamped at the top
        { 0.001f, 1.0f, 0.0f, 1.0f, false }, // 0.001 still counts as zero: never clamped to 0
        { 0.2f, 1.0f, 0.0f, 1.0f, true },    // around the value, clamped at the bottom
        { 0.5f, 7.0f, 0.0f, 1.0f, true },    // amount clamped to 1
    };
    for (const auto& c : cases)
    {
        int zeros = 0;
        for (int trial = 0; trial < 200; ++trial)
        {
            // Opening and closing a gesture commits the start value. Clearing the recorder
            // afterwards leaves only the calls made by the randomise.
            h.processor.setPerformMacroValue (0, c.start, 0);
            h.processor.setPerformMacroValue (0, c.start, 2);
            host.calls.clear();
            h.processor.randomisePerformMacro (0, c.amount);
            const float v = h.processor.getPerformMacroValue (0);
            ASSERT_GE (v, c.low) << c.start << " / " << c.amount;
            ASSERT_LE (v, c.high) << c.start << " / " << c.amount;
            // From zero the result is drawn strictly below the amount, so the top bound itself is
            // excluded.
            if (c.start == 0.0f)
            {
                ASSERT_LT (v, c.high);
            }
            zeros += v == 0.0f ? 1 : 0;
            expectGesture (host.callsFor (macroParameterIndex (0)), c.start, v);
        }
        if (c.mayHitZero)
        {
            EXPECT_GT (zeros, 0) << c.start;
        }
        else
        {
            EXPECT_EQ (zeros, 0) << c.start;
        }
    }
}

TEST_F (PerformMacros, RandomiseAllAndResetMoveEveryMacroAsItsOwnGesture)
{
    // Starting values are 0, 0.25, 0.5 and 0.75, giving each macro a distinct old value for its
    // gesture check.
    for (int i = 0; i < 4; ++i)
        h.processor.setPerformMacroValue (i, 0.25f * (float) i, 2);
    host.calls.clear();
    h.processor.randomiseAllPerformMacros (0.3f);
    for (int i = 0; i < 4; ++i)
        expectGesture (host.callsFor (macroParameterIndex (i)), 0.25f * (float) i, h.processor.getPerformMacroValue (i));

    // Values are captured before the reset because each reset gesture must begin with a Set to the
    // value it replaces.
    std::array<float, 4> before;
    for (int i = 0; i < 4; ++i)
        before[(size_t) i] = h.processor.getPerformMacroValue (i);
    host.calls.clear();
    h.processor.resetPerformMacros();
    for (int i = 0; i < 4; ++i)
    {
        expectGesture (host.callsFor (macroParameterIndex (i)), before[(size_t) i], 0.0f);
        EXPECT_EQ (h.processor.getPerformMacroValue (i), 0.0f);
    }
}

// Macro indices outside 0 to 3 and target slots outside 0 to 7 produce no host calls and read back
// as empty values.
TEST_F (PerformMacros, BadIndicesDoNothingAndReadAsEmpty)
{
    h.processor.setPerformMacroValue (4, 0.5f, 0);
    h.processor.setPerformMacroValue (-1, 0.5f, 0);
    h.processor.randomisePerformMacro (9, 1.0f);
    h.processor.setPerformMacroName (4, "X");
    EXPECT_TRUE (host.calls.empty());
    EXPECT_EQ (h.processor.getPerformMacroName (4), juce::String());
    EXPECT_EQ (h.processor.getPerformMacroDest (-1), juce::String());
    EXPECT_FALSE (h.processor.hasMacroTargets (4));

    const auto t = h.processor.getMacroTarget (4, 0);
    EXPECT_EQ (t.slot, 0);
    EXPECT_EQ (t.destinationIndex, 0);
    EXPECT_TRUE (t.destinationName.isEmpty());
    EXPECT_EQ (t.depth, 0.0f);
    EXPECT_FALSE (t.assigned);
    // Target slot 8 is out of range, so the returned target is the empty one, with slot 0.
    EXPECT_EQ (h.processor.getMacroTarget (0, 8).slot, 0);
}

TEST_F (PerformMacros, TheTableStartsWithItsDefaultsAndNamesCanChange)
{
    const char* names[] { "GROW", "MOTION", "WEIGHT", "AIR" };
    const char* dests[] { "drive", "oscDrift", "filterCutoff", "noiseLevel" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (h.processor.getPerformMacroName (i), names[i]);
        EXPECT_EQ (h.processor.getPerformMacroDest (i), dests[i]);
    }

    // Counts change notifications. dispatchPendingMessages delivers the pending asynchronous
    // message at once, so one rename yields exactly one count.
    struct Listener final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
        int heard = 0;
    } listener;
    h.processor.macroBroadcaster.addChangeListener (&listener);
    h.processor.setPerformMacroName (2, "DEPTH");
    h.processor.macroBroadcaster.dispatchPendingMessages();
    h.processor.macroBroadcaster.removeChangeListener (&listener);
    EXPECT_EQ (h.processor.getPerformMacroName (2), "DEPTH");
    EXPECT_EQ (listener.heard, 1);

    // NaN and infinite depths fall back to the second argument, while finite depths beyond the
    // range are clamped, for example 3.0 becomes 1.0.
    EXPECT_FLOAT_EQ (selvane::sanitiseMacroDepth (std::numeric_limits<float>::quiet_NaN(), 0.35f), 0.35f);
    EXPECT_FLOAT_EQ (selvane::sanitiseMacroDepth (3.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (selvane::sanitiseMacroDepth (-std::numeric_limits<float>::infinity(), 0.2f), 0.2f);
}

// Target slots are one-based both in parameter IDs and in the slot field, so getMacroTarget (1, 2)
// reports slot 3. A destination of 0 means unassigned and reads "UNASSIGNED".
TEST_F (PerformMacros, TargetsReadTheirDestinationAndDepthParameters)
{
    // Clear macro 2's targets, then assign slot 6.
    for (int t = 1; t <= 8; ++t)
        h.set ("macro2Target" + juce::String (t) + "Dest", 0.0f);
    EXPECT_FALSE (h.processor.hasMacroTargets (1));
    const auto unassigned = h.processor.getMacroTarget (1, 2);
    EXPECT_EQ (unassigned.slot, 3);
    EXPECT_EQ (unassigned.destinationName, "UNASSIGNED");
    EXPECT_FALSE (unassigned.assigned);

    // Destination 5 maps to entry 5 of kModDestinationChoices, and the negative depth of -0.75 is
    // kept as it is.
    h.set ("macro2Target6Dest", 5.0f);
    h.set ("macro2Target6Depth", -0.75f);
    EXPECT_TRUE (h.processor.hasMacroTargets (1));
    const auto targets = h.processor.getMacroTargets (1);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (targets[(size_t) t].slot, t + 1);
    const auto& assigned = targets[5];
    EXPECT_EQ (assigned.destinationIndex, 5);
    EXPECT_EQ (assigned.destinationName, selvane::kModDestinationChoices[5]);
    EXPECT_FLOAT_EQ (assigned.depth, -0.75f);
    EXPECT_TRUE (assigned.assigned);
}
} // namespace
