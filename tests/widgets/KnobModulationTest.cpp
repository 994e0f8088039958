// The knob as a modulation destination: depth drags keep the hooks they began with, drops are
// taken only from the seven sources, the context menu leaves out what has no hook, and paint
// puts ring, arcs, halo and focus where they belong.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/Knob.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
using vimbrel::widgets::Knob;
using juce::Point;
using Mods = juce::ModifierKeys;
namespace modRole = vimbrel::theme::colour;
namespace item = vimbrel::widgets::modulation::item;

// Calls of the depth hooks, e.g. "b s(0.70) e"; runs of sets shortened to "s…" with the last value.
struct HookLog
{
    // One entry per hook call, in call order, as the depth hooks log them: "b" and "e" carry no
    // argument, sets carry their value in parentheses with three decimals.
    juce::StringArray calls;
    void add (const juce::String& s) { calls.add (s); }
    // Collapses each run of consecutive same-prefix calls that carry an argument into one entry
    // holding the last value. For example, "b", "s(0.100)", "s(0.200)", "e" becomes "b", the run
    // marker on "s" with "(0.200)", then "e". A lone set with no same-prefix neighbour stays as it
    // was, and argument-less calls such as "rb re rb re" never collapse.
    juce::String shape() const
    {
        juce::StringArray out;
        for (int i = 0; i < calls.size(); ++i)
        {
            // A run starts only at an entry with an argument whose next entry has the same text
            // before the first parenthesis, so "s(…)" followed by "rs(…)" stays two entries.
            if (calls[i].contains ("(") && i + 1 < calls.size() && calls[i + 1].upToFirstOccurrenceOf ("(", false, false) == calls[i].upToFirstOccurrenceOf ("(", false, false))
            {
                // Skips to the last entry of the run so its value is the one kept.
                while (i + 1 < calls.size() && calls[i + 1].upToFirstOccurrenceOf ("(", false, false) == calls[i].upToFirstOccurrenceOf ("(", false, false))
                    ++i;
                // The prefix, the run marker, and the last entry's parenthesised argument,
                // parenthesis included.
                out.add (calls[i].upToFirstOccurrenceOf ("(", false, false) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) + calls[i].fromFirstOccurrenceOf ("(", true, false));
            }
            else
                out.add (calls[i]);
        }
        // Space-joined so a whole sequence compares as one string against the table's
        // expectations.
        return out.joinIntoString (" ");
    }
};

// Knob under test, attached to the "blend" parameter and marked modulated, with depth hooks whose
// getter always reports 0.2 and whose begin, set and end calls land in the HookLog. A GestureLog
// on the same parameter records any plain value gestures, so each case can show that a drag went
// to the depth hooks, the parameter, or neither.
struct DepthStage
{
    // The order matters. The knob is on the stage and attached before the window shows the stage,
    // and the gesture log listens only once the parameter exists.
    DepthStage()
    {
        host.set ("blend", 0.25f); // away from the default, so a reset would show
        stage.addAndMakeVisible (knob);
        knob.attachToParameter (host.state, "blend");
        knob.setModulated (true);
        // The getter's 0.2 is the start of every depth drag, so an end value in the table minus
        // 0.2 is what the drag added.
        knob.setModulationDepthHooks ([] { return 0.2f; }, [this] { log.add ("b"); },
                                      [this] (float d) { log.add ("s(" + juce::String (d, 3) + ")"); }, [this] { log.add ("e"); });
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (100, 100, 400, 300));
        parameterLog = std::make_unique<vimbrel::test::GestureLog> (host.parameter ("blend"));
    }
    // The gesture log goes first, then the window, while the knob, stage and parameter host they
    // refer to still exist.
    ~DepthStage()
    {
        parameterLog.reset();
        window.reset();
    }
    // Puts the knob in routing mode with slot 3, orange, and its own hooks starting from -0.5.
    // These log with an "r" prefix so they can be told apart from the plain depth hooks.
    void routing()
    {
        knob.setRoutingMode (3, juce::Colours::orange, [] { return -0.5f; }, [this] { log.add ("rb"); },
                             [this] (float d) { log.add ("rs(" + juce::String (d, 3) + ")"); }, [this] { log.add ("re"); });
    }

    vimbrel::test::ParameterHost host;
    vimbrel::test::WidgetStage stage;
    Knob knob { 1 };
    HookLog log;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
    std::unique_ptr<vimbrel::test::GestureLog> parameterLog;
};

// Pointer position for the drags and the dial centre for the paint geometry below.
const Point<float> centre { 48.0f, 24.0f };
// The run marker as HookLog::shape writes it, built from the same bytes so the expected strings
// compare equal.
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

// One depth-drag scenario. The act drives the stage, hooks is the expected HookLog shape, and
// parameter is the expected GestureLog shape. An empty string means nothing was called.
struct DepthCase
{
    const char* name;
    std::function<void (DepthStage&)> act;
    juce::String hooks;
    juce::String parameter;
};

