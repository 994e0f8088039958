// The route helpers over the matrix parameters: which parameters one call writes, as what host
// gestures, and that one call is one undo step.
#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace selvane::ui::matrix;

// Every matrix parameter's host traffic in order ("mod1Source B", "V", "E"), and the values
// written, as "id=value" in the order they were written.
class RouteRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit RouteRecorder (juce::AudioProcessorValueTreeState& t) : tree (t)
    {
        for (auto* p : t.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID.startsWith ("mod"))
            {
                ranged->addListener (this);
                watched.push_back (ranged);
            }
    }
    ~RouteRecorder() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    juce::String writes() const { return written.joinIntoString (" "); }
    // Each parameter's own begin, value, end, as the host must see them.
    juce::String gesturesOf (const juce::String& id) const
    {
        const auto it = gestures.find (id);
        return it == gestures.end() ? juce::String() : it->second.joinIntoString (" ");
    }
    void clear()
    {
        written.clear();
        gestures.clear();
    }

private:
    juce::String idOf (int index) const
    {
        auto* p = tree.processor.getParameters()[index];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        return ranged != nullptr ? ranged->paramID : juce::String();
    }
    void parameterValueChanged (int index, float normalised) override
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (tree.processor.getParameters()[index]);
        const auto value = ranged->convertFrom0to1 (normalised);
        written.add (ranged->paramID + "=" + juce::String (std::round (value * 1000.0f) / 1000.0f));
        gestures[ranged->paramID].add ("V");
    }
    void parameterGestureChanged (int index, bool starting) override { gestures[idOf (index)].add (starting ? "B" : "E"); }

    juce::AudioProcessorValueTreeState& tree;
    std::vector<juce::RangedAudioParameter*> watched;
    juce::StringArray written;
    std::map<juce::String, juce::StringArray> gestures;
};

void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// A matrix written as one text per slot: the source index, a bar, then the targets in order as
// destination:depth, "-" for a free target. "5 | 1:0.2 - 9:0.4" is source 5 with target 1 on
// destination 1 at 0.2, target 2 free and target 3 on destination 9 at 0.4. Slots and targets not
// given are off and free.
void writeRouteMatrix (juce::AudioProcessorValueTreeState& tree, const std::vector<const char*>& slots)
{
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        setPlain (tree, sourceParamId (slot), 0.0f);
        for (int target = 1; target <= kTargetsPerSlot; ++target)
        {
            setPlain (tree, targetDestParamId (slot, target), 0.0f);
            setPlain (tree, targetDepthParamId (slot, target), 0.0f);
        }
    }
    for (size_t s = 0; s < slots.size(); ++s)
    {
        const int slot = (int) s + 1;
        const auto text = juce::String (slots[s]);
        setPlain (tree, sourceParamId (slot), (float) text.upToFirstOccurrenceOf ("|", false, false).trim().getIntValue());
        const auto targets = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf ("|", false, false), " ", "");
        int target = 0;
        for (const auto& t : targets)
        {
            if (t.isEmpty())
                continue;
            ++target;
            if (t == "-")
                continue;
            setPlain (tree, targetDestParamId (slot, target), (float) t.upToFirstOccurrenceOf (":", false, false).getIntValue());
            setPlain (tree, targetDepthParamId (slot, target), t.fromFirstOccurrenceOf (":", false, false).getFloatValue());
        }
    }
}

const char* const kFullSlot = "5 | 2:0.5 4:0.5 5:0.5 6:0.5 8:0.5 9:0.5 10:0.5 11:0.5";

class RouteHelpers : public ::testing::Test
{
protected:
    SelvaneAudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
};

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
        writeRouteMatrix (tree, c.matrix);
        RouteRecorder recorder (tree);
        EXPECT_EQ (assignRoute (processor, c.source, c.destination), c.result) << c.name;
        EXPECT_EQ (recorder.writes(), c.writes) << c.name;
        for (const auto& write : juce::StringArray::fromTokens (c.writes, " ", ""))
            EXPECT_EQ (recorder.gesturesOf (write.upToFirstOccurrenceOf ("=", false, false)), "B V E") << c.name << ": " << write;
    }
}

TEST_F (RouteHelpers, ASourceGivenToASlotMakesItsLeftoverTargetsLive)
{
    writeRouteMatrix (tree, { "0 | - - 9:0.4" });
    EXPECT_EQ (findSlotForDestination (processor, 9), 0);
    EXPECT_EQ (countActiveRoutes (processor), 0);
    ASSERT_TRUE (assignRoute (processor, 5, 1));
    EXPECT_EQ (findSlotForDestination (processor, 9), 1);
    EXPECT_EQ (findRouteSlot (processor, 5, 9), 1);
}

