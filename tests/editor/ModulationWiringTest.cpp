// Knobs and scrub fields as modulation destinations, against the processor's matrix parameters:
// drops, "Modulate from", the menu's summary, depth and removal, overlays and ring colour, MIDI
// learn, "Reveal in matrix", routing mode, and two editors in one process kept apart.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "processor/Vocabularies.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/matrix/RoutingMode.h"
#include "ui/ParameterValues.h"
#include "ui/widgets/common/SourceChip.h"
#include "vimbrel/widgets/ModulationTarget.h"
#include "vimbrel/widgets/ScrubField.h"
#include "widgets/support/WidgetStage.h"

#include <algorithm>
#include <limits>

namespace
{
using namespace selvane;
using namespace selvane::ui::matrix;
using selvane::test::MatrixRecorder;
using selvane::test::writeMatrix;
using vimbrel::widgets::Knob;

// The recorded writes below expect the cutoff to be stored as destination 1 and the resonance as
// destination 14.
const int kCutoff = modDestinationIndexOf ("filterCutoff");
const int kReso = modDestinationIndexOf ("filterReso");

// No source component and a zero position, so the widget can only go by the description.
juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description)
{
    return juce::DragAndDropTarget::SourceDetails (description, nullptr, {});
}

// The depth slider of a knob's context menu, or null.
vimbrel::widgets::DepthSliderItem* depthSliderOf (const juce::PopupMenu& menu)
{
    // Returns the first item in the menu's iteration order whose custom component is a
    // DepthSliderItem.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* item = dynamic_cast<vimbrel::widgets::DepthSliderItem*> (it.getItem().customComponent.get()))
            return item;
    return nullptr;
}

// Each test gets a fresh processor. TearDown ends routing mode on the fallback registry, which is
// shared by every processor without an editor, so a test that leaves it on cannot reach the next
// one.
class Wiring : public ::testing::Test
{
protected:
    void TearDown() override { ModulationTargetRegistry::fallback().exitRoutingMode(); }

    SelvaneAudioProcessor processor;
    // Bound after `processor` is built, because members initialise in declaration order.
    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
};

// One drop scenario: the matrix to start from, the drag payload, how many times it is dropped,
// whether the knob should then show as modulated, and the exact writes the recorder should see.
struct DropCase
{
    const char* name;
    std::vector<const char*> matrix; // empty: the parameters' defaults
    juce::var description;
    int drops;
    bool modulated;
    // Space-separated id=value writes in order; an empty text means nothing was written.
    const char* writes;
};