// Lets gtest name a failing case by its name rather than print the struct's bytes.
void PrintTo (const DepthCase& c, std::ostream* os) { *os << c.name; }

// The expected values imply 0.01 depth per pixel, and a quarter of that with Shift. 0.2 + 50 ×
// 0.01 = 0.700, and 0.2 + 50 × 0.0025 = 0.325. A press on the ring band at y = 2, 22 px above the
// centre, starts a depth drag without Ctrl. At (78, 24), 30 px out, it is an ordinary value drag.
const DepthCase depthCases[] {
    { "Ctrl-drag up 50 px", [] (DepthStage& s) { s.window->drag (centre, centre + Point<float> (0, -50), Mods::ctrlModifier); },
      "b s" + ellipsis + "(0.700) e", "" },
    { "Ctrl+Shift-drag up 50 px",
      [] (DepthStage& s) { s.window->drag (centre, centre + Point<float> (0, -50), Mods (Mods::ctrlModifier | Mods::shiftModifier)); },
      "b s" + ellipsis + "(0.325) e", "" },
    { "press on the ring band", [] (DepthStage& s) { s.window->drag ({ 48, 2 }, { 48, -18 }); }, "b s" + ellipsis + "(0.400) e", "" },
    { "press just outside the ring band", [] (DepthStage& s) { s.window->drag ({ 78, 24 }, { 78, 4 }); }, "", "B V" + ellipsis + " E" },
    { "routing mode, plain drag",
      [] (DepthStage& s) {
          // Routing mode makes even a plain drag a depth drag on the routing hooks: -0.5 + 20 ×
          // 0.01 = -0.300.
          s.routing();
          s.window->drag (centre, centre + Point<float> (0, -20));
      },
      "rb rs" + ellipsis + "(-0.300) re", "" },
    { "clearRoutingMode during a routing drag",
      [] (DepthStage& s) {
          s.routing();
          // The false leaves the button down, as the later release shows, so routing mode is
          // cleared in the middle of the drag.
          s.window->drag (centre, centre + Point<float> (0, -20), {}, 4, false);
          // The further 20 px after this add no set: the log still ends at -0.300, with a single
          // "re".
          s.knob.clearRoutingMode();
          s.window->dragTo (centre + Point<float> (0, -40));
          s.window->release (centre + Point<float> (0, -40));
          EXPECT_FALSE (s.knob.isDepthDragging());
      },
      "rb rs" + ellipsis + "(-0.300) re", "" },
    { "routing mode switched on and off during a Ctrl depth drag",
      [] (DepthStage& s) {
          // A Ctrl drag starts on the plain hooks and moves 20 px before routing mode switches on.
          s.window->drag (centre, centre + Point<float> (0, -20), Mods::ctrlModifier, 4, false);
          s.routing();
          // These 10 px more still go to the hooks the drag began with: 0.2 + 30 × 0.01 = 0.500,
          // and no "r" entry appears.
          s.window->dragTo (centre + Point<float> (0, -30), Mods::ctrlModifier);
          s.knob.clearRoutingMode();
          s.window->release (centre + Point<float> (0, -30));
      },
      "b s" + ellipsis + "(0.500) e", "" },
    { "routing mode, double-click",
      [] (DepthStage& s) {
          // Each click of the double-click begins and ends a routing gesture with no movement, so
          // two bare "rb re" pairs and no sets.
          s.routing();
          s.window->doubleClick (centre);
      },
      "rb re rb re", "" },
    { "Ctrl-double-click on a modulated knob", [] (DepthStage& s) {
          s.window->moveTo (centre);
          // Two Ctrl clicks in place rather than a double-click event. Each opens and closes a
          // depth gesture without a set, and neither resets the depth.
          for (int i = 0; i < 2; ++i)
          {
              s.window->press (centre, Mods (Mods::leftButtonModifier | Mods::ctrlModifier));
              s.window->release (centre);
          }
      },
      "b e b e", "" },
    { "not modulated, Ctrl-drag",
      [] (DepthStage& s) {
          // Without the modulated flag, Ctrl falls back to a value drag. The parameter logs begin,
          // values and end, and the depth hooks stay silent.
          s.knob.setModulated (false);
          s.window->drag (centre, centre + Point<float> (0, -20), Mods::ctrlModifier);
      },
      "", "B V" + ellipsis + " E" },
    { "knob deleted during a depth drag",
      [] (DepthStage& s) {
          // The knob is destroyed and a new one built in the same storage while the button is
          // down. The expected log still holds one "e" for the 0.400 drag, and the release reaches
          // a knob that never began one.
          s.window->drag (centre, centre + Point<float> (0, -20), Mods::ctrlModifier, 4, false);
          s.knob.~Knob();
          new (&s.knob) Knob (1);
          s.window->release (centre);
      },
      "b s" + ellipsis + "(0.400) e", "" },
};

