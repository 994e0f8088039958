/*
 * Paints rounded cards, lays out an optional content component, and builds the bypassable panel
 * whose header carries an on/off control and whose registered controls dim while the section is
 * off. SectionFrame's setters skip the repaint when nothing changes (float sizes within 0.001),
 * and its paint goes through paintFrame. BypassablePanel extends resized with a header row at the
 * top. Its setSectionEnabled pushes the state to the header badge, the off band and each
 * registered control still alive.
 */
#include "vimbrel/widgets/SectionFrame.h"

#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/FocusRing.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
// Sizes from callers: NaN, infinities and negatives count as 0.
float sanitisedSize (float value) { return std::isfinite (value) ? juce::jmax (0.0f, value) : 0.0f; }
} // namespace

void paintFrame (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour border, float radius, float borderWidth)
{
    // Empty or inverted areas paint nothing.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    // Sizes are cleaned before the fast path, whose inner rectangle is the area shrunk by the
    // rounded-up radius plus 2 px on each side; radius 8 gives 10 px.
    radius = sanitisedSize (radius);
    borderWidth = sanitisedSize (borderWidth);
    // Cards cover most of a page: their insides go straight into the frame's pixels and their
    // edges come from pictures, the same pixels as filling and stroking the shapes.
    theme::paintFrameFast (g, area, fill, border, radius, borderWidth, area.reduced ((int) std::ceil (radius) + 2));
}

SectionFrame::SectionFrame()
    : fillColour (theme::currentTheme().colour (theme::colour::surfaceRaised)),
      borderColour (theme::currentTheme().colour (theme::colour::borderSubtle))
{
    // The frame ignores clicks itself, but its children still receive them.
    setInterceptsMouseClicks (false, true);
    // Tab reads a card's controls row by row, however its pieces are nested.
    focus_order::setReadingGroup (*this, true);
}

SectionFrame::~SectionFrame() = default;

juce::Rectangle<int> SectionFrame::getContentBounds() const
{
    const auto b = getLocalBounds();
    // 64-bit arithmetic keeps 2 * inset from overflowing. Width and height clamp at 0, and x and y
    // stop at the centre, so an oversized inset gives an empty rectangle in the middle. For
    // example, width 20 with inset 12 gives width 0 at x 10.
    const auto inset = static_cast<juce::int64> (contentInset);
    const int width = static_cast<int> (juce::jmax<juce::int64> (0, b.getWidth() - 2 * inset));
    const int height = static_cast<int> (juce::jmax<juce::int64> (0, b.getHeight() - 2 * inset));
    const int x = static_cast<int> (juce::jmin<juce::int64> (b.getX() + inset, b.getCentreX()));
    const int y = static_cast<int> (juce::jmin<juce::int64> (b.getY() + inset, b.getCentreY()));
    return { x, y, width, height };
}

void SectionFrame::setFillColour (juce::Colour colour)
{
    if (colour == fillColour)
        return;
    fillColour = colour;
    repaint();
}

void SectionFrame::setBorderColour (juce::Colour colour)
{
    if (colour == borderColour)
        return;
    borderColour = colour;
    repaint();
}

void SectionFrame::setFillColourRole (theme::ColourRole role) { setFillColour (theme::currentTheme().colour (role)); }
void SectionFrame::setBorderColourRole (theme::ColourRole role) { setBorderColour (theme::currentTheme().colour (role)); }

void SectionFrame::setCornerRadius (float radius)
{
    radius = sanitisedSize (radius);
    // Changes within 0.001 count as none, so no repaint happens.
    if (std::abs (radius - cornerRadius) <= 0.001f)
        return;
    cornerRadius = radius;
    repaint();
}

void SectionFrame::setBorderWidth (float width)
{
    width = sanitisedSize (width);
    if (std::abs (width - borderWidth) <= 0.001f)
        return;
    borderWidth = width;
    repaint();
}

void SectionFrame::setContentInset (int inset)
{
    // Negative insets become 0, and a real change relayouts the content at once.
    inset = juce::jmax (0, inset);
    if (inset == contentInset)
        return;
    contentInset = inset;
    resized();
    repaint();
}

void SectionFrame::setContent (juce::Component* newContent)
{
    // Always relayouts, even for the same pointer; resized skips a null content.
    content = newContent;
    resized();
}

