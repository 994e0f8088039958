// The product's seventeen text styles over its embedded typefaces.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace selvane::ui
{
// Embedded typefaces by kind: 0 book, 1 book italic, 2 semibold, 3 bold, 4 semibold (a second,
// separate typeface object), 5 monospaced, 6 wide book, 7 wide bold. Created once on first use
// and shared; null for any other kind or a face that cannot be loaded.
juce::Typeface::Ptr embeddedTypeface (int kind);

struct TextStyleSpec
{
    int faceKind;
    const char* familyName; // used only when the typeface cannot be loaded
    const char* styleName;
    float height;        // px
    float letterSpacing; // px
    bool upperCase;
};

constexpr int kTextStyleCount = 17;

// The row of a style 0..16; the default row 4 (book 14) for any other index.
const TextStyleSpec& textStyleSpec (int style);

// A font of the typeface at the row's height, or of the row's family and style names without one.
juce::Font makeFont (const TextStyleSpec&, juce::Typeface::Ptr typeface);
// The style's font, with its letter spacing as the extra kerning factor spacing / height.
juce::Font fontForTextStyle (int style);
// Text style 13.
juce::Font captionFont();

// One line in the style's font and colour, upper-cased when the style says so, with an
// ellipsis when it does not fit.
void drawStyledText (juce::Graphics&, int style, const juce::String& text, juce::Rectangle<int> area,
                     juce::Colour colour, juce::Justification justification);
} // namespace selvane::ui
