// Every view of a route follows the routes at once, however they changed: undo, redo, an A/B
// recall, a preset load and a host's state restore. The knob's ring is repainted (its flag stays
// on throughout, so only the routes themselves can tell it), its tooltip, the Matrix page's
// counts and rows, and the Perform page's macro cards and target rows all read the new routes.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/Editor.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/shell/EditorActions.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/perform/MacroPerformanceCard.h"
#include "ui/widgets/perform/MacroRow.h"
#include "ui/widgets/perform/MacrosSlideOut.h"

namespace route_views_test
{
using namespace selvane;
using test::setPlain;

constexpr int kCutoff = 1;

// Records the areas a component asks to repaint.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
    int count = 0;
};

class RouteViews : public test::EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        openEditor();
        writeRoutes (false);
        processor.getUndoManager().clearUndoHistory();
        settle();
        auto knobs = editor->getRegistry().liveKnobs (kCutoff);
        ASSERT_FALSE (knobs.empty());
        knob = knobs.front();
        knob->setCachedComponentImage (recorder = new RepaintRecorder());
    }
    void TearDown() override
    {
        if (knob != nullptr)
            knob->setCachedComponentImage (nullptr);
        EditorCase::TearDown();
    }

    // Base: LFO 1 at +35 % and macro 1 at +50 % on the cutoff. Edited: Velocity at +35 % (what
    // a drop makes) and macro 2 at +40 % as well. The knob is modulated in both.
    void writeRoutes (bool edited)
    {
        auto& tree = processor.getParameterTree();
        if (edited)
            test::writeMatrix (tree, { "5 | 1:0.35", "1 | 1:0.35" });
        else
            test::writeMatrix (tree, { "5 | 1:0.35" });
        for (int m = 1; m <= 4; ++m)
            for (int t = 1; t <= 8; ++t)
            {
                setPlain (tree, ui::matrix::macroDestParamId (m, t), 0.0f);
                setPlain (tree, ui::matrix::macroDepthParamId (m, t), 0.0f);
            }
        setPlain (tree, ui::matrix::macroDestParamId (1, 1), (float) kCutoff);
        setPlain (tree, ui::matrix::macroDepthParamId (1, 1), 0.5f);
        if (edited)
        {
            setPlain (tree, ui::matrix::macroDestParamId (2, 1), (float) kCutoff);
            setPlain (tree, ui::matrix::macroDepthParamId (2, 1), 0.4f);
        }
    }

    // What reaches the editor's message thread, then one editor poll.
    void settle()
    {
        vimbrel::test::pumpMessages (60);
        editor->pollStatus();
        vimbrel::test::pumpMessages (20);
    }

    // After a change of the routes, every view shows the base or the edited routes.
    void expectViews (bool edited, const char* way, bool macroEdited = true)
    {
        SCOPED_TRACE (way);
        const int repaintsBefore = recorder->count;
        settle();
        EXPECT_GT (recorder->count, repaintsBefore) << "the ring is painted again";
        EXPECT_TRUE (knob->isModulated());
        const auto tooltip = knob->getTooltip();
        EXPECT_EQ (tooltip.contains ("Velocity"), edited) << tooltip;
        EXPECT_TRUE (tooltip.contains ("LFO 1")) << tooltip;

        auto& host = *editor->getWorkspaceHost();
        EXPECT_EQ (host.matrix.getActiveCount(), edited ? 2 : 1);
        EXPECT_EQ (host.matrix.getRow (2).getSourceChip().getLabel().isNotEmpty() && host.matrix.getRow (2).getHasContent(), edited);
        EXPECT_NEAR (host.matrix.getRow (2).getDepthBar().getValue(), edited ? 0.35f : 0.0f, 1e-3f);

        host.perform.refreshAll(); // what its own 15 Hz poll does while it is shown
        edited = edited && macroEdited;
        EXPECT_EQ (host.perform.getCard (1).shownTargetCount(), edited ? 1 : 0);
        EXPECT_EQ (host.perform.getCard (0).shownTargetCount(), 1);
        host.perform.getInspector().refresh();
        EXPECT_NEAR (host.perform.getInspector().getRow (1).getDepthBar (0).getValue(), edited ? 0.4f : 0.0f, 1e-4f);
    }

    juce::MemoryBlock stateWith (bool edited)
    {
        writeRoutes (edited);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    vimbrel::widgets::Knob* knob = nullptr;
    RepaintRecorder* recorder = nullptr;
};

TEST_F (RouteViews, EveryViewFollowsUndoRedoRecallPresetLoadAndRestore)
{
    // Undo and redo of a route made as a drop makes it.
    ASSERT_TRUE (ui::matrix::makeRoute (ui::matrix::MatrixParameters (processor), 1, kCutoff).isEmpty());
    expectViews (true, "route made", false);
    ASSERT_TRUE (editor->getActions().undo());
    expectViews (false, "undo");
    ASSERT_TRUE (editor->getActions().redo());
    expectViews (true, "redo", false);

    // A/B: B holds the edited routes, A the base.
    writeRoutes (true);
    editor->getActions().capture (false);
    writeRoutes (false);
    editor->getActions().capture (true);
    settle();
    ASSERT_TRUE (editor->getActions().recall (false));
    expectViews (true, "recall B");
    ASSERT_TRUE (editor->getActions().recall (true));
    expectViews (false, "recall A");

    // A preset load and a host's restore.
    const auto edited = stateWith (true), base = stateWith (false);
    settle();
    const auto editedXml = juce::AudioProcessor::getXmlFromBinary (edited.getData(), (int) edited.getSize());
    ASSERT_NE (editedXml, nullptr);
    ASSERT_TRUE (processor.loadPresetXml (*editedXml));
    expectViews (true, "preset load");
    processor.setStateInformation (base.getData(), (int) base.getSize());
    expectViews (false, "host restore");
    processor.setStateInformation (edited.getData(), (int) edited.getSize());
    expectViews (true, "host restore of the edited routes");
}
} // namespace route_views_test