class KnobDepthDrags : public ::testing::TestWithParam<DepthCase>
{
};

// Every case must show exactly one end per begin, on the hooks the gesture started with.
TEST_P (KnobDepthDrags, EachDragEndsOnceWithTheHooksItBeganWith)
{
    const auto& c = GetParam();
    DepthStage s;
    c.act (s);
    // Lets any end delivered through the message queue arrive before the logs are read.
    vimbrel::test::pumpMessages (10);
    EXPECT_EQ (s.log.shape(), c.hooks);
    EXPECT_EQ (s.parameterLog->shape(), c.parameter);
}

INSTANTIATE_TEST_SUITE_P (Table, KnobDepthDrags, ::testing::ValuesIn (depthCases));

//==============================================================================
TEST (KnobDrops, OnlyTheSixteenSourcesAreOfInterest)
{
    // The drag description may be a source name or an integer id from 1 to 16. An int64 5 is
    // accepted like an int.
    Knob knob;
    knob.setModulatable (true);
    juce::Component source;
    const auto interested = [&] (const juce::var& description) {
        return knob.isInterestedInDragSource ({ description, &source, {} });
    };
    for (const char* name : { "velocity", "key", "modwheel", "aftertouch", "lfo1", "dcw1Env", "dcw2Env", "filterEnv", "ampEnv",
                              "noteRandom", "smoothRandom", "beatPhase", "macro1", "macro2", "macro3", "macro4" })
        EXPECT_TRUE (interested (name)) << name;
    for (int id = 1; id <= 16; ++id)
        EXPECT_TRUE (interested (id)) << id;
    EXPECT_TRUE (interested (juce::var ((juce::int64) 5)));

    juce::Array<juce::var> array { 1 };
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    // Rejected: ids outside 1 to 16, names differing in case or with a trailing space, unknown
    // words, a double even when whole, bools, arrays, objects and a void var.
    for (const auto& no : { juce::var (0), juce::var (17), juce::var (100), juce::var (-1), juce::var ("LFO1"), juce::var ("lfo1 "), juce::var ("off"),
                            juce::var (""), juce::var (3.0), juce::var (true), juce::var (array), juce::var (object.get()), juce::var() })
        EXPECT_FALSE (interested (no)) << no.toString();

    // With modulation off, even a known source name is refused.
    knob.setModulatable (false);
    EXPECT_FALSE (interested ("velocity"));
}

TEST (KnobDrops, AnAcceptedDropModulatesPulsesAndOpensTheMenuARefusedOneChangesNothing)
{
    vimbrel::test::WidgetStage stage;
    Knob knob;
    stage.addAndMakeVisible (knob);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    juce::Component source;
    knob.setModulatable (true);

    // The handler's return value decides whether the drop counts. Every id it receives is
    // recorded.
    bool accept = false;
    juce::Array<int> dropped;
    knob.setModulationDropHandler ([&] (int id) {
        dropped.add (id);
        return accept;
    });
    // "lfo1" is fifth in the source name list, so the handler below receives 5.
    knob.itemDragEnter ({ "lfo1", &source, {} });
    EXPECT_TRUE (knob.isDropHover());
    // A refused drop still clears the hover. It leaves the knob unmodulated, with no pulse and no
    // menu.
    knob.itemDropped ({ "lfo1", &source, {} });
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (dropped, juce::Array<int> { 5 });
    EXPECT_FALSE (knob.isDropHover());
    EXPECT_FALSE (knob.isModulated());
    EXPECT_FALSE (knob.isPulseActive());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    accept = true;
    // An accepted drop marks the knob modulated and starts the pulse at once. Its menu opens only
    // after messages are pumped.
    knob.itemDropped ({ 2, &source, {} });
    EXPECT_TRUE (knob.isModulated());
    EXPECT_TRUE (knob.isPulseActive());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    // Closes that menu so the next block starts with no modal components.
    juce::PopupMenu::dismissAllActiveMenus();
    vimbrel::test::pumpMessages (30);

    // A knob deleted before its menu opens opens none.
    auto doomed = std::make_unique<Knob>();
    doomed->setModulatable (true);
    doomed->setModulationDropHandler ([] (int) { return true; });
    stage.addAndMakeVisible (*doomed);
    // The drop is accepted, but the knob is destroyed before the deferred menu opening runs, so no
    // menu may appear.
    doomed->itemDropped ({ "key", &source, {} });
    doomed.reset();
    vimbrel::test::pumpMessages (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

//==============================================================================
struct MenuCase
{
    const char* name;
    // Each flag turns one hook on. learnActive sets the learn state; the other flags install their
    // hook or leave it null.
    bool names, summary, depth, remove, learn, learnActive, reveal;
    const char* expected;
};

void PrintTo (const MenuCase& c, std::ostream* os) { *os << c.name; }

// Flattens a menu into text so a whole layout compares as one string. Separators become "---",
// headings are bracketed, custom items become "slider" plus their id, submenus show their name and
// item count, and plain items show id and text.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        if (i.isSeparator)
            out.add ("---");
        else if (i.isSectionHeader)
            out.add ("[" + i.text + "]");
        else if (i.customComponent != nullptr)
            out.add ("slider" + juce::String (i.itemID));
        else if (i.subMenu != nullptr)
            out.add (i.text + ">" + juce::String (i.subMenu->getNumItems()));
        else
            out.add (juce::String (i.itemID) + " " + i.text);
    }
    return out.joinIntoString (" | ");
}

