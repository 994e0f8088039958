// Choice dropdown, header choice, field box, segmented control and the themed combo box.
#include "support/AllocationCounter.h"
#include "ui/theme/LookAndFeel.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/ComboBox.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;

// Looks a parameter up by ID and treats it as a choice parameter; the tests only pass "wave",
// "mode" and "single", the IDs they use as choices.
juce::AudioParameterChoice& choiceOf (test::ParameterHost& host, const juce::String& id)
{
    return *dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter (id));
}

// A plain copy of the popup item fields the tests compare, so assertions work on values instead of
// on the menu's own items.
struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Flattens a popup menu into its items in order; the iterator's second argument, true, makes it
// walk into sub-menus, so nested items land in the same vector.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });
    return items;
}

// The dropdown fills itself from the choice parameter: item i gets ID i + 1, because a combo box
// ID of 0 means nothing selected. Its text is the choice name upper-cased, and its selection is
// the current choice.
TEST (ChoiceDropdown, FilledUpperCasedFromTheChoiceParameter)
{
    test::ParameterHost host;
    ChoiceDropdown dropdown (host.state, "wave", "Wave");
    auto& box = dynamic_cast<ChoiceDropdown::ContainedComboBox&> (dropdown.getComboBox());
    ASSERT_EQ (box.getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), choiceOf (host, "wave").choices[i].toUpperCase());
    }
    EXPECT_EQ (box.getSelectedId(), 2); // "square", the current choice
    EXPECT_EQ (box.getTitle(), "Wave");
    // The help text is built from the label given to the constructor, lower-cased: "Wave" becomes
    // "Choose wave.".
    EXPECT_EQ (box.getHelpText(), "Choose wave.");

    // buildPopupMenu returns the menu the box would post, so the tick can be checked without
    // opening anything on screen; only the selected ID 2 is ticked.
    const auto items = itemsOf (box.buildPopupMenu());
    ASSERT_EQ (items.size(), 4u);
    for (const auto& item : items)
        EXPECT_EQ (item.ticked, item.id == 2) << item.id;
}

// A missing ID and a parameter that is not a choice both leave the box empty. Its pop-up then
// holds one placeholder item with ID 1, disabled and unticked, carrying the box's no-choices text.
TEST (ChoiceDropdown, MissingFloatAndOneChoiceParameters)
{
    test::ParameterHost host;
    for (const char* id : { "noSuchParameter", "cutoff" })
    {
        ChoiceDropdown dropdown (host.state, id, "Nothing");
        auto& box = dynamic_cast<ChoiceDropdown::ContainedComboBox&> (dropdown.getComboBox());
        EXPECT_EQ (box.getNumItems(), 0) << id;
        const auto items = itemsOf (box.buildPopupMenu());
        ASSERT_EQ (items.size(), 1u) << id;
        EXPECT_EQ (items[0].id, 1);
        EXPECT_FALSE (items[0].enabled);
        EXPECT_FALSE (items[0].ticked);
        EXPECT_EQ (items[0].text, box.getTextWhenNoChoicesAvailable());
    }
    // A choice parameter with a single option still gets its one item, ID 1, selected.
    ChoiceDropdown single (host.state, "single", "Single");
    EXPECT_EQ (single.getComboBox().getNumItems(), 1);
    EXPECT_EQ (single.getComboBox().getSelectedId(), 1);
}

// Selecting an item writes the parameter as one begin, value, end gesture. Selecting the current
// item writes nothing, and following a host change writes no gesture back.
TEST (ChoiceDropdown, ChoosingAnItemWritesOneGesture)
{
    test::ParameterHost host;
    ChoiceDropdown dropdown (host.state, "mode", "Mode");
    test::GestureLog log (*host.state.getParameter ("mode"));
    // ID 2 maps to choice index 1, the off-by-one of the item IDs, as the check below confirms.
    dropdown.getComboBox().setSelectedId (2); // as the pop-up's result does
    // The write reaches the parameter only once the message loop runs, so the log is polled rather
    // than read at once.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return log.text() == "B V E"; })) << log.text();
    EXPECT_EQ (choiceOf (host, "mode").getIndex(), 1);

    log.clear();
    dropdown.getComboBox().setSelectedId (2);
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (log.text(), ""); // the same item again writes nothing

    // The host sets the value from another thread; index 3 shows as ID 4 once queued messages are
    // pumped. The log then holds only that value change, "V", with no gesture around it.
    std::thread automation ([&] { host.set ("mode", 3.0f); });
    automation.join();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return dropdown.getComboBox().getSelectedId() == 4; }));
    EXPECT_EQ (log.text(), "V"); // following the host writes nothing back
}

