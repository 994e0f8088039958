// What a player reads about modulation is what is stored: signed depths through every editing
// path, a message naming the reason when a route cannot be made (and nothing else changed), one
// name per destination wherever one is named (card and caption), and knob tooltips that follow the routes.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/Editor.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationAmounts.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/matrix/RoutingMode.h"
#include "processor/Vocabularies.h"
#include "ui/ParameterValues.h"
#include "ui/browser/PresetDigest.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "ui/widgets/perform/MacroPerformanceCard.h"
#include "ui/widgets/perform/MacroRow.h"
#include "vimbrel/widgets/ModulationTarget.h"
#include "vimbrel/widgets/ScrubField.h"
#include "vimbrel/widgets/Toast.h"
#include "widgets/support/WidgetStage.h"

#include <set>

namespace modulation_trust_test
{
using namespace selvane;
using namespace selvane::ui::matrix;
using selvane::test::MatrixRecorder;
using selvane::test::writeMatrix;
using vimbrel::widgets::Knob;

// Source index 5 and destination index 1, the same numbers that matrix texts like "5 | 1:0.35"
// use.
constexpr int kLfo1 = 5, kCutoff = 1;
// The separator that expected labels and tooltips put between a name's parts.
const juce::String kDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Returns the first menu item whose custom component is a depth slider, or nullptr when the menu
// has none.
vimbrel::widgets::DepthSliderItem* firstDepthSlider (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* item = dynamic_cast<vimbrel::widgets::DepthSliderItem*> (it.getItem().customComponent.get()))
            return item;
    return nullptr;
}

class Trust : public test::EditorCase
{
protected:
    // Lays out the matrix page, macro row, knob and scrub field in separate areas of a 1700x1000
    // stage, so a click at a stage coordinate reaches one widget. The knob and field are both
    // wired to "filterCutoff" as destination kCutoff. Refusal messages are collected in
    // `messages`.
    void SetUp() override
    {
        EditorCase::SetUp();
        page = std::make_unique<ui::widgets::MatrixPage> (processor);
        page->setBounds (0, 0, 1284, 688);
        macroRow = std::make_unique<ui::widgets::MacroRow> (processor, 0);
        macroRow->setBounds (0, 720, 704, 60);
        stage.setSize (1700, 1000);
        stage.addAndMakeVisible (*page);
        stage.addAndMakeVisible (*macroRow);
        stage.addAndMakeVisible (knob);
        knob.setTopLeftPosition (1400, 420);
        wireKnob (knob, processor, "filterCutoff", kCutoff);
        stage.addAndMakeVisible (field);
        field.setBounds (1400, 560, 96, 22);
        wireScrubField (field, processor, "filterCutoff", kCutoff);
        ModulationTargetRegistry::instanceFor (&processor).onRouteRefused = [this] (const juce::String& text) { messages.add (text); };
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1700, 1000));
    }
    void TearDown() override
    {
        // The hook went to the registry serving the processor at set-up: the shared one unless an
        // editor was open then. A test that opens an editor makes that one's the registry found
        // here, so the shared one is cleared too: its hook would outlive this fixture and write
        // into it from a later test's drop.
        ModulationTargetRegistry::instanceFor (&processor).onRouteRefused = nullptr;
        ModulationTargetRegistry::fallback().onRouteRefused = nullptr;
        // Leaves routing mode before the widgets are destroyed, so a test that ends inside it does
        // not carry it into the next test.
        exitRoutingMode (processor);
        // The window wraps the stage, so it goes before the widgets that the stage shows.
        window.reset();
        macroRow.reset();
        page.reset();
        EditorCase::TearDown();
    }
    // Maps a widget's bounds into stage coordinates, which the window's click and drag take.
    juce::Rectangle<float> areaOf (juce::Component& c) { return stage.getLocalArea (&c, c.getLocalBounds()).toFloat(); }
    // A click on a bipolar bar where it reads `depth`.
    void clickBar (vimbrel::widgets::BipolarBar& bar, float depth)
    {
        // x = left + half × (1 + depth): -1 lands on the left edge and 0 on the track's centre.
        // With a 184 px track, 0.35 lands 124.2 px in. Clamping keeps a depth of 1 one pixel
        // inside the bar.
        const auto a = areaOf (bar);
        const float half = (float) bar.getTrackWidth() * 0.5f;
        window->click ({ juce::jmin (a.getX() + half * (1.0f + depth), a.getRight() - 1.0f), a.getCentreY() });
    }
    // A vertical drag from the knob's face by what takes a depth from `from` to `to` (1 px = 0.01).
    void dragKnob (float from, float to, juce::ModifierKeys mods)
    {
        // Starts 48 px right of and 24 px below the knob's top-left. Going from 0.35 to -0.3 drags
        // round(65) = 65 px down; a negative dy (upward) raises the depth.
        const auto c = areaOf (knob).getTopLeft().translated (48.0f, 24.0f);
        window->drag (c, c.translated (0.0f, std::round ((from - to) * 100.0f)), mods, 8);
    }

    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<ui::widgets::MatrixPage> page;
    std::unique_ptr<ui::widgets::MacroRow> macroRow;
    Knob knob;
    vimbrel::widgets::ScrubField field;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
    juce::StringArray messages;
};

