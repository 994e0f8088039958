// Turns a card's knob or scrub field into a modulation destination: registers it and installs
// the hooks through which the user drops sources on it, reads and edits its route, removes it,
// learns a MIDI controller for it and jumps to the Matrix page.
#pragma once

#include "vimbrel/widgets/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class SelvaneAudioProcessor;

namespace vimbrel::widgets
{
class ScrubField;
}

namespace selvane::ui::matrix
{
class MatrixParameters;

// Destinations a control can stand for; anything else is refused at wiring.
constexpr int kFirstDestination = 1, kLastDestination = 58;
constexpr bool isWirableDestination (int d) noexcept { return d >= kFirstDestination && d <= kLastDestination; }
// Sources a control accepts by drop and in "Modulate from": all sixteen, velocity .. macro 4.
constexpr int kLastControlSource = 16;

// Wiring again replaces the entry and every hook; an invalid destination leaves the control
// unmodulatable, with no live entry and no hook.
void wireKnob (vimbrel::widgets::Knob&, SelvaneAudioProcessor&, const juce::String& parameterId, int destination);
void wireScrubField (vimbrel::widgets::ScrubField&, SelvaneAudioProcessor&, const juce::String& parameterId, int destination);

// The first route from a control source (1..16) to the destination: its slot and target, or 0s.
struct NamedRoute
{
    int slot = 0, target = 0, source = 0;
};
NamedRoute summaryRoute (const MatrixParameters&, int destination);
// Every route from a control source to the destination, in slot and target order.
std::vector<NamedRoute> controlRoutes (const MatrixParameters&, int destination);

// "Modulating: LFO 1 · -40%, Velocity · +35%" with each depth signed as stored, empty when no
// control source routes there.
juce::String modulationTooltip (const MatrixParameters&, int destination);
juce::String modulationTooltip (SelvaneAudioProcessor&, int destination);
// One overlay per slot routing there (its depth, signed), then one per macro target (depth x macro
// value, signed).
std::vector<vimbrel::widgets::Knob::ModulationOverlay> modulationOverlays (const MatrixParameters&, SelvaneAudioProcessor&, int destination);
std::vector<vimbrel::widgets::Knob::ModulationOverlay> modulationOverlays (SelvaneAudioProcessor&, int destination);
// The colour of the source of the first slot routing there; transparent when none does.
juce::Colour destinationColour (const MatrixParameters&, int destination);
juce::Colour destinationColour (SelvaneAudioProcessor&, int destination);
} // namespace selvane::ui::matrix
