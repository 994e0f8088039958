// How a section that is off looks, the same wherever a section can be off: its controls lose their
// colour (arcs, accents and displays turn grey at their own lightness, so text keeps its contrast)
// and dim a little, its header row carries a hatched band, and its badge names the state.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets::off_look
{
// The alpha of an off section's controls and title: its labels keep 3:1 on the card.
constexpr float alpha = 0.78f;
// The header band's height from the card's top: the title row and its margins.
constexpr int bandHeight = 38;

// Greys the component and its children (or gives them back their colours) and sets its alpha.
void setMuted (juce::Component&, bool muted);
bool isMuted (const juce::Component&) noexcept;

// A colour without its hue, at the same relative luminance (so the same contrast to any other).
juce::Colour greyed (juce::Colour) noexcept;

// The badge naming the state ("BYPASSED", "OFF"): primary text in an outlined pill, as wide as
// the text needs (badgeWidth), at the left or right of the area.
int badgeWidth (const juce::String& text);
void paintBadge (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, bool atRight);

// The hatched band behind an off section's header row, inside a card of the given bounds and
// corner radius.
void paintBand (juce::Graphics&, juce::Rectangle<int> card, float cornerRadius);
} // namespace vimbrel::widgets::off_look
