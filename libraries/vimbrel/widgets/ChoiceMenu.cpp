/*
 * Fills a pop-up menu with one item per choice of a choice parameter. Each item's action looks the
 * parameter up again and writes the chosen index as one gesture, skipping the write when nothing
 * would change. State is captured by reference, so the state tree must outlive the menu.
 */
#include "vimbrel/widgets/ChoiceMenu.h"

namespace vimbrel::apvts
{
namespace
{
juce::AudioParameterChoice* choiceParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id));
}

void choose (juce::AudioProcessorValueTreeState& state, const juce::String& id, int index)
{
    auto* parameter = choiceParameter (state, id);
    if (parameter == nullptr)
        return;
    const int count = parameter->choices.size();
    // A parameter with fewer than two choices has no index-to-value mapping here, and choosing the
    // current index writes nothing.
    if (count < 2 || index == parameter->getIndex())
        return;
    parameter->beginChangeGesture();
    // The index maps onto 0 to 1 evenly; for example, with 4 choices index 2 becomes 2/3.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, static_cast<float> (index) / static_cast<float> (count - 1)));
    parameter->endChangeGesture();
}
} // namespace

void populateChoiceMenu (juce::PopupMenu& menu, juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                         const juce::StringArray& labels)
{
    auto* parameter = choiceParameter (state, parameterId);
    if (parameter == nullptr)
        return;
    const int count = parameter->choices.size();
    // A label list of the wrong length leaves the menu unchanged rather than mixing labels and
    // choices.
    if (! labels.isEmpty() && labels.size() != count)
        return;

    const int current = parameter->getIndex();
    for (int i = 0; i < count; ++i)
    {
        juce::PopupMenu::Item item (labels.isEmpty() ? parameter->choices[i] : labels[i]);
        item.itemID = i + 1; // JUCE never triggers an item whose ID is 0
        item.isTicked = i == current;
        // The ID and index are captured by value, and the parameter is looked up again when the
        // item is chosen.
        item.action = [&state, parameterId, i] { choose (state, parameterId, i); };
        menu.addItem (std::move (item));
    }
}
} // namespace vimbrel::apvts
