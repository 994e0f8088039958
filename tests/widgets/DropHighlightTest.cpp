// The drop target's glow frame: three layers at the alphas of active and inactive, in the given
// colour, the mod-ring accent when none is given, or the error colour.
#include "ui/theme/DropHighlight.h"
#include "vimbrel/theme/Theme.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
using vimbrel::test::near;
using vimbrel::test::pixel;
namespace dropRole = vimbrel::theme::colour;

juce::Colour over (juce::Colour background, juce::Colour colour, float alpha)
{
    return background.overlaidWith (colour.withAlpha (alpha));
}
} // namespace

TEST (DropHighlight, PaintsFillOutlineAndBarAtTheAlphasOfItsState)
{
    const auto background = juce::Colours::black;
    const auto& theme = vimbrel::theme::currentTheme();
    struct Case
    {
        juce::Colour given;
        bool active, error;
        juce::Colour expected;
        float fillAlpha, outlineAlpha, barAlpha;
    };
    const auto blue = juce::Colour (0xff3060f0);
    const Case cases[] {
        { blue, true, false, blue, 0.18f, 0.95f, 0.95f },
        { blue.withAlpha (0.3f), false, false, blue, 0.1f, 0.58f, 0.7f }, // the given alpha is ignored
        { juce::Colours::transparentBlack, true, false, theme.colour (dropRole::accentModRing), 0.18f, 0.95f, 0.95f },
        { blue, true, true, theme.colour (dropRole::semanticError), 0.18f, 0.95f, 0.95f },
    };
    for (const auto& c : cases)
    {
        // Bounds 20,20 100x40, corner 2: the glow reaches 18..122, the outline lies on the bounds'
        // edge, the bar at (26, 26) 88 x 2.
        const auto image = vimbrel::test::render (140, 80, [&] (juce::Graphics& g) {
            selvane::ui::paintDropHighlight (g, { 20.0f, 20.0f, 100.0f, 40.0f }, c.given, c.active, c.error, 2.0f);
        }, background);
        const auto fill = over (background, c.expected, c.fillAlpha);
        EXPECT_TRUE (near (pixel (image, 60, 18), fill, 3)) << "glow above the bounds";
        EXPECT_TRUE (near (pixel (image, 60, 40), fill, 3)) << "glow inside";
        EXPECT_TRUE (near (pixel (image, 60, 20), over (fill, c.expected, c.outlineAlpha), 3)) << "outline on the top edge";
        EXPECT_TRUE (near (pixel (image, 60, 26), over (fill, c.expected, c.barAlpha), 3)) << "bar";
        EXPECT_TRUE (near (pixel (image, 22, 26), fill, 3)) << "bar starts 6 px in";
        EXPECT_TRUE (near (pixel (image, 60, 10), background, 0)) << "nothing beyond the glow";
    }
}

TEST (DropHighlight, DegenerateBoundsPaintNothingHarmful)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto image = vimbrel::test::render (40, 40, [&] (juce::Graphics& g) {
        selvane::ui::paintDropHighlight (g, { 10.0f, 10.0f, 8.0f, 0.0f }, {}, true, false, 2.0f);   // narrower than the bar's inset
        selvane::ui::paintDropHighlight (g, { nan, 0.0f, 10.0f, 10.0f }, {}, true, false, 2.0f);
        selvane::ui::paintDropHighlight (g, { 0.0f, 0.0f, 10.0f, 10.0f }, {}, true, false, nan);
        selvane::ui::paintDropHighlight (g, { 0.0f, 0.0f, -5.0f, -5.0f }, {}, false, false, -3.0f);
    }, juce::Colours::black);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::black), 0);
}