TEST_F (Trust, EveryDepthEditorStoresTheSignedDepthItShows)
{
    struct Path
    {
        const char* name;
        const char* parameter;
        // Sets the depth through the path; gives the depth the path shows afterwards.
        std::function<float (float)> edit;
    };
    // Each path edits the same route, LFO 1 to cutoff (or macro 1's first target), starting from
    // depth 0.35.
    const Path paths[] {
        { "knob menu slider", "mod1Target1Depth",
          [this] (float d) {
              // The slider belongs to the menu, so it is shown on the stage only for the click and
              // removed afterwards. The click x is 1408 + 92 × (1 + d), which puts -1 at 1408, 0
              // at 1500 and 1 at 1592. Returning 99, outside -1..1, makes the checks fail when no
              // slider is found.
              const auto menu = knob.buildContextMenu();
              auto* slider = firstDepthSlider (menu);
              if (slider == nullptr)
                  return 99.0f;
              stage.addAndMakeVisible (*slider);
              slider->setBounds (1400, 900, 200, 24);
              window->click ({ 1400.0f + 8.0f + (d + 1.0f) * 92.0f, 912.0f });
              const float shown = slider->getDepth();
              stage.removeChildComponent (slider);
              return shown;
          } },
        { "Ctrl-drag on the knob", "mod1Target1Depth",
          [this] (float d) {
              // Ctrl-drag with no routing mode: the shown depth is read back from the cutoff's
              // first modulation overlay.
              dragKnob (0.35f, d, juce::ModifierKeys::commandModifier);
              return modulationOverlays (processor, kCutoff).front().amount;
          } },
        { "routing mode", "mod1Target1Depth",
          [this] (float d) {
              // In routing mode for LFO 1, a plain drag with no modifiers edits that source's
              // route.
              enterRoutingMode (processor, kLfo1);
              dragKnob (0.35f, d, {});
              exitRoutingMode (processor);
              return modulationOverlays (processor, kCutoff).front().amount;
          } },
        { "routing row", "mod1Target1Depth",
          [this] (float d) {
              auto& bar = page->getRow (1).getDepthBar();
              clickBar (bar, d);
              // Pumping lets the row's bar pick up the parameter change before its value is read.
              vimbrel::test::pumpMessages (20);
              return bar.getValue();
          } },
        { "inspector", "mod1Target1Depth",
          [this] (float d) {
              // Selecting slot 1, target 1 fills the inspector, whose first line then holds that
              // route's depth bar.
              page->selectRoute (1, 1);
              auto& bar = page->getInspector().getLine (1).getDepthBar();
              clickBar (bar, d);
              vimbrel::test::pumpMessages (20);
              return bar.getValue();
          } },
        { "macro target bar", "macro1Target1Depth",
          [this] (float d) {
              // This path edits the macro's own depth parameter, not a matrix slot.
              auto& bar = macroRow->getDepthBar (0);
              clickBar (bar, d);
              vimbrel::test::pumpMessages (20);
              return bar.getValue();
          } },
    };
    for (const auto& path : paths)
        for (const float d : { -1.0f, -0.64f, -0.3f, 0.0f, 0.35f, 1.0f })
        {
            SCOPED_TRACE (juce::String (path.name) + " to " + juce::String (d));
            // Each run resets the route and the macro target to 0.35, then publishes and pumps, so
            // every editor starts out showing the same state.
            writeMatrix (tree, { "5 | 1:0.35" });
            test::setPlain (tree, "macro1Target1Dest", (float) kCutoff);
            test::setPlain (tree, "macro1Target1Depth", 0.35f);
            ui::matrix::publishModulationAmounts (processor);
            vimbrel::test::pumpMessages (30);
            const float shown = path.edit (d);
            const float stored = ui::parameterValue (tree, path.parameter);
            // The stored depth may differ from the request by pixel rounding, but what the editor
            // shows has to match what is stored, sign included.
            EXPECT_NEAR (stored, d, 0.04f);
            EXPECT_NEAR (shown, stored, 0.006f);
        }
}