TEST_F (Wiring, ADropRoutesTheSourceOnceAndAFullMatrixRefusesIt)
{
    // Eight full slots leave no free slot, so every drop onto this matrix is refused.
    const std::vector<const char*> full (8, test::kFullSlot);
    // With the defaults, slot 1 is already taken, so LFO 1 (id "lfo1" or number 5) lands in slot 2
    // at depth 0.35. A route that already exists writes nothing more, and a near-zero route
    // (0.0005) only gets its depth raised. Wrong case, unknown ids, out-of-range numbers,
    // oversized text and arrays are all refused.
    const DropCase cases[] {
        { "defaults, LFO 1 by id", {}, "lfo1", 1, true, "mod2Source=5 mod2Target1Dest=1 mod2Target1Depth=0.35" },
        { "defaults, LFO 1 by number", {}, 5, 1, true, "mod2Source=5 mod2Target1Dest=1 mod2Target1Depth=0.35" },
        { "a second drop writes nothing", {}, "lfo1", 2, true, "mod2Source=5 mod2Target1Dest=1 mod2Target1Depth=0.35" },
        { "a silent route is revived", { "5 | 1:0.0005" }, "lfo1", 1, true, "mod1Target1Depth=0.35" },
        { "full matrix", full, "lfo1", 1, false, "" },
        { "empty text", {}, "", 1, false, "" },
        { "wrong case", {}, "LFO1", 1, false, "" },
        { "unknown id", {}, "lfo2", 1, false, "" },
        { "zero", {}, "0", 1, false, "" },
        { "source 8 is not droppable", {}, "8", 1, false, "" },
        { "negative", {}, "-1", 1, false, "" },
        { "huge number", {}, "99999999999", 1, false, "" },
        { "a megabyte", {}, juce::String::repeatedString ("lfo1", 262144), 1, false, "" },
        { "an array", {}, juce::var (juce::Array<juce::var> { "lfo1", 5 }), 1, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor per case, so one case's writes never become the next case's starting
        // matrix.
        SelvaneAudioProcessor p;
        if (! c.matrix.empty())
            writeMatrix (p.getParameterTree(), c.matrix);
        // A first slot that already carries source 5 can leave the knob showing as modulated even
        // when the drop itself is refused.
        const bool routedBefore = ! c.matrix.empty() && juce::String (c.matrix[0]).startsWith ("5");
        // Built after writeMatrix, so the setup writes are not recorded.
        MatrixRecorder recorder (p);
        Knob knob;
        wireKnob (knob, p, "filterCutoff", kCutoff);
        // Drops only reach itemDropped when the knob accepts the source, as a real drag and drop
        // would deliver them.
        for (int i = 0; i < c.drops; ++i)
            if (knob.isInterestedInDragSource (dragOf (c.description)))
                knob.itemDropped (dragOf (c.description));
        EXPECT_EQ (recorder.writes(), juce::String (c.writes));
        EXPECT_EQ (knob.isModulated(), c.modulated || routedBefore);
        // Every gesture that was begun has also been ended.
        EXPECT_EQ (recorder.unbalanced(), "");
    }
}

TEST_F (Wiring, SummaryOverlaysAndRingColourFollowTheRoutesAndNeverGoNonFinite)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> matrix;
        float macro2; // value of macro 2; its target 3 goes to cutoff at -0.6 when above 0
        const char* summary;
        std::vector<Knob::ModulationOverlay> overlays;
        int colourSource;
    };
    // Short form of the colour a source index is given.
    const auto colourOf = [] (int s) { return modulationSourceColour (s); };
    // Overlays come in slot order with colour, amount and kind. The macro case expects amount -0.6
    // × 0.5 = -0.3 and kind 1, but adds no summary and no ring colour. The ring takes the colour
    // of the first routed source, and 0.0000001 rounds to "0%".
    const Case cases[] {
        { "LFO 1 in slot 2 at -0.4", { "0 |", "5 | 1:-0.4" }, 0.0f, "Modulating: LFO 1 \xc2\xb7 -40%", { { colourOf (5), -0.4f, 0, 0 } }, 5 },
        { "two control sources: both named", { "5 | 1:-0.4", "1 | 2:0.1 1:0.25" }, 0.0f, "Modulating: LFO 1 \xc2\xb7 -40%, Velocity \xc2\xb7 +25%",
          { { colourOf (5), -0.4f, 0, 0 }, { colourOf (1), 0.25f, 0, 0 } }, 5 },
        { "filter env only", { "8 | 1:0.3" }, 0.0f, "Modulating: Filter env \xc2\xb7 +30%", { { colourOf (8), 0.3f, 0, 0 } }, 8 },
        { "macro 2 target", { "0 |" }, 0.5f, "", { { colourOf (14), -0.3f, 0, 1 } }, 0 },
        { "routed elsewhere", { "5 | 2:0.5" }, 0.0f, "", {}, 0 },
        { "full depth", { "1 | 1:1" }, 0.0f, "Modulating: Velocity \xc2\xb7 +100%", { { colourOf (1), 1.0f, 0, 0 } }, 1 },
        { "tiny depth", { "2 | 1:0.0000001" }, 0.0f, "Modulating: Key \xc2\xb7 0%", { { colourOf (2), 0.0f, 0, 0 } }, 2 },
        { "every source named in slot order", { "8 | 1:0.6", "5 | 1:0.35" }, 0.0f,
          "Modulating: Filter env \xc2\xb7 +60%, LFO 1 \xc2\xb7 +35%", { { colourOf (8), 0.6f, 0, 0 }, { colourOf (5), 0.35f, 0, 0 } }, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All cases share the fixture's processor, so each one overwrites the matrix.
        writeMatrix (tree, c.matrix);
        // Clears all 4 × 8 macro destinations, so that only the one macro target set below can add
        // an overlay.
        for (int m = 1; m <= 4; ++m)
            for (int t = 1; t <= 8; ++t)
                test::setPlain (tree, "macro" + juce::String (m) + "Target" + juce::String (t) + "Dest", 0.0f);
        if (c.macro2 > 0.0f)
        {
            test::setPlain (tree, "macro2Target3Dest", (float) kCutoff);
            test::setPlain (tree, "macro2Target3Depth", -0.6f);
        }
        // Both calls give macro 2 the case's value, which is zero in every case except the macro
        // one.
        processor.setPerformMacroValue (1, c.macro2, 0);
        processor.setPerformMacroValue (1, c.macro2, 2);

        // The expected texts contain a non-ASCII separator, so they are built from UTF-8.
        EXPECT_EQ (modulationTooltip (processor, kCutoff), juce::String (juce::CharPointer_UTF8 (c.summary)));
        const auto overlays = modulationOverlays (processor, kCutoff);
        // ASSERT rather than EXPECT, so the loop below never indexes past the expected list.
        ASSERT_EQ (overlays.size(), c.overlays.size());
        for (size_t i = 0; i < overlays.size(); ++i)
        {
            EXPECT_EQ (overlays[i].colour, c.overlays[i].colour) << i;
            EXPECT_NEAR (overlays[i].amount, c.overlays[i].amount, 1e-5f) << i;
            EXPECT_EQ (overlays[i].kind, c.overlays[i].kind) << i;
        }
        // A destination with no source colouring it has a transparent black ring.
        EXPECT_EQ (destinationColour (processor, kCutoff),
                   c.colourSource > 0 ? modulationSourceColour (c.colourSource) : juce::Colours::transparentBlack);
    }

    // A host handing a non-finite normalised depth (VST3 automation can) still gives finite texts.
    writeMatrix (tree, { "5 | 1:0.5" });
    // setValue takes a normalised value. Even a NaN depth must read as "0%" and give finite
    // overlay amounts.
    tree.getParameter ("mod1Target1Depth")->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (modulationTooltip (processor, kCutoff), juce::String (juce::CharPointer_UTF8 ("Modulating: LFO 1 \xc2\xb7 0%")));
    for (const auto& o : modulationOverlays (processor, kCutoff))
        EXPECT_TRUE (std::isfinite (o.amount));
}

