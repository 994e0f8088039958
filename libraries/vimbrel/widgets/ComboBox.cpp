#include "vimbrel/widgets/ComboBox.h"

#include "vimbrel/theme/SurfacePainter.h"

namespace vimbrel::widgets
{
ComboBox::ComboBox() : juce::ComboBox (juce::String())
{
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

ComboBox::~ComboBox()
{
    binding.reset();
}

void ComboBox::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    binding.reset();
    if (getNumItems() == 0)
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId)))
            for (int i = 0; i < choice->choices.size(); ++i)
                addItem (choice->choices[i], i + 1);
    binding = std::make_unique<TreeComboBoxBinding> (state, parameterId, *this);
}

void ComboBox::paint (juce::Graphics& g)
{
    theme::SurfaceState s;
    s.hovered = isMouseOver (false);
    s.focused = hasKeyboardFocus (false);
    s.enabled = isEnabled();
    s.variant = theme::variant::menuChoice;
    theme::paintControlSurface (g, getLocalBounds().toFloat(), s);
}
} // namespace vimbrel::widgets
