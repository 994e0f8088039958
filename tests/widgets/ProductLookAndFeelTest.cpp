// The product's text styles and look-and-feel on JUCE's own buttons, labels and combo boxes.
#include "ui/theme/LookAndFeel.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include "vimbrel/widgets/ChoiceDropdown.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"

#include <gtest/gtest.h>

using namespace selvane::ui;
using vimbrel::test::near;
using vimbrel::test::pixel;
using vimbrel::test::render;

namespace
{
// Renders the component and its children at its current size over a solid background. The false
// argument keeps the component's own alpha applied.
juce::Image paintOn (juce::Component& c, juce::Colour background)
{
    return render (c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); }, background);
}

// Sum of absolute channel differences over RGB only, ranging from 0 to 765. Alpha is ignored, so
// blended pixels compare by colour alone.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

// Each row gives a style's face kind, font height, extra kerning and upper-case flag. Indices 99
// and -1 are out of range and are expected to resolve the same as style 4: face 0, height 14, no
// kerning.
TEST (TextStyles, EachStyleHasItsFaceHeightSpacingAndCase)
{
    struct Row { int style; int face; float height; float kerning; bool upper; };
    const Row rows[] {
        { 0, 2, 15, 0.025f, false }, { 1, 2, 18, 0, false },  { 2, 2, 11, 0.08f, true }, { 3, 4, 13, 0, false },
        { 4, 0, 14, 0, false },      { 5, 0, 12, 0, false },  { 6, 2, 13, 0, false },     { 7, 2, 14, 0, false },
        { 8, 0, 11, 0, false },      { 9, 4, 12, 0, false },  { 10, 5, 12, 0, false },    { 11, 0, 11, 0, false },
        { 12, 1, 12, 0, false },     { 13, 0, 12, 0, false }, { 14, 0, 11, 0, false },    { 15, 4, 11, 0, false },
        { 16, 0, 30, 0, false },     { 99, 0, 14, 0, false }, { -1, 0, 14, 0, false },
    };
    for (const auto& row : rows)
    {
        const auto& styleRow = textStyleSpec (row.style);
        EXPECT_EQ (styleRow.faceKind, row.face) << row.style;
        EXPECT_EQ (styleRow.upperCase, row.upper) << row.style;
        const auto font = fontForTextStyle (row.style);
        EXPECT_FLOAT_EQ (font.getHeight(), row.height) << row.style;
        // The kerning factors are small floats such as 0.025, so they are compared within 1e-6
        // rather than exactly.
        EXPECT_NEAR (font.getExtraKerningFactor(), row.kerning, 1.0e-6f) << row.style;
        // This compares typeface pointers, so the font must hold the very object embeddedTypeface
        // returns, not merely an equal typeface.
        EXPECT_EQ (font.getTypefacePtr(), embeddedTypeface (row.face)) << row.style;
    }
    // The caption font is expected to be exactly style 13's font.
    EXPECT_EQ (captionFont(), fontForTextStyle (13));
}

// For styles 0 to 14, our font must agree with the library's font for the same index in height,
// kerning, family and face style. Style 16 is checked against library role 15 by height only, and
// style 15 is not compared at all.
TEST (TextStyles, StylesZeroToFourteenMatchTheLibraryTextRoles)
{
    for (int style = 0; style <= 14; ++style)
    {
        const auto ours = fontForTextStyle (style), library = vimbrel::theme::fontFor (style);
        EXPECT_FLOAT_EQ (ours.getHeight(), library.getHeight()) << style;
        EXPECT_FLOAT_EQ (ours.getExtraKerningFactor(), library.getExtraKerningFactor()) << style;
        // This guards the dereference on the next two lines.
        ASSERT_NE (ours.getTypefacePtr(), nullptr);
        EXPECT_EQ (ours.getTypefacePtr()->getName(), library.getTypefacePtr()->getName()) << style;
        EXPECT_EQ (ours.getTypefacePtr()->getStyle(), library.getTypefacePtr()->getStyle()) << style;
    }
    EXPECT_FLOAT_EQ (fontForTextStyle (16).getHeight(), vimbrel::theme::fontFor (15).getHeight());
}

