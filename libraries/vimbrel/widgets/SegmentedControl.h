// Every entry of a choice parameter as a row of radio cells; a click writes the parameter.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vimbrel::widgets
{
class SegmentCell : public juce::Button
{
public:
    explicit SegmentCell (juce::String text);
    // The upper-cased text in the overline font plus 24 px, at least 44.
    int getPreferredWidth() const;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class SegmentedControl : public juce::Component
{
public:
    // One cell per label; cells beyond the parameter's choices are disabled.
    SegmentedControl (juce::AudioParameterChoice&, juce::StringArray labels);
    ~SegmentedControl() override;

    // Called after a click changed the parameter (not for host changes).
    std::function<void (int index)> onChange;

    // Valid for 0 .. number of labels - 1.
    SegmentCell& getCell (int index) { return *cells[static_cast<size_t> (index)]; }
    int getNumCells() const noexcept { return static_cast<int> (cells.size()); }
    int getRadioGroup() const noexcept { return radioGroup; }
    // Refreshes that followed host changes, for tests.
    int getRefreshCount() const noexcept { return refreshCount; }

    void resized() override;

private:
    // Follows the parameter from any thread: the changing thread only raises a flag and triggers
    // the one pre-allocated update; the refresh runs on the message thread, never after the
    // control is gone (this listener is its first member to go).
    class ParamListener : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
    {
    public:
        ParamListener (juce::AudioProcessorParameter&, std::function<void()> refresh);
        ~ParamListener() override;

    private:
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}
        void handleAsyncUpdate() override;

        juce::AudioProcessorParameter& parameter;
        std::function<void()> refresh;
        std::atomic<bool> dirty { false };
    };

    void cellClicked (int index);
    void syncFromParameter();

    juce::AudioParameterChoice& parameter;
    std::vector<std::unique_ptr<SegmentCell>> cells;
    std::vector<int> preferredWidths;
    int radioGroup;
    int refreshCount = 0;
    std::unique_ptr<ParamListener> listener; // last member: destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
} // namespace vimbrel::widgets
