// The factory document of a preset: what the processor writes once the preset is applied, in
// the factory form (no version attribute, a pattern only where one belongs, parameters in
// layout order), and its text.
#pragma once

#include "Recipes.h"

namespace selvane::factory
{
// A preset document holding exactly these values, as input to applyPresetXml.
std::unique_ptr<juce::XmlElement> makeInputDocument (const PresetValues& preset, const std::vector<ParameterInfo>& parameters);

// Applies the preset to the processor and returns its factory document; throws when the
// processor refuses it or stores any value other than the one asked for.
std::unique_ptr<juce::XmlElement> writeFactoryDocument (SelvaneAudioProcessor& processor, const PresetValues& preset,
                                                        const std::vector<ParameterInfo>& parameters, const juce::String& name);

// The one text form of every factory file.
juce::String documentText (const juce::XmlElement& document);
} // namespace selvane::factory
