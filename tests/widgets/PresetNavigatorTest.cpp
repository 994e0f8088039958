// The preset strip: counter, name area, renaming and its guard against renaming the wrong preset.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/PresetNavigator.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;

TEST (PresetNavigator, CounterAndGeometry)
{
    PresetNavigator nav;
    // The default strip is 420 × 44: previous 0..44, an 8 px gap, the name area 52..264, a gap,
    // next 272..316, a gap, and browse 324..420.
    EXPECT_EQ (nav.getBounds(), juce::Rectangle<int> (0, 0, 420, 44));
    EXPECT_EQ (nav.getNameArea(), juce::Rectangle<int> (52, 0, 212, 44));
    EXPECT_EQ (nav.getPreviousButton().getBounds(), juce::Rectangle<int> (0, 0, 44, 44));
    EXPECT_EQ (nav.getNextButton().getBounds(), juce::Rectangle<int> (272, 0, 44, 44));
    EXPECT_EQ (nav.getBrowseButton().getBounds(), juce::Rectangle<int> (324, 0, 96, 44));
    EXPECT_EQ (nav.getBrowseButton().getButtonText(), "BROWSE");
    EXPECT_EQ (nav.getCounterText(), "01 / 01");

    struct Case { int position, count; const char* text; };
    // Positions and counts below 1 show as 1, and numbers are zero-padded to two digits. INT_MIN
    // and INT_MAX give "01 / 2147483647".
    const Case cases[] { { 0, -3, "01 / 01" }, { 7, 123, "07 / 123" }, { 12, 40, "12 / 40" },
                         { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "01 / 2147483647" } };
    int narrowWidth = 0;
    for (const auto& c : cases)
    {
        nav.setPosition (c.position, c.count);
        EXPECT_EQ (nav.getCounterText(), c.text);
        const auto counter = nav.getCounterArea();
        // The counter sits 8 px inside the name area's right edge, and the name text stops 8 px
        // before the counter. Both must hold for every counter width.
        EXPECT_EQ (counter.getRight(), nav.getNameArea().getRight() - 8);
        EXPECT_EQ (nav.getNameTextArea().getRight(), counter.getX() - 8);
        // The width at the first case, with a two-digit count, is the baseline that the
        // three-digit count must exceed.
        if (c.position == 0)
            narrowWidth = counter.getWidth();
        if (c.count == 123)
        {
            EXPECT_GT (counter.getWidth(), narrowWidth);
        }
        vimbrel::test::snapshot (nav);
    }

    nav.setSize (100, 30); // narrower than the fixed parts: the name area collapses, nothing breaks
    EXPECT_EQ (nav.getNameArea().getWidth(), 0);
    vimbrel::test::snapshot (nav);
}

TEST (PresetNavigator, CounterIsMutedAtTheRightOfTheNameArea)
{
    PresetNavigator nav;
    nav.setPresetName ("Glass Bells");
    nav.setPosition (7, 123);
    const auto image = vimbrel::test::snapshot (nav);
    const auto muted = theme::currentTheme().colour (theme::colour::textMuted);
    const auto primary = theme::currentTheme().colour (theme::colour::textPrimary);
    // Counts the pixels within 24 of a colour in an area of the snapshot, so a muted counter and a
    // primary name can be told apart.
    const auto countNear = [&] (juce::Rectangle<int> area, juce::Colour c) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += vimbrel::test::near (image.getPixelAt (x, y), c, 24) ? 1 : 0;
        return n;
    };
    EXPECT_GT (countNear (nav.getCounterArea(), muted), 3);
    EXPECT_EQ (countNear (nav.getCounterArea(), primary), 0);
    EXPECT_GT (countNear (nav.getNameTextArea(), primary), 3);
}

// nav lives in a real desktop window beside a text editor that can take the keyboard focus. onNext
// renames the strip the way the owner does when the next preset loads.
class Renaming : public ::testing::Test
{
protected:
    juce::Component window;
    PresetNavigator nav;
    juce::TextEditor elsewhere; // takes the focus away from the rename
    juce::StringArray renames;
    int nexts = 0;
    std::unique_ptr<vimbrel::test::DesktopWindow> desktop;

    void SetUp() override
    {
        window.addAndMakeVisible (nav);
        window.addAndMakeVisible (elsewhere);
        nav.setTopLeftPosition (0, 0);
        elsewhere.setBounds (0, 50, 100, 24);
        nav.setPresetName ("Glass Bells");
        nav.onRename = [this] (juce::String name) { renames.add (name); };
        nav.onNext = [this] {
            ++nexts;
            nav.setPresetName ("Next Preset"); // as the owner does when the next preset loads
        };
        desktop = std::make_unique<vimbrel::test::DesktopWindow> (window, juce::Rectangle<int> { 40, 40, 420, 80 });
    }
    // The window is removed from the desktop here, before the fixture's members are destroyed.
    void TearDown() override { desktop.reset(); }

