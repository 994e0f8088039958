// The Perform page over the processor's macros: every drag, pick and clear as balanced host
// gestures on the right parameters, what the macro rows write read back in real units, names that
// survive the poll while being typed, the page's buttons and layout, bad names and values, and
// the voice scope's prediction and live trace.
#include "EditorTestSupport.h"
#include "dsp/PdWave.h"
#include "processor/Vocabularies.h"
#include "support/AllocationCounter.h"
#include "support/GuiTestSupport.h"
#include "support/RegionRecorder.h"
#include "ui/ParameterValues.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/shell/EditorActions.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/widgets/perform/MacrosSlideOut.h"
#include "unit/PerformTestSupport.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "widgets/support/WidgetStage.h"

#include <cmath>
#include <limits>
#include <map>
#include <regex>

namespace
{
using namespace selvane;
using selvane::ui::widgets::MacroPerformanceCard;
using selvane::ui::widgets::MacroRow;
using selvane::ui::widgets::MacrosSlideOut;
using selvane::ui::widgets::VoiceScope;

// The macro parameters' host traffic: per parameter "B V E ...", and the values in real units.
class MacroRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    // Attaches to every ranged parameter whose ID starts with "macro" and keeps each one in
    // watched, so the destructor can detach from exactly those. A recorder is built after a case's
    // setup writes, so those writes never show up in its traffic.
    explicit MacroRecorder (juce::AudioProcessor& p) : processor (p)
    {
        // Parameters that are not RangedAudioParameter have no paramID to key on, so the cast
        // filters them out before the prefix test.
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID.startsWith ("macro"))
            {
                ranged->addListener (this);
                watched.push_back (ranged);
            }
    }
    // Each listener has to come off again before the recorder goes. Otherwise a parameter changed
    // later, in the next case or during teardown, would call into a destroyed object.
    ~MacroRecorder() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    // Gives a parameter's events in arrival order, joined by single spaces, for example "B V V E"
    // for one gesture with two value changes. An ID that never changed gives an empty string.
    juce::String gesturesOf (const juce::String& id) const
    {
        const auto it = gestures.find (id);
        return it == gestures.end() ? juce::String() : it->second.joinIntoString (" ");
    }
    // Lists only the IDs that had at least one event, in the map's sorted order. A path that
    // should touch one parameter must therefore produce a one-element list.
    juce::StringArray touched() const
    {
        juce::StringArray ids;
        for (const auto& entry : gestures)
            ids.add (entry.first);
        return ids;
    }
    // Empty when every parameter's traffic is whole gestures with no value outside one.
    juce::String unbalanced() const
    {
        // Accepts one or more groups, each a B, any number of V and an E. For example "B V E B E"
        // passes, while "V", "B V" (never ended) and "B B V E E" (nested begins) fail. The first
        // failing ID is returned with its traffic, so the test message shows what went wrong.
        static const std::regex whole ("^(B( V)* E)( B( V)* E)*$");
        for (const auto& [id, list] : gestures)
            if (! std::regex_match (list.joinIntoString (" ").toStdString(), whole))
                return id + ": " + list.joinIntoString (" ");
        return {};
    }
    void clear() { gestures.clear(); }

private:
    // Each value change, from any source, adds a V under the parameter's ID, whether or not a
    // gesture is open. That is how a write outside a gesture breaks the pattern in unbalanced().
    void parameterValueChanged (int index, float) override { gestures[idOf (index)].add ("V"); }
    // A gesture start adds B and a gesture end adds E. The order of B, V and E tokens is what
    // unbalanced() checks.
    void parameterGestureChanged (int index, bool starting) override { gestures[idOf (index)].add (starting ? "B" : "E"); }
    // The listener reports the parameter's index in the processor's list, and this maps it back to
    // an ID. The cast always finds a ranged parameter, because listeners were only added to ranged
    // ones.
    juce::String idOf (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID;
    }

    juce::AudioProcessor& processor;
    std::vector<juce::RangedAudioParameter*> watched;
    // Keyed by paramID. Every callback for an ID not seen before creates its entry.
    std::map<juce::String, juce::StringArray> gestures;
};

// Converts a value in the parameter's real units to the normalised range and sets it with host
// notification, without a gesture. ASSERT_NE returns from this void helper when the ID is unknown,
// so nothing is written.
void setReal (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// A normalised value as JUCE's VST3 wrapper hands on what a host sends: set, then the
// parameter's listeners told (the tree's raw value follows), with no check of the value.
void setNormalisedRaw (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float normalised)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    // What the tree's adapter does with a host's value, short of its flush to the value tree,
    // which would serialise a NaN through an int conversion (undefined behaviour in JUCE itself).
    p->setValue (normalised);
    // The raw value holds real units. A NaN is stored unconverted, so readers of the raw value see
    // the NaN itself rather than a converted number.
    if (auto* raw = tree.getRawParameterValue (id))
        raw->store (std::isnan (normalised) ? normalised : p->convertFrom0to1 (normalised));
    // Only a SelvaneAudioProcessor has an engine to tell. For any other processor the raw value is
    // written and nothing more happens.
    if (auto* processor = dynamic_cast<SelvaneAudioProcessor*> (&tree.processor))
        processor->getEngine().noteParameterValuesWritten();
}

// Reads a parameter back in real units through ui::parameterValue, so expected values in the
// tables are written in the same units setReal takes.
float real (juce::AudioProcessorValueTreeState& tree, const juce::String& id) { return ui::parameterValue (tree, id); }

// Builds a left-button press on c at a position in c's coordinates, with one click and no drag,
// stamped with the current time. The tests pass it straight to mouseDown to simulate a second
// press without going through the window.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1, false);
}

//==============================================================================
// One card and one row of macro 1 on a window.
class MacroWidgetsCase : public selvane::test::EditorCase
{
public: // the case tables' steps reach the fixture
    // Lays out macro index 0's card at the top (300 x 240) and its row below it at y 300 (704 x
    // 60), both on a 1000 x 400 stage. The window is created only after both are placed, so its
    // events reach them at these bounds.
    void SetUp() override
    {
        EditorCase::SetUp();
        stage.setSize (1000, 400);
        card = std::make_unique<MacroPerformanceCard> (processor, 0);
        card->setBounds (0, 0, 300, 240);
        row = std::make_unique<MacroRow> (processor, 0);
        row->setBounds (0, 300, 704, 60);
        stage.addAndMakeVisible (*card);
        stage.addAndMakeVisible (*row);
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1000, 400));
    }
    // The window goes first, so no event reaches a widget being destroyed. The card and row, both
    // built on processor, go before the base class's teardown.
    void TearDown() override
    {
        window.reset();
        card.reset();
        row.reset();
        EditorCase::TearDown();
    }
    // Converts a point from c's coordinates to the stage's. These are also the window's
    // coordinates, because the window's rectangle starts at 0,0 and covers the stage.
    juce::Point<float> inStage (juce::Component& c, juce::Point<int> p) { return stage.getLocalPoint (&c, p).toFloat(); }
    juce::Point<float> ringCentre() { return inStage (*card, card->ringBounds().getCentre()); }
    // Centre of the depth bar inside the card's target row row0, in stage coordinates, where a
    // drag must start to grab that bar.
    juce::Point<float> cardBarCentre (int row0)
    {
        return inStage (*card, MacroPerformanceCard::barBounds (card->targetRowBounds (row0)).getCentre());
    }
    // Centre of the row's depth bar for target t, in stage coordinates.
    juce::Point<float> rowBarCentre (int t)
    {
        auto& bar = row->getDepthBar (t);
        return inStage (bar, bar.getLocalBounds().getCentre());
    }

    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<MacroPerformanceCard> card;
    std::unique_ptr<MacroRow> row;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

// Each case starts from the same values, attaches a new recorder and runs one user path. It then
// checks four things: every gesture is balanced, exactly one parameter was touched, the traffic
// matches when given, and the final value is right.
TEST_F (MacroWidgetsCase, EveryDragPickAndClearIsBalancedGesturesOnTheRightParameters)
{
    using Window = vimbrel::test::DesktopWindow;
    struct Case
    {
        const char* name;
        std::function<void (MacroWidgetsCase&, Window&)> act;
        const char* parameter;    // the one parameter the path must touch (others must stay silent)
        float expected;           // its real value afterwards; NaN: not checked
        const char* gestures;     // its exact traffic; empty: only balanced
    };
    const auto shift = juce::ModifierKeys::shiftModifier;
    const float unchecked = std::numeric_limits<float>::quiet_NaN();
    // The expected values trace the drag scales. Dragging the ring up 105 px moves it by 0.5 (0.2
    // to 0.7), so Shift gives 0.05 (0.25). Dragging the card's bar 60 px right moves it by 0.5 (0
    // to 0.5), so Shift gives 0.05. On the same ring scale, 21 px up is 0.1, so the last case ends
    // at 0.3.
    const Case cases[] {
        { "ring dragged up 105 px from 0.2", [] (auto& f, Window& w) { w.drag (f.ringCentre(), f.ringCentre().translated (0, -105)); },
          "macro1Value", 0.7f, "" },
        { "ring dragged with Shift: a tenth of the speed", [shift] (auto& f, Window& w) { w.drag (f.ringCentre(), f.ringCentre().translated (0, -105), shift); },
          "macro1Value", 0.25f, "" },
        // JUCE delivers the double-click after the second release: two drags, then the reset.
        { "double-click on the ring", [] (auto& f, Window& w) { w.doubleClick (f.ringCentre()); },
          "macro1Value", 0.0f, "B V V E B V V E B V V V E" },
        { "target bar dragged 60 px right from 0", [] (auto& f, Window& w) { w.drag (f.cardBarCentre (0), f.cardBarCentre (0).translated (60, 0)); },
          "macro1Target1Depth", 0.5f, "" },
        { "target bar dragged with Shift: a tenth", [shift] (auto& f, Window& w) { w.drag (f.cardBarCentre (0), f.cardBarCentre (0).translated (60, 0), shift); },
          "macro1Target1Depth", 0.05f, "" },
        { "row depth bar dragged", [] (auto& f, Window& w) { w.drag (f.rowBarCentre (1), f.rowBarCentre (1).translated (-30, 0)); },
          "macro1Target2Depth", unchecked, "" },
        { "destination picked in the row's menu", [] (auto& f, Window&) { f.row->applyDestinationMenuResult (2, 1 + 1); },
          "macro1Target3Dest", 1.0f, "B V E" },
        { "card deleted mid-drag", [] (auto& f, Window& w) {
              // The drag moves in three steps and does not release the button; the explicit
              // release after the card is destroyed must still leave no gesture open.
              w.drag (f.ringCentre(), f.ringCentre().translated (0, -30), {}, 3, false);
              f.card.reset();
              w.release ({ 5.0f, 5.0f });
          },
          "macro1Value", unchecked, "" },
        { "card hidden mid-drag, then released", [] (auto& f, Window& w) {
              w.drag (f.cardBarCentre (1), f.cardBarCentre (1).translated (20, 0), {}, 3, false);
              f.card->setVisible (false);
              w.release (f.cardBarCentre (1).translated (40, 0));
          },
          "macro1Target2Depth", unchecked, "" },
        { "row hidden mid depth drag", [] (auto& f, Window& w) {
              w.drag (f.rowBarCentre (0), f.rowBarCentre (0).translated (20, 0), {}, 3, false);
              f.row->setVisible (false);
              w.release (f.rowBarCentre (0).translated (30, 0));
          },
          "macro1Target1Depth", unchecked, "" },
        { "a second press while the ring is dragged begins nothing", [] (auto& f, Window& w) {
              w.drag (f.ringCentre(), f.ringCentre().translated (0, -21), {}, 3, false);
              // Calls mouseDown directly while the window's drag is still held, so the card sees a
              // second press in the middle of its own drag. It must not begin a second gesture.
              f.card->mouseDown (pressAt (*f.card, f.card->ringBounds().getCentre().toFloat()));
              w.release (f.ringCentre().translated (0, -21));
          },
          "macro1Value", 0.3f, "" },
    };
    // Cases share the fixture, so each iteration restores what an earlier case may have changed.
    // It recreates a deleted card, reshows hidden widgets and resets the values the expectations
    // start from.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (card == nullptr)
        {
            card = std::make_unique<MacroPerformanceCard> (processor, 0);
            card->setBounds (0, 0, 300, 240);
            stage.addAndMakeVisible (*card);
        }
        card->setVisible (true);
        row->setVisible (true);
        // Macro 1's value is set to 0.2 through both calls before every case. The ring cases
        // measure their expected values from this starting point.
        processor.setPerformMacroValue (0, 0.2f, 0);
        processor.setPerformMacroValue (0, 0.2f, 2);
        setReal (tree, "macro1Target1Depth", 0.0f);
        // The widgets re-read the parameters, so each drag starts from the values just written,
        // not from what the previous case left on screen.
        card->refreshFromProcessor();
        row->refresh();
        MacroRecorder recorder (processor);
        c.act (*this, *window);
        EXPECT_EQ (recorder.unbalanced(), "");
        EXPECT_EQ (recorder.touched(), juce::StringArray { juce::String (c.parameter) }) << recorder.touched().joinIntoString (", ");
        // An empty gestures string in the table means only balance and the touched set are
        // checked, since drags produce a number of V events that depends on the steps.
        if (std::strlen (c.gestures) > 0)
        {
            EXPECT_EQ (recorder.gesturesOf (c.parameter), c.gestures);
        }
        if (! std::isnan (c.expected))
        {
            EXPECT_NEAR (real (tree, c.parameter), c.expected, 1e-4f);
        }
        // A case may have deleted the card; when it exists, its drag state must be cleared, with
        // no value drag and a dragged target of -1.
        if (card != nullptr)
        {
            EXPECT_FALSE (card->isDraggingValue());
            EXPECT_EQ (card->getDraggedTarget(), -1);
        }
    }
}

