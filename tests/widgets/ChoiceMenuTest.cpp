// Choice menus list a choice parameter's options and set it in one gesture.
#include "vimbrel/widgets/ChoiceMenu.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

using vimbrel::apvts::populateChoiceMenu;

namespace
{
// Tallies gesture starts, gesture ends and value changes seen on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    // The flag picks which counter to bump: true for a gesture start, false for its end.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

class ChoiceMenus : public ::testing::Test
{
protected:
    // Copies each item the iterator yields, so tests can call an item's action directly.
    std::vector<juce::PopupMenu::Item> items (const juce::PopupMenu& menu)
    {
        std::vector<juce::PopupMenu::Item> result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            result.push_back (it.getItem());
        return result;
    }

    vimbrel::test::ParameterHost host;
};

// The menu stays as it was when the ID is missing or not a choice, or when a label list does not
// match the count of four choices, here 3 and 5. Only the pre-existing item remains.
TEST_F (ChoiceMenus, LeavesTheMenuAloneForAnythingButAMatchingChoiceParameter)
{
    struct Case { const char* id; juce::StringArray labels; };
    const Case cases[] { { "cutoff", {} }, { "missing", {} }, { "wave", { "a", "b", "c" } }, { "wave", { "a", "b", "c", "d", "e" } } };
    for (const auto& c : cases)
    {
        juce::PopupMenu menu;
        menu.addItem (99, "kept");
        populateChoiceMenu (menu, host.state, c.id, c.labels);
        EXPECT_EQ (menu.getNumItems(), 1) << c.id;
    }
}

// With no labels the choice names are used and the current choice, index 1, is ticked. A matching
// label list replaces the texts by index.
TEST_F (ChoiceMenus, ListsTheChoicesWithTheCurrentOneTicked)
{
    juce::PopupMenu menu;
    populateChoiceMenu (menu, host.state, "wave", {});
    const auto list = items (menu);
    ASSERT_EQ (list.size(), 4u);
    const char* texts[] { "saw", "square", "pulse", "sine" };
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].text, texts[i]);
        EXPECT_EQ (list[i].isTicked, i == 1);
        EXPECT_NE (list[i].itemID, 0); // JUCE never triggers an item whose ID is 0
        EXPECT_TRUE (list[i].isEnabled);
    }

    juce::PopupMenu labelled;
    populateChoiceMenu (labelled, host.state, "wave", { "SAW", "SQR", "PLS", "SIN" });
    EXPECT_EQ (items (labelled)[2].text, "PLS");
}

// Calling an item's action sets the parameter inside one begin and end pair. "mode" has five
// choices, so index 2 is 2 / 4 = 0.5 normalised and index 4 is 1.0.
TEST_F (ChoiceMenus, ChoosingAnItemSetsTheParameterInOneGesture)
{
    GestureCounter gestures;
    auto* mode = host.state.getParameter ("mode");
    mode->addListener (&gestures);

    juce::PopupMenu menu;
    populateChoiceMenu (menu, host.state, "mode", {});
    auto list = items (menu);
    list[2].action();
    EXPECT_FLOAT_EQ (mode->getValue(), 0.5f);
    EXPECT_EQ (host.get ("mode"), 2.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // Choosing the current choice again changes nothing.
    list[2].action();
    EXPECT_EQ (gestures.begins, 1);
    list[4].action();
    EXPECT_FLOAT_EQ (mode->getValue(), 1.0f);
    mode->removeListener (&gestures);
}

// The only item of a one-choice parameter is ticked, and its action leaves the value at 0.
TEST_F (ChoiceMenus, AParameterWithOneChoiceIsNeverSet)
{
    juce::PopupMenu menu;
    populateChoiceMenu (menu, host.state, "single", {});
    auto list = items (menu);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_TRUE (list[0].isTicked);
    list[0].action();
    EXPECT_EQ (host.get ("single"), 0.0f);
}

// The menu is shown for real against a focusable anchor. It must close after Return, having set
// "mode" to index 3.
TEST_F (ChoiceMenus, PickingFromTheShownMenuSetsTheParameter)
{
    juce::Component anchor;
    anchor.setWantsKeyboardFocus (true);
    vimbrel::test::DesktopWindow window (anchor, { 100, 100, 200, 40 });

    juce::PopupMenu menu;
    populateChoiceMenu (menu, host.state, "mode", {});
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor));
    // The shown menu counts as exactly one modal component, which marks it as open.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));

    // The open menu is modal: keys typed anywhere go to it. Four steps down reach the fourth item.
    for (int i = 0; i < 4; ++i)
        window.key (juce::KeyPress (juce::KeyPress::downKey));
    window.key (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return host.get ("mode") == 3.0f; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace
