// The product palette, the six built-in themes, the appearance modes and the colours pushed
// into component trees after a theme change.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeApplication.h"

#include <gtest/gtest.h>

using namespace selvane::ui;
namespace role = vimbrel::theme::colour;

namespace
{
// Every test starts from the start-up palette and library theme and leaves them as it found them.
class ProductTheme : public ::testing::Test
{
protected:
    // Saves the global palette and the library theme before resetting the palette to its start-up
    // values, so each test can change both freely.
    void SetUp() override
    {
        savedPalette = palette;
        savedTheme = vimbrel::theme::currentTheme();
        palette = Palette();
    }

    void TearDown() override
    {
        palette = savedPalette;
        // Puts the saved theme back in place of whatever theme is current at the end of the test.
        vimbrel::theme::replaceTheme (vimbrel::theme::currentTheme(), savedTheme);
        // An empty function clears the dark-mode query that AppearanceModesChooseTheHalf installs.
        setSystemDarkModeQuery ({});
    }

    // Drops the alpha byte, so opaque colours compare as six hex digits.
    static juce::uint32 rgb (juce::Colour c) { return c.getARGB() & 0x00FFFFFFu; }

    Palette savedPalette;
    vimbrel::theme::Theme savedTheme;
};

// One expected colour for a theme id, one half of that theme (dark or light) and one base token
// index.
struct PaletteCell
{
    const char* id;
    bool dark;
    // Index into palette.base; the trailing comment names the token.
    int token;
    // RGB only; the test adds an opaque alpha before comparing.
    juce::uint32 expected;
};

// At least one cell of every palette column and every token row; neighbours of each cell differ,
// so a swapped row, column or half fails.
constexpr PaletteCell kPaletteCells[] {
    { "dark", true, 0, 0x030D0A },            // bg.ground
    { "phaseMatrix", false, 1, 0xE4EAF8 },    // bg.surface
    { "orrimatBox", true, 2, 0xB8A888 },      // bg.surface2
    { "candyShell", false, 3, 0xFEF8EE },     // bg.panel
    { "graphiteBloom", true, 4, 0x64726B },   // border.hair
    { "dark", false, 5, 0x4D6001 },           // border.focus
    { "puttyTerminal", true, 6, 0xCCFFE0 },   // text.primary
    { "orrimatBox", false, 7, 0x484038 },     // text.secondary
    { "phaseMatrix", true, 8, 0x628AA5 },     // text.tertiary
    { "graphiteBloom", false, 9, 0x6E807B },  // text.disabled
    { "candyShell", true, 10, 0xE87020 },     // accent.primary
    { "puttyTerminal", false, 11, 0x0D5020 }, // accent.display
    { "dark", true, 12, 0xECFF7A },           // accent.primaryText
    { "phaseMatrix", false, 13, 0x005AAA },   // accent.brand
    { "dark", true, 14, 0xD7FF38 },           // accent.hero
    { "candyShell", false, 15, 0xF8DEC0 },    // accent.selection
    { "graphiteBloom", true, 16, 0x7FA8E8 },  // accent.modRing
    { "dark", false, 17, 0xA04F1A },          // accent.ember
    { "puttyTerminal", true, 18, 0xFF4444 },  // accent.live
    { "dark", true, 19, 0xFFB23E },           // semantic.warn
    { "phaseMatrix", true, 20, 0xFF4488 },    // semantic.error
    { "graphiteBloom", false, 21, 0x0A1210 }, // source velocity
    { "candyShell", true, 22, 0xD4AA70 },     // source key
    { "puttyTerminal", false, 23, 0x008058 }, // source mod wheel
    { "dark", true, 24, 0xFF6AC1 },           // source aftertouch
    { "phaseMatrix", false, 25, 0x0A3878 },   // source LFO 1
    { "orrimatBox", true, 26, 0x344248 },     // source DCW 1
    { "candyShell", false, 27, 0x9A4828 },    // source DCW 2
    { "graphiteBloom", true, 28, 0x202422 },  // control.fill
    { "dark", false, 29, 0xB2C9CB },          // control.fillActive
    { "puttyTerminal", true, 30, 0x1E6640 },  // control.border
    { "dark", true, 31, 0x79A3B2 },           // control.borderHover
    { "phaseMatrix", true, 32, 0xEAF4FF },    // control.text
    { "graphiteBloom", false, 33, 0x185248 }, // control.value
    { "orrimatBox", false, 0, 0xF5EDD6 },     // bg.ground
    { "candyShell", false, 6, 0x1A0C04 },     // text.primary
    { "orrimatBox", true, 9, 0x5F584D },      // text.disabled
    { "orrimatBox", true, 29, 0xA0C0C8 },     // control.fillActive
    { "phaseMatrix", false, 33, 0x0A3878 },   // control.value
    { "orrimatBox", false, 20, 0x7A332E },    // semantic.error
    { "puttyTerminal", false, 10, 0x1A6828 }, // accent.primary
};
} // namespace