TEST_F (Trust, ARouteThatCannotBeMadeSaysWhyAndChangesNothing)
{
    // Eight slots with source 9 and every target in use, so no slot holds LFO 1 or is unused. In
    // lfoSlotFull, slot 1 holds LFO 1 but is full, which gives a different message.
    std::vector<const char*> full (8, test::kFullSlot);
    std::vector<const char*> lfoSlotFull (8, test::kFullSlot);
    lfoSlotFull[0] = "5 | 2:0.5 4:0.5 5:0.5 6:0.5 8:0.5 9:0.5 10:0.5 11:0.5";
    struct Case
    {
        const char* name;
        std::vector<const char*> matrix;
        juce::String message;
    };
    const Case cases[] {
        { "every slot used by another source", full, "Matrix full: clear a slot to route LFO 1" },
        { "the source's slot full and no slot free", lfoSlotFull, "Matrix full: no free target or slot for LFO 1" },
        { "already routed", { "5 | 1:0.5" }, "LFO 1 already modulates FILTER" + kDot + "CUTOFF (slot 01)" },
    };
    struct Way
    {
        const char* name;
        std::function<void()> make;
    };
    const Way ways[] {
        { "drop", [this] { knob.itemDropped ({ juce::var ("lfo1"), nullptr, {} }); } },
        { "drop on a scrub field", [this] { field.itemDropped ({ juce::var ("lfo1"), nullptr, {} }); } },
        { "modulate from", [this] { knob.makeMenuResultHandler() (vimbrel::widgets::modulation::item::modulateFromFirst + kLfo1 - 1); } },
        { "chip menu",
          [this] {
              const auto destinations = collectDestinations (ModulationTargetRegistry::instanceFor (&processor));
              applySourceAssignment (processor, kLfo1, destinations, kFirstDestinationItem);
          } },
    };
    for (const auto& c : cases)
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + way.name);
            writeMatrix (tree, c.matrix);
            messages.clear();
            juce::Component source;
            // Hover comes before the attempt: while the drag is over them, neither widget may look
            // ready to accept it, though the field still shows hover.
            knob.itemDragEnter ({ "lfo1", &source, {} });
            field.itemDragEnter ({ "lfo1", &source, {} });
            EXPECT_FALSE (knob.isDropAccepting()) << "the knob must not look ready";
            EXPECT_TRUE (field.isDropHover());
            EXPECT_FALSE (field.isDropAccepting()) << "the scrub field must not look ready";
            knob.itemDragExit ({ "lfo1", &source, {} });
            field.itemDragExit ({ "lfo1", &source, {} });
            // Built after writeMatrix, so the log holds only what the attempt writes, which has to
            // be nothing.
            MatrixRecorder recorder (processor);
            way.make();
            vimbrel::test::pumpMessages (20);
            EXPECT_EQ (messages.joinIntoString ("|"), c.message);
            EXPECT_EQ (recorder.writes(), "");
            EXPECT_FALSE (knob.isPulseActive());
            EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "a refused drop opens no menu";
        }

    // Routing mode cannot make the route in a full matrix: one message for the drag, no write.
    writeMatrix (tree, full);
    messages.clear();
    MatrixRecorder recorder (processor);
    enterRoutingMode (processor, kLfo1);
    // A 40 px upward drag; it has to produce exactly one message for the whole drag.
    dragKnob (0.0f, 0.4f, {});
    EXPECT_EQ (messages.joinIntoString ("|"), "Matrix full: clear a slot to route LFO 1");
    EXPECT_EQ (recorder.writes(), "");

    // A drop that will route: the knob and the field look ready, and there is no message.
    writeMatrix (tree, {});
    messages.clear();
    juce::Component source;
    field.itemDragEnter ({ "lfo1", &source, {} });
    EXPECT_TRUE (field.isDropAccepting());
    field.itemDragExit ({ "lfo1", &source, {} });
    knob.itemDragEnter ({ "lfo1", &source, {} });
    EXPECT_TRUE (knob.isDropAccepting());
    // The accepted drop ends with a check that no message was raised and that the route to cutoff
    // was made. Any open menu is dismissed first.
    knob.itemDropped ({ juce::var ("lfo1"), nullptr, {} });
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (ui::parameterValue (tree, "mod1Target1Dest"), (float) kCutoff);
}

