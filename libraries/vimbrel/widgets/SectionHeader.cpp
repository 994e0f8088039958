/*
 * Draws one header row: text on the left and, when badge text is set, a badge on the right that
 * becomes a clickable, focusable action while onAction holds a function. layoutBadge decides the
 * badge's rectangle, and paint stores it in badgeBounds, which mouseMove and mouseDown then
 * hit-test. Assigning or clearing onAction calls actionChanged, which turns the Tab stop on or off
 * and drops any hover. SectionTitle shows overline text and lets every click through.
 */
#include "vimbrel/widgets/SectionHeader.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/OffLook.h"

namespace vimbrel::widgets
{
// The hook keeps a reference to this header so that every assignment can call actionChanged.
SectionHeader::SectionHeader() : onAction (*this)
{
    setSize (420, 44);
    // A Tab stop only while the badge is an action (see ActionHook).
    setWantsKeyboardFocus (false);
}

SectionHeader::~SectionHeader() = default;

void SectionHeader::actionChanged()
{
    setWantsKeyboardFocus (static_cast<bool> (onAction));
    // Cleared hover means an action assigned later does not start with a stale highlighted chip.
    if (! onAction)
        setBadgeHovered (false);
    repaint();
}

void SectionHeader::setText (juce::String newText)
{
    text = std::move (newText);
    repaint();
}

void SectionHeader::setBadgeText (juce::String newText)
{
    badgeText = std::move (newText);
    // Laid out at once so getBadgeBounds matches the new text before the next paint.
    badgeBounds = layoutBadge (getLocalBounds());
    repaint();
}

void SectionHeader::setBadgeStrong (bool strong)
{
    if (strong == badgeStrong)
        return;
    badgeStrong = strong;
    badgeBounds = layoutBadge (getLocalBounds());
    repaint();
}

void SectionHeader::setTextRole (theme::TextRole role)
{
    if (role == textRole)
        return;
    textRole = role;
    repaint();
}

juce::Rectangle<int> SectionHeader::layoutBadge (juce::Rectangle<int> bounds) const
{
    if (badgeText.isEmpty())
        return {};
    const int w = bounds.getWidth();
    // The row is at most 44 px tall; a taller header keeps its badge in the top 44 px.
    const int rowHeight = juce::jmin (bounds.getHeight(), 44);
    const int measured = badgeStrong ? off_look::badgeWidth (badgeText)
                                     : measureTextWidth (theme::fontFor (theme::text::label), badgeText.toUpperCase()) + 4;
    // The badge takes at most half the width: with w = 420 and measured = 80, b = 80; with w =
    // 100, b = 50.
    const int b = juce::jmax (0, juce::jmin (measured, w / 2, w));
    // A status badge beside a title shows whole, with the whole title, or not at all: a title
    // and a note both cut short read as neither. An action badge always keeps its place.
    if (! onAction && text.isNotEmpty())
    {
        // The title is measured as it is drawn: upper-cased for overline, plus the 4 px that paint
        // gives the title mark.
        const int titleWidth = measureTextWidth (theme::fontFor (textRole), textRole == theme::text::overline ? text.toUpperCase() : text)
                               + (textRole == theme::text::title ? 4 : 0);
        // With w = 420 and b = 80, a 300 px title fits (300 + 4 + 80 = 384), but a 340 px title
        // (424) hides the badge, as does any badge cut to half the width.
        if (b < measured || titleWidth + 4 + b > w)
            return {};
    }
    return { bounds.getRight() - b, bounds.getY(), b, rowHeight };
}

void SectionHeader::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const int rowHeight = juce::jmin (bounds.getHeight(), 44);
    auto row = bounds.withHeight (juce::jmax (0, rowHeight));

