// Text roles over the embedded faces, and text drawn fitted on one line.
#include "vimbrel/ProductServices.h"
#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/FontFileTypeface.h"
#include "vimbrel/theme/Typography.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vimbrel::theme;
using vimbrel::test::render;

namespace
{
// Each embedded face must load from its bytes alone and report its family name and whether its
// style is italic. The semibold and bold cuts also report "Inter", so these checks do not tell
// weights apart. Bytes that are not a font, and a null pointer with size 0, give nullptr.
TEST (Typography, EveryEmbeddedFaceLoadsAsTheFamilyItStandsFor)
{
    using vimbrel::product::Face;
    struct Case { Face face; const char* family; bool italic; };
    const Case cases[] {
        { Face::text, "Inter", false },   { Face::textItalic, "Inter", true },   { Face::textSemibold, "Inter", false },
        { Face::textBold, "Inter", false }, { Face::wide, "Manrope", false },    { Face::wideBold, "Manrope", false },
        { Face::mono, "JetBrains Mono", false },
    };
    for (const auto& c : cases)
    {
        const auto file = vimbrel::product::embeddedFace (c.face);
        // A missing embedded file stops the test before null data reaches the loader.
        ASSERT_NE (file.data, nullptr);
        auto typeface = typefaceFromFontFile (file.data, file.size);
        ASSERT_NE (typeface, nullptr) << c.family;
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle().containsIgnoreCase ("italic"), c.italic) << typeface->getStyle();
    }
    // `sizeof` counts the trailing NUL as well, so 16 bytes are passed.
    const char notAFont[] = "not a font file";
    EXPECT_EQ (typefaceFromFontFile (notAFont, sizeof (notAFont)), nullptr);
    EXPECT_EQ (typefaceFromFontFile (nullptr, 0), nullptr);
}

// The embedded faces are read without JUCE's system-font list, by a reader of their own: every
// glyph's outline and advance and every kerned pair must come out as JUCE's own reader gives them.
TEST (Typography, EmbeddedFacesDrawTheGlyphsAndKerningJucesReaderGives)
{
    using vimbrel::product::Face;
    constexpr Face everyFace[] { Face::text, Face::textItalic, Face::textSemibold, Face::textBold, Face::wide, Face::wideBold, Face::mono };
    // The set is printable ASCII (0x20 to 0x7e), then 0xa0 to 0x17f, then fourteen further code
    // points. `ascii` is copied before the set grows, so it keeps only the 95 printable ASCII
    // characters.
    juce::String characters;
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        characters << juce::String::charToString (c);
    juce::String ascii = characters;
    for (juce::juce_wchar c = 0xa0; c < 0x180; ++c)
        characters << juce::String::charToString (c);
    for (juce::juce_wchar c : { 0x2013, 0x2014, 0x2022, 0x2026, 0x2190, 0x2191, 0x2192, 0x2193, 0x2212, 0x2248, 0x221e, 0x266d, 0x266f, 0x25b6 })
        characters << juce::String::charToString (c);

    for (const auto face : everyFace)
    {
        const auto file = vimbrel::product::embeddedFace (face);
        const auto ours = typefaceFromFontFile (file.data, file.size);
        // JUCE's own reader on the same bytes serves as the reference for every metric, outline
        // and offset.
        const auto juces = juce::Typeface::createSystemTypefaceFor (file.data, file.size);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);
        const auto name = juces->getName() + " " + juces->getStyle();
        EXPECT_EQ (ours->getName(), juces->getName());
        EXPECT_EQ (ours->getStyle(), juces->getStyle());
        EXPECT_EQ (ours->getAscent(), juces->getAscent()) << name;
        EXPECT_EQ (ours->getDescent(), juces->getDescent()) << name;
        EXPECT_EQ (ours->getHeightToPointsFactor(), juces->getHeightToPointsFactor()) << name;

        int outlines = 0;
        for (auto c : characters)
        {
            juce::Path a, b;
            const bool hasA = ours->getOutlineForGlyph (static_cast<int> (c), a);
            const bool hasB = juces->getOutlineForGlyph (static_cast<int> (c), b);
            EXPECT_EQ (hasA, hasB) << name << " U+" << juce::String::toHexString (static_cast<int> (c));
            // Paths must be exactly equal. Counting non-empty outlines, over 150 per face, ensures
            // the matches are not just two readers both returning empty paths.
            EXPECT_TRUE (a == b) << name << " U+" << juce::String::toHexString (static_cast<int> (c));
            outlines += a.isEmpty() ? 0 : 1;
        }
        EXPECT_GT (outlines, 150) << name;

        // Each character before every printable ASCII one: advances and every kerned pair.
        for (auto c : characters)
        {
            // Wrapping every printable ASCII character between two copies of `c` covers the pairs
            // (c, space) and (~, c) plus each adjacent ASCII pair, so kerning in both directions
            // is compared. Offsets are compared exactly.
            const auto line = juce::String::charToString (c) + ascii + juce::String::charToString (c);
            juce::Array<int> glyphsA, glyphsB;
            juce::Array<float> offsetsA, offsetsB;
            ours->getGlyphPositions (line, glyphsA, offsetsA);
            juces->getGlyphPositions (line, glyphsB, offsetsB);
            // ASSERT ends the whole test at the first mismatching line, so one broken face reports
            // a single failure instead of hundreds.
            ASSERT_EQ (glyphsA, glyphsB) << name;
            ASSERT_EQ (offsetsA, offsetsB) << name << " U+" << juce::String::toHexString (static_cast<int> (c));
        }
    }
}

