// The Matrix page and its routing rows over the processor's matrix: row states and their looks,
// the header's counts, the column grid, every user path as balanced host gestures (clear slot as
// one undo step), selection, reveal and hover, the source table and the source chips' menu.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "processor/Vocabularies.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/matrix/RoutingMode.h"
#include "ui/ParameterValues.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "vimbrel/widgets/ScrubField.h"
#include "widgets/support/WidgetStage.h"

#include <limits>
#include <map>

namespace
{
using namespace selvane;
using namespace selvane::ui::matrix;
using selvane::test::MatrixRecorder;
using selvane::test::writeMatrix;
using selvane::ui::widgets::MatrixPage;
using selvane::ui::widgets::RoutingRow;

// Pumps 80 messages so that asynchronous updates, such as parameter listeners and focus changes,
// land before the next check.
void settle() { vimbrel::test::pumpMessages (80); }

TEST (SourceTable, RowsFollowTheSourceChoicesAndColoursThePalette)
{
    // The source table has one row per processor choice, in the same order.
    ASSERT_EQ (selvane::kModSourceChoices.size(), kSourceCount);
    for (int i = 0; i < kSourceCount; ++i)
    {
        const auto& row = kModulationSources[i];
        EXPECT_EQ (row.index, i);
        // The choice texts are the names lower-cased ("mod wheel", "dcw env osc 1").
        EXPECT_EQ (juce::String (row.name).toLowerCase(), selvane::kModSourceChoices[i]) << i;
        // A lookup by id returns a pointer to the table's own row, not a copy.
        EXPECT_EQ (findModulationSource (row.id), &row);
    }
    EXPECT_EQ (ModSource::lfo1, 5);
    // Ids are matched exactly: a spelling not in the table gives null.
    EXPECT_EQ (findModulationSource ("LFO1"), nullptr);
    // Sources 1 and 9 share one colour.
    EXPECT_EQ (modulationSourceColour (1), modulationSourceColour (9));
    // Source 0 takes the mod-ring accent. An id not in the table falls back to the primary accent.
    EXPECT_EQ (modulationSourceColour (0), ui::palette[ui::token::accentModRing]);
    EXPECT_EQ (modulationSourceColour (juce::String ("nope")), ui::palette[ui::token::accentPrimary]);
    // The palette is global, so it is saved here and restored after the override. Both source 5
    // and source 12 follow the changed sourceLfo1 token, so colours are read from the palette on
    // each call.
    const auto saved = ui::palette.base;
    ui::palette.base[ui::token::sourceLfo1] = juce::Colour (0xff123456);
    EXPECT_EQ (modulationSourceColour (5), juce::Colour (0xff123456));
    EXPECT_EQ (modulationSourceColour (12), juce::Colour (0xff123456));
    ui::palette.base = saved;
}

// The selected slot is clamped to 1..8, so the asked and received pairs go 0→1, 12→8, 8→8, −3→1,
// 5→5. The handler fires once when installed (1), then only on a change: 8, then 1, then 5. The
// repeated 8 adds nothing.
TEST (Registry, SelectionClampsCallsOnChangeAndRevealAlwaysOpensThePage)
{
    ModulationTargetRegistry registry;
    juce::Array<int> selected;
    registry.setSlotSelectedHandler ([&] (int s) { selected.add (s); });
    const std::pair<int, int> steps[] { { 0, 1 }, { 12, 8 }, { 8, 8 }, { -3, 1 }, { 5, 5 } };
    for (const auto& [asked, got] : steps)
    {
        registry.setSelectedSlot (asked);
        EXPECT_EQ (registry.getSelectedSlot(), got) << asked;
    }
    EXPECT_EQ (selected, (juce::Array<int> { 1, 8, 1, 5 })) << "once on installation, then on changes only";
    // Removed before the test ends, because the handler captures the local selected array by
    // reference.
    registry.setSlotSelectedHandler ({});

    juce::StringArray log;
    registry.onEditorReveal = [&] (int d) { log.add ("editor " + juce::String (d)); };
    // With no reveal handler, revealing calls onEditorReveal. Once a handler is set, it runs
    // first; it returns false here, and the editor reveal still follows, giving "page 4, editor
    // 4".
    registry.revealDestination (3);
    registry.setRevealHandler ([&] (int d) { log.add ("page " + juce::String (d)); return false; });
    registry.revealDestination (4);
    EXPECT_EQ (log.joinIntoString (", "), "editor 3, page 4, editor 4");

    // Registering again replaces the destination; gone controls and destinations below 1 are swept.
    vimbrel::widgets::Knob kept, zero;
    auto gone = std::make_unique<vimbrel::widgets::Knob>();
    // Registering kept twice leaves one entry whose destination is the later one, 14. The
    // zero-destination knob and the destroyed knob are both swept by compactKnobs, leaving one
    // entry.
    registry.registerKnob (kept, 1);
    registry.registerKnob (kept, 14);
    registry.registerKnob (zero, 0);
    registry.registerKnob (*gone, 2);
    gone.reset();
    registry.compactKnobs();
    ASSERT_EQ (registry.getKnobs().size(), 1u);
    EXPECT_EQ (registry.getKnobs()[0].component.get(), &kept);
    EXPECT_EQ (registry.getKnobs()[0].destination, 14);

    // instanceFor (nullptr) returns the fallback registry, so the slot set on fallback() is read
    // back; active source 0 means none.
    ModulationTargetRegistry::fallback().setSelectedSlot (1);
    EXPECT_EQ (ModulationTargetRegistry::instanceFor (nullptr).getSelectedSlot(), 1);
    EXPECT_EQ (ModulationTargetRegistry::instanceFor (nullptr).getActiveSource(), 0);
}

// Component alphas are kept in 8 bits: compared within 0.003.
struct RowCase
{
    // Expected look of slot 1 for one matrix text. The alphas are compared within 0.003 because
    // components keep alpha in 8 bits.
    const char* name;
    const char* slot; // slot 1, as writeMatrix reads it
    int state;
    bool content;
    float chip, dropdown;
    bool bar;
    float controls, clear;
};

// State 0 is empty, 1 partial and 2 complete. A destination with depth 0, or a depth as small as
// 0.00005, stays partial. A depth of −1 in target 8 alone makes the row complete. A row may have
// content while empty: with mode or curve set (the pair after the source), the controls brighten
// to 0.86 and the clear button shows at 0.42.
TEST (RoutingRows, StateDecidesWhatIsShownAndHowDimItIs)
{
    const RowCase cases[] {
        { "empty", "0 |", 0, false, 0.78f, 0.78f, false, 0.78f, 0.0f },
        { "source only", "5 |", 1, true, 0.86f, 0.8f, false, 0.78f, 0.62f },
        { "complete", "5 | 1:0.5", 2, true, 1.0f, 1.0f, true, 1.0f, 0.88f },
        { "source off, target 5 set", "0 | - - - - 9:0", 1, true, 0.86f, 0.8f, false, 0.78f, 0.62f },
        { "destination with depth 0 stays partial", "5 | 1:0", 1, true, 0.86f, 0.8f, false, 0.78f, 0.62f },
        { "depth below the threshold", "5 | 1:0.00005", 1, true, 0.86f, 0.8f, false, 0.78f, 0.62f },
        { "complete in target 8 only", "5 | - - - - - - - 14:-1", 2, true, 1.0f, 1.0f, true, 1.0f, 0.88f },
        { "empty but mode abs", "0 3/0 |", 0, true, 0.78f, 0.78f, false, 0.86f, 0.42f },
        { "partial with curve exp", "5 0/1 |", 1, true, 0.86f, 0.8f, false, 0.86f, 0.62f },
    };
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeMatrix (tree, { c.slot });
        // A fresh row is built for each case, so the alphas checked are those set from the state
        // at construction.
        RoutingRow row (tree, 1);
        EXPECT_EQ (RoutingRow::routeState (tree, 1), c.state);
        EXPECT_EQ (RoutingRow::hasContent (tree, 1), c.content);
        EXPECT_EQ (row.getRouteState(), c.state);
        EXPECT_NEAR (row.getSourceChip().getAlpha(), c.chip, 0.003f); 
        EXPECT_NEAR (row.getDestinationDropdown().getAlpha(), c.dropdown, 0.003f); 
        EXPECT_EQ (row.getDepthBar().isVisible(), c.bar);
        EXPECT_NEAR (row.getDepthBar().getAlpha(), c.bar ? 1.0f : 0.0f, 0.003f); 
        EXPECT_NEAR (row.getModeControl()->getAlpha(), c.controls, 0.003f); 
        EXPECT_NEAR (row.getCurveControl()->getAlpha(), c.controls, 0.003f); 
        EXPECT_EQ (row.getClearButton().isVisible(), c.content);
        EXPECT_EQ (row.getClearButton().isEnabled(), c.content);
        EXPECT_NEAR (row.getClearButton().getAlpha(), c.clear, 0.003f); 
        // getIntValue reads the leading number of the slot text, the source index; for example, "5
        // | 1:0.5" gives 5.
        const int source = juce::String (c.slot).getIntValue();
        EXPECT_EQ (row.getRowColour(), source == 0 ? ui::palette[ui::token::textDisabled] : modulationSourceColour (source));
        if (c.bar)
        {
            // The bar shows the depth parameter of the row's lead target; for the "complete in
            // target 8 only" case, that is target 8's −1.
            EXPECT_NEAR (row.getDepthBar().getValue(), ui::parameterValue (tree, targetDepthParamId (1, row.getLeadTarget())), 1e-4f);
        }
        // A row of any state paints without trouble at its default size and squeezed.
        vimbrel::test::snapshot (row);
        // 300 × 88 is narrower than the row's default size.
        row.setSize (300, 88);
        vimbrel::test::snapshot (row);
    }
}

