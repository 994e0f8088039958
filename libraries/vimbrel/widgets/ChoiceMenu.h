// Pop-up menu items for the choices of a choice parameter.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vimbrel::apvts
{
// One item per choice (the labels, when given, replace the parameter's own texts and must match
// their count), the current choice ticked; choosing an item sets the parameter in one gesture.
// Leaves the menu unchanged for an ID that is not a choice parameter.
void populateChoiceMenu (juce::PopupMenu& menu, juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                         const juce::StringArray& labels);
} // namespace vimbrel::apvts