TEST_F (Wiring, MenuDepthEditsTheRouteItNamesAsOneGestureAndRemoveClearsEveryRouteThere)
{
    // Slot 1 filter env -> drive, slot 2 LFO 1 -> cutoff: the cutoff's menu names LFO 1 alone,
    // so its slider moves slot 2.
    writeMatrix (tree, { "8 | 2:0.6", "5 | 1:0.35" });
    Knob knob;
    wireKnob (knob, processor, "filterCutoff", kCutoff);
    // The cutoff's menu holds one depth slider, and it starts at slot 2's 0.35.
    const auto menu = knob.buildContextMenu();
    auto* slider = depthSliderOf (menu);
    ASSERT_NE (slider, nullptr);
    EXPECT_NEAR (slider->getDepth(), 0.35f, 1e-4f);

    // The slider is placed in a real window, so that a mouse drag reaches it the way it would in
    // the menu.
    vimbrel::test::WidgetStage stage;
    stage.addAndMakeVisible (*slider);
    slider->setBounds (0, 0, 200, 24);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    MatrixRecorder recorder (processor);
    // The expectation below reads the end point x = 30 as 22 px into a 184 px track: depth =
    // 2·22/184 − 1 ≈ −0.76, checked within 0.02.
    window.drag ({ 60.0f, 12.0f }, { 30.0f, 12.0f }); // left of centre: a negative depth, stored as shown
    stage.removeChildComponent (slider);

    // Slot 1's depth gets no gesture at all; slot 2's gesture record starts with "B V", and
    // nothing is left unbalanced.
    EXPECT_EQ (recorder.gesturesOf ("mod1Target1Depth"), "");
    EXPECT_TRUE (recorder.gesturesOf ("mod2Target1Depth").startsWith ("B V"));
    EXPECT_EQ (recorder.unbalanced(), "");
    EXPECT_NEAR (ui::parameterValue (tree, "mod2Target1Depth"), -(1.0f - 2.0f * 22.0f / 184.0f), 0.02f);
    EXPECT_NEAR (ui::parameterValue (tree, "mod1Target1Depth"), 0.6f, 1e-4f);

    // "Remove modulation" clears every target pointing at cutoff, from any source, and keeps sources.
    writeMatrix (tree, { "8 | 1:0.6 2:0.3", "5 | 9:0.2 1:0.35", "13 | 1:0.1" });
    recorder.clear();
    knob.makeMenuResultHandler() (vimbrel::widgets::modulation::item::removeModulation);
    EXPECT_EQ (recorder.writes(), "mod1Target1Dest=0 mod1Target1Depth=0 mod2Target2Dest=0 mod2Target2Depth=0 mod3Target1Dest=0 mod3Target1Depth=0");
    EXPECT_EQ (recorder.unbalanced(), "");
    // The slot keeps its source after its target is cleared.
    EXPECT_EQ (MatrixParameters (processor).sourceIndex (2), 5);
    // The removal goes through the processor's undo manager, so it can be undone.
    EXPECT_EQ (processor.getUndoManager().canUndo(), true);
}