// The palette is reset before each cell, so a failed apply cannot leave an earlier theme's colour
// that happens to match. The ASSERT stops at the first id that is not accepted.
TEST_F (ProductTheme, BuiltInPalettesGiveTheirTableColours)
{
    for (const auto& cell : kPaletteCells)
    {
        palette = Palette();
        ASSERT_TRUE (applyBuiltInTheme (cell.id, cell.dark)) << cell.id;
        // This reads the base array directly, not the derived control tokens.
        const auto colour = palette.base[static_cast<size_t> (cell.token)];
        EXPECT_EQ (colour.getARGB(), 0xFF000000u | cell.expected)
            << cell.id << (cell.dark ? " D" : " L") << " token " << cell.token;
    }
}

// The menu order is the array order; each entry's id and display name are compared as C strings.
TEST_F (ProductTheme, BuiltInThemesKeepTheirMenuOrderAndNames)
{
    const std::pair<const char*, const char*> expected[] { { "dark", "Selvane" },           { "candyShell", "Candy Shell" },
                                                           { "phaseMatrix", "Phase Matrix" }, { "puttyTerminal", "Putty Terminal" },
                                                           { "graphiteBloom", "Graphite Bloom" }, { "orrimatBox", "Orrimat Box" } };
    for (size_t i = 0; i < kBuiltInThemes.size(); ++i)
    {
        EXPECT_STREQ (kBuiltInThemes[i].id, expected[i].first);
        EXPECT_STREQ (kBuiltInThemes[i].displayName, expected[i].second);
    }
}

// With the start-up palette, each derived control token must resolve to this ARGB value. The red
// fallback would expose a missing name. The inactive backgrounds carry their own alpha, while the
// active ones are opaque.
TEST_F (ProductTheme, DerivedControlTokensHaveTheirStartUpValues)
{
    const std::pair<const char*, juce::uint32> expected[] {
        { "control.valueBg", 0xB80D2A2F },          { "control.valueBgActive", 0xFF063C3F },
        { "control.valueBorder", 0xFF5B8F9E },      { "control.valueMark", 0xFF9ABB29 },
        { "control.toggleBg", 0xC20D2A2F },         { "control.toggleBgActive", 0xFF063C3F },
        { "control.toggleBorder", 0xFF5B8F9E },     { "control.toggleMark", 0xFFC8F500 },
        { "control.dropdownBg", 0xC70D2A2F },       { "control.dropdownBgActive", 0xFF063C3F },
        { "control.dropdownBorder", 0xFF5B8F9E },   { "control.dropdownMark", 0xFFF7F5DD },
        { "control.buttonBg", 0xFF0D2A2F },         { "control.buttonBgActive", 0xFF063C3F },
        { "control.buttonBorder", 0xFF5B8F9E },     { "control.buttonMark", 0xFFC8F500 },
        { "transparent", 0x00000000 },
    };
    for (const auto& [name, argb] : expected)
        EXPECT_EQ (tokenColour (name, juce::Colours::red).getARGB(), argb) << name;
}