// Each case sets target 1's destination and depth, then picks a choice for it (or clicks Clear).
// It checks the values written, what the row shows, and that one undo restores the start,
// including a target the row does not show.
TEST_F (MacroWidgetsCase, MacroRowWritesRealValuesAndOneUndoRestoresAPickOrAClear)
{
    struct Case
    {
        const char* name;
        float startDest, startDepth;
        int pick; // choice index picked for target 1; -1: clear
        float dest, depth;
    };
    // The picks show the rule for the depth. A silent depth (0 or 0.0005) becomes 0.5, while an
    // audible one (-0.3, 0.35) is kept. "(unassigned)", choice 0, writes destination 0 and leaves
    // the depth alone.
    const Case cases[] {
        { "a destination picked at depth 0 gets 0.5", 0, 0.0f, 1, 1, 0.5f },
        { "a silent depth counts as none", 0, 0.0005f, 1, 1, 0.5f },
        { "a depth of -0.3 is kept", 0, -0.3f, 1, 1, -0.3f },
        { "a new destination keeps its audible depth", 2, 0.35f, 14, 14, 0.35f },
        { "(unassigned) writes destination 0 and leaves the depth", 2, 0.35f, 0, 0, 0.35f },
        { "clear empties every target", 2, 0.35f, -1, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setReal (tree, "macro1Target1Dest", c.startDest);
        setReal (tree, "macro1Target1Depth", c.startDepth);
        // Target 6 lies beyond the row's shown targets. Clearing must still zero it, and the
        // single undo must bring back its -0.7, so one undo step covers all eight targets.
        setReal (tree, "macro1Target6Dest", 9.0f); // a target the row does not show
        setReal (tree, "macro1Target6Depth", -0.7f);
        // Opens a new undo transaction, so the single undo below reverses only the pick or the
        // clear and not the setup writes before it.
        processor.getUndoManager().beginNewTransaction();
        MacroRecorder recorder (processor);
        // Menu results carry the choice index plus one, so choice c.pick is applied as c.pick + 1.
        if (c.pick >= 0)
            row->applyDestinationMenuResult (0, c.pick + 1);
        else
            window->click (inStage (row->getClearButton(), row->getClearButton().getLocalBounds().getCentre()));
        EXPECT_EQ (recorder.unbalanced(), "");
        EXPECT_EQ (real (tree, "macro1Target1Dest"), c.dest);
        EXPECT_NEAR (real (tree, "macro1Target1Depth"), c.depth, 1e-5f);
        // After a clear, every target from 1 to 8 must have destination 0 and depth 0, not only
        // the targets the row shows.
        if (c.pick < 0)
            for (int t = 1; t <= 8; ++t)
            {
                const auto n = juce::String (t);
                EXPECT_EQ (real (tree, "macro1Target" + n + "Dest"), 0.0f) << t;
                EXPECT_EQ (real (tree, "macro1Target" + n + "Depth"), 0.0f) << t;
            }
        // What the row shows is what it wrote.
        EXPECT_EQ (row->getTargetButton (0).getButtonText(), c.dest > 0 ? ui::matrix::destinationName ((int) c.dest) : MacroRow::kUnassigned);
        EXPECT_EQ (row->getDepthBar (0).isVisible(), c.dest > 0);
        EXPECT_NEAR (row->getDepthBar (0).getValue(), c.depth, 1e-5f);

        // One undo must restore target 1's destination and depth and target 6's depth together.
        // That proves the pick or clear, with its depth rule, was a single undoable step.
        ASSERT_TRUE (processor.getUndoManager().undo());
        EXPECT_EQ (real (tree, "macro1Target1Dest"), c.startDest);
        EXPECT_NEAR (real (tree, "macro1Target1Depth"), c.startDepth, 1e-5f);
        EXPECT_NEAR (real (tree, "macro1Target6Depth"), -0.7f, 1e-5f);
    }

    // The menu leaves out the macros' own values and ticks the current destination.
    setReal (tree, "macro1Target1Dest", 14.0f);
    juce::StringArray items, ticked;
    const auto menu = row->buildDestinationMenu (0);
    // Separators are skipped, so items holds only the selectable entries, in menu order.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
        {
            items.add (it.getItem().text);
            if (it.getItem().isTicked)
                ticked.add (it.getItem().text);
        }
    // Four fewer entries than the destination choices, because the four macro destinations are
    // left out. The first entry is kUnassigned.
    EXPECT_EQ (items.size(), selvane::kModDestinationChoices.size() - 4);
    EXPECT_EQ (items[0], MacroRow::kUnassigned);
    for (int m = 1; m <= 4; ++m)
        EXPECT_FALSE (items.contains (ui::matrix::destinationName (selvane::kModDestinationChoices.indexOf ("macro " + juce::String (m)))));
    // Exactly one entry is ticked, the name of destination 14.
    EXPECT_EQ (ticked.joinIntoString (","), ui::matrix::destinationName (14));
    // Applying the result that would select "macro 2" is ignored, so destination 14 stays.
    row->applyDestinationMenuResult (0, 1 + selvane::kModDestinationChoices.indexOf ("macro 2"));
    EXPECT_EQ (real (tree, "macro1Target1Dest"), 14.0f) << "a macro is no target of a macro";
}

// Every way the editor edits a macro's targets, then a save and a restore into a fresh instance:
// the restored targets are those the perform page showed, and the saved macro table names each
// macro's first target as its parameters hold it (a stale table once said "drive 0.35" for a
// macro that played osc 1 pw at -0.1).
TEST_F (MacroWidgetsCase, ARestoreAfterEveryWayOfEditingATargetGivesBackWhatThePageShowed)
{
    using Window = vimbrel::test::DesktopWindow;
    ui::EditorActions actions { processor, 55u };
    // A preset file whose table disagrees with its target parameters, as older saves wrote them.
    const auto staleTablePreset = [this] {
        setReal (tree, "macro1Target1Dest", 21.0f);
        setReal (tree, "macro1Target1Depth", -0.1f);
        auto xml = processor.createStateXml();
        auto* macro = xml->getChildByName ("MACROS")->getChildByName ("MACRO");
        macro->setAttribute ("dest", "drive");
        macro->setAttribute ("depth", 0.35);
        setReal (tree, "macro1Target1Dest", 2.0f);
        setReal (tree, "macro1Target1Depth", 0.35f);
        return xml;
    }();
    struct Case
    {
        const char* name;
        std::function<void (MacroWidgetsCase&, Window&)> edit;
    };
    // Each case edits macro 1's targets by a different route: card drag, row pick and drag, clear,
    // undo, snapshot recall, randomising, or loading the stale preset.
    const Case cases[] {
        { "card depth bar dragged", [] (auto& f, Window& w) { w.drag (f.cardBarCentre (0), f.cardBarCentre (0).translated (-40, 0)); } },
        { "row editor: osc 1 pw picked, then its depth dragged", [] (auto& f, Window& w) {
              f.row->applyDestinationMenuResult (0, 1 + 21);
              w.drag (f.rowBarCentre (0), f.rowBarCentre (0).translated (-25, 0));
          } },
        { "row cleared", [] (auto& f, Window& w) { w.click (f.inStage (f.row->getClearButton(), f.row->getClearButton().getLocalBounds().getCentre())); } },
        { "a pick undone", [this, &actions] (auto& f, Window&) {
              processor.getUndoManager().beginNewTransaction();
              f.row->applyDestinationMenuResult (0, 1 + 21);
              ASSERT_TRUE (actions.undo());
          } },
        { "snapshot A recalled over a cleared row", [this, &actions] (auto& f, Window& w) {
              actions.capture (true);
              w.click (f.inStage (f.row->getClearButton(), f.row->getClearButton().getLocalBounds().getCentre()));
              ASSERT_TRUE (actions.recall (true));
          } },
        { "snapshot B recalled after a pick", [this, &actions] (auto& f, Window&) {
              f.row->applyDestinationMenuResult (0, 1 + 14);
              actions.capture (false);
              f.row->applyDestinationMenuResult (0, 1 + 21);
              ASSERT_TRUE (actions.recall (false));
          } },
        { "everything randomised, macros too", [this, &actions] (auto&, Window&) {
              ASSERT_TRUE (actions.randomiseGroup ("full"));
              processor.randomiseAllPerformMacros (1.0f);
          } },
        { "a preset whose table names another target loaded", [this, &staleTablePreset] (auto&, Window&) {
              ASSERT_TRUE (processor.loadPresetXml (*staleTablePreset));
          } },
    };
    // Every case starts from target 1 at destination 2 and depth 0.35 with both widgets refreshed.
    // After the edit, the row is refreshed again so its button reflects the result.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setReal (tree, "macro1Target1Dest", 2.0f);
        setReal (tree, "macro1Target1Depth", 0.35f);
        row->refresh();
        card->refreshFromProcessor();
        c.edit (*this, *window);
        row->refresh();

        // What the processor reports after the edit is taken as what the page showed. The row's
        // first button is checked against it just below.
        std::array<std::array<SelvaneAudioProcessor::MacroTarget, kMacroTargetsPerMacro>, kNumPerformMacros> shown;
        for (int m = 0; m < kNumPerformMacros; ++m)
            shown[(size_t) m] = processor.getMacroTargets (m);
        const auto& first = shown[0][0];
        EXPECT_EQ (row->getTargetButton (0).getButtonText(), first.assigned ? ui::matrix::destinationName (first.destinationIndex) : MacroRow::kUnassigned);

        // Saves the processor and parses the saved block to read the MACROS table. It then
        // restores the block into a new processor, whose targets must equal the shown ones
        // exactly, for every macro and target.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto savedDocument = parseStateBlock (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedDocument, nullptr);
        SelvaneAudioProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        for (int m = 0; m < kNumPerformMacros; ++m)
        {
            SCOPED_TRACE ("macro " + juce::String (m + 1));
            const auto again = restored.getMacroTargets (m);
            for (int t = 0; t < kMacroTargetsPerMacro; ++t)
            {
                EXPECT_EQ (again[(size_t) t].destinationIndex, shown[(size_t) m][(size_t) t].destinationIndex) << "target " << t + 1;
                EXPECT_EQ (again[(size_t) t].depth, shown[(size_t) m][(size_t) t].depth) << "target " << t + 1;
            }
            // MACRO entries are found by their zero-based index attribute. Each must name the
            // first target's destination parameter ID, or an empty string when unassigned, along
            // with its depth.
            const auto* macro = savedDocument->getChildByName ("MACROS")->getChildByAttribute ("index", juce::String (m));
            ASSERT_NE (macro, nullptr);
            const auto& target = shown[(size_t) m][0];
            EXPECT_EQ (macro->getStringAttribute ("dest"), target.assigned ? modDestinationParameterId (target.destinationIndex) : juce::String());
            EXPECT_NEAR (macro->getDoubleAttribute ("depth"), target.depth, 1e-6);
            // The restored processor's destination for the macro must read the same string as the
            // saved table.
            EXPECT_EQ (restored.getPerformMacroDest (m), macro->getStringAttribute ("dest"));
        }
        // Saved again, the restored instance writes the same table.
        EXPECT_TRUE (restored.createStateXml()->getChildByName ("MACROS")->isEquivalentTo (savedDocument->getChildByName ("MACROS"), false));
    }
}

