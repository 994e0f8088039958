// Binds a slider, a button or a combo box to a parameter of a tree, as JUCE's attachments do,
// except that the parameter side never posts a message: its changes reach the control through a
// ParameterBinding (at once on the message thread, by the shared delivery timer from any other).
// Every user edit reaches the host as one gesture; values that would not change the parameter
// are skipped. A binding for an ID that no parameter has does nothing.
#pragma once

#include "vimbrel/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vimbrel::widgets
{
// Range, value and double-click default from the parameter; a gesture per drag that moves the
// value, and one for every other change (typed value, key, reset).
class TreeSliderBinding : private juce::Slider::Listener
{
public:
    TreeSliderBinding (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, juce::Slider&);
    ~TreeSliderBinding() override;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    const juce::String& getParameterId() const noexcept { return parameterId; }

private:
    void follow();
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    juce::String parameterId;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<ParameterBinding> binding;
    bool ignoreCallbacks = false;
    bool dragActive = false;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE (TreeSliderBinding)
};

// A toggle's state: on from 0.5; a click writes 1 or 0.
class TreeButtonBinding : private juce::Button::Listener
{
public:
    TreeButtonBinding (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, juce::Button&);
    ~TreeButtonBinding() override;

private:
    void follow();
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<ParameterBinding> binding;

    JUCE_DECLARE_NON_COPYABLE (TreeButtonBinding)
};

// The selected item index is the parameter's index (a choice parameter), or its normalised value
// spread over the items (anything else), as JUCE's combo-box attachment maps it.
class TreeComboBoxBinding : private juce::ComboBox::Listener
{
public:
    TreeComboBoxBinding (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, juce::ComboBox&);
    ~TreeComboBoxBinding() override;

    // Shows the parameter's current value (after the box's items changed).
    void follow();

private:
    int indexOfParameter() const;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<ParameterBinding> binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (TreeComboBoxBinding)
};

} // namespace vimbrel::widgets