// Face kinds 0 to 7 each load a typeface with a given family and face style. Style names are
// compared with spaces removed and case ignored, so "SemiBold" and "Semi Bold" are treated as
// equal.
TEST (TextStyles, EveryFaceKindLoadsItsOwnFile)
{
    const std::tuple<int, const char*, const char*> kinds[] {
        { 0, "Inter", "Regular" }, { 1, "Inter", "Italic" },        { 2, "Inter", "Semi Bold" }, { 3, "Inter", "Bold" },
        { 4, "Inter", "Semi Bold" }, { 5, "JetBrains Mono", "Regular" }, { 6, "Manrope", "Regular" }, { 7, "Manrope", "Bold" },
    };
    for (const auto& [kind, family, style] : kinds)
    {
        const auto typeface = embeddedTypeface (kind);
        ASSERT_NE (typeface, nullptr) << kind;
        EXPECT_EQ (typeface->getName(), family) << kind;
        EXPECT_TRUE (typeface->getStyle().replace (" ", "").equalsIgnoreCase (juce::String (style).replace (" ", "")))
            << kind << " " << typeface->getStyle();
        // A second call must return the same pointer, so each kind's typeface is created once and
        // then reused.
        EXPECT_EQ (embeddedTypeface (kind), typeface) << "created once";
    }
    // Kinds 2 and 4 expect the same family and face style, yet they must be separate objects.
    EXPECT_NE (embeddedTypeface (4), embeddedTypeface (2)) << "kind 4 is a separate object";
    // 8 is one past the last kind and -1 is below the range; both give nullptr.
    EXPECT_EQ (embeddedTypeface (8), nullptr);
    EXPECT_EQ (embeddedTypeface (-1), nullptr);
}

// With a null typeface, makeFont has to build the font from the style's family and face-style
// names. The rows cover a regular, a semi-bold, a monospaced and an italic style.
TEST (TextStyles, WithoutATypefaceTheFontFallsBackByFamilyAndStyleName)
{
    const std::tuple<int, const char*, const char*> rows[] { { 4, "Inter", "Regular" }, { 6, "Inter", "Semi Bold" },
                                                             { 10, "JetBrains Mono", "Regular" }, { 12, "Inter", "Italic" } };
    for (const auto& [style, family, faceStyle] : rows)
    {
        const auto& styleRow = textStyleSpec (style);
        // The height must still come from the style row even when no typeface is supplied.
        const auto font = makeFont (styleRow, nullptr);
        EXPECT_EQ (font.getTypefaceName(), family) << style;
        EXPECT_EQ (font.getTypefaceStyle(), faceStyle) << style;
        EXPECT_FLOAT_EQ (font.getHeight(), styleRow.height) << style;
    }
}

TEST (TextStyles, StyledTextIsUpperCasedOnlyWhenTheStyleSaysSo)
{
    // draw renders white text on black in a 200×24 image. same compares two images pixel by pixel,
    // exactly.
    const auto draw = [] (int style, const char* text) {
        return render (200, 24, [=] (juce::Graphics& g) {
            drawStyledText (g, style, text, { 0, 0, 200, 24 }, juce::Colours::white, juce::Justification::centredLeft);
        }, juce::Colours::black);
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // Style 2 upper-cases when it draws, so mixed-case and capital input render identically. Style
    // 13 does not, so its two renders must differ.
    EXPECT_TRUE (same (draw (2, "Cutoff"), draw (2, "CUTOFF")));
    EXPECT_FALSE (same (draw (13, "Cutoff"), draw (13, "CUTOFF")));
}

// The fixture resets the global palette before and after each test, so a theme applied elsewhere
// cannot change the colours expected here.
class ProductLookAndFeel : public ::testing::Test
{
protected:
    void SetUp() override { palette = Palette(); }
    void TearDown() override { palette = Palette(); }

    // Each test gets a fresh instance. Components attached to it are detached with setLookAndFeel
    // (nullptr) before it is destroyed, as JUCE requires.
    LookAndFeel lookAndFeel;
};

TEST_F (ProductLookAndFeel, SmallTextButtonsShrinkTheirFont)
{
    juce::TextButton button ("Go");
    // The pairs fit "height minus 8, clamped to 8..12": 18 gives 10, 14 and 10 floor at 8, 19
    // gives 11, and 20 or 44 cap at 12.
    const std::pair<int, float> cases[] { { 18, 10.0f }, { 14, 8.0f }, { 10, 8.0f }, { 19, 11.0f }, { 20, 12.0f }, { 44, 12.0f } };
    for (const auto& [height, fontHeight] : cases)
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, height).getHeight(), fontHeight) << height;
}

