// The product's live palette of named colours: 34 base tokens, 16 derived control tokens and a
// few constants. Every editor component reads it when painting; only the theme layer writes it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace selvane::ui
{
namespace token
{
// Base tokens in the order of a built-in palette record and of the token-section JSON.
enum Base : int
{
    bgGround,
    bgSurface,
    bgSurface2,
    bgPanel,
    borderHair,
    borderFocus,
    textPrimary,
    textSecondary,
    textTertiary,
    textDisabled,
    accentPrimary,
    accentDisplay,
    accentPrimaryText,
    accentBrand,
    accentHero,
    accentSelection,
    accentModRing,
    accentEmber,
    accentLive,
    semanticWarn,
    semanticError,
    // The modulation source colours (no token names: read through the matrix vocabulary).
    sourceVelocity,
    sourceKey,
    sourceModWheel,
    sourceAftertouch,
    sourceLfo1,
    sourceDcw1,
    sourceDcw2,
    controlFill,
    controlFillActive,
    controlBorder,
    controlBorderHover,
    controlText,
    controlValue,
    baseCount
};

// Control tokens derived once from the default base tokens; only token-section themes set them.
enum Derived : int
{
    valueBg,
    valueBgActive,
    valueBorder,
    valueMark,
    toggleBg,
    toggleBgActive,
    toggleBorder,
    toggleMark,
    dropdownBg,
    dropdownBgActive,
    dropdownBorder,
    dropdownMark,
    buttonBg,
    buttonBgActive,
    buttonBorder,
    buttonMark,
    derivedCount
};

// The dotted name of a base token; empty for the seven source colours and out-of-range values.
const char* baseName (int index) noexcept;
// The dotted name of a derived control token ("control.valueBg"); empty out of range.
const char* derivedName (int index) noexcept;
} // namespace token

struct Palette
{
    Palette();

    std::array<juce::Colour, token::baseCount> base;
    std::array<juce::Colour, token::derivedCount> derived;

    juce::Colour operator[] (token::Base index) const noexcept { return base[static_cast<size_t> (index)]; }
    juce::Colour operator[] (token::Derived index) const noexcept { return derived[static_cast<size_t> (index)]; }
};

// The one process-wide palette. Message thread only.
extern Palette palette;

// The colours of the editor's layout debug grid, in the order the grid uses them.
constexpr std::array<juce::uint32, 4> kLayoutGridColours { 0xFF7CD8FF, 0xFFF552B5, 0xFFFFD5B1, 0xFFF2F4E8 };

// The palette colour of a token name (exact, case-sensitive), else the fallback.
juce::Colour tokenColour (const juce::String& token, juce::Colour fallback);
// The first token whose current colour equals this one exactly; empty when none does.
juce::String tokenNameForColour (juce::Colour colour);

// Copies one built-in palette record (0xRRGGBB) into the base tokens as opaque colours.
void applyPaletteRecord (const juce::uint32 colours[token::baseCount]);
// The derived control tokens computed from a set of base tokens.
std::array<juce::Colour, token::derivedCount> deriveControlTokens (const std::array<juce::Colour, token::baseCount>& base);
} // namespace selvane::ui
