// The shared control-surface painter: which layers each state draws, and the surface painters
// underneath it.
#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/FocusRing.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace vimbrel::theme;
using vimbrel::test::render;

namespace
{
// Every paintState image is 80 × 32 px, and the surface fills it edge to edge.
constexpr int width = 80, height = 32;

juce::Image paintState (const SurfaceState& s)
{
    return render (width, height, [&] (juce::Graphics& g) { paintControlSurface (g, { 0, 0, (float) width, (float) height }, s); });
}

// Equal to the rounding: control surfaces are composed once into an image and blitted, and a
// gradient's rounding depends a count or two on where it is drawn.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Two counts per channel absorb the gradient rounding. Any larger difference in any channel
    // fails at once. The loops use a's size, so b must be at least as large.
    constexpr int tolerance = 2;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance || std::abs (p.getAlpha() - q.getAlpha()) > tolerance)
                return false;
        }
    return true;
}

// Colour of a role in the current theme, used as the expected value in the pixel checks.
juce::Colour painterRole (int r) { return currentTheme().colour (r); }

// A default state with only the variant set; each test then turns on the flags it needs.
SurfaceState stateOf (SurfaceVariant v) { SurfaceState s; s.variant = v; return s; }

// Disabled wins over every other flag. The result must equal the command's base surface, with
// radius 4 and a 1 px stroke, under a rounded black veil at 40 %. Turning enabled back on with the
// same flags must change the image, so the match is not one that any state would give.
TEST (ControlSurface, ADisabledControlShowsOnlyItsBaseSurfaceUnderTheDarkOverlay)
{
    auto s = stateOf (variant::command);
    s.enabled = false;
    s.hovered = s.pressed = s.focused = s.modulated = s.invalid = s.error = true;

    // Clear of the image's edges, where the rasteriser clips antialiased corners.
    const juce::Rectangle<float> b (2, 2, (float) width, (float) height);
    const auto expected = render (width + 4, height + 4, [&] (juce::Graphics& g) {
        paintSurface (g, b, surface::controlCommand, 4.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRoundedRectangle (b, 4.0f);
    });
    const auto painted = [&] (const SurfaceState& state) {
        return render (width + 4, height + 4, [&] (juce::Graphics& g) { paintControlSurface (g, b, state); });
    };
    EXPECT_TRUE (sameImage (painted (s), expected));

    auto enabled = s;
    enabled.enabled = true;
    EXPECT_FALSE (sameImage (painted (enabled), expected));
}

// A selected toggle draws its selection bar on rows 1 and 2 at the middle column and leaves row 0
// clear. The bar lies over the active surface, whose left edge is near border.focus.
TEST (ControlSurface, ASelectedTabPaintsTheActiveSurfaceWithAnInsetSelectionBar)
{
    auto s = stateOf (variant::toggle);
    s.selected = true;
    const auto image = paintState (s);
    EXPECT_EQ (image.getPixelAt (width / 2, 1), painterRole (colour::accentSelection));
    EXPECT_EQ (image.getPixelAt (width / 2, 2), painterRole (colour::accentSelection));
    EXPECT_NE (image.getPixelAt (width / 2, 0), painterRole (colour::accentSelection)); // inset by 1 px
    // The active surface's border is border.focus.
    EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (0, height / 2), painterRole (colour::borderFocus), 3));
}

// An on command's mark fills rows 0 and 1 from x 0 to the last column, and row 2 is not in the
// mark colour.
TEST (ControlSurface, ACommandThatIsOnPaintsItsMarkAcrossTheFullWidth)
{
    auto s = stateOf (variant::command);
    s.on = true;
    const auto image = paintState (s);
    EXPECT_EQ (image.getPixelAt (0, 0), painterRole (colour::accentPrimary));
    EXPECT_EQ (image.getPixelAt (width - 1, 1), painterRole (colour::accentPrimary));
    EXPECT_NE (image.getPixelAt (width / 2, 2), painterRole (colour::accentPrimary));
}