TEST_F (Wiring, ModulateFromRoutesTheChosenSourceAndAScrubFieldDoesTheSame)
{
    writeMatrix (tree, {});
    Knob knob;
    vimbrel::widgets::ScrubField field;
    wireKnob (knob, processor, "filterCutoff", kCutoff);
    wireScrubField (field, processor, "filterReso", kReso);
    MatrixRecorder recorder (processor);
    // On an empty matrix the chosen source goes into slot 1 at the default depth of 0.35.
    knob.makeMenuResultHandler() (vimbrel::widgets::modulation::item::modulateFromFirst + 4); // the fifth: LFO 1
    EXPECT_EQ (recorder.writes(), "mod1Source=5 mod1Target1Dest=1 mod1Target1Depth=0.35");
    recorder.clear();
    // Called without isInterestedInDragSource; the scrub field resolves "velocity" to source 1 on
    // its own. Slot 1 is now taken, so the route goes into slot 2, towards destination 14.
    field.itemDropped (dragOf ("velocity"));
    EXPECT_EQ (recorder.writes(), "mod2Source=1 mod2Target1Dest=14 mod2Target1Depth=0.35");
    EXPECT_EQ (recorder.unbalanced(), "");
}

TEST_F (Wiring, DestinationsOutsideTheListLeaveNoEntryAndNoHookThatWrites)
{
    auto& registry = ModulationTargetRegistry::fallback();
    // None of these indices is a destination: zero, negative, and two past the end.
    for (const int d : { 0, -1, 59, 1000 })
    {
        SCOPED_TRACE (d);
        MatrixRecorder recorder (processor);
        Knob knob;
        wireKnob (knob, processor, "filterCutoff", kCutoff);
        // Wiring again with a bad index must undo the first wiring, not just skip the second one.
        wireKnob (knob, processor, "filterCutoff", d); // a second wiring replaces the first
        // Compacting first sweeps the stale entries, so any entry still naming the knob would be a
        // live registration.
        registry.compactKnobs();
        for (const auto& entry : registry.getKnobs())
            EXPECT_NE (entry.component.get(), &knob);
        EXPECT_FALSE (knob.isModulatable());
        if (knob.isInterestedInDragSource (dragOf ("lfo1")))
            knob.itemDropped (dragOf ("lfo1"));
        // A drop, "Modulate from" and "Remove" on an unmodulatable knob must all write nothing.
        knob.makeMenuResultHandler() (vimbrel::widgets::modulation::item::modulateFromFirst);
        knob.makeMenuResultHandler() (vimbrel::widgets::modulation::item::removeModulation);
        EXPECT_EQ (recorder.writeCount(), 0);
    }
}

