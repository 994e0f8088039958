// Section frames, bypassable panels, the bypass chip and knob rows.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/KnobRow.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;
using vimbrel::test::near;
using vimbrel::test::pixel;

juce::Colour roleColour (theme::ColourRole r) { return theme::currentTheme().colour (r); }

struct CountingFrame : SectionFrame
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        SectionFrame::paint (g);
    }
};

// Three renders differ only in border width and colour; a zero width and a transparent border must
// both leave the plain fill's top edge, while an outlined edge must show the border.
TEST (SectionFrame, PaintsFillThenOptionalBorder)
{
    const auto fill = juce::Colour (0xff204060), border = juce::Colour (0xffe0c020);
    const auto plain = vimbrel::test::render (40, 30, [&] (juce::Graphics& g) { paintFrame (g, { 0, 0, 40, 30 }, fill, border, 8.0f, 0.0f); });
    const auto outlined = vimbrel::test::render (40, 30, [&] (juce::Graphics& g) { paintFrame (g, { 0, 0, 40, 30 }, fill, border, 8.0f, 1.0f); });
    const auto clear = vimbrel::test::render (40, 30, [&] (juce::Graphics& g) {
        paintFrame (g, { 0, 0, 40, 30 }, fill, juce::Colours::transparentBlack, 8.0f, 1.0f);
    });
    EXPECT_TRUE (near (pixel (plain, 20, 15), fill));
    EXPECT_TRUE (near (pixel (plain, 20, 0), fill, 40)); // top edge: fill only
    EXPECT_TRUE (near (pixel (outlined, 20, 0), border, 40));
    EXPECT_EQ (clear.getPixelAt (20, 0), plain.getPixelAt (20, 0));
    // An 8-pixel radius leaves the very corner pixel outside the shape, so it stays fully
    // transparent.
    EXPECT_EQ (pixel (plain, 0, 0).getAlpha(), 0); // rounded corner

    // Each value goes to the radius and the border width in the same call, so both arguments meet
    // it at once.
    for (float hostile : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f })
    {
        const auto image = vimbrel::test::render (40, 30, [&] (juce::Graphics& g) { paintFrame (g, { 0, 0, 40, 30 }, fill, border, hostile, hostile); });
        EXPECT_EQ (image.getPixelAt (0, 0), fill) << hostile; // treated as radius 0, no border
    }
    const auto empty = vimbrel::test::render (10, 10, [&] (juce::Graphics& g) { paintFrame (g, { 0, 0, 0, 10 }, fill, border, 2.0f, 1.0f); });
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (empty, empty.getBounds(), juce::Colours::transparentBlack, 0), 0);
}

