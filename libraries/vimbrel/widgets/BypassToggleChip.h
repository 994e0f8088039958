// The round power-style toggle bound to a section's on/off parameter.
#pragma once

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vimbrel::widgets
{
// (juce::Button is already a settable tooltip client.)
class BypassToggleChip : public PrimaryButton
{
public:
    // On when the parameter is at 0.5 or more, or when no parameter has the ID.
    BypassToggleChip (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& title,
                      const juce::String& helpText);
    ~BypassToggleChip() override;

    // Called after the parameter changed the chip's state (not for the chip's own click).
    std::function<void (bool on)> onStateChange;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void writeParameter();
    void followParameter();

    juce::AudioProcessorValueTreeState* state;
    juce::String parameterId;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<AsyncParamListener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassToggleChip)
};
} // namespace vimbrel::widgets
