// The four perform macros: display name, destination parameter and depth.
#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <cmath>

namespace selvane
{
// In a document, dest and depth repeat the macro's first target (its parameters), for readers of
// the file such as the preset browser; reading a document takes only the name from them.
struct PerformMacro
{
    juce::String name;
    juce::String dest; // a parameter ID
    float depth = 0.0f;
};

inline constexpr int kNumPerformMacros = 4;
inline constexpr int kMacroTargetsPerMacro = 8;

// The table every state or preset read starts from.
inline std::array<PerformMacro, kNumPerformMacros> defaultPerformMacros()
{
    return { { { "GROW", "drive", 0.35f },
               { "MOTION", "oscDrift", 0.4f },
               { "WEIGHT", "filterCutoff", -0.4f },
               { "AIR", "noiseLevel", 0.55f } } };
}

// A depth from outside (state, preset) made legal: -1..1, and the fallback when not a number.
inline float sanitiseMacroDepth (float depth, float fallback) noexcept
{
    if (! std::isfinite (depth))
        return std::isfinite (fallback) ? juce::jlimit (-1.0f, 1.0f, fallback) : 0.0f;
    return juce::jlimit (-1.0f, 1.0f, depth);
}

// One of a macro's eight targets, as the perform page shows it.
struct MacroTarget
{
    int slot = 0;             // 1..8, 0 for a bad request
    int destinationIndex = 0; // choice index of the target's destination; 0 = off
    juce::String destinationName;
    float depth = 0.0f;
    bool assigned = false;
};
} // namespace selvane