TEST_F (ProductLookAndFeel, ButtonAndLabelTextIsDrawnInCapitals)
{
    // Attaches the look-and-feel, sizes the component to 120×24, renders it on black, then
    // detaches it, so no component still points at the fixture's look-and-feel afterwards.
    const auto snapshotOf = [this] (juce::Component& c) {
        c.setLookAndFeel (&lookAndFeel);
        c.setSize (120, 24);
        auto image = paintOn (c, juce::Colours::black);
        c.setLookAndFeel (nullptr);
        return image;
    };
    // Counts the pixels that differ exactly between two images of the same size.
    const auto differing = [] (const juce::Image& a, const juce::Image& b) {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    juce::TextButton lower ("Scale"), upper ("SCALE"), other ("SCALA");
    EXPECT_EQ (differing (snapshotOf (lower), snapshotOf (upper)), 0);
    // "SCALA" differs by one letter from "SCALE", which shows the comparison is sensitive enough
    // to make the zero above meaningful.
    EXPECT_GT (differing (snapshotOf (lower), snapshotOf (other)), 0);

    juce::Label lowerLabel ({}, "Scale"), upperLabel ({}, "SCALE"), otherLabel ({}, "SCALA");
    for (auto* label : { &lowerLabel, &upperLabel, &otherLabel })
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    EXPECT_EQ (differing (snapshotOf (lowerLabel), snapshotOf (upperLabel)), 0);
    EXPECT_GT (differing (snapshotOf (lowerLabel), snapshotOf (otherLabel)), 0);
    // Only the painting is upper-cased; the label's stored text keeps its case.
    EXPECT_EQ (lowerLabel.getText(), "Scale") << "only the drawing is upper-cased";
}

// The combo box is drawn over the ground colour and compared with the bare library choice surface
// rendered in the same enabled state. Three spots are checked: the well, the divider and the
// chevron.
TEST_F (ProductLookAndFeel, ComboBoxWellDividerAndChevronFollowTheEnabledState)
{
    constexpr int width = 140, height = 28;
    const auto background = palette[token::bgGround];
    struct Case { bool enabled; float wellAlpha; float dividerAlpha; juce::Colour chevron; };
    // Each case sets the enabled flag, the alpha of the well and of the divider, and the chevron's
    // expected colour. The disabled case lowers both alphas to 0.24.
    const Case cases[] { { true, 0.72f, 0.82f, palette[token::dropdownMark] }, { false, 0.24f, 0.24f, palette[token::textDisabled] } };

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setBounds (0, 0, width, height);
        box.setEnabled (c.enabled);
        const auto image = render (width, height, [&] (juce::Graphics& g) {
            // drawComboBox is called directly, with the button not pressed and the button area
            // covering the whole box.
            lookAndFeel.drawComboBox (g, width, height, false, 0, 0, width, height, box);
        }, background);
        box.setLookAndFeel (nullptr);

        vimbrel::theme::SurfaceState state;
        state.variant = vimbrel::theme::variant::choice;
        state.enabled = c.enabled;
        // This is the reference image: the library's surface alone, onto which the expected
        // overlays are composed.
        const auto surface = render (width, height, [&] (juce::Graphics& g) {
            vimbrel::theme::paintControlSurface (g, { 0.0f, 0.0f, (float) width, (float) height }, state);
        }, background);

        // The chevron zone is the rightmost 30 px, so for a width of 140 it starts at x = 110.
        const int zone = width - 30;
        const auto well = palette[token::dropdownBgActive].withAlpha (c.wellAlpha);
        const auto divider = palette[token::dropdownBorder].withAlpha (c.dividerAlpha);
        // In the well, clear of the divider and the chevron.
        const int wx = zone + 6, wy = 5;
        // The expected well pixel at (116, 5) is the surface pixel with the well colour laid over
        // it at its alpha, within a tolerance of 3.
        EXPECT_TRUE (near (pixel (image, wx, wy), pixel (surface, wx, wy).overlaidWith (well), 3))
            << c.enabled << " well " << pixel (image, wx, wy).toDisplayString (true);
        // The divider covers the pixel column x + 1 fully, over the well.
        const int dx = zone + 1, dy = height / 2;
        // At x = 111, the layers compose in order: surface, then well, then divider on top.
        EXPECT_TRUE (near (pixel (image, dx, dy), pixel (surface, dx, dy).overlaidWith (well).overlaidWith (divider), 3))
            << c.enabled << " divider " << pixel (image, dx, dy).toDisplayString (true);
        // Just above the chevron's tip at (width - 15, height / 2 + 2), on its left arm.
        const auto tip = pixel (image, width - 16, height / 2 + 1);
        // Anti-aliasing blends the chevron's edge with the well, so the test only needs the pixel
        // to be closer to the state's own colour than to the other state's colour.
        const auto otherColour = c.enabled ? palette[token::textDisabled] : palette[token::dropdownMark];
        EXPECT_LT (colourDistance (tip, c.chevron), colourDistance (tip, otherColour))
            << c.enabled << " chevron " << tip.toDisplayString (true);
    }
}

