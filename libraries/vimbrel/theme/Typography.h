// Sixteen text roles over the embedded faces: widgets ask for a role, never a face and size.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vimbrel::theme
{
using TextRole = int;

namespace text
{
constexpr TextRole display = 0, title = 1, overline = 2, subtitle = 3, body = 4, bodySmall = 5, value = 6,
                   valueLarge = 7, caption = 8, button = 9, mono = 10, micro = 11, emphasis = 12, label = 13,
                   labelSmall = 14, hero = 15;
constexpr int count = 16;
} // namespace text

// The role's font; any value outside the table reads as body.
juce::Font fontFor (TextRole role);

// One line in the role's font, fitted into the area (ellipsis when it still does not fit);
// overline text is upper-cased.
void drawText (juce::Graphics&, TextRole role, const juce::String& content, juce::Rectangle<int> area,
               juce::Colour colour, juce::Justification justification);

// The role's font for a one-line label that must fit a width: as it is when it fits; otherwise
// without its letter spacing, then smaller, down to the smallest height given.
juce::Font fontFitting (TextRole role, const juce::String& content, float width, float smallestHeight);

// The typeface at a height in px; JUCE's default font of that height when there is no typeface.
juce::Font makeFont (juce::Typeface::Ptr typeface, float height);
// Letter spacing in px as JUCE's extra kerning factor (spacing / height).
juce::Font withLetterSpacing (juce::Font font, float spacingPx);

// The regular and semibold faces of the text family, shared for the life of the process.
juce::Typeface::Ptr textTypeface();
juce::Typeface::Ptr strongTypeface();
} // namespace vimbrel::theme