// Writes NaN as a host could, into one destination, one depth and the macro value. It then checks
// that the row and card show finite, sensible values, and that the card with many assigned targets
// shows only four.
TEST_F (MacroWidgetsCase, RowsAndCardsShowWhatTheParametersHoldEvenWhenAHostSendsNaN)
{
    setReal (tree, "macro1Target1Dest", 1.0f);
    setReal (tree, "macro1Target1Depth", -0.6f);
    setNormalisedRaw (tree, "macro1Target2Dest", std::numeric_limits<float>::quiet_NaN());
    setNormalisedRaw (tree, "macro1Target3Depth", std::numeric_limits<float>::quiet_NaN());
    setNormalisedRaw (tree, "macro1Value", std::numeric_limits<float>::quiet_NaN());
    for (int t = 5; t <= 8; ++t) // six or more assigned targets: the card shows the first four
        setReal (tree, "macro1Target" + juce::String (t) + "Dest", 2.0f);
    setReal (tree, "macro1Target5Depth", 0.9f);
    row->refresh();
    card->refreshFromProcessor();

    EXPECT_NEAR (row->getDepthBar (0).getValue(), -0.6f, 1e-5f);
    // A NaN destination reads as unassigned. The button shows kUnassigned at reduced alpha (0.62)
    // and its depth bar is hidden.
    EXPECT_EQ (row->getTargetButton (1).getButtonText(), MacroRow::kUnassigned);
    EXPECT_NEAR (row->getTargetButton (1).getAlpha(), 0.62f, 0.003f);
    EXPECT_FALSE (row->getDepthBar (1).isVisible());
    // A NaN depth reads as 0.
    EXPECT_EQ (row->getDepthBar (2).getValue(), 0.0f);
    // The card's value and all eight shown depths must be finite after NaN input. Checking all
    // eight slots covers unshown ones too.
    EXPECT_TRUE (std::isfinite (card->getShownValue()));
    for (int s = 0; s < 8; ++s)
        EXPECT_TRUE (std::isfinite (card->getShownDepth (s))) << s;
    EXPECT_EQ (card->shownTargetCount(), 4);
    EXPECT_NEAR (card->getShownDepth (0), -0.6f, 1e-5f);
    // Slots 5..7 are assigned but not shown: no point of the card reaches them.
    for (int y = 0; y < card->getHeight(); y += 2)
        for (int x = 0; x < card->getWidth(); x += 2)
            EXPECT_LT (card->targetIndexAt ({ x, y }), 5) << "slots 0, 2, 3 and 4 are the first four assigned";
    // The depth text rounds to a whole percent with a sign: -0.6 gives "-60%" and 0.35 gives
    // "+35%". 0.004 rounds to 0 and shows "0%" with no sign.
    EXPECT_EQ (MacroPerformanceCard::depthText (-0.6f), "-60%");
    EXPECT_EQ (MacroPerformanceCard::depthText (0.004f), "0%");
    EXPECT_EQ (MacroPerformanceCard::depthText (0.35f), "+35%");
    // Painting the card after the NaN writes must still produce a valid image.
    const auto image = vimbrel::test::snapshot (*card);
    EXPECT_TRUE (image.isValid());
}

// Every shown target keeps a depth bar the user can grab, also on the short cards beside the
// target editor; a full card keeps its 26 px rows; on both, every destination's name is read whole.
TEST_F (MacroWidgetsCase, EveryShownTargetRowKeepsItsDepthBarOnShortCards)
{
    // Macro 1's default targets give four shown rows. Each is checked at the full card height
    // (240) and at the two shorter heights (143, 120).
    card->refreshFromProcessor();
    ASSERT_EQ (card->shownTargetCount(), 4); // macro 1's four default targets
    for (const int height : { 240, 143, 120 })
    {
        card->setSize (300, height);
        int previousBottom = -1;
        // Rows must run top to bottom without overlap and stay inside the card. Each must keep a
        // bar of non-zero height whose centre hits that same row.
        for (int row0 = 0; row0 < 4; ++row0)
        {
            const auto rowBounds = card->targetRowBounds (row0);
            const auto bar = MacroPerformanceCard::barBounds (rowBounds);
            EXPECT_GT (bar.getHeight(), 0) << "height " << height << ", row " << row0;
            EXPECT_GE (rowBounds.getY(), previousBottom) << "height " << height << ", row " << row0;
            EXPECT_TRUE (card->getLocalBounds().contains (rowBounds)) << "height " << height << ", row " << row0;
            EXPECT_EQ (card->targetIndexAt (bar.getCentre()), row0) << "height " << height;
            previousBottom = rowBounds.getBottom();
        }
        if (height == 240)
        {
            // At 240 px the rows keep their 26 px pitch, so row 3 starts 78 px below row 0.
            EXPECT_EQ (card->targetRowBounds (3).getY() - card->targetRowBounds (0).getY(), 3 * 26);
        }
        // At 143 px and above, the name part must be at least 12 px tall with the bar below it.
        // Every destination name, from index 1, measured in text style 13 and scaled by
        // kNameSqueeze, must fit the name's width without being cut.
        if (height >= 143) // the cards' heights in the editor
        {
            const auto parts = MacroPerformanceCard::targetRowParts (card->targetRowBounds (3));
            EXPECT_GE (parts.name.getHeight(), 12) << "height " << height;
            EXPECT_GT (parts.bar.getY(), parts.name.getBottom() - 1) << "height " << height;
            const auto font = ui::fontForTextStyle (13);
            for (int d = 1; d < selvane::kModDestinationChoices.size(); ++d)
                EXPECT_LE (font.getStringWidthFloat (ui::matrix::destinationName (d)) * MacroPerformanceCard::kNameSqueeze,
                           (float) parts.name.getWidth())
                    << ui::matrix::destinationName (d) << " is cut off at height " << height;
        }
    }
}

TEST_F (MacroWidgetsCase, CardRepaintsOnlyWhenSomethingShownChanges)
{
    // Counts each invalidation the component passes to its cached image. Installed on the card, it
    // counts the repaints the card asks for without painting anything.
    struct Recorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count, true; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
        void releaseResources() override {}
        int count = 0;
    };
    setReal (tree, "macro1Target2Depth", -0.25f);
    card->refreshFromProcessor();
    auto* recorder = new Recorder();
    // The card takes ownership of the recorder. Setting the cached image to nullptr at the end
    // deletes it.
    card->setCachedComponentImage (recorder);
    // Zeroes the count, applies a change, lets the card re-read the processor, and returns how
    // many invalidations that refresh caused.
    const auto repaintsAfter = [&] (std::function<void()> change) {
        recorder->count = 0;
        change();
        card->refreshFromProcessor();
        return recorder->count;
    };
    // A refresh with nothing changed must not repaint.
    EXPECT_EQ (repaintsAfter ([] {}), 0);
    // Nearly equal negative depths are the same depth (JUCE's own comparison says they differ).
    EXPECT_EQ (repaintsAfter ([&] { setReal (tree, "macro1Target2Depth", -0.25f); }), 0);
    // A new destination at an unchanged depth must repaint. So must a new depth or a new name.
    EXPECT_GE (repaintsAfter ([&] { setReal (tree, "macro1Target2Dest", 3.0f); }), 1) << "a new destination at the same depth";
    EXPECT_GE (repaintsAfter ([&] { setReal (tree, "macro1Target2Depth", -0.5f); }), 1);
    EXPECT_GE (repaintsAfter ([&] { processor.setPerformMacroName (0, "GROWL"); }), 1);
    card->setCachedComponentImage (nullptr);
}