// A row's destination list: "OFF", then each card's heading over its destinations, the current
// one ticked; every destination is reached from it, and choosing one routes there.
TEST (RoutingRows, TheDestinationListIsGroupedByCardTicksTheCurrentAndReachesEveryDestination)
{
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    writeMatrix (tree, { "5 | 14:0.5" });
    RoutingRow row (tree, 1);
    auto& dropdown = row.getDestinationDropdown();
    // Walks the menu the dropdown would show. Section headings set the current card, each item
    // with shouldBreakAfter starts one more column, and items with id 0 are skipped.
    const auto menu = dropdown.buildShownMenu();
    std::map<int, juce::String> items;
    juce::StringArray headings, ticked;
    juce::String heading;
    int columns = 1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            heading = item.text;
            headings.add (heading);
            continue;
        }
        columns += item.shouldBreakAfter ? 1 : 0;
        if (item.itemID == 0)
            continue;
        EXPECT_EQ (items.count (item.itemID), 0u) << item.text;
        items[item.itemID] = item.text;
        // Every destination item (id above 1) begins with its card heading followed by a separator
        // string; id 1 is "OFF", which sits under no card.
        if (item.itemID > 1)
            EXPECT_TRUE (item.text.startsWith (heading + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")))) << item.text << " under " << heading;
        if (item.isTicked)
            ticked.add (item.text);
    }
    // Expects 59 items: "OFF" and the 58 destinations under 15 card headings. Exactly one item is
    // ticked: the slot's destination 14.
    EXPECT_EQ (items.size(), 59u) << "OFF and the 58 destinations";
    EXPECT_EQ (items[1], "OFF");
    EXPECT_EQ (headings.size(), 15);
    EXPECT_GE (columns, 3);
    EXPECT_EQ (ticked.joinIntoString ("|"), destinationName (14));

    // A combo box id is the destination index + 1, so picking id 1 routes to destination 0 (OFF).
    // Each pick, sent synchronously, must show up as destinationIndex (1, 1) == id − 1.
    for (const auto& [id, text] : items)
    {
        dropdown.getComboBox().setSelectedId (id, juce::sendNotificationSync);
        vimbrel::test::pumpMessages (5);
        EXPECT_EQ (MatrixParameters (processor).destinationIndex (1, 1), id - 1) << text;
    }
}