// Whole repaints take a frame's edges from pictures kept between paints; the pixels must be those
// of the shapes filled and stroked through Graphics, over any ground, at any scale and clip.
TEST (SectionFrame, AFrameFromItsKeptEdgesHasThePixelsOfItsShapesFilledAndStroked)
{
    // One comparison setup, varying scale and clip as well as colours and geometry.
    struct Case
    {
        float scale;
        juce::Rectangle<int> area;
        juce::Colour fill, border;
        float radius, borderWidth;
        // image applies no clip, component clips to the frame's area, holeInside and holeOnEdge
        // then cut a hole from that clip, and part keeps only what lies more than 25 units right
        // of the area's left edge.
        enum Clip { image, component, holeInside, holeOnEdge, part } clip;
    };
    const juce::Colour opaque (0xff0d2a2f), translucent (0x85051b1e), line (0x579abb29), solidLine (0xffe0c020);
    const Case cases[] {
        { 1.0f, { 3, 5, 61, 47 }, opaque, line, 8.0f, 1.0f, Case::component },
        { 1.5f, { 3, 5, 61, 47 }, opaque, line, 8.0f, 1.0f, Case::component },
        { 1.5f, { 4, 7, 90, 33 }, translucent, line, 8.0f, 1.0f, Case::image },
        { 1.25f, { 5, 3, 70, 41 }, translucent, solidLine, 6.0f, 2.0f, Case::component },
        { 2.0f, { 2, 2, 50, 40 }, opaque, juce::Colours::transparentBlack, 8.0f, 1.0f, Case::component },
        { 1.5f, { 3, 5, 61, 47 }, translucent, line, 8.0f, 0.0f, Case::component },
        { 1.5f, { 3, 5, 61, 47 }, translucent, line, 8.0f, 1.0f, Case::holeInside },  // an opaque child's hole
        { 1.5f, { 3, 5, 61, 47 }, opaque, line, 8.0f, 1.0f, Case::holeOnEdge },       // painted through Graphics
        { 1.5f, { 3, 5, 61, 47 }, translucent, line, 8.0f, 1.0f, Case::part },        // a partial repaint
        { 1.5f, { 3, 5, 61, 47 }, opaque, line, 0.0f, 1.0f, Case::component },
    };
    for (const auto& c : cases)
    {
        // Renders the same scene either through paintFrame or through direct fillRoundedRectangle
        // and drawRoundedRectangle calls, so the two images can be compared byte for byte.
        const auto paint = [&] (bool throughGraphics) {
            return vimbrel::test::render (200, 160, [&] (juce::Graphics& g) {
                // A ground that differs from pixel to pixel, so that every blend shows.
                for (int y = 0; y < 160; ++y)
                    for (int x = 0; x < 200; ++x)
                    {
                        // Channels follow x and y and alpha runs from 128 to 255; at (10, 4) this
                        // gives red 70, green 20, blue 10 ^ 4 = 14 and alpha 142.
                        g.setColour (juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x ^ y), (juce::uint8) (128 + (x + y) % 128)));
                        g.fillRect (x, y, 1, 1);
                    }
                // The scale comes before the clips, so clip rectangles are in the frame's own
                // units; at 1.5 the area 3, 5, 61, 47 covers about 92 by 71 pixels.
                g.addTransform (juce::AffineTransform::scale (c.scale));
                if (c.clip != Case::image)
                    g.reduceClipRegion (c.area);
                if (c.clip == Case::holeInside)
                    g.excludeClipRegion (c.area.reduced (16));
                // For the area 3, 5, 61, 47 the hole is 3, 25, 20, 27, which reaches the
                // bottom-left corner and runs along the left edge below its top 20 units.
                if (c.clip == Case::holeOnEdge)
                    g.excludeClipRegion (c.area.withWidth (20).withTrimmedTop (20));
                if (c.clip == Case::part)
                    g.reduceClipRegion (c.area.withTrimmedLeft (25));
                if (! throughGraphics)
                {
                    paintFrame (g, c.area, c.fill, c.border, c.radius, c.borderWidth);
                    return;
                }
                const auto bounds = c.area.toFloat();
                g.setColour (c.fill);
                g.fillRoundedRectangle (bounds, c.radius);
                if (c.borderWidth > 0.0f && ! c.border.isTransparent())
                {
                    g.setColour (c.border);
                    // The half-unit inset on each side keeps a 1-unit stroke inside the area
                    // instead of straddling its outer edge.
                    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, bounds.getWidth() - 1.0f,
                                            bounds.getHeight() - 1.0f, c.radius, c.borderWidth);
                }
            });
        };
        const auto expected = paint (true);
        for (int pass = 0; pass < 2; ++pass) // the pictures made, then reused
        {
            const auto painted = paint (false);
            // Each row is compared with memcmp over width times 4 bytes, so any difference in any
            // channel, alpha included, fails that row.
            const juce::Image::BitmapData a (painted, juce::Image::BitmapData::readOnly), b (expected, juce::Image::BitmapData::readOnly);
            int rowsApart = 0;
            for (int y = 0; y < painted.getHeight(); ++y)
                rowsApart += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) painted.getWidth() * 4) != 0 ? 1 : 0;
            EXPECT_EQ (rowsApart, 0) << c.area.toString() << " at " << c.scale << ", clip " << (int) c.clip << ", pass " << pass;
        }
    }
}