//==============================================================================
class PerformPageCase : public selvane::test::EditorCase
{
protected:
    // Prepares the processor for stereo output at 48 kHz with 256-sample blocks, so automate() can
    // run processBlock. The page gets the full 1284 x 688 stage; the window is only made by
    // show().
    void SetUp() override
    {
        EditorCase::SetUp();
        processor.setPlayConfigDetails (0, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        page = std::make_unique<MacrosSlideOut> (processor);
        page->setBounds (0, 0, 1284, 688);
        stage.setSize (1284, 688);
        stage.addAndMakeVisible (*page);
    }
    void TearDown() override
    {
        window.reset();
        page.reset();
        EditorCase::TearDown();
    }
    void show() { window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1284, 688)); }
    // Centre of c in stage coordinates, which are also the window's coordinates.
    juce::Point<float> centreOf (juce::Component& c) { return stage.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }
    void click (juce::Component& c) { window->click (centreOf (c)); }
    // A host automates a macro value: the processor takes it on its next block.
    void automate (const juce::String& id, float value)
    {
        // One 256-sample stereo block with no MIDI follows the write, so the processor has run
        // with the new value before the page's next tick.
        setReal (tree, id, value);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<MacrosSlideOut> page;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (PerformPageCase, ButtonsCycleTheAmountToggleTheTargetEditorAndReachTheMacroOperations)
{
    show();
    auto& amount = page->getVariationAmountButton();
    // The variation amount starts at 30% and cycles 60%, 15%, then back to 30%. Card 2's variation
    // amount follows as a fraction, for example 60% gives 0.6.
    EXPECT_EQ (amount.getButtonText(), "30%");
    for (const char* text : { "60%", "15%", "30%" })
    {
        click (amount);
        EXPECT_EQ (amount.getButtonText(), text);
        EXPECT_NEAR (page->getCard (2).getVariationAmount(), juce::String (text).getFloatValue() / 100.0f, 1e-6f);
    }

    auto& edit = page->getEditTargetsButton();
    const int fullCardHeight = page->getCard (0).getHeight();
    // Showing the target editor turns the button into "HIDE EDIT" (variant 1). It hides the voice
    // scope, shows the targets caption and inspector, and shortens the cards to 145 px, with the
    // inspector's last row still inside it.
    click (edit);
    EXPECT_EQ (edit.getButtonText(), "HIDE EDIT");
    EXPECT_EQ (edit.getVariant(), 1);
    EXPECT_FALSE (page->getVoiceScope().isVisible());
    EXPECT_TRUE (page->getTargetsCaption().isVisible());
    EXPECT_TRUE (page->getInspector().isShowing());
    EXPECT_EQ (page->getCard (3).getHeight(), 145);
    EXPECT_EQ (page->getInspector().getRow (3).getBottom() <= page->getInspector().getHeight(), true);
    // The rows the page has room for are shorter than a row's own 60 px: every depth bar still
    // holds its 8 px track and its readout's line, inside its row.
    for (int m = 0; m < 4; ++m)
    {
        auto& row = page->getInspector().getRow (m);
        for (int t = 0; t < 4; ++t)
        {
            const auto bar = row.getDepthBar (t).getBounds();
            EXPECT_GE (bar.getHeight(), 16) << "macro " << m + 1 << ", target " << t + 1 << ", row height " << row.getHeight();
            EXPECT_TRUE (row.getLocalBounds().contains (bar)) << "macro " << m + 1 << ", target " << t + 1;
            EXPECT_GE (bar.getY(), row.getTargetButton (t).getBottom()) << "macro " << m + 1 << ", target " << t + 1;
        }
    }
    // Hiding the editor restores the button text and variant, brings back the scope and gives the
    // cards their full height again.
    click (edit);
    EXPECT_EQ (edit.getButtonText(), "EDIT TARGETS");
    EXPECT_EQ (edit.getVariant(), 0);
    EXPECT_TRUE (page->getVoiceScope().isVisible());
    EXPECT_FALSE (page->getInspector().isVisible());
    EXPECT_EQ (page->getCard (0).getHeight(), fullCardHeight);

    // The buttons only call the processor's operations, whose gestures its own tests check.
    int broadcasts = 0;
    // Counts the processor's macro broadcasts. The listener is asynchronous, so each click is
    // followed by pumping messages until a broadcast arrives.
    vimbrel::widgets::AsyncChangeListener counter (processor.macroBroadcaster, [&] { ++broadcasts; });
    for (int m = 0; m < 4; ++m)
    {
        // Every macro starts from 0.5, so the RESET check below can only pass if the reset
        // actually wrote zeros.
        processor.setPerformMacroValue (m, 0.5f, 0);
        processor.setPerformMacroValue (m, 0.5f, 2);
    }
    // Variate all, card 1's dice and reset each have to produce a broadcast. Reset comes last, so
    // the values checked afterwards are the ones it left.
    for (auto* button : std::initializer_list<juce::Button*> { &page->getVariateAllButton(), &page->getCard (1).getDiceButton(),
                                                               &page->getResetButton() })
    {
        broadcasts = 0;
        click (*button);
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return broadcasts > 0; })) << button->getTitle();
    }
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ (processor.getPerformMacroValue (m), 0.0f) << "RESET";
}

TEST_F (PerformPageCase, LayoutGivesTheScopeWhatTheCardsLeaveAndCardsShareTheWidth)
{
    // Header 44 + 8, strip 148 + 16: the scope row starts 216 px down.
    const std::pair<int, int> scopeHeights[] { { 300, 96 }, { 500, 239 }, { 100, 96 } };
    for (const auto& [left, scope] : scopeHeights)
    {
        page->setBounds (0, 0, 1284, 216 + left);
        EXPECT_EQ (page->getVoiceScope().getBounds(), juce::Rectangle<int> (0, 216, 1284, juce::jmin (scope, left))) << left;
    }
    page->setBounds (0, 0, 1284, 688);
    // Four cards share the width with three 12 px gaps. (1284 - 36) / 4 = 312, so card i starts at
    // i * 324 and card 3 ends at 972 + 312 = 1284.
    const int w = (1284 - 36) / 4;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (page->getCard (i).getX(), i * (w + 12)) << i;
    EXPECT_EQ (page->getCard (3).getRight(), 1284);
    EXPECT_EQ (page->getVariationAmountButton().getBounds().getRight(), 1284);
    EXPECT_EQ (page->getVariateAllButton().getRight(), 1284 - 52);
    EXPECT_EQ (page->getMacrosCaption().getWidth(), 1284 - 104);

    // The MACROS caption's text starts where the VOICE caption's does, at the page's left edge
    // (header 44 + 8 puts VOICE 52 px down).
    const auto image = vimbrel::test::snapshot (*page);
    // Takes the background colour from the row's last column at its middle height, then scans
    // columns left to right. It returns the first column with any pixel differing from that colour
    // by more than 24, or -1 when none does.
    const auto firstInkColumn = [&image] (juce::Rectangle<int> row) {
        const auto ground = vimbrel::test::pixel (image, row.getRight() - 1, row.getCentreY());
        for (int x = row.getX(); x < row.getRight(); ++x)
            if (vimbrel::test::countPixelsUnlike (image, { x, row.getY(), 1, row.getHeight() }, ground, 24) > 0)
                return x;
        return -1;
    };
    const int voice = firstInkColumn ({ 0, 52, 100, 22 });
    const int macros = firstInkColumn (page->getMacrosCaption().getBounds().withWidth (100));
    ASSERT_GE (voice, 0);
    ASSERT_GE (macros, 0);
    EXPECT_LE (std::abs (macros - voice), 1) << "MACROS at " << macros << ", VOICE at " << voice;
    // The page must paint into a small image at zero size, 1 x 1 and a cramped 200 x 90 without
    // failing.
    for (auto size : { juce::Rectangle<int> (0, 0, 0, 0), { 0, 0, 1, 1 }, { 0, 0, 200, 90 } })
    {
        page->setBounds (size);
        EXPECT_TRUE (vimbrel::test::render (4, 4, [&] (juce::Graphics& g) { page->paintEntireComponent (g, false); }).isValid());
    }
}

TEST_F (PerformPageCase, HostAutomationShowsWithinOneTickAndAnIdleTickRepaintsNothing)
{
    show();
    // A first tick brings the page up to date, so the next tick only has the automated change to
    // show.
    page->timerCallback();
    automate ("macro2Value", 0.8f);
    page->timerCallback();
    EXPECT_NEAR (page->getCard (1).getShownValue(), 0.8f, 1e-6f);
    // Behind the scope the target editor is left alone; shown again, it shows what changed.
    auto& row = page->getInspector().getRow (0);
    // The inspector row is hidden behind the scope, so its button keeps its old text.
    // destinationText(0) computes the new one; it must differ, and showing the editor must put it
    // on the button.
    const auto hiddenText = row.getTargetButton (0).getButtonText();
    automate ("macro1Target1Dest", 14.0f);
    page->timerCallback();
    ASSERT_NE (row.destinationText (0), hiddenText);
    page->setEditTargetsShown (true);
    EXPECT_EQ (row.getTargetButton (0).getButtonText(), row.destinationText (0));
    page->setEditTargetsShown (false);

    struct Recorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count, true; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
        void releaseResources() override {}
        int count = 0;
    };
    // Shows the editor and ticks once, so every pending change is drawn before the counters go in.
    page->setEditTargetsShown (true);
    page->timerCallback();
    std::vector<std::pair<juce::Component*, Recorder*>> recorders;
    // Installs a counter on every component under the page except the voice scope. Children are
    // visited before their parent. Each component owns its counter until it is replaced with
    // nullptr at the end.
    std::function<void (juce::Component&)> watch = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
            watch (*child);
        if (&c != &page->getVoiceScope())
        {
            auto* r = new Recorder();
            c.setCachedComponentImage (r);
            r->count = 0;
            recorders.push_back ({ &c, r });
        }
    };
    watch (*page);
    // Counts are zeroed again once every counter is installed, so only the ten ticks that follow
    // are counted.
    for (auto& entry : recorders)
        entry.second->count = 0;
    // Ten ticks with nothing changed must not invalidate any watched component.
    for (int i = 0; i < 10; ++i)
        page->timerCallback();
    for (auto& [component, recorder] : recorders)
        EXPECT_EQ (recorder->count, 0) << typeid (*component).name() << " " << component->getTitle();
    for (auto& entry : recorders)
        entry.first->setCachedComponentImage (nullptr);
}

