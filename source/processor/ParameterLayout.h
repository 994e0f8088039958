// The 361 parameters of the processor, in layout order.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace selvane
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// Appends the attack, decay, sustain and release parameters of one envelope group.
void makeAdsrParameters (ParameterList& params,
                         const juce::String& idPrefix,
                         const juce::String& namePrefix,
                         float attack, float decay, float sustain, float release);

// A range whose geometric mean sits at the middle of the control's travel.
juce::NormalisableRange<float> geometricRange (float start, float end);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

inline constexpr int kNumParameters = 361;
} // namespace selvane