TEST (RoutingRows, DepthsAHostSendsNotFiniteShowAsNothingAnywhere)
{
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    // Slot 1's depth becomes NaN and slot 2 target 3's depth becomes infinity. Slot 3 keeps a
    // finite but tiny depth of 0.0000001.
    writeMatrix (tree, { "5 | 1:0.5", "5 | 1:1 2:-1", "5 | 1:0.0000001" });
    tree.getParameter ("mod1Target1Depth")->setValue (std::numeric_limits<float>::quiet_NaN());
    tree.getParameter ("mod2Target3Depth")->setValue (std::numeric_limits<float>::infinity());
    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE (n);
        RoutingRow row (tree, n);
        EXPECT_TRUE (std::isfinite (row.getDepthBar().getValue()));
        // Whatever the host sent, the bar holds a finite value within −1..1, and the inspector's
        // depth text shows neither "nan" nor "inf".
        EXPECT_LE (std::abs (row.getDepthBar().getValue()), 1.0f);
        ui::widgets::MatrixSlotInspector inspector (tree);
        inspector.setSlot (n);
        inspector.setSize (600, 120);
        EXPECT_FALSE (inspector.texts().depth.containsIgnoreCase ("nan")) << inspector.texts().depth;
        EXPECT_FALSE (inspector.texts().depth.containsIgnoreCase ("inf")) << inspector.texts().depth;
        vimbrel::test::snapshot (row);
        vimbrel::test::snapshot (inspector);
    }
    // Slot 1 has a source and a destination, but its NaN depth leaves it partial.
    EXPECT_EQ (RoutingRow::routeState (tree, 1), 1) << "a depth that is not a number counts as none";
}