TEST_F (PerformPageCase, NamesBeingTypedSurviveThePollWhileAMacroIsAutomated)
{
    show();
    page->setEditTargetsShown (true);
    vimbrel::test::pumpMessages (50);
    auto& rowField = page->getInspector().getRow (0).getNameField();
    auto& cardField = page->getCard (1).getNameField();
    struct Case
    {
        juce::Label* field;
        int macro;
        const char* typed;
    };
    // Two fields are tried: inspector row 0's name, for macro index 0, and card 1's name, for
    // macro index 1. The second typed name has spaces around it, which must be trimmed on commit.
    for (const auto& c : { Case { &rowField, 0, "WOBBLE" }, Case { &cardField, 1, "  SWELL " } })
    {
        SCOPED_TRACE (c.typed);
        click (*c.field);
        ASSERT_TRUE (c.field->isBeingEdited());
        auto* textEditor = c.field->getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->selectAll();
        const juce::String typed (c.typed);
        // A second of the 24 Hz poll while a host automates both macros, typing as it runs: and
        // every letter typed, however few turns a loaded machine gives the loop in that second.
        const auto end = juce::Time::getMillisecondCounter() + 1000;
        // The loop runs for at least a second and at least until every letter is typed. Each pass
        // automates both macro values, cycling in tenths with macro 2 five steps ahead, types one
        // letter, and pumps 20 ms of messages.
        int i = 0;
        while (juce::Time::getMillisecondCounter() < end || i < typed.length())
        {
            automate ("macro1Value", (float) (i % 10) / 10.0f);
            automate ("macro2Value", (float) ((i + 5) % 10) / 10.0f);
            if (i < typed.length())
                window->type (typed.substring (i, i + 1));
            vimbrel::test::pumpMessages (20);
            ++i;
        }
        ASSERT_TRUE (c.field->isBeingEdited()) << "the poll closed the editor";
        // Return commits the edit. The stored name and, after a tick, the field's text must both
        // be the trimmed string.
        window->key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (processor.getPerformMacroName (c.macro), typed.trim());
        page->timerCallback();
        EXPECT_EQ (c.field->getText(), typed.trim());
    }
}

// A rename typed letter by letter is one undo step, whether Return or a click elsewhere confirms
// it, and it keeps apart from the knob turned before it.
TEST_F (PerformPageCase, ARenameIsOneUndoStepWhateverConfirmsIt)
{
    show();
    page->setEditTargetsShown (true);
    vimbrel::test::pumpMessages (50);
    auto& rowField = page->getInspector().getRow (0).getNameField();
    auto& cardField = page->getCard (0).getNameField();
    auto& undo = processor.getUndoManager();
    auto* cutoff = tree.getParameter ("filterCutoff");
    struct Case
    {
        juce::Label* field;
        juce::Label* elsewhere; // clicked to leave the field; none: Return
    };
    for (const auto& c : { Case { &rowField, nullptr }, Case { &cardField, nullptr }, Case { &rowField, &cardField },
                           Case { &cardField, &rowField } })
    {
        SCOPED_TRACE (juce::String (c.field == &rowField ? "row" : "card") + (c.elsewhere != nullptr ? ", left" : ", Return"));
        // Each case starts with the name BITE and cutoff at 500, then clears the undo history. The
        // cutoff is then moved to 2000 in one gesture, so the undo stack holds exactly that step
        // before the rename.
        processor.setPerformMacroName (0, "BITE");
        setReal (tree, "filterCutoff", 500.0f);
        page->timerCallback();
        undo.clearUndoHistory();
        cutoff->beginChangeGesture();
        cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2000.0f));
        cutoff->endChangeGesture();

        click (*c.field);
        ASSERT_TRUE (c.field->isBeingEdited());
        c.field->getCurrentTextEditor()->selectAll();
        // Letters go in one at a time with messages pumped between them. Each keystroke gets a
        // chance to be seen by the processor, yet the rename must still be a single undo step.
        for (const auto* letter : { "C", "H", "E", "W" })
        {
            window->type (letter);
            vimbrel::test::pumpMessages (5);
        }
        if (c.elsewhere == nullptr)
            window->key (juce::KeyPress (juce::KeyPress::returnKey));
        else
        {
            click (*c.elsewhere);
            window->key (juce::KeyPress (juce::KeyPress::escapeKey));
        }
        ASSERT_FALSE (c.field->isBeingEdited());
        ASSERT_EQ (processor.getPerformMacroName (0), "CHEW");

        // The first undo brings back BITE while the cutoff stays at 2000. After a tick the field
        // shows BITE. The second undo returns the cutoff to 500.
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (processor.getPerformMacroName (0), "BITE") << "one undo brings the old name back";
        EXPECT_NEAR (real (tree, "filterCutoff"), 2000.0f, 0.5f) << "and leaves the knob turned before it";
        page->timerCallback();
        EXPECT_EQ (c.field->getText(), "BITE");
        ASSERT_TRUE (undo.undo());
        EXPECT_NEAR (real (tree, "filterCutoff"), 500.0f, 0.5f);
        // Two redos restore CHEW with nothing further to redo, so the history held exactly the two
        // steps.
        ASSERT_TRUE (undo.redo());
        ASSERT_TRUE (undo.redo());
        EXPECT_EQ (processor.getPerformMacroName (0), "CHEW");
        EXPECT_FALSE (undo.canRedo());
    }
}

TEST_F (PerformPageCase, BadNamesStayOneShortLineOnCardsAndRows)
{
    const auto longName = juce::String::repeatedString ("x", 10000);
    const juce::String rtl = juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    const juce::String emoji = juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9 KEYS");
    // Stored name and what the card shows. An empty or all-space name shows "M3". A line break
    // becomes a space, control characters and surrounding whitespace go, the two UTF-8 strings
    // pass through unchanged, and 10000 characters are cut to 128.
    const std::pair<juce::String, juce::String> cases[] {
        { "", "M3" },
        { "   ", "M3" },
        { "two\nlines", "two lines" },
        { juce::String ("\x01\x02NAME\t\r\n"), "NAME" },
        { rtl, rtl },
        { emoji, emoji },
        { longName, longName.substring (0, 128) },
    };
    page->setEditTargetsShown (true);
    for (const auto& [stored, shown] : cases)
    {
        SCOPED_TRACE (stored.substring (0, 20));
        processor.setPerformMacroName (2, stored);
        page->refreshAll();
        EXPECT_EQ (page->getCard (2).getNameField().getText(), shown);
        const auto rowText = page->getInspector().getRow (2).getNameField().getText();
        // The row shows an empty field where the card shows the default "M3". Otherwise the row
        // shows the same cleaned text as the card.
        EXPECT_EQ (rowText, shown == "M3" ? juce::String() : shown);
        // Cleaning is only for display: the processor keeps exactly what was stored.
        EXPECT_EQ (processor.getPerformMacroName (2), stored) << "showing a name never rewrites it";
        EXPECT_TRUE (vimbrel::test::snapshot (*page).isValid());
    }
}

TEST_F (PerformPageCase, ValidationCaseOpensTheEditorOnThePerformPage)
{
    // The editor's workspace builds the real page (not a stand-in) and shows it as page 1.
    auto& opened = openEditor();
    bool found = false;
    // Walks the whole component tree under the opened editor and records whether any component is
    // a MacrosSlideOut.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        found = found || dynamic_cast<MacrosSlideOut*> (&c) != nullptr;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (opened);
    EXPECT_TRUE (found);
}

// Escape closes what is open before it leaves the page: with the target editor shown, the first
// press hides it and keeps the Perform page (from wherever the focus is on the page); the next
// goes back to the Sound page, as on every other page.
TEST_F (PerformPageCase, EscapeHidesTheTargetEditorBeforeItLeavesThePage)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow editorWindow (e, { 0, 0, e.getWidth(), e.getHeight() });
    e.setActivePage (ui::MainPage::Perform);
    auto& perform = e.getWorkspaceHost()->perform;
    // The Escape sequence is tried twice, with the focus first on the edit-targets button and then
    // on card 1.
    const std::function<juce::Component&()> focusedOn[] {
        [&] () -> juce::Component& { return perform.getEditTargetsButton(); },
        [&] () -> juce::Component& { return perform.getCard (1); },
    };
    for (const auto& focus : focusedOn)
    {
        // Each pass returns to the Perform page and shows the target editor, because the previous
        // pass ended on the Sound page with the editor hidden.
        e.setActivePage (ui::MainPage::Perform);
        perform.setEditTargetsShown (true);
        vimbrel::test::pumpMessages (10);
        focus().grabKeyboardFocus();
        editorWindow.key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (perform.isEditTargetsShown());
        EXPECT_EQ (e.getActivePage(), ui::MainPage::Perform);
        EXPECT_TRUE (perform.getEditTargetsButton().hasKeyboardFocus (false)) << "the focus stays on the page";
        editorWindow.key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (e.getActivePage(), ui::MainPage::Sound);
    }
}

//==============================================================================
TEST (VoiceScopePrediction, EqualsTheWaveTimesItsGainAndLevelSampleBySample)
{
    struct Case
    {
        const char* name;
        int wave1, wave2;
        float depth1, depth2, level1Db, level2Db, offset;
        int view;
        bool flat;
    };
    // Each case sets both oscillators' wave, DCW depth and level, and the phase offset, then
    // checks the scope's predicted buffer against a formula. The -60 dB cases give exactly zero,
    // because the level function cuts at more than -60 dB, not at -60 itself.
    const Case cases[] {
        { "saw at DCW 0.6, OSC 1", 0, 3, 0.6f, 0.2f, 0.0f, 0.0f, 0.0f, VoiceScope::osc1View, false },
        { "square and resonant saw mixed, a quarter turn apart", 1, 5, 0.3f, 0.8f, 0.0f, -6.0f, 90.0f, VoiceScope::mixView, false },
        { "resonant triangle alone on OSC 2", 2, 6, 0.0f, 1.0f, -90.0f, -12.0f, -180.0f, VoiceScope::osc2View, false },
        { "equal saws half a turn apart", 0, 0, 0.7f, 0.7f, 0.0f, 0.0f, 180.0f, VoiceScope::mixView, false },
        { "both at -60 dB: a flat line", 4, 7, 0.5f, 0.5f, -60.0f, -75.0f, 0.0f, VoiceScope::mixView, true },
        { "OSC 1 below -60 dB", 9, 0, 1.0f, 0.0f, -61.0f, 0.0f, 0.0f, VoiceScope::osc1View, true },
    };
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    VoiceScope scope (processor);
    const float* gains = dsp::pdWaveRmsGains();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setReal (tree, "osc1Wave", (float) c.wave1);
        setReal (tree, "osc2Wave", (float) c.wave2);
        setReal (tree, "osc1DcwDepth", c.depth1);
        setReal (tree, "osc2DcwDepth", c.depth2);
        setReal (tree, "osc1Level", c.level1Db);
        setReal (tree, "osc2Level", c.level2Db);
        setReal (tree, "osc2PhaseOffset", c.offset);
        scope.setView (c.view);
        ASSERT_TRUE (scope.isPredicted());
        // Decibels to a linear gain, with -60 dB and below as silence. For example -6 dB gives
        // 10^(-0.3) ≈ 0.501 and -12 dB ≈ 0.251.
        const auto level = [] (float db) { return db > -60.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; };
        // The values as the parameters hold them (a normalised round trip may move the last bit).
        const float depth1 = real (tree, "osc1DcwDepth"), depth2 = real (tree, "osc2DcwDepth");
        const float level1 = real (tree, "osc1Level"), level2 = real (tree, "osc2Level"), offset = real (tree, "osc2PhaseOffset");
        const auto& buffer = scope.getBuffer();
        float peak = 0.0f;
        // t = i / 512 makes one wave cycle every 512 samples, so the buffer holds two cycles.
        // Oscillator 2 is shifted by offset / 360 of a cycle, so 90 degrees adds 0.25.
        for (int i = 0; i < VoiceScope::kSamples; ++i)
        {
            const float t = (float) i / 512.0f;
            const float s1 = dsp::pdWave (c.wave1, t - std::floor (t), depth1, 16.0f) * gains[c.wave1] * level (level1);
            const float t2 = t + offset / 360.0f;
            const float s2 = dsp::pdWave (c.wave2, t2 - std::floor (t2), depth2, 16.0f) * gains[c.wave2] * level (level2);
            // The formula reads view 0 as oscillator 1 and view 1 as oscillator 2, and any other
            // view as their average, (s1 + s2) / 2.
            const float expected = c.view == 0 ? s1 : c.view == 1 ? s2 : (s1 + s2) * 0.5f;
            ASSERT_NEAR (buffer[(size_t) i], expected, 1e-6f) << i;
            peak = std::max (peak, std::abs (buffer[(size_t) i]));
        }
        // Only the flat cases may peak at exactly zero. A predicted trace is shown at a display
        // gain of exactly 1.
        EXPECT_EQ (peak == 0.0f, c.flat);
        EXPECT_EQ (scope.getDisplayGain(), 1.0f);
        // A flat trace has its trigger at 0. Otherwise a trigger past the start must sit on a
        // sample at or above zero.
        if (c.flat)
        {
            EXPECT_EQ (scope.getTriggerIndex(), 0);
        }
        else if (scope.getTriggerIndex() > 0)
        {
            EXPECT_GE (buffer[(size_t) scope.getTriggerIndex()], 0.0f);
        }
    }
}