TEST_F (Trust, TheEditorShowsTheReasonAsAToast)
{
    // The fixture's window is dropped so the opened editor is the shown UI. The editor's registry
    // then carries its own refusal hook in place of the fixture's.
    exitRoutingMode (processor);
    window.reset();
    auto& opened = openEditor();
    writeMatrix (tree, std::vector<const char*> (8, test::kFullSlot));
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    ASSERT_TRUE (registry.onRouteRefused != nullptr);
    auto knobs = registry.liveKnobs (kCutoff);
    ASSERT_FALSE (knobs.empty());
    // A knob the editor registered for cutoff gets a refused drop; the reason has to appear as a
    // Toast child of the editor's content.
    knobs.front()->itemDropped ({ juce::var ("lfo1"), nullptr, {} });
    juce::StringArray shown;
    for (auto* child : opened.getContent().getChildren())
        if (auto* toast = dynamic_cast<vimbrel::widgets::Toast*> (child))
            shown.add (toast->getText());
    EXPECT_EQ (shown.joinIntoString ("|"), "Matrix full: clear a slot to route LFO 1");
}

TEST_F (Trust, EveryPlaceThatNamesADestinationUsesItsOwnCardAndCaptionName)
{
    window.reset();
    openEditor();
    std::set<juce::String> all;
    // Every destination from 1 up has to carry the separator and a name no other destination uses.
    // Index 0 reads "OFF", and indices outside the range read empty.
    for (int d = 1; d < kModDestinationChoices.size(); ++d)
    {
        EXPECT_TRUE (destinationName (d).contains (kDot)) << d;
        EXPECT_TRUE (all.insert (destinationName (d)).second) << "twice: " << destinationName (d);
    }
    EXPECT_EQ (destinationName (35), "OSC 1" + kDot + "A");
    EXPECT_EQ (destinationName (46), "AMP" + kDot + "R");
    EXPECT_EQ (destinationName (17), "LFO" + kDot + "RATE");
    EXPECT_EQ (destinationName (0), "OFF");
    EXPECT_EQ (destinationName (kModDestinationChoices.size()), "");
    EXPECT_EQ (destinationName (-1), "");

    // Each place a player reads a destination in, asked for every destination: what it shows,
    // empty where it does not offer that destination.
    const auto chipMenu = collectDestinations (ModulationTargetRegistry::instanceFor (&processor));
    ui::widgets::MacroPerformanceCard card (processor, 0);
    // Finds the item with ID d + 1. Destination d is looked up one above its index, since a JUCE
    // popup menu item cannot have ID 0.
    const auto menuItemText = [] (const juce::PopupMenu& menu, int id) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().text;
        return juce::String();
    };
    // Wraps parameter elements in a PRESET element and builds the digest with an empty catalogue
    // entry.
    const auto digestOf = [] (const juce::String& body) {
        presets::Catalogue::Entry entry;
        const auto xml = juce::parseXML ("<PRESET>" + body + "</PRESET>");
        return ui::views::buildPresetDigest (&entry, xml.get());
    };
    const auto param = [] (const juce::String& id, int value) { return "<PARAM id=\"" + id + "\" value=\"" + juce::String (value) + "\"/>"; };
    struct Place
    {
        const char* name;
        // The count of destinations that a place offers has to match exactly, so a place that
        // quietly drops a destination fails as well as one that misnames it.
        int named; // how many destinations it offers
        std::function<juce::String (int)> shown;
    };
    const Place places[] {
        { "chip menu", (int) chipMenu.size(),
          [&] (int d) {
              for (const auto& choice : chipMenu)
                  if (choice.destination == d)
                      return choice.label;
              return juce::String();
          } },
        { "routing row's destination list", 58,
          [&] (int d) { return page->getRow (1).getDestinationDropdown().getComboBox().getItemText (d); } },
        { "macro target button", 58,
          [&] (int d) {
              test::setPlain (tree, "macro1Target1Dest", (float) d);
              macroRow->refresh();
              return macroRow->getTargetButton (0).getButtonText();
          } },
        { "macro target menu", 54, [&] (int d) { return menuItemText (macroRow->buildDestinationMenu (0), d + 1); } },
        { "perform card", 58,
          [&] (int d) {
              test::setPlain (tree, "macro1Target1Dest", (float) d);
              card.refreshFromProcessor();
              return card.getShownDestination (0);
          } },
        { "preset digest's routes", 58,
          [&] (int d) {
              // A source-5 route at depth 0.5 to destination d; a place that makes no route for d
              // shows nothing.
              const auto digest = digestOf (param ("mod1Source", kLfo1) + param ("mod1Target1Dest", d) + "<PARAM id=\"mod1Target1Depth\" value=\"0.5\"/>");
              return digest.routes.empty() ? juce::String() : digest.routes.front().destinationLabel;
          } },
        { "preset digest's macros", 56,
          [&] (int d) {
              // Macros are stored by parameter ID, so d is looked up in the destination table. An
              // index with no row counts as not offered.
              for (const auto& row : kModDestinations)
                  if (row.index == d)
                      return digestOf ("<MACROS><MACRO index=\"0\" dest=\"" + juce::String (row.parameterId) + "\"/></MACROS>").macros[0].destinationLabel;
              return juce::String();
          } },
    };
    EXPECT_GE (chipMenu.size(), 40u);
    for (const auto& place : places)
    {
        int named = 0;
        // Each place's text for d has to be empty or exactly destinationName(d).
        for (int d = 1; d < kModDestinationChoices.size(); ++d)
            if (const auto text = place.shown (d); text.isNotEmpty())
            {
                ++named;
                EXPECT_EQ (text, destinationName (d)) << place.name << ", destination " << d;
            }
        EXPECT_EQ (named, place.named) << place.name;
    }
}

