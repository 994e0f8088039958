// Tabs, section headers and titles, empty states and the text-field input check.
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/EmptyState.h"
#include "vimbrel/widgets/SectionHeader.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "vimbrel/widgets/Tab.h"
#include "vimbrel/widgets/TextFieldStyle.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;

juce::Colour headerRoleColour (theme::ColourRole r) { return theme::currentTheme().colour (r); }

// Builds a mouse event at p with the component as both event and original target, a single click
// count and the current time, so tests can call mouseDown and mouseMove directly; mods defaults to
// the left button.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
}

// Crosses having onAction or not with clicks and keys: the badge acts on a click inside it and on
// Return or Space only when an action is set, and the header wants focus only then.
TEST (SectionHeader, BadgeActsOnlyWithAnActionAndOnlyInsideTheBadge)
{
    enum Event { clickBadge, clickTitle, returnKey, spaceKey, otherKey };
    struct Case { bool withAction; Event event; bool called; bool consumed; };
    const Case cases[] {
        { true, clickBadge, true, true },   { true, clickTitle, false, false }, { true, returnKey, true, true },
        { true, spaceKey, true, true },     { true, otherKey, false, false },   { false, clickBadge, false, false },
        { false, returnKey, false, false }, { false, spaceKey, false, false },
    };
    for (const auto& c : cases)
    {
        SectionHeader header;
        header.setText ("Filter");
        header.setBadgeText ("reset");
        int calls = 0;
        if (c.withAction)
            header.onAction = [&] { ++calls; };
        vimbrel::test::snapshot (header); // paint lays the badge out
        const auto badge = header.getBadgeBounds();
        ASSERT_FALSE (badge.isEmpty());
        EXPECT_EQ (badge.getRight(), 420);
        bool consumed = false;
        switch (c.event)
        {
            // mouseDown returns nothing, so for clicks consumption is judged by whether the action
            // ran.
            case clickBadge: header.mouseDown (mouseAt (header, badge.getCentre().toFloat())); consumed = calls > 0; break;
            case clickTitle: header.mouseDown (mouseAt (header, { 10.0f, 20.0f })); consumed = calls > 0; break;
            case returnKey: consumed = header.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); break;
            case spaceKey: consumed = header.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); break;
            case otherKey: consumed = header.keyPressed (juce::KeyPress ('a')); break;
        }
        EXPECT_EQ (calls > 0, c.called) << "action " << c.withAction << " event " << c.event;
        EXPECT_EQ (consumed, c.consumed) << "action " << c.withAction << " event " << c.event;
        EXPECT_EQ (header.getWantsKeyboardFocus(), c.withAction);
    }
}