const char* const valueItems = "3 Reset to default | 4 Copy value | 5 Paste value | 6 Enter value...";

// In these rows the heading, depth slider (id 300) and "Remove modulation" appear only when both
// source names and the summary are given. The separator before "Reveal in matrix" appears only
// with that item. Seven names give a seven-item submenu.
const MenuCase menuCases[] {
    { "no hooks", false, false, false, false, false, false, false, "3 Reset to default | 4 Copy value | 5 Paste value | 6 Enter value..." },
    { "everything", true, true, true, true, true, false, true,
      "[Modulating: LFO 1 +35%] | slider300 | --- | Modulate from>7 | 8 Remove modulation | --- | 2 MIDI learn | 3 Reset to default | "
      "4 Copy value | 5 Paste value | 6 Enter value... | --- | 7 Reveal in matrix" },
    { "learning", false, false, false, false, true, true, false,
      "2 Cancel MIDI learn | 3 Reset to default | 4 Copy value | 5 Paste value | 6 Enter value..." },
    { "names without summary", true, false, true, true, false, false, false,
      "Modulate from>7 | 3 Reset to default | 4 Copy value | 5 Paste value | 6 Enter value..." },
    { "summary without names", false, true, true, true, false, false, true,
      "3 Reset to default | 4 Copy value | 5 Paste value | 6 Enter value... | --- | 7 Reveal in matrix" },
    { "summary without depth or remove", true, true, false, false, false, false, false,
      "[Modulating: LFO 1 +35%] | Modulate from>7 | --- | 3 Reset to default | 4 Copy value | 5 Paste value | 6 Enter value..." },
};

class KnobMenus : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P (KnobMenus, TheMenuLeavesOutEveryItemWithoutItsHook)
{
    const auto& c = GetParam();
    Knob knob;
    // Seven names, hence "Modulate from>7" in the expected layouts.
    if (c.names)
        knob.setModulationSources ({ "Velocity", "Key", "Mod wheel", "Aftertouch", "LFO 1", "DCW env osc 1", "DCW env osc 2" }, [] (int) {});
    // A null function stands for a hook that was never set.
    knob.setModulationSummaryHooks (c.summary ? std::function<juce::String()> ([] { return juce::String ("Modulating: LFO 1 +35%"); }) : nullptr,
                                    c.remove ? std::function<void()> ([] {}) : nullptr);
    if (c.depth)
        knob.setModulationDepthHooks ([] { return 0.35f; }, [] {}, [] (float) {}, [] {});
    if (c.learn)
        knob.setMidiLearnHandler ([] {});
    // Called in every case, so rows with learnActive false show the plain learn item when a
    // handler exists.
    knob.setMidiLearnActive (c.learnActive);
    if (c.reveal)
        knob.setRevealInMatrixHandler ([] {});
    EXPECT_EQ (describe (knob.buildContextMenu()), juce::String (c.expected));
    juce::ignoreUnused (valueItems);
}

INSTANTIATE_TEST_SUITE_P (Table, KnobMenus, ::testing::ValuesIn (menuCases));

TEST (KnobMenus, EachResultCallsItsHookOrNothing)
{
    vimbrel::test::ParameterHost host;
    auto knob = std::make_unique<Knob>();
    knob->attachToParameter (host.state, "blend");
    juce::StringArray calls;
    knob->setModulationSources ({ "a", "b", "c" }, [&] (int p) { calls.add ("from " + juce::String (p)); });
    knob->setModulationSummaryHooks ([] { return juce::String ("Modulating: a"); }, [&] { calls.add ("remove"); });
    knob->setMidiLearnHandler ([&] { calls.add ("learn"); });
    knob->setRevealInMatrixHandler ([&] { calls.add ("reveal"); });

    struct Result
    {
        int result;
        const char* call;
        bool modulatedAfter;
    };
    // Source items are numbered from 100: 103 selects the third source, "c". 104 is past the three
    // sources and does nothing, as do 0, 99 and the slider's 300. Choosing a source leaves the
    // knob modulated and "remove" clears it.
    const Result results[] { { 2, "learn", false },  { 7, "reveal", false }, { 103, "from 3", true }, { 8, "remove", false },
                             { 101, "from 1", true }, { 104, "", true },      { 300, "", true },      { 0, "", true },
                             { 99, "", true } };
    // Kept after the knob is destroyed below, to show the handler checks that its knob still
    // exists.
    auto handle = knob->makeMenuResultHandler();
    for (const auto& r : results)
    {
        calls.clear();
        handle (r.result);
        EXPECT_EQ (calls.joinIntoString (","), juce::String (r.call)) << r.result;
        EXPECT_EQ (knob->isModulated(), r.modulatedAfter) << r.result;
    }

    knob->makeMenuResultHandler() (4);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), juce::String (0.5)); // the raw value

    knob.reset();
    calls.clear();
    // Neither a hook result (2) nor a value result (3) reaches anything once the knob is gone.
    handle (2); // the knob is gone: nothing
    handle (3);
    EXPECT_TRUE (calls.isEmpty());
}