    juce::Point<float> nameCentre() { return nav.getNameArea().getCentre().toFloat(); }
    // The rename opens on the click itself, but the editor's focus arrives later, so it is pumped
    // for.
    void startRename()
    {
        desktop->click (nameCentre());
        ASSERT_TRUE (nav.isRenaming());
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return nav.getNameEditor() != nullptr && nav.getNameEditor()->hasKeyboardFocus (false); }));
    }
};

// Cases run in order on the same strip, so the shown name carries over. After "Wide Pad", blank
// commits and escapes keep showing it. Return and focus loss commit the trimmed name. A blank name
// or Escape restores the shown name and calls no rename.
TEST_F (Renaming, ReturnAndFocusLossCommitTrimmedNamesEscapeCancels)
{
    enum Finish { returnKey, focusLoss, escape };
    struct Case { const char* typed; Finish finish; const char* shown; const char* renamed; };
    const Case cases[] {
        { "  Deep  ", returnKey, "Deep", "Deep" }, { "Wide Pad", focusLoss, "Wide Pad", "Wide Pad" },
        { "   ", returnKey, "Wide Pad", nullptr }, { "Other", escape, "Wide Pad", nullptr }, { "Lost", escape, "Wide Pad", nullptr },
        { "   ", focusLoss, "Wide Pad", nullptr },
    };
    for (const auto& c : cases)
    {
        renames.clear();
        // Asserts inside startRename end only that helper, so the failure is caught here to stop
        // the case.
        ASSERT_NO_FATAL_FAILURE (startRename());
        desktop->type (c.typed);
        switch (c.finish)
        {
            case returnKey: desktop->key (juce::KeyPress (juce::KeyPress::returnKey)); break;
            case escape: desktop->key (juce::KeyPress (juce::KeyPress::escapeKey)); break;
            case focusLoss: elsewhere.grabKeyboardFocus(); break;
        }
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! nav.isRenaming(); })) << c.typed;
        EXPECT_EQ (nav.getPresetName(), c.shown) << c.typed;
        if (c.renamed != nullptr)
            EXPECT_EQ (renames, juce::StringArray (c.renamed)) << c.typed;
        else
            EXPECT_TRUE (renames.isEmpty()) << c.typed;
    }
}

TEST_F (Renaming, AModifiedNameShowsItsMarkAndRenamesWithoutIt)
{
    // The modified flag appends " *" to the shown name, but the editor starts from the bare name.
    // Setting the same name again leaves the rename open. Return then reports the unchanged name,
    // and the modified mark is kept across a rename ("Deep *").
    nav.setPresetName ("Glass Bells", true);
    EXPECT_EQ (nav.getPresetName(), "Glass Bells *");
    ASSERT_NO_FATAL_FAILURE (startRename());
    EXPECT_EQ (nav.getNameEditor()->getText(), "Glass Bells");
    nav.setPresetName ("Glass Bells", false); // the same preset: the rename stays open
    EXPECT_TRUE (nav.isRenaming());
    desktop->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (renames, juce::StringArray ("Glass Bells"));
    EXPECT_EQ (nav.getPresetName(), "Glass Bells");

    nav.setPresetName ("Glass Bells", true);
    ASSERT_NO_FATAL_FAILURE (startRename());
    desktop->type ("Deep");
    desktop->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (renames, juce::StringArray ("Glass Bells", "Deep"));
    EXPECT_EQ (nav.getPresetName(), "Deep *");
}