// A 9000-character badge in a 300-wide header is held to half the row, 150 wide from x 150, at 44
// high.
TEST (SectionHeader, BadgeNeverTakesMoreThanHalfTheRow)
{
    SectionHeader header;
    header.setSize (300, 60);
    header.setBadgeText (juce::String::repeatedString ("bypassed ", 1000));
    vimbrel::test::snapshot (header);
    EXPECT_EQ (header.getBadgeBounds(), juce::Rectangle<int> (150, 0, 150, 44));

    header.setBadgeText ("");
    vimbrel::test::snapshot (header);
    EXPECT_TRUE (header.getBadgeBounds().isEmpty());
    int calls = 0;
    header.onAction = [&] { ++calls; };
    // With the badge cleared, a click at the far right, where the capped badge sat, must not run
    // the action.
    header.mouseDown (mouseAt (header, { 299.0f, 20.0f }));
    EXPECT_EQ (calls, 0);

    // An empty string and two escaped UTF-8 strings go to title and badge under the title text
    // role; the badge must stay within half of the 300-pixel row for each.
    for (const auto& text : { juce::String(), juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b\xef\xb8\x8f mod"), juce::String::fromUTF8 ("\xd7\x9e\xd7\xa1\xd7\xa0\xd7\x9f") })
    {
        header.setText (text);
        header.setBadgeText (text);
        header.setTextRole (theme::text::title);
        vimbrel::test::snapshot (header);
        EXPECT_LE (header.getBadgeBounds().getWidth(), 150);
    }
}

// Hover over the badge sets the tooltip to actionTooltip and draws a chip in the selection accent;
// leaving clears both; keepChip draws a chip in the overlay colour with no hover.
TEST (SectionHeader, HoverShowsTheActionTooltipAndKeepChipDrawsTheChip)
{
    SectionHeader header;
    header.setBadgeText ("Clear");
    header.actionTooltip = "Remove every route";
    header.onAction = [] {};
    const auto idle = vimbrel::test::snapshot (header);
    const auto badge = header.getBadgeBounds();
    header.mouseMove (mouseAt (header, badge.getCentre().toFloat()));
    EXPECT_TRUE (header.isBadgeHovered());
    EXPECT_EQ (header.getTooltip(), "Remove every route");
    const auto hovered = vimbrel::test::snapshot (header);
    const juce::Point<int> chipPixel (badge.getX() + 1, badge.getCentreY());
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (hovered, chipPixel.x, chipPixel.y), headerRoleColour (theme::colour::accentSelection), 12));
    // The idle render is transparent at that pixel, so the chip there appears only with hover.
    EXPECT_EQ (idle.getPixelAt (chipPixel.x, chipPixel.y).getAlpha(), 0);

    header.mouseMove (mouseAt (header, { 5.0f, 5.0f }));
    EXPECT_FALSE (header.isBadgeHovered());
    EXPECT_EQ (header.getTooltip(), "");

    // keepChip is set after the pointer has left, so the chip found here cannot come from hover.
    header.keepChip = true;
    const auto kept = vimbrel::test::snapshot (header);
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (kept, chipPixel.x + 2, chipPixel.y), headerRoleColour (theme::colour::surfaceOverlay), 12));
}

// A SectionTitle takes no clicks and no focus, and a header without an action is no tab stop, so
// Tab from the first button skips both to the header with an action, then goes on to the last tab.
TEST (SectionTitle, TakesNoClicksAndIsNoTabStop)
{
    juce::Component window;
    CommandButton first ("First", 0);
    SectionTitle title ("Oscillator");
    SectionHeader plain, actionable;
    actionable.setBadgeText ("Reset");
    actionable.onAction = [] {};
    Tab last ("Last");
    int y = 0;
    for (auto* c : std::initializer_list<juce::Component*> { &first, &title, &plain, &actionable, &last })
    {
        window.addAndMakeVisible (c);
        c->setBounds (0, y, 420, 44);
        y += 44;
    }
    bool self = true, children = true;
    title.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (title.getWantsKeyboardFocus());
    EXPECT_FALSE (plain.getWantsKeyboardFocus());

    vimbrel::test::DesktopWindow desktop (window, { 50, 50, 420, y });
    first.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return first.hasKeyboardFocus (false); }));
    desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (actionable.hasKeyboardFocus (false));
    const auto focused = vimbrel::test::snapshot (actionable);
    const auto badge = actionable.getBadgeBounds();
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (focused, badge.getX() + 1, badge.getCentreY()), headerRoleColour (theme::colour::borderFocus), 12));
    desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (last.hasKeyboardFocus (false));

    // Clearing onAction also stops the header wanting focus, so focusability follows the action.
    actionable.onAction = nullptr;
    EXPECT_FALSE (actionable.getWantsKeyboardFocus());
}

// A selected tab draws the selection accent along its top at (48, 1); style 1 draws a red label
// when hovered.
TEST (Tab, SelectedShowsTheActiveBarAndDestructiveHoverTurnsRed)
{
    Tab tab ("Delete");
    const auto off = vimbrel::test::snapshot (tab);
    tab.setToggleState (true, juce::dontSendNotification);
    const auto on = vimbrel::test::snapshot (tab);
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (on, 48, 1), headerRoleColour (theme::colour::accentSelection), 8));
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (off, 48, 1), headerRoleColour (theme::colour::accentSelection), 8));

    tab.setStyle (1);
    const auto image = vimbrel::test::render (96, 44, [&] (juce::Graphics& g) { tab.paintButton (g, true, false); });
    const auto red = headerRoleColour (theme::colour::semanticError);
    // The label area must hold some pixels unlike red, so it is not a solid red block, and more
    // than five close to red.
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, { 20, 12, 56, 20 }, red, 40), 0);
    int redPixels = 0;
    for (int y = 12; y < 32; ++y)
        for (int x = 20; x < 76; ++x)
            redPixels += vimbrel::test::near (image.getPixelAt (x, y), red, 40) ? 1 : 0;
    EXPECT_GT (redPixels, 5);
}

