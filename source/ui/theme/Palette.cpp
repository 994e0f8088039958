// The palette's base tokens, the control tokens derived from them, and each token looked up by name.
#include "ui/theme/Palette.h"
#include "ui/theme/BuiltInThemes.h"

namespace selvane::ui
{
namespace token
{
namespace
{
constexpr const char* kBaseNames[baseCount] {
    "bg.ground", "bg.surface", "bg.surface2", "bg.panel", "border.hair", "border.focus",
    "text.primary", "text.secondary", "text.tertiary", "text.disabled",
    "accent.primary", "accent.display", "accent.primaryText", "accent.brand", "accent.hero",
    "accent.selection", "accent.modRing", "accent.ember", "accent.live",
    "semantic.warn", "semantic.error",
    "", "", "", "", "", "", "",
    "control.fill", "control.fillActive", "control.border", "control.borderHover", "control.text", "control.value",
};

constexpr const char* kDerivedNames[derivedCount] {
    "control.valueBg", "control.valueBgActive", "control.valueBorder", "control.valueMark",
    "control.toggleBg", "control.toggleBgActive", "control.toggleBorder", "control.toggleMark",
    "control.dropdownBg", "control.dropdownBgActive", "control.dropdownBorder", "control.dropdownMark",
    "control.buttonBg", "control.buttonBgActive", "control.buttonBorder", "control.buttonMark",
};
} // namespace

// Out-of-range indices, negative ones included, give an empty string instead of reading past the
// table.
const char* baseName (int index) noexcept { return index >= 0 && index < baseCount ? kBaseNames[index] : ""; }
const char* derivedName (int index) noexcept { return index >= 0 && index < derivedCount ? kDerivedNames[index] : ""; }
} // namespace token

namespace
{
// A colour at alpha a keeps its RGB and takes round(a x 255) as alpha.
juce::Colour atAlpha (juce::Colour colour, float alpha)
{
    // For example, 0.72 x 255 = 183.6 rounds to 184, 0.76 gives 194 and 0.78 gives 199.
    return colour.withAlpha (static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f)));
}

// The first built-in theme's dark record, with each 0xRRGGBB entry ORed with 0xFF000000 so every
// default colour is opaque.
std::array<juce::Colour, token::baseCount> defaultBase()
{
    std::array<juce::Colour, token::baseCount> base;
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = juce::Colour (0xFF000000u | kBuiltInThemes[0].dark[i]);
    return base;
}

// The order in which the reverse lookup tries the base tokens.
constexpr token::Base kLookupOrder[] {
    // Text tokens come first, so a colour shared by a text token and a control token is named
    // after the text token; syncPaletteFromRoles copies textPrimary into controlText, so that
    // colour reads back as "text.primary". The seven source colours are not listed, so their names
    // are never returned.
    token::textPrimary, token::textSecondary, token::textTertiary, token::textDisabled,
    token::bgGround, token::bgSurface, token::bgSurface2, token::bgPanel,
    token::borderHair, token::borderFocus,
    token::accentPrimary, token::accentDisplay, token::accentPrimaryText, token::accentBrand, token::accentHero,
    token::accentSelection, token::accentModRing, token::accentEmber, token::accentLive,
    token::semanticWarn, token::semanticError,
    token::controlFill, token::controlFillActive, token::controlBorder, token::controlBorderHover,
    token::controlText, token::controlValue,
};
} // namespace

// Each derived token is a base control token or an accent, either unchanged or at a new alpha. The
// value, toggle and dropdown wells take controlFill at 72, 76 and 78 percent, and the button well
// takes it opaque. All four share controlFillActive and controlBorder.
std::array<juce::Colour, token::derivedCount> deriveControlTokens (const std::array<juce::Colour, token::baseCount>& base)
{
    using namespace token;
    const auto fill = base[controlFill], active = base[controlFillActive], border = base[controlBorder];
    std::array<juce::Colour, derivedCount> d;
    d[valueBg] = atAlpha (fill, 0.72f);
    d[valueBgActive] = active;
    d[valueBorder] = border;
    d[valueMark] = base[controlValue];
    d[toggleBg] = atAlpha (fill, 0.76f);
    d[toggleBgActive] = active;
    d[toggleBorder] = border;
    d[toggleMark] = base[accentPrimary];
    d[dropdownBg] = atAlpha (fill, 0.78f);
    d[dropdownBgActive] = active;
    d[dropdownBorder] = border;
    d[dropdownMark] = base[controlText];
    d[buttonBg] = fill;
    d[buttonBgActive] = active;
    d[buttonBorder] = border;
    d[buttonMark] = base[accentPrimary];
    return d;
}

Palette::Palette() : base (defaultBase()), derived (deriveControlTokens (base)) {}

Palette palette;

// Base names are tried first, then derived names, then the literal "transparent"; any other name,
// including one that differs only in case, gets the fallback.
juce::Colour tokenColour (const juce::String& name, juce::Colour fallback)
{
    if (name.isEmpty())
        return fallback;
    for (int i = 0; i < token::baseCount; ++i)
        if (name == token::baseName (i) && *token::baseName (i) != 0)
            return palette.base[static_cast<size_t> (i)];
    for (int i = 0; i < token::derivedCount; ++i)
        if (name == token::derivedName (i))
            return palette.derived[static_cast<size_t> (i)];
    if (name == "transparent")
        return juce::Colours::transparentBlack;
    return fallback;
}

juce::String tokenNameForColour (juce::Colour colour)
{
    // Whole ARGB values are compared, so a colour that differs from a token only in alpha matches
    // nothing; a value well at alpha 184 matches only its derived token.
    const auto argb = colour.getARGB();
    for (auto index : kLookupOrder)
        if (palette[index].getARGB() == argb)
            return token::baseName (index);
    for (int i = 0; i < token::derivedCount; ++i)
        if (palette.derived[static_cast<size_t> (i)].getARGB() == argb)
            return token::derivedName (i);
    // Reached only when no token holds fully transparent black; ARGB 0 then gets the name that
    // tokenColour maps back to it.
    if (argb == 0)
        return "transparent";
    return {};
}

void applyPaletteRecord (const juce::uint32 colours[token::baseCount])
{
    // The mask drops any top byte in the record and the OR makes each colour opaque; colours must
    // hold at least baseCount entries.
    for (size_t i = 0; i < palette.base.size(); ++i)
        palette.base[i] = juce::Colour (0xFF000000u | (colours[i] & 0x00FFFFFFu));
    // The control wells and marks follow the palette they sit in, never the first one loaded.
    palette.derived = deriveControlTokens (palette.base);
}
} // namespace selvane::ui