// Ideal width is the widest item in the value font plus 42, at least 88; compact, it is plus 28,
// at least 56. A widest text of 60 gives 102, or 88 compact. Setting the "selvane.compactChoice"
// property by hand changes nothing; only setCompact does.
TEST (ChoiceDropdown, IdealWidthReadsOnlyTheLibraryCompactProperty)
{
    test::ParameterHost host;
    ChoiceDropdown shortItems (host.state, "single", "Single"), none (host.state, "missing", "None"), longer (host.state, "mode", "Mode");
    EXPECT_EQ (none.getIdealWidth(), 88);
    EXPECT_GE (shortItems.getIdealWidth(), 88);
    none.getComboBox().getProperties().set ("selvane.compactChoice", true);
    EXPECT_EQ (none.getIdealWidth(), 88);
    none.setCompact (true);
    EXPECT_EQ (none.getIdealWidth(), 56);
    // setCompact also marks the combo box so that theme::isCompactChoice reports it as compact.
    EXPECT_TRUE (theme::isCompactChoice (none.getComboBox()));

    int widest = 0;
    for (int i = 0; i < longer.getComboBox().getNumItems(); ++i)
        widest = juce::jmax (widest, measureTextWidth (theme::fontFor (theme::text::value), longer.getComboBox().getItemText (i)));
    ASSERT_GT (widest, 0);
    EXPECT_EQ (longer.getIdealWidth(), juce::jmax (88, widest + 42));
    longer.setCompact (true);
    EXPECT_EQ (longer.getIdealWidth(), juce::jmax (56, widest + 28));
    // A HeaderChoice on the same parameter reports the same width as the dropdown, which is
    // compact by now. Its text is left-aligned and vertically centred.
    HeaderChoice header (host.state, "mode", "Mode");
    EXPECT_EQ (header.getIdealWidth(), longer.getIdealWidth());
    EXPECT_EQ (header.getComboBox().getJustificationType().getFlags(), juce::Justification::centredLeft);
}

// A dropdown on a real desktop window with the app's look and feel. It is held by unique_ptr so a
// test can delete it while its pop-up is open.
class DropdownOnDesktop : public ::testing::Test
{
protected:
    test::ParameterHost host;
    selvane::ui::LookAndFeel lookAndFeel;
    juce::Component window;
    // Members initialise in declaration order, so host.state exists before the dropdown's
    // constructor reads it.
    std::unique_ptr<ChoiceDropdown> dropdown = std::make_unique<ChoiceDropdown> (host.state, "mode", "Mode");
    std::unique_ptr<vimbrel::test::DesktopWindow> desktop;

    void SetUp() override
    {
        window.setLookAndFeel (&lookAndFeel);
        window.addAndMakeVisible (*dropdown);
        dropdown->setBounds (10, 10, 160, 32);
        desktop = std::make_unique<vimbrel::test::DesktopWindow> (window, juce::Rectangle<int> { 60, 60, 300, 260 });
    }
    // Closes any pop-up and drains its messages before the desktop window goes. The look and feel
    // is detached only after that.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        vimbrel::test::pumpMessages (20);
        desktop.reset();
        window.setLookAndFeel (nullptr);
    }
    // An open popup menu is a modal component, so this count is how the tests see whether a menu
    // is showing.
    static int menusShowing() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
    // The dropdown's centre in the window's coordinates, used as the mouse position for presses
    // and clicks.
    juce::Point<float> boxCentre() { return dropdown->getBounds().getCentre().toFloat(); }
};

// The press posts the pop-up, but the dropdown is disabled before the release, so no menu may
// appear. Re-enabling it must leave it able to open on the next click.
TEST_F (DropdownOnDesktop, DisabledWhileThePopUpIsPostedStillOpensLater)
{
    desktop->moveTo (boxCentre());
    desktop->press (boxCentre()); // posts the pop-up
    dropdown->setEnabled (false);
    desktop->release (boxCentre());
    vimbrel::test::pumpMessages (60);
    EXPECT_EQ (menusShowing(), 0);
    EXPECT_FALSE (dropdown->getComboBox().isPopupActive());

    dropdown->setEnabled (true);
    desktop->click (boxCentre());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return menusShowing() > 0; }));
}

// Deleting the dropdown while its menu is open must let the menu be dismissed without any modal
// component left behind.
TEST_F (DropdownOnDesktop, DeletedWhileItsPopUpIsOpen)
{
    desktop->click (boxCentre());
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return menusShowing() > 0; }));
    dropdown.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    vimbrel::test::pumpMessages (60);
    EXPECT_EQ (menusShowing(), 0);
}