TEST (ControlSurface, OverlappingStatesDrawOnlyTheLayerThatWins)
{
    // Builds a command, lets the setter turn on its flags, and paints it.
    const auto with = [] (std::function<void (SurfaceState&)> set) { auto s = stateOf (variant::command); set (s); return paintState (s); };

    // Hover over press: only the press overlay.
    EXPECT_TRUE (sameImage (with ([] (auto& s) { s.hovered = s.pressed = true; }), with ([] (auto& s) { s.pressed = true; })));
    // Hover alone does change the image. The check above therefore shows press hiding hover, not a
    // hover that draws nothing.
    EXPECT_FALSE (sameImage (with ([] (auto& s) { s.hovered = true; }), with ([] (auto&) {})));
    // A drop hover hides the candidate ring.
    EXPECT_TRUE (sameImage (with ([] (auto& s) { s.dropCandidate = s.dropHover = true; }), with ([] (auto& s) { s.dropHover = true; })));

    // Hover and focus: both the hover overlay and the focus ring.
    const auto hoverThenRing = render (width, height, [] (juce::Graphics& g) {
        auto s = stateOf (variant::command);
        s.hovered = true;
        const juce::Rectangle<float> b (0, 0, (float) width, (float) height);
        paintControlSurface (g, b, s);
        vimbrel::widgets::drawFocusRing (g, b, vimbrel::widgets::focus_ring::rounded, 4.0f);
    });
    EXPECT_TRUE (sameImage (with ([] (auto& s) { s.hovered = s.focused = true; }), hoverThenRing));
}

// Each outline flag on a value input must alter row 0 or row 1 at the middle column, and must
// leave the centre pixel exactly as it is when idle.
TEST (ControlSurface, EveryOutlineStateChangesTheEdgeButNotTheCentre)
{
    using Setter = void (*) (SurfaceState&);
    const std::pair<const char*, Setter> outlines[] {
        { "modulated", [] (SurfaceState& s) { s.modulated = true; } },
        { "dropCandidate", [] (SurfaceState& s) { s.dropCandidate = true; } },
        { "dropHover", [] (SurfaceState& s) { s.dropHover = true; } },
        { "invalid", [] (SurfaceState& s) { s.invalid = true; } },
        { "warning", [] (SurfaceState& s) { s.warning = true; } },
        { "caution", [] (SurfaceState& s) { s.caution = true; } },
        { "live", [] (SurfaceState& s) { s.live = true; } },
        { "error", [] (SurfaceState& s) { s.error = true; } },
    };
    const auto idle = paintState (stateOf (variant::valueInput));
    for (const auto& [name, set] : outlines)
    {
        auto s = stateOf (variant::valueInput);
        set (s);
        const auto image = paintState (s);
        // An outline counts as drawn if either of the top two rows changed at the middle column.
        const bool edgeChanged = image.getPixelAt (width / 2, 0) != idle.getPixelAt (width / 2, 0)
                                 || image.getPixelAt (width / 2, 1) != idle.getPixelAt (width / 2, 1);
        EXPECT_TRUE (edgeChanged) << name;
        EXPECT_EQ (image.getPixelAt (width / 2, height / 2), idle.getPixelAt (width / 2, height / 2)) << name;
    }
}

// Dimming blends the plain centre 58 % of the way toward surface.base, the same result as
// interpolatedWith at 0.58.
TEST (ControlSurface, DimmingVeilsTheControlInTheCanvasColour)
{
    auto s = stateOf (variant::row);
    s.dimmed = true;
    const auto dimmed = paintState (s);
    const auto plain = paintState (stateOf (variant::row));
    const auto centre = plain.getPixelAt (width / 2, height / 2);
    EXPECT_TRUE (vimbrel::test::near (dimmed.getPixelAt (width / 2, height / 2),
                                      centre.interpolatedWith (painterRole (colour::surfaceBase), 0.58f), 2));
}