TEST (MatrixPageLayout, ColumnsShareTheGridAndTheDepthColumnKeepsRoomForItsBar)
{
    // At 636 px, the columns sit inside 16 px insets, with the slot number at x 16 and the clear
    // column ending at 636 − 16 = 620. Each column starts at or after the previous one's right
    // edge.
    const auto c = MatrixPage::columnBounds ({ 0, 0, 636, 88 });
    EXPECT_EQ (c[MatrixPage::slotNumber].getX(), 16);
    EXPECT_GE (c[MatrixPage::destination].getWidth(), 104) << "the destination keeps its width";
    EXPECT_EQ (c[MatrixPage::slotNumber].getWidth(), 32);
    EXPECT_EQ (c[MatrixPage::clear].getRight(), 620);
    EXPECT_EQ (c[MatrixPage::clear].getWidth(), 44);
    EXPECT_GE (c[MatrixPage::depth].getWidth(), 114) << "a row of half the page gives its depth bar a track of 70 px or more";
    for (int i = 0; i + 1 < MatrixPage::columnCount; ++i)
        EXPECT_LE (c[(size_t) i].getRight(), c[(size_t) i + 1].getX()) << i;
    const auto wide = MatrixPage::columnBounds ({ 0, 0, 1400, 88 });
    EXPECT_EQ (wide[MatrixPage::source].getWidth(), 96);
    EXPECT_EQ (wide[MatrixPage::destination].getWidth(), 148);
    EXPECT_EQ (wide[MatrixPage::mode].getWidth(), 152);
    EXPECT_EQ (wide[MatrixPage::curve].getWidth(), 88);
    // At 1400 px, every column but depth keeps a fixed width. Depth takes what the two 16 px
    // insets and the other columns with their gaps (602 px) leave: 1400 − 32 − 602 = 766.
    EXPECT_EQ (wide[MatrixPage::depth].getWidth(), 1400 - 32 - 602);
    // Any width up to the 32 px of insets gives every column zero width; above that, no column is
    // negative.
    for (const int w : { 32, 20, 0 })
        for (const auto& r : MatrixPage::columnBounds ({ 0, 0, w, 88 }))
            EXPECT_EQ (r.getWidth(), 0) << w;
    for (const int w : { 33, 100, 200, 400 })
        for (const auto& r : MatrixPage::columnBounds ({ 0, 0, w, 88 }))
            EXPECT_GE (r.getWidth(), 0) << w;

    // Route and routes follow each count. The partial clause appears only when the partial count
    // is above 0.
    const std::tuple<int, int, const char*> texts[] { { 0, 0, "0 ACTIVE ROUTES" }, { 1, 0, "1 ACTIVE ROUTE" },
                                                      { 1, 2, "1 ACTIVE ROUTE, 2 PARTIAL ROUTES" }, { 0, 1, "0 ACTIVE ROUTES, 1 PARTIAL ROUTE" },
                                                      { 8, 0, "8 ACTIVE ROUTES" } };
    for (const auto& [k, j, text] : texts)
        EXPECT_EQ (MatrixPage::statusText (k, j), juce::String (text));
}