void SectionFrame::setOffBand (bool shown)
{
    if (shown == offBand)
        return;
    offBand = shown;
    repaint();
}

void SectionFrame::paint (juce::Graphics& g)
{
    paintFrame (g, getLocalBounds(), fillColour, borderColour, cornerRadius, borderWidth);
    if (offBand)
        off_look::paintBand (g, getLocalBounds(), cornerRadius);
}

void SectionFrame::resized()
{
    // Content is held by SafePointer, so a deleted content is skipped here.
    if (auto* c = content.getComponent())
        c->setBounds (getContentBounds());
}

BypassablePanel::BypassablePanel (juce::String title) : header (std::move (title))
{
    addAndMakeVisible (header);
}

BypassablePanel::~BypassablePanel() = default;

std::unique_ptr<BypassToggleChip> BypassablePanel::installEnableControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                                                         const juce::String& title, const juce::String& helpText, int width)
{
    // The caller owns the returned chip; the panel keeps only a SafePointer to it.
    auto chip = std::make_unique<BypassToggleChip> (state, parameterId, title, helpText);
    addAndMakeVisible (*chip);
    enableControl = chip.get();
    enableControlWidth = juce::jmax (1, width);
    resized();
    // The callback captures a SafePointer, so a chip that outlives the panel does nothing once the
    // panel is gone.
    juce::Component::SafePointer<BypassablePanel> self (this);
    chip->onStateChange = [self] (bool on) {
        if (auto* panel = self.getComponent())
            panel->setSectionEnabled (on);
    };
    // Syncs the section with the parameter's current state; setSectionEnabled returns early if
    // nothing changed.
    setSectionEnabled (chip->getToggleState());
    return chip;
}

void BypassablePanel::setEnableControl (juce::Component* control, int width)
{
    enableControl = control;
    enableControlWidth = juce::jmax (1, width);
    resized();
}

void BypassablePanel::registerControl (juce::Component& control)
{
    registeredControls.emplace_back (&control);
    // A control registered while the section is off is muted at once.
    off_look::setMuted (control, ! sectionEnabled);
}

void BypassablePanel::setSectionEnabled (bool enabled)
{
    // Repeated calls with the same state change nothing and skip the repaint.
    if (enabled == sectionEnabled)
        return;
    sectionEnabled = enabled;
    header.setBadgeText (enabled ? juce::String() : juce::String (bypassedBadge));
    header.setBadgeStrong (! enabled);
    setOffBand (! enabled);
    // Deleted controls stay in the list but are skipped.
    for (auto& control : registeredControls)
        if (auto* alive = control.getComponent())
            off_look::setMuted (*alive, ! enabled);
    repaint();
}

int BypassablePanel::getHeaderTrailingWidth() const
{
    // With a control, the trailing width is its width plus the 4 px gap; without one, it is the 48
    // px reserve.
    return enableControl != nullptr ? enableControlWidth + 4 : headerTrailingReserve;
}

void BypassablePanel::resized()
{
    SectionFrame::resized();
    const auto b = getLocalBounds();
    // The header row starts 8 px down (less on a shorter panel), is up to 22 px tall and sits 20
    // px in from each side. A 200 x 100 panel gives the row (20, 8, 160, 22).
    const int top = juce::jmin (b.getHeight(), 8);
    const int rowHeight = juce::jmax (0, juce::jmin (b.getHeight() - top, 22));
    const juce::Rectangle<int> row (b.getX() + 20, b.getY() + top, juce::jmax (0, b.getWidth() - 40), rowHeight);

    if (auto* control = enableControl.getComponent())
    {
        // The control takes the row's right end, 4 px lower, at most the row's width; the header
        // gets the rest less a 4 px gap. Width 22 in that row puts the control at x 158 and leaves
        // the header 134 px.
        const int cw = juce::jmin (row.getWidth(), enableControlWidth);
        control->setBounds (row.getRight() - cw, row.getY() + 4, cw, rowHeight);
        header.setBounds (row.withWidth (juce::jmax (0, row.getWidth() - cw - 4)));
    }
    else
    {
        // Without a control, the header leaves the reserve free at its right, or no room at all if
        // the row is narrower.
        header.setBounds (row.withWidth (row.getWidth() - juce::jmin (row.getWidth(), headerTrailingReserve)));
    }
}
} // namespace vimbrel::widgets
