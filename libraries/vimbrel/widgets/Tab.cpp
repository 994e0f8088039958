/*
 * A tab is a PrimaryButton whose click flips its toggle state. Painting first draws the shared
 * control surface, built from the button's hover, press, toggle, focus and enabled state, and then
 * draws the label on top. Style 1 picks the destructive surface variant, and when hovered or
 * pressed it colours the label with the error colour. textArea and textFont work together: the
 * font shrinks to fit the width of the area.
 */
#include "vimbrel/widgets/Tab.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"

namespace vimbrel::widgets
{
Tab::Tab (juce::String buttonText) : PrimaryButton (buttonText)
{
    setClickingTogglesState (true);
    setSize (96, 44);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (buttonText);
}

Tab::~Tab() = default;

void Tab::setStyle (int newStyle)
{
    // An unchanged style returns early and skips the repaint.
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void Tab::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    theme::SurfaceState s;
    s.hovered = highlighted;
    s.pressed = down;
    s.selected = getToggleState();
    s.focused = hasKeyboardFocus (false);
    s.enabled = isEnabled();
    s.variant = style == 1 ? theme::variant::destructiveCommand : theme::variant::toggle;
    theme::paintControlSurface (g, getLocalBounds().toFloat(), s);

    using namespace theme::colour;
    const auto& theme = theme::currentTheme();
    // Disabled is checked first, so a disabled destructive tab keeps the disabled colour even when
    // hovered. Destructive hover comes next, then selection.
    const auto colour = ! isEnabled()                          ? theme.colour (textDisabled)
                        : style == 1 && (highlighted || down) ? theme.colour (semanticError)
                        : getToggleState()                     ? theme.colour (textPrimary)
                                                               : theme.colour (textMuted);
    const auto area = textArea();
    g.setColour (colour);
    g.setFont (textFont());
    // Drawn on one line with a minimum horizontal scale of 1, so the text is never squeezed; the
    // fitting is left to textFont.
    g.drawFittedText (getButtonText(), area, juce::Justification::centred, 1, 1.0f);
}

juce::Rectangle<int> Tab::textArea() const
{
    // The side inset is at most 3 px and shrinks on narrow tabs: width 16 gives 2 px (16 / 8),
    // while width 96 gives 3.
    return getLocalBounds().reduced (juce::jmin (kTextInset, getWidth() / 8), 0);
}

juce::Font Tab::textFont() const
{
    // A label wider than its room steps down in size rather than being squeezed against the edges.
    return theme::fontFitting (theme::text::button, getButtonText(), static_cast<float> (textArea().getWidth()), kSmallestTextHeight);
}
} // namespace vimbrel::widgets