// The columns where a button's label leaves ink: its render with the label against one without.
juce::Range<int> labelInk (juce::Button& button)
{
    const auto text = button.getButtonText();
    const auto with = vimbrel::test::snapshot (button);
    button.setButtonText ({});
    const auto without = vimbrel::test::snapshot (button);
    button.setButtonText (text);
    int first = -1, last = -1;
    // Column by column, any pixel more than 24 apart between the two renders is ink, and first and
    // last mark the outermost ink columns.
    for (int x = 0; x < with.getWidth(); ++x)
        for (int y = 0; y < with.getHeight(); ++y)
            if (! vimbrel::test::near (with.getPixelAt (x, y), without.getPixelAt (x, y), 24))
            {
                first = first < 0 ? x : first;
                last = x;
            }
    return { first, last + 1 };
}

// Each label must either keep its designed font or shrink only where the width forces it, never
// below 9 high, with its ink at least 3 pixels from either edge.
TEST (Tab, LabelsKeepClearOfTheEdgesAndShrinkOnlyWhenTheyMust)
{
    // Tabs of the Pattern page and segment cells of the Matrix page's mode and curve columns.
    struct Case { bool segment; const char* text; int width; bool asDesigned; };
    const Case cases[] {
        { false, "ACCENT", 44, false }, { false, "ERASE", 44, true }, { false, "NOTE", 44, true },
        { false, "NOTE PREVIEW", 96, true }, { false, "PATTERN LOCK", 96, true }, { false, "ACCENT", 96, true },
        { false, "A LABEL FAR TOO LONG FOR ANY TAB", 44, false },
        { true, "ABS", 26, false }, { true, "EXP", 26, false }, { true, "+", 26, true }, { true, "ABS", 44, true },
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<juce::Button> button;
        juce::Font font;
        if (c.segment)
        {
            auto cell = std::make_unique<SegmentCell> (c.text);
            cell->setSize (c.width, 44);
            // The font is read after setSize, since the test expects the same label to shrink at
            // 44 but not at 96.
            font = cell->textFont();
            button = std::move (cell);
        }
        else
        {
            auto tab = std::make_unique<Tab> (c.text);
            tab->setSize (c.width, 44);
            font = tab->textFont();
            button = std::move (tab);
        }
        // Tabs are compared with the button role and cells with the overline role; a label counts
        // as designed only when height and extra kerning both match.
        const auto designed = theme::fontFor (c.segment ? theme::text::overline : theme::text::button);
        const bool asDesigned = font.getHeight() == designed.getHeight() && font.getExtraKerningFactor() == designed.getExtraKerningFactor();
        EXPECT_EQ (asDesigned, c.asDesigned) << c.text << " in " << c.width;
        EXPECT_GE (font.getHeight(), 9.0f) << c.text;
        const auto ink = labelInk (*button);
        ASSERT_FALSE (ink.isEmpty()) << c.text;
        // A start of 3 leaves columns 0 to 2 clear, and an exclusive end of at most width - 3
        // leaves the last three clear.
        EXPECT_GE (ink.getStart(), 3) << c.text << " in " << c.width << " touches the left edge";
        EXPECT_LE (ink.getEnd(), c.width - 3) << c.text << " in " << c.width << " touches the right edge";
    }
    // The Pattern page's ACCENT tool stays readable beside NOTE, TIE and ERASE.
    Tab accent ("ACCENT");
    accent.setSize (44, 44);
    // 10.5 sits above the 9-pixel floor, so this label in particular may shrink less than the
    // worst case allows.
    EXPECT_GE (accent.textFont().getHeight(), 10.5f);
}