//==============================================================================
juce::Colour over (juce::Colour background, juce::Colour c) { return background.overlaidWith (c); }

// Renders the knob at its own size over a solid background, so pixel checks can compare against
// blended colours.
juce::Image paintKnob (Knob& knob, juce::Colour background)
{
    return vimbrel::test::render (knob.getWidth(), knob.getHeight(), [&] (juce::Graphics& g) { knob.paintEntireComponent (g, false); },
                                  background);
}

// Angle is measured clockwise from twelve o'clock: x uses sin, and y uses -cos because screen y
// grows downward. Radius 15 at 1.75π from (48, 24) gives 48 - 10.6 and 24 - 10.6, rounded to (37,
// 13).
Point<int> onArc (Point<float> c, float radius, float angle)
{
    return (c + Point<float> (std::sin (angle), -std::cos (angle)) * radius).roundToInt();
}

TEST (KnobPaint, ArcsRingHaloAndFocusSitWhereTheyBelong)
{
    const auto& theme = vimbrel::theme::currentTheme();
    // An opaque background so the expected colours can be formed with overlaidWith.
    const auto background = juce::Colour (0xff101010);
    const auto pi = juce::MathConstants<float>::pi;
    using vimbrel::test::near;
    using vimbrel::test::pixel;

    {
        // The value arc lies over the track: text.primary at 0.7 over border.subtle.
        Knob knob (1);
        knob.setValue (0.5);
        const auto image = paintKnob (knob, background);
        // At value 0.5 the arc reaches the top. 1.75π lies before it and 2.25π after it, so only
        // the first point shows the value arc.
        const auto upperLeft = onArc (centre, 15.0f, 1.75f * pi), upperRight = onArc (centre, 15.0f, 2.25f * pi);
        const auto arc = over (theme.colour (modRole::borderSubtle), theme.colour (modRole::textPrimary).withAlpha (0.7f));
        EXPECT_TRUE (near (pixel (image, upperLeft.x, upperLeft.y), arc, 24)) << pixel (image, upperLeft.x, upperLeft.y).toDisplayString (true) << " " << arc.toDisplayString (true);
        EXPECT_TRUE (near (pixel (image, upperRight.x, upperRight.y), theme.colour (modRole::borderSubtle), 24));
    }
    {
        // Built with the second argument set, neither point shows the value arc at the same value.
        Knob knob (1, true);
        knob.setValue (0.5);
        const auto image = paintKnob (knob, background);
        for (auto a : { 1.75f * pi, 2.25f * pi })
        {
            const auto p = onArc (centre, 15.0f, a);
            EXPECT_TRUE (near (pixel (image, p.x, p.y), theme.colour (modRole::borderSubtle), 24)) << a;
        }
    }
    {
        // Five matrix routes: three arcs inward from the ring, the overflow count at its upper right.
        const juce::Colour colours[] { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::yellow, juce::Colours::magenta };
        const auto withOverlays = [&] (int count) {
            Knob knob (1);
            knob.setValue (0.0);
            knob.setModulated (true);
            // Each call hands back count overlays of full amount in the first colours of the list.
            knob.setModulationOverlayProvider ([&, count] {
                std::vector<Knob::ModulationOverlay> list;
                for (int i = 0; i < count; ++i)
                    list.push_back ({ colours[i], 1.0f, 0, 0 });
                return list;
            });
            return paintKnob (knob, background);
        };
        const auto image = withOverlays (5);
        // 2.4π is 72° clockwise from the top, inside every full-amount arc.
        const auto angle = 2.4f * pi;
        // Arcs step 3.25 px inward from the ring. The outermost is drawn at 0.86 alpha and the
        // rest at 0.66.
        const float radii[] { 22.0f, 22.0f - 3.25f, 22.0f - 6.5f };
        for (int i = 0; i < 3; ++i)
        {
            const auto p = onArc (centre, radii[i], angle);
            EXPECT_TRUE (near (pixel (image, p.x, p.y), over (background, colours[i].withAlpha (i == 0 ? 0.86f : 0.66f)), 40)) << i;
        }
        // A fourth step inward shows none of the colours, so at most three arcs are drawn.
        const auto inner = onArc (centre, 22.0f - 9.75f, angle);
        for (const auto& c : colours)
            EXPECT_FALSE (near (pixel (image, inner.x, inner.y), over (background, c.withAlpha (0.66f)), 40));
        // Yellow belongs to the fourth overlay, and no pixel anywhere comes close to it.
        EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, image.getBounds(), colours[3], 60), image.getWidth() * image.getHeight());

        const auto three = withOverlays (3);
        int differing = 0;
        // Compares five overlays with three in the 14 × 8 corner at the upper right, where the
        // overflow count is drawn.
        for (int y = 0; y < 8; ++y)
            for (int x = 58; x < 72; ++x)
                differing += near (pixel (image, x, y), pixel (three, x, y), 4) ? 0 : 1;
        EXPECT_GT (differing, 3) << "the +2";
    }
    {
        Knob knob (1);
        knob.setModulatable (true);
        juce::Component source;
        knob.itemDragEnter ({ "velocity", &source, {} });
        const auto image = paintKnob (knob, background);
        // 0.48 × 4 = 1.92 beats the 1.8 floor. The dot is sampled at y = round(2 + 1.92 + 1) = 5,
        // just inside the ring's top.
        const auto stroke = juce::jmax (0.48f * 4.0f, 1.8f);
        const auto dot = pixel (image, 48, juce::roundToInt (2.0f + stroke + 1.0f));
        EXPECT_TRUE (near (dot, over (background, theme.colour (modRole::accentModRing).withAlpha (0.96f)), 30));
    }
    {
        vimbrel::test::WidgetStage stage;
        Knob knob (1);
        stage.addAndMakeVisible (knob);
        vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
        knob.grabKeyboardFocus();
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return knob.hasKeyboardFocus (false); }));
        const auto image = paintKnob (knob, background);
        // With keyboard focus, the focus colour shows 19 px below the centre.
        EXPECT_TRUE (near (pixel (image, 48, 24 + 19), theme.colour (modRole::borderFocus), 30));
        // Modulated, the second arc runs along the ring from the start of travel to the top: the
        // ring still shows where it passes (at nine o'clock).
        knob.setModulated (true);
        knob.setModulationOverlayProvider ([] {
            // Two full negative overlays run from the start of travel to the top. The check at
            // nine o'clock shows the focus ring is not painted over there.
            return std::vector<Knob::ModulationOverlay> { { juce::Colours::red, -1.0f, 0, 0 }, { juce::Colours::lime, -1.0f, 0, 0 } };
        });
        const auto modulated = paintKnob (knob, background);
        EXPECT_TRUE (near (pixel (modulated, 48 - 19, 24), theme.colour (modRole::borderFocus), 30))
            << pixel (modulated, 48 - 19, 24).toDisplayString (true);
    }
    {
        Knob knob (0);
        // Layout 0 is 44 wide and 96 tall. Its bottom 8 rows stay empty even with a label, while
        // the band from 44 to 88 holds paint.
        EXPECT_EQ (knob.getWidth(), 44);
        EXPECT_EQ (knob.getHeight(), 96);
        knob.setLabel ("CUTOFF");
        const auto image = paintKnob (knob, juce::Colours::transparentBlack);
        EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, { 0, 88, 44, 8 }, juce::Colours::transparentBlack, 0), 0);
        EXPECT_GT (vimbrel::test::countPixelsUnlike (image, { 0, 44, 44, 44 }, juce::Colours::transparentBlack, 0), 0);
    }
}