    // Recomputed on each paint because size, text and onAction all change the layout; the hit
    // tests use this stored result.
    badgeBounds = layoutBadge (bounds);
    if (! badgeBounds.isEmpty())
    {
        const int b = badgeBounds.getWidth();
        row.setWidth (row.getWidth() - b);
        // A 4 px gap between text and badge, never taking the row below zero width.
        row.setWidth (row.getWidth() - juce::jmin (4, row.getWidth()));

        const bool focused = hasKeyboardFocus (false);
        if (onAction && (keepChip || badgeHovered || focused))
        {
            // The chip is inset 4 px top and bottom, so it is 36 px tall in a 44 px row.
            const juce::Rectangle<float> chip (static_cast<float> (badgeBounds.getX()), static_cast<float> (badgeBounds.getY() + 4),
                                               static_cast<float> (b), static_cast<float> (juce::jmax (0, rowHeight - 8)));
            g.setColour (theme::colourOf (badgeHovered ? theme::colour::accentSelection : theme::colour::surfaceOverlay));
            g.fillRoundedRectangle (chip, 2.0f);
            if (focused)
            {
                drawFocusRingIfFocused (g, chip, *this, focus_ring::rounded, 2.0f);
            }
            else
            {
                g.setColour (theme::colourOf (theme::colour::borderSubtle));
                // Half-pixel offsets keep the 1 px outline inside the chip and on whole pixels.
                g.drawRoundedRectangle (chip.getX() + 0.5f, chip.getY() + 0.5f, juce::jmax (0.0f, chip.getWidth() - 1.0f),
                                        juce::jmax (0.0f, chip.getHeight() - 1.0f), 2.0f, 1.0f);
            }
        }
        // Only a status badge gets the strong outline; an action badge is always drawn as label
        // text in the primary colour.
        if (badgeStrong && ! onAction)
            off_look::paintBadge (g, badgeBounds, badgeText, true);
        else
            theme::drawText (g, theme::text::label, badgeText.toUpperCase(), badgeBounds,
                             theme::colourOf (onAction ? theme::colour::textPrimary : theme::colour::textMuted), juce::Justification::centredRight);
    }

    if (textRole == theme::text::title && text.isNotEmpty())
    {
        g.setColour (theme::colourOf (theme::colour::borderSubtle).withAlpha (0.28f));
        // A faint 1 × 7 px mark, vertically centred (18 px down in a 44 px row), sits 4 px left of
        // title text.
        g.fillRoundedRectangle (static_cast<float> (row.getX()), static_cast<float> (row.getY() + (rowHeight - 7) / 2), 1.0f, 7.0f, 1.0f);
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
    }
    theme::drawText (g, textRole, text, row, theme::colourOf (textRole == theme::text::title ? theme::colour::textPrimary : theme::colour::textMuted),
                     juce::Justification::centredLeft);
}

void SectionHeader::setBadgeHovered (bool hovered)
{
    if (hovered == badgeHovered)
        return;
    badgeHovered = hovered;
    repaint();
}

void SectionHeader::mouseMove (const juce::MouseEvent& e)
{
    // Hit-tests against the rectangle of the last paint, not a fresh layout.
    const bool over = onAction && badgeBounds.contains (e.getPosition());
    setBadgeHovered (over);
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (over ? actionTooltip : juce::String());
}

void SectionHeader::mouseExit (const juce::MouseEvent&)
{
    // Set directly and repainted every time, so an exit always clears the highlight, cursor and
    // tooltip.
    badgeHovered = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setTooltip ({});
    repaint();
}

void SectionHeader::mouseDown (const juce::MouseEvent& e)
{
    if (onAction && badgeBounds.contains (e.getPosition()))
        onAction();
}

bool SectionHeader::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets a header without an action pass keys on.
    if (! onAction)
        return false;
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        onAction();
        return true;
    }
    return false;
}

// Focus changes redraw the chip, which shows a focus ring only while focused.
void SectionHeader::focusGained (FocusChangeType) { repaint(); }
void SectionHeader::focusLost (FocusChangeType) { repaint(); }

SectionTitle::SectionTitle (juce::String title)
{
    setText (std::move (title));
    setTextRole (theme::text::overline);
    // Clicks pass to the components beneath, and with no onAction assigned it is never a Tab stop.
    setInterceptsMouseClicks (false, false);
}
} // namespace vimbrel::widgets