// A badge without an action shows only when the whole uppercased title, a 4-pixel gap and the
// whole uppercased badge fit; a badge with an action keeps its place even when they do not.
TEST (SectionHeader, AStatusBadgeShowsWholeBesideTheWholeTitleOrNotAtAll)
{
    struct Case { int width; const char* title; const char* badge; bool action; bool shown; };
    const Case cases[] {
        { 56, "Osc 2", "FROM OSC 1", false, false }, // the oscillator card's title beside its controls
        { 140, "Osc 2", "FROM OSC 1", false, true },
        { 160, "Multiband drive", "BYPASS", false, true },
        { 100, "Multiband drive", "BYPASS", false, false },
        { 100, "Multiband drive", "Clear", true, true }, // an action keeps its place
        { 300, "", "a badge far wider than half of the row", false, true },
    };
    for (const auto& c : cases)
    {
        SectionTitle title (c.title);
        title.setSize (c.width, 22);
        title.setBadgeText (c.badge);
        if (c.action)
            title.onAction = [] {};
        vimbrel::test::snapshot (title);
        const auto badge = title.getBadgeBounds();
        EXPECT_EQ (! badge.isEmpty(), c.shown) << c.title << " / " << c.badge << " in " << c.width;
        if (! c.shown || juce::String (c.title).isEmpty())
            continue;
        // Widths are measured as painted: the badge in the label font and the title in the
        // overline font, both uppercased.
        const int badgeText = measureTextWidth (theme::fontFor (theme::text::label), juce::String (c.badge).toUpperCase());
        const int titleText = measureTextWidth (theme::fontFor (theme::text::overline), juce::String (c.title).toUpperCase());
        if (! c.action)
        {
            EXPECT_GE (badge.getWidth(), badgeText) << c.badge << " is cut short";
            EXPECT_LE (titleText + 4 + badge.getWidth(), c.width) << c.title << " is cut short";
        }
    }
}

// A 600 by 400 area gives a 312-wide column centred at x (600 - 312) / 2 = 144; a lone heading 22
// high sits at y (400 - 22) / 2 = 189.
TEST (EmptyState, LaysOutColumnIconHeadingMessageAndButton)
{
    const juce::String shortText ("Nothing here yet."),
        longText ("Presets you save appear in this list together with the factory library, sorted by category and name, and "
                  "you can filter them by author, by character, by the instrument they imitate and by the tags you give them yourself.");
    struct Case { bool icon; juce::String message; juce::String action; juce::Rectangle<int> bounds;
                  juce::Rectangle<int> column, iconRect, heading, messageRect, button; };
    // With icon, short message and button the column is 32 + 12 + 22 + 4 + 22 + 12 + 44 = 148 high
    // at y 126, the icon centred at x 284 and the 96-wide button at 252; the small 200 by 100 area
    // keeps the same steps and lets the button run past its bottom.
    const Case cases[] {
        { false, "", "", { 0, 0, 600, 400 }, { 144, 189, 312, 22 }, {}, { 144, 189, 312, 22 }, {}, {} },
        { true, shortText, "Add", { 0, 0, 600, 400 }, { 144, 126, 312, 148 }, { 284, 126, 32, 32 }, { 144, 170, 312, 22 }, { 144, 196, 312, 22 },
          { 252, 230, 96, 44 } },
        { false, longText, "", { 0, 0, 600, 400 }, { 144, 154, 312, 92 }, {}, { 144, 154, 312, 22 }, { 144, 180, 312, 66 }, {} },
        { true, shortText, "Open the preset folder", { 0, 0, 200, 100 }, { 0, 0, 200, 100 }, { 84, 0, 32, 32 }, { 0, 44, 200, 22 },
          { 0, 70, 200, 22 }, { 0, 104, 200, 44 } },
    };
    for (const auto& c : cases)
    {
        EmptyState empty;
        empty.setHeading ("No presets");
        if (c.icon)
            empty.setIconPainter ([] (juce::Graphics&, const juce::Rectangle<float>&, juce::Colour) {});
        empty.setMessage (c.message);
        empty.setActionText (c.action);
        empty.setBounds (c.bounds);
        // computeLayout returns the rectangles directly, and the real button must already sit at
        // layout.button after setBounds.
        const auto layout = empty.computeLayout();
        const auto where = c.message.substring (0, 10) + " / " + c.action;
        EXPECT_EQ (layout.column, c.column) << where;
        EXPECT_EQ (layout.icon, c.iconRect) << where;
        EXPECT_EQ (layout.heading, c.heading) << where;
        EXPECT_EQ (layout.message, c.messageRect) << where;
        EXPECT_EQ (layout.button, c.button) << where;
        EXPECT_EQ (empty.getActionButton() != nullptr, c.action.isNotEmpty());
        if (auto* button = empty.getActionButton())
        {
            EXPECT_EQ (button->getBounds(), c.button);
        }
        vimbrel::test::snapshot (empty);
    }
}