TEST (KnobPaint, NonFiniteInputsNeverReachTheGeometry)
{
    // Every input here is non-finite, zero or out of range: NaN and infinite ticks, detents with
    // NaN position, zero width or out-of-range strength, a NaN depth, a thousand infinite overlays
    // including one NaN and one of another kind, and a 100000-character summary.
    Knob knob (2, true, true);
    knob.setTickValues ({ 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.5 });
    knob.setDetents ({ { std::numeric_limits<double>::quiet_NaN(), 0.1, 1.0 }, { 0.2, 0.0, 1.0 }, { 0.3, 0.1, -1.0 }, { 0.4, 0.1, 3.0 } });
    knob.setModulationDepthMarker (std::numeric_limits<double>::quiet_NaN());
    knob.setModulationDepthHooks ([] { return std::numeric_limits<float>::quiet_NaN(); }, {}, {}, {});
    knob.setModulationOverlayProvider ([] {
        std::vector<Knob::ModulationOverlay> list (1000, { {}, std::numeric_limits<float>::infinity(), 1, 0 });
        list[1].amount = std::numeric_limits<float>::quiet_NaN();
        list[2].kind = 1;
        return list;
    });
    knob.setModulationSummaryHooks ([] { return juce::String::repeatedString ("x", 100000); }, {});
    // At 40 × 40 the knob still paints something but has no room for value rows.
    knob.setSize (40, 40);
    const auto image = paintKnob (knob, juce::Colours::black);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::black), 0);
    EXPECT_TRUE (knob.getValueArea().isEmpty()); // no room for rows
    // The same call with finite input still snaps: 0.41 lies 0.01 from the detent at 0.4 and
    // returns exactly 0.4.
    EXPECT_EQ (Knob::snapToDetents (0.41, true, false, { { 0.4, 0.1, 1.0 } }), 0.4);
}