// Lookup is by exact name: a change of case, a leading space, the empty string, the source
// colours, an overlong name and a non-ASCII lookalike all give the fallback.
TEST_F (ProductTheme, TokenNamesResolveExactlyAndFallBackOtherwise)
{
    const auto fallback = juce::Colour (0xFF123456);
    const std::pair<juce::String, juce::uint32> cases[] {
        { "text.primary", 0xFFF7F5DD },
        { "accent.modRing", 0xFF55B9FF },
        { "control.borderHover", 0xFF79A3B2 },
        { "Text.Primary", fallback.getARGB() },
        { " text.primary", fallback.getARGB() },
        { "", fallback.getARGB() },
        { "source.velocity", fallback.getARGB() }, // the source colours have no token names
        { juce::String::repeatedString ("x", 10000), fallback.getARGB() },
        { juce::String (juce::CharPointer_UTF8 ("text.prim\xc3\xa4ry")), fallback.getARGB() },
    };
    for (const auto& [name, argb] : cases)
        EXPECT_EQ (tokenColour (name, fallback).getARGB(), argb) << name.substring (0, 40);
}

// Several tokens share a colour, and the reverse lookup returns the first match in its own order.
// A colour that matches no token, or matches only in RGB but not alpha, gives an empty name.
TEST_F (ProductTheme, ReverseLookupTriesTokensInItsOrder)
{
    const std::pair<juce::uint32, const char*> cases[] {
        { 0xFFF7F5DD, "text.primary" },   // also control.text and the velocity colour
        { 0xFF9ABB29, "accent.display" }, // also control.value
        { 0xFF0D2A2F, "bg.surface2" },    // also control.fill and control.buttonBg
        { 0xFF063C3F, "control.fillActive" },
        { 0xB80D2A2F, "control.valueBg" },
        { 0x00000000, "transparent" },
        { 0xFF98BBC5, "" }, // the key source colour has no name
        { 0x80F7F5DD, "" }, // equality is over the whole ARGB value
    };
    for (const auto& [argb, name] : cases)
        EXPECT_EQ (tokenNameForColour (juce::Colour (argb)), juce::String (name)) << std::hex << argb;
}

TEST_F (ProductTheme, ThemeIdsAreMatchedExactly)
{
    // "untitled" is accepted as an id even though it is not among the six menu themes.
    EXPECT_TRUE (applyBuiltInTheme ("untitled", false));
    EXPECT_EQ (rgb (palette[token::bgGround]), 0xF6FAF9u) << "untitled is record 1";

    // A copy of the base array; each rejected id must leave it exactly as it was, so a failed
    // apply changes nothing.
    const auto before = palette.base;
    const juce::String ids[] { "", "Dark", "custom", " dark", "candyshell", "untitled ", juce::String::fromUTF8 ("th\xc3\xa8me"),
                               juce::String::repeatedString ("dark", 2500) };
    for (const auto& id : ids)
    {
        EXPECT_FALSE (applyBuiltInTheme (id, true)) << id.substring (0, 20);
        EXPECT_TRUE (palette.base == before) << id.substring (0, 20);
    }
}

// The control wells and marks follow the theme shown: a light theme's are its own, not the
// default dark palette's teal.
TEST_F (ProductTheme, BuiltInThemesDeriveTheControlTokensFromTheirPalette)
{
    // Applying the theme must also recompute the derived control tokens from the new base colours.
    ASSERT_TRUE (applyBuiltInTheme ("candyShell", false));
    EXPECT_EQ (rgb (palette[token::controlFill]), 0xDDD2BCu);
    // The value well keeps control.fill's RGB (DDD2BC) under the B8 alpha byte it has at start-up.
    EXPECT_EQ (tokenColour ("control.valueBg", {}).getARGB(), 0xB8DDD2BCu);
    EXPECT_EQ (tokenColour ("control.dropdownBgActive", {}), palette[token::controlFillActive]);
    EXPECT_EQ (tokenColour ("control.dropdownMark", {}), palette[token::controlText]);
}

