// An icon as something that paints itself into a rectangle in a colour.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vimbrel::widgets
{
using IconPainter = std::function<void (juce::Graphics&, const juce::Rectangle<float>&, juce::Colour)>;
} // namespace vimbrel::widgets
