// Routing a source from its chip: the assignment menu listing every registered destination, and
// routing mode, in which dragging a knob sets the depth of the route from the source to it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::matrix
{
class ModulationTargetRegistry;

struct DestinationChoice
{
    int destination = 0;
    juce::String label;
};

// Live knobs with a destination, then live scrub fields, each destination once, named by card and
// caption ("OSC 1 · A").
std::vector<DestinationChoice> collectDestinations (ModulationTargetRegistry&);

// Menu item of routing mode; the destinations follow from 200.
constexpr int kRoutingModeItem = 199, kFirstDestinationItem = 200;

// The menu "Assign <label>": routing mode for a known source, then one item per destination.
// Empty (no items) when no destination is registered.
juce::PopupMenu buildSourceAssignmentMenu (const std::vector<DestinationChoice>&, int sourceIndex, const juce::String& label);
// What choosing an item does: routing mode or a route to the destination.
void applySourceAssignment (SelvaneAudioProcessor&, int sourceIndex, const std::vector<DestinationChoice>&, int result);
// Opens the menu at the chip, asynchronously; a result arriving after the chip is gone does nothing.
void showSourceAssignmentMenu (juce::Component& chip, juce::AudioProcessorValueTreeState&, const juce::String& sourceId,
                               const juce::String& label);

// The depth parameter of the slot's first target holding the destination, or null.
juce::RangedAudioParameter* routingSlotDepthParameter (SelvaneAudioProcessor&, int slot, int destination);

// Puts every registered knob of the processor's editor into routing mode for the source; a
// source of 0 or below leaves it.
void enterRoutingMode (SelvaneAudioProcessor&, int source);
void exitRoutingMode (SelvaneAudioProcessor&);
} // namespace selvane::ui::matrix
