// Painters that turn surface roles and control states of the current theme into pixels.
#pragma once

#include "vimbrel/theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::theme
{
// The kind of control a surface belongs to; also the component property "selvane.surfaceVariant".
using SurfaceVariant = int;

namespace variant
{
constexpr SurfaceVariant command = 0, destructiveCommand = 1, iconCommand = 2, choice = 3, menuChoice = 4,
                         stepper = 5, toggle = 6, textInput = 7, valueInput = 8, scrubValue = 9, readout = 10,
                         value = 11, icon = 12, waveCell = 13, statusChip = 14, row = 15, macro = 16, plot = 17;
constexpr int count = 18;
} // namespace variant

// Which interaction flags are set on a control, and what kind of control it is.
struct SurfaceState
{
    bool hovered = false;
    bool pressed = false;
    bool selected = false;
    bool on = false;
    bool focused = false;
    bool enabled = true;
    bool dimmed = false;
    bool inactive = false;
    bool caution = false;
    bool live = false;
    bool modulated = false;
    bool draggable = false;
    bool dragging = false;
    bool dropCandidate = false;
    bool dropHover = false;
    bool invalid = false;
    bool learning = false;
    bool engaged = false; // the product sets it on one thing only: the loaded preset's browser row
    bool error = false;
    bool warning = false;
    SurfaceVariant variant = variant::command;

    bool isActive() const noexcept { return on || selected || learning || engaged; }
};

// The one visual state that wins among the flags.
using SurfaceStateKind = int;

namespace state
{
constexpr SurfaceStateKind idle = 0, hovered = 1, pressed = 2, focused = 3, selected = 4, on = 5, disabled = 6,
                           dimmed = 7, inactive = 9, caution = 10, warning = 12, error = 13, live = 14,
                           dragging = 15, dropCandidate = 16, dropHover = 17, invalid = 18, learning = 19,
                           engaged = 20, modulated = 21;
} // namespace state

// The per-variant tokens of a control surface.
struct ControlSurfaceStyle
{
    SurfaceRole surface;
    SurfaceRole activeSurface;
    ColourRole border;
    ColourRole mark;      // colour of the active bar
    ColourRole text;
    ColourRole textMuted;
    float radius;
    bool markInset;       // the active bar sits 1 px inside the edges
};

void paintSurface (juce::Graphics&, const juce::Rectangle<float>& bounds, SurfaceRole role,
                   float radiusOverride = -1.0f, float strokeOverride = -1.0f);
void paintFilledSurface (juce::Graphics&, const juce::Rectangle<float>& bounds, ColourRole fill, float radius,
                         ColourRole border, float stroke);
void paintElevation (juce::Graphics&, const juce::Rectangle<float>& bounds, int level, float cornerRadius);
void paintControlSurface (juce::Graphics&, const juce::Rectangle<float>& bounds, const SurfaceState&);

SurfaceStateKind resolveSurfaceState (const SurfaceState&);
ControlSurfaceStyle surfaceStyleFor (SurfaceVariant);

// The variant named by the component's "selvane.surfaceVariant" property, else the fallback.
SurfaceVariant surfaceVariantOf (const juce::Component&, SurfaceVariant fallback);
// True when "vimbrel.compactChoice" is true, else the value of "selvane.compactChoice".
bool isCompactChoice (const juce::Component&);
} // namespace vimbrel::theme

namespace vimbrel::widgets
{
void paintSurfaceRect (juce::Graphics&, const juce::Rectangle<int>& bounds, theme::SurfaceRole role,
                       float radiusOverride = -1.0f, float strokeOverride = -1.0f);
} // namespace vimbrel::widgets