TEST (KnobDetents, SnappingFollowsTheTable)
{
    // 0.03, close to the detent, lands on it. 0.08, further out, is only pulled part of the way,
    // to about 0.0619. With the second argument false or the third true the value passes through
    // unchanged.
    const std::vector<Knob::Detent> one { { 0.0, 0.1, 1.0 } };
    EXPECT_EQ (Knob::snapToDetents (0.03, true, false, one), 0.0);
    EXPECT_NEAR (Knob::snapToDetents (0.08, true, false, one), 0.0619, 1e-4);
    EXPECT_EQ (Knob::snapToDetents (0.03, true, true, one), 0.03);
    EXPECT_EQ (Knob::snapToDetents (0.03, false, false, one), 0.03);
    const std::vector<Knob::Detent> two { { 0.4, 0.2, 1.0 }, { 0.6, 0.2, 1.0 } };
    // Equal distances: the earlier detent pulls.
    EXPECT_NEAR (Knob::snapToDetents (0.5, true, false, two), 0.4135, 1e-3);
    // Reversing the table makes 0.6 the earlier detent, and the result mirrors to about 0.5865.
    EXPECT_NEAR (Knob::snapToDetents (0.5, true, false, { two[1], two[0] }), 0.5865, 1e-3);
}
} // namespace

namespace
{
TEST (KnobTooltip, ReadsTheSummaryAtEachCallAndNamesThePlatformsDepthKey)
{
    Knob knob;
    knob.setTooltip ("Filter cutoff");
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff");
    juce::String summary;
    knob.setModulationSummaryHooks ([&summary] { return summary; }, {});
    knob.setModulated (true); // a macro target: the flag does not change when a route is added
    // An empty summary adds nothing, so the tooltip stays the plain text.
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff");
    summary = "Modulating: LFO 1 +35%";
    // The key named in the tooltip depends on the platform.
    const juce::String key = vimbrel::widgets::modulation::depthDragKeyName();
#if JUCE_MAC
    EXPECT_EQ (key, "Cmd");
#else
    EXPECT_EQ (key, "Ctrl");
#endif
    // The summary is read at each call, so setting the string alone changes the tooltip.
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff\nModulating: LFO 1 +35%  -  " + key + "-drag to adjust, right-click for every route");
    knob.setRoutingMode (2, juce::Colours::red, {}, {}, [] (float) {}, {});
    // Routing mode replaces the summary line with its own instructions.
    EXPECT_EQ (knob.getTooltip(), "Filter cutoff\nRouting mode - drag to set depth, Esc to exit");
    knob.clearRoutingMode();
    knob.setTooltip ({});
    // With no tooltip of its own, the summary line stands alone without a leading newline.
    EXPECT_EQ (knob.getTooltip(), "Modulating: LFO 1 +35%  -  " + key + "-drag to adjust, right-click for every route");
    summary = {};
    EXPECT_EQ (knob.getTooltip(), "") << "the route removed";
    // Slot 0 does not switch routing mode on.
    knob.setRoutingMode (0, juce::Colours::red, {}, {}, [] (float) {}, {});
    EXPECT_FALSE (knob.isRoutingActive());
}

TEST (KnobDrop, LooksReadyOnlyForADropItsCheckAcceptsAndARefusedDropLeavesItAsItWas)
{
    Knob knob;
    knob.setModulatable (true);
    juce::Component source;
    int dropped = 0;
    // The handler records the id but refuses, so the drop below must leave the knob as it was.
    knob.setModulationDropHandler ([&dropped] (int id) { dropped = id; return false; });
    // "key" maps to 2 and passes the check. "lfo1" maps to 5, so it hovers without accepting.
    knob.setModulationDropCheck ([] (int id) { return id == 2; });
    knob.setSize (96, 100);
    knob.itemDragEnter ({ "key", &source, {} });
    EXPECT_TRUE (knob.isDropAccepting());
    const auto ready = vimbrel::test::snapshot (knob);
    knob.itemDragExit ({ "key", &source, {} });
    knob.itemDragEnter ({ "lfo1", &source, {} });
    EXPECT_TRUE (knob.isDropHover());
    EXPECT_FALSE (knob.isDropAccepting());
    const auto refusing = vimbrel::test::snapshot (knob);
    // The top 96 × 48, where the ring is drawn.
    const juce::Rectangle<int> ring (0, 0, 96, 48);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (ready, ring, juce::Colours::transparentBlack), 0);
    int differ = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x)
            differ += ready.getPixelAt (x, y) != refusing.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differ, 40) << "the refusing look is not the ready one";
    // The handler is still called for a drop the check refused, and gets 5.
    knob.itemDropped ({ "lfo1", &source, {} });
    EXPECT_EQ (dropped, 5);
    EXPECT_FALSE (knob.isModulated());
    EXPECT_FALSE (knob.isPulseActive());
    EXPECT_FALSE (knob.isDropHover());
}

