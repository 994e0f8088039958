// Every route a player makes shows on the Matrix page: made by a drop, the knob's menu, a chip's
// menu, routing mode or the page itself, it is found by "Reveal in matrix" with its values, and
// edited and cleared there, with the parameters checked after each step.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/matrix/RoutingMode.h"
#include "ui/ParameterValues.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "vimbrel/widgets/BipolarBar.h"
#include "widgets/support/WidgetStage.h"

namespace matrix_routes_test
{
using namespace selvane;
using namespace selvane::ui::matrix;
using selvane::test::writeMatrix;
using selvane::ui::widgets::MatrixPage;

// Source and destination numbers as the matrix parameters store them. The destination numbers are
// also the dropdown item indices, as the checks on getSelectedItemIndex show, and kLfo1 is the
// value that lands in "mod1Source".
constexpr int kLfo1 = 5, kCutoff = 1, kReso = 14, kDrift = 16;

class MatrixRoutes : public test::EditorCase
{
protected:
    // The page fills the top 688 pixels of the stage and the three knobs sit below it at y 696, so
    // clicks and drags on a knob never land on the page.
    void SetUp() override
    {
        EditorCase::SetUp();
        page = std::make_unique<MatrixPage> (processor);
        page->setBounds (0, 0, 1284, 688);
        stage.setSize (1284, 800);
        stage.addAndMakeVisible (*page);
        for (auto* k : { &cutoff, &reso, &drift })
            stage.addAndMakeVisible (*k);
        cutoff.setTopLeftPosition (100, 696);
        reso.setTopLeftPosition (300, 696);
        drift.setTopLeftPosition (500, 696);
        reso.setTitle ("RESO");
        wireKnob (cutoff, processor, "filterCutoff", kCutoff);
        wireKnob (reso, processor, "filterReso", kReso);
        wireKnob (drift, processor, "oscDrift", kDrift);
        // The window is built last, once every child is placed and wired, so stage coordinates
        // from centreOf match what its drag and click act on.
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1284, 800));
    }
    void TearDown() override
    {
        // Menus are closed and queued messages are run before routing mode ends and the components
        // go, so no menu result is delivered to a destroyed knob or page.
        juce::PopupMenu::dismissAllActiveMenus();
        vimbrel::test::pumpMessages (20);
        exitRoutingMode (processor);
        window.reset();
        page.reset();
        EditorCase::TearDown();
    }
    // Centre of a child in stage coordinates, the space that window->drag and window->click take.
    juce::Point<float> centreOf (juce::Component& c) { return stage.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }
    // Values are read back from the parameter tree, so each check tests the stored state and not
    // only what a widget shows.
    float depth (int slot, int target) { return ui::parameterValue (tree, targetDepthParamId (slot, target)); }
    float dest (int slot, int target) { return ui::parameterValue (tree, targetDestParamId (slot, target)); }
    // Polls until the header shows the text and returns false if it never does, since the status
    // does not update on the same call that changes a route.
    bool statusIs (const juce::String& text)
    {
        return vimbrel::test::pumpUntil ([&] { return page->getHeader().getStatus() == text; });
    }

    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<MatrixPage> page;
    vimbrel::widgets::Knob cutoff, reso, drift;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (MatrixRoutes, ARouteMadeAnyWayIsShownEditedAndClearedOnThePage)
{
    struct Case
    {
        const char* how;
        std::function<void()> make;
    };
    // Five ways to make the same route, LFO 1 to resonance. Each must end in slot 1, target 2.
    const Case cases[] {
        { "drop", [this] { reso.itemDropped ({ juce::var ("lfo1"), nullptr, {} }); } },
        { "knob menu", [this] { reso.makeMenuResultHandler() (vimbrel::widgets::modulation::item::modulateFromFirst + kLfo1 - 1); } },
        { "chip menu",
          [this] {
              // The chip menu lists destinations in registry order, so resonance's item is
              // kFirstDestinationItem plus its index in that list, not plus kReso.
              const auto destinations = collectDestinations (ModulationTargetRegistry::instanceFor (&processor));
              for (size_t i = 0; i < destinations.size(); ++i)
                  if (destinations[i].destination == kReso)
                      applySourceAssignment (processor, kLfo1, destinations, kFirstDestinationItem + (int) i);
          } },
        { "routing mode",
          [this] {
              enterRoutingMode (processor, kLfo1);
              // The drag starts 24 pixels below the knob's top edge and moves 30 pixels up, inside
              // the knob.
              const auto c = centreOf (reso).withY (720.0f);
              window->drag (c, c.translated (0.0f, -30.0f));
              exitRoutingMode (processor);
          } },
        { "inspector",
          [this] {
              page->selectSlot (1);
              // Synchronous notification writes the parameter before make() returns.
              page->getInspector().getLine (2).getDestinationDropdown().getComboBox().setSelectedItemIndex (kReso, juce::sendNotificationSync);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // LFO 1 already has slot 1 (to cutoff): the new route goes to that slot's target 2.
        writeMatrix (tree, { "5 | 1:0.749" });
        ASSERT_TRUE (statusIs ("1 ACTIVE ROUTE"));
        page->selectRoute (2, 1); // away from slot 1, so that the reveal has something to do
        c.make();
        // Of the five ways, only the drop opens a menu, which must be closed before the route
        // exists.
        if (juce::String (c.how) == "drop")
            EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drop opens the knob's menu";
        vimbrel::test::pumpMessages (40);
        juce::PopupMenu::dismissAllActiveMenus();
        vimbrel::test::pumpMessages (10);

        ASSERT_EQ (dest (1, 2), (float) kReso);
        // The starting depth depends on how the route was made. The test only needs it to be
        // non-zero, and uses it to check the readout and the bar.
        const float made = depth (1, 2);
        EXPECT_GT (std::abs (made), 0.1f);
        EXPECT_EQ (dest (1, 1), (float) kCutoff);
        EXPECT_NEAR (depth (1, 1), 0.749f, 1e-3f);
        EXPECT_TRUE (statusIs ("2 ACTIVE ROUTES"));
        // One target beyond the row's first.
        EXPECT_EQ (page->getRow (1).getExtraTargets(), 1);

        // "Reveal in matrix" on the knob selects exactly this route.
        ModulationTargetRegistry::instanceFor (&processor).revealDestination (kReso);
        EXPECT_EQ (page->getSelectedSlot(), 1);
        auto& inspector = page->getInspector();
        EXPECT_EQ (inspector.getSelectedTarget(), 2);
        EXPECT_TRUE (inspector.getLine (2).isSelected());
        // The route text contains a UTF-8 middle dot between the group and the parameter name.
        EXPECT_EQ (inspector.texts().route, juce::String (juce::CharPointer_UTF8 ("LFO 1 -> FILTER \xc2\xb7 RESO")));
        EXPECT_EQ (inspector.texts().depth, vimbrel::widgets::BipolarBar::readoutText (made));
        auto& line = inspector.getLine (2);
        EXPECT_EQ (line.getDestinationDropdown().getComboBox().getSelectedItemIndex(), kReso);
        EXPECT_NEAR (line.getDepthBar().getValue(), made, 1e-4f);

        // Edited there: dragged left of centre, the depth is stored negative, as the bar shows.
        auto& bar = line.getDepthBar();
        const auto area = stage.getLocalArea (&bar, bar.getLocalBounds()).toFloat();
        // The drag moves a quarter track width left of the track's centre. With a half track
        // spanning the full range, that gives -0.5. For example, on a 200-pixel track, a 50-pixel
        // drag gives -0.5.
        const float trackCentre = area.getX() + (float) bar.getTrackWidth() * 0.5f;
        window->drag ({ trackCentre, area.getCentreY() }, { trackCentre - (float) bar.getTrackWidth() * 0.25f, area.getCentreY() });
        vimbrel::test::pumpMessages (20);
        EXPECT_NEAR (depth (1, 2), -0.5f, 0.03f);
        EXPECT_NEAR (bar.getValue(), depth (1, 2), 1e-3f);
        EXPECT_TRUE (inspector.texts().depth.startsWith ("-")) << inspector.texts().depth;

        // Cleared there: only this target goes.
        window->click (centreOf (line.getClearButton()));
        EXPECT_TRUE (statusIs ("1 ACTIVE ROUTE"));
        EXPECT_EQ (dest (1, 2), 0.0f);
        EXPECT_EQ (depth (1, 2), 0.0f);
        // The source stays, because slot 1 still routes to cutoff.
        EXPECT_EQ (ui::parameterValue (tree, "mod1Source"), (float) kLfo1);
        EXPECT_EQ (dest (1, 1), (float) kCutoff);
        EXPECT_EQ (page->getRow (1).getExtraTargets(), 0);
        EXPECT_EQ (inspector.getSelectedTarget(), 2);
        EXPECT_EQ (inspector.texts().route, "FREE TARGET") << "a free target beside a route is not an incomplete route";
    }
}

TEST_F (MatrixRoutes, ThreeDropsOfOneSourceAreThreeRoutesAndTheRowFollowsItsFirstRoutedTarget)
{
    // An empty matrix, so the first drop takes slot 1, target 1.
    writeMatrix (tree, {});
    // Each drop of the same source adds the next target of slot 1 in drop order: cutoff as 1,
    // resonance as 2, drift as 3.
    for (auto* knob : { &cutoff, &reso, &drift })
        knob->itemDropped ({ juce::var ("lfo1"), nullptr, {} });
    EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drops open a knob's menu";
    vimbrel::test::pumpMessages (40);
    juce::PopupMenu::dismissAllActiveMenus(); // the others' menus, should they come later
    EXPECT_TRUE (statusIs ("3 ACTIVE ROUTES"));
    auto& row = page->getRow (1);
    EXPECT_EQ (row.getExtraTargets(), 2);
    // Drift was dropped third, so revealing it selects target 3.
    ModulationTargetRegistry::instanceFor (&processor).revealDestination (kDrift);
    EXPECT_EQ (page->getInspector().getSelectedTarget(), 3);
    for (int t = 1; t <= 3; ++t)
        EXPECT_TRUE (page->getInspector().getLine (t).holdsDestination()) << t;
    // Target 4 stays free after three drops.
    EXPECT_FALSE (page->getInspector().getLine (4).holdsDestination());

    // "Remove modulation" on cutoff frees target 1: the row now edits the resonance route.
    cutoff.makeMenuResultHandler() (vimbrel::widgets::modulation::item::removeModulation);
    EXPECT_TRUE (statusIs ("2 ACTIVE ROUTES"));
    // The lead target moves to 2, the first target still routed. The row's dropdown then shows
    // resonance, and one extra target remains.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return row.getLeadTarget() == 2; }));
    EXPECT_EQ (row.getDestinationDropdown().getComboBox().getSelectedItemIndex(), kReso);
    EXPECT_EQ (row.getExtraTargets(), 1);
}
} // namespace matrix_routes_test
