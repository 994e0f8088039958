/*
 * Lays a placard out as one centred column at most 312 px wide. computeLayout derives each part's
 * rectangle from the current bounds and contents, and paint draws the icon, heading and message
 * from it. resized only places the action button, the one child. Each setter stores its value,
 * updates the accessible title or description where there is one, then relays out and repaints.
 */
#include "vimbrel/widgets/EmptyState.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
// iconBlock is a 32 px icon, a 12 px gap and the 22 px heading; buttonBlock is a 12 px gap and the
// 44 px button.
constexpr int columnWidth = 312, lineHeight = 22, iconBlock = 66, headingBlock = 22, buttonBlock = 56;
}

EmptyState::EmptyState()
{
    setOpaque (false);
    // Clicks pass through the placard but still reach the action button.
    setInterceptsMouseClicks (false, true);
}

EmptyState::~EmptyState() = default;

void EmptyState::setHeading (juce::String text)
{
    // Unchanged text costs no relayout.
    if (text == heading)
        return;
    heading = std::move (text);
    setTitle (heading);
    relayout();
}

void EmptyState::setMessage (juce::String text)
{
    if (text == message)
        return;
    message = std::move (text);
    setDescription (message);
    relayout();
}

void EmptyState::setIconPainter (IconPainter painter)
{
    // Painters cannot be compared, so every call relays out.
    iconPainter = std::move (painter);
    relayout();
}

void EmptyState::setActionText (juce::String text)
{
    if (text == actionText)
        return;
    actionText = std::move (text);
    rebuildActionButton();
    relayout();
}

void EmptyState::rebuildActionButton()
{
    if (actionText.isEmpty())
    {
        actionButton.reset();
        return;
    }
    // The one button is kept and only relabelled on later changes.
    if (actionButton == nullptr)
    {
        actionButton = std::make_unique<CommandButton> (juce::String(), 0);
        actionButton->onClick = [this] {
            if (auto action = onAction) // a copy: the action may delete this placard
                action();
        };
        addAndMakeVisible (*actionButton);
    }
    actionButton->setButtonText (actionText);
    actionButton->setTitle (actionText);
    actionButton->setTooltip (actionText);
}

void EmptyState::relayout()
{
    // resized() is called directly because a changed part moves the button while the bounds stay
    // the same; each call adds to layoutCount.
    resized();
    repaint();
}

int EmptyState::getMessageHeight (int width) const
{
    if (message.isEmpty() || width < 1)
        return 0;
    juce::AttributedString text;
    text.append (message, theme::fontFor (theme::text::bodySmall));
    juce::TextLayout layout;
    layout.createLayout (text, static_cast<float> (width));
    // A layout 50 px tall gives ceil(50 / 22) = 3 lines, 66 px. More than three lines is cut to 66
    // px, matching the three lines paint allows.
    const int lines = juce::jlimit (1, 3, static_cast<int> (std::ceil (layout.getHeight() / static_cast<float> (lineHeight))));
    return lines * lineHeight;
}

EmptyState::Layout EmptyState::computeLayout() const
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // With an icon and a two-line message this is 66 + 44 + 4 = 114, and 170 with a button.
    const int blockHeight = (iconPainter ? iconBlock : headingBlock) + (message.isNotEmpty() ? getMessageHeight (columnWidth) + 4 : 0);
    const int total = blockHeight + (actionButton != nullptr ? buttonBlock : 0);

    Layout layout;
    // Centred when the bounds are wider than the column, otherwise pinned left: in 600 px colX is
    // x + 144; in 250 px it is x and the column 250 wide.
    const int colX = juce::jlimit (x, x + juce::jmax (0, w - columnWidth), x + w / 2 - columnWidth / 2);
    const int colY = juce::jlimit (y, y + juce::jmax (0, h - total), y + h / 2 - total / 2);
    const int c = juce::jmin (w, columnWidth);
    // left is the height still to hand out, so in short bounds later parts shrink to zero instead
    // of spilling out.
    int left = juce::jmin (h, total);
    int top = colY;
    layout.column = { colX, colY, c, left };

    if (iconPainter)
    {
        const int i = juce::jmin (left, 32);
        layout.icon = { colX + (c - 32) / 2, colY, 32, i };
        left -= i;
        const int gap = juce::jmin (left, 12);
        left -= gap;
        top = colY + i + gap;
    }

    const int headingHeight = juce::jmin (left, headingBlock);
    layout.heading = { colX, top, c, headingHeight };
    left -= headingHeight;
    top += headingHeight;

    if (message.isNotEmpty())
    {
        const int gap = juce::jmin (4, left);
        left -= gap;
        top += gap;
        layout.message = { colX, top, c, juce::jmin (left, getMessageHeight (c)) };
    }

    if (actionButton != nullptr)
    {
        // The button sits under the full, unclipped block, so clipping above does not move it.
        const int m = (iconPainter ? iconBlock : headingBlock) + (message.isNotEmpty() ? getMessageHeight (c) + 4 : 0);
        // "Add files" gives 8 × 9 + 24 = 96; "Browse folders" gives 136.
        const int width = juce::jmax (96, 8 * actionText.length() + 24);
        layout.button = { colX + (c - width) / 2, colY + m + 12, width, 44 };
    }
    return layout;
}

void EmptyState::paint (juce::Graphics& g)
{
    const auto layout = computeLayout();
    const auto& theme = theme::currentTheme();
    if (iconPainter && ! layout.icon.isEmpty())
    {
        const auto muted = theme.colour (theme::colour::textMuted);
        iconPainter (g, layout.icon.toFloat(), muted.withMultipliedAlpha (0.62f));
    }
    theme::drawText (g, theme::text::title, heading, layout.heading, theme.colour (theme::colour::textPrimary), juce::Justification::centred);
    if (message.isNotEmpty() && ! layout.message.isEmpty())
    {
        g.setColour (theme.colour (theme::colour::textMuted));
        g.setFont (theme::fontFor (theme::text::bodySmall));
        g.drawFittedText (message, layout.message, juce::Justification::centredTop, 3);
    }
}

void EmptyState::resized()
{
    ++layoutCount;
    if (actionButton != nullptr)
        actionButton->setBounds (computeLayout().button);
}

std::unique_ptr<juce::AccessibilityHandler> EmptyState::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
} // namespace vimbrel::widgets