// Puts a MatrixPage over the processor on a 1284 × 688 stage. The desktop window is created only
// by show(), for the tests that click or move the pointer.
class MatrixPageCase : public test::EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        page = std::make_unique<MatrixPage> (processor);
        page->setBounds (0, 0, 1284, 688);
        stage.setSize (1284, 688);
        stage.addAndMakeVisible (*page);
    }
    // The window goes before the page it shows, and the page before EditorCase tears down, since
    // the page was built over the processor.
    void TearDown() override
    {
        window.reset();
        page.reset();
        EditorCase::TearDown();
    }
    void show() { window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1284, 688)); }
    // Converts a child's bounds to stage coordinates; the window sits at (0, 0) at the stage's
    // size, so these are also window coordinates.
    juce::Point<float> centreOf (juce::Component& c) { return stage.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<MatrixPage> page;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (MatrixPageCase, HeaderEmptyStateAndInspectorFollowTheMatrix)
{
    struct Case
    {
        std::vector<const char*> matrix;
        const char* status;
        bool empty;
        const char* route;
    };
    // Counts are per target: "5 | 1:0.5 14:-0.3 16:0.35" gives three active routes, and "0 | 2:0.1
    // - 4:0.2" gives two partial ones. Slot 1 target 1 stays the inspected route, so its route
    // text follows slot 1 alone.
    const Case cases[] {
        { { "1 | 3:0.5" }, "1 ACTIVE ROUTE", false, "VELOCITY -> AMP \xc2\xb7 GAIN" },
        { {}, "0 ACTIVE ROUTES", true, "NO ROUTE SELECTED" },
        { { "5 |" }, "0 ACTIVE ROUTES, 1 PARTIAL ROUTE", false, "INCOMPLETE ROUTE" },
        { { "5 | 1:0.5", "0 | 2:0.1", "7 |" }, "1 ACTIVE ROUTE, 2 PARTIAL ROUTES", false, "LFO 1 -> FILTER \xc2\xb7 CUTOFF" },
        { { "5 | 1:0.5 14:-0.3 16:0.35", "0 | 2:0.1 - 4:0.2" }, "3 ACTIVE ROUTES, 2 PARTIAL ROUTES", false, "LFO 1 -> FILTER \xc2\xb7 CUTOFF" },
    };
    for (const auto& c : cases)
    {
        writeMatrix (tree, c.matrix);
        // The header updates asynchronously, so the test waits until the expected status appears.
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return page->getHeader().getStatus() == c.status; })) << c.status;
        EXPECT_EQ (page->getEmptyState().isVisible(), c.empty);
        EXPECT_EQ (page->getInspector().isVisible(), ! c.empty);
        EXPECT_EQ (page->getInspector().texts().route, juce::String (juce::CharPointer_UTF8 (c.route)));
        EXPECT_EQ (page->getInspector().texts().title, "SLOT 01 - TARGET 1");
    }
    bool shown = false;
    page->onShowMe = [&] { shown = true; };
    // The empty state's action calls the page's onShowMe.
    page->getEmptyState().onAction();
    EXPECT_TRUE (shown);
}

TEST_F (MatrixPageCase, ClicksFocusRevealAndHoverSelectAndPulseThroughTheRegistry)
{
    // Slot 1 routes to destination 1 and slot 6 to destination 14. The two knobs are wired to
    // exactly these destinations, so hover and reveal can be traced to one knob each.
    writeMatrix (tree, { "5 | 1:0.5", "0 |", "0 |", "0 |", "0 |", "8 | 14:0.3" });
    settle();
    vimbrel::widgets::Knob cutoff, reso;
    wireKnob (cutoff, processor, "filterCutoff", 1);
    wireKnob (reso, processor, "filterReso", 14);
    show();
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);

    // A click on the row's own surface selects slot 3, and the selection reaches the row and the
    // inspector.
    window->click (centreOf (page->getRow (3)).translated (-280.0f, 30.0f)); // the row's own surface
    EXPECT_EQ (page->getSelectedSlot(), 3);
    EXPECT_TRUE (page->getRow (3).isSelected());
    EXPECT_EQ (page->getInspector().getSlot(), 3);

    page->getRow (4).getDestinationDropdown().getComboBox().grabKeyboardFocus();
    settle(); // focus changes reach their listeners asynchronously
    EXPECT_EQ (page->getSelectedSlot(), 4);

    registry.revealDestination (14);
    // Destination 14 is routed only in slot 6, so revealing it selects that slot.
    EXPECT_EQ (page->getSelectedSlot(), 6);
    registry.revealDestination (2); // routed nowhere: the selection stays
    EXPECT_EQ (page->getSelectedSlot(), 6);

    // Two moves: the first enters row 1 and the second moves within it. Row 1 routes to
    // destination 1, so only the cutoff knob pulses.
    window->moveTo (centreOf (page->getRow (1)));
    window->moveTo (centreOf (page->getRow (1)).translated (3.0f, 0.0f));
    EXPECT_TRUE (cutoff.isPulseActive());
    EXPECT_FALSE (reso.isPulseActive());
    EXPECT_TRUE (page->getRow (1).isHovered());
}