TEST_F (ProductLookAndFeel, ComboBoxTextSitsLeftOfTheChevronZone)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setJustificationType (juce::Justification::centred);
    box.setBounds (0, 0, 160, 30);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // For a 160×30 box, the label starts 8 px in and 1 px down, and ends at x = 124. That is 36 px
    // from the right edge, which clears the 30 px chevron zone with 6 px to spare.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, 116, 28));
    // The box's centred justification is passed on to the label.
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.getFont(), fontForTextStyle (6));

    // With the compact-choice property set, the left inset drops to 5 and the label reaches x =
    // 139, 21 px from the right edge.
    box.getProperties().set ("vimbrel.compactChoice", true);
    lookAndFeel.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 1, 134, 28));
    box.setLookAndFeel (nullptr);
}

// A destination too wide for its box reads on one line, cut short with an ellipsis, its last
// letter clear of the arrow's zone (30 px) by at least 4 px; a name that fits is drawn whole.
TEST_F (ProductLookAndFeel, AComboBoxShowsItsChoiceOnOneLineClearOfItsArrow)
{
    const auto font = fontForTextStyle (6);
    // The separator character is written as UTF-8 bytes, giving the "CARD · CONTROL" form
    // described below.
    const juce::String name (juce::CharPointer_UTF8 ("OSC LINK \xc2\xb7 DETUNE HZ"));
    // The full width of the name on a single line, in pixels, used to size the case that fits.
    const int whole = juce::roundToInt (font.getStringWidthFloat (name));
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.addItem (name, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    juce::Label* label = nullptr;
    // The box's text label is found among its children; if there is more than one Label, the last
    // one found is used.
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    struct Case
    {
        int width;
        bool cut;
    };
    // Widths 96 and 110 are too narrow for the name. whole + 56 leaves the label 12 px wider than
    // the text, using the width minus 44 seen in the other tests.
    for (const auto& c : { Case { 96, true }, Case { 110, true }, Case { whole + 56, false } })
    {
        // The box is 44 px tall, which leaves room for a second line, so any wrapping would show
        // up in the ink height.
        box.setBounds (0, 0, c.width, 44);
        lookAndFeel.positionComboBoxText (box, *label);
        // Only the label is rendered, in its own coordinates, so the ink positions are relative to
        // the label's left edge.
        const auto image = vimbrel::test::render (label->getWidth(), label->getHeight(), [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, *label); });
        juce::Rectangle<int> ink;
        int columns = 0;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            bool any = false;
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 96)
                {
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                    any = true;
                }
            columns += any ? 1 : 0;
        }
        ASSERT_FALSE (ink.isEmpty()) << c.width;
        // Ink no taller than the rounded font height plus 1 means the text stayed on one line.
        EXPECT_LE (ink.getHeight(), juce::roundToInt (font.getHeight()) + 1) << c.width << ": one line";
        // The label's x is added to turn ink positions into box coordinates. For a width of 96,
        // the last ink column must end at 62 or less.
        EXPECT_LE (label->getX() + ink.getRight(), c.width - 30 - 4) << c.width << ": clear of the arrow";
        if (c.cut)
            EXPECT_LT (ink.getWidth(), juce::roundToInt (0.7f * (float) whole)) << c.width << ": cut short, not squeezed flat";
        else
            EXPECT_GE (ink.getWidth(), whole - 4) << c.width << ": drawn whole";
    }

    // Too long for its box, a "CARD · CONTROL" name gives up the card and shows the control whole:
    // the box looks as the control's name drawn alone.
    const int control = juce::roundToInt (font.getStringWidthFloat ("DETUNE HZ"));
    // A box width of control + 56 gives a label 12 px wider than the control's name, but too
    // narrow for the whole string.
    box.setBounds (0, 0, control + 56, 44);
    lookAndFeel.positionComboBoxText (box, *label);
    const auto shown = vimbrel::test::render (label->getWidth(), label->getHeight(), [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, *label); });
    // The reference draws the control's name directly, with the same font, border inset and
    // horizontal justification, vertically centred. Its last argument, false, turns off any
    // ellipsis.
    const auto expected = vimbrel::test::render (label->getWidth(), label->getHeight(), [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("DETUNE HZ", lookAndFeel.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds()),
                    label->getJustificationType().getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, false);
    });
    // Inside the label's frame: the text, not the box's outline.
    int differing = 0;
    // The label's one-pixel edge ring is excluded. A pixel only counts as different when its alpha
    // differs by more than 64.
    for (int y = 1; y < shown.getHeight() - 1; ++y)
        for (int x = 1; x < shown.getWidth() - 1; ++x)
            differing += std::abs (shown.getPixelAt (x, y).getAlpha() - expected.getPixelAt (x, y).getAlpha()) > 64 ? 1 : 0;
    // Fewer than 8 differing pixels are allowed, to absorb small rasterisation differences.
    EXPECT_LT (differing, 8) << "the control's name alone, whole";
    box.setLookAndFeel (nullptr);
}