TEST_F (ProductTheme, AppearanceModesChooseTheHalf)
{
    bool systemDark = true;
    // A lambda stands in for the system dark-mode query, and its captured flag is flipped for each
    // case.
    setSystemDarkModeQuery ([&systemDark] { return systemDark; });
    // "auto" follows the system, while "dark" and "light" force a half. "Light", the empty string
    // and a non-ASCII lookalike follow the system in the cases shown, as auto does.
    const std::tuple<const char*, bool, bool> cases[] {
        // mode, system dark, uses the dark half
        { "auto", true, true },  { "auto", false, false }, { "dark", false, true },  { "light", true, false },
        { "Light", true, true }, { "Light", false, false }, { "", true, true },      { "d\xc3\xa4rk", false, false },
    };
    for (const auto& [mode, system, dark] : cases)
    {
        systemDark = system;
        // fromUTF8 makes the lookalike's bytes decode as UTF-8 before the mode is matched.
        EXPECT_EQ (appearanceIsDark (juce::String::fromUTF8 (mode)), dark) << mode << " system " << system;
    }
}

TEST_F (ProductTheme, InstalledThemeTakesItsRolesFromThePalette)
{
    ASSERT_TRUE (applyBuiltInTheme ("phaseMatrix", true));
    // Builds the library theme from the current palette and installs it.
    installPaletteTheme();
    const auto& theme = vimbrel::theme::currentTheme();
    // The mapping, as (role, the phaseMatrix D colour it must show).
    const std::pair<int, juce::uint32> roles[] {
        { role::surfaceBase, 0x030508 },     { role::surfaceRaised, 0x07112A },  { role::surfacePanel, 0x020308 },
        { role::surfaceOverlay, 0x0C1C3A },  { role::borderSubtle, 0x2A5A90 },   { role::borderFocus, 0x00E8FF },
        { role::textPrimary, 0xEAF4FF },     { role::textMuted, 0x628AA5 },      { role::textDisabled, 0x566B7E },
        { role::accentPrimary, 0x3A9AFF },   { role::accentDisplay, 0x1A74E0 },  { role::accentPrimaryText, 0x030508 },
        { role::accentBrand, 0x00CCFF },     { role::accentSecondary, 0x00E8FF }, { role::accentSelection, 0x061440 },
        { role::accentModRing, 0x00E8FF },   { role::accentEmber, 0xFF9040 },    { role::accentLive, 0xFF4488 },
        { role::semanticWarn, 0xFFAA30 },    { role::semanticError, 0xFF4488 },
    };
    // Several roles share a palette colour. For example, borderFocus, accentSecondary and
    // accentModRing all show the same value here.
    for (const auto& [r, expected] : roles)
        EXPECT_EQ (theme.colour (r).getARGB(), 0xFF000000u | expected) << "role " << r;
    // The installed theme keeps the id of the library's built-in dark theme, whatever palette it
    // was built from.
    EXPECT_EQ (theme.id, vimbrel::theme::makeBuiltInDarkTheme().id);
}

// The dark flag follows the ground colour rather than the half that was asked for. orrimatBox's
// dark half still installs a theme that is not dark.
TEST_F (ProductTheme, InstalledThemeIsDarkOnlyOverADarkGround)
{
    const std::tuple<const char*, bool, bool> cases[] {
        { "dark", true, true },         { "dark", false, false },        { "orrimatBox", true, false },
        { "orrimatBox", false, false }, { "puttyTerminal", true, true }, { "graphiteBloom", false, false },
    };
    for (const auto& [id, dark, expected] : cases)
    {
        ASSERT_TRUE (applyBuiltInTheme (id, dark));
        installPaletteTheme();
        EXPECT_EQ (vimbrel::theme::currentTheme().dark, expected) << id << (dark ? " D" : " L");
    }
}