TEST_F (Wiring, MidiLearnArmsCancelsAndMovesTheOnePulseToTheNewControl)
{
    Knob cutoff, reso;
    wireKnob (cutoff, processor, "filterCutoff", kCutoff);
    wireKnob (reso, processor, "filterReso", kReso);
    // Picks the menu's MIDI learn item, as a user would.
    const auto learn = [] (Knob& k) { k.makeMenuResultHandler() (vimbrel::widgets::modulation::item::midiLearn); };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool cutoffArmed, resoArmed, cutoffPulse, resoPulse;
    };
    // The registry the knobs wired to this processor report to.
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    // Learning on the armed control cancels it; learning on another control moves both the arming
    // and the pulse there, so at most one pulse is ever shown.
    const Step steps[] {
        { "learn on cutoff", [&] { learn (cutoff); }, true, false, true, false },
        { "again: cancelled", [&] { learn (cutoff); }, false, false, false, false },
        { "cutoff again", [&] { learn (cutoff); }, true, false, true, false },
        { "reso takes over", [&] { learn (reso); }, false, true, false, true },
        // The processor disarms on the audio thread once a controller is learned; the poll notices.
        { "learned", [&] { processor.cancelMidiLearn(); registry.refreshLearningControl (processor.isMidiLearnArmed ("filterReso")); },
          false, false, false, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_EQ (processor.isMidiLearnArmed ("filterCutoff"), step.cutoffArmed);
        EXPECT_EQ (processor.isMidiLearnArmed ("filterReso"), step.resoArmed);
        EXPECT_EQ (cutoff.isLearnActive(), step.cutoffPulse);
        EXPECT_EQ (reso.isLearnActive(), step.resoPulse);
    }
}

TEST_F (Wiring, RoutingModeDragsEditTheRouteDepthAsBalancedGesturesCreatingItOnTheFirstMove)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> matrix;
        float dy;          // upwards is positive
        bool escapeMidDrag;
        const char* depthId;
        bool negative;
    };
    // Case 1 drags target 2's existing route to reso (destination 14) upwards. Case 2 creates the
    // route in slot 1 target 1 on the first move and then drags it downwards to a negative depth.
    // Case 3 leaves routing mode while the button is still down.
    const Case cases[] {
        { "existing route in target 2", { "5 | 1:0.2 14:0.3" }, 40.0f, false, "mod1Target2Depth", false },
        { "no route yet: created, then dragged", {}, -60.0f, false, "mod1Target1Depth", true },
        { "Escape during the drag", { "5 | 14:0.3" }, 30.0f, true, "mod1Target1Depth", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SelvaneAudioProcessor p;
        writeMatrix (p.getParameterTree(), c.matrix);
        vimbrel::test::WidgetStage stage;
        Knob knob;
        stage.addAndMakeVisible (knob);
        knob.setBounds (100, 50, 96, 100);
        wireKnob (knob, p, "filterReso", kReso);
        // Makes source 5 the active routing source for every knob wired to this processor.
        enterRoutingMode (p, 5);
        EXPECT_TRUE (knob.isRoutingActive());
        vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
        MatrixRecorder recorder (p);
        // x = 100 + 96/2 = 148, the knob's horizontal middle.
        const juce::Point<float> centre (148.0f, 90.0f);
        // Six steps. When escaping, the last argument keeps the button held, so the release can
        // come after routing mode has ended.
        window.drag (centre, centre.translated (0.0f, -c.dy), {}, 6, ! c.escapeMidDrag);
        if (c.escapeMidDrag)
        {
            exitRoutingMode (p);
            window.release (centre.translated (0.0f, -c.dy));
        }
        // Even a drag cut short by leaving routing mode closes its gesture.
        EXPECT_EQ (recorder.unbalanced(), "");
        EXPECT_NE (recorder.gesturesOf (c.depthId), "");
        const float depth = ui::parameterValue (p.getParameterTree(), c.depthId);
        // The depth's sign follows the drag direction: up is positive.
        EXPECT_EQ (depth < 0.0f, c.negative) << depth;
        EXPECT_FALSE (c.escapeMidDrag && knob.isRoutingActive());
        exitRoutingMode (p);
        EXPECT_FALSE (knob.isRoutingActive());
        // Leaving routing mode clears the active source to 0.
        EXPECT_EQ (ModulationTargetRegistry::instanceFor (&p).getActiveSource(), 0);
    }
}