TEST_F (Renaming, GapsRightClicksAndSecondClicks)
{
    // x = 48 lies in the gap between the previous arrow (0..44) and the name area (52..).
    desktop->click ({ 48.0f, 22.0f }); // the 8 px gap after the previous arrow
    EXPECT_FALSE (nav.isRenaming());
    desktop->press (nameCentre(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    desktop->release (nameCentre());
    EXPECT_FALSE (nav.isRenaming()); // no menu callback: nothing

    juce::Component* anchor = nullptr;
    nav.setPresetMenuCallback ([&] (juce::Component& c) { anchor = &c; });
    // With a menu callback set, a right-click passes the strip itself as the anchor and still
    // opens no rename.
    desktop->press (nameCentre(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    desktop->release (nameCentre());
    EXPECT_EQ (anchor, &nav);
    EXPECT_FALSE (nav.isRenaming());

    ASSERT_NO_FATAL_FAILURE (startRename());
    auto* editor = nav.getNameEditor();
    // A press on the strip while renaming keeps the same editor, and the child count is still 4.
    nav.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), nameCentre(), juce::ModifierKeys::leftButtonModifier,
                                     1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &nav, &nav, juce::Time(), nameCentre(), juce::Time(), 1, false));
    EXPECT_EQ (nav.getNameEditor(), editor);
    EXPECT_EQ (nav.getNumChildComponents(), 4);
    desktop->key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (nav.isRenaming());
}

// A double-click on the name (the habit for renaming) opens the rename at its first click; the
// second click must not turn the whole name's selection into one word's, or the typed name would
// replace only that word.
TEST_F (Renaming, ADoubleClickOpensTheRenameWithTheWholeNameSelected)
{
    desktop->doubleClick (nameCentre());
    ASSERT_TRUE (nav.isRenaming());
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return nav.getNameEditor()->hasKeyboardFocus (false); }));
    // "Glass Bells" is 11 characters, so the whole name is selected.
    EXPECT_EQ (nav.getNameEditor()->getHighlightedRegion(), juce::Range<int> (0, 11));
    desktop->type ("Deep");
    desktop->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (renames, juce::StringArray ("Deep"));

    // A click in the open rename still places the caret, and a later double-click picks a word.
    ASSERT_NO_FATAL_FAILURE (startRename());
    // A single click in the open editor clears the selection and places the caret.
    desktop->click (nameCentre());
    EXPECT_TRUE (nav.getNameEditor()->getHighlightedRegion().isEmpty());
    desktop->doubleClick (nameCentre());
    EXPECT_FALSE (nav.getNameEditor()->getHighlightedRegion().isEmpty());
    EXPECT_LT (nav.getNameEditor()->getHighlightedRegion().getLength(), 11);
    desktop->key (juce::KeyPress (juce::KeyPress::escapeKey));
}

TEST_F (Renaming, AQuickTapOnNextDoesNotRenameTheNextPreset)
{
    ASSERT_NO_FATAL_FAILURE (startRename());
    desktop->type ("Typed Name");
    // press and release arrive together, before the editor's posted focus loss
    const auto arrow = nav.getNextButton().getBounds().getCentre().toFloat();
    auto& peer = desktop->peer();
    // Press and release go straight to the peer, 50 ms apart by their timestamps, before any
    // message is pumped. The next arrow fires once, and the typed name is discarded rather than
    // committed to the preset that just loaded.
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, arrow, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 900000);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, arrow, juce::ModifierKeys(), 1.0f, 0.0f, 900050);
    vimbrel::test::pumpMessages (50);
    EXPECT_EQ (nexts, 1);
    EXPECT_FALSE (nav.isRenaming());
    EXPECT_TRUE (renames.isEmpty());
    EXPECT_EQ (nav.getPresetName(), "Next Preset");
}

// Empty, very long and multi-byte UTF-8 names must only paint without failing.
TEST_F (Renaming, HostileNames)
{
    for (const auto& name : { juce::String(), juce::String::repeatedString ("Pad ", 2500), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 Keys"),
                              juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d") })
    {
        nav.setPresetName (name);
        vimbrel::test::snapshot (nav);
    }
    nav.setPresetName ("Bells");
    ASSERT_NO_FATAL_FAILURE (startRename());
    // When committed, the newline becomes a space and the control character is dropped.
    nav.getNameEditor()->insertTextAtCaret (juce::String::fromUTF8 ("Line one\nline\x01two"));
    desktop->key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (renames, juce::StringArray ("Line one linetwo"));
}

TEST (PresetNavigatorButtons, ArrowsAndBrowseCallTheirCallbacksOnlyWhenSet)
{
    PresetNavigator nav;
    // Clicks with no callbacks set must do nothing. The pump lets any asynchronous click delivery
    // finish before the callbacks are set.
    nav.getPreviousButton().triggerClick();
    nav.getBrowseButton().triggerClick();
    vimbrel::test::pumpMessages (20);
    int previous = 0, browse = 0;
    nav.onPrevious = [&] { ++previous; };
    nav.onBrowse = [&] { ++browse; };
    nav.getPreviousButton().triggerClick();
    nav.getBrowseButton().triggerClick();
    vimbrel::test::pumpUntil ([&] { return previous == 1 && browse == 1; });
    EXPECT_EQ (previous, 1);
    EXPECT_EQ (browse, 1);
}

TEST (PresetNavigatorHover, NameAreaHoverFollowsTheMouse)
{
    PresetNavigator nav;
    const auto at = [&] (float x) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 20.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &nav, &nav,
                                 juce::Time(), { x, 20.0f }, juce::Time(), 0, false);
    };
    // x = 100 lies inside the name area (52..264), and x = 20 is on the previous arrow. mouseExit
    // clears the hover even though the hover was set just before.
    nav.mouseMove (at (100.0f));
    EXPECT_TRUE (nav.isNameHovered());
    nav.mouseMove (at (20.0f));
    EXPECT_FALSE (nav.isNameHovered());
    nav.mouseMove (at (100.0f));
    nav.mouseExit (at (500.0f));
    EXPECT_FALSE (nav.isNameHovered());
}
} // namespace
