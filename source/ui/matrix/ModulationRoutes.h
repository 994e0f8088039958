// The modulation matrix as the editor sees it: its routes live only in processor parameters, and
// these functions find, make, remove and count them. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class SelvaneAudioProcessor;

namespace selvane::ui::matrix
{
constexpr int kSlots = 8, kTargetsPerSlot = 8, kMacros = 4, kTargetsPerMacro = 8;
// The depth a new route starts with, and the magnitude at or below which a depth counts as none.
constexpr float kNewRouteDepth = 0.35f, kSilentDepth = 0.001f;

juce::String sourceParamId (int slot);
juce::String targetDestParamId (int slot, int target);
juce::String targetDepthParamId (int slot, int target);
juce::String macroDestParamId (int macro, int target);
juce::String macroDepthParamId (int macro, int target);

// The matrix and macro-target parameters of one tree, looked up once by ID. A reader that keeps
// one (the editor's poll) pays for the lookups once; the functions below also take a processor
// or a tree directly and look the parameters up for that call.
class MatrixParameters
{
public:
    MatrixParameters (juce::AudioProcessorValueTreeState& tree);
    MatrixParameters (SelvaneAudioProcessor& processor);

    juce::AudioProcessorValueTreeState& getTree() const noexcept { return tree; }

    // Choice indices, rounded; -1 for a slot, target or macro out of range, or a parameter that is
    // missing or not a choice, so that it never reads as "off" or "free".
    int sourceIndex (int slot) const noexcept;
    int destinationIndex (int slot, int target) const noexcept;
    int macroDestinationIndex (int macro, int target) const noexcept;
    // Depths in real units (-1..1); 0 when the parameter is missing.
    float depth (int slot, int target) const noexcept;
    float macroDepth (int macro, int target) const noexcept;

private:
    juce::AudioProcessorValueTreeState& tree;
    std::array<juce::AudioParameterChoice*, kSlots> sources {};
    std::array<std::array<juce::AudioParameterChoice*, kTargetsPerSlot>, kSlots> destinations {};
    std::array<std::array<juce::RangedAudioParameter*, kTargetsPerSlot>, kSlots> depths {};
    std::array<std::array<juce::AudioParameterChoice*, kTargetsPerMacro>, kMacros> macroDestinations {};
    std::array<std::array<juce::RangedAudioParameter*, kTargetsPerMacro>, kMacros> macroDepths {};
};

// Queries: 0 when nothing matches; slots and targets are searched in ascending order.
// The first target of the slot whose destination is exactly "off".
int firstFreeTarget (const MatrixParameters&, int slot);
// The first used slot (any source) with a target holding the destination.
int findSlotForDestination (const MatrixParameters&, int destination);
// The first target of the slot holding the destination, whatever the slot's source.
int findTargetForDestination (const MatrixParameters&, int slot, int destination);
// The first slot with this source and a target holding the destination.
int findRouteSlot (const MatrixParameters&, int source, int destination);
// The depth parameter of the first route to the destination, or null.
juce::RangedAudioParameter* depthParameterForDestination (const MatrixParameters&, int destination);

// Routes the source (1..16) to the destination (1..58): an existing route keeps its depth unless
// that depth is silent, else the first slot using the source with a free target takes it, else the
// first unused slot. False, writing nothing, when no slot can take it. One call is one undo step.
bool assignRoute (const MatrixParameters&, int source, int destination);
// Why a control cannot take a route from the source right now, for the player: the source already
// modulates it at a depth, or no slot can take it. Empty when assignRoute would make or revive the
// route. Destinations are named by card and caption.
juce::String routeRefusal (const MatrixParameters&, int source, int destination);
// routeRefusal first: when there is a reason, nothing is written and the reason is returned; else
// the route is assigned and the result is empty.
juce::String makeRoute (const MatrixParameters&, int source, int destination);
// Turns off every target holding the destination and zeroes its depth; sources, modes and curves
// stay. One call is one undo step.
void removeModulationTo (const MatrixParameters&, int destination);
// Used slots with at least one target that has a destination and a depth above the silent one.
int countActiveRoutes (const MatrixParameters&);
} // namespace selvane::ui::matrix
