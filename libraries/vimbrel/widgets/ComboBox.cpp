/*
 * A JUCE combo box that paints a menu-choice surface with a chevron and can be bound to a
 * parameter. attach replaces any earlier binding and first fills an empty box from a choice
 * parameter. paint draws the themed surface from the hover, focus and enabled state; the chevron
 * is skipped when the box is too small to hold it.
 */
#include "vimbrel/widgets/ComboBox.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"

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
    // The earlier binding is released first, so the box holds at most one at a time.
    binding.reset();
    // Only an empty box is filled; items that are already present are kept as they are.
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

    // A chevron at the right end says the box opens a menu; without it the box reads as a label.
    if (getWidth() < 40 || getHeight() < 12)
        return;
    const auto b = getLocalBounds().toFloat();
    // The chevron is centred 15px from the right edge and is 8px wide and 4px tall.
    const float cx = b.getRight() - 15.0f, cy = b.getCentreY();
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (theme::colourOf (isEnabled() ? theme::colour::textMuted : theme::colour::textDisabled));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace vimbrel::widgets
