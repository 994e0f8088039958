// A combo box painted as a menu-choice surface, optionally bound to a parameter.
#pragma once

#include "vimbrel/widgets/TreeBindings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vimbrel::widgets
{
class ComboBox : public juce::ComboBox
{
public:
    ComboBox();
    ~ComboBox() override;

    // Binds the box to the parameter, replacing any earlier binding. An empty box is first
    // filled from a choice parameter (ids from 1), so it shows the current choice at once.
    void attach (juce::AudioProcessorValueTreeState&, const juce::String& parameterId);

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<TreeComboBoxBinding> binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBox)
};
} // namespace vimbrel::widgets