TEST (SectionFrame, SettersStoreSanitisedValuesAndRepaintOnlyOnChange)
{
    CountingFrame frame;
    frame.setBounds (0, 0, 100, 60);
    EXPECT_EQ (frame.getFillColour(), roleColour (theme::colour::surfaceRaised));
    EXPECT_EQ (frame.getBorderColour(), roleColour (theme::colour::borderSubtle));
    // A default inset of 12 on each side turns 100 by 60 into 76 by 36.
    EXPECT_EQ (frame.getContentBounds(), juce::Rectangle<int> (12, 12, 76, 36));

    // 8.0005 reads back as exactly 8.0, the tolerance the repaint test below relies on to see no
    // change.
    frame.setCornerRadius (8.0005f);
    EXPECT_FLOAT_EQ (frame.getCornerRadius(), 8.0f);
    // Negative and NaN radii and an infinite border width all read back as 0.
    frame.setCornerRadius (-3.0f);
    EXPECT_FLOAT_EQ (frame.getCornerRadius(), 0.0f);
    frame.setCornerRadius (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (frame.getCornerRadius(), 0.0f);
    frame.setBorderWidth (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (frame.getBorderWidth(), 0.0f);

    // Each axis caps its inset at half its size: 40 fits the width, leaving 20 at x 40, but
    // collapses the height to 0 at y 30; the largest int collapses both to the centre 50, 30
    // without overflow; a negative inset counts as none.
    for (auto [inset, expected] : { std::pair { -4, juce::Rectangle<int> (0, 0, 100, 60) }, { 40, { 40, 30, 20, 0 } },
                                    { std::numeric_limits<int>::max(), { 50, 30, 0, 0 } } })
    {
        frame.setContentInset (inset);
        EXPECT_EQ (frame.getContentBounds(), expected) << inset;
    }

    juce::Component content;
    frame.setContentInset (10);
    frame.addAndMakeVisible (content);
    // setContent lays the child out at once: with inset 10 it takes 10, 10, 80, 40 without another
    // resize.
    frame.setContent (&content);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (10, 10, 80, 40));
    frame.removeChildComponent (&content);
}

// After the window settles, a radius within the setter's tolerance and the same fill colour must
// cause no paint, while a real radius change must.
TEST (SectionFrame, SameRadiusWithinATolerancePaintsNothingNew)
{
    juce::Component window;
    CountingFrame frame;
    window.addAndMakeVisible (frame);
    frame.setBounds (0, 0, 100, 60);
    vimbrel::test::DesktopWindow desktop (window, { 100, 100, 100, 60 });
    vimbrel::test::pumpMessages (60);
    const int before = frame.paints;
    frame.setCornerRadius (8.0005f);
    frame.setFillColour (frame.getFillColour());
    vimbrel::test::pumpMessages (60);
    EXPECT_EQ (frame.paints, before);
    frame.setCornerRadius (3.0f);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return frame.paints > before; }));
}

// A card with a chip bound to a parameter, as the effect cards build it.
struct ChipPanel : BypassablePanel
{
    ChipPanel (juce::AudioProcessorValueTreeState& state, const juce::String& id) : BypassablePanel ("Delay")
    {
        chip = installEnableControl (state, id, "Delay on", "Switches the delay on or off.", 22);
    }
    std::unique_ptr<BypassToggleChip> chip;
};

