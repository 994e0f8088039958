/*
 * Puts the off look into effect with a shared image effect that greys a component's rendered
 * pixels at their own luminance, a greyed() for single colours, recursive muting of knob arcs, and
 * painters for the state badge and the hatched header band. Both greying paths use one pair of
 * lookup tables built on first use, so a colour greyed directly matches the same colour greyed by
 * the effect. isMuted reads the state only from whether the component's effect is that one shared
 * instance.
 */
#include "vimbrel/widgets/OffLook.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/Knob.h"

#include <array>
#include <cmath>
#include <functional>

namespace vimbrel::widgets::off_look
{
namespace
{
// The sRGB transfer curves: toLinear turns an encoded 0..1 value into linear light, and toEncoded
// turns it back.
float toLinear (float c) { return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f); }
float toEncoded (float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow (c, 1.0f / 2.4f) - 0.055f; }

// The luminance sums in linear light, back to 8-bit values through a fine table.
struct Tables
{
    // Luminance is quantised in 1/4096 steps before encoding, finer than the 256 output levels.
    static constexpr int steps = 4096;
    std::array<float, 256> linear {};
    std::array<juce::uint8, steps + 1> encoded {};
    Tables()
    {
        for (int i = 0; i < 256; ++i)
            linear[(size_t) i] = toLinear ((float) i / 255.0f);
        for (int i = 0; i <= steps; ++i)
            encoded[(size_t) i] = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, toEncoded ((float) i / (float) steps)) * 255.0f);
    }
    juce::uint8 grey (juce::uint8 r, juce::uint8 g, juce::uint8 b) const noexcept
    {
        // The weights sum to 1, so white (255, 255, 255) gives y = 1, index 4096 and grey 255,
        // while black gives index 0 and grey 0; the clamp keeps rounding inside the table.
        const float y = 0.2126f * linear[r] + 0.7152f * linear[g] + 0.0722f * linear[b];
        return encoded[(size_t) juce::jlimit (0, steps, juce::roundToInt (y * (float) steps))];
    }
};

const Tables& tables()
{
    // Built once on first use, holding 256 linear and 4097 encoded entries.
    static const Tables t;
    return t;
}

class Muting : public juce::ImageEffectFilter
{
public:
    void applyEffect (juce::Image& image, juce::Graphics& g, float, float opacity) override
    {
        {
            const auto& t = tables();
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < data.height; ++y)
                for (int x = 0; x < data.width; ++x)
                {
                    const auto c = data.getPixelColour (x, y);
                    // Fully transparent pixels are left untouched; every other pixel keeps its
                    // alpha and takes one grey value in all three channels.
                    if (c.getAlpha() == 0)
                        continue;
                    const auto v = t.grey (c.getRed(), c.getGreen(), c.getBlue());
                    data.setPixelColour (x, y, juce::Colour (v, v, v, c.getAlpha()));
                }
        }
        g.setOpacity (opacity);
        g.drawImageAt (image, 0, 0);
    }
};

Muting& muting()
{
    // One instance serves every muted component, and isMuted compares addresses against it.
    static Muting effect;
    return effect;
}
} // namespace

juce::Colour greyed (juce::Colour c) noexcept
{
    const auto v = tables().grey (c.getRed(), c.getGreen(), c.getBlue());
    return juce::Colour (v, v, v, c.getAlpha());
}

void setMuted (juce::Component& c, bool muted)
{
    c.setComponentEffect (muted ? &muting() : nullptr);
    // Unmuting clears the effect and restores alpha 1.
    c.setAlpha (muted ? alpha : 1.0f);
    // Knobs draw their value arcs faint: theirs are white or black, which greying leaves as they are.
    std::function<void (juce::Component&)> arcs = [&] (juce::Component& x) {
        if (auto* knob = dynamic_cast<Knob*> (&x))
            knob->setArcMuted (muted);
        // Walks the whole subtree rather than direct children only, so nested knobs are reached;
        // the std::function is what lets the lambda call itself.
        for (auto* child : x.getChildren())
            arcs (*child);
    };
    arcs (c);
}

bool isMuted (const juce::Component& c) noexcept { return c.getComponentEffect() == &muting(); }

// The 14 px beyond the upper-case text's width pads the pill's sides.
int badgeWidth (const juce::String& text) { return measureTextWidth (theme::fontFor (theme::text::label), text.toUpperCase()) + 14; }

void paintBadge (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool atRight)
{
    // The pill is clamped to the area, at most 16 px high and centred vertically; an area with no
    // width or height draws nothing.
    const int w = juce::jmin (area.getWidth(), badgeWidth (text));
    const int h = juce::jmin (area.getHeight(), 16);
    if (w <= 0 || h <= 0)
        return;
    const juce::Rectangle<int> box (atRight ? area.getRight() - w : area.getX(), area.getCentreY() - h / 2, w, h);
    // The half-pixel inset keeps the 1 px outline inside the box.
    const auto pill = box.toFloat().reduced (0.5f);
    g.setColour (theme::colourOf (theme::colour::surfaceBase).withAlpha (0.55f));
    g.fillRoundedRectangle (pill, 3.0f);
    g.setColour (theme::colourOf (theme::colour::textMuted));
    g.drawRoundedRectangle (pill, 3.0f, 1.0f);
    theme::drawText (g, theme::text::label, text.toUpperCase(), box, theme::colourOf (theme::colour::textPrimary), juce::Justification::centred);
}

void paintBand (juce::Graphics& g, juce::Rectangle<int> card, float cornerRadius)
{
    const auto bounds = card.toFloat().reduced (1.0f);
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;
    // The band ends 1 px short of bandHeight because the bounds start 1 px inside the card. Its
    // radius is the card's less 1, capped at half the band: a radius of 8 gives 7. Only the top
    // two corners are rounded.
    const float h = juce::jmin ((float) bandHeight - 1.0f, bounds.getHeight());
    const float r = juce::jmax (0.0f, juce::jmin (cornerRadius - 1.0f, h * 0.5f));
    juce::Path band;
    band.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), h, r, r, true, true, false, false);
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (band);
    // Black under light text, white under dark: the band and its hatching only ever move the
    // ground away from the title's colour, so the title reads at least as well as on the card.
    const auto text = theme::colourOf (theme::colour::textPrimary);
    const auto ink = text.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white;
    g.setColour (ink.withAlpha (0.12f));
    g.fillPath (band);
    // Diagonal hatching, the mark of something switched off.
    g.setColour (ink.withAlpha (0.22f));
    // The lines start h to the left so that the diagonals, each rising h over a run of h, also
    // cover the band's left end; they repeat every 7 px and the clip trims them to the band.
    for (float x = bounds.getX() - h; x < bounds.getRight(); x += 7.0f)
        g.drawLine (x, bounds.getY() + h, x + h, bounds.getY(), 1.5f);
    g.setColour (theme::colourOf (theme::colour::textMuted).withAlpha (0.30f));
    // A faint 1 px rule marks the band's bottom edge.
    g.fillRect (bounds.getX(), bounds.getY() + h - 1.0f, bounds.getWidth(), 1.0f);
}
} // namespace vimbrel::widgets::off_look
