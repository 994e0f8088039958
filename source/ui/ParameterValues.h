// Reading a parameter in real units and writing one as a complete host gesture.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SelvaneAudioProcessor;

namespace selvane::ui
{
// The parameter's value in real units (no interval snapping); 0 for an unknown ID.
float parameterValue (SelvaneAudioProcessor& processor, const juce::String& parameterId);
float parameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// Makes several writes one step of the undo history: the first parameter written keeps its
// gesture open until the group ends, and the history takes gestures nested inside another as
// part of it. Every parameter still gets its own begin, set and end for the host.
class GestureGroup
{
public:
    GestureGroup() = default;
    ~GestureGroup();

    // The helpers' write of this parameter: begin and set, and the end unless the group holds it.
    void write (juce::RangedAudioParameter& parameter, float normalisedValue);

private:
    juce::RangedAudioParameter* held = nullptr;

    JUCE_DECLARE_NON_COPYABLE (GestureGroup)
};

// Selects a choice as one gesture, only when it differs from the current one; an index past the
// last selects the last. Unknown IDs, other kinds and single-choice parameters are ignored.
void setChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int index,
                     GestureGroup* group = nullptr);

// Writes a value in real units, snapped to the parameter's legal values, as one gesture, even
// when the parameter already holds it. A value that is not finite writes nothing.
void setParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float value,
                        GestureGroup* group = nullptr);
} // namespace selvane::ui