TEST_F (RouteHelpers, QueriesFindTheFirstMatchInSlotAndTargetOrder)
{
    writeRouteMatrix (tree, { "0 | 4:0.5", "3 | 2:0.1 4:0.2", "5 | 4:0.3 - 2:0.6" });
    const MatrixParameters m (tree);
    EXPECT_EQ (firstFreeTarget (m, 2), 3);
    EXPECT_EQ (firstFreeTarget (m, 3), 2);
    EXPECT_EQ (findSlotForDestination (m, 4), 2) << "slot 1 routes nothing: its source is off";
    EXPECT_EQ (findTargetForDestination (m, 1, 4), 1) << "whatever the slot's source";
    EXPECT_EQ (findRouteSlot (m, 5, 4), 3);
    EXPECT_EQ (findRouteSlot (m, 5, 7), 0);
    EXPECT_EQ (findRouteSlot (m, 1, 4), 0);
    ASSERT_NE (depthParameterForDestination (m, 4), nullptr);
    EXPECT_EQ (depthParameterForDestination (m, 4)->paramID, "mod2Target2Depth");
    EXPECT_EQ (depthParameterForDestination (m, 7), nullptr);
    EXPECT_EQ (findSlotForDestination (m, 0), 0) << "free targets are not routes to \"off\"";
}

TEST_F (RouteHelpers, CountActiveRoutesCountsUsedSlotsWithAnAudibleDepthOnce)
{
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
        writeRouteMatrix (tree, matrix);
        EXPECT_EQ (countActiveRoutes (processor), expected) << (matrix.empty() ? "empty" : matrix.front());
    }
}

TEST_F (RouteHelpers, RemoveModulationClearsEveryTargetOfTheDestinationAndNothingElse)
{
    writeRouteMatrix (tree, { "5 | 1:0.3 1:0.2 2:0.4", "0 | 1:0.5" });
    RouteRecorder recorder (tree);
    removeModulationTo (processor, 1);
    EXPECT_EQ (recorder.writes(), "mod1Target1Dest=0 mod1Target1Depth=0 mod1Target2Dest=0 mod1Target2Depth=0 "
                                  "mod2Target1Dest=0 mod2Target1Depth=0");
    EXPECT_EQ (recorder.gesturesOf ("mod1Target2Depth"), "B V E");
    EXPECT_EQ (MatrixParameters (tree).sourceIndex (1), 5);
}

TEST_F (RouteHelpers, OneCallIsOneUndoStep)
{
    writeRouteMatrix (tree, {});
    processor.getUndoManager().clearUndoHistory();
    ASSERT_TRUE (assignRoute (processor, 5, 1));
    ASSERT_EQ (countActiveRoutes (processor), 1);
    ASSERT_TRUE (processor.getUndoManager().undo());
    const MatrixParameters m (tree);
    EXPECT_EQ (m.sourceIndex (1), 0);
    EXPECT_EQ (m.destinationIndex (1, 1), 0);
    EXPECT_EQ (m.depth (1, 1), 0.0f);

    writeRouteMatrix (tree, { "5 | 1:0.3 1:0.2", "3 | 1:0.5" });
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
    PartialMatrix() : tree (*this, nullptr, "PARAMS", layout()) {}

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
    EXPECT_EQ (m.sourceIndex (1), -1) << "not a choice";
    EXPECT_EQ (m.sourceIndex (2), -1) << "missing";
    EXPECT_EQ (m.destinationIndex (3, 1), -1);
    EXPECT_EQ (m.sourceIndex (9), -1) << "no slot 9";
    EXPECT_EQ (firstFreeTarget (m, 3), 2);
    EXPECT_EQ (countActiveRoutes (m), 0);

    RouteRecorder recorder (host.tree);
    ASSERT_TRUE (assignRoute (m, 5, 1));
    EXPECT_EQ (recorder.writes(), "mod4Source=5 mod4Target1Dest=1 mod4Target1Depth=0.35")
        << "slot 3 cannot carry a route in its first target, so the first unused slot that can takes it";

    setPlain (host.tree, "mod4Source", 2.0f);
    recorder.clear();
    EXPECT_FALSE (assignRoute (m, 5, 1)) << "no slot left";
    EXPECT_EQ (recorder.writes(), "");
}
} // namespace