TEST_F (MatrixPageCase, EveryUserPathIsBalancedGesturesAndAPickedDestinationGetsADepth)
{
    writeMatrix (tree, {});
    settle();
    show();
    MatrixRecorder recorder (processor);
    // Slot 2 starts empty, and every write below goes through its row as the user makes it.
    // MatrixRecorder logs each parameter write in order.
    auto& row = page->getRow (2);

    // Source menu: LFO 1.
    row.applySourceMenuResult (1 + ModSource::lfo1);
    row.applySourceMenuResult (1 + ModSource::lfo1); // the same again writes nothing
    EXPECT_EQ (recorder.writes(), "mod2Source=5");
    // Destination pick as the user makes it: the route becomes complete at 0.35.
    row.getDestinationDropdown().getComboBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (recorder.writes(), "mod2Source=5 mod2Target1Dest=1 mod2Target1Depth=0.35");
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return row.isComplete(); }));
    EXPECT_TRUE (row.getDepthBar().isVisible());
    EXPECT_NEAR (row.getDepthBar().getValue(), 0.35f, 1e-4f);
    // A host changing the destination of a silent target writes no depth.
    recorder.clear();
    test::setPlain (tree, "mod3Target1Dest", 2.0f);
    settle();
    EXPECT_EQ (recorder.writes(), "mod3Target1Dest=2");

    // Depth bar dragged left of centre: a negative depth, stored as the bar shows it.
    recorder.clear();
    auto& bar = row.getDepthBar();
    const auto barArea = stage.getLocalArea (&bar, bar.getLocalBounds()).toFloat();
    // Drags from the bar's centre to 4 px from its left end. The depth goes below −0.35, and the
    // bar follows once the change arrives.
    window->drag (barArea.getCentre(), { barArea.getX() + 4.0f, barArea.getCentreY() });
    const float dragged = ui::parameterValue (tree, "mod2Target1Depth");
    EXPECT_LT (dragged, -0.35f);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return std::abs (row.getDepthBar().getValue() - dragged) < 1e-4f; }));

    // Segmented controls.
    auto* mode = row.getModeControl();
    // Clicking mode cell 3 and curve cell 1 stores the cell indices, 3 and 1. unbalanced() is
    // empty when every gesture begun was ended.
    window->click (centreOf (mode->getCell (3)));
    auto* curve = row.getCurveControl();
    window->click (centreOf (curve->getCell (1)));
    settle();
    EXPECT_EQ (ui::parameterValue (tree, "matrix2Mode"), 3.0f);
    EXPECT_EQ (ui::parameterValue (tree, "matrix2Curve"), 1.0f);
    EXPECT_EQ (recorder.unbalanced(), "");

    // Clear slot: one undo step brings the whole slot back.
    test::setPlain (tree, "mod2Target4Dest", 9.0f);
    test::setPlain (tree, "mod2Target4Depth", -0.2f);
    // Opens a new transaction, so the clear is one undo step of its own and the single undo()
    // below restores source, destination, mode and target 4's depth together.
    processor.getUndoManager().beginNewTransaction();
    recorder.clear();
    window->click (centreOf (row.getClearButton()));
    settle();
    EXPECT_EQ (recorder.unbalanced(), "");
    EXPECT_EQ (RoutingRow::routeState (tree, 2), 0);
    EXPECT_FALSE (RoutingRow::hasContent (tree, 2));
    EXPECT_EQ (ui::parameterValue (tree, "matrix2Mode"), 0.0f);
    // The clear reaches the slot's last target as well, through a gesture on its depth.
    EXPECT_TRUE (recorder.gesturesOf ("mod2Target8Depth").startsWith ("B V E"));
    ASSERT_TRUE (processor.getUndoManager().undo());
    EXPECT_EQ (ui::parameterValue (tree, "mod2Source"), 5.0f);
    EXPECT_EQ (ui::parameterValue (tree, "mod2Target1Dest"), 1.0f);
    EXPECT_EQ (ui::parameterValue (tree, "matrix2Mode"), 3.0f);
    EXPECT_NEAR (ui::parameterValue (tree, "mod2Target4Depth"), -0.2f, 1e-4f);
}