// Popup menus and alert text use style 4, alert titles use style 1, and combo boxes and slider
// popups use style 6.
TEST_F (ProductLookAndFeel, MenusAlertsAndPopupsUseTheProductStyles)
{
    juce::ComboBox box;
    juce::Slider slider;
    EXPECT_EQ (lookAndFeel.getPopupMenuFont(), fontForTextStyle (4));
    EXPECT_EQ (lookAndFeel.getAlertWindowTitleFont(), fontForTextStyle (1));
    EXPECT_EQ (lookAndFeel.getAlertWindowMessageFont(), fontForTextStyle (4));
    EXPECT_EQ (lookAndFeel.getAlertWindowFont(), fontForTextStyle (4));
    EXPECT_EQ (lookAndFeel.getComboBoxFont (box), fontForTextStyle (6));
    EXPECT_EQ (lookAndFeel.getSliderPopupFont (slider), fontForTextStyle (6));
}

// Both choice widgets take the look-and-feel's well and text layout. The dropdown has a 30 px zone
// and a label of width minus 44; the header has a 20 px zone and a label of width minus 26.
TEST_F (ProductLookAndFeel, ChoiceDropdownAndHeaderChoiceAreDrawnByIt)
{
    vimbrel::test::ParameterHost host;
    vimbrel::widgets::ChoiceDropdown dropdown (host.state, "mode", "Mode");
    vimbrel::widgets::HeaderChoice header (host.state, "wave", "Wave");
    const std::tuple<vimbrel::widgets::ChoiceDropdown*, int, int, int> cases[] {
        // component, width, chevron zone, label width
        { &dropdown, 160, 30, 160 - 44 }, { &header, 90, 20, 90 - 26 } };
    for (const auto& [choice, width, zone, labelWidth] : cases)
    {
        choice->setLookAndFeel (&lookAndFeel);
        choice->setBounds (0, 0, width, 28);
        const auto background = palette[token::bgGround];
        const auto image = paintOn (*choice, background);
        const auto surfaceWidth = (float) width; // a structured binding cannot be captured in C++17
        const auto surface = render (width, 28, [&] (juce::Graphics& g) {
            vimbrel::theme::SurfaceState state;
            state.variant = vimbrel::theme::variant::choice;
            vimbrel::theme::paintControlSurface (g, { 0.0f, 0.0f, surfaceWidth, 28.0f }, state);
        }, background);
        // For the dropdown this samples x = 134, and for the header x = 74, both 4 px into their
        // zones.
        const int x = width - zone + 4, y = 4; // in the well, above the chevron
        const auto well = palette[token::dropdownBgActive].withAlpha (0.72f);
        EXPECT_TRUE (near (pixel (image, x, y), pixel (surface, x, y).overlaidWith (well), 3))
            << width << " " << pixel (image, x, y).toDisplayString (true);

        auto& box = choice->getComboBox();
        // The label is expected to be the combo box's first child; if it is not, dynamic_cast
        // gives nullptr and the ASSERT stops the test.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getWidth(), labelWidth);
        EXPECT_EQ (label->getFont(), fontForTextStyle (6));
        // Attaching the choice widgets leaves the popup menu font unchanged.
        EXPECT_EQ (lookAndFeel.getPopupMenuFont(), fontForTextStyle (4));
        choice->setLookAndFeel (nullptr);
    }
}