TEST_F (ProductTheme, LibraryThemeFillsThePaletteByTheSecondMapping)
{
    // Every role gets a distinct colour, 0x010203 × (r + 1); role 2, for example, gets 0x030609.
    // This makes each token's source role readable from its value.
    vimbrel::theme::Theme theme;
    for (int r = 0; r < role::count; ++r)
        theme.colours[r] = juce::Colour (0xFF000000u | static_cast<juce::uint32> (0x010203 * (r + 1)));
    // Three roles get hand-picked colours, so the blended tokens have exact expected values.
    theme.colours[role::surfaceOverlay] = juce::Colour (0xFF203040);
    theme.colours[role::borderSubtle] = juce::Colour (0xFF204060);
    theme.colours[role::accentDisplay] = juce::Colour (0xFFA0C0E0);
    // Captured so the test can show the derived tokens were recomputed.
    const auto derivedBefore = palette.derived;
    const auto roleColour = [] (int r) { return 0x010203u * static_cast<juce::uint32> (r + 1); };

    setCurrentTheme (vimbrel::theme::Theme (theme));

    // Several tokens share one role; for example, text.secondary and text.tertiary both take role
    // 7. Two tokens are computed from others. controlFillActive lightens 0x20 to 255 − 223 / 1.18
    // ≈ 66 (0x42), and controlBorderHover moves 0x20 toward 0xA0 by 0.36: 32 + 46 = 78 (0x4E).
    const std::pair<token::Base, juce::uint32> cases[] {
        { token::bgGround, roleColour (0) },          { token::bgSurface, roleColour (1) },
        { token::bgSurface2, 0x203040 },              { token::bgPanel, roleColour (2) },
        { token::borderHair, 0x204060 },              { token::borderFocus, roleColour (5) },
        { token::textPrimary, roleColour (6) },       { token::textSecondary, roleColour (7) },
        { token::textTertiary, roleColour (7) },      { token::textDisabled, roleColour (8) },
        { token::accentPrimary, roleColour (9) },     { token::accentDisplay, 0xA0C0E0 },
        { token::accentPrimaryText, roleColour (6) }, { token::accentBrand, roleColour (12) },
        { token::accentHero, roleColour (5) },        { token::accentSelection, roleColour (14) },
        { token::accentModRing, roleColour (15) },    { token::accentEmber, roleColour (16) },
        { token::accentLive, roleColour (17) },       { token::semanticWarn, roleColour (18) },
        { token::semanticError, roleColour (19) },    { token::sourceVelocity, roleColour (6) },
        { token::sourceKey, roleColour (7) },         { token::sourceModWheel, roleColour (13) },
        { token::sourceAftertouch, roleColour (17) }, { token::sourceLfo1, 0xA0C0E0 },
        { token::sourceDcw1, roleColour (15) },       { token::sourceDcw2, roleColour (13) },
        { token::controlFill, 0x203040 },
        { token::controlFillActive, 0x424F5D },  // 255 - (255 - c) / 1.18 per channel
        { token::controlBorder, 0x204060 },
        { token::controlBorderHover, 0x4E6E8E }, // 0.36 of the way to accent.display
        { token::controlText, roleColour (6) },       { token::controlValue, 0xA0C0E0 },
    };
    for (const auto& [t, expected] : cases)
        EXPECT_EQ (palette[t].getARGB(), 0xFF000000u | expected) << "token " << static_cast<int> (t);
    // After the theme change, the derived wells must equal what deriveControlTokens computes from
    // the new base.
    EXPECT_TRUE (palette.derived == deriveControlTokens (palette.base)) << "the wells follow the new palette";
    EXPECT_FALSE (palette.derived == derivedBefore);
    // setCurrentTheme also makes the library's current theme the one passed in.
    EXPECT_EQ (vimbrel::theme::currentTheme().colour (role::accentDisplay).getARGB(), 0xFFA0C0E0u);
}

