// The route helpers over the matrix parameters: which parameters one call writes, as what host
// gestures, and that one call is one undo step.
#include "MatrixTestSupport.h"
#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"

#include <gtest/gtest.h>

namespace
{
using namespace selvane::ui::matrix;
using selvane::test::MatrixRecorder;
using selvane::test::setPlain;

// Unlike the shared constant, this one is for source 5. The assign cases can then put the
// requested source in a slot that has no free target.
const char* const kFullSlot = "5 | 2:0.5 4:0.5 5:0.5 6:0.5 8:0.5 9:0.5 10:0.5 11:0.5";

class RouteHelpers : public ::testing::Test
{
protected:
    SelvaneAudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
};

// Each case holds the matrix before the call, the route asked for, the expected return value and
// the exact expected write log.
struct AssignCase
{
    const char* name;
    std::vector<const char*> matrix;
    int source, destination;
    bool result;
    const char* writes;
};

TEST_F (RouteHelpers, AssignRouteWritesOnlyWhatTheRouteNeedsEachWriteItsOwnGesture)
{
    // Traces: in the revived case, target 3 already points at destination 1 at depth 0.0005, so
    // only its depth is raised to the default 0.35. In the equal-choice case, target 1 already
    // holds destination 1, so only the source and the depth change. The earlier-slot case expects
    // slot 1 to take a new target even though slot 2 already routes 5 to 1.
    const AssignCase cases[] {
        { "empty matrix", {}, 5, 1, true, "mod1Source=5 mod1Target1Dest=1 mod1Target1Depth=0.35" },
        { "route at depth 0.2 exists", { "5 | 1:0.2" }, 5, 1, true, "" },
        { "silent route on target 3 is revived", { "5 | 2:0.5 - 1:0.0005" }, 5, 1, true, "mod1Target3Depth=0.35" },
        { "next slot with the source", { kFullSlot, "3 | 1:0.5", "5 | 2:0.3" }, 5, 1, true, "mod3Target2Dest=1 mod3Target2Depth=0.35" },
        { "full slot passed over for an unused one", { kFullSlot, "3 | 1:0.5", "0 |" }, 5, 1, true,
          "mod3Source=5 mod3Target1Dest=1 mod3Target1Depth=0.35" },
        { "all slots used by other sources", { "1 |", "2 |", "3 |", "4 |", "6 |", "7 |", "8 |", "9 |" }, 5, 1, false, "" },
        { "earlier slot with room wins over a later route", { "5 | 2:0.3", "5 | 1:0.4" }, 5, 1, true,
          "mod1Target2Dest=1 mod1Target2Depth=0.35" },
        { "equal choice is not written", { "0 | 1:0.5" }, 5, 1, true, "mod1Source=5 mod1Target1Depth=0.35" },
        { "nonsense source or destination", {}, 0, 1, false, "" },
    };
    for (const auto& c : cases)
    {
        // The matrix is written before the recorder is built, so writeMatrix's many resets stay
        // out of the log.
        selvane::test::writeMatrix (tree, c.matrix);
        MatrixRecorder recorder (processor);
        EXPECT_EQ (assignRoute (processor, c.source, c.destination), c.result) << c.name;
        EXPECT_EQ (recorder.writes(), c.writes) << c.name;
        // Each expected write has to show as its own complete "B V E" gesture on its parameter,
        // not as a bare value or one shared gesture.
        for (const auto& write : juce::StringArray::fromTokens (c.writes, " ", ""))
            EXPECT_EQ (recorder.gesturesOf (write.upToFirstOccurrenceOf ("=", false, false)), "B V E") << c.name << ": " << write;
    }
}

TEST_F (RouteHelpers, ASourceGivenToASlotMakesItsLeftoverTargetsLive)
{
    // Slot 1's source is 0, so its destination-9 target at depth 0.4 is not a route yet.
    // assignRoute then gives the slot source 5, and that leftover target becomes live in slot 1.
    selvane::test::writeMatrix (tree, { "0 | - - 9:0.4" });
    EXPECT_EQ (findSlotForDestination (processor, 9), 0);
    EXPECT_EQ (countActiveRoutes (processor), 0);
    ASSERT_TRUE (assignRoute (processor, 5, 1));
    EXPECT_EQ (findSlotForDestination (processor, 9), 1);
    EXPECT_EQ (findRouteSlot (processor, 5, 9), 1);
}

TEST_F (RouteHelpers, QueriesFindTheFirstMatchInSlotAndTargetOrder)
{
    // Slot 1 has source off, with target 1 set to 4. Slot 2 has source 3, with target 1 set to 2
    // and target 2 set to 4. Slot 3 has source 5, with target 1 set to 4, target 2 free and target
    // 3 set to 2. So slot 2's first free target is 3 and slot 3's is 2.
    selvane::test::writeMatrix (tree, { "0 | 4:0.5", "3 | 2:0.1 4:0.2", "5 | 4:0.3 - 2:0.6" });
    const MatrixParameters m (tree);
    EXPECT_EQ (firstFreeTarget (m, 2), 3);
    EXPECT_EQ (firstFreeTarget (m, 3), 2);
    EXPECT_EQ (findSlotForDestination (m, 4), 2) << "slot 1 routes nothing: its source is off";
    EXPECT_EQ (findTargetForDestination (m, 1, 4), 1) << "whatever the slot's source";
    EXPECT_EQ (findRouteSlot (m, 5, 4), 3);
    EXPECT_EQ (findRouteSlot (m, 5, 7), 0);
    EXPECT_EQ (findRouteSlot (m, 1, 4), 0);
    ASSERT_NE (depthParameterForDestination (m, 4), nullptr);
    // The depth found is the first live route's: slot 2, target 2, not slot 3's target 1.
    EXPECT_EQ (depthParameterForDestination (m, 4)->paramID, "mod2Target2Depth");
    EXPECT_EQ (depthParameterForDestination (m, 7), nullptr);
    EXPECT_EQ (findSlotForDestination (m, 0), 0) << "free targets are not routes to \"off\"";
}

TEST_F (RouteHelpers, CountActiveRoutesCountsUsedSlotsWithAnAudibleDepthOnce)
{
    // Depths of magnitude 0.001 count as silent and 0.002 counts as audible; negative depths count
    // by their magnitude. In the last case, slots 1 and 2 are live and slot 3 points at
    // destination 0, which gives 2.
    const std::pair<std::vector<const char*>, int> cases[] {
        { {}, 0 },
        { { "5 | 1:0.001" }, 0 },
        { { "5 | 1:-0.001" }, 0 },
        { { "5 | 1:0.002 2:0.5" }, 1 },
        { { "0 | 1:0.5" }, 0 },
        { { "5 | - 1:0.5", "3 | 2:-0.4", "4 | 0:0.7" }, 2 },
    };
    for (const auto& [matrix, expected] : cases)
    {
        selvane::test::writeMatrix (tree, matrix);
        EXPECT_EQ (countActiveRoutes (processor), expected) << (matrix.empty() ? "empty" : matrix.front());
    }
}

TEST_F (RouteHelpers, RemoveModulationClearsEveryTargetOfTheDestinationAndNothingElse)
{
    // Slot 1 has two targets on destination 1 and one on destination 2. Slot 2 has source off and
    // points at destination 1. The expected log clears the three destination-1 targets, including
    // slot 2's even though its source is off. It leaves destination 2 and slot 1's source alone.
    selvane::test::writeMatrix (tree, { "5 | 1:0.3 1:0.2 2:0.4", "0 | 1:0.5" });
    MatrixRecorder recorder (processor);
    removeModulationTo (processor, 1);
    EXPECT_EQ (recorder.writes(), "mod1Target1Dest=0 mod1Target1Depth=0 mod1Target2Dest=0 mod1Target2Depth=0 "
                                  "mod2Target1Dest=0 mod2Target1Depth=0");
    EXPECT_EQ (recorder.gesturesOf ("mod1Target2Depth"), "B V E");
    EXPECT_EQ (MatrixParameters (tree).sourceIndex (1), 5);
}

TEST_F (RouteHelpers, OneCallIsOneUndoStep)
{
    // First half: after one assignRoute, a single undo has to restore slot 1's source, destination
    // and depth together.
    selvane::test::writeMatrix (tree, {});
    processor.getUndoManager().clearUndoHistory();
    ASSERT_TRUE (assignRoute (processor, 5, 1));
    ASSERT_EQ (countActiveRoutes (processor), 1);
    ASSERT_TRUE (processor.getUndoManager().undo());
    const MatrixParameters m (tree);
    EXPECT_EQ (m.sourceIndex (1), 0);
    EXPECT_EQ (m.destinationIndex (1, 1), 0);
    EXPECT_EQ (m.depth (1, 1), 0.0f);

    // Second half: one removeModulationTo clears three targets across two slots. One undo has to
    // bring all of them back, including slot 2's depth, which is the call's last write.
    selvane::test::writeMatrix (tree, { "5 | 1:0.3 1:0.2", "3 | 1:0.5" });
    processor.getUndoManager().clearUndoHistory();
    removeModulationTo (processor, 1);
    ASSERT_EQ (findSlotForDestination (processor, 1), 0);
    ASSERT_TRUE (processor.getUndoManager().undo());
    EXPECT_EQ (findTargetForDestination (processor, 1, 1), 1);
    EXPECT_EQ (findTargetForDestination (processor, 2, 1), 1);
    EXPECT_NEAR (MatrixParameters (tree).depth (2, 1), 0.5f, 1e-4f) << "the last write of the call is undone too";
}

//==============================================================================
// A tree that lacks some of the matrix: slot 1's source is a number, not a choice; slot 2 has no
// source; slot 3's first target has no destination; slot 4 is complete.
class PartialMatrix : public juce::AudioProcessor
{
public:
    // The undo manager passed is nullptr, so writes to this tree are not undoable.
    PartialMatrix() : tree (*this, nullptr, "PARAMS", layout()) {}

