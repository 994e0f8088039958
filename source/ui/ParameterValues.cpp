#include "ui/ParameterValues.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace selvane::ui
{
float parameterValue (SelvaneAudioProcessor& processor, const juce::String& parameterId)
{
    return parameterValue (processor.getParameterTree(), parameterId);
}

float parameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return 0.0f;
    return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
}

void setChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int index)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterId));
    if (choice == nullptr || choice->choices.size() < 2)
        return;
    const auto last = choice->choices.size() - 1;
    const auto wanted = juce::jlimit (0, last, index);
    if (choice->getIndex() == wanted)
        return;
    const auto normalised = static_cast<float> (wanted) / static_cast<float> (last);
    choice->beginChangeGesture();
    choice->setValueNotifyingHost (normalised);
    choice->endChangeGesture();
}

void setParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float value)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr || ! std::isfinite (value))
        return;
    const auto& range = parameter->getNormalisableRange();
    const auto normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (value)));
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
} // namespace selvane::ui