TEST (Typography, EachRoleHasItsFaceHeightAndSpacing)
{
    enum Face { R, S, M, I };
    struct Row { int role; Face face; float height; float kerning; };
    const Row rows[] {
        { 0, S, 15, 0.025f }, { 1, S, 18, 0 },  { 2, S, 11, 0.08f }, { 3, S, 13, 0 },  { 4, R, 14, 0 },  { 5, R, 12, 0 },
        { 6, S, 13, 0 },      { 7, S, 14, 0 },  { 8, R, 11, 0 },     { 9, S, 12, 0 },  { 10, M, 12, 0 }, { 11, R, 11, 0 },
        { 12, I, 12, 0 },     { 13, R, 12, 0 }, { 14, R, 11, 0 },    { 15, R, 30, 0 },
    };
    for (const auto& row : rows)
    {
        const auto font = fontFor (row.role);
        EXPECT_FLOAT_EQ (font.getHeight(), row.height) << row.role;
        // Kerning is compared within 1e-6 and not exactly, allowing float rounding in how the
        // factor is stored.
        EXPECT_NEAR (font.getExtraKerningFactor(), row.kerning, 1.0e-6f) << row.role;
        const auto typeface = font.getTypefacePtr();
        switch (row.face)
        {
            case R: EXPECT_EQ (typeface, textTypeface()) << row.role; break;
            case S: EXPECT_EQ (typeface, strongTypeface()) << row.role; break;
            case M: EXPECT_EQ (typeface->getName(), "JetBrains Mono") << row.role; break;
            case I:
                EXPECT_EQ (typeface->getName(), "Inter") << row.role;
                EXPECT_TRUE (font.isItalic()) << row.role;
                break;
        }
    }
    // Distinct typefaces ensure rows marked R and S cannot both pass against the same object.
    EXPECT_NE (textTypeface(), strongTypeface());
}

TEST (Typography, RolesOutsideTheTableReadAsBody)
{
    // 16 is the first role past the table. It, a negative role and a far one all give exactly the
    // body font.
    for (int role : { 16, -1, 1000 })
    {
        EXPECT_EQ (fontFor (role), fontFor (text::body)) << role;
        EXPECT_EQ (fontFor (role).getTypefacePtr(), textTypeface());
    }
}

