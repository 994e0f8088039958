// Command and icon buttons: the content-colour rule, the icon layout, the width grid and the
// active bar of a button that is on.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;

// Resolves a colour role against the theme currently in use.
juce::Colour roleColour (theme::ColourRole r) { return theme::currentTheme().colour (r); }

// Disabled wins over everything and gives textDisabled. Enabled variant 2 is semanticError even
// when on, but textPrimary when pressed or selected. Variants 0 and 1 are textPrimary.
TEST (CommandButtonColour, FollowsDisabledDestructiveThenActive)
{
    struct Case { bool enabled; int variant; bool pressed; bool on; bool selected; theme::ColourRole expected; };
    using namespace theme::colour;
    const Case cases[] {
        { false, 0, false, false, false, textDisabled }, { false, 2, false, true, false, textDisabled },
        { true, 2, false, false, false, semanticError },   { true, 2, false, true, false, semanticError },
        { true, 2, true, false, false, textPrimary },      { true, 2, false, false, true, textPrimary },
        { true, 1, false, false, false, textPrimary },     { true, 0, false, false, false, textPrimary },
        { true, 0, true, true, false, textPrimary },
    };
    for (const auto& c : cases)
    {
        theme::SurfaceState s;
        s.enabled = c.enabled;
        s.pressed = c.pressed;
        s.on = c.on;
        s.selected = c.selected;
        EXPECT_EQ (commandContentColour (s, c.variant), roleColour (c.expected))
            << "enabled " << c.enabled << " variant " << c.variant << " pressed " << c.pressed << " on " << c.on;
    }

    // dimmed and live are each checked alone on an otherwise default state, mapping to textMuted
    // and accentLive.
    theme::SurfaceState dimmed;
    dimmed.dimmed = true;
    EXPECT_EQ (commandContentColour (dimmed, 0), roleColour (textMuted));
    theme::SurfaceState live;
    live.live = true;
    EXPECT_EQ (commandContentColour (live, 0), roleColour (accentLive));
}

// The icon, a 4 px gap and the text are centred as one group. In area x 8 width 104 the centre is
// 60; a 40 px text makes a 60 px group starting at 30, so the text starts at 30 + 16 + 4 = 50. The
// icon is always vertically centred: (44 - 16) / 2 = 14.
TEST (CommandButtonIcon, KeepsItsSizeAndCentresOnItsSlot)
{
    struct Case { juce::Rectangle<int> area; int textWidth, size; juce::Rectangle<float> icon; juce::Rectangle<int> text; };
    const Case cases[] {
        // no text: no gap, the icon centred in the area
        { { 8, 0, 104, 44 }, 0, 16, { 52, 14, 16, 16 }, { 68, 0, 0, 44 } },
        // text 40 wide: icon, 4 px gap, text, centred as a whole
        { { 8, 0, 104, 44 }, 40, 16, { 30, 14, 16, 16 }, { 50, 0, 40, 44 } },
        // an icon wider than the area keeps its size, centred on its slot; the text gets nothing
        { { 8, 0, 10, 44 }, 30, 16, { 5, 14, 16, 16 }, { 18, 0, 0, 44 } },
        // size 0: no icon, no gap
        { { 0, 0, 100, 20 }, 30, 0, { 35, 10, 0, 0 }, { 35, 0, 30, 20 } },
    };
    for (const auto& c : cases)
    {
        // With size 0 the group is just the 30 px text, centred at 50 in a 100 px area, so it
        // starts at 35; the empty icon sits there too.
        const auto layout = CommandButton::layoutIcon (c.area, c.textWidth, c.size);
        EXPECT_EQ (layout.icon, c.icon) << c.area.toString() << " text " << c.textWidth;
        EXPECT_EQ (layout.text, c.text) << c.area.toString() << " text " << c.textWidth;
    }
}

// The painter is called with the square from layoutIcon and the content colour. At 120 px wide the
// centre is 60, so the 16 px icon starts at 52. Variant 2 gives semanticError, and disabled gives
// textDisabled.
TEST (CommandButtonIcon, PainterGetsTheSquareAndTheContentColour)
{
    CommandButton button ("", 2);
    button.setSize (120, 44);
    juce::Rectangle<float> drawnIn;
    juce::Colour drawnWith;
    button.setIcon ([&] (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour colour) { drawnIn = area; drawnWith = colour; }, 16);
    vimbrel::test::snapshot (button);
    EXPECT_EQ (drawnIn, juce::Rectangle<float> (52, 14, 16, 16));
    EXPECT_EQ (drawnWith, roleColour (theme::colour::semanticError));

    button.setEnabled (false);
    vimbrel::test::snapshot (button);
    EXPECT_EQ (drawnWith, roleColour (theme::colour::textDisabled));
}

