// Paints the glow frame over a place a modulation source can be dropped on.
#include "ui/theme/DropHighlight.h"

#include "vimbrel/theme/Theme.h"

#include <cmath>

namespace selvane::ui
{
void paintDropHighlight (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour colour, bool active, bool error, float cornerRadius)
{
    // Any NaN or infinite edge value in the bounds makes the call draw nothing at all.
    const auto finite = [] (float v) { return std::isfinite (v); };
    if (! (finite (bounds.getX()) && finite (bounds.getY()) && finite (bounds.getWidth()) && finite (bounds.getHeight())))
        return;
    // A NaN or infinite corner radius becomes 0, and a negative one is raised to 0.
    const auto corner = finite (cornerRadius) ? juce::jmax (0.0f, cornerRadius) : 0.0f;

    const auto& theme = vimbrel::theme::currentTheme();
    namespace role = vimbrel::theme::colour;
    const auto base = error ? theme.colour (role::semanticError)
                            : (colour.isTransparent() ? theme.colour (role::accentModRing) : colour);

    // A negative width or height is treated as 0, so a 0 x 0 area still paints a 4 x 4 glow and a
    // zero-width top bar.
    const auto width = juce::jmax (0.0f, bounds.getWidth());
    const auto height = juce::jmax (0.0f, bounds.getHeight());

    // The glow grows 2 px on every side, and its radius grows by 2 to match. Bounds (10, 10, 40,
    // 20) give a glow of (8, 8, 44, 24).
    const juce::Rectangle<float> glow (bounds.getX() - 2.0f, bounds.getY() - 2.0f, width + 4.0f, height + 4.0f);
    g.setColour (base.withAlpha (active ? 0.18f : 0.1f));
    g.fillRoundedRectangle (glow, corner + 2.0f);

    const auto stroke = active ? 2.0f : 1.5f;
    // The outline is inset by half the stroke so it stays inside the bounds. An active 2 px stroke
    // is reduced by 1 px, an inactive 1.5 px one by 0.75 px.
    const auto outline = juce::Rectangle<float> (bounds.getX(), bounds.getY(), width, height).reduced (stroke * 0.5f);
    g.setColour (base.withAlpha (active ? 0.95f : 0.58f));
    g.drawRoundedRectangle (outline, corner, stroke);

    g.setColour (base.withAlpha (active ? 0.95f : 0.7f));
    // The bar is 2 px tall, starts 6 px in from the left and top, and leaves 6 px at the right. An
    // area under 12 px wide gets a bar of width 0.
    g.fillRoundedRectangle ({ bounds.getX() + 6.0f, bounds.getY() + 6.0f, juce::jmax (width - 12.0f, 0.0f), 2.0f }, 1.0f);
}
} // namespace selvane::ui
