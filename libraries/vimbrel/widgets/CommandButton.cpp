/*
 * Provides the colour, text measuring and width helpers for buttons, plus text command buttons and
 * icon-only buttons. Both button classes paint a themed surface built from their hover, press,
 * toggle, focus and enabled state. They then draw their content in commandContentColour. A
 * CommandButton with an icon uses layoutIcon to centre the icon and text together in the padded
 * area.
 */
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/FocusRing.h"

#include "vimbrel/theme/Typography.h"

#include <cmath>
#include <limits>

namespace vimbrel::widgets
{
namespace
{
theme::SurfaceState surfaceStateOf (const juce::Button& button, bool highlighted, bool down, theme::SurfaceVariant kind)
{
    theme::SurfaceState s;
    s.hovered = highlighted;
    s.pressed = down;
    s.on = button.getToggleState();
    s.focused = button.hasKeyboardFocus (false);
    s.enabled = button.isEnabled();
    s.variant = kind;
    return s;
}
} // namespace

// Checks run in order: disabled first, then variant 2 while not pressed, then variant 1 or a
// selected or on state. Only after those does the resolved surface state pick the colour.
juce::Colour commandContentColour (const theme::SurfaceState& s, int buttonVariant)
{
    using namespace theme::colour;
    if (! s.enabled)
        return theme::colourOf (textDisabled);
    if (buttonVariant == 2 && ! s.pressed)
        return theme::colourOf (s.selected ? textPrimary : semanticError);
    if (buttonVariant == 1 || s.selected || s.on)
        return theme::colourOf (textPrimary);

    switch (theme::resolveSurfaceState (s))
    {
        case theme::state::dimmed:
        case theme::state::inactive: return theme::colourOf (textMuted);
        case theme::state::caution:
        case theme::state::warning: return theme::colourOf (semanticWarn);
        case theme::state::error:
        case theme::state::invalid: return theme::colourOf (semanticError);
        case theme::state::modulated: return theme::colourOf (accentModRing);
        case theme::state::live:
        case theme::state::dragging:
        case theme::state::dropCandidate:
        case theme::state::learning:
        case theme::state::engaged: return theme::colourOf (accentLive);
        default: return theme::colourOf (textPrimary);
    }
}

int measureTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The bounding box includes whitespace and is rounded up, so trailing spaces count toward the
    // width.
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
}

int snapButtonWidth (int need)
{
    if (need <= 44)
        return 44;
    // For example, a need of 100 gives (100 + 59) / 52 = 3 steps and a width of 148. A need of 45
    // gives 96, so widths after 44 step through 96, 148 and so on.
    const auto steps = ((juce::int64) need + 8 + 51) / 52; // smallest n with 52 n - 8 >= need
    return static_cast<int> (juce::jmin<juce::int64> (52 * juce::jmax<juce::int64> (2, steps) - 8, std::numeric_limits<int>::max()));
}

int buttonWidthForText (const juce::Font& font, const juce::String& text, bool withIcon)
{
    return snapButtonWidth (measureTextWidth (font, text) + (withIcon ? 36 : 16));
}

int commandButtonWidthFor (const juce::String& text, bool withIcon)
{
    // Text of 8 characters or fewer is measured in the smaller label font.
    return buttonWidthForText (theme::fontFor (text.length() <= 8 ? theme::text::labelSmall : theme::text::label), text, withIcon);
}

CommandButton::CommandButton (juce::String buttonText, int variantToUse) : PrimaryButton (buttonText), variant (variantToUse)
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (buttonText);
    setTooltip (buttonText);
}

CommandButton::~CommandButton() = default;

void CommandButton::setIcon (IconPainter painter, int sizePx)
{
    // Guards against moving the painter into itself.
    if (&painter != &iconPainter)
        iconPainter = std::move (painter);
    iconSize = sizePx;
    repaint();
}

void CommandButton::setVariant (int newVariant)
{
    variant = newVariant;
    repaint();
}

CommandButton::IconLayout CommandButton::layoutIcon (juce::Rectangle<int> area, int textWidth, int iconSizePx)
{
    const int size = juce::jmax (0, iconSizePx);
    // The 4px gap appears only when there is both an icon and text.
    const int gap = size > 0 && textWidth > 0 ? 4 : 0;
    // 64-bit sums: a huge icon size must not overflow into a negative width
    const int contentWidth = static_cast<int> (juce::jmin<juce::int64> ((juce::int64) textWidth + gap + size, area.getWidth()));
    const int contentX = area.getX() + (area.getWidth() - contentWidth) / 2;
    // The icon's slot shrinks to the content width when space runs short, and the icon stays
    // centred in it. For example, with an area width of 100, text of 40 and an icon of 16, the
    // content is 60 wide starting at 20, and the text sits at 40 with a width of 40.
    const int slot = juce::jmin (contentWidth, size);
    IconLayout layout;
    layout.icon = { static_cast<float> (contentX) + static_cast<float> (slot - size) / 2.0f,
                    static_cast<float> (area.getY()) + static_cast<float> (area.getHeight() - size) / 2.0f,
                    static_cast<float> (size), static_cast<float> (size) };
    const int rest = contentWidth - slot;
    // The gap is cut back to whatever width is left after the icon, so the text width never goes
    // negative.
    const int gap2 = juce::jmin (gap, rest);
    layout.text = { contentX + slot + gap2, area.getY(), rest - gap2, area.getHeight() };
    return layout;
}

void CommandButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto state = surfaceStateOf (*this, highlighted, down, variant == 2 ? theme::variant::destructiveCommand : theme::variant::command);
    theme::paintControlSurface (g, getLocalBounds().toFloat(), state);

    const auto b = getLocalBounds();
    const juce::Rectangle<int> area (b.getX() + 8, b.getY(), juce::jmax (0, b.getWidth() - 16), b.getHeight());
    const auto font = theme::fontFor (theme::text::button);
    const auto colour = commandContentColour (state, variant);
    g.setFont (font);
    g.setColour (colour);

    if (! iconPainter)
    {
        g.drawFittedText (getButtonText(), area, juce::Justification::centred, 1);
        return;
    }

    const auto layout = layoutIcon (area, measureTextWidth (font, getButtonText()), iconSize);
    iconPainter (g, layout.icon, colour);
    // The font and colour are set again because the icon painter may have changed them.
    g.setFont (font);
    g.setColour (colour);
    if (layout.text.getWidth() > 0)
        g.drawFittedText (getButtonText(), layout.text, juce::Justification::centredLeft, 1);
}

IconButton::IconButton (juce::String name, IconPainter painter) : PrimaryButton (name), iconPainter (std::move (painter))
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (name);
    setTooltip (name);
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto state = surfaceStateOf (*this, highlighted, down, theme::variant::iconCommand);
    theme::paintControlSurface (g, getLocalBounds().toFloat(), state);
    // The icon surface shows no focus of its own in every state: the ring says it.
    drawFocusRingIfFocused (g, getLocalBounds().toFloat(), *this, focus_ring::rounded, 4.0f);
    if (! iconPainter)
        return;
    auto b = getLocalBounds().toFloat();
    // The icon is inset 4px on each side, clamped to zero for tiny buttons.
    const juce::Rectangle<float> area (b.getX() + 4.0f, b.getY() + 4.0f, juce::jmax (0.0f, b.getWidth() - 8.0f), juce::jmax (0.0f, b.getHeight() - 8.0f));
    iconPainter (g, area, commandContentColour (state, 0));
}
} // namespace vimbrel::widgets
