// Lays out and paints a page's title, subtitle and status at the left and its actions at the right.
#include "ui/shell/PageHeader.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

#include <cmath>

namespace selvane::ui::primitives
{
namespace
{
constexpr int kLeftInset = 4;
constexpr int kActionGap = 8;
constexpr int kMostActionHeight = 44;
constexpr int kStatusWidth = 148;
constexpr int kSubtitleWidth = 252;
constexpr int kStatusGap = 16;

constexpr int kTitleStyle = 1;
constexpr int kSubtitleStyle = 13;
constexpr int kStatusStyle = 14;
} // namespace

// The header itself takes no clicks, but its children (the action components) still get them, so
// clicks on the texts reach whatever lies behind.
PageHeader::PageHeader() { setInterceptsMouseClicks (false, true); }

PageHeader::~PageHeader() = default;

void PageHeader::setTitle (juce::String text)
{
    if (text == title)
        return;
    title = std::move (text);
    repaint();
}

void PageHeader::setSubtitle (juce::String text)
{
    if (text == subtitle)
        return;
    subtitle = std::move (text);
    repaint();
}

void PageHeader::setStatus (juce::String text)
{
    if (text == status)
        return;
    status = std::move (text);
    repaint();
}

// Lays the row out at once, so new actions get their bounds without waiting for the header to
// change size.
void PageHeader::setActions (std::vector<Action> newActions)
{
    actions = std::move (newActions);
    for (const auto& action : actions)
        if (action.component != nullptr)
            addAndMakeVisible (action.component);
    resized();
}

// Null entries are skipped and add no gap, and negative widths count as 0. For example, widths 80
// and 60 give 80 + 8 + 60 = 148, then capped at `available`.
int PageHeader::actionsWidth (int available) const
{
    int total = 0, count = 0;
    for (const auto& action : actions)
        if (action.component != nullptr)
        {
            total += juce::jmax (0, action.width) + (count > 0 ? kActionGap : 0);
            ++count;
        }
    return juce::jlimit (0, juce::jmax (0, available), total);
}

void PageHeader::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromLeft (juce::jmin (kLeftInset, bounds.getWidth()));

    const int rowWidth = actionsWidth (bounds.getWidth());
    // The row is right-aligned: it starts its own width in from the right edge.
    int x = bounds.getRight() - rowWidth;
    int y = bounds.getY(), height = bounds.getHeight();
    // With no actions, the height stays the full height; there is nothing to place anyway.
    if (rowWidth >= 1 && bounds.getHeight() > 0)
    {
        height = juce::jmin (kMostActionHeight, bounds.getHeight());
        // A 60 px tall header gives actions 44 px, starting 8 px down, so they sit centred.
        y = bounds.getY() + (bounds.getHeight() - height) / 2;
    }

    int left = rowWidth;
    for (const auto& action : actions)
    {
        if (action.component == nullptr)
            continue;
        // Each width is cut to what is left of the capped row, so a row cut short squeezes the
        // later actions rather than running past the left. With room 100 and widths 80, 60: the
        // first gets 80, the gap 8, and the second only 12.
        const int width = juce::jmin (juce::jmax (0, action.width), left);
        action.component->setBounds (x, y, width, height);
        left -= width;
        const int gap = juce::jmin (kActionGap, left);
        left -= gap;
        x += width + gap;
    }
}

void PageHeader::setTextInsets (int left, int right)
{
    // Negative insets clamp to 0; unchanged insets skip the repaint.
    left = juce::jmax (0, left);
    right = juce::jmax (0, right);
    if (left == textInsetLeft && right == textInsetRight)
        return;
    textInsetLeft = left;
    textInsetRight = right;
    repaint();
}

int PageHeader::statusTextWidth() const
{
    const auto& style = textStyleSpec (kStatusStyle);
    const auto text = style.upperCase ? status.toUpperCase() : status;
    // Measures the text in the case it is drawn in, rounded up, plus 2 px of slack so the drawn
    // text is not clipped at its measured edge.
    return static_cast<int> (std::ceil (fontForTextStyle (kStatusStyle).getStringWidthFloat (text))) + 2;
}

PageHeader::TextAreas PageHeader::textAreas() const
{
    auto t = getLocalBounds();
    if (t.isEmpty())
        return {};
    t.removeFromLeft (juce::jmin (textInsetLeft, t.getWidth()));
    // The right inset applies only with no actions; otherwise the action row and an 8 px gap take
    // the right side.
    if (actions.empty())
        t.removeFromRight (juce::jmin (textInsetRight, t.getWidth()));
    t.removeFromRight (actionsWidth (t.getWidth()));
    if (! actions.empty())
        t.removeFromRight (juce::jmin (kActionGap, t.getWidth()));

    TextAreas areas;
    // The status is carved off first, at the far right; the subtitle then sits to its left.
    if (status.isNotEmpty())
    {
        // A long status ("3 ACTIVE ROUTES, 1 PARTIAL ROUTE") takes the width it needs and keeps a
        // gap before the subtitle, rather than being cut short against it.
        areas.status = t.removeFromRight (juce::jmin (juce::jmax (kStatusWidth, statusTextWidth()), t.getWidth()));
        if (subtitle.isNotEmpty())
            t.removeFromRight (juce::jmin (kStatusGap, t.getWidth()));
    }
    if (subtitle.isNotEmpty())
        areas.subtitle = t.removeFromRight (juce::jmin (kSubtitleWidth, t.getWidth()));
    // The title gets whatever is left at the left, which may be empty.
    areas.title = t;
    return areas;
}

void PageHeader::paint (juce::Graphics& g)
{
    if (getLocalBounds().isEmpty())
        return;
    const auto areas = textAreas();
    drawStyledText (g, kTitleStyle, title, areas.title, palette[token::textPrimary], juce::Justification::centredLeft);
    drawStyledText (g, kSubtitleStyle, subtitle, areas.subtitle, palette[token::textSecondary], juce::Justification::centredRight);
    drawStyledText (g, kStatusStyle, status, areas.status, palette[token::textTertiary], juce::Justification::centredRight);

    // A faint hairline along the bottom edge.
    g.setColour (palette[token::borderHair].withAlpha (0.36f));
    g.fillRect (0.0f, static_cast<float> (getHeight()) - 1.0f, static_cast<float> (getWidth()), 1.0f);
}
} // namespace selvane::ui::primitives
