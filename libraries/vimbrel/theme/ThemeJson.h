// Themes read from JSON text ("vimbrel.theme.v3", "vimbrel.theme.v2", the flat version-1 form)
// and the legibility rules every theme read is checked against.
#pragma once

#include "vimbrel/theme/Theme.h"

#include <optional>

namespace vimbrel::theme
{
struct ThemeLoadResult
{
    Theme theme;
    // Empty when the text was read cleanly and every contrast rule passed; otherwise the one
    // error, or the first contrast warning.
    juce::String message;
    // False when the text was rejected: `theme` is then the built-in tables (with the document's
    // identity where it had one) and must not be applied. A contrast warning leaves it true.
    bool accepted = true;
};

// Theme texts larger than this are rejected unread; a theme is a few kilobytes.
constexpr int maximumThemeTextLength = 1 << 20;
// Deeper nesting than this is rejected before parsing.
constexpr int maximumThemeNesting = 64;
// A number whose integer part or exponent has more digits than these is rejected before parsing.
constexpr int maximumThemeIntegerDigits = 18;
constexpr int maximumThemeExponentDigits = 4;

// Why JUCE's JSON reader must not see this text (too large, nested deeply enough to exhaust its
// recursion, or a number long enough to overflow it), or empty when it may. Brackets inside
// strings do not count. Every reader here runs it first; run it before any other parse of a
// theme text.
juce::String precheckThemeText (const juce::String& text);

std::optional<ThemeLoadResult> loadThemeJson (const juce::String& jsonText);
std::optional<ThemeLoadResult> readThemeV2 (const juce::String& jsonText);
std::optional<ThemeLoadResult> readThemeV3 (const juce::String& jsonText);

// One surface object of "surfaces" laid over a style; clamps every numeric field.
SurfaceStyle readSurfaceStyle (const juce::var& surfaceObject, SurfaceStyle current);

bool isThemeV1 (const juce::String& jsonText);
// The v2 JSON text of a version-1 document; `error` (may be null) says why it gave up.
juce::String migrateThemeV1 (const juce::String& jsonText, juce::String* error);
// Reads one v1 key into its role (and a second role, when not -1); a value that is not six hex
// digits leaves them unchanged.
void readV1Colour (const juce::var& document, const char* key, Theme& theme, ColourRole role, ColourRole alsoRole = -1);

// "#RRGGBB" / "RRGGBBAA" (white space and one leading '#' allowed): the colour, or nothing when
// the length is wrong or a character is not a hex digit.
std::optional<juce::Colour> parseColourText (const juce::String& text, bool allowAlpha);

float relativeLuminance (juce::Colour colour);
// The contrast ratio of two colours by their relative luminance: 1 (the same) to 21.
float contrastRatio (juce::Colour a, juce::Colour b);

// Text written in this colour on this ground, opaque: the colour itself where it holds the ratio,
// else moved toward `toward` just far enough (all the way when even that falls short).
juce::Colour legibleOn (juce::Colour text, juce::Colour ground, juce::Colour toward, float minimumRatio);
} // namespace vimbrel::theme