TEST (VoiceScopePrediction, PaintsAtAnySizeWithoutNonFiniteValues)
{
    SelvaneAudioProcessor processor;
    VoiceScope scope (processor);
    scope.setView (VoiceScope::mixView);
    // Sizes from empty to 60000 x 40000 are painted into a 64 x 64 image. None may fail, including
    // those where the scope's area is zero or far larger than the image.
    for (auto size : { juce::Rectangle<int> (0, 0, 0, 0), { 0, 0, 1, 1 }, { 0, 0, 17, 17 }, { 0, 0, 60000, 40000 }, { 0, 0, 580, 204 } })
    {
        scope.setBounds (size);
        const auto image = vimbrel::test::render (64, 64, [&] (juce::Graphics& g) { scope.paint (g); });
        EXPECT_TRUE (image.isValid()) << size.toString();
    }
}

//==============================================================================
// The scope on a window (it works only while showing) over a prepared processor.
class LiveScopeCase : public ::testing::Test
{
public: // the case tables' steps reach the fixture
    // Member order matters here. h is declared before scope and so is built first, which lets
    // scope take h.processor. Oscillator 1 starts with wave 0 at DCW depth 0.
    LiveScopeCase() : h (48000.0, 256), scope (h.processor)
    {
        h.set ("osc1Wave", 0.0f);
        h.set ("osc1DcwDepth", 0.0f); // a plain cosine
        stage.setSize (580, 204);
        stage.addAndMakeVisible (scope);
        scope.setBounds (stage.getLocalBounds());
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 580, 204));
    }
    // The window goes before the scope and stage it shows are destroyed.
    ~LiveScopeCase() override { window.reset(); }

    // Renders blocks and keeps the output's mono sum, as the tap sees it.
    void render (int blocks, const std::vector<std::pair<juce::MidiMessage, int>>& first = {})
    {
        // Only the first block gets the MIDI events. Every block's left and right samples are
        // averaged into heard, so heard ends with the newest samples.
        for (int b = 0; b < blocks; ++b)
        {
            h.block (b == 0 ? first : std::vector<std::pair<juce::MidiMessage, int>> {});
            for (int i = 0; i < h.buffer.getNumSamples(); ++i)
                heard.push_back ((h.buffer.getSample (0, i) + h.buffer.getSample (1, i)) * 0.5f);
        }
    }
    // Oscillator 1 at a wave and level with DCW 0.7, then the scope live on a held note or
    // showing its prediction.
    void showTrace (int wave, int note, float level, bool live)
    {
        // Sets oscillator 1's wave and level at DCW 0.7. Live means a note on, 8 blocks (2048
        // samples) and one tick, which must leave the scope live. Otherwise four silent ticks must
        // leave it predicted.
        h.set ("osc1Wave", (float) wave);
        h.set ("osc1DcwDepth", 0.7f);
        h.set ("osc1Level", level);
        if (live)
        {
            render (8, { { selvane::testing::on (note), 0 } });
            scope.timerCallback();
            ASSERT_FALSE (scope.isPredicted());
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                scope.timerCallback();
            ASSERT_TRUE (scope.isPredicted());
        }
    }
    // Every note off, and the scope back to its prediction.
    void releaseTrace()
    {
        // Sends all notes off on channel 1 and ticks four times. Then 40 more blocks (10240
        // samples, about 213 ms at 48 kHz) render before the next case.
        render (1, { { juce::MidiMessage::allNotesOff (1), 0 } });
        for (int i = 0; i < 4; ++i)
            scope.timerCallback();
        render (40);
    }

    // The largest absolute sample in the scope's buffer, live or predicted.
    float peakOfScope() const
    {
        float p = 0.0f;
        for (auto s : scope.getBuffer())
            p = std::max (p, std::abs (s));
        return p;
    }
    // Index of the strongest spectrum bin, skipping bin 0 so a DC offset cannot win.
    int loudestBin() const
    {
        const auto& s = scope.getSpectrum();
        return (int) (std::max_element (s.begin() + 1, s.end()) - s.begin());
    }

    selvane::testing::ProcessorHarness h;
    vimbrel::test::WidgetStage stage;
    VoiceScope scope;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
    std::vector<float> heard;
};

