// Colour roles, elevations and surface styles: the vocabulary every widget paints from.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace vimbrel::theme
{
// Colour roles, 0..19; their dotted names are the keys of theme JSON.
using ColourRole = int;

namespace colour
{
constexpr ColourRole surfaceBase = 0, surfaceRaised = 1, surfacePanel = 2, surfaceOverlay = 3,
                     borderSubtle = 4, borderFocus = 5, textPrimary = 6, textMuted = 7,
                     textDisabled = 8, accentPrimary = 9, accentDisplay = 10, accentPrimaryText = 11,
                     accentBrand = 12, accentSecondary = 13, accentSelection = 14, accentModRing = 15,
                     accentEmber = 16, accentLive = 17, semanticWarn = 18, semanticError = 19;
constexpr int count = 20;
} // namespace colour

// Surface roles, 0..13; a separate table from the colour roles (both have a "surface.overlay").
using SurfaceRole = int;

namespace surface
{
constexpr SurfaceRole appCanvas = 0, railHeader = 1, railFooter = 2, card = 3, cardRaised = 4,
                      control = 5, controlActive = 6, controlValue = 7, controlToggle = 8,
                      controlChoice = 9, controlCommand = 10, displayWell = 11, popup = 12,
                      overlay = 13;
constexpr int count = 14;
} // namespace surface

// The shadow of one elevation level.
struct Elevation
{
    juce::Colour colour;
    int radius = 0;  // softness: the painted shadow grows by radius / 4 on every side
    int offsetX = 0;
    int offsetY = 0;
    float opacity = 0.0f; // the painter scales it by 0.45

    bool operator== (const Elevation& other) const noexcept
    {
        return colour == other.colour && radius == other.radius && offsetX == other.offsetX
               && offsetY == other.offsetY && opacity == other.opacity;
    }
};

// How one surface role is painted.
struct SurfaceStyle
{
    ColourRole fill = colour::surfaceRaised;
    ColourRole border = colour::borderSubtle;
    int shadow = 0;              // elevation level 0..3, 0 = none
    float radius = 4.0f;         // corner radius, px
    float stroke = 0.0f;         // border width, px (0 = no border)
    float topLift = 0.0f;        // brighter amount at the top of the fill gradient
    float bottomShade = 0.0f;    // darker amount at the bottom
    float midPoint = 0.5f;       // where the plain fill colour sits in the gradient
    float highlightAlpha = 0.0f; // opacity of the 2 px top highlight (0 = none)
    bool recessed = false;       // a sunken well instead of a lifted surface

    bool operator== (const SurfaceStyle& other) const noexcept
    {
        return fill == other.fill && border == other.border && shadow == other.shadow
               && radius == other.radius && stroke == other.stroke && topLift == other.topLift
               && bottomShade == other.bottomShade && midPoint == other.midPoint
               && highlightAlpha == other.highlightAlpha && recessed == other.recessed;
    }
};

// A complete look: identity plus the three tables. Roles a theme lacks read from the built-in
// dark theme (colours, surfaces) or as no shadow (elevations).
struct Theme
{
    juce::String id { "vimbrel.dark" };
    juce::String displayName { "Vimbrel Dark" };
    bool dark = true;
    std::map<ColourRole, juce::Colour> colours;
    std::map<int, Elevation> elevations;
    std::map<SurfaceRole, SurfaceStyle> surfaces;

    juce::Colour colour (ColourRole role) const;
    Elevation elevation (int level) const;
    SurfaceStyle surfaceStyle (SurfaceRole role) const;

    // Contrast of two colour roles against a minimum ratio; on failure the message names both.
    bool checkContrast (ColourRole foreground, ColourRole background, float minimumRatio, juce::String& message) const;
    // Every legibility rule in turn; the message holds the first that fails.
    bool validateContrast (juce::String& message) const;
};

juce::String colourRoleName (ColourRole role);
juce::String surfaceRoleName (SurfaceRole role);
// The role of a dotted name, or -1 when no role has that exact name.
ColourRole colourRoleFromName (const juce::String& name);

Theme makeBuiltInDarkTheme();
// One immutable built-in theme shared by every fallback lookup.
const Theme& builtInDarkTheme();

// The process-wide theme all painting reads. Message thread only.
Theme& currentTheme();
// The current theme's colour for a role, as painting asks for it.
inline juce::Colour colourOf (ColourRole role) { return currentTheme().colour (role); }
void replaceTheme (Theme& target, Theme source);
} // namespace vimbrel::theme