// resolveSurfaceState picks one kind for a set of flags. Each case sets a flag and the one just
// below it in the order disabled, invalid, drop hover, dragging, pressed, focused, error, warning,
// selected, live, learning, engaged, drop candidate, on, caution, modulated, hovered, inactive,
// dimmed, and expects the higher one. Draggable alone still resolves to idle. Only neighbouring
// pairs are compared.
TEST (ControlSurface, StatesResolveInPriorityOrder)
{
    struct Case { const char* what; std::function<void (SurfaceState&)> set; SurfaceStateKind kind; };
    const Case cases[] {
        { "nothing", [] (auto&) {}, state::idle },
        { "disabled beats all", [] (auto& s) { s.enabled = false; s.invalid = s.pressed = s.focused = true; }, state::disabled },
        { "invalid over drop hover", [] (auto& s) { s.invalid = s.dropHover = true; }, state::invalid },
        { "drop hover over dragging", [] (auto& s) { s.dropHover = s.dragging = true; }, state::dropHover },
        { "dragging over pressed", [] (auto& s) { s.dragging = s.pressed = true; }, state::dragging },
        { "pressed over focused", [] (auto& s) { s.pressed = s.focused = true; }, state::pressed },
        { "focused over error", [] (auto& s) { s.focused = s.error = true; }, state::focused },
        { "error over warning", [] (auto& s) { s.error = s.warning = true; }, state::error },
        { "warning over selected", [] (auto& s) { s.warning = s.selected = true; }, state::warning },
        { "selected over live", [] (auto& s) { s.selected = s.live = true; }, state::selected },
        { "live over learning", [] (auto& s) { s.live = s.learning = true; }, state::live },
        { "learning over engaged", [] (auto& s) { s.learning = s.engaged = true; }, state::learning },
        { "engaged over drop candidate", [] (auto& s) { s.engaged = s.dropCandidate = true; }, state::engaged },
        { "drop candidate over on", [] (auto& s) { s.dropCandidate = s.on = true; }, state::dropCandidate },
        { "on over caution", [] (auto& s) { s.on = s.caution = true; }, state::on },
        { "caution over modulated", [] (auto& s) { s.caution = s.modulated = true; }, state::caution },
        { "modulated over hovered", [] (auto& s) { s.modulated = s.hovered = true; }, state::modulated },
        { "hovered over inactive", [] (auto& s) { s.hovered = s.inactive = true; }, state::hovered },
        { "inactive over dimmed", [] (auto& s) { s.inactive = s.dimmed = true; }, state::inactive },
        { "dimmed", [] (auto& s) { s.dimmed = true; }, state::dimmed },
        { "draggable alone", [] (auto& s) { s.draggable = true; }, state::idle },
    };
    for (const auto& c : cases)
    {
        SurfaceState s;
        c.set (s);
        EXPECT_EQ (resolveSurfaceState (s), c.kind) << c.what;
    }
}

// surfaceStyleFor maps a variant to its surface and active surface, its border, mark and text
// roles, its corner radius, and whether the mark is inset. textMuted is the same in every row. The
// values 18 and -1 fall outside the named variants and get the same defaults: a control surface
// with an accent.primary mark and radius 4.
TEST (ControlSurface, EachVariantHasItsTokens)
{
    using namespace colour;
    struct Row { SurfaceVariant v; SurfaceRole s, active; ColourRole border, mark, text; float radius; bool inset; };
    const Row rows[] {
        { variant::command, surface::controlCommand, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, false },
        { variant::destructiveCommand, surface::controlCommand, surface::controlActive, semanticError, semanticError, textPrimary, 4, false },
        { variant::iconCommand, surface::controlCommand, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 2, false },
        { variant::choice, surface::controlChoice, surface::controlActive, borderSubtle, textPrimary, textPrimary, 2, true },
        { variant::menuChoice, surface::controlChoice, surface::controlActive, borderSubtle, accentSelection, textPrimary, 2, true },
        { variant::stepper, surface::control, surface::controlActive, borderSubtle, borderFocus, textPrimary, 2, false },
        { variant::toggle, surface::controlToggle, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, true },
        { variant::textInput, surface::controlValue, surface::controlValue, borderSubtle, borderFocus, textPrimary, 2, false },
        { variant::valueInput, surface::controlValue, surface::controlActive, borderSubtle, accentDisplay, textPrimary, 2, false },
        { variant::scrubValue, surface::controlValue, surface::controlActive, borderSubtle, accentDisplay, textPrimary, 2, false },
        { variant::readout, surface::displayWell, surface::displayWell, borderSubtle, accentDisplay, textPrimary, 2, false },
        { variant::value, surface::controlValue, surface::controlActive, borderSubtle, accentDisplay, accentDisplay, 2, false },
        { variant::icon, surface::control, surface::controlActive, borderSubtle, borderFocus, textPrimary, 2, false },
        { variant::waveCell, surface::control, surface::controlActive, borderSubtle, textPrimary, textPrimary, 2, true },
        { variant::statusChip, surface::overlay, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 2, true },
        { variant::row, surface::control, surface::controlActive, borderSubtle, accentSelection, textPrimary, 4, true },
        { variant::macro, surface::control, surface::controlActive, borderSubtle, accentDisplay, textPrimary, 4, false },
        { variant::plot, surface::displayWell, surface::displayWell, borderSubtle, accentDisplay, accentDisplay, 4, false },
        { 18, surface::control, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, false },
        { -1, surface::control, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, false },
    };
    for (const auto& row : rows)
    {
        const auto t = surfaceStyleFor (row.v);
        EXPECT_EQ (t.surface, row.s) << row.v;
        EXPECT_EQ (t.activeSurface, row.active) << row.v;
        EXPECT_EQ (t.border, row.border) << row.v;
        EXPECT_EQ (t.mark, row.mark) << row.v;
        EXPECT_EQ (t.text, row.text) << row.v;
        EXPECT_EQ (t.textMuted, textMuted) << row.v;
        EXPECT_EQ (t.radius, row.radius) << row.v;
        EXPECT_EQ (t.markInset, row.inset) << row.v;
    }
}

