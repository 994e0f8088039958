// The icon cache loads each icon once and draws it tinted and centred; the embedded icon set.
#include "vimbrel/widgets/SvgIconCache.h"
#include "widgets/support/GuiTestSupport.h"

#include <SelvaneAssets.h>
#include <gtest/gtest.h>

#include <thread>

using namespace vimbrel::svg_icon;
using vimbrel::test::render;

namespace
{
// A 24 x 24 white square with a blue inner square: white tints, blue stays.
std::unique_ptr<juce::Drawable> testIcon()
{
    auto group = std::make_unique<juce::DrawableComposite>();
    auto white = std::make_unique<juce::DrawableRectangle>();
    white->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 24, 24)));
    white->setFill (juce::Colours::white);
    auto blue = std::make_unique<juce::DrawableRectangle>();
    blue->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (10, 10, 4, 4)));
    blue->setFill (juce::Colours::blue);
    group->addAndMakeVisible (white.release());
    group->addAndMakeVisible (blue.release());
    group->resetContentAreaAndBoundingBoxToFitChildren();
    return group;
}

// Fixture whose cache holds five icons and counts the loader calls for each index. Index 3's
// loader returns null so the tests can check how a failed load is handled. The counter array has
// one more slot than the cache size.
class CountingCache : public ::testing::Test
{
protected:
    // Atomic because the threading test increments these counters from eight threads at once.
    std::atomic<int> calls[6] {};
    Cache cache { 5, [this] (int index) -> std::unique_ptr<juce::Drawable> {
                     ++calls[index];
                     return index == 3 ? nullptr : testIcon();
                 } };
};

// Indices -1 and 5 fall outside a cache of size 5. The cache must reject them before the loader
// runs, so every counter stays at zero.
TEST_F (CountingCache, IndicesOutOfRangeReturnNullWithoutLoading)
{
    EXPECT_EQ (cache.get (-1), nullptr);
    EXPECT_EQ (cache.get (5), nullptr);
    for (auto& c : calls)
        EXPECT_EQ (c.load(), 0);
}

// Asking twice for index 1 must return the same pointer after a single loader call. Index 3's
// loader returns null, and that failure is remembered as well, so the second get does not call the
// loader again. The painter for a missing icon is an empty function, which converts to false.
TEST_F (CountingCache, EachIconLoadsOnceEvenWhenItsLoaderFails)
{
    auto* first = cache.get (1);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (cache.get (1), first);
    EXPECT_EQ (calls[1].load(), 1);

    EXPECT_EQ (cache.get (3), nullptr);
    EXPECT_EQ (cache.get (3), nullptr);
    EXPECT_EQ (calls[3].load(), 1);
    EXPECT_FALSE (static_cast<bool> (cache.painter (3, 16)));
}

// Eight threads each ask for all five icons at the same time, and each loader must still run
// exactly once. Only index 3 gives null, so the total is one null per thread.
TEST_F (CountingCache, ConcurrentFirstUsesLoadEachIconOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> nulls { 0 };
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([this, &nulls] {
            for (int i = 0; i < 5; ++i)
                if (cache.get (i) == nullptr)
                    ++nulls;
        });
    for (auto& t : threads)
        t.join();
    // All threads have been joined above, so every load has finished before the counts are read.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (calls[i].load(), 1) << i;
    EXPECT_EQ (nulls.load(), 8); // only index 3, once per thread
}

// A size of zero gives nothing, and a negative size becomes size 0. A cache with an empty loader
// returns null for an index in range. Drawing a missing icon leaves every pixel transparent black
// at tolerance 0.
TEST (IconCache, EmptyCachesAndMissingLoadersGiveNothing)
{
    Cache none (0, [] (int) { return testIcon(); });
    EXPECT_EQ (none.get (0), nullptr);
    Cache negative (-4, {});
    EXPECT_EQ (negative.size(), 0);
    Cache noLoader (2, {});
    EXPECT_EQ (noLoader.get (1), nullptr);
    const auto image = render (24, 24, [&] (juce::Graphics& g) { noLoader.draw (g, 1, { 0, 0, 24, 24 }, juce::Colours::red, 0); });
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::transparentBlack, 0), 0);
}

// Pixel (2, 2) lies in the white outer square and takes the red tint. Pixel (12, 12) lies inside
// the blue square, which spans 10 to 14, and stays blue. tintedCopy of null gives null.
TEST (IconCache, TintingReplacesWhiteOnly)
{
    const auto icon = testIcon();
    const auto image = render (24, 24, [&] (juce::Graphics& g) { drawTinted (g, icon.get(), { 0, 0, 24, 24 }, juce::Colours::red, 0); });
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::blue);
    EXPECT_EQ (tintedCopy (nullptr, juce::Colours::red), nullptr);
}

