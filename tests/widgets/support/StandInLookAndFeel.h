// Stands in for the editor's look-and-feel in the widget tests and the gallery: draws a combo box
// as a control surface with an arrow area (20 px compact, 30 px otherwise), a divider and a
// chevron, and themes the pop-up menu. The editor's own look-and-feel replaces it in the product.
#pragma once

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::test
{
class StandInLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The colours are copied from the theme that is current at construction, so a later theme
    // change does not reach them. drawComboBox instead reads currentTheme() on every paint.
    StandInLookAndFeel()
    {
        const auto& t = theme::currentTheme();
        using namespace theme::colour;
        setColour (juce::ComboBox::textColourId, t.colour (textPrimary));
        setColour (juce::PopupMenu::backgroundColourId, t.colour (surfaceOverlay));
        setColour (juce::PopupMenu::textColourId, t.colour (textPrimary));
        setColour (juce::PopupMenu::highlightedBackgroundColourId, t.colour (accentSelection));
        setColour (juce::PopupMenu::highlightedTextColourId, t.colour (textPrimary));
    }

    // Both painting and text layout use this width, which keeps the label clear of the arrow area.
    static int arrowWidthFor (const juce::Component& box) { return theme::isCompactChoice (box) ? 20 : 30; }

    // The four unnamed ints are the button's position and size; the arrow area is derived from the
    // box's width instead.
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box) override
    {
        theme::SurfaceState s;
        s.hovered = box.isMouseOver (true);
        s.pressed = isButtonDown;
        s.focused = box.hasKeyboardFocus (true);
        s.enabled = box.isEnabled();
        s.variant = theme::surfaceVariantOf (box, theme::variant::choice);
        // The control surface fills the whole box, so the divider and chevron are painted over it.
        const juce::Rectangle<float> bounds (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
        theme::paintControlSurface (g, bounds, s);

        const auto& t = theme::currentTheme();
        // A disabled box keeps the surface's own state but dims the divider and chevron to 40 %.
        const float alpha = box.isEnabled() ? 1.0f : 0.4f;
        const int arrow = arrowWidthFor (box);
        const float divider = static_cast<float> (width - arrow);
        g.setColour (t.colour (theme::colour::borderSubtle).withMultipliedAlpha (alpha));
        // A 1 px line at the arrow area's left edge, inset 6 px at top and bottom. A 24 px box
        // gets a 12 px line; jmax keeps the height at 0 for boxes under 12 px tall.
        g.fillRect (divider, 6.0f, 1.0f, juce::jmax (0.0f, static_cast<float> (height) - 12.0f));

        // The chevron sits near the middle of the arrow area. For a 120 px normal box the divider
        // is at x 90 and the chevron centre at 105; a compact box puts it 9 px from the right
        // edge.
        const float cx = static_cast<float> (width) - (theme::isCompactChoice (box) ? 9.0f : 15.0f);
        const float cy = static_cast<float> (height) * 0.5f;
        juce::Path chevron;
        // A V 8 px wide and 4 px tall whose point lies 2 px below the vertical centre.
        chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
        chevron.lineTo (cx, cy + 2.0f);
        chevron.lineTo (cx + 4.0f, cy - 2.0f);
        g.setColour (t.colour (theme::colour::textMuted).withMultipliedAlpha (alpha));
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Font getComboBoxFont (juce::ComboBox&) override { return theme::fontFor (theme::text::value); }
    juce::Font getPopupMenuFont() override { return theme::fontFor (theme::text::body); }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        // The label spans from x 1 to just before the divider, with a 1 px inset at top and
        // bottom. A 120 × 24 normal box gives it 89 × 22 px; jmax stops tiny boxes from getting a
        // negative size.
        label.setBounds (1, 1, juce::jmax (0, box.getWidth() - arrowWidthFor (box) - 1), juce::jmax (0, box.getHeight() - 2));
        label.setFont (getComboBoxFont (box));
    }
};
} // namespace vimbrel::test