// surfaceVariantOf reads the selvane.surfaceVariant property and returns the fallback, 99 here,
// unless the value is one of the exact names. Wrong case, a leading space, a number, an absent
// property and the bare name "command" all fall back. Some names are aliases, such as choiceField
// and choice.
TEST (ComponentHints, SurfaceVariantPropertyMatchesExactNames)
{
    struct Case { juce::var property; SurfaceVariant expected; };
    const Case cases[] {
        { "choiceField", variant::choice }, { "choice", variant::choice }, { "Choice", 99 }, { {}, 99 },
        { "valueField", variant::valueInput }, { "iconButton", variant::icon }, { "plotPanel", variant::plot },
        { "command", 99 }, { "destructiveCommand", variant::destructiveCommand }, { "statusChip", variant::statusChip },
        { " row", 99 }, { 3, 99 },
    };
    for (const auto& c : cases)
    {
        juce::Component component;
        // A void entry stands for no property at all, not for a property holding a void value.
        if (! c.property.isVoid())
            component.getProperties().set ("selvane.surfaceVariant", c.property);
        EXPECT_EQ (surfaceVariantOf (component, 99), c.expected) << c.property.toString();
    }
}

// isCompactChoice is true when either the vimbrel or the selvane property is true, and false when
// both are absent or both are false.
TEST (ComponentHints, EitherCompactPropertyMarksACompactChoice)
{
    struct Case { juce::var vimbrel, selvane; bool compact; };
    const Case cases[] {
        { {}, {}, false }, { true, {}, true }, { {}, true, true }, { false, true, true }, { true, false, true }, { false, false, false },
    };
    for (const auto& c : cases)
    {
        juce::Component component;
        if (! c.vimbrel.isVoid())
            component.getProperties().set ("vimbrel.compactChoice", c.vimbrel);
        if (! c.selvane.isVoid())
            component.getProperties().set ("selvane.compactChoice", c.selvane);
        EXPECT_EQ (isCompactChoice (component), c.compact);
    }
}