// The kerning factor is the spacing divided by the height: 1 px on a 20 px font gives 0.05. Zero
// spacing returns a font equal to the original.
TEST (Typography, LetterSpacingBecomesAKerningFactorOfTheHeight)
{
    const auto font = makeFont (textTypeface(), 20.0f);
    EXPECT_EQ (withLetterSpacing (font, 0.0f), font);
    EXPECT_FLOAT_EQ (withLetterSpacing (font, 1.0f).getExtraKerningFactor(), 0.05f);
    EXPECT_EQ (withLetterSpacing (font, 1.0f).getTypefacePtr(), textTypeface());
}

// A null typeface falls back to the default sans-serif font at the requested height. A real
// typeface is kept as the same pointer.
TEST (Typography, MakeFontWithoutATypefaceGivesTheDefaultFont)
{
    const auto font = makeFont (nullptr, 13.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (makeFont (strongTypeface(), 9.0f).getTypefacePtr(), strongTypeface());
}

// Both images are assumed to be the same size; only `a`'s dimensions are walked.
bool identicalImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::Image textImage (int role, const juce::String& text)
{
    return render (120, 24, [&] (juce::Graphics& g) { drawText (g, role, text, { 0, 0, 120, 24 }, juce::Colours::white, juce::Justification::centredLeft); });
}

// Identical pictures for "filter" and "FILTER" show that overline upper-cases its text. A
// difference under the value role shows that it does not.
TEST (Typography, OnlyTheOverlineRoleUpperCasesItsText)
{
    EXPECT_TRUE (identicalImage (textImage (text::overline, "filter"), textImage (text::overline, "FILTER")));
    EXPECT_FALSE (identicalImage (textImage (text::value, "filter"), textImage (text::value, "FILTER")));
}

// The string is far wider than 60 px. Every pixel with any alpha must fall inside the area, and
// more than 40 inside ensures something was actually drawn.
TEST (Typography, TextStaysInsideItsAreaOnOneLine)
{
    const juce::Rectangle<int> area (10, 8, 60, 16);
    const auto image = render (100, 40, [&] (juce::Graphics& g) {
        drawText (g, text::body, "A label far too long for the space it is given", area, juce::Colours::white, juce::Justification::centred);
    });
    int inside = 0, outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++(area.contains (x, y) ? inside : outside);
    EXPECT_GT (inside, 40);
    EXPECT_EQ (outside, 0);
}

// An exactly white pixel on the middle row (y = 12 of 24) needs full glyph coverage, not just
// antialiased edges, and so shows the colour arrives unaltered.
TEST (Typography, DrawTextUsesTheGivenColour)
{
    const auto image = textImage (text::hero, "MMMM");
    bool found = false;
    for (int x = 0; x < image.getWidth() && ! found; ++x)
        found = image.getPixelAt (x, 12) == juce::Colours::white;
    EXPECT_TRUE (found);
}
} // namespace

// Labels laid out once are drawn from their kept layout: the picture matches fitting the text
// afresh, and each text, box and colour keeps its own.
TEST (Typography, ReusedLayoutsDrawLikeFreshlyFittedText)
{
    const juce::Rectangle<int> box (4, 2, 70, 18);
    // Each label is drawn twice, so the second call draws from the layout kept by the first.
    const auto drawn = [&] (const juce::String& text, juce::Rectangle<int> area, juce::Colour colour) {
        return render (120, 24, [&] (juce::Graphics& g) {
            drawText (g, text::value, text, area, colour, juce::Justification::centred);
            drawText (g, text::value, text, area, colour, juce::Justification::centred);
        });
    };
    // The reference fits the same text afresh each time, with at most one line, in the same box
    // and font.
    const auto fitted = render (120, 24, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (fontFor (text::value));
        g.drawFittedText ("Cutoff 2.50 kHz", box, juce::Justification::centred, 1);
        g.drawFittedText ("Cutoff 2.50 kHz", box, juce::Justification::centred, 1);
    });
    EXPECT_TRUE (identicalImage (drawn ("Cutoff 2.50 kHz", box, juce::Colours::white), fitted));
    // Changing the text, shifting the box by 1 px or changing the colour must each change the
    // picture. A kept layout must not be reused across any of them.
    EXPECT_FALSE (identicalImage (drawn ("Cutoff 2.51 kHz", box, juce::Colours::white), fitted));
    EXPECT_FALSE (identicalImage (drawn ("Cutoff 2.50 kHz", box.translated (1, 0), juce::Colours::white), fitted));
    EXPECT_FALSE (identicalImage (drawn ("Cutoff 2.50 kHz", box, juce::Colours::red), fitted));
}