    // Defines 17 source choices and 59 destination choices with depths from -1 to 1. Slot 1's
    // source is a float, slot 2 has no source, and slots 3 and 4 have choice sources. Slot 3's
    // target 1 gets only a depth.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        juce::StringArray sources, destinations;
        for (int i = 0; i < 17; ++i)
            sources.add ("s" + juce::String (i));
        for (int i = 0; i < 59; ++i)
            destinations.add ("d" + juce::String (i));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mod1Source", 1 }, "s1", 0.0f, 16.0f, 0.0f));
        for (int slot : { 3, 4 })
            l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { sourceParamId (slot), 1 }, "s", sources, 0));
        for (int slot = 1; slot <= 4; ++slot)
            for (int target = 1; target <= 8; ++target)
            {
                if (slot != 3 || target != 1)
                    l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { targetDestParamId (slot, target), 1 }, "d",
                                                                         destinations, 0));
                l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { targetDepthParamId (slot, target), 1 }, "a",
                                                                    -1.0f, 1.0f, 0.0f));
            }
        return l;
    }

    const juce::String getName() const override { return "PartialMatrix"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

TEST (RouteHelpersOnAPartialTree, MissingParametersAreNeverOffOrFree)
{
    PartialMatrix host;
    const MatrixParameters m (host.tree);
    // A source parameter that is not a choice reads as -1, the same as a missing one. Neither is
    // taken for "off" (0), which would make the slot reusable.
    EXPECT_EQ (m.sourceIndex (1), -1) << "not a choice";
    EXPECT_EQ (m.sourceIndex (2), -1) << "missing";
    EXPECT_EQ (m.destinationIndex (3, 1), -1);
    EXPECT_EQ (m.sourceIndex (9), -1) << "no slot 9";
    // Target 1 of slot 3 has no destination parameter, so it is not free and the first free target
    // is 2.
    EXPECT_EQ (firstFreeTarget (m, 3), 2);
    EXPECT_EQ (countActiveRoutes (m), 0);

    MatrixRecorder recorder (host);
    // Slots 1 and 2 have no usable source, and slot 3's first target is unusable, so slot 4 gets
    // source 5 in its target 1.
    ASSERT_TRUE (assignRoute (m, 5, 1));
    EXPECT_EQ (recorder.writes(), "mod4Source=5 mod4Target1Dest=1 mod4Target1Depth=0.35")
        << "slot 3 cannot carry a route in its first target, so the first unused slot that can takes it";

    // Giving slot 4 another source leaves no slot that is unused or holds source 5, so the next
    // attempt has to fail without writing anything.
    setPlain (host.tree, "mod4Source", 2.0f);
    recorder.clear();
    EXPECT_FALSE (assignRoute (m, 5, 1)) << "no slot left";
    EXPECT_EQ (recorder.writes(), "");
}
} // namespace