TEST_F (LiveScopeCase, AHeldNoteOrTheSequencersNoteGoesLiveSettlesTheGainAndThreeIdleTicksReturnToPredicted)
{
    using selvane::testing::on;
    using selvane::testing::off;
    struct Case
    {
        const char* name;
        std::function<void (LiveScopeCase&)> start, stop;
    };
    // Two ways to make the voice sound: a held key, or the pattern preview with no key held. The
    // preview case checks that the sequencer has a note and no key is held.
    const Case cases[] {
        { "a held key", [] (LiveScopeCase& f) { f.render (1, { { on (69), 0 } }); },
          [] (LiveScopeCase& f) { f.render (1, { { off (69), 0 } }); } },
        { "the preview loop with no key held", [] (LiveScopeCase& f) {
              for (int step = 0; step < 16; ++step) // one long tied note, so the loop never falls silent
                  f.h.processor.setPatternStep (step, 69, step > 0, false, 0.8f);
              f.h.processor.setPatternStepCount (16);
              f.h.processor.setPatternPreview (true);
              f.render (30); // the first step sounds one step (125 ms) after the loop starts
              ASSERT_GE (f.h.processor.getSequencerNote(), 0);
              ASSERT_LT (f.h.processor.getLastNote(), 0);
          },
          [] (LiveScopeCase& f) {
              f.h.processor.setPatternPreview (false);
              f.render (1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        heard.clear();
        c.start (*this);
        render (12); // more than the tap keeps between two ticks at 30 Hz
        scope.timerCallback();
        ASSERT_FALSE (scope.isPredicted());
        // The trace is the newest 1024 samples the voice played.
        const auto& buffer = scope.getBuffer();
        // Compares the scope's buffer sample by sample with the last kSamples entries of heard,
        // within 1e-6.
        for (int i = 0; i < VoiceScope::kSamples; ++i)
            ASSERT_NEAR (buffer[(size_t) i], heard[heard.size() - VoiceScope::kSamples + (size_t) i], 1e-6f) << i;

        // 60 ticks of 1536 samples each let the display gain settle.
        for (int tick = 0; tick < 60; ++tick)
        {
            render (6); // 1536 samples: a 30 Hz tick at 48 kHz
            scope.timerCallback();
        }
        const float peak = peakOfScope();
        ASSERT_GT (peak, 0.001f);
        // The expected gain is 0.85 / peak, held between 1 and 4. For example a peak of 0.5
        // settles at 1.7, and a peak of 0.1 would ask for 8.5 and gets 4.
        const float settled = juce::jlimit (1.0f, 4.0f, 0.85f / peak);
        EXPECT_NEAR (scope.getDisplayGain(), settled, 0.03f * settled);
        const int sounding = h.processor.getEngine().getSoundingNote();
        // The sounding note's frequency maps to bin hz * 1024 / 48000. A4 at 440 Hz gives 9.39, so
        // bin 9 is within the allowed 1.0.
        const double hz = 440.0 * std::pow (2.0, (sounding - 69) / 12.0);
        EXPECT_NEAR (loudestBin(), hz * 1024.0 / 48000.0, 1.0) << "note " << sounding;

        c.stop (*this);
        // After the note stops, the first two ticks stay live and the third returns to the
        // prediction.
        for (int tick = 1; tick <= 3; ++tick)
        {
            render (6);
            scope.timerCallback();
            EXPECT_EQ (scope.isPredicted(), tick == 3) << tick;
        }
    }
}

TEST_F (LiveScopeCase, ATickAllocatesNothingLiveOrPredicted)
{
    using selvane::testing::on;
    using selvane::testing::off;
    // A note and one tick make the scope live before the first counted tick.
    render (4, { { on (60), 0 } });
    scope.timerCallback();
    for (int i = 0; i < 3; ++i)
    {
        render (6);
        // Only the tick itself is inside the counter's scope. The blocks rendered before it are
        // not counted.
        selvane::testing::ScopedAllocationCounter counter;
        scope.timerCallback();
        EXPECT_EQ (counter.count(), 0u) << "live";
    }
    // The note is released and the DCW depth changed, so the predicted ticks have a new prediction
    // to compute while still allocating nothing.
    render (1, { { off (60), 0 } });
    h.set ("osc1DcwDepth", 0.4f);
    for (int i = 0; i < 5; ++i)
    {
        render (6);
        selvane::testing::ScopedAllocationCounter counter;
        scope.timerCallback();
        EXPECT_EQ (counter.count(), 0u) << "predicted";
    }
    EXPECT_TRUE (scope.isPredicted());
}

TEST_F (LiveScopeCase, HiddenItOnlyDrainsTheTapAndShowingAgainStartsFromFreshSamples)
{
    using selvane::testing::on;
    render (8, { { on (69), 0 } });
    scope.timerCallback();
    ASSERT_FALSE (scope.isPredicted());
    // A copy of the live buffer, for comparing after the hidden tick.
    const auto before = scope.getBuffer();
    scope.setVisible (false);
    render (8);
    scope.timerCallback();
    EXPECT_TRUE (scope.getBuffer() == before) << "a hidden scope does no work on its buffer";
    std::array<float, 16> left {};
    // After the hidden tick the tap has nothing left to read: readScopeSamples returns 0.
    EXPECT_EQ (h.processor.readScopeSamples (left.data(), (int) left.size()), 0) << "the hidden tick drained the tap";
    scope.setVisible (true);
    heard.clear();
    // Five blocks (1280 samples) are more than kSamples, so the buffer can be compared with
    // samples heard only after the scope was shown again.
    render (5);
    scope.timerCallback();
    const auto& buffer = scope.getBuffer();
    for (int i = 0; i < VoiceScope::kSamples; ++i)
        ASSERT_NEAR (buffer[(size_t) i], heard[heard.size() - VoiceScope::kSamples + (size_t) i], 1e-6f) << i;
}
} // namespace

namespace
{
// Counts invalidations passed to a component's cached image. The component owns it once installed.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    int count = 0;
};

TEST_F (LiveScopeCase, APredictedScopeRendersAndRepaintsOnlyWhenItsInputsChange)
{
    // Three silent ticks leave the scope on its prediction before counting starts.
    for (int i = 0; i < 3; ++i)
        scope.timerCallback();
    ASSERT_TRUE (scope.isPredicted());
    auto* counter = new RepaintCounter();
    scope.setCachedComponentImage (counter);
    counter->count = 0;
    const auto before = scope.getBuffer();
    for (int i = 0; i < 10; ++i)
    {
        render (6); // the voice is silent: the tap fills with zeros
        scope.timerCallback();
    }
    // Ten ticks while silent, with unchanged inputs, must not repaint.
    EXPECT_EQ (counter->count, 0);
    // A new DCW depth changes the prediction. One tick must repaint exactly once and give a
    // different buffer.
    h.set ("osc1DcwDepth", 0.6f);
    scope.timerCallback();
    EXPECT_EQ (counter->count, 1);
    EXPECT_FALSE (scope.getBuffer() == before);
    scope.setCachedComponentImage (nullptr);
}

TEST_F (MacroWidgetsCase, ARowGoneWhileItsMenuIsOpenWritesNothing)
{
    // The recorder is attached before the menu opens, so any write made when the menu closes after
    // the row is destroyed would be caught.
    MacroRecorder recorder (processor);
    row->showDestinationMenu (0);
    vimbrel::test::pumpMessages (50);
    // The row is destroyed while its menu is still up. Dismissing the menu and pumping messages
    // must not write any macro parameter.
    row.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    vimbrel::test::pumpMessages (50);
    EXPECT_TRUE (recorder.touched().isEmpty()) << recorder.touched().joinIntoString (", ");
}
} // namespace

namespace
{
TEST_F (LiveScopeCase, TheSelectorPicksTheViewAndAClickElsewhereDoesNothing)
{
    const auto selector = scope.selectorBounds();
    // Clicks near the selector's left edge, in its centre and at its bottom-right corner pick
    // oscillator 1, oscillator 2 and the mix. Clicks elsewhere on the scope and just left of the
    // selector keep the previous view.
    const std::pair<juce::Point<float>, int> clicks[] {
        { { selector.getX() + 10.0f, selector.getCentreY() }, VoiceScope::osc1View },
        { { 40.0f, 150.0f }, VoiceScope::osc1View },
        { { selector.getCentreX(), selector.getCentreY() }, VoiceScope::osc2View },
        { { selector.getRight() - 2.0f, selector.getBottom() - 2.0f }, VoiceScope::mixView },
        { { selector.getX() - 4.0f, selector.getCentreY() }, VoiceScope::mixView },
    };
    for (const auto& [point, view] : clicks)
    {
        window->click (point);
        EXPECT_EQ (scope.getView(), view) << point.toString();
        // Picking a view leaves the scope showing its prediction.
        EXPECT_TRUE (scope.isPredicted());
    }
}
} // namespace

namespace
{
TEST_F (PerformPageCase, SwitchingPagesMidDragEndsTheGestureOnce)
{
    show();
    // The same check runs on a drag of card 0's ring and a drag of its first target bar.
    for (const bool ring : { true, false })
    {
        SCOPED_TRACE (ring ? "ring" : "target bar");
        // The page is shown again and ticked, because the previous pass left it hidden.
        page->setVisible (true);
        page->timerCallback();
        auto& card = page->getCard (0);
        const auto local = ring ? card.ringBounds().getCentre() : MacroPerformanceCard::barBounds (card.targetRowBounds (0)).getCentre();
        const auto from = stage.getLocalPoint (&card, local).toFloat();
        MacroRecorder recorder (processor);
        // The drag moves 30 px in three steps and keeps the button down. Hiding the page before
        // the release must end the gesture exactly once, with the card's drag state cleared.
        window->drag (from, from.translated (ring ? 0.0f : 30.0f, ring ? -30.0f : 0.0f), {}, 3, false);
        page->setVisible (false); // what the workspace does when another page is chosen
        window->release (from);
        EXPECT_EQ (recorder.unbalanced(), "");
        EXPECT_EQ (recorder.touched(), juce::StringArray { juce::String (ring ? "macro1Value" : "macro1Target1Depth") });
        EXPECT_FALSE (card.isDraggingValue());
        EXPECT_EQ (card.getDraggedTarget(), -1);
    }
}
} // namespace

namespace
{
using selvane::test::RegionRecorder;

// Counts pixels in area where the two images differ by more than tolerance, per
// vimbrel::test::near.
int pixelsUnlike (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    int unlike = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! vimbrel::test::near (vimbrel::test::pixel (a, x, y), vimbrel::test::pixel (b, x, y), tolerance))
                ++unlike;
    return unlike;
}

TEST_F (LiveScopeCase, ALiveFrameRepaintsOnlyWhatMovedAndTheWindowStillShowsTheWholeFrame)
{
    using selvane::testing::on;
    render (8, { { on (69), 0 } });
    scope.timerCallback();
    ASSERT_FALSE (scope.isPredicted());
    // The scope's whole frame, re-rendered whenever a fresh reference picture is needed.
    const auto whole = scope.getLocalBounds();
    const auto frame = [&] { return vimbrel::test::render (whole.getWidth(), whole.getHeight(), [&] (juce::Graphics& g) { scope.paint (g); }); };
    // The window's picture: painted whole once, then only where the scope asks after each tick.
    auto picture = frame();
    // The scope owns the recorder once installed. Each tick the recorder's region and whole flag
    // are cleared, so it holds only what that tick asked to repaint.
    auto* recorder = new RegionRecorder();
    scope.setCachedComponentImage (recorder);
    std::vector<double> shares;
    // The sequence changes at two points. Tick 15 drops the level to -30 dB, so the trace's band
    // shrinks. Tick 30 plays note 93, 24 semitones above 69, so the spectrum's bars move.
    for (int tick = 0; tick < 45; ++tick)
    {
        if (tick == 15)
            h.set ("osc1Level", -30.0f); // the trace's band narrows: where it was must be cleared
        render (6, tick == 30 ? std::vector<std::pair<juce::MidiMessage, int>> { { on (93), 0 } }
                              : std::vector<std::pair<juce::MidiMessage, int>> {}); // two octaves up: the bars move
        recorder->region.clear();
        recorder->whole = false;
        scope.timerCallback();
        ASSERT_FALSE (scope.isPredicted()) << tick;
        {
            juce::Graphics g (picture);
            // Paints into the kept picture only inside the asked region. An empty region fails
            // reduceClipRegion and paints nothing.
            if (recorder->whole || g.reduceClipRegion (recorder->region))
                scope.paint (g);
        }
        EXPECT_FALSE (recorder->whole) << "tick " << tick << ": live to live repaints what moved";
        // One rectangle for each slice of the plot at most (each goes to the X server on its
        // own): the moved bars join their slice's rectangle.
        EXPECT_LE (recorder->region.getNumRectangles(), 9) << "tick " << tick;
        juce::RectangleList<int> asked (recorder->region);
        asked.clipTo (whole);
        double area = 0.0;
        for (const auto& r : asked)
            area += (double) r.getWidth() * r.getHeight();
        // The share of the scope's area asked for on each tick, clipped to its bounds.
        shares.push_back (area / (whole.getWidth() * whole.getHeight()));
        ASSERT_EQ (pixelsUnlike (picture, frame(), whole, 2), 0) << "tick " << tick;
    }
    scope.setCachedComponentImage (nullptr);
    // 30 dB down the trace fills a fraction of the height, so most of the scope is left alone.
    for (int tick = 22; tick < 30; ++tick)
        EXPECT_LT (shares[(size_t) tick], 0.5) << tick;
}

// At 100 % the live badge and the view selector are kept as a picture: laid over the frame it
// looks as they do drawn directly, predicted and live, in every view, and a new view or state
// draws it again.
TEST_F (LiveScopeCase, TheBadgeAndSelectorKeptAsAPictureLookAsDrawnDirectly)
{
    using selvane::testing::on;
    // Renders one frame with the overlay kept or drawn directly, then turns keeping back on, so
    // every later frame starts with it kept.
    const auto frame = [&] (bool kept) {
        scope.setOverlayKept (kept);
        auto image = vimbrel::test::render (scope.getWidth(), scope.getHeight(), [&] (juce::Graphics& g) { scope.paint (g); });
        scope.setOverlayKept (true);
        return image;
    };
    // The compared area is the union of the live badge and the selector, grown by 2 px to include
    // their edges.
    const auto area = scope.liveBadgeBounds().getUnion (scope.selectorBounds()).getSmallestIntegerContainer().expanded (2);
    for (bool live : { false, true })
    {
        if (live)
        {
            render (8, { { on (69), 0 } });
            scope.timerCallback();
            ASSERT_FALSE (scope.isPredicted());
        }
        for (int view : { VoiceScope::osc2View, VoiceScope::mixView, VoiceScope::osc1View })
        {
            SCOPED_TRACE (juce::String (live ? "live, view " : "predicted, view ") + juce::String (view));
            scope.setView (view);
            if (live)
            {
                render (6);
                scope.timerCallback();
            }
            ASSERT_EQ (scope.isPredicted(), ! live);
            // The first kept frame builds the picture and the second reuses it. Both must match
            // the directly drawn frame within 2 levels.
            const auto kept = frame (true), keptAgain = frame (true), direct = frame (false);
            EXPECT_EQ (pixelsUnlike (kept, direct, area, 2), 0);
            EXPECT_EQ (pixelsUnlike (keptAgain, direct, area, 2), 0);
        }
    }
}

// The display well's picture, kept across frames, follows a new theme, size and scale, and its
// inside filled row by row matches the well painted directly, pixel for pixel.
TEST (VoiceScopeBackground, TheKeptPictureFollowsThemeSizeAndScaleAndMatchesTheWell)
{
    using ui::palette;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    // Both oscillators below -60 dB, so the predicted trace is a flat line across the middle and
    // the rest is the well.
    setReal (tree, "osc1Level", -70.0f); // silent oscillators: a flat line across the middle
    setReal (tree, "osc2Level", -70.0f);
    VoiceScope kept (processor);
    // Renders a scope into an image of its size times scale, with painting scaled to match. For
    // example 1284 x 211 at 150% gives 1926 x 317.
    const auto picture = [] (VoiceScope& scope, float scale) {
        return vimbrel::test::render (juce::roundToInt ((float) scope.getWidth() * scale), juce::roundToInt ((float) scope.getHeight() * scale),
                                      [&] (juce::Graphics& g) {
                                          g.addTransform (juce::AffineTransform::scale (scale));
                                          scope.paint (g);
                                      });
    };
    struct Step
    {
        const char* name;
        const char* theme;
        bool dark;
        int width, height;
        float scale;
    };
    const Step steps[] {
        { "the first frame", "dark", true, 580, 204, 1.0f },
        { "a light theme", "candyShell", false, 580, 204, 1.0f },
        { "a new size", "candyShell", false, 1284, 211, 1.0f },
        { "150 %", "candyShell", false, 1284, 211, 1.5f },
        { "another dark theme at 100 %", "graphiteBloom", true, 700, 96, 1.0f },
    };
    // The kept scope carries its picture from step to step through theme, size and scale changes.
    // Each step builds a new scope of the same size and view, whose picture must match exactly.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        ASSERT_TRUE (ui::applyBuiltInTheme (step.theme, step.dark));
        ui::installPaletteTheme();
        kept.setSize (step.width, step.height);
        kept.setView (VoiceScope::mixView);
        VoiceScope fresh (processor);
        fresh.setSize (step.width, step.height);
        fresh.setView (VoiceScope::mixView);
        const auto shown = picture (kept, step.scale);
        EXPECT_EQ (pixelsUnlike (shown, picture (fresh, step.scale), shown.getBounds()), 0);
        if (step.scale != 1.0f)
            continue;
        // The well itself, away from the flat line and the view selector.
        juce::Image well (juce::Image::RGB, step.width, step.height, false, juce::SoftwareImageType());
        {
            juce::Graphics g (well);
            g.fillAll (palette[ui::token::bgGround]);
            vimbrel::theme::paintSurface (g, kept.getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
        }
        const auto selector = kept.selectorBounds().getSmallestIntegerContainer().expanded (2);
        const int middle = juce::roundToInt (kept.plotArea().getCentreY());
        int unlike = 0;
        for (int y = 0; y < step.height; ++y)
            for (int x = 0; x < step.width; ++x)
                if (std::abs (y - middle) > 3 && ! selector.contains (x, y) && vimbrel::test::pixel (shown, x, y) != vimbrel::test::pixel (well, x, y))
                    ++unlike;
        EXPECT_EQ (unlike, 0);
    }
    // Resets the palette and reinstalls it, so the themes applied here do not leak into later
    // tests.
    palette = ui::Palette();
    ui::installPaletteTheme();
}
} // namespace