// The destination list narrows as the user types, by keyboard alone and by mouse: each typed word
// begins a word of the card or caption; Backspace widens, Return picks the first match, a list
// with no match stays open, Escape closes and leaves the route, focus goes back to the box.
TEST_F (MatrixPageCase, TheDestinationListNarrowsAsTheUserTypesAndReturnPicksTheFirstMatch)
{
    writeMatrix (tree, { "5 | 14:0.5" });
    settle();
    show();
    auto& row = page->getRow (1);
    auto& dropdown = row.getDestinationDropdown();
    auto& box = dropdown.getComboBox();
    // Focuses the box and presses Return, waits until the filter menu exists, then returns it
    // (null if it never opened).
    const auto openByKeyboard = [&] {
        box.grabKeyboardFocus();
        window->key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return dropdown.getOpenFilterMenu() != nullptr; }));
        return dropdown.getOpenFilterMenu();
    };
    // Shown ids are combo ids, so each name is looked up at id − 1.
    const auto shownNames = [&] (vimbrel::widgets::FilterMenu& list) {
        juce::StringArray names;
        for (const int id : list.getShownIds())
            names.add (destinationName (id - 1));
        return names.joinIntoString ("|");
    };

    auto* list = openByKeyboard();
    ASSERT_NE (list, nullptr);
    EXPECT_TRUE (list->hasKeyboardFocus (false));
    // Before typing, all 59 ids are shown and the highlight is 15, the current destination 14 + 1.
    // The open list must also lie within the stage.
    EXPECT_EQ (list->getShownIds().size(), 59u) << "OFF and every destination before typing";
    EXPECT_EQ (list->getHighlightedId(), 15) << "the current destination";
    EXPECT_TRUE (stage.getLocalBounds().contains (stage.getLocalArea (list->getParentComponent(), list->getBounds()))) << stage.getLocalArea (list->getParentComponent(), list->getBounds()).toString() << " box " << stage.getLocalArea (&box, box.getLocalBounds()).toString();

    struct Step
    {
        const char* keys; // typed; '\b' is Backspace
        const char* shown;
    };
    // "cut" leaves one match. Three Backspaces restore all 59. "osc 2 " leaves the nine OSC 2
    // destinations, and "p" narrows them to PW. The filter ends as "osc 2 p".
    const Step steps[] {
        { "cut", "FILTER \xc2\xb7 CUTOFF" },
        { "\b\b\b", nullptr }, // all again
        { "osc 2 ", "OSC 2 \xc2\xb7 SHAPE|OSC 2 \xc2\xb7 LEVEL|OSC 2 \xc2\xb7 PW|OSC 2 \xc2\xb7 A|OSC 2 \xc2\xb7 D|OSC 2 \xc2\xb7 S|OSC 2 \xc2\xb7 R|"
                    "OSC 2 \xc2\xb7 SEMI|OSC 2 \xc2\xb7 FINE" },
        { "p", "OSC 2 \xc2\xb7 PW" },
    };
    for (const auto& step : steps)
    {
        for (const char* k = step.keys; *k != 0; ++k)
            window->key (*k == '\b' ? juce::KeyPress (juce::KeyPress::backspaceKey) : juce::KeyPress (*k, {}, (juce::juce_wchar) *k));
        // Typing narrows the same open list object and never reopens it.
        ASSERT_EQ (dropdown.getOpenFilterMenu(), list) << step.keys;
        if (step.shown == nullptr)
            EXPECT_EQ (list->getShownIds().size(), 59u);
        else
            EXPECT_EQ (shownNames (*list), juce::String (juce::CharPointer_UTF8 (step.shown))) << step.keys;
    }
    EXPECT_EQ (list->getFilter(), "osc 2 p");
    // Tab stays in the open list.
    window->key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (dropdown.getOpenFilterMenu(), list);
    // Return picks the first, and only, match: destination 22. The depth stays 0.5, and focus and
    // text return to the box.
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (dropdown.getOpenFilterMenu(), nullptr);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ui::parameterValue (tree, "mod1Target1Dest") == 22.0f; }));
    EXPECT_NEAR (ui::parameterValue (tree, "mod1Target1Depth"), 0.5f, 1e-4f) << "the route keeps its depth";
    EXPECT_TRUE (box.hasKeyboardFocus (false));
    EXPECT_EQ (box.getText(), destinationName (22));

    // Down after typing moves through the matches; no match: Return does nothing, Escape closes.
    list = openByKeyboard();
    ASSERT_NE (list, nullptr);
    window->type ("amp");
    // Typing "amp" highlights id 4, destination 3, and Down moves to the next match, id 44.
    EXPECT_EQ (list->getHighlightedId(), 4) << "AMP \xc2\xb7 GAIN, the first match";
    window->key (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (list->getHighlightedId(), 44) << "AMP \xc2\xb7 A";
    // "zz" is added to the filter and leaves nothing shown. Return then does nothing; only Escape
    // closes, and the route stays at 22.
    window->type ("zz");
    EXPECT_TRUE (list->getShownIds().empty());
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (dropdown.getOpenFilterMenu(), list);
    window->key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (dropdown.getOpenFilterMenu(), nullptr);
    settle();
    EXPECT_EQ (ui::parameterValue (tree, "mod1Target1Dest"), 22.0f);

    // By mouse: a click opens it, typing narrows it, a click on a match picks it; a click outside
    // closes it and changes nothing.
    const auto boxCentre = centreOf (box);
    window->click (boxCentre);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return dropdown.getOpenFilterMenu() != nullptr; }));
    list = dropdown.getOpenFilterMenu();
    window->type ("reso");
    // "reso" leaves only id 15, destination 14. The click at the list's lower left picks it, as
    // the wait for destination 14 confirms.
    ASSERT_EQ (list->getShownIds(), std::vector<int> { 15 });
    window->click (stage.getLocalArea (list, list->getLocalBounds()).toFloat().getBottomLeft().translated (24.0f, -12.0f));
    EXPECT_EQ (dropdown.getOpenFilterMenu(), nullptr);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ui::parameterValue (tree, "mod1Target1Dest") == 14.0f; }));
    window->click (boxCentre);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return dropdown.getOpenFilterMenu() != nullptr; }));
    // (5, 680) lies outside the list, so the click only closes it and the destination stays 14.
    window->click ({ 5.0f, 680.0f });
    EXPECT_EQ (dropdown.getOpenFilterMenu(), nullptr);
    settle();
    EXPECT_EQ (ui::parameterValue (tree, "mod1Target1Dest"), 14.0f);
}

