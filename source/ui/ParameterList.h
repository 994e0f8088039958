// Every parameter as a row of name and control: the stand-in editor until the product's pages
// exist, so the standalone can already be played and shaped.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace selvane::ui
{
class ParameterList : public juce::Component,
                      private juce::Timer
{
public:
    explicit ParameterList (const juce::Array<juce::AudioProcessorParameter*>& parameters);
    ~ParameterList() override;

    void resized() override;

    static constexpr int kRowHeight = 28;

    class Row;

private:
    // Follows the parameters by polling on the message thread. A parameter listener would be
    // called on the audio thread under host automation, and JUCE's processor-wide listener list
    // is walked there without its lock: an editor closing meanwhile would be read after it died.
    void timerCallback() override;

    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<Row>> rows;
};
} // namespace selvane::ui