TEST (BypassablePanel, LaysOutTitleRowAndControl)
{
    struct Case { juce::Rectangle<int> bounds; int controlWidth; juce::Rectangle<int> title, control; };
    // In a 300-wide panel with 20-pixel margins and a 22-pixel control, the title gets 300 - 40 -
    // 26 = 234 and the control sits at 258; with no control the 48-pixel reserve leaves 212; a
    // 400-wide control is squeezed to 260 and the title to 0.
    const Case cases[] {
        { { 0, 0, 300, 100 }, 22, { 20, 8, 234, 22 }, { 258, 12, 22, 22 } },
        { { 0, 0, 300, 100 }, 0, { 20, 8, 212, 22 }, {} },   // no control: 48 px reserve
        { { 0, 0, 300, 100 }, 400, { 20, 8, 0, 22 }, { 20, 12, 260, 22 } },
        { { 0, 0, 30, 5 }, 22, { 20, 5, 0, 0 }, { 20, 9, 0, 0 } },
        { { 0, 0, 60, 20 }, 0, { 20, 8, 0, 12 }, {} },
    };
    for (const auto& c : cases)
    {
        BypassablePanel panel ("Drive");
        juce::Component control;
        if (c.controlWidth > 0)
            panel.setEnableControl (&control, c.controlWidth);
        panel.setBounds (c.bounds);
        EXPECT_EQ (panel.getHeader().getBounds(), c.title) << c.bounds.toString() << " / " << c.controlWidth;
        if (c.controlWidth > 0)
        {
            EXPECT_EQ (control.getBounds(), c.control) << c.bounds.toString();
            EXPECT_EQ (panel.getHeaderTrailingWidth(), c.controlWidth + 4);
        }
        else
        {
            EXPECT_EQ (panel.getHeaderTrailingWidth(), 48);
        }
    }
}

// The control and a registered knob are deleted while the panel still refers to them; layout and
// bypass afterwards must skip both, and the title spans 200 - 40 - 48 = 112.
TEST (BypassablePanel, ExternalControlDeletedFirstIsSkipped)
{
    BypassablePanel panel ("Drive");
    auto control = std::make_unique<juce::Component>();
    panel.addAndMakeVisible (*control);
    panel.setEnableControl (control.get(), 22);
    auto knob = std::make_unique<juce::Component>();
    panel.registerControl (*knob);
    control.reset();
    knob.reset();
    panel.setBounds (0, 0, 200, 80);
    panel.setSectionEnabled (false);
    EXPECT_EQ (panel.getHeader().getBounds(), juce::Rectangle<int> (20, 8, 112, 22)); // back to the 48 px reserve
}

// Clicking the bound chip writes the parameter and bypasses the section; registered controls are
// faded and muted but stay enabled.
TEST (BypassablePanel, ChipDimsRegisteredControlsWithoutDisablingThem)
{
    test::ParameterHost host;
    ChipPanel panel (host.state, "power");
    panel.setBounds (0, 0, 300, 200);
    juce::Component knobA, knobB;
    panel.registerControl (knobA);
    panel.registerControl (knobB);
    ASSERT_TRUE (panel.chip->getToggleState());
    EXPECT_EQ (panel.chip->getBounds(), juce::Rectangle<int> (258, 12, 22, 22));

    // The log is attached before the click so its text covers only the parameter traffic of that
    // click.
    test::GestureLog log (*host.state.getParameter ("power"));
    panel.chip->triggerClick();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! panel.isSectionEnabled(); }));
    EXPECT_EQ (log.text(), "B V E");
    EXPECT_EQ (host.get ("power"), 0.0f);
    EXPECT_EQ (panel.getHeader().getBadgeText(), "BYPASSED");
    EXPECT_TRUE (panel.getHeader().isBadgeStrong());
    EXPECT_TRUE (panel.hasOffBand());
    EXPECT_TRUE (off_look::isMuted (knobA) && off_look::isMuted (knobB));
    for (auto* c : { static_cast<juce::Component*> (&knobA), static_cast<juce::Component*> (&knobB) })
    {
        EXPECT_NEAR (c->getAlpha(), BypassablePanel::bypassedAlpha, 0.005f); // JUCE keeps alpha in 8 bits
        EXPECT_TRUE (c->isEnabled());
    }
    // A control registered while bypassed takes the faded alpha at once, without another toggle.
    juce::Component late;
    panel.registerControl (late);
    EXPECT_NEAR (late.getAlpha(), BypassablePanel::bypassedAlpha, 0.005f);

    // The second click undoes everything for early and late controls alike: full alpha, no mute,
    // no band and no badge.
    panel.chip->triggerClick();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return panel.isSectionEnabled(); }));
    EXPECT_EQ (panel.getHeader().getBadgeText(), "");
    EXPECT_FLOAT_EQ (knobA.getAlpha(), 1.0f);
    EXPECT_FALSE (off_look::isMuted (knobA) || panel.hasOffBand() || panel.getHeader().isBadgeStrong());
    EXPECT_FLOAT_EQ (late.getAlpha(), 1.0f);
}

