// The four perform macros: name, destination parameter and depth.
#pragma once

#include <juce_core/juce_core.h>

namespace selvane
{
struct PerformMacro
{
    juce::String name;
    juce::String dest; // a parameter ID
    float depth = 0.0f;
};
} // namespace selvane
