// Text as a player sees it: a software renderer that notes every glyph a component draws (where it
// lands in the picture, its fill, how far the layers around it fade it, which character it is) and
// can leave the glyphs out, so the same picture without its text shows what is behind each one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace selvane::test::drawn
{
struct Glyph
{
    juce::Rectangle<int> box;  // in the picture's pixels, inside the clip
    juce::Colour fill;         // the colour it was drawn with
    float layerOpacity = 1.0f; // the product of the transparency layers open around it
    float height = 0.0f;       // the font's height in the component's own units
    float x = 0.0f, baseline = 0.0f;
    juce::juce_wchar character = 0; // 0 when the glyph is not one of the characters looked for
};

// One line of text: glyphs drawn one after another on one baseline, in one font and fill.
struct Run
{
    juce::Rectangle<int> box;
    Glyph first;
    juce::String text;
    bool cut = false; // ends in the three dots of a line that did not fit
};

class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    RecordingRenderer (const juce::Image& image, bool drawGlyphs) : juce::LowLevelGraphicsSoftwareRenderer (image), drawing (drawGlyphs), area (image.getBounds()) {}

    // A layer is drawn into an image of its own, the size of the clip: what is drawn in it is
    // placed by the clip's corner.
    void beginTransparencyLayer (float opacity) override
    {
        const auto corner = stack->clip != nullptr ? stack->clip->getClipBounds().getPosition() : juce::Point<int>();
        layers.push_back ({ layerOpacity() * opacity, layerOffset() + corner });
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (! layers.empty())
            layers.pop_back();
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        note (glyphNumber, t);
        if (drawing)
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<Glyph> glyphs;

private:
    float layerOpacity() const { return layers.empty() ? 1.0f : layers.back().first; }
    juce::Point<int> layerOffset() const { return layers.empty() ? juce::Point<int>() : layers.back().second; }

    void note (int glyphNumber, const juce::AffineTransform& t)
    {
        if (stack->clip == nullptr)
            return;
        const auto& font = getFont();
        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return;
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphNumber, outline);
        const auto toPicture = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                   .followedBy (stack->transform.getTransformWith (t));
        const auto box = outline.getBoundsTransformed (toPicture)
                             .getSmallestIntegerContainer()
                             .expanded (1)
                             .getIntersection (stack->clip->getClipBounds())
                             .translated (layerOffset().x, layerOffset().y)
                             .getIntersection (area);
        if (box.isEmpty())
            return;
        Glyph g;
        g.box = box;
        const auto& fill = stack->fillType;
        g.fill = fill.isColour() ? fill.colour : (fill.isGradient() ? fill.gradient->getColour (0) : juce::Colours::transparentBlack);
        g.layerOpacity = layerOpacity();
        g.height = font.getHeight();
        const auto origin = stack->transform.getTransformWith (t);
        g.x = origin.getTranslationX() + (float) layerOffset().x;
        g.baseline = origin.getTranslationY() + (float) layerOffset().y;
        g.character = characterOf (*typeface, font, glyphNumber);
        glyphs.push_back (g);
    }

    // The printable ASCII characters, the minus, the dash and a few symbols the editor writes.
    static juce::juce_wchar characterOf (juce::Typeface& typeface, const juce::Font& font, int glyphNumber)
    {
        auto& map = characters()[&typeface];
        if (map.empty())
        {
            juce::String all;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                all += juce::String::charToString (c);
            all += juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x80\x94\xc2\xb0\xc2\xb7\xe2\x80\xa6\xe2\x88\x9e"));
            juce::Array<int> numbers;
            juce::Array<float> xs;
            for (int i = 0; i < all.length(); ++i)
            {
                numbers.clearQuick();
                xs.clearQuick();
                font.getGlyphPositions (juce::String::charToString (all[i]), numbers, xs);
                if (numbers.size() == 1 && map.count (numbers[0]) == 0)
                    map[numbers[0]] = all[i];
            }
            map[-1] = 0; // read once
        }
        const auto found = map.find (glyphNumber);
        return found == map.end() ? 0 : found->second;
    }
    static std::map<juce::Typeface*, std::map<int, juce::juce_wchar>>& characters()
    {
        static std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> table;
        return table;
    }

    bool drawing;
    juce::Rectangle<int> area;
    std::vector<std::pair<float, juce::Point<int>>> layers;
};

struct Picture
{
    juce::Image image;
    std::vector<Glyph> glyphs;
};

// The component and its children as the screen shows them at this scale, with or without text.
inline Picture render (juce::Component& c, float scale, bool withText)
{
    Picture p;
    p.image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) c.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) c.getHeight() * scale)), true, juce::SoftwareImageType());
    // A component effect draws into an image of its own, out of the recorder's sight. The only one
    // the editor uses greys an off section's controls at their own relative luminance, which keeps
    // every contrast: its components are drawn without it, dimmed as they are.
    std::vector<std::pair<juce::Component*, juce::ImageEffectFilter*>> lifted;
    std::function<void (juce::Component&)> lift = [&] (juce::Component& x) {
        if (auto* effect = x.getComponentEffect())
        {
            lifted.emplace_back (&x, effect);
            x.setComponentEffect (nullptr);
        }
        for (auto* child : x.getChildren())
            lift (*child);
    };
    lift (c);
    {
        RecordingRenderer renderer (p.image, withText);
        juce::Graphics g (renderer);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
        p.glyphs = std::move (renderer.glyphs);
    }
    for (auto& [x, effect] : lifted)
        x->setComponentEffect (effect);
    return p;
}

inline std::vector<Run> runsOf (const std::vector<Glyph>& glyphs)
{
    std::vector<Run> runs;
    const Glyph* previous = nullptr;
    for (const auto& g : glyphs)
    {
        const bool continues = previous != nullptr && previous->fill == g.fill && previous->layerOpacity == g.layerOpacity
                               && previous->height == g.height && std::abs (previous->baseline - g.baseline) < 0.5f && g.x >= previous->x
                               && g.x - previous->x < 3.0f * g.height * 2.0f;
        if (! continues)
            runs.push_back ({ g.box, g, {}, false });
        auto& run = runs.back();
        run.box = run.box.getUnion (g.box);
        run.text += g.character != 0 ? juce::String::charToString (g.character) : juce::String ("?");
        previous = &g;
    }
    for (auto& run : runs)
        run.cut = run.text.endsWith ("...");
    return runs;
}
} // namespace selvane::test::drawn
