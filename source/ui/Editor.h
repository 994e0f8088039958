// The product's editor window.
#pragma once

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
    // No JUCE generic editor here until the product's own pages exist: it registers a processor
    // listener per parameter, and JUCE walks that list on the audio thread without its lock, so
    // closing the editor during host automation read freed memory.

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace selvane::ui
