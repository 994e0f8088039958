/*
 * Holds the built-in dark theme and the lookups every painter goes through. Two name tables map
 * role numbers to the dotted names used as JSON keys, and makeBuiltInDarkTheme fills all three
 * maps of a Theme from fixed data. Colour and surface lookups try the theme's own map first and
 * then the shared built-in instance; elevations have no fallback. currentTheme is a separate
 * mutable copy, so edits to it never reach the fallback instance.
 */
#include "vimbrel/theme/Theme.h"

namespace vimbrel::theme
{
namespace
{
// Pairs a role number with its dotted name; lookups scan a table from the start, so the first
// entry with a matching number or name wins.
struct RoleName
{
    int role;
    const char* name;
};

// The names must match the colour constants of Theme.h one for one, since JSON reading and
// migration find each role's value by these strings.
constexpr RoleName colourRoleNames[] {
    { 0, "surface.base" },       { 1, "surface.raised" },    { 2, "surface.panel" },
    { 3, "surface.overlay" },    { 4, "border.subtle" },     { 5, "border.focus" },
    { 6, "text.primary" },       { 7, "text.muted" },        { 8, "text.disabled" },
    { 9, "accent.primary" },     { 10, "accent.display" },   { 11, "accent.primaryText" },
    { 12, "accent.brand" },      { 13, "accent.secondary" }, { 14, "accent.selection" },
    { 15, "accent.modRing" },    { 16, "accent.ember" },     { 17, "accent.live" },
    { 18, "semantic.warn" },     { 19, "semantic.error" },
};

// "surface.overlay" also appears in the colour table, but each lookup searches only its own table,
// so here it names surface role 13 and there colour role 3.
constexpr RoleName surfaceRoleNames[] {
    { 0, "app.canvas" },          { 1, "rail.header" },           { 2, "rail.footer" },
    { 3, "surface.card" },        { 4, "surface.cardRaised" },    { 5, "surface.control" },
    { 6, "surface.controlActive" }, { 7, "control.value" },       { 8, "control.toggle" },
    { 9, "control.choice" },      { 10, "control.command" },      { 11, "surface.displayWell" },
    { 12, "surface.popup" },      { 13, "surface.overlay" },
};

// Packed ARGB values in colour-role order; entry i becomes colours[i], so the length is tied to
// colour::count.
constexpr juce::uint32 builtInColours[colour::count] {
    0xff030d0a, 0xff051b1e, 0xff020604, 0xff0d2a2f, 0xff487784, 0xffd7ff38, 0xfff7f5dd,
    0xff89a9ad, 0xff54676d, 0xffc8f500, 0xff9abb29, 0xff030d0a, 0xffc8f500, 0xff55b9ff,
    0xff1a2700, 0xff55b9ff, 0xffff7a19, 0xffff3c76, 0xffffb23e, 0xffff5e6b,
};

template <size_t N>
juce::String nameIn (const RoleName (&table)[N], int role)
{
    // A role with no entry, such as -1 or colour::count, yields an empty string.
    for (const auto& entry : table)
        if (entry.role == role)
            return entry.name;
    return {};
}
} // namespace

juce::String colourRoleName (ColourRole role) { return nameIn (colourRoleNames, role); }
juce::String surfaceRoleName (SurfaceRole role) { return nameIn (surfaceRoleNames, role); }

// Exact, case-sensitive match against the colour table only, so a surface name such as
// "app.canvas" yields -1.
ColourRole colourRoleFromName (const juce::String& name)
{
    for (const auto& entry : colourRoleNames)
        if (name == entry.name)
            return entry.role;
    return -1;
}

Theme makeBuiltInDarkTheme()
{
    Theme theme;
    theme.colours.clear();
    theme.elevations.clear();
    theme.surfaces.clear();

    // Fills every colour role 0..19, which is what lets Theme::colour stop after one fallback.
    for (int role = 0; role < colour::count; ++role)
        theme.colours[role] = juce::Colour (builtInColours[role]);

    // Level 0 is a zero-size shadow with a default colour and zero opacity; levels 1..3 grow in
    // blur radius, downward offset and opacity.
    theme.elevations[0] = { juce::Colour(), 0, 0, 0, 0.0f };
    theme.elevations[1] = { juce::Colours::black, 8, 0, 2, 0.18f };
    theme.elevations[2] = { juce::Colours::black, 16, 0, 6, 0.22f };
    theme.elevations[3] = { juce::Colours::black, 28, 0, 12, 0.28f };

    using namespace colour;
    // fill, border, shadow, radius, stroke, topLift, bottomShade, midPoint, highlightAlpha, recessed
    theme.surfaces[surface::appCanvas] = { surfaceBase, borderSubtle, 0, 0, 0, 0.012f, 0.02f, 0.58f, 0, false };
    theme.surfaces[surface::railHeader] = { surfaceRaised, borderSubtle, 0, 0, 0, 0.03f, 0.026f, 0.56f, 0, false };
    theme.surfaces[surface::railFooter] = { surfaceRaised, borderSubtle, 0, 0, 0, 0.018f, 0.032f, 0.42f, 0, false };
    theme.surfaces[surface::card] = { surfaceRaised, borderSubtle, 0, 8, 0, 0.045f, 0.095f, 0.5f, 0.18f, false };
    theme.surfaces[surface::cardRaised] = { surfaceRaised, borderSubtle, 1, 8, 1, 0.06f, 0.082f, 0.48f, 0.22f, false };
    theme.surfaces[surface::control] = { surfaceOverlay, borderSubtle, 0, 4, 1, 0.04f, 0.075f, 0.48f, 0.1f, false };
    theme.surfaces[surface::controlActive] = { accentSelection, borderFocus, 0, 4, 1, 0.03f, 0.045f, 0.48f, 0.2f, false };
    theme.surfaces[surface::controlValue] = { surfaceOverlay, borderSubtle, 0, 2, 1, 0.026f, 0.09f, 0.42f, 0.06f, false };
    theme.surfaces[surface::controlToggle] = { surfaceRaised, borderSubtle, 0, 4, 1, 0.05f, 0.055f, 0.52f, 0.14f, false };
    theme.surfaces[surface::controlChoice] = { surfaceOverlay, borderSubtle, 0, 2, 1, 0.018f, 0.068f, 0.46f, 0.08f, false };
    theme.surfaces[surface::controlCommand] = { surfaceRaised, borderSubtle, 0, 4, 1, 0.06f, 0.07f, 0.5f, 0.16f, false };
    // The display well is the only recessed surface, and it has no gradient lift, shade or
    // highlight.
    theme.surfaces[surface::displayWell] = { surfacePanel, borderSubtle, 0, 4, 1, 0, 0, 0.5f, 0, true };
    theme.surfaces[surface::popup] = { surfaceRaised, borderSubtle, 3, 8, 1, 0.07f, 0.07f, 0.46f, 0.24f, false };
    theme.surfaces[surface::overlay] = { surfaceOverlay, borderSubtle, 2, 8, 1, 0.05f, 0.065f, 0.5f, 0.18f, false };
    return theme;
}

const Theme& builtInDarkTheme()
{
    // Built once on first call, and C++ makes that initialisation thread-safe; nothing modifies it
    // afterwards.
    static const Theme builtIn = makeBuiltInDarkTheme();
    return builtIn;
}

juce::Colour Theme::colour (ColourRole role) const
{
    if (auto found = colours.find (role); found != colours.end())
        return found->second;
    // One level of fallback only: the built-in theme holds every role of the table.
    const auto& fallback = builtInDarkTheme().colours;
    if (auto found = fallback.find (role); found != fallback.end())
        return found->second;
    // Reached only for a role outside 0..19; the default juce::Colour is transparent black.
    return {};
}

Elevation Theme::elevation (int level) const
{
    // Unlike colours and surfaces, a missing level does not fall back: it yields a default
    // Elevation whose opacity is zero.
    if (auto found = elevations.find (level); found != elevations.end())
        return found->second;
    return {};
}

SurfaceStyle Theme::surfaceStyle (SurfaceRole role) const
{
    // Same two-step lookup as colour(); a role unknown to both maps ends in a default
    // SurfaceStyle.
    if (auto found = surfaces.find (role); found != surfaces.end())
        return found->second;
    const auto& fallback = builtInDarkTheme().surfaces;
    if (auto found = fallback.find (role); found != fallback.end())
        return found->second;
    return {};
}

Theme& currentTheme()
{
    // A separate copy of the built-in theme, so changes here leave builtInDarkTheme() and every
    // fallback lookup untouched.
    static Theme current = makeBuiltInDarkTheme();
    return current;
}

void replaceTheme (Theme& target, Theme source)
{
    // Source arrives by value and is moved in, so a temporary theme is installed without a second
    // copy.
    target = std::move (source);
}
} // namespace vimbrel::theme