// A painter made for size 16 centres a 16 px icon in its area. For 24 x 24 the offset is (24 - 16)
// / 2 = 4 each way. For 48 x 24 it is x 16, y 4, and for 24 x 40 it is x 4, y 12. An area smaller
// than 16, such as 12 x 12, is filled completely.
TEST (IconCache, PaintersCentreTheIconAtItsSize)
{
    Cache cache (1, [] (int) { return testIcon(); });
    const auto painter = cache.painter (0, 16);
    ASSERT_TRUE (static_cast<bool> (painter));

    struct Case { int w, h; juce::Rectangle<int> icon; };
    const Case cases[] {
        { 24, 24, { 4, 4, 16, 16 } },   // a 16 px icon centred in 24 x 24
        { 12, 12, { 0, 0, 12, 12 } },   // smaller areas use the whole area
        { 48, 24, { 16, 4, 16, 16 } },  // wide areas centre it both ways
        { 24, 40, { 4, 12, 16, 16 } },
    };
    for (const auto& c : cases)
    {
        const auto image = render (c.w, c.h, [&] (juce::Graphics& g) { painter (g, { 0, 0, (float) c.w, (float) c.h }, juce::Colours::red); });
        // The expected square is clipped to the image. If the painted pixel count inside it equals
        // the count for the whole image, nothing was drawn outside the square.
        const auto drawn = image.getBounds().getIntersection (c.icon);
        EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::transparentBlack, 0),
                   vimbrel::test::countPixelsUnlike (image, drawn, juce::Colours::transparentBlack, 0)) << c.w << "x" << c.h;
        // Both corner pixels of the expected square lie in the icon's white frame, so they should
        // show the tint within a tolerance of 3.
        EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (c.icon.getX(), c.icon.getY()), juce::Colours::red, 3)) << c.w << "x" << c.h;
        EXPECT_TRUE (vimbrel::test::near (image.getPixelAt (c.icon.getRight() - 1, c.icon.getBottom() - 1), juce::Colours::red, 3))
            << c.w << "x" << c.h;
    }
}

// An inset of 4 shrinks the 24 x 24 area to columns 4 to 19. So column 3 is empty, column 4 is red
// and column 20 is empty. An inset of 20 leaves no positive area, so nothing is drawn.
TEST (IconCache, DrawShrinksTheAreaByTheInset)
{
    Cache cache (1, [] (int) { return testIcon(); });
    const auto image = render (24, 24, [&] (juce::Graphics& g) { cache.draw (g, 0, { 0, 0, 24, 24 }, juce::Colours::red, 4); });
    EXPECT_EQ (image.getPixelAt (3, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 12), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (20, 12).getAlpha(), 0);
    const auto tooBig = render (24, 24, [&] (juce::Graphics& g) { cache.draw (g, 0, { 0, 0, 24, 24 }, juce::Colours::red, 20); });
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (tooBig, tooBig.getBounds(), juce::Colours::transparentBlack, 0), 0);
}

// Every named icon must load from the embedded resources and parse. Drawn with a red tint, each
// must cover more than 100 pixels. Any pixel that is not fully transparent must have zero green
// and blue, so the whole icon takes the tint.
TEST (EmbeddedIcons, AllTwentyTwoParseAndDrawEntirelyInTheTint)
{
    const char* files[] { "chevron-down", "chevron-left", "chevron-right", "copy", "dice-5", "folder-open", "info", "link-2",
                          "menu", "pause", "pencil-line", "play", "refresh-ccw", "save", "search", "settings", "shuffle",
                          "skip-back", "skip-forward", "trash", "triangle-alert", "x" };
    // The resource list holds 29 entries, more than the 22 icons checked here.
    EXPECT_EQ (SelvaneAssets::namedResourceListSize, 29);
    for (const char* file : files)
    {
        // Resource names drop the hyphens and add "_svg", so "chevron-down" becomes
        // "chevrondown_svg".
        const auto resourceName = juce::String (file).removeCharacters ("-") + "_svg";
        int size = 0;
        const char* data = SelvaneAssets::getNamedResource (resourceName.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << resourceName;
        auto drawable = juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
        ASSERT_NE (drawable, nullptr) << file;

        const auto image = render (48, 48, [&] (juce::Graphics& g) { drawTinted (g, drawable.get(), { 0, 0, 48, 48 }, juce::Colours::red, 0); });
        int tinted = 0, other = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() == 0)
                    continue;
                (p.getGreen() == 0 && p.getBlue() == 0 ? tinted : other)++;
            }
        EXPECT_GT (tinted, 100) << file;
        EXPECT_EQ (other, 0) << file;
    }
}
} // namespace
