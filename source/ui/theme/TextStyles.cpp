// Loads the embedded typefaces and makes and draws the product's text styles with them.
#include "ui/theme/TextStyles.h"

#include "vimbrel/ProductServices.h"
#include "vimbrel/theme/FontFileTypeface.h"
#include "vimbrel/theme/Typography.h"

#include <array>

namespace selvane::ui
{
namespace
{
using vimbrel::product::Face;

// Reads the face's embedded font file from product services and builds a typeface from its bytes.
juce::Typeface::Ptr loadFace (Face face)
{
    const auto file = vimbrel::product::embeddedFace (face);
    return vimbrel::theme::typefaceFromFontFile (file.data, file.size);
}

constexpr const char* kSans = "Inter";
constexpr const char* kMono = "JetBrains Mono";
constexpr const char* kBook = "Regular";
constexpr const char* kItalic = "Italic";
constexpr const char* kSemibold = "Semi Bold";

// Columns follow TextStyleSpec: face kind, fallback family, style name, height, letter spacing and
// upper case. Rows are indexed by style number, and only the overline row is upper-cased.
constexpr TextStyleSpec kStyles[kTextStyleCount] {
    { 2, kSans, kSemibold, 15.0f, 0.375f, false }, // 0 display
    { 2, kSans, kSemibold, 18.0f, 0.0f, false },   // 1 title
    { 2, kSans, kSemibold, 11.0f, 0.88f, true },   // 2 overline
    { 4, kSans, kSemibold, 13.0f, 0.0f, false },   // 3 subtitle
    { 0, kSans, kBook, 14.0f, 0.0f, false },       // 4 body (the default)
    { 0, kSans, kBook, 12.0f, 0.0f, false },       // 5 small body
    { 2, kSans, kSemibold, 13.0f, 0.0f, false },   // 6 value
    { 2, kSans, kSemibold, 14.0f, 0.0f, false },   // 7 large value
    { 0, kSans, kBook, 11.0f, 0.0f, false },       // 8 caption
    { 4, kSans, kSemibold, 12.0f, 0.0f, false },   // 9 button
    { 5, kMono, kBook, 12.0f, 0.0f, false },       // 10 monospaced
    { 0, kSans, kBook, 11.0f, 0.0f, false },       // 11 micro
    { 1, kSans, kItalic, 12.0f, 0.0f, false },     // 12 emphasis
    { 0, kSans, kBook, 12.0f, 0.0f, false },       // 13 label
    { 0, kSans, kBook, 11.0f, 0.0f, false },       // 14 small label
    { 4, kSans, kSemibold, 11.0f, 0.0f, false },   // 15 small strong label
    { 0, kSans, kBook, 30.0f, 0.0f, false },       // 16 hero
};

constexpr int kDefaultStyle = 4;
} // namespace

// Kinds 0 and 2 come from the widget library's own text and strong typefaces. Each other kind
// loads once into its own function-local static on first request, and later calls share that
// typeface.
juce::Typeface::Ptr embeddedTypeface (int kind)
{
    switch (kind)
    {
        case 0: return vimbrel::theme::textTypeface();
        case 1: { static const auto face = loadFace (Face::textItalic); return face; }
        case 2: return vimbrel::theme::strongTypeface();
        case 3: { static const auto face = loadFace (Face::textBold); return face; }
        case 4: { static const auto face = loadFace (Face::textSemibold); return face; }
        case 5: { static const auto face = loadFace (Face::mono); return face; }
        case 6: { static const auto face = loadFace (Face::wide); return face; }
        case 7: { static const auto face = loadFace (Face::wideBold); return face; }
        default: return nullptr;
    }
}

const TextStyleSpec& textStyleSpec (int style)
{
    // Out-of-range styles, such as -1 or 17, fall back to row 4 (body).
    return kStyles[style >= 0 && style < kTextStyleCount ? style : kDefaultStyle];
}

juce::Font makeFont (const TextStyleSpec& styleRow, juce::Typeface::Ptr typeface)
{
    // With a typeface, the row's family and style names are ignored.
    if (typeface != nullptr)
        return vimbrel::theme::makeFont (typeface, styleRow.height);
    juce::Font font (styleRow.familyName, styleRow.height, juce::Font::plain);
    // The style is set only for rows that are not Regular, such as "Semi Bold" or "Italic", so a
    // book row keeps the plain style.
    if (juce::String (styleRow.styleName) != "Regular")
        font.setTypefaceStyle (styleRow.styleName);
    return font;
}

juce::Font fontForTextStyle (int style)
{
    // Built once: painting asks for fonts all the time, and a copy shares the built one.
    static const auto fonts = [] {
        // All seventeen fonts are built on the first call. Each row's face kind picks its
        // typeface, and a null typeface falls back to the row's family name.
        std::array<juce::Font, kTextStyleCount> built;
        for (int i = 0; i < kTextStyleCount; ++i)
        {
            const auto& styleRow = kStyles[i];
            built[static_cast<size_t> (i)] = vimbrel::theme::withLetterSpacing (makeFont (styleRow, embeddedTypeface (styleRow.faceKind)),
                                                                               styleRow.letterSpacing);
        }
        return built;
    }();
    // Clamped the same way as textStyleSpec, so an unknown style draws as body.
    return fonts[static_cast<size_t> (style >= 0 && style < kTextStyleCount ? style : kDefaultStyle)];
}

// Style 13 is the label row: book at 12 px.
juce::Font captionFont() { return fontForTextStyle (13); }

void drawStyledText (juce::Graphics& g, int style, const juce::String& text, juce::Rectangle<int> area,
                     juce::Colour colour, juce::Justification justification)
{
    // With no text or no room, nothing is drawn and the context's colour and font stay as they
    // were.
    if (text.isEmpty() || area.isEmpty())
        return;
    g.setColour (colour);
    g.setFont (fontForTextStyle (style));
    // The final true lets drawText end text that does not fit with an ellipsis; style 2, for
    // example, turns "cutoff" into "CUTOFF" before drawing.
    g.drawText (textStyleSpec (style).upperCase ? text.toUpperCase() : text, area, justification, true);
}
} // namespace selvane::ui
