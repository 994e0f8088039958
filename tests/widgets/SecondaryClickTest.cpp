// A right-click (where a user looks for a menu) or a middle click on a control that has no menu
// changes nothing: a switch stays as it is, a command does not run, a depth does not jump.
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "vimbrel/widgets/Tab.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace vimbrel::widgets;
using vimbrel::test::DesktopWindow;

struct ButtonKind
{
    const char* name;
    std::function<std::unique_ptr<juce::Button>()> make;
};

// Presses and releases one mouse button over the centre; a drag of a few pixels in between
// when `drag` is set.
void pressWith (DesktopWindow& window, juce::Point<float> at, juce::ModifierKeys::Flags button, bool drag)
{
    window.moveTo (at);
    window.press (at, juce::ModifierKeys (button));
    if (drag)
        window.press (at + juce::Point<float> (3.0f, 1.0f), juce::ModifierKeys (button));
    window.release (at);
    vimbrel::test::pumpMessages (30);
}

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
            juce::Component stage;
            auto button = kind.make();
            button->setClickingTogglesState (true);
            int clicks = 0;
            button->onClick = [&clicks] { ++clicks; };
            stage.addAndMakeVisible (*button);
            button->setBounds (10, 10, 120, 44);
            DesktopWindow window (stage, { 100, 100, 200, 80 });
            pressWith (window, { 70.0f, 32.0f }, press.button, press.drag);
            EXPECT_EQ (clicks, press.presses ? 1 : 0) << kind.name << ", " << press.name;
            EXPECT_EQ (button->getToggleState(), press.presses) << kind.name << ", " << press.name;
        }
}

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

    pressWith (window, { 30.0f, 22.0f }, juce::ModifierKeys::rightButtonModifier, true);
    EXPECT_EQ (edits, 0);
    EXPECT_FLOAT_EQ (bar.getValue(), 0.25f);
    EXPECT_FALSE (bar.isDragging());

    pressWith (window, { 30.0f, 22.0f }, juce::ModifierKeys::leftButtonModifier, false);
    EXPECT_GT (edits, 0);
    EXPECT_LT (bar.getValue(), 0.0f);
}
} // namespace
