// A right-click (where a user looks for a menu) or a middle click on a control that has no menu
// changes nothing: a switch stays as it is, a command does not run, a depth does not jump.
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/PerformanceControls.h"
#include "vimbrel/widgets/ScrubField.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "vimbrel/widgets/Tab.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace vimbrel::widgets;
using vimbrel::test::DesktopWindow;

// Pairs a label for failure messages with a factory, so each button kind gets a fresh instance for
// every press and no toggle state or focus carries over from the previous case.
struct ButtonKind
{
    const char* name;
    std::function<std::unique_ptr<juce::Button>()> make;
};

// Presses one mouse button over a point, moves it by `dragBy` in four steps while it is held,
// and releases it there.
void pressWith (DesktopWindow& window, juce::Point<float> at, juce::ModifierKeys::Flags button, juce::Point<float> dragBy = {})
{
    window.moveTo (at);
    window.press (at, juce::ModifierKeys (button));
    // JUCE's button marks itself down whenever it looks at its state while any mouse button is
    // held, as it does on the focus events an X server sends after the press that moved the focus.
    if (auto* pressed = dynamic_cast<juce::Button*> (window.peer().getComponent().getComponentAt (at)))
        pressed->setState (juce::Button::buttonDown);
    // A zero offset makes a plain click; otherwise four held moves step along the offset in
    // quarters, so a drag of (3, 1) passes (0.75, 0.25), (1.5, 0.5), (2.25, 0.75) and (3, 1).
    if (dragBy != juce::Point<float>())
        for (int i = 1; i <= 4; ++i)
            window.press (at + dragBy * (static_cast<float> (i) / 4.0f), juce::ModifierKeys (button));
    // The release comes at the end point of any drag, not at the press point.
    window.release (at + dragBy);
    vimbrel::test::pumpMessages (30);
}

// Five button kinds cross four presses; setClickingTogglesState makes a wrongly accepted press
// show twice, as an onClick call and as a toggle turned on, and only the left click may show
// either.
TEST (SecondaryClick, PressesNoButtonOnlyTheFirstButtonDoes)
{
    const ButtonKind kinds[] {
        { "command", [] { return std::make_unique<CommandButton> ("RANDOM", 0); } },
        { "icon", [] { return std::make_unique<IconButton> ("menu", IconPainter {}); } },
        { "tab", [] { return std::make_unique<Tab> ("Pattern"); } },
        { "segment", [] { return std::make_unique<SegmentCell> ("PRE"); } },
        { "chip toggle", [] { return std::make_unique<InlineChipToggle> ("SYNC"); } },
    };
    struct Press { const char* name; juce::ModifierKeys::Flags button; bool drag; bool presses; };
    const Press presses[] {
        { "right click", juce::ModifierKeys::rightButtonModifier, false, false },
        { "right drag", juce::ModifierKeys::rightButtonModifier, true, false },
        { "middle click", juce::ModifierKeys::middleButtonModifier, false, false },
        { "left click", juce::ModifierKeys::leftButtonModifier, false, true },
    };
    for (const auto& kind : kinds)
        for (const auto& press : presses)
        {
            // The focus is elsewhere, as after a click on another control: the press moves it.
            juce::Component stage;
            // A second focusable Tab holds the focus first, so the press under test also moves
            // keyboard focus and brings the focus events whose effect pressWith imitates.
            Tab elsewhere ("elsewhere");
            auto button = kind.make();
            button->setClickingTogglesState (true);
            int clicks = 0;
            button->onClick = [&clicks] { ++clicks; };
            for (auto* b : { button.get(), static_cast<juce::Button*> (&elsewhere) })
            {
                b->setWantsKeyboardFocus (true);
                stage.addAndMakeVisible (*b);
            }
            // The button spans x 10 to 130 and elsewhere x 140 to 190, so the press at (70, 32)
            // hits only the button, and a right drag of (3, 1) stays inside it.
            button->setBounds (10, 10, 120, 44);
            elsewhere.setBounds (140, 10, 50, 44);
            DesktopWindow window (stage, { 100, 100, 200, 80 });
            elsewhere.grabKeyboardFocus();
            // Unless the focus is on elsewhere first, the press would not move focus and the case
            // would not be tested, so ASSERT ends the case instead.
            ASSERT_TRUE (vimbrel::test::pumpUntil ([&elsewhere] { return elsewhere.hasKeyboardFocus (false); }));
            pressWith (window, { 70.0f, 32.0f }, press.button, press.drag ? juce::Point<float> (3.0f, 1.0f) : juce::Point<float>());
            EXPECT_EQ (clicks, press.presses ? 1 : 0) << kind.name << ", " << press.name;
            EXPECT_EQ (button->getToggleState(), press.presses) << kind.name << ", " << press.name;
        }
}