// With radius 0 the corner pixel is fully opaque. A radius of -1 selects the style's own radius,
// which leaves the corner mostly transparent.
TEST (Surfaces, RadiusOverrideZeroSquaresTheCorners)
{
    const auto at = [] (float radius) {
        return render (40, 40, [radius] (juce::Graphics& g) { paintSurface (g, { 0, 0, 40, 40 }, surface::card, radius, -1.0f); });
    };
    EXPECT_EQ (at (0.0f).getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_LT (at (-1.0f).getPixelAt (0, 0).getAlpha(), 64); // the style's 8 px corner
}

TEST (Surfaces, ARaisedCardCastsItsShadowTwoPixelsDownAndTwoWider)
{
    const auto image = render (140, 120, [] (juce::Graphics& g) { paintSurface (g, { 20, 20, 100, 60 }, surface::cardRaised); });
    // Shadow: (20, 22, 100, 60) grown by 8 / 4 = 2 -> spans y 20..84, x 18..122.
    const auto shadow = image.getPixelAt (70, 83);
    // The shadow is black: red stays 0 and alpha alone carries it.
    EXPECT_EQ (shadow.getRed(), 0);
    // 0.18 × 0.45 × 255 is about 20.7.
    EXPECT_NEAR (shadow.getAlpha(), 0.18f * 0.45f * 255.0f, 1.0f);
    EXPECT_EQ (image.getPixelAt (70, 85).getAlpha(), 0);
    // 0.081 equals 0.18 × 0.45, so the left side has the same alpha as below the card.
    EXPECT_NEAR (image.getPixelAt (19, 50).getAlpha(), 0.081f * 255.0f, 1.0f);
    EXPECT_EQ (image.getPixelAt (17, 50).getAlpha(), 0);
}

// The well's top shadow ends at 11.2 px in a 40 px well and at 18 px in a 100 px one. Rows past
// those ends equal a row far below them.
TEST (Surfaces, AWellsTopShadowReachesAtMost18Pixels)
{
    const auto rowColour = [] (const juce::Image& image, int y) { return image.getPixelAt (image.getWidth() / 2, y); };
    const auto well = [] (int h) { return render (60, h, [h] (juce::Graphics& g) { paintSurface (g, { 0, 0, 60, (float) h }, surface::displayWell); }); };

    const auto short40 = well (40); // shadow ends at 11.2 px
    // Row 6 lies inside the shadow, so it still differs from row 20.
    EXPECT_NE (rowColour (short40, 6), rowColour (short40, 20));
    EXPECT_EQ (rowColour (short40, 12), rowColour (short40, 20));

    const auto tall = well (100); // ends at 18 px
    EXPECT_NE (rowColour (tall, 15), rowColour (tall, 50));
    EXPECT_EQ (rowColour (tall, 19), rowColour (tall, 50));
}

// With radius 0 and a 1 px stroke, the outermost columns 0 and 9 take the border colour and column
// 1 does not, so the whole stroke lies inside the bounds.
TEST (Surfaces, AOnePixelStrokeLiesInsideTheBounds)
{
    const auto image = render (10, 10, [] (juce::Graphics& g) { paintSurface (g, { 0, 0, 10, 10 }, surface::control, 0.0f, 1.0f); });
    EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (0, 5), painterRole (colour::borderSubtle), 3));
    EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (9, 5), painterRole (colour::borderSubtle), 3));
    EXPECT_NE (image.getPixelAt (1, 5), painterRole (colour::borderSubtle));
}

// Zero and negative widths or heights passed to each painter must leave every pixel transparent.
TEST (Surfaces, EmptyAndNegativeAreasPaintNothing)
{
    const auto image = render (20, 20, [] (juce::Graphics& g) {
        paintSurface (g, { 5, 5, 0, 10 }, surface::popup);
        paintSurface (g, { 5, 5, 10, -4 }, surface::displayWell);
        paintControlSurface (g, { 5, 5, -3, 8 }, SurfaceState {});
        paintFilledSurface (g, { 5, 5, 0, 0 }, colour::surfaceRaised, 4, colour::borderSubtle, 1);
    });
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::transparentBlack, 0), 0);
}

// A filled surface given surface.raised keeps its centre near that colour and its 1 px edge in
// border.subtle.
TEST (Surfaces, AFilledSurfaceTakesItsGradientFromTheMatchingRole)
{
    // surface.raised fill -> the card's gradient; the centre sits near the plain fill colour.
    const auto image = render (60, 40, [] (juce::Graphics& g) { paintFilledSurface (g, { 0, 0, 60, 40 }, colour::surfaceRaised, 4, colour::borderSubtle, 1); });
    EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (30, 20), painterRole (colour::surfaceRaised), 3));
    EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (0, 20), painterRole (colour::borderSubtle), 3));
}