// Widths snap up to 44, 96, 148 or 200, each step 52 wider: 45 becomes 96 and 97 becomes 148. The
// maximum int comes back unchanged rather than overflowing.
TEST (ButtonWidths, SnapToTheGrid)
{
    const std::pair<int, int> grid[] { { 0, 44 }, { 44, 44 }, { 45, 96 }, { 96, 96 }, { 97, 148 }, { 149, 200 },
                                       { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() } };
    for (auto [need, width] : grid)
        EXPECT_EQ (snapButtonWidth (need), width) << need;

    const auto font = theme::fontFor (theme::text::button);
    // Empty text still gets the 44 px minimum.
    EXPECT_EQ (buttonWidthForText (font, "", false), 44);
    // With the last argument true, the measured text width plus 36 is what gets snapped.
    EXPECT_EQ (buttonWidthForText (font, "Save preset as", true), snapButtonWidth (measureTextWidth (font, "Save preset as") + 36));

    // up to 8 characters in the small label font, 9 and more in the label font
    const juce::String eight ("WWWWWWWW"), nine ("WWWWWWWWW");
    EXPECT_EQ (commandButtonWidthFor (eight, false), buttonWidthForText (theme::fontFor (theme::text::labelSmall), eight, false));
    EXPECT_EQ (commandButtonWidthFor (nine, false), buttonWidthForText (theme::fontFor (theme::text::label), nine, false));
    // The two fonts must measure the same text differently, or the two checks above could not tell
    // which font was chosen.
    EXPECT_NE (measureTextWidth (theme::fontFor (theme::text::labelSmall), nine), measureTextWidth (theme::fontFor (theme::text::label), nine));
}

// A button that is on paints its variant's mark colour along the top. The probe is x 48, the
// middle of 96, on row 1, within a tolerance of 6.
TEST (CommandButtonPaint, AnOnButtonShowsTheActiveBar)
{
    CommandButton button ("Save", 0);
    button.setSize (96, 44);
    const auto offImage = vimbrel::test::snapshot (button);
    button.setToggleState (true, juce::dontSendNotification);
    const auto onImage = vimbrel::test::snapshot (button);
    const auto mark = roleColour (theme::surfaceStyleFor (theme::variant::command).mark);
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (onImage, 48, 1), mark, 6)) << vimbrel::test::pixel (onImage, 48, 1).toString();
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (offImage, 48, 1), mark, 6));
}

// Empty, 10000-character and several multi-byte UTF-8 texts are each laid out with an icon,
// painted, and given a width of at least 44.
TEST (CommandButtonText, HostileTextsAreFittedWithoutCrashing)
{
    const juce::String texts[] { "", juce::String::repeatedString ("x", 10000), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 Keys"),
                                 juce::String::fromUTF8 ("e\xcc\x81\xcc\x81\xcc\x81"), juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d") };
    for (const auto& t : texts)
    {
        CommandButton button (t, 2);
        button.setSize (96, 44);
        button.setIcon ([] (juce::Graphics& g, const juce::Rectangle<float>& a, juce::Colour c) { g.setColour (c); g.fillRect (a); }, 16);
        vimbrel::test::snapshot (button);
        EXPECT_GE (commandButtonWidthFor (t, true), 44);
    }
}

// Return clicks the focused button exactly once. Tab then moves focus on to the icon button.
TEST (CommandButtonKeys, ReturnClicksAFocusedButton)
{
    juce::Component window;
    CommandButton button ("Save", 0);
    IconButton icon ("Menu", {});
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    window.addAndMakeVisible (button);
    window.addAndMakeVisible (icon);
    button.setBounds (10, 10, 96, 44);
    icon.setBounds (120, 10, 44, 44);
    vimbrel::test::DesktopWindow desktop (window, { 100, 100, 200, 80 });
    button.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return button.hasKeyboardFocus (false); }));
    desktop.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (clicks, 1);
    desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (icon.hasKeyboardFocus (false));
}
} // namespace