// Not compact: a 22 px label at y 30, then the content 44 high, inset 12 px each side. At 200 x
// 120 that gives content (12, 52, 176, 44), since 30 + 22 = 52 and 200 - 24 = 176. Compact: the
// label sits at the top and the content at full width just below it.
TEST (FieldBox, LaysOutLabelAndContent)
{
    struct Case { bool compact; juce::Rectangle<int> bounds, label, content; };
    // Small bounds clip rather than go negative. At 20 x 40 the label shrinks to the 10 px left
    // below y 30, and the content is 0 x 0. At compact 100 x 30 the content gets the 8 px under
    // the label.
    const Case cases[] {
        { false, { 0, 0, 200, 120 }, { 0, 30, 200, 22 }, { 12, 52, 176, 44 } },
        { true, { 0, 0, 200, 120 }, { 0, 0, 200, 22 }, { 0, 22, 200, 44 } },
        { false, { 0, 0, 20, 40 }, { 0, 30, 20, 10 }, { 12, 40, 0, 0 } },
        { true, { 0, 0, 100, 30 }, { 0, 0, 100, 22 }, { 0, 22, 100, 8 } },
    };
    for (const auto& c : cases)
    {
        FieldBox box ("Cutoff");
        juce::Component content;
        box.setContent (&content);
        box.setCompact (c.compact);
        box.setBounds (c.bounds);
        EXPECT_EQ (box.getLabelBounds(), c.label) << c.compact << " " << c.bounds.toString();
        EXPECT_EQ (content.getBounds(), c.content) << c.compact << " " << c.bounds.toString();
        // Paints the box at each size so the paint path runs on the clipped layouts too.
        vimbrel::test::snapshot (box);
        // Clearing the content also removes the old content component from the box's children.
        box.setContent (nullptr);
        EXPECT_EQ (content.getParentComponent(), nullptr);
    }
}

// 101 px over 3 cells is 33 with 2 px left over; the extra pixels go to the leading cells, giving
// 34, 34 and 33.
TEST (SegmentedControl, CellsShareTheWidth)
{
    test::ParameterHost host;
    SegmentedControl control (choiceOf (host, "mode"), { "lad", "dio", "sta" });
    control.setSize (101, 44);
    EXPECT_EQ (control.getCell (0).getBounds(), juce::Rectangle<int> (0, 0, 34, 44));
    EXPECT_EQ (control.getCell (1).getBounds(), juce::Rectangle<int> (34, 0, 34, 44));
    EXPECT_EQ (control.getCell (2).getBounds(), juce::Rectangle<int> (68, 0, 33, 44));

    // A control with no labels has no cells and takes any size, including 0 x 0.
    SegmentedControl empty (choiceOf (host, "mode"), {});
    EXPECT_EQ (empty.getNumCells(), 0);
    empty.setSize (101, 44);
    empty.setSize (0, 0);
    EXPECT_EQ (empty.getWidth(), 0);

    // "wave" has four choices, so cells 4 and 5 have no choice behind them and are disabled. With
    // no size set, the control sizes itself to the sum of its cells' preferred widths, each at
    // least 44, and 44 high.
    SegmentedControl wide (choiceOf (host, "wave"), { "saw", "sq", "pulse", "sine", "extra", "more" });
    for (int i = 0; i < wide.getNumCells(); ++i)
        EXPECT_EQ (wide.getCell (i).isEnabled(), i < 4) << i;
    int total = 0;
    for (int i = 0; i < wide.getNumCells(); ++i)
    {
        EXPECT_GE (wide.getCell (i).getPreferredWidth(), 44);
        total += wide.getCell (i).getPreferredWidth();
    }
    EXPECT_EQ (wide.getBounds(), juce::Rectangle<int> (0, 0, total, 44));
    // Each control gets a radio group ID of its own, all above 2000.
    EXPECT_NE (wide.getRadioGroup(), control.getRadioGroup());
    EXPECT_GT (control.getRadioGroup(), 2000);
}