// Rounded, rectangle and pill rings all cover the two outer pixels in border.focus and leave the
// inside transparent. An unknown shape 7, and bounds only 2 px wide, draw nothing.
TEST (FocusRing, DrawsEachShapeInsideTheBoundsAndNothingWithoutRoom)
{
    using namespace vimbrel::widgets;
    for (int shape : { focus_ring::rounded, focus_ring::rectangle, focus_ring::pill })
    {
        const auto image = render (40, 20, [shape] (juce::Graphics& g) { drawFocusRing (g, { 0, 0, 40, 20 }, shape, 3.0f); });
        // A 2 px stroke centred on the bounds inset by 1: it covers the outer two pixels.
        EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (0, 10), painterRole (colour::borderFocus), 16)) << shape;
        EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (1, 10), painterRole (colour::borderFocus), 16)) << shape;
        EXPECT_EQ (image.getPixelAt (3, 10).getAlpha(), 0) << shape;
        EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0) << shape;
    }
    const auto none = render (40, 20, [] (juce::Graphics& g) {
        drawFocusRing (g, { 0, 0, 40, 20 }, 7, 3.0f);
        drawFocusRing (g, { 0, 0, 2, 20 }, focus_ring::rectangle, 0.0f);
    });
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (none, none.getBounds(), juce::Colours::transparentBlack, 0), 0);
}
} // namespace

namespace
{
// Summary of a pixel comparison, so the reuse tests can allow a few rounding pixels while still
// catching a picture at the wrong place or scale.
struct ImageDifference
{
    int largest = 0;       // in any channel
    int pixelsAbove3 = 0;  // pixels that differ by more than rounding
};

// For each pixel, takes the largest difference across its channels, keeps the overall maximum and
// counts the pixels over 3. The loops use a's size.
ImageDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    ImageDifference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int worst = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            d.largest = std::max (d.largest, worst);
            d.pixelsAbove3 += worst > 3 ? 1 : 0;
        }
    return d;
}
} // namespace

// Surfaces are drawn from pictures kept between repaints, in device pixels at the scale and
// sub-pixel place they land on: what they show must be what painting them afresh shows, at any
// display scale and position, in any state, in the current theme.
juce::Image renderScaled (float scale, const std::function<void (juce::Graphics&)>& paint, bool pictures)
{
    // The setting is global, so it is switched only for this render.
    vimbrel::theme::setDevicePicturesEnabled (pictures);
    // The image is 160 × 64 at every scale, which leaves room for the cases' bounds even at 2×. It
    // is filled with surface.base so translucent edges blend on an opaque ground. The scale
    // transform makes surfaces land at device positions between whole pixels.
    const auto image = render (juce::roundToInt (width * 2.0f), juce::roundToInt (height * 2.0f), [&] (juce::Graphics& g) {
        g.fillAll (painterRole (colour::surfaceBase));
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
    });
    // Switched back on, so later tests see pictures enabled whatever this call was given.
    vimbrel::theme::setDevicePicturesEnabled (true);
    return image;
}

// Paints each state at four scales and at fractional positions, three times each. The first render
// fills the store, the second is served from it, and the third is painted with pictures off.
// Reused and fresh images may differ by more than 3 counts on at most 4 pixels, and by no more
// than 16 anywhere.
TEST (ControlSurfaceReuse, AReusedSurfaceLooksLikeOnePaintedAfresh)
{
    struct Case
    {
        juce::Rectangle<float> bounds;
        SurfaceState state;
    };
    SurfaceState focusedToggle = stateOf (variant::toggle);
    focusedToggle.focused = true;
    focusedToggle.on = true;
    SurfaceState modulatedValue = stateOf (variant::value);
    modulatedValue.modulated = true;
    modulatedValue.hovered = true;
    const Case cases[] {
        { { 3.0f, 2.0f, 60.0f, 20.0f }, stateOf (variant::command) },
        { { 3.4f, 2.7f, 60.0f, 20.0f }, focusedToggle },
        { { 0.25f, 5.5f, 71.3f, 24.6f }, modulatedValue },
        { { 5.0f, 3.0f, 61.0f, 21.0f }, stateOf (variant::plot) },
    };
    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
        for (const auto& c : cases)
        {
            const auto paint = [&] (juce::Graphics& g) { paintControlSurface (g, c.bounds, c.state); };
            renderScaled (scale, paint, true); // fills the store
            const auto reused = renderScaled (scale, paint, true);
            const auto fresh = renderScaled (scale, paint, false);
            // A gradient's table index rounds from absolute device positions: a count or two
            // differs on a pixel or two; a picture at the wrong place or scale differs along
            // every edge.
            const auto d = differenceOf (reused, fresh);
            EXPECT_LE (d.pixelsAbove3, 4) << c.bounds.toString() << " at " << scale;
            EXPECT_LE (d.largest, 16) << c.bounds.toString() << " at " << scale;
        }
}

