// Paints the routing-mode note: the routed source's name and how to leave.
#include "ui/shell/RoutingModeBanner.h"

#include "ui/matrix/ModulationSources.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

namespace selvane::ui
{
RoutingModeBanner::RoutingModeBanner()
{
    // The banner never takes clicks, so controls under it stay draggable while routing. It stays
    // hidden until a source is set.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void RoutingModeBanner::setSource (int s)
{
    // 0, negative numbers and any index the source table does not know all become 0, which hides
    // the banner.
    s = matrix::modulationSourceAt (s) != nullptr && s > 0 ? s : 0;
    if (s == source)
        return;
    source = s;
    setVisible (source > 0);
    repaint();
}

juce::String RoutingModeBanner::getText() const
{
    const auto* row = matrix::modulationSourceAt (source);
    if (row == nullptr || source == 0)
        return {};
    return "Routing " + juce::String (row->name) + ": drag a control to set its depth  -  Esc to exit";
}

void RoutingModeBanner::paint (juce::Graphics& g)
{
    if (source == 0)
        return;
    const auto colour = matrix::modulationSourceColour (source);
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (palette[token::bgSurface2]);
    // A radius of half the height gives a pill shape.
    g.fillRoundedRectangle (b, b.getHeight() * 0.5f);
    g.setColour (colour);
    g.drawRoundedRectangle (b, b.getHeight() * 0.5f, 1.5f);
    auto area = getLocalBounds().reduced (14, 0);
    // A 10 px dot in the source's colour, then a 10 px gap before the text.
    g.fillEllipse (area.removeFromLeft (10).withSizeKeepingCentre (10, 10).toFloat());
    area.removeFromLeft (10);
    drawStyledText (g, 6, getText(), area, palette[token::textPrimary], juce::Justification::centredLeft);
}
} // namespace selvane::ui