// The walk reaches grandchildren through group. Untagged labels get text.secondary when their text
// is all capitals or empty, and text.tertiary otherwise. A tag names a token, and an unknown token
// leaves the colour unchanged. Editor tags set the background, the focus outline with the caret,
// and the text with the highlighted text.
TEST_F (ProductTheme, TreeWalkColoursLabelsAndTextEditorsFromTokens)
{
    ASSERT_TRUE (applyBuiltInTheme ("puttyTerminal", true));
    juce::Component root, group;
    juce::Label caption ({}, "SCALE"), prose ({}, "Scale"), empty, tagged ({}, "x"), unknown ({}, "y");
    juce::TextEditor field;
    tagged.getProperties().set (themeProperty::label, "accent.live");
    unknown.getProperties().set (themeProperty::label, "no.such.token");
    unknown.setColour (juce::Label::textColourId, juce::Colour (0xFF010203));
    field.getProperties().set (themeProperty::editorBg, "bg.panel");
    field.getProperties().set (themeProperty::editorFocus, "border.focus");
    field.getProperties().set (themeProperty::editorText, "text.primary");
    // This outline is set so the test can confirm that an editor with no outline property keeps
    // it.
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xFF0A0B0C));
    root.addChildComponent (group);
    // addChildComponent leaves the children hidden, so the walk also covers components that are
    // not visible.
    for (auto* c : std::initializer_list<juce::Component*> { &caption, &prose, &empty, &tagged, &unknown, &field })
        group.addChildComponent (c);

    applyThemeToTree (root);

    // Compares the RGB part only.
    const auto text = [] (juce::Component& c, int id) { return c.findColour (id).getARGB() & 0x00FFFFFFu; };
    EXPECT_EQ (text (caption, juce::Label::textColourId), 0x66C888u) << "capitals: text.secondary";
    EXPECT_EQ (text (prose, juce::Label::textColourId), 0x589E74u) << "lower case: text.tertiary";
    EXPECT_EQ (text (empty, juce::Label::textColourId), 0x66C888u);
    EXPECT_EQ (text (tagged, juce::Label::textColourId), 0xFF4444u);
    EXPECT_EQ (text (unknown, juce::Label::textColourId), 0x010203u) << "an unknown token keeps the colour";
    EXPECT_EQ (text (field, juce::TextEditor::backgroundColourId), 0x000602u);
    EXPECT_EQ (text (field, juce::TextEditor::focusedOutlineColourId), 0x44FF88u);
    EXPECT_EQ (text (field, juce::CaretComponent::caretColourId), 0x44FF88u);
    EXPECT_EQ (text (field, juce::TextEditor::textColourId), 0xCCFFE0u);
    EXPECT_EQ (text (field, juce::TextEditor::highlightedTextColourId), 0xCCFFE0u);
    EXPECT_EQ (text (field, juce::TextEditor::outlineColourId), 0x0A0B0Cu) << "no property: left alone";
}

