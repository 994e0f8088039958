// The knob: every user edit reaches the host as one balanced gesture, detents pull only while
// dragging, typed and pasted text is read safely, and the depth drag keeps its own hooks.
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

// A class-1 knob on its own window, bound to a host parameter, with the host's log.
struct KnobStage
{
    // The host holds the start value before the knob attaches, and the log is made only after
    // attaching and layout, so the setup writes never show in a case's expected shape.
    explicit KnobStage (const juce::String& id, float start)
    {
        host.set (id, start);
        stage.addAndMakeVisible (*knob);
        knob->setTopLeftPosition (0, 0);
        knob->attachToParameter (host.state, id);
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (100, 100, 400, 300));
        vimbrel::test::snapshot (*knob); // lays out the value row
        log = std::make_unique<vimbrel::test::GestureLog> (host.parameter (id));
        parameterId = id;
    }
    // The log and the window go first, while the knob, stage and host they refer to are still
    // alive.
    ~KnobStage()
    {
        log.reset();
        window.reset();
    }

    float value() { return host.get (parameterId); }
    // Both points are in knob coordinates, which match the stage's because the constructor puts
    // the knob at (0, 0).
    Point<float> centre() const { return { 48.0f, 24.0f }; }
    Point<float> valueRow() const { return { 48.0f, 81.0f }; }

    vimbrel::test::ParameterHost host;
    vimbrel::test::WidgetStage stage;
    // The host and stage are declared before this member, so all three exist when the constructor
    // body runs.
    std::unique_ptr<Knob> knob = std::make_unique<Knob> (1);
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
    std::unique_ptr<vimbrel::test::GestureLog> log;
    juce::String parameterId;
};

// The drag rows expect this marker between B and E, where single-step edits expect a bare V.
const juce::String V (juce::CharPointer_UTF8 ("V\xe2\x80\xa6"));

