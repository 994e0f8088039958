#include "vimbrel/theme/Typography.h"

#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/FontFileTypeface.h"

#include "vimbrel/ProductServices.h"

#include <array>
#include <unordered_map>

namespace vimbrel::theme
{
namespace
{
juce::Typeface::Ptr loadFace (product::Face face)
{
    const auto file = product::embeddedFace (face);
    return typefaceFromFontFile (file.data, file.size);
}

juce::Typeface::Ptr monoTypeface()
{
    static const juce::Typeface::Ptr face = loadFace (product::Face::mono);
    return face;
}

// JUCE drops an embedded typeface when a font's style flags change, so the italic role
// uses the italic face itself rather than the italic flag.
juce::Typeface::Ptr italicTypeface()
{
    static const juce::Typeface::Ptr face = loadFace (product::Face::textItalic);
    return face;
}

enum class Face
{
    regular,
    strong,
    mono,
    italic
};

struct RoleSpec
{
    Face face;
    float height;
    float letterSpacing;
};

constexpr RoleSpec roles[text::count] {
    { Face::strong, 15.0f, 0.375f }, // display
    { Face::strong, 18.0f, 0.0f },   // title
    { Face::strong, 11.0f, 0.88f },  // overline
    { Face::strong, 13.0f, 0.0f },   // subtitle
    { Face::regular, 14.0f, 0.0f },  // body
    { Face::regular, 12.0f, 0.0f },  // bodySmall
    { Face::strong, 13.0f, 0.0f },   // value
    { Face::strong, 14.0f, 0.0f },   // valueLarge
    { Face::regular, 11.0f, 0.0f },  // caption
    { Face::strong, 12.0f, 0.0f },   // button
    { Face::mono, 12.0f, 0.0f },     // mono
    { Face::regular, 11.0f, 0.0f },  // micro
    { Face::italic, 12.0f, 0.0f },   // emphasis
    { Face::regular, 12.0f, 0.0f },  // label
    { Face::regular, 11.0f, 0.0f },  // labelSmall
    { Face::regular, 30.0f, 0.0f },  // hero
};

juce::Typeface::Ptr typefaceOf (Face face)
{
    switch (face)
    {
        case Face::regular: return textTypeface();
        case Face::strong: return strongTypeface();
        case Face::mono: return monoTypeface();
        case Face::italic: return italicTypeface();
    }
    return nullptr;
}
} // namespace

juce::Typeface::Ptr textTypeface()
{
    static const juce::Typeface::Ptr face = loadFace (product::Face::text);
    return face;
}

juce::Typeface::Ptr strongTypeface()
{
    static const juce::Typeface::Ptr face = loadFace (product::Face::textSemibold);
    return face;
}

juce::Font makeFont (juce::Typeface::Ptr typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);
    juce::Font font (typeface);
    font.setHeight (height);
    return font;
}

juce::Font withLetterSpacing (juce::Font font, float spacingPx)
{
    if (spacingPx == 0.0f || ! (font.getHeight() > 0.0f))
        return font;
    return font.withExtraKerningFactor (spacingPx / font.getHeight());
}

namespace
{
juce::Font buildFont (const RoleSpec& roleRow)
{
    auto font = makeFont (typefaceOf (roleRow.face), roleRow.height);
    if (roleRow.face == Face::italic && typefaceOf (roleRow.face) == nullptr)
        font.setItalic (true); // without the embedded face, at least slant the fallback
    return withLetterSpacing (font, roleRow.letterSpacing);
}
} // namespace

juce::Font fontFor (TextRole role)
{
    // Built once: every paint asks for fonts, and a copy only shares the built one.
    static const auto fonts = [] {
        std::array<juce::Font, text::count> built;
        for (size_t i = 0; i < built.size(); ++i)
            built[i] = buildFont (roles[i]);
        return built;
    }();
    return fonts[static_cast<size_t> ((role >= 0 && role < text::count) ? role : text::body)];
}

juce::Font fontFitting (TextRole role, const juce::String& content, float width, float smallestHeight)
{
    auto font = fontFor (role);
    if (! (width > 0.0f) || font.getStringWidthFloat (content) <= width)
        return font;
    font.setExtraKerningFactor (0.0f);
    const float natural = font.getStringWidthFloat (content);
    if (natural > width)
        font.setHeight (juce::jmax (smallestHeight, font.getHeight() * width / natural));
    return font;
}

namespace
{
// Laid-out labels by role, text, box and justification. A repaint draws the same labels in the
// same boxes again: looking them up here is far cheaper than laying them out, or than the
// general cache behind Graphics::drawFittedText, which compares whole fonts on every lookup.
class FittedTextCache
{
public:
    static FittedTextCache& instance()
    {
        static FittedTextCache cache;
        return cache;
    }

    void draw (juce::Graphics& g, TextRole role, const juce::String& content, juce::Rectangle<int> area, juce::Justification justification)
    {
        const Key key { role, area, justification.getFlags(), content };
        const juce::SpinLock::ScopedLockType lock (mutex);
        auto found = arrangements.find (key);
        if (found == arrangements.end())
        {
            if (arrangements.size() >= kMostEntries)
                arrangements.clear();
            Laid laid;
            laid.arrangement.addFittedText (fontFor (role), content, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                                            (float) area.getHeight(), justification, 1, 0.0f);
            laid.serial = ++serials;
            found = arrangements.emplace (key, std::move (laid)).first;
        }
        drawGlyphsFast (g, found->second.arrangement, found->second.serial);
    }

private:
    static constexpr size_t kMostEntries = 4096;

    struct Key
    {
        TextRole role;
        juce::Rectangle<int> area;
        int justification;
        juce::String text;

        bool operator== (const Key& o) const noexcept
        {
            return role == o.role && area == o.area && justification == o.justification && text == o.text;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            auto h = static_cast<size_t> (k.text.hash());
            for (int v : { k.role, k.area.getX(), k.area.getY(), k.area.getWidth(), k.area.getHeight(), k.justification })
                h = h * 1000003u ^ static_cast<size_t> (v);
            return h;
        }
    };

    // An arrangement and the number its glyph pictures are kept under: never reused, so that
    // pictures of an arrangement dropped with the rest cannot stand for a new one.
    struct Laid
    {
        juce::GlyphArrangement arrangement;
        juce::uint64 serial = 0;
    };

    juce::SpinLock mutex;
    std::unordered_map<Key, Laid, KeyHash> arrangements;
    juce::uint64 serials = 0;
};
} // namespace

void drawText (juce::Graphics& g, TextRole role, const juce::String& content, juce::Rectangle<int> area, juce::Colour colour,
               juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (fontFor (role));
    if (content.isEmpty() || area.isEmpty() || ! g.clipRegionIntersects (area))
        return;
    FittedTextCache::instance().draw (g, role, role == text::overline ? content.toUpperCase() : content, area, justification);
}
} // namespace vimbrel::theme