TEST (KnobMenu, EveryRouteHasItsHeadingAndSliderEditingItsOwnDepth)
{
    Knob knob;
    knob.setModulatable (true);
    knob.setModulated (true);
    float first = 0.35f, second = -0.3f;
    knob.setModulationSources ({ "Velocity", "LFO 1" }, [] (int) {});
    knob.setModulationSummaryHooks ([] { return juce::String ("Modulating: two"); }, [] {});
    // Each route carries its heading, colour, current depth and a setter writing back into its own
    // variable.
    knob.setModulationRoutes ([&] {
        return std::vector<vimbrel::widgets::modulation::Route> {
            { "Modulating: LFO 1 +35%", juce::Colours::green, first, {}, [&first] (float x) { first = x; }, {} },
            { "Modulating: Velocity -30%", juce::Colours::white, second, {}, [&second] (float x) { second = x; }, {} },
        };
    });
    const auto menu = knob.buildContextMenu();
    juce::StringArray headings;
    std::vector<vimbrel::widgets::DepthSliderItem*> sliders;
    // Collects the headings and depth sliders in menu order, so index i belongs to route i.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
        if (auto* slider = dynamic_cast<vimbrel::widgets::DepthSliderItem*> (it.getItem().customComponent.get()))
            sliders.push_back (slider);
    }
    EXPECT_EQ (headings.joinIntoString (" | "), "Modulating: LFO 1 +35% | Modulating: Velocity -30%");
    ASSERT_EQ (sliders.size(), 2u);
    EXPECT_NEAR (sliders[0]->getDepth(), 0.35f, 1e-6f);
    EXPECT_NEAR (sliders[1]->getDepth(), -0.3f, 1e-6f);
    vimbrel::test::WidgetStage stage;
    stage.addAndMakeVisible (*sliders[1]);
    // 200 px wide. A click at x = 30 gives (30 - 100) / 92 ≈ -0.76, a negative depth from left of
    // centre.
    sliders[1]->setBounds (0, 0, 200, 24);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    window.click ({ 30.0f, 12.0f });
    // Detaches the slider before the stage goes out of scope.
    stage.removeChildComponent (sliders[1]);
    EXPECT_NEAR (second, (30.0f - 100.0f) / 92.0f, 0.02f) << "the second slider moves the second route, signed";
    EXPECT_NEAR (first, 0.35f, 1e-6f);
}

TEST (KnobAnimation, ThePulseLastsASecondAndLearnKeepsTheTimerRunning)
{
    Knob knob;
    // The pulse should run for about a second.
    knob.startPulse();
    EXPECT_TRUE (knob.isPulseActive());
    knob.setMidiLearnActive (true);
    // Turning learn off here must not stop the timer the pulse still needs.
    knob.setMidiLearnActive (false); // during the pulse: the timer runs on until the pulse ends
    // The timer runs on the real clock: wait for its first tick rather than a fixed time.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return knob.getPulsePhase() != 0.0f; }, 900));
    EXPECT_TRUE (knob.isPulseActive());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! knob.isPulseActive(); }, 2000));
    // Once the pulse ends, the phase must stay put, showing the timer stopped.
    const auto phase = knob.getPulsePhase();
    vimbrel::test::pumpMessages (100);
    EXPECT_EQ (knob.getPulsePhase(), phase) << "the timer stopped with the pulse";

    knob.setMidiLearnActive (true);
    // Learn alone restarts the timer, which moves the phase again.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return knob.getPulsePhase() != phase; }, 2000));
    knob.setMidiLearnActive (false);
    // Turning learn off with no pulse running resets the phase to zero.
    EXPECT_EQ (knob.getPulsePhase(), 0.0f);
}

TEST (KnobHighlight, NotModulatableClearsEveryHighlight)
{
    Knob knob;
    knob.setModulatable (true);
    juce::Component source;
    // A source highlight and a drop hover are both set before modulation is switched off.
    knob.setSourceHighlight (true, juce::Colours::red);
    knob.itemDragEnter ({ "key", &source, {} });
    EXPECT_TRUE (knob.isDropHover());
    // Switching modulation off drops the hover and refuses further drags of any source.
    knob.setModulatable (false);
    EXPECT_FALSE (knob.isDropHover());
    EXPECT_FALSE (knob.isInterestedInDragSource ({ "key", &source, {} }));
}
} // namespace