// Message height comes in 22-pixel lines: 0 with no message or no width, 66 for a long text, three
// lines, and 22 for one line.
TEST (EmptyState, MessageHeightSameTextsAndRemovedButton)
{
    EmptyState empty;
    EXPECT_EQ (empty.getMessageHeight (312), 0);
    empty.setMessage (juce::String::repeatedString ("A long line of words ", 40));
    EXPECT_EQ (empty.getMessageHeight (312), 66);
    EXPECT_EQ (empty.getMessageHeight (0), 0);
    empty.setMessage ("One line");
    EXPECT_EQ (empty.getMessageHeight (312), 22);

    empty.setSize (400, 300);
    empty.setHeading ("Empty");
    empty.setActionText ("Add");
    auto* button = empty.getActionButton();
    ASSERT_NE (button, nullptr);
    int actions = 0;
    empty.onAction = [&] { ++actions; };
    button->triggerClick();
    vimbrel::test::pumpUntil ([&] { return actions > 0; });
    EXPECT_EQ (actions, 1);

    const int layouts = empty.getLayoutCount();
    empty.setHeading ("Empty");
    empty.setMessage ("One line");
    empty.setActionText ("Add");
    EXPECT_EQ (empty.getLayoutCount(), layouts);
    empty.setActionText ("Add more");
    // A new action text renames the existing button rather than making a new one, so pointers to
    // it stay valid.
    EXPECT_EQ (empty.getActionButton(), button); // same button, new text
    EXPECT_EQ (button->getButtonText(), "Add more");
    // An empty action text deletes the button and leaves the state with no children at all.
    empty.setActionText ("");
    EXPECT_EQ (empty.getActionButton(), nullptr);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
}

// Styling with text_field::name installs an input check: text that is not valid UTF-8 is refused,
// control characters are dropped, a line break becomes a space, and the third insert's escaped
// text is kept as given.
TEST (TextFieldStyle, RefusesPastedTextThatIsNotUtf8)
{
    juce::TextEditor editor;
    styleTextEditor (editor, text_field::name);
    editor.setText ("Bass", false);
    editor.moveCaretToEnd();
    editor.insertTextAtCaret (juce::String::fromUTF8 ("\xc0\xaf\xe0\x80\xaf", 5)); // overlong forms
    EXPECT_EQ (editor.getText(), "Bass");
    editor.insertTextAtCaret (juce::String::fromUTF8 (" 1\x01\x07\nlead"));
    EXPECT_EQ (editor.getText(), "Bass 1 lead"); // control characters dropped, one line kept
    editor.insertTextAtCaret (juce::String::fromUTF8 (" \xc3\xa9\xf0\x9f\x8e\xb9"));
    EXPECT_EQ (editor.getText(), juce::String::fromUTF8 ("Bass 1 lead \xc3\xa9\xf0\x9f\x8e\xb9"));

    // a caller's own filter runs behind the check
    setCheckedInputFilter (editor, std::make_unique<juce::TextEditor::LengthAndCharacterRestriction> (-1, "0123456789"));
    // With the digit filter behind the check, only digits pass, so "a1b2" becomes "12".
    editor.clear();
    editor.insertTextAtCaret ("a1b2");
    EXPECT_EQ (editor.getText(), "12");
    // An invalid sequence rejects the whole insert, its leading digit included, before the digit
    // filter sees it.
    editor.insertTextAtCaret (juce::String::fromUTF8 ("3\xc0\xaf", 3));
    EXPECT_EQ (editor.getText(), "12");
}
} // namespace
