// Keeps the palette and the widget library's current theme in step, and pushes theme colours
// into component trees after every change.
#pragma once

#include "vimbrel/theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace selvane::ui
{
// Component properties that name the palette token a colour comes from.
namespace themeProperty
{
extern const juce::Identifier label;         // "selvane.theme.label" on labels
extern const juce::Identifier editorBg;      // "selvane.theme.editor.bg" on text editors
extern const juce::Identifier editorOutline; // "selvane.theme.editor.outline"
extern const juce::Identifier editorFocus;   // "selvane.theme.editor.focus"
extern const juce::Identifier editorText;    // "selvane.theme.editor.text"
} // namespace themeProperty

// Makes the palette the library's current theme: the library's built-in dark theme with its 20
// colour roles taken from the palette. It is marked dark only when the ground is a dark colour,
// so light palettes do not get the dark wells' shading.
void installPaletteTheme();
// Sets the 34 base tokens from a library theme; the derived control tokens are left alone.
void syncPaletteFromRoles (const vimbrel::theme::Theme& theme);
// syncPaletteFromRoles, then the theme becomes the library's current theme.
void setCurrentTheme (vimbrel::theme::Theme&& theme);

// Whether a ground colour contrasts more with white text than with black.
bool isDarkGround (juce::Colour ground);

// A colour (an accent, a source's hue) to write text in on this ground: the colour itself when it
// holds the ratio there, else moved toward white or black, whichever the ground wants, just far
// enough. Opaque.
juce::Colour legibleOn (juce::Colour text, juce::Colour ground, float minimumRatio = 4.5f);

// Sets one colour id of a component from the token named by one of its properties; a missing or
// empty property leaves the colour as it is.
void applyTokenColourProperty (juce::Component&, const juce::Identifier& property, int colourId);
// Theme colours of one component (labels, text editors, section frames); others are left alone.
void applyThemeToComponent (juce::Component&);
// The root and its whole subtree, depth first, in child order.
void applyThemeToTree (juce::Component& root);

// Whether the appearance mode uses a dark palette: "dark" yes, "light" no, anything else as the
// desktop's dark mode says.
bool appearanceIsDark (const juce::String& mode);
// The desktop's dark-mode setting, through a query that tests may replace (empty restores JUCE's).
bool systemDarkModeActive();
void setSystemDarkModeQuery (std::function<bool()> query);
} // namespace selvane::ui