// Clicking the cell already on writes nothing and calls no onChange. Clicking another cell writes
// one gesture and calls onChange with its index. A host change moves the toggles without calling
// onChange.
TEST (SegmentedControl, OneGesturePerClickOnlyForAnotherCell)
{
    test::ParameterHost host;
    auto& wave = choiceOf (host, "wave");
    SegmentedControl control (wave, { "saw", "square", "pulse", "sine", "extra" });
    EXPECT_TRUE (control.getCell (1).getToggleState());
    juce::Array<int> changes;
    int cellsOnAtChange = 0;
    // Counts the cells that are on at the moment onChange runs, so the check can tell that the old
    // cell went off before the callback.
    control.onChange = [&] (int i) {
        changes.add (i);
        for (int c = 0; c < control.getNumCells(); ++c)
            cellsOnAtChange += control.getCell (c).getToggleState() ? 1 : 0;
    };
    test::GestureLog log (wave);

    control.getCell (1).triggerClick();
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (log.text(), "");
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_TRUE (control.getCell (1).getToggleState());

    control.getCell (3).triggerClick();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return changes.size() == 1; }));
    EXPECT_EQ (log.text(), "B V E");
    EXPECT_EQ (changes, juce::Array<int> { 3 });
    EXPECT_EQ (cellsOnAtChange, 1); // the old cell is off at once, not only after the refresh
    EXPECT_EQ (wave.getIndex(), 3);
    EXPECT_TRUE (control.getCell (3).getToggleState());
    EXPECT_FALSE (control.getCell (1).getToggleState());

    log.clear();
    // Cell 4 has no choice behind it, so the click leaves index 3 in place.
    control.getCell (4).triggerClick(); // disabled: no choice behind it
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (log.text(), "");
    EXPECT_EQ (wave.getIndex(), 3);

    std::thread automation ([&] { host.set ("wave", 0.0f); });
    automation.join();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return control.getCell (0).getToggleState(); }));
    EXPECT_FALSE (control.getCell (3).getToggleState());
    EXPECT_EQ (changes.size(), 1); // host changes do not call onChange
}

// 10000 writes from another thread must not allocate, and they coalesce into at most three
// refreshes on the message thread.
TEST (SegmentedControl, HostChangesFromAnotherThreadCoalesceWithoutAllocating)
{
    test::ParameterHost host;
    auto& mode = choiceOf (host, "mode");
    SegmentedControl control (mode, { "a", "b", "c", "d", "e" });
    // Starts nonzero so the test fails if the thread never records its count.
    std::size_t allocations = 1000;
    std::thread automation ([&] {
        // Done before the counter exists, so any one-off sizing of the refresh queue is not
        // counted.
        mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f)); // the first post may size the queue
        selvane::testing::ScopedAllocationCounter counter;
        for (int i = 0; i < 10000; ++i)
            mode.setValueNotifyingHost (mode.convertTo0to1 (static_cast<float> (i % 5)));
        allocations = counter.count();
    });
    automation.join();
    EXPECT_EQ (allocations, 0u);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return control.getRefreshCount() > 0; }));
    vimbrel::test::pumpMessages (50);
    EXPECT_GE (control.getRefreshCount(), 1);
    EXPECT_LE (control.getRefreshCount(), 3);
    // The last write was 9999 % 5 = 4, so cell 4 must be the one on after the refreshes.
    EXPECT_TRUE (control.getCell (9999 % 5).getToggleState());
}

// Each round queues a refresh from another thread, then deletes the control before messages are
// pumped. The test passes if the pending refresh never touches the deleted control.
TEST (SegmentedControl, DeletedWithARefreshPending)
{
    test::ParameterHost host;
    auto& mode = choiceOf (host, "mode");
    for (int round = 0; round < 20; ++round)
    {
        auto control = std::make_unique<SegmentedControl> (mode, juce::StringArray { "a", "b", "c" });
        std::thread automation ([&] { mode.setValueNotifyingHost (mode.convertTo0to1 (static_cast<float> (round % 3))); });
        automation.join();
        control.reset();
        vimbrel::test::pumpMessages (2);
    }
    SUCCEED();
}

// attach fills an empty box from the parameter, starting at ID 1 and selecting the current choice.
// Picking an item writes one gesture. A box that already has items keeps them.
TEST (ComboBox, AttachFillsAnEmptyBoxAndShowsTheCurrentChoice)
{
    test::ParameterHost host;
    ComboBox box;
    box.attach (host.state, "wave");
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);

    test::GestureLog log (*host.state.getParameter ("wave"));
    box.setSelectedItemIndex (3);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return log.text() == "B V E"; })) << log.text();
    EXPECT_EQ (choiceOf (host, "wave").getIndex(), 3);

    ComboBox prefilled;
    prefilled.addItem ("one", 7);
    prefilled.addItem ("two", 8);
    prefilled.attach (host.state, "single");
    EXPECT_EQ (prefilled.getNumItems(), 2); // items of its own are kept
    // Re-attaching to "mode" keeps the four "wave" items, but the selection follows the new
    // parameter's index 0.
    box.attach (host.state, "mode"); // replaces the binding; the box keeps its items
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    vimbrel::test::snapshot (box);
}
} // namespace
