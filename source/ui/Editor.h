// The product's editor window.
#pragma once

#include "ui/ParameterList.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SelvaneAudioProcessor;

namespace selvane::ui
{
class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (SelvaneAudioProcessor& processor);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    SelvaneAudioProcessor& processor;
    // Until the product's own pages exist, every parameter is edited here.
    ParameterList parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace selvane::ui
