#include "vimbrel/widgets/FocusRing.h"

#include "vimbrel/theme/Theme.h"

namespace vimbrel::widgets
{
void drawFocusRing (juce::Graphics& g, const juce::Rectangle<float>& bounds, FocusRingShape shape, float cornerRadius)
{
    const juce::Rectangle<float> ring (bounds.getX() + 1.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f),
                                       juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    if (ring.getWidth() <= 0.0f || ring.getHeight() <= 0.0f)
        return;

    constexpr float thickness = 2.0f;
    g.setColour (theme::currentTheme().colour (theme::colour::borderFocus));
    switch (shape)
    {
        case focus_ring::rounded: g.drawRoundedRectangle (ring, cornerRadius, thickness); break;
        case focus_ring::rectangle: g.drawRoundedRectangle (ring, 0.0f, thickness); break; // centred like the others
        case focus_ring::pill: g.drawRoundedRectangle (ring, ring.getHeight() * 0.5f, thickness); break;
        default: break;
    }
}

void drawFocusRingIfFocused (juce::Graphics& g, const juce::Rectangle<float>& bounds, const juce::Component& component,
                             FocusRingShape shape, float cornerRadius)
{
    if (component.hasKeyboardFocus (false))
        drawFocusRing (g, bounds, shape, cornerRadius);
}
} // namespace vimbrel::widgets