// Without a parameter of that id the chip starts on at width 22 and still flips its own state on a
// click.
TEST (BypassToggleChip, MissingParameterStartsOnAndWritesNothing)
{
    test::ParameterHost host;
    BypassToggleChip chip (host.state, "noSuchParameter", "On", "");
    EXPECT_TRUE (chip.getToggleState());
    EXPECT_EQ (chip.getWidth(), 22);
    chip.triggerClick();
    vimbrel::test::pumpMessages (30);
    EXPECT_FALSE (chip.getToggleState());
}

// The write comes from a second thread; the chip must follow it, report the change once through
// onStateChange, and add no parameter write of its own.
TEST (BypassToggleChip, FollowsTheHostFromAnotherThreadWithoutWriting)
{
    test::ParameterHost host;
    BypassToggleChip chip (host.state, "power", "On", "");
    int calls = 0;
    bool lastState = true;
    chip.onStateChange = [&] (bool on) { ++calls; lastState = on; };
    test::GestureLog log (*host.state.getParameter ("power"));
    std::thread automation ([&] { host.set ("power", 0.0f); });
    automation.join();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! chip.getToggleState(); }));
    EXPECT_EQ (log.text(), "V"); // the host's own write only
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (lastState);
}

// Pixels of a 22-pixel chip over black: the ring at (11, 1) and the glyph's stem at (11, 8), for
// on, off, focused and disabled.
TEST (BypassToggleChip, RingAndGlyphShowOnOffAndFocus)
{
    test::ParameterHost host;
    juce::Component window;
    BypassToggleChip chip (host.state, "power", "On", "");
    window.addAndMakeVisible (chip);
    chip.setTopLeftPosition (0, 0);
    const auto background = juce::Colours::black;
    const auto paintChip = [&] {
        return vimbrel::test::render (22, 22, [&] (juce::Graphics& g) { chip.paintEntireComponent (g, true); }, background);
    };
    const auto accent = roleColour (theme::colour::accentPrimary);

    const auto on = paintChip();
    // The expected ring stacks as drawn: a 20% accent disc over the ground, then the ring at 74%
    // accent over that disc.
    const auto discOn = background.overlaidWith (accent.withAlpha (0.20f));
    EXPECT_TRUE (near (pixel (on, 11, 1), discOn.overlaidWith (accent.withAlpha (0.74f)), 10)) << pixel (on, 11, 1).toString();
    EXPECT_TRUE (near (pixel (on, 11, 8), accent, 40)) << pixel (on, 11, 8).toString(); // the power stem

    chip.setToggleState (false, juce::dontSendNotification);
    const auto off = paintChip();
    // Off swaps the disc to the overlay surface and the ring to the subtle border at 56%, and the
    // stem must lose the accent.
    const auto discOff = background.overlaidWith (roleColour (theme::colour::surfaceOverlay).withAlpha (0.20f));
    EXPECT_TRUE (near (pixel (off, 11, 1), discOff.overlaidWith (roleColour (theme::colour::borderSubtle).withAlpha (0.56f)), 10))
        << pixel (off, 11, 1).toString();
    EXPECT_FALSE (near (pixel (off, 11, 8), accent, 40));

    chip.setToggleState (true, juce::dontSendNotification);
    vimbrel::test::DesktopWindow desktop (window, { 100, 100, 60, 40 });
    chip.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return chip.hasKeyboardFocus (false); }));
    const auto focused = paintChip();
    EXPECT_TRUE (near (pixel (focused, 11, 1), roleColour (theme::colour::borderFocus), 10)) << pixel (focused, 11, 1).toString();

    desktop.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (host.get ("power"), 0.0f);

    chip.setEnabled (false);
    const auto disabled = paintChip();
    EXPECT_FALSE (near (pixel (disabled, 11, 8), pixel (on, 11, 8), 20));
}

