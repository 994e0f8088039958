// The editor's 23 icons load white and draw in the colour they are given.
#include "ui/theme/Icons.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace selvane::ui;
using vimbrel::test::render;

TEST (ProductIcons, EveryIconLoadsAndDrawsOnlyInItsTint)
{
    const juce::Colour tint (0xFF3A9AFF);
    for (int icon = 0; icon < icons::count; ++icon)
    {
        // ASSERT ends the test at the first index that fails, and the streamed index names that
        // icon.
        ASSERT_NE (icons::createIcon (icon), nullptr) << icon;
        const auto painter = icons::iconPainter (icon, 36);
        // A painter is a callable, and an empty one converts to false, so this checks that a valid
        // index gives something drawable.
        ASSERT_TRUE (static_cast<bool> (painter)) << icon;
        const auto image = render (48, 48, [&] (juce::Graphics& g) { painter (g, { 0.0f, 0.0f, 48.0f, 48.0f }, tint); });

        int opaque = 0, offTint = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Edge pixels blend with the transparent background, so only pixels with alpha 250
                // or more are compared against the tint.
                if (p.getAlpha() < 250)
                    continue;
                ++opaque;
                // The expected colour is given the pixel's own alpha, so in effect only the RGB
                // channels are compared, each within a tolerance of 3.
                offTint += vimbrel::test::near (p, tint.withAlpha (p.getAlpha()), 3) ? 0 : 1;
            }
        // More than 20 opaque pixels are required, so a painter that draws nothing, or almost
        // nothing, cannot pass the tint check by default.
        EXPECT_GT (opaque, 20) << icon;
        EXPECT_EQ (offTint, 0) << icon;
    }
}

TEST (ProductIcons, IndicesOutsideTheSetDrawNothing)
{
    // The indices are one below the range, exactly count (one past the last valid index) and far
    // beyond it.
    for (int icon : { -1, static_cast<int> (icons::count), 1000 })
    {
        EXPECT_EQ (icons::createIcon (icon), nullptr) << icon;
        EXPECT_FALSE (static_cast<bool> (icons::iconPainter (icon, 24))) << icon;
        const auto image = render (32, 32, [&] (juce::Graphics& g) { icons::drawIcon (g, icon, { 0, 0, 32, 32 }, juce::Colours::red); });
        // With a tolerance of 0, any pixel that is not transparent black counts, so zero means
        // drawIcon painted nothing, not even in red.
        EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::transparentBlack, 0), 0) << icon;
    }
}

TEST (ProductIcons, CurrentColourAndTheAccentBecomeWhite)
{
    // drawn loads the SVG, renders it into 24×24 and returns the centre pixel. A failed load
    // returns a default Colour, so the comparisons fail instead of dereferencing null.
    const auto drawn = [] (const char* svg) {
        auto drawable = icons::createWhiteIconFromSvg (svg);
        if (drawable == nullptr)
            return juce::Colour();
        const auto image = render (24, 24, [&] (juce::Graphics& g) { drawable->drawWithin (g, { 0, 0, 24, 24 }, juce::RectanglePlacement::centred, 1.0f); });
        return image.getPixelAt (12, 12);
    };
    // square fills the whole viewBox, so the centre pixel shows the fill after any replacement.
    const auto square = [] (const char* fill) {
        return juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                             "<rect x=\"0\" y=\"0\" width=\"24\" height=\"24\" fill=\"") + fill + "\"/></svg>";
    };
    EXPECT_EQ (drawn (square ("currentColor").toRawUTF8()).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (drawn (square ("#DBED56").toRawUTF8()).getARGB(), 0xFFFFFFFFu);
    // Only the upper-case spelling is replaced, so the lower-case fill is drawn exactly as
    // written.
    EXPECT_EQ (drawn (square ("#dbed56").toRawUTF8()).getARGB(), 0xFFDBED56u) << "the replacement is case-sensitive";

    // Empty text, plain text and non-SVG XML must each give nullptr. The brackets make the empty
    // case visible in the failure message.
    for (const char* bad : { "", "not svg", "<html></html>" })
        EXPECT_EQ (icons::createWhiteIconFromSvg (bad), nullptr) << "[" << bad << "]";
}