// The same check for role surfaces, including a popup whose shadow reaches past its bounds and a
// raised card with its radius and stroke overridden, at two scales.
TEST (SurfaceReuse, AReusedRoleSurfaceLooksLikeOnePaintedAfresh)
{
    struct Case
    {
        juce::Rectangle<float> bounds;
        SurfaceRole role;
        float radius, stroke;
    };
    const Case cases[] {
        { { 4.0f, 4.0f, 70.0f, 24.0f }, surface::displayWell, -1.0f, -1.0f },   // the recessed well
        { { 6.5f, 5.0f, 60.0f, 20.0f }, surface::popup, -1.0f, -1.0f },         // a shadow past the bounds
        { { 3.0f, 2.5f, 64.0f, 26.0f }, surface::cardRaised, 2.0f, 1.0f },
    };
    for (const float scale : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            const auto paint = [&] (juce::Graphics& g) { paintSurface (g, c.bounds, c.role, c.radius, c.stroke); };
            renderScaled (scale, paint, true);
            const auto d = differenceOf (renderScaled (scale, paint, true), renderScaled (scale, paint, false));
            EXPECT_LE (d.pixelsAbove3, 4) << surfaceRoleName (c.role) << " at " << scale;
            EXPECT_LE (d.largest, 16) << surfaceRoleName (c.role) << " at " << scale;
        }
}

// A picture kept for one theme or one scale never shows in another.
TEST (SurfaceReuse, AThemeOrScaleChangeRepaintsInTheNewLook)
{
    // The theme is shared by every test, so its colours are saved and then restored before any
    // expectation is checked.
    auto& theme = currentTheme();
    const auto saved = theme.colours;
    const juce::Rectangle<float> bounds { 3.0f, 3.0f, 60.0f, 22.0f };
    const auto paint = [&] (juce::Graphics& g) { paintSurface (g, bounds, surface::displayWell); };

    const auto before = renderScaled (1.5f, paint, true);
    // Red in surface.panel must change more than 500 pixels of the well. The reused red picture
    // must match a fresh one, and after the restore the first look returns.
    theme.colours[colour::surfacePanel] = juce::Colours::red;
    const auto recoloured = renderScaled (1.5f, paint, true);
    const auto recolouredFresh = renderScaled (1.5f, paint, false);
    theme.colours = saved;
    EXPECT_GT (differenceOf (before, recoloured).pixelsAbove3, 500);
    EXPECT_LE (differenceOf (recoloured, recolouredFresh).pixelsAbove3, 4);
    EXPECT_LE (differenceOf (before, renderScaled (1.5f, paint, true)).pixelsAbove3, 4);

    // The same surface at the next scale step: its own picture, the size and edges of that scale.
    const auto larger = renderScaled (1.75f, paint, true);
    // More than 100 pixels differ from the 1.5 image, and the 1.75 picture still matches a fresh
    // paint at 1.75.
    EXPECT_GT (differenceOf (before, larger).pixelsAbove3, 100);
    EXPECT_LE (differenceOf (larger, renderScaled (1.75f, paint, false)).pixelsAbove3, 4);
}

// paintState runs with pictures on. This checks that a changed border colour reaches the next
// control surface painted, and that restoring the theme brings the original look back.
TEST (ControlSurfaceReuse, AThemeColourChangeShowsOnTheNextPaint)
{
    auto& theme = currentTheme();
    const auto saved = theme.colours;
    const auto before = paintState (stateOf (variant::command));
    theme.colours[colour::borderSubtle] = juce::Colours::red;
    const auto after = paintState (stateOf (variant::command));
    theme.colours = saved;
    EXPECT_FALSE (sameImage (before, after));
    EXPECT_TRUE (sameImage (before, paintState (stateOf (variant::command))));
}