TEST (KnobRow, SharesTheWidthInEqualSlots)
{
    struct Case { int sizeClass, knobs, width, height, token; std::vector<juce::Rectangle<int>> expected; };
    // Token 3 gives a 12-pixel gap, so three slots share 300 - 24 = 276 as 92 each at 0, 104 and
    // 208; a class-1 knob takes its slot's width and at most 100 of the height, centred at y 10 in
    // a 120-high row.
    const Case cases[] {
        { 1, 3, 300, 120, 3, { { 0, 10, 92, 100 }, { 104, 10, 92, 100 }, { 208, 10, 92, 100 } } },
        { 1, 3, 300, 60, 3, { { 0, 0, 92, 60 }, { 104, 0, 92, 60 }, { 208, 0, 92, 60 } } },
        { 0, 2, 200, 96, 1, { { 27, 0, 44, 96 }, { 129, 0, 44, 96 } } }, // slots 98, 98 with a 4 px gap
        { 3, 1, 400, 200, 0, { { 152, 34, 96, 132 } } },
        // Slots of 36, 36, 36 and the remaining 38: the last knob is as wide as the others.
        { 0, 4, 158, 96, 1, { { 0, 0, 36, 96 }, { 40, 0, 36, 96 }, { 80, 0, 36, 96 }, { 121, 0, 36, 96 } } },
        { 1, 3, 20, 50, 5, { { 0, 0, 0, 50 }, { 20, 0, 0, 50 }, { 20, 0, 0, 50 } } }, // no room: the first gap takes it all
    };
    for (const auto& c : cases)
    {
        // Class 3 with no gap in 400 by 200 gives a 96 by 132 knob centred at (400 - 96) / 2 = 152
        // and (200 - 132) / 2 = 34.
        KnobRow row (c.sizeClass);
        std::vector<std::unique_ptr<juce::Component>> owned;
        std::vector<juce::Component*> knobs;
        for (int i = 0; i < c.knobs; ++i)
            knobs.push_back (owned.emplace_back (std::make_unique<juce::Component>()).get());
        row.setSpacing (c.token);
        row.setKnobs (knobs);
        row.setSize (c.width, c.height);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (knobs[i]->getBounds(), c.expected[i]) << "class " << c.sizeClass << " width " << c.width << " knob " << i;
    }
}

TEST (KnobRow, TokensLimitsNullsAndDeletedKnobs)
{
    // Tokens 1 to 5 give 4, 8, 12, 16 and 24, tokens 6 and 7 repeat 8 and 12, and every other
    // value shown, including 0, negatives and the largest int, gives 0.
    for (auto [token, gap] : { std::pair { 1, 4 }, { 2, 8 }, { 3, 12 }, { 4, 16 }, { 5, 24 }, { 6, 8 }, { 7, 12 }, { 0, 0 }, { 9, 0 }, { -1, 0 },
                               { std::numeric_limits<int>::max(), 0 } })
        EXPECT_EQ (spacingFor (token), gap) << token;

    KnobRow row (1);
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<juce::Component*> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back (owned.emplace_back (std::make_unique<juce::Component>()).get());
    row.setKnobs (ten);
    // The row takes at most eight knobs, so the ninth and tenth never become children.
    EXPECT_EQ (row.getCount(), 8);
    EXPECT_EQ (row.getNumChildComponents(), 8);
    EXPECT_EQ (ten[8]->getParentComponent(), nullptr);

    // The null is dropped and the repeated ten[0] is placed once, leaving two children; knobs from
    // the previous list, such as ten[7], lose their parent.
    row.setKnobs ({ ten[0], nullptr, ten[0], ten[1] });
    EXPECT_EQ (row.getNumChildComponents(), 2);
    EXPECT_EQ (ten[7]->getParentComponent(), nullptr);
    row.setSize (400, 100);

    // A later resize must lay out without the destroyed component, leaving only ten[0] as a child.
    owned[1].reset(); // ten[1] deleted while in the row
    row.setSize (404, 100);
    EXPECT_EQ (row.getNumChildComponents(), 1);
}
} // namespace
