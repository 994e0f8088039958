// Reading a parameter in real units and writing one as a complete host gesture.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SelvaneAudioProcessor;

namespace selvane::ui
{
// The parameter's value in real units (no interval snapping); 0 for an unknown ID.
float parameterValue (SelvaneAudioProcessor& processor, const juce::String& parameterId);
float parameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// Selects a choice as one gesture, only when it differs from the current one; an index past the
// last selects the last. Unknown IDs, other kinds and single-choice parameters are ignored.
void setChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int index);

// Writes a value in real units, snapped to the parameter's legal values, as one gesture, even
// when the parameter already holds it. A value that is not finite writes nothing.
void setParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float value);
} // namespace selvane::ui
