// The library's one keyboard-focus outline.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
using FocusRingShape = int;

namespace focus_ring
{
constexpr FocusRingShape rounded = 0; // rounded rectangle with the given corner radius
constexpr FocusRingShape rectangle = 1;
constexpr FocusRingShape pill = 2; // corner radius half the ring's height
} // namespace focus_ring

// A 2 px border.focus ring just inside the bounds; nothing for an unknown shape or a ring
// with no room.
void drawFocusRing (juce::Graphics&, const juce::Rectangle<float>& bounds, FocusRingShape, float cornerRadius);
// The same, only while the component itself has keyboard focus (a focused child does not count).
void drawFocusRingIfFocused (juce::Graphics&, const juce::Rectangle<float>& bounds, const juce::Component&,
                             FocusRingShape, float cornerRadius);
} // namespace vimbrel::widgets