// Text drawn again at the same place comes from pictures of its glyphs; blended over any ground,
// at any scale, in light and dark colours, they must give the renderer's own pixels, and a clip
// that cuts a glyph must leave the text to the renderer.
TEST (Typography, GlyphsFromTheirPicturesGiveTheRenderersPixels)
{
    struct Case
    {
        float scale;
        juce::Colour colour;
        juce::Justification justification;
        // `cutThrough` clips away the left half of the box, cutting through glyphs. `holeUnder`
        // excludes a 6×6 square at the box's centre.
        enum Clip { whole, cutThrough, holeUnder } clip;
    };
    const Case cases[] {
        { 1.0f, juce::Colours::white, juce::Justification::centred, Case::whole },   // light: levels brightened
        { 1.5f, juce::Colours::white, juce::Justification::centred, Case::whole },
        { 1.25f, juce::Colour (0xff1a2b3c), juce::Justification::centredLeft, Case::whole },
        { 2.0f, juce::Colour (0x80f0c040), juce::Justification::centredRight, Case::whole },
        { 1.5f, juce::Colour (0xffd0e0f0), juce::Justification::centred, Case::cutThrough },
        { 1.5f, juce::Colour (0xffd0e0f0), juce::Justification::centred, Case::holeUnder },
    };
    const juce::Rectangle<int> box (5, 3, 110, 20);
    for (const auto& c : cases)
    {
        // `paint` switches device pictures on or off and then renders three labels. The background
        // differs at every pixel, with alpha from 96 to 255 (96 + (x·y) mod 160), so blending
        // errors cannot hide against a flat or opaque ground.
        const auto paint = [&] (bool pictures) {
            vimbrel::theme::setDevicePicturesEnabled (pictures);
            const auto image = render (260, 70, [&] (juce::Graphics& g) {
                for (int y = 0; y < 70; ++y)
                    for (int x = 0; x < 260; ++x)
                    {
                        g.setColour (juce::Colour ((juce::uint8) (x * 5), (juce::uint8) (y * 9), (juce::uint8) (x ^ y), (juce::uint8) (96 + (x * y) % 160)));
                        g.fillRect (x, y, 1, 1);
                    }
                // The scale is added after the background, so only the text and its clip are
                // scaled.
                g.addTransform (juce::AffineTransform::scale (c.scale));
                if (c.clip == Case::cutThrough)
                    g.reduceClipRegion (box.withTrimmedLeft (box.getWidth() / 2));
                if (c.clip == Case::holeUnder)
                    g.excludeClipRegion (box.withSizeKeepingCentre (6, 6));
                for (const auto* label : { "Cutoff 2.50 kHz", "Wave", "-12.0 dB" })
                    drawText (g, text::value, label, box, c.colour, c.justification);
            });
            // Pictures are switched back on after each render, so no later test runs with them
            // off.
            vimbrel::theme::setDevicePicturesEnabled (true);
            return image;
        };
        // The reference is drawn by the renderer alone, with pictures disabled.
        const auto expected = paint (false);
        // Pass 0 builds the pictures and pass 1 draws from the kept ones; both must match the
        // reference.
        for (int pass = 0; pass < 2; ++pass) // the pictures made, then reused
        {
            const auto drawn = paint (true);
            const juce::Image::BitmapData a (drawn, juce::Image::BitmapData::readOnly), b (expected, juce::Image::BitmapData::readOnly);
            int rowsApart = 0;
            for (int y = 0; y < drawn.getHeight(); ++y)
                rowsApart += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) drawn.getWidth() * 4) != 0 ? 1 : 0;
            EXPECT_EQ (rowsApart, 0) << "scale " << c.scale << ", colour " << c.colour.toDisplayString (true) << ", clip " << (int) c.clip
                                     << ", pass " << pass;
        }
    }
}