struct GestureCase
{
    // PrintTo reports a case by this name.
    const char* name;
    const char* parameterId;
    float start;
    std::function<void (KnobStage&)> act;
    // The host value is compared with this exactly when tolerance is 0, and within tolerance
    // otherwise.
    float expected;
    float tolerance;
    // The host log's expected shape; an empty string means the action must not reach the host at
    // all.
    juce::String shape;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo (const GestureCase& c, std::ostream* os) { *os << c.name; }

// Every drag starts at the knob centre, so delta alone sets the distance travelled.
void dragBy (KnobStage& s, Point<float> delta, Mods mods = {})
{
    s.window->drag (s.centre(), s.centre() + delta, mods, 10);
}

// A failed ASSERT here returns only from this helper, and the calling case then goes on to check
// the unchanged value and shape.
void typeIntoValueRow (KnobStage& s, const juce::String& text)
{
    s.window->doubleClick (s.valueRow());
    ASSERT_NE (s.knob->getInlineEditor(), nullptr);
    // Empty text sends Backspace, so Return still follows a keystroke in the editor.
    if (text.isNotEmpty())
        s.window->type (text);
    else
        s.window->key (juce::KeyPress (juce::KeyPress::backspaceKey));
    s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
    // Messages are pumped so that work the commit posts has run before the checks.
    vimbrel::test::pumpMessages (20);
}

void paste (KnobStage& s, const juce::String& text)
{
    // The menu handler is called directly with the paste item, so no popup ever opens; the value
    // comes from the system clipboard.
    juce::SystemClipboard::copyTextToClipboard (text);
    s.knob->makeMenuResultHandler() (vimbrel::widgets::modulation::item::pasteValue);
}

// All the detent rows share this one detent.
const std::vector<Knob::Detent> detent { { 0.0, 0.1, 1.0 } };

const GestureCase gestureCases[] {
    { "drag up 50 px", "blend", 0.25f, [] (KnobStage& s) { dragBy (s, { 0, -50 }); }, 0.45f, 1e-4f, "B " + V + " E" },
    { "drag right 50 px, then up 500 px", "blend", 0.25f,
      [] (KnobStage& s) {
          // This moves 50 px sideways without releasing. The ten upward steps then reach 500 px,
          // about 2.0 of travel at 0.004 per pixel (50 px takes 0.25 to 0.45). The value clamps
          // exactly at 1.0.
          s.window->drag (s.centre(), s.centre() + Point<float> (50, 0), {}, 5, false);
          for (int i = 1; i <= 10; ++i)
              s.window->dragTo (s.centre() + Point<float> (50.0f, -50.0f * (float) i));
          s.window->release (s.centre() + Point<float> (50, -500));
      },
      1.0f, 0.0f, "B " + V + " E" },
    { "detent, drag to 0.03 snaps to 0", "blend", 0.25f,
      [] (KnobStage& s) {
          s.knob->setDetents (detent);
          // 55 px down moves 0.25 by −0.22 to 0.03, which the detent snaps to 0.
          dragBy (s, { 0, 55 });
      },
      0.0f, 0.0f, "B " + V + " E" },
    { "detent, drag to 0.08 is pulled", "blend", 0.25f,
      [] (KnobStage& s) {
          s.knob->setDetents (detent);
          // 42.5 px down gives 0.25 − 0.17 = 0.08, which the detent pulls to about 0.0619.
          dragBy (s, { 0, 42.5f });
      },
      0.0619f, 2e-4f, "B " + V + " E" },
    { "detent, Shift-drag to 0.03 is not captured", "blend", 0.05f,
      [] (KnobStage& s) {
          s.knob->setDetents (detent);
          dragBy (s, { 0, 50 }, Mods::shiftModifier); // a tenth of 50 px: 0.02
      },
      0.03f, 1e-4f, "B " + V + " E" },
    { "Alt-click sets the default", "blend", 0.25f,
      [] (KnobStage& s) {
          // The pointer is moved onto the knob first, and the Alt-press then resets 0.25 to the
          // default 0.5 in one B V E gesture.
          s.window->moveTo (s.centre());
          s.window->press (s.centre(), Mods (Mods::leftButtonModifier | Mods::altModifier));
          s.window->release (s.centre());
      },
      0.5f, 0.0f, "B V E" },
    { "Alt-click at the default changes nothing", "blend", 0.5f,
      [] (KnobStage& s) {
          // The value is already at the default 0.5, so the expected empty shape means no gesture
          // is opened.
          s.window->press (s.centre(), Mods (Mods::leftButtonModifier | Mods::altModifier));
          s.window->release (s.centre());
      },
      0.5f, 0.0f, "" },
    { "double-click off the value row", "blend", 0.25f, [] (KnobStage& s) { s.window->doubleClick (s.centre()); }, 0.5f, 0.0f, "B E B E B V E" },
    { "type 0.6 into the value row", "blend", 0.25f, [] (KnobStage& s) { typeIntoValueRow (s, "0.6"); }, 0.6f, 1e-6f, "B E B E B V E" },
    { "type 0.6, then Escape", "blend", 0.25f,
      [] (KnobStage& s) {
          // Escape closes the editor without committing, so the value stays 0.25 and only the two
          // empty click gestures are logged.
          s.window->doubleClick (s.valueRow());
          s.window->type ("0.6");
          s.window->key (juce::KeyPress (juce::KeyPress::escapeKey));
          EXPECT_EQ (s.knob->getInlineEditor(), nullptr);
      },
      0.25f, 0.0f, "B E B E" },
    { "type 0.6, then focus moves away", "blend", 0.25f,
      [] (KnobStage& s) {
          // Moving focus to another component commits the typed text as Return would, which gives
          // 0.6 with the same shape as a Return commit.
          juce::Component elsewhere;
          elsewhere.setWantsKeyboardFocus (true);
          s.stage.addAndMakeVisible (elsewhere);
          elsewhere.setBounds (300, 200, 20, 20);
          s.window->doubleClick (s.valueRow());
          s.window->type ("0.6");
          elsewhere.grabKeyboardFocus();
          vimbrel::test::pumpMessages (20);
          EXPECT_EQ (s.knob->getInlineEditor(), nullptr);
      },
      0.6f, 1e-6f, "B E B E B V E" },
    { "type abc", "blend", 0.25f, [] (KnobStage& s) { typeIntoValueRow (s, "abc"); }, 0.25f, 0.0f, "B E B E" },
    { "type 0.6abc", "blend", 0.25f, [] (KnobStage& s) { typeIntoValueRow (s, "0.6abc"); }, 0.25f, 0.0f, "B E B E" },
    { "type nan", "blend", 0.25f, [] (KnobStage& s) { typeIntoValueRow (s, "nan"); }, 0.25f, 0.0f, "B E B E" },
    { "type nothing", "blend", 0.25f, [] (KnobStage& s) { typeIntoValueRow (s, ""); }, 0.25f, 0.0f, "B E B E" },
    { "type 0.5 s on a millisecond parameter", "delayTimeMs", 250.0f,
      [] (KnobStage& s) {
          // The formatter shows whole milliseconds, yet the typed "0.5 s" must land on 500.
          s.knob->setValueFormatter ([] (double v) { return juce::String (juce::roundToInt (v)) + " ms"; });
          typeIntoValueRow (s, "0.5 s");
      },
      500.0f, 0.01f, "B E B E B V E" },
    { "Return on the shown 250 ms", "delayTimeMs", 250.0f,
      [] (KnobStage& s) {
          s.knob->setValueFormatter ([] (double v) { return juce::String (juce::roundToInt (v)) + " ms"; });
          // Return on the unedited "250 ms" commits nothing, so no value entry is logged.
          s.window->doubleClick (s.valueRow());
          s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
      },
      250.0f, 0.01f, "B E B E" },
    { "Up arrow steps 1 % of the travel", "blend", 0.25f,
      [] (KnobStage& s) {
          // One Up press adds 1 % of the 0–1 travel: 0.25 becomes 0.26.
          s.knob->grabKeyboardFocus();
          s.window->key (juce::KeyPress (juce::KeyPress::upKey));
      },
      0.26f, 1e-5f, "B V E" },
    { "Up arrow on a skewed range from mid travel", "filterCutoff", 632.46f,
      [] (KnobStage& s) {
          s.knob->grabKeyboardFocus();
          s.window->key (juce::KeyPress (juce::KeyPress::upKey));
      },
      696.6f, 0.5f, "B V E" },
    { "Down arrow on a stepped range", "transpose", 3.0f,
      [] (KnobStage& s) {
          // Down on a stepped range moves by one whole step, from 3 to exactly 2.
          s.knob->grabKeyboardFocus();
          s.window->key (juce::KeyPress (juce::KeyPress::downKey));
      },
      2.0f, 0.0f, "B V E" },
    { "menu: Reset to default", "blend", 0.25f, [] (KnobStage& s) { s.knob->makeMenuResultHandler() (3); }, 0.5f, 0.0f, "B V E" },
    { "menu: Paste value 0.7", "blend", 0.25f, [] (KnobStage& s) { paste (s, "0.7"); }, 0.7f, 1e-6f, "B V E" },
    { "menu: Paste value 2 kHz reads its leading number", "cutoff", 1000.0f, [] (KnobStage& s) { paste (s, "2 kHz"); }, 20.0f, 0.0f, "B V E" },
    { "menu: Paste value 1e9999 clamps", "blend", 0.25f, [] (KnobStage& s) { paste (s, "1e9999"); }, 1.0f, 0.0f, "B V E" },
    { "menu: Paste value nan", "blend", 0.25f, [] (KnobStage& s) { paste (s, "nan"); }, 0.25f, 0.0f, "" },
    { "menu: Paste value hello", "blend", 0.25f, [] (KnobStage& s) { paste (s, "hello"); }, 0.25f, 0.0f, "" },
    { "menu: Paste value 1e99999999999", "blend", 0.25f, [] (KnobStage& s) { paste (s, "1e99999999999"); }, 0.25f, 0.0f, "" },
    { "menu: Paste value of overlong UTF-8", "blend", 0.25f,
      [] (KnobStage& s) { paste (s, juce::String::fromUTF8 ("0.9\xc1\x84", 5)); }, 0.25f, 0.0f, "" },
    { "host sets 0.03 with a detent", "blend", 0.25f,
      [] (KnobStage& s) {
          // A host-side change is followed exactly with the detent set: 0.03 is not snapped to 0.
          s.knob->setDetents (detent);
          s.host.set ("blend", 0.03f);
          // The knob picks up host changes asynchronously, so this waits until it shows 0.03.
          vimbrel::test::pumpUntil ([&] { return std::abs (s.knob->getValue() - 0.03) < 1e-6; });
      },
      0.03f, 1e-6f, "V" },
    { "a modal component opens mid-drag", "blend", 0.25f,
      [] (KnobStage& s) {
          // The release comes only after a modal component opens mid-drag. 20 px up gives 0.25 +
          // 0.08 = 0.33, and the gesture must still close with E.
          s.window->drag (s.centre(), s.centre() + Point<float> (0, -20), {}, 4, false);
          juce::Component modal;
          modal.setSize (50, 50);
          s.stage.addAndMakeVisible (modal);
          modal.enterModalState (false);
          vimbrel::test::pumpMessages (10);
          s.window->release (s.centre() + Point<float> (0, -20));
          modal.exitModalState (0);
      },
      0.33f, 1e-4f, "B " + V + " E" },
    { "knob deleted while dragging", "blend", 0.25f,
      [] (KnobStage& s) {
          // 30 px up gives 0.37. Deleting the knob before release must still leave a closed,
          // balanced gesture.
          s.window->drag (s.centre(), s.centre() + Point<float> (0, -30), {}, 5, false);
          s.knob.reset();
          s.window->release (s.centre() + Point<float> (0, -30));
      },
      0.37f, 1e-4f, "B " + V + " E" },
};

// An empty fixture, needed only so that TEST_P can take a GestureCase.
class KnobGestures : public ::testing::TestWithParam<GestureCase>
{
};

TEST_P (KnobGestures, EveryUserEditIsOneBalancedHostGesture)
{
    const auto& c = GetParam();
    // Each case builds a fresh stage, so cases share no host state or log.
    KnobStage s (c.parameterId, c.start);
    c.act (s);
    vimbrel::test::pumpMessages (10);
    if (c.tolerance == 0.0f)
        EXPECT_EQ (s.value(), c.expected);
    else
        EXPECT_NEAR (s.value(), c.expected, c.tolerance);
    EXPECT_EQ (s.log->shape(), c.shape);
    // A bare "V" is a host-driven change with no gesture around it, so that is the one shape
    // allowed to be unbalanced.
    EXPECT_TRUE (s.log->balanced() || c.shape == "V");
}

INSTANTIATE_TEST_SUITE_P (Table, KnobGestures, ::testing::ValuesIn (gestureCases));

// Typed entry on the small knobs of the cards opens with the whole value text readable: the
// editor lies inside the knob (which clips its children) and its text area holds the text.
TEST (KnobInlineEditor, OpensWithTheWholeValueTextOnASmallKnob)
{
    for (const juce::String text : { "20.0 kHz", "-90.0 dB", "500ms", "0%" })
    {
        vimbrel::test::ParameterHost host;
        vimbrel::test::WidgetStage stage;
        Knob knob (0);
        stage.addAndMakeVisible (knob);
        knob.setTopLeftPosition (0, 0);
        knob.attachToParameter (host.state, "level");
        // The formatter ignores the value and always shows the case's text, so the editor opens on
        // exactly that string.
        knob.setValueFormatter ([text] (double) { return text; });
        vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
        vimbrel::test::snapshot (knob);
        window.doubleClick ({ knob.getWidth() / 2.0f, 77.0f });
        auto* editor = knob.getInlineEditor();
        ASSERT_NE (editor, nullptr) << text;
        // The knob clips its children, so an editor that reaches past the knob's bounds would have
        // part of its text hidden.
        EXPECT_TRUE (knob.getLocalBounds().contains (editor->getBounds())) << text << ": " << editor->getBounds().toString();
        // The usable width is the editor's width less its left and right border, and it must hold
        // the whole string in the editor's font.
        const auto textArea = editor->getWidth() - editor->getBorder().getLeftAndRight();
        EXPECT_GE (textArea, editor->getFont().getStringWidthFloat (text)) << text;
        EXPECT_EQ (editor->getText(), text);
    }
}
} // namespace
