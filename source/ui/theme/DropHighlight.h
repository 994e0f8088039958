// The glow frame the editor draws over a place a modulation source can be dropped on.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace selvane::ui
{
// Paints the frame over `bounds`: a soft fill grown by 2 px, an outline and a short bar along the
// top. Active (a source is over it) paints stronger than inactive (a drag is in progress
// elsewhere). The colour is semantic.error when `error`, else `colour`, or accent.modRing when
// `colour` is transparent; each layer sets its own alpha.
void paintDropHighlight (juce::Graphics& g,
                         const juce::Rectangle<float>& bounds,
                         juce::Colour colour,
                         bool active,
                         bool error,
                         float cornerRadius);
} // namespace selvane::ui