// With setOpensMenu the right click is the one secondary press a CommandButton takes: it counts as
// one click, while the middle click after it adds none.
TEST (SecondaryClick, OpensAButtonsMenuButPressesNothingElse)
{
    juce::Component stage;
    CommandButton button ("SOUND", 0);
    button.setOpensMenu (true);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    stage.addAndMakeVisible (button);
    button.setBounds (10, 10, 120, 44);
    DesktopWindow window (stage, { 100, 100, 140, 64 });

    pressWith (window, { 70.0f, 32.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, 1);
    pressWith (window, { 70.0f, 32.0f }, juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (clicks, 1);
}

// The chip starts at 0 in -24 to 24 with step 1; an 80-pixel upward drag with the right or middle
// button must leave it there, while the same drag with the left button must raise it.
TEST (SecondaryClick, DragsNoValueChip)
{
    juce::Component stage;
    InlineChipSlider chip ("SEMI");
    chip.setRange (-24.0, 24.0, 1.0);
    chip.setValue (0.0, juce::dontSendNotification);
    stage.addAndMakeVisible (chip);
    chip.setBounds (10, 10, 84, 24);
    DesktopWindow window (stage, { 100, 100, 120, 44 });

    for (const auto button : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::middleButtonModifier })
    {
        pressWith (window, { 50.0f, 22.0f }, button, { 0.0f, -80.0f });
        EXPECT_EQ (chip.getValue(), 0.0) << "button flag " << button;
    }
    pressWith (window, { 50.0f, 22.0f }, juce::ModifierKeys::leftButtonModifier, { 0.0f, -80.0f });
    EXPECT_GT (chip.getValue(), 0.0);
}

// The bar is interactive and starts at 0.25; a right drag of 40 pixels must fire no onValueChange,
// keep the value and leave no drag in progress.
TEST (SecondaryClick, LeavesADepthBarWhereItIs)
{
    juce::Component stage;
    BipolarBar bar;
    bar.setInteractive (true);
    bar.setValue (0.25f);
    int edits = 0;
    bar.onValueChange = [&edits] (float) { ++edits; };
    stage.addAndMakeVisible (bar);
    bar.setBounds (10, 10, 300, 24);
    DesktopWindow window (stage, { 100, 100, 320, 44 });

    pressWith (window, { 30.0f, 22.0f }, juce::ModifierKeys::rightButtonModifier, { 40.0f, 0.0f });
    EXPECT_EQ (edits, 0);
    EXPECT_FLOAT_EQ (bar.getValue(), 0.25f);
    // isDragging catches a drag the right press began but never ended, which an unchanged value
    // would not reveal.
    EXPECT_FALSE (bar.isDragging());

    // A left click at x 30, 20 pixels into a bar that runs from 10 to 310, must send an edit and
    // land below zero.
    pressWith (window, { 30.0f, 22.0f }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_GT (edits, 0);
    EXPECT_LT (bar.getValue(), 0.0f);
}

// A double-click opens a control's value editor or resets it: with the right button (on a control
// whose right press opens no menu) or the middle one it does neither, and its presses move nothing.
TEST (SecondaryClick, DoubleClicksOfOtherButtonsOpenNoEditorAndResetNothing)
{
    // Holds the control and a probe of whether the double-click did anything; the probe's raw
    // pointer stays valid because component owns the same object.
    struct Control
    {
        std::unique_ptr<juce::Component> component;
        std::function<bool()> acted; // an editor opened or the value moved
    };
    struct Kind
    {
        const char* name;
        // When set, the control's right press opens a menu, so its right double-click is left out
        // of the loop below.
        bool rightOpensMenu;
        std::function<Control (vimbrel::test::ParameterHost&)> make;
    };
    const Kind kinds[] {
        { "value chip", false, [] (vimbrel::test::ParameterHost& host) {
             auto chip = std::make_unique<InlineChipSlider> ("LEVEL");
             chip->attach (host.state, "level");
             // The value is written through the host and pumpUntil waits for it to reach the chip,
             // so the probe's baseline of 0.9 already holds when the clicks come.
             host.set ("level", 0.9f);
             vimbrel::test::pumpUntil ([&chip] { return std::abs (chip->getValue() - 0.9) < 1e-6; });
             auto* c = chip.get();
             // An open editor or a value more than 1e-6 from 0.9 counts as an action.
             return Control { std::move (chip), [c] { return c->isEditing() || std::abs (c->getValue() - 0.9) > 1e-6; } };
         } },
        { "scrub field", true, [] (vimbrel::test::ParameterHost&) {
             auto field = std::make_unique<ScrubField>();
             field->setRange (0.0, 1.0);
             field->setValue (0.3, juce::dontSendNotification);
             auto* f = field.get();
             return Control { std::move (field), [f] { return f->isEditing() || f->getValue() != 0.3; } };
         } },
        { "knob", true, [] (vimbrel::test::ParameterHost&) {
             auto knob = std::make_unique<Knob>();
             knob->setRange (0.0, 1.0);
             // A return value of 0.5 differs from the start of 0.3, so a reset would show as a
             // moved value.
             knob->setDoubleClickReturnValue (true, 0.5);
             knob->setValue (0.3, juce::dontSendNotification);
             auto* k = knob.get();
             return Control { std::move (knob), [k] { return k->getInlineEditor() != nullptr || k->getValue() != 0.3; } };
         } },
        { "mod strip", false, [] (vimbrel::test::ParameterHost&) {
             auto strip = std::make_unique<PerformanceSlider>();
             strip->setValue (0.6f, false);
             auto* s = strip.get();
             return Control { std::move (strip), [s] { return s->getValue() != 0.6f; } };
         } },
    };
    const std::pair<const char*, juce::ModifierKeys::Flags> buttons[] {
        { "right", juce::ModifierKeys::rightButtonModifier },
        { "middle", juce::ModifierKeys::middleButtonModifier },
        { "left", juce::ModifierKeys::leftButtonModifier },
    };
    for (const auto& kind : kinds)
        for (const auto& [buttonName, button] : buttons)
        {
            if (kind.rightOpensMenu && button == juce::ModifierKeys::rightButtonModifier)
                continue; // its first press opens the menu, which takes the second
            // Host, stage, control and window are rebuilt for each pair, so an edit left by one
            // button cannot show up under the next.
            vimbrel::test::ParameterHost host;
            juce::Component stage;
            auto control = kind.make (host);
            stage.addAndMakeVisible (*control.component);
            control.component->setBounds (10, 10, 80, 80);
            vimbrel::test::DesktopWindow window (stage, { 100, 100, 100, 100 });
            window.doubleClick ({ 50.0f, 40.0f }, juce::ModifierKeys (button));
            vimbrel::test::pumpMessages (10);
            // Only the left double-click may act, by opening an editor or resetting the value; the
            // right and middle must leave both untouched.
            EXPECT_EQ (control.acted(), button == juce::ModifierKeys::leftButtonModifier) << kind.name << ", " << buttonName;
        }
}
} // namespace