TEST_F (ProductTheme, HierarchyTiersReadThePaletteWhenAsked)
{
    ASSERT_TRUE (applyBuiltInTheme ("graphiteBloom", true));
    // hierarchyStyle reads the palette when it is called, so these values reflect the
    // graphiteBloom theme applied just above.
    const auto primary = hierarchyStyle (0), secondary = hierarchyStyle (1), utility = hierarchyStyle (2);
    EXPECT_EQ (primary.fill.getARGB(), 0xFF202422u);
    EXPECT_EQ (primary.border.getARGB(), 0x5757B99Fu); // accent.display at 0.34
    EXPECT_EQ (secondary.fill.getARGB(), 0xFF151716u);
    EXPECT_EQ (secondary.border.getARGB(), 0x8A64726Bu); // border.hair at 0.54
    EXPECT_EQ (utility.fill.getARGB(), 0x85151716u);     // bg.surface at 0.52
    EXPECT_EQ (utility.border.getARGB(), 0x3D64726Bu);   // border.hair at 0.24
    // Each tier's title, content and off alphas. Only the utility tier dims its title and content.
    const std::tuple<HierarchyStyle, float, float, float> alphas[] {
        { primary, 1.0f, 1.0f, 0.78f }, { secondary, 1.0f, 1.0f, 0.78f }, { utility, 0.66f, 0.68f, 0.78f } };
    for (const auto& [style, title, content, off] : alphas)
    {
        EXPECT_FLOAT_EQ (style.titleAlpha, title);
        EXPECT_FLOAT_EQ (style.contentAlpha, content);
        EXPECT_FLOAT_EQ (style.offAlpha, off);
        EXPECT_FLOAT_EQ (style.borderWidth, 1.0f);
    }
    // Any index outside 0 to 2 is treated as the secondary tier.
    for (int other : { -1, 3, 5, 1000 })
    {
        const auto style = hierarchyStyle (other);
        EXPECT_EQ (style.fill, secondary.fill) << other;
        EXPECT_EQ (style.border, secondary.border) << other;
        EXPECT_EQ (style.titleAlpha, secondary.titleAlpha) << other;
    }
    // Names are matched exactly, so "Primary" maps to tier 1, and an unknown tier number is named
    // "secondary".
    EXPECT_EQ (hierarchyTierFromName ("primary"), 0);
    EXPECT_EQ (hierarchyTierFromName ("utility"), 2);
    EXPECT_EQ (hierarchyTierFromName ("Primary"), 1);
    EXPECT_EQ (hierarchyTierName (7), "secondary");
}

// Untagged frames keep the installed theme's surface and border colours, and no tier property is
// added to them. Tagged frames take the fill, border and width of their tier's style, and their
// tag is rewritten to the canonical name, so "Primary" becomes "secondary".
TEST_F (ProductTheme, TreeWalkRestylesSectionFramesByTheirTier)
{
    ASSERT_TRUE (applyBuiltInTheme ("candyShell", true));
    // Installing the palette theme first makes the untagged frames' colours come from this
    // palette, through the library roles.
    installPaletteTheme();
    juce::Component root;
    vimbrel::widgets::SectionFrame plain, primaryFrame, oddFrame, utilityFrame;
    primaryFrame.getProperties().set (kHierarchyTierProperty, "primary");
    oddFrame.getProperties().set (kHierarchyTierProperty, "Primary");
    utilityFrame.getProperties().set (kHierarchyTierProperty, "utility");
    for (auto* frame : { &plain, &primaryFrame, &oddFrame, &utilityFrame })
        root.addChildComponent (frame);

    applyThemeToTree (root);

    EXPECT_EQ (plain.getFillColour().getARGB(), 0xFF271402u) << "surface.raised = bg.surface";
    EXPECT_EQ (plain.getBorderColour().getARGB(), 0xFF8A4818u) << "border.subtle = border.hair";
    // A void property shows that the walk added no tier to the untagged frame.
    EXPECT_TRUE (plain.getProperties()[kHierarchyTierProperty].isVoid());
    const std::tuple<vimbrel::widgets::SectionFrame*, int, const char*> tiers[] {
        { &primaryFrame, 0, "primary" }, { &oddFrame, 1, "secondary" }, { &utilityFrame, 2, "utility" } };
    for (const auto& [frame, tier, name] : tiers)
    {
        const auto style = hierarchyStyle (tier);
        EXPECT_EQ (frame->getFillColour(), style.fill) << name;
        EXPECT_EQ (frame->getBorderColour(), style.border) << name;
        EXPECT_FLOAT_EQ (frame->getBorderWidth(), style.borderWidth) << name;
        EXPECT_EQ (frame->getProperties()[kHierarchyTierProperty].toString(), name);
    }
}
