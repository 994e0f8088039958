// What an opaque component shows where it is not drawing: the paint of its ancestors behind it.
// A component that repaints often (an animation) and is not opaque makes every ancestor under it
// paint again on each frame; opaque, with this backdrop in its own picture, only it repaints.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace selvane::ui::widgets
{
// Paints the ancestors of `component`, from the top-level (or the nearest opaque ancestor) down
// to its parent, into `g` in the component's own coordinates. Their children are not painted:
// siblings are expected not to lie under the component.
void paintBackdrop (juce::Component& component, juce::Graphics& g);

// Changes whenever the backdrop could look different: the theme and palette, the component's
// place in each ancestor, the ancestors' sizes, and the colours and shapes of framing ancestors.
uint64_t backdropFingerprint (juce::Component& component);
} // namespace selvane::ui::widgets