TEST_F (Trust, AKnobsTooltipFollowsRoutesAddedAndRemovedWhileAMacroHoldsIt)
{
    // The macro alone targets cutoff, so the knob counts as modulated but its tooltip stays the
    // plain one.
    writeMatrix (tree, {});
    test::setPlain (tree, "macro1Target1Dest", (float) kCutoff);
    test::setPlain (tree, "macro1Target1Depth", 0.5f);
    knob.setTooltip ("Filter cutoff");
    ui::matrix::publishModulationAmounts (processor);
    EXPECT_TRUE (knob.isModulated());
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff");

    const juce::String key = vimbrel::widgets::modulation::depthDragKeyName();
    // No publish or message pump follows, so the tooltip has to follow the parameter writes
    // directly. The new route has the default depth of 35%.
    assignRoute (MatrixParameters (processor), kLfo1, kCutoff);
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff\nModulating: LFO 1" + kDot + "+35%  -  " + key + "-drag to adjust, right-click for every route");
    test::setPlain (tree, "mod1Target1Depth", -0.3f);
    // Source 1 gets its own slot after LFO 1's, and the tooltip lists routes in that order, with
    // LFO 1 now at -30%.
    assignRoute (MatrixParameters (processor), 1, kCutoff);
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff\nModulating: LFO 1" + kDot + "-30%, Velocity" + kDot + "+35%  -  " + key
                                      + "-drag to adjust, right-click for every route");
    // The menu reaches both routes, each with its own slider showing its own signed depth.
    const auto menu = knob.buildContextMenu();
    std::vector<float> depths;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* item = dynamic_cast<vimbrel::widgets::DepthSliderItem*> (it.getItem().customComponent.get()))
            depths.push_back (item->getDepth());
    // One slider per route, in the tooltip's order, each showing its own depth.
    ASSERT_EQ (depths.size(), 2u);
    EXPECT_NEAR (depths[0], -0.3f, 1e-4f);
    EXPECT_NEAR (depths[1], 0.35f, 1e-4f);

    // With both routes removed, the tooltip returns to plain text even though the macro still
    // targets cutoff.
    removeModulationTo (MatrixParameters (processor), kCutoff);
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff");
}
// The route menu's title is the slider's own: it reads the depth the slider shows while it moves,
// in a row of its own over the track, so the handle never covers it.
TEST_F (Trust, TheRouteMenusTitleReadsItsSlidersDepthAsItMoves)
{
    // A section header carrying a percentage would go stale while the slider moves, so no header
    // may show one.
    writeMatrix (tree, { "5 | 1:0.35" });
    const auto menu = knob.buildContextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        EXPECT_FALSE (it.getItem().isSectionHeader && it.getItem().text.contains ("%")) << it.getItem().text;
    auto* slider = firstDepthSlider (menu);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getTitle(), "Modulating: LFO 1" + kDot + "+35%");

    stage.addAndMakeVisible (*slider);
    slider->setTopLeftPosition (0, 900);
    EXPECT_EQ (slider->getHeight(), 44) << "a title row over the track";
    // Same geometry as the click path: 8 px inset and 92 px per unit. The centre is at 100, so
    // -0.58 lands at 100 − 53.36 = 46.64. y = 934 is 34 px into the 44 px slider, on the track
    // below the title row.
    const float x = 8.0f + 92.0f * (1.0f - 0.58f);
    window->drag ({ 150.0f, 934.0f }, { x, 934.0f }, {}, 6);
    EXPECT_EQ (slider->getDepthText(), "-58%");
    EXPECT_EQ (slider->getTitle(), "Modulating: LFO 1" + kDot + "-58%");
    EXPECT_NEAR (MatrixParameters (processor).depth (1, 1), -0.58f, 0.006f);
    stage.removeChildComponent (slider);
}
} // namespace modulation_trust_test