namespace
{
// The largest difference of any channel between the two pictures after each is averaged over
// 3 x 3 pixels (what the eye sees of a thin line), and how many single pixels differ by more than
// `far` in some channel. A 1.5 px line missing or a pixel out of place differs by about 100 levels
// after averaging.
struct TraceDifference
{
    // blurred is the largest difference after averaging. farPixels is the count of pixels over the
    // threshold.
    int blurred = 0, farPixels = 0;
};

TraceDifference compareTraces (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int far)
{
    TraceDifference d;
    const auto channel = [] (const juce::Image& image, int x, int y, int c) {
        const auto p = image.getPixelAt (x, y);
        return c == 0 ? p.getRed() : c == 1 ? p.getGreen() : p.getBlue();
    };
    // Starts and stops one pixel inside the area, so every 3 x 3 window stays inside it.
    for (int y = area.getY() + 1; y < area.getBottom() - 1; ++y)
        for (int x = area.getX() + 1; x < area.getRight() - 1; ++x)
        {
            bool isFar = false;
            for (int c = 0; c < 3; ++c)
            {
                int sumA = 0, sumB = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        sumA += channel (a, x + dx, y + dy, c);
                        sumB += channel (b, x + dx, y + dy, c);
                    }
                // Integer division by 9. For example a single pixel 255 apart in one channel gives
                // 255 / 9 = 28.
                d.blurred = std::max (d.blurred, std::abs (sumA - sumB) / 9);
                isFar = isFar || std::abs (channel (a, x, y, c) - channel (b, x, y, c)) > far;
            }
            d.farPixels += isFar ? 1 : 0;
        }
    return d;
}
} // namespace

// The trace filled as one shape through a run per device pixel column looks like the 1.5 px line
// stroked: live and predicted, slow and steep waves, loud and quiet, at the scope's sizes on the
// page and in its own test window, at 100 % and 150 %. Tolerance: after 3 x 3 averaging every
// channel within 64 levels of 255, and at most one pixel in 1000 more than 96 levels apart. A
// square's vertical edges differ most (up to 40 levels at 100 %, 54 at 150 %: a steep stretch
// inks whole device columns where the stroke smooths its sides); smooth waves differ by 1-16.
TEST_F (LiveScopeCase, TheTraceFilledAsColumnRunsLooksLikeTheStrokedLine)
{
    struct Case
    {
        const char* name;
        int wave, note, width, height;
        float level;
        bool live;
        float scale;
    };
    const Case cases[] {
        { "cosine, A4, page size", 0, 69, 1284, 211, 0.0f, true, 1.0f },
        { "saw, A2, page size", 3, 45, 1284, 211, 0.0f, true, 1.0f },
        { "square, A5, small", 1, 81, 580, 204, 0.0f, true, 1.0f },
        { "square, A5, small, 150 %", 1, 81, 580, 204, 0.0f, true, 1.5f },
        { "cosine 30 dB down, small", 0, 57, 580, 204, -30.0f, true, 1.0f },
        { "predicted resonant saw, page size", 5, 0, 1284, 211, 0.0f, false, 1.0f },
        { "predicted resonant saw, page size, 150 %", 5, 0, 1284, 211, 0.0f, false, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        stage.setSize (c.width, c.height);
        scope.setBounds (stage.getLocalBounds());
        ASSERT_NO_FATAL_FAILURE (showTrace (c.wave, c.note, c.level, c.live));
        // Renders the current trace at the case's scale, filled when filled is true and stroked
        // otherwise.
        const auto picture = [&] (bool filled) {
            scope.setTraceStroked (! filled);
            return vimbrel::test::render (juce::roundToInt ((float) c.width * c.scale), juce::roundToInt ((float) c.height * c.scale),
                                          [&] (juce::Graphics& g) {
                                              g.addTransform (juce::AffineTransform::scale (c.scale));
                                              scope.paint (g);
                                          });
        };
        const auto filled = picture (true), stroked = picture (false);
        // Filling is restored for the cases that follow.
        scope.setTraceStroked (false);
        // The plot area in device pixels at this scale, where the trace lies and where the two
        // pictures are compared.
        const auto plot = (scope.plotArea() * c.scale).getSmallestIntegerContainer();
        const auto d = compareTraces (filled, stroked, plot, 96);
        EXPECT_LE (d.blurred, 64);
        // At most one pixel in 1000 of the plot may be more than 96 levels apart.
        EXPECT_LE (d.farPixels, plot.getWidth() * plot.getHeight() / 1000);
        // When SELVANE_SCOPE_SHOTS names a folder, both pictures are written there as PNG. The
        // file name is the case name with spaces and commas replaced by underscores, followed by
        // the suffix.
        const auto folder = juce::SystemStats::getEnvironmentVariable ("SELVANE_SCOPE_SHOTS", {});
        for (auto [image, suffix] : { std::pair { filled, "filled" }, std::pair { stroked, "stroked" } })
            if (folder.isNotEmpty())
            {
                juce::File file (folder + "/" + juce::String (c.name).replaceCharacters (" ,", "__") + "_" + suffix + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        // A live case releases its note, so the next case starts from silence.
        if (c.live)
            releaseTrace();
    }
}

// At 100 % the well's rows and the trace are written as pixels: they look as drawn through
// Graphics calls (the trace as the path through its runs), live and predicted, loud and quiet,
// for smooth and square waves, whole and through a region of a few rectangles. The two work out
// a pixel's share of the shape differently: single pixels differ by up to about 25 levels, and
// after 3 x 3 averaging by up to 5.
TEST_F (LiveScopeCase, TheTraceAndWellWrittenAsPixelsLookAsDrawnThroughGraphics)
{
    struct Case
    {
        const char* name;
        int wave, note;
        float level;
        bool live;
    };
    const Case cases[] {
        { "cosine, A4", 0, 69, 0.0f, true },
        { "square, A5", 1, 81, 0.0f, true },
        { "saw 30 dB down, A2", 3, 45, -30.0f, true },
        { "predicted resonant saw", 5, 0, 0.0f, false },
    };
    stage.setSize (1284, 211);
    scope.setBounds (stage.getLocalBounds());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NO_FATAL_FAILURE (showTrace (c.wave, c.note, c.level, c.live));
        for (bool region : { false, true })
        {
            SCOPED_TRACE (region ? "through a region" : "whole");
            // Renders with direct pixel writing on or off, then turns it back on. In region mode
            // painting goes through the listed rectangles, and an empty clip paints nothing.
            const auto picture = [&] (bool direct) {
                scope.setDirectPixels (direct);
                auto image = vimbrel::test::render (scope.getWidth(), scope.getHeight(), [&] (juce::Graphics& g) {
                    // Rectangles side by side and stacked in the same columns, touching and
                    // apart, as a live frame's slices and moved bars ask for.
                    juce::RectangleList<int> parts ({ 0, 0, 300, 211 });
                    parts.add ({ 420, 30, 500, 120 });
                    parts.add ({ 420, 170, 200, 41 });
                    parts.add ({ 1000, 0, 284, 90 });
                    parts.add ({ 1000, 90, 100, 121 });
                    if (! region || g.reduceClipRegion (parts))
                        scope.paint (g);
                });
                scope.setDirectPixels (true);
                return image;
            };
            // Pixels written directly and drawn through Graphics must agree to within 8 levels
            // after averaging, with no single pixel more than 32 apart.
            const auto written = picture (true), drawn = picture (false);
            const auto d = compareTraces (written, drawn, written.getBounds(), 32);
            EXPECT_LE (d.blurred, 8);
            EXPECT_EQ (d.farPixels, 0);
        }
        if (c.live)
            releaseTrace();
    }
}
