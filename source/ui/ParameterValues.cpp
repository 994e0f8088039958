// Parameter reads in real units, and writes wrapped in begin and end so a host records one gesture.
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
    // An unknown ID reads as 0.
    if (parameter == nullptr)
        return 0.0f;
    // The normalised value is clamped before conversion, so even an out-of-range value maps inside
    // the range.
    return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
}

GestureGroup::~GestureGroup()
{
    // Closes the gesture held open by the first write, so a group must not outlive the parameter
    // it holds.
    if (held != nullptr)
        held->endChangeGesture();
}

void GestureGroup::write (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    // If the held parameter is written again, that write opens and closes a nested gesture inside
    // the one still held.
    if (held == nullptr)
        held = &parameter;
    else
        parameter.endChangeGesture();
}

namespace
{
void writeGesture (juce::RangedAudioParameter& parameter, float normalisedValue, GestureGroup* group)
{
    if (group != nullptr)
    {
        group->write (parameter, normalisedValue);
        return;
    }
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace

void setChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int index, GestureGroup* group)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterId));
    // A choice with fewer than two entries is refused, because last would then be 0 and the
    // division below would divide by zero.
    if (choice == nullptr || choice->choices.size() < 2)
        return;
    const auto last = choice->choices.size() - 1;
    const auto wanted = juce::jlimit (0, last, index);
    if (choice->getIndex() == wanted)
        return;
    // With five choices, index 2 gives 2/4 = 0.5, and index 7 is clamped to 4, giving 1.0.
    const auto normalised = static_cast<float> (wanted) / static_cast<float> (last);
    writeGesture (*choice, normalised, group);
}

void setParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, float value, GestureGroup* group)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr || ! std::isfinite (value))
        return;
    const auto& range = parameter->getNormalisableRange();
    // The value is snapped to a legal value before normalising, then clamped to 0..1, so an
    // out-of-range value writes the nearest end.
    const auto normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (value)));
    writeGesture (*parameter, normalised, group);
}
} // namespace selvane::ui