TEST_F (Wiring, AChipDraggedOntoAKnobWithTheMouseRoutesItsSourceAndTheGlowEnds)
{
    writeMatrix (tree, {});
    vimbrel::test::WidgetStage stage;
    ui::widgets::SourceChip chip ("lfo1", "LFO 1");
    chip.setValueTreeState (&tree);
    Knob knob, other;
    stage.addAndMakeVisible (chip);
    stage.addAndMakeVisible (knob);
    stage.addAndMakeVisible (other);
    chip.setBounds (10, 10, 156, 44);
    knob.setBounds (200, 120, 96, 100);
    other.setBounds (20, 150, 96, 100);
    wireKnob (knob, processor, "filterCutoff", kCutoff);
    wireKnob (other, processor, "filterReso", kReso);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    // Compares pixel by pixel over `a`'s size; both snapshots are of the same component.
    const auto differs = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };
    // Captured before any drag, as the knob that will not be under the drop.
    const auto restingLook = vimbrel::test::snapshot (other);
    MatrixRecorder recorder (processor);
    // While the chip is dragged every registered destination glows, the one not under it too.
    window.drag ({ 60.0f, 32.0f }, { 150.0f, 100.0f }, {}, 8, false);
    EXPECT_TRUE (differs (vimbrel::test::snapshot (other), restingLook));
    // Six moves ending at (248, 170), the centre of `knob`'s bounds (200 + 48, 120 + 50).
    for (int i = 1; i <= 6; ++i)
        window.dragTo ({ 150.0f + 98.0f * (float) i / 6.0f, 100.0f + 70.0f * (float) i / 6.0f });
    window.release ({ 248.0f, 170.0f });
    // Gives the end of the drag time to repaint the knob that glowed.
    vimbrel::test::pumpMessages (50);
    EXPECT_FALSE (differs (vimbrel::test::snapshot (other), restingLook)) << "the glow ends with the drag";
    // The matrix is empty, so the chip's LFO 1 goes into slot 1.
    EXPECT_EQ (recorder.writes(), "mod1Source=5 mod1Target1Dest=1 mod1Target1Depth=0.35");
    EXPECT_TRUE (knob.isModulated());
    EXPECT_FALSE (other.isModulated());
    EXPECT_FALSE (chip.isDragging());
    // The menu the knob opens after a drop comes on a tick a loaded machine can delay: closed once
    // open, so that it cannot outlast the test.
    EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drop opens the knob's menu";
    // Lets the menu's closing finish before the components go out of scope.
    vimbrel::test::pumpMessages (30);
}

TEST_F (Wiring, TenThousandDeletedKnobsAreSweptByOneCompaction)
{
    auto& registry = ModulationTargetRegistry::fallback();
    // Compacting first, so that `before` counts only live entries.
    registry.compactKnobs();
    const auto before = registry.getKnobs().size();
    for (int i = 0; i < 10000; ++i)
    {
        // Each knob is destroyed at the end of its iteration, without being deregistered.
        Knob knob;
        registry.registerKnob (knob, kCutoff);
    }
    Knob survivor;
    registry.registerKnob (survivor, kCutoff);
    registry.compactKnobs();
    // A single compaction removes all 10000 dead entries and keeps only the survivor.
    EXPECT_EQ (registry.getKnobs().size(), before + 1);
}

// Two editors on two processors in one process: each control reaches only its own editor.
class TwoEditors : public test::EditorCase
{
};