TEST_F (MatrixPageCase, SourceChipMenuListsDestinationsAndRoutesOrEntersRoutingMode)
{
    writeMatrix (tree, {});
    // Three controls in registry order: a titled knob, an untitled knob and a scrub field. The
    // untitled knob's label is the one built for its destination.
    vimbrel::widgets::Knob cutoff, untitled;
    vimbrel::widgets::ScrubField field;
    cutoff.setTitle ("Cutoff");
    field.setTitle ("Resonance");
    wireKnob (cutoff, processor, "filterCutoff", 1);
    wireKnob (untitled, processor, "drive", 2);
    wireScrubField (field, processor, "filterReso", 14);
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    const auto destinations = collectDestinations (registry);
    ASSERT_EQ (destinations.size(), 3u);
    EXPECT_EQ (destinations[1].label, juce::String (juce::CharPointer_UTF8 ("DRIVE \xc2\xb7 AMOUNT")));
    // The menu has a title item with id 0, the routing-mode item 199 and a separator. Then comes
    // one item per destination, 200 + its index.
    const auto menu = buildSourceAssignmentMenu (destinations, ModSource::velocity, "Velocity");
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().isSeparator ? "---" : juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items.joinIntoString (" | "),
               juce::String (juce::CharPointer_UTF8 ("0 Assign Velocity | 199 Routing mode - click destinations to set depth | --- | "
                                                     "200 FILTER \xc2\xb7 CUTOFF | 201 DRIVE \xc2\xb7 AMOUNT | 202 FILTER \xc2\xb7 RESO")));
    // With no destinations the menu is empty. For source 0 the routing-mode item is left out.
    EXPECT_EQ (buildSourceAssignmentMenu ({}, 1, "Velocity").getNumItems(), 0);
    EXPECT_EQ (buildSourceAssignmentMenu (destinations, 0, "Odd").getNumItems(), 4) << "no routing mode for an unknown source";

    MatrixRecorder recorder (processor);
    // 202 is destinations[2], the field wired to destination 14. The matrix is empty, so slot 1
    // takes the route, with velocity as source and the default depth 0.35.
    applySourceAssignment (processor, ModSource::velocity, destinations, 202);
    EXPECT_EQ (recorder.writes(), "mod1Source=1 mod1Target1Dest=14 mod1Target1Depth=0.35");
    // The routing-mode item makes velocity the registry's active source and puts wired controls
    // into routing display. It is exited so the mode does not outlast this step.
    applySourceAssignment (processor, ModSource::velocity, destinations, kRoutingModeItem);
    EXPECT_EQ (registry.getActiveSource(), ModSource::velocity);
    EXPECT_TRUE (cutoff.isRoutingActive());
    registry.exitRoutingMode();

    // The footer's chips are product chips over this tree: a drag lights every destination.
    ui::widgets::SourceChip chip ("lfo1", "LFO 1");
    chip.setValueTreeState (&tree);
    stage.addAndMakeVisible (chip);
    chip.setBounds (10, 600, 156, 44);
    show();
    // The drag is left unreleased so the chip still reports dragging. Highlights are cleared
    // before the pointer is released.
    window->drag ({ 60.0f, 622.0f }, { 400.0f, 300.0f }, {}, 8, false);
    EXPECT_TRUE (chip.isDragging());
    registry.clearDropHighlights();
    window->release ({ 400.0f, 300.0f });
}
} // namespace
