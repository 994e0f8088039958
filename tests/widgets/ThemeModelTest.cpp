// The built-in theme's tables, role lookup with fallback, and replacing the current theme.
#include "vimbrel/theme/Theme.h"

#include <gtest/gtest.h>

using namespace vimbrel::theme;

namespace
{
// Each row ties one colour role index to its dotted name and its packed ARGB value, and the rows
// run in role order from 0 to 19. The loop checks three things for each role: the built-in colour,
// the name for the index, and the index for the name. Together these make a round trip between
// index and name. Streaming `row.name` into a failed check labels the failure with the role's name
// instead of a bare index.
TEST (ThemeModel, BuiltInColoursMatchTheirNamedRoles)
{
    struct Row { int role; const char* name; juce::uint32 argb; };
    const Row rows[] {
        { 0, "surface.base", 0xff030d0a },       { 1, "surface.raised", 0xff051b1e },
        { 2, "surface.panel", 0xff020604 },      { 3, "surface.overlay", 0xff0d2a2f },
        { 4, "border.subtle", 0xff487784 },      { 5, "border.focus", 0xffd7ff38 },
        { 6, "text.primary", 0xfff7f5dd },       { 7, "text.muted", 0xff89a9ad },
        { 8, "text.disabled", 0xff54676d },      { 9, "accent.primary", 0xffc8f500 },
        { 10, "accent.display", 0xff9abb29 },    { 11, "accent.primaryText", 0xff030d0a },
        { 12, "accent.brand", 0xffc8f500 },      { 13, "accent.secondary", 0xff55b9ff },
        { 14, "accent.selection", 0xff1a2700 },  { 15, "accent.modRing", 0xff55b9ff },
        { 16, "accent.ember", 0xffff7a19 },      { 17, "accent.live", 0xffff3c76 },
        { 18, "semantic.warn", 0xffffb23e },     { 19, "semantic.error", 0xffff5e6b },
    };
    const auto theme = makeBuiltInDarkTheme();
    // A count of exactly 20 means the theme holds the listed roles and no others, so the loop
    // below covers the whole table.
    EXPECT_EQ (theme.colours.size(), 20u);
    for (const auto& row : rows)
    {
        EXPECT_EQ (theme.colour (row.role).getARGB(), row.argb) << row.name;
        EXPECT_EQ (colourRoleName (row.role), row.name);
        EXPECT_EQ (colourRoleFromName (row.name), row.role);
    }
}

// This checks the edges of both name tables. Colour role 19 is the last named one, and 20 and -1
// give empty names. Name lookup is case-sensitive: "surface.base" maps to 0 above, but
// "Surface.Base" gives -1. Surface roles end at 13, so 14 has no name.
TEST (ThemeModel, RoleNamesOutsideTheTablesAreEmpty)
{
    EXPECT_EQ (colourRoleName (19), "semantic.error");
    EXPECT_TRUE (colourRoleName (20).isEmpty());
    EXPECT_TRUE (colourRoleName (-1).isEmpty());
    EXPECT_EQ (colourRoleFromName ("Surface.Base"), -1);
    EXPECT_EQ (surfaceRoleName (13), "surface.overlay");
    EXPECT_TRUE (surfaceRoleName (14).isEmpty());
}

TEST (ThemeModel, BuiltInElevationsMatchTheTable)
{
    const auto theme = makeBuiltInDarkTheme();
    // Level 0 is fully transparent with every number zero, and levels 1 to 3 grow in each numeric
    // field. The comparison relies on Elevation's `==` comparing every field.
    const Elevation expected[] {
        { juce::Colour (0x00000000), 0, 0, 0, 0.0f },
        { juce::Colour (0xff000000), 8, 0, 2, 0.18f },
        { juce::Colour (0xff000000), 16, 0, 6, 0.22f },
        { juce::Colour (0xff000000), 28, 0, 12, 0.28f },
    };
    // ASSERT instead of EXPECT, so a table of the wrong length ends the test before the per-level
    // comparisons run.
    ASSERT_EQ (theme.elevations.size(), 4u);
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ (theme.elevation (level), expected[level]) << "level " << level;
}

TEST (ThemeModel, BuiltInSurfaceStylesMatchTheTable)
{
    using namespace colour;
    struct Row { const char* name; SurfaceStyle style; };
    // Rows are in surface role order, so `rows[role]` checks both that the name table has this
    // order and that each role has this style.
    const Row rows[] {
        { "app.canvas", { surfaceBase, borderSubtle, 0, 0, 0, 0.012f, 0.02f, 0.58f, 0, false } },
        { "rail.header", { surfaceRaised, borderSubtle, 0, 0, 0, 0.03f, 0.026f, 0.56f, 0, false } },
        { "rail.footer", { surfaceRaised, borderSubtle, 0, 0, 0, 0.018f, 0.032f, 0.42f, 0, false } },
        { "surface.card", { surfaceRaised, borderSubtle, 0, 8, 0, 0.045f, 0.095f, 0.5f, 0.18f, false } },
        { "surface.cardRaised", { surfaceRaised, borderSubtle, 1, 8, 1, 0.06f, 0.082f, 0.48f, 0.22f, false } },
        { "surface.control", { surfaceOverlay, borderSubtle, 0, 4, 1, 0.04f, 0.075f, 0.48f, 0.1f, false } },
        { "surface.controlActive", { accentSelection, borderFocus, 0, 4, 1, 0.03f, 0.045f, 0.48f, 0.2f, false } },
        { "control.value", { surfaceOverlay, borderSubtle, 0, 2, 1, 0.026f, 0.09f, 0.42f, 0.06f, false } },
        { "control.toggle", { surfaceRaised, borderSubtle, 0, 4, 1, 0.05f, 0.055f, 0.52f, 0.14f, false } },
        { "control.choice", { surfaceOverlay, borderSubtle, 0, 2, 1, 0.018f, 0.068f, 0.46f, 0.08f, false } },
        { "control.command", { surfaceRaised, borderSubtle, 0, 4, 1, 0.06f, 0.07f, 0.5f, 0.16f, false } },
        { "surface.displayWell", { surfacePanel, borderSubtle, 0, 4, 1, 0, 0, 0.5f, 0, true } },
        { "surface.popup", { surfaceRaised, borderSubtle, 3, 8, 1, 0.07f, 0.07f, 0.46f, 0.24f, false } },
        { "surface.overlay", { surfaceOverlay, borderSubtle, 2, 8, 1, 0.05f, 0.065f, 0.5f, 0.18f, false } },
    };
    const auto theme = makeBuiltInDarkTheme();
    ASSERT_EQ (theme.surfaces.size(), 14u);
    for (int role = 0; role < 14; ++role)
    {
        EXPECT_EQ (surfaceRoleName (role), rows[role].name);
        EXPECT_EQ (theme.surfaceStyle (role), rows[role].style) << rows[role].name;
    }
}

// The expected flags come from the named `surface::` constants and not from raw indices. A
// reordering of the roles would therefore still be checked against the right surfaces.
TEST (ThemeModel, OnlyTheDisplayWellIsRecessedAndThreeSurfacesCastShadows)
{
    const auto theme = makeBuiltInDarkTheme();
    for (int role = 0; role < 14; ++role)
    {
        const auto style = theme.surfaceStyle (role);
        EXPECT_EQ (style.recessed, role == surface::displayWell) << surfaceRoleName (role);
        const int expectedShadow = role == surface::cardRaised ? 1 : role == surface::overlay ? 2 : role == surface::popup ? 3 : 0;
        EXPECT_EQ (style.shadow, expectedShadow) << surfaceRoleName (role);
    }
}

// A default-built Theme carries the built-in id, name and dark flag. Its colour and surface
// lookups fall back to the built-in values for all 20 and 14 roles. Elevation has no such
// fallback: level 1 reads as a default Elevation with zero opacity, not the built-in 0.18.
TEST (ThemeModel, ADefaultThemeReadsBuiltInColoursAndSurfacesButNoShadows)
{
    const Theme empty;
    const auto builtIn = makeBuiltInDarkTheme();
    EXPECT_EQ (empty.id, "vimbrel.dark");
    EXPECT_EQ (empty.displayName, "Vimbrel Dark");
    EXPECT_TRUE (empty.dark);
    for (int role = 0; role < 20; ++role)
        EXPECT_EQ (empty.colour (role), builtIn.colour (role));
    for (int role = 0; role < 14; ++role)
        EXPECT_EQ (empty.surfaceStyle (role), builtIn.surfaceStyle (role));
    EXPECT_EQ (empty.elevation (1), Elevation {});
    EXPECT_EQ (empty.elevation (1).opacity, 0.0f);
}

// `colours` is keyed by role. Painting every entry red and then erasing borderFocus shows the
// lookup order: a role still present returns its override, and an erased role falls back to the
// built-in 0xffd7ff38 (role 5 in the first table).
TEST (ThemeModel, AMissingRoleFallsBackToTheBuiltInValue)
{
    auto theme = makeBuiltInDarkTheme();
    for (auto& entry : theme.colours)
        entry.second = juce::Colours::red;
    theme.colours.erase (colour::borderFocus);
    EXPECT_EQ (theme.colour (colour::borderFocus).getARGB(), 0xffd7ff38u);
    EXPECT_EQ (theme.colour (colour::textPrimary), juce::Colours::red);
}

// Indices one past each table (colour 20, surface 14, elevation 4) and negative ones read as
// default-constructed values, never as a neighbouring entry.
TEST (ThemeModel, RolesOutsideTheTablesReadAsNeutralValues)
{
    const Theme theme;
    EXPECT_EQ (theme.colour (20), juce::Colour());
    EXPECT_EQ (theme.colour (-1), juce::Colour());
    EXPECT_EQ (theme.surfaceStyle (14), SurfaceStyle {});
    EXPECT_EQ (theme.elevation (4), Elevation {});
}

TEST (ThemeModel, ReplacingTheCurrentThemeTakesACopyAndLeavesTheSourceAlone)
{
    // `saved` is a by-value copy, so it can put the previous theme back at the end. Without the
    // restore, later tests would read the light test theme through `currentTheme()`.
    const auto saved = currentTheme();
    auto chosen = makeBuiltInDarkTheme();
    chosen.id = "test.light";
    chosen.displayName = "Test Light";
    chosen.dark = false;
    // Assigning through `operator[]` replaces an existing key, so the map still holds 20 entries,
    // as checked below.
    chosen.colours[colour::accentPrimary] = juce::Colour (0xff123456);

    replaceTheme (currentTheme(), chosen);
    EXPECT_EQ (currentTheme().id, "test.light");
    EXPECT_EQ (currentTheme().displayName, "Test Light");
    EXPECT_FALSE (currentTheme().dark);
    EXPECT_EQ (currentTheme().colour (colour::accentPrimary).getARGB(), 0xff123456u);
    // After the replacement `chosen` still has its id and all 20 colours, so `replaceTheme` copies
    // from its source and does not move it.
    EXPECT_EQ (chosen.id, "test.light");
    EXPECT_EQ (chosen.colours.size(), 20u);

    replaceTheme (currentTheme(), saved);
    // This restore check assumes the built-in theme was current when the test began.
    EXPECT_EQ (currentTheme().id, "vimbrel.dark");
}
} // namespace