TEST_F (TwoEditors, RoutesHighlightsRevealsLearnPulsesAndRoutingModeStayWithTheirOwnEditor)
{
    SelvaneAudioProcessor a, b;
    auto editorA = std::make_unique<ui::Editor> (a);
    auto editorB = std::make_unique<ui::Editor> (b);
    Knob knobA, knobB;
    wireKnob (knobA, a, "filterCutoff", kCutoff);
    wireKnob (knobB, b, "filterCutoff", kCutoff);
    // Each editor publishes its own registry for its own processor.
    EXPECT_EQ (&ModulationTargetRegistry::instanceFor (&a), &editorA->getRegistry());
    EXPECT_EQ (&ModulationTargetRegistry::instanceFor (&b), &editorB->getRegistry());

    MatrixRecorder recordA (a), recordB (b);
    // A drop on A's knob writes only to processor A.
    knobA.itemDropped (dragOf ("lfo1"));
    EXPECT_NE (recordA.writes(), "");
    EXPECT_EQ (recordB.writes(), "");

    // The Sound page's filter card registers a cutoff knob of its own; the other editor's never shows.
    const auto cutoffKnobsA = editorA->getRegistry().liveKnobs (kCutoff), cutoffKnobsB = editorB->getRegistry().liveKnobs (kCutoff);
    // A's registry holds knobA exactly once and never B's knob, and B's registry holds knobB
    // exactly once and never A's.
    EXPECT_EQ (std::count (cutoffKnobsA.begin(), cutoffKnobsA.end(), &knobA), 1) << "highlights and pulses walk only these";
    EXPECT_EQ (std::count (cutoffKnobsA.begin(), cutoffKnobsA.end(), &knobB), 0);
    EXPECT_EQ (std::count (cutoffKnobsB.begin(), cutoffKnobsB.end(), &knobB), 1);
    EXPECT_EQ (std::count (cutoffKnobsB.begin(), cutoffKnobsB.end(), &knobA), 0);
    const auto allA = editorA->getRegistry().liveKnobs(), allB = editorB->getRegistry().liveKnobs();
    EXPECT_EQ (std::count (allA.begin(), allA.end(), &knobB), 0);
    EXPECT_EQ (std::count (allB.begin(), allB.end(), &knobA), 0);
    knobA.makeMenuResultHandler() (vimbrel::widgets::modulation::item::midiLearn);
    EXPECT_TRUE (knobA.isLearnActive());
    EXPECT_FALSE (knobB.isLearnActive());
    // Arming B's control only affects B's registry.
    knobB.makeMenuResultHandler() (vimbrel::widgets::modulation::item::midiLearn);
    EXPECT_TRUE (knobA.isLearnActive()) << "arming B's control leaves A's learn alone";

    // Routing mode entered on A reaches only A's knobs; B's active source stays 0.
    enterRoutingMode (a, 5);
    EXPECT_TRUE (knobA.isRoutingActive());
    EXPECT_FALSE (knobB.isRoutingActive());
    EXPECT_EQ (editorB->getRegistry().getActiveSource(), 0);

    editorA->setActivePage (ui::MainPage::Sound);
    editorB->setActivePage (ui::MainPage::Sound);
    // "Reveal in matrix" switches only the page of the knob's own editor.
    knobA.makeMenuResultHandler() (vimbrel::widgets::modulation::item::revealInMatrix);
    EXPECT_EQ (editorA->getActivePage(), ui::MainPage::Matrix);
    EXPECT_EQ (editorB->getActivePage(), ui::MainPage::Sound);

    // Escape in A's editor ends A's routing mode.
    editorA->setActivePage (ui::MainPage::Sound);
    // The editor reports the key as handled, and its routing mode ends.
    EXPECT_TRUE (editorA->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (knobA.isRoutingActive());
    EXPECT_EQ (editorA->getRegistry().getActiveSource(), 0);
    // Routing mode is turned on again, so that closing A later can be seen to end it.
    enterRoutingMode (a, 5);

    // A learn the processor completes (it disarms on the audio thread) ends the pulse within a poll.
    a.cancelMidiLearn();
    // Waits until A's learn poll sees that the processor has disarmed, giving up after 1000.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! knobA.isLearnActive(); }, 1000));
    EXPECT_TRUE (knobB.isLearnActive()) << "B is still armed";

    // Closing A leaves B's registry published; A's processor falls back to the shared one.
    editorA.reset();
    EXPECT_FALSE (knobA.isRoutingActive());
    EXPECT_EQ (&ModulationTargetRegistry::instanceFor (&b), &editorB->getRegistry());
    EXPECT_EQ (&ModulationTargetRegistry::instanceFor (&a), &ModulationTargetRegistry::fallback());
    editorB.reset();
    EXPECT_EQ (&ModulationTargetRegistry::instanceFor (&b), &ModulationTargetRegistry::fallback());
}
} // namespace
