#include "vimbrel/theme/DevicePictures.h"

#include "vimbrel/theme/Theme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vimbrel::theme
{
namespace
{
// A row of premultiplied pixels blended over the frame's: juce::PixelARGB::blend's arithmetic,
// four pixels at a time (each channel times 256 less the source's alpha, the top byte kept, the
// source's channel added and the sum held to 255), so the bits are the same.
void blendRow (juce::PixelARGB* d, const juce::PixelARGB* s, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32 (0x00ff00ff), full = _mm_set1_epi16 (0x100), top = _mm_set1_epi16 (0xff);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i src = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i));
        const __m128i dst = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + i));
        __m128i alpha = _mm_srli_epi32 (src, 24);
        alpha = _mm_sub_epi16 (full, _mm_or_si128 (alpha, _mm_slli_epi32 (alpha, 16)));
        const __m128i rb = _mm_add_epi16 (_mm_and_si128 (src, mask), _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (dst, mask), alpha), 8));
        const __m128i ag = _mm_add_epi16 (_mm_and_si128 (_mm_srli_epi32 (src, 8), mask),
                                          _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (_mm_srli_epi32 (dst, 8), mask), alpha), 8));
        const __m128i out = _mm_or_si128 (_mm_min_epi16 (rb, top), _mm_slli_epi16 (_mm_min_epi16 (ag, top), 8));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), out);
    }
#endif
    for (; i < n; ++i)
        d[i].blend (s[i]);
}

// A row of pixels set to one value, sixteen at a time: the compiler stores a word at a time where
// it cannot prove the value and the row apart.
void fillRow (juce::PixelARGB* d, int n, juce::uint32 word) noexcept
{
    auto* w = reinterpret_cast<juce::uint32*> (d);
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32 ((int) word);
    for (; i + 16 <= n; i += 16)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (w + i), v);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (w + i + 4), v);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (w + i + 8), v);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (w + i + 12), v);
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (w + i), v);
#endif
    for (; i < n; ++i)
        w[i] = word;
}

// The pixel over the parts of the area inside the clip: stored whole where it is opaque, blended
// over the frame where it is not.
void fillClipped (const juce::Image::BitmapData& dest, const juce::RectangleList<int>& clip, juce::Rectangle<int> area,
                  juce::PixelARGB pixel) noexcept
{
    constexpr int chunk = 64;
    juce::PixelARGB row[chunk];
    std::fill_n (row, chunk, pixel);
    for (const auto& r : clip)
    {
        const auto part = r.getIntersection (area);
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            auto* d = reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (part.getX(), y));
            if (pixel.getAlpha() == 0xff)
                fillRow (d, part.getWidth(), pixel.getNativeARGB());
            else
                for (int x = 0; x < part.getWidth(); x += chunk)
                    blendRow (d + x, row, std::min (chunk, part.getWidth() - x));
        }
    }
}

// The software renderer keeps its transform in its state stack, which it does not expose: a
// pointer to the protected member, formed in a derived class, reads it.
struct RendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static constexpr auto stackOf() { return &RendererAccess::stack; }

    static std::optional<juce::AffineTransform> transformOf (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        if (renderer == nullptr)
            return std::nullopt;
        const auto& stack = renderer->*(&RendererAccess::stack);
        return stack->transform.getTransform();
    }

    // Blends the picture into the frame's pixels as JUCE's image fill does (each pixel's own
    // blend, the same arithmetic four pixels at a time), without building an
    // edge table of the clip for every copy. Only where JUCE itself would copy untransformed: its
    // software renderer, an opaque fill, a translation to whole pixels, an ARGB frame and a clip
    // of rectangles. Returns false, having drawn nothing, everywhere else.
    static bool blendDirect (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& pictureToUser)
    {
        using State = juce::RenderingHelpers::SoftwareRendererSavedState;
        using Regions = juce::RenderingHelpers::ClipRegions<State>;
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        if (renderer == nullptr)
            return false;
        auto& state = *(renderer->*(&RendererAccess::stack));
        if (state.clip == nullptr || state.fillType.colour.getAlpha() != 0xff || ! state.fillType.isColour()
            || state.image.getFormat() != juce::Image::ARGB)
            return false;
        auto* region = dynamic_cast<typename Regions::RectangleListRegion*> (state.clip.get());
        if (region == nullptr)
            return false;
        // The same test and rounding as the renderer's own untransformed copy.
        const auto t = state.transform.getTransformWith (pictureToUser);
        constexpr float tolerance = 0.002f;
        if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
               && std::abs (t.mat11 - 1.0f) < tolerance))
            return false;
        int tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
        if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
            return false;
        tx = (tx + 128) >> 8;
        ty = (ty + 128) >> 8;
        const auto format = picture.getFormat();
        if (format != juce::Image::ARGB && format != juce::Image::RGB)
            return false;

        const auto area = juce::Rectangle<int> (tx, ty, picture.getWidth(), picture.getHeight()).getIntersection (state.image.getBounds());
        if (area.isEmpty())
            return true;
        const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
        for (const auto& r : region->clip)
        {
            const auto part = r.getIntersection (area);
            if (part.isEmpty())
                continue;
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                auto* d = reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (part.getX(), y));
                const auto* from = src.getPixelPointer (part.getX() - tx, y - ty);
                const int n = part.getWidth();
                if (format == juce::Image::ARGB)
                {
                    blendRow (d, reinterpret_cast<const juce::PixelARGB*> (from), n);
                }
                else
                {
                    const auto* sp = reinterpret_cast<const juce::PixelRGB*> (from);
                    for (int i = 0; i < n; ++i)
                        d[i].blend (sp[i]);
                }
            }
        }
        return true;
    }
};

// Fills the clip with an opaque colour as Graphics::fillAll does (the same rectangle, every pixel
// of it the colour), a row at a time: JUCE stores one pixel at a time. Only for the software
// renderer with a clip of rectangles on an ARGB frame; false, having drawn nothing, elsewhere.
bool fillOpaqueDirect (juce::Graphics& g, juce::Colour colour)
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using Regions = juce::RenderingHelpers::ClipRegions<State>;
    if (! colour.isOpaque())
        return false;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return false;
    auto& state = *(renderer->*(RendererAccess::stackOf()));
    if (state.clip == nullptr || state.transform.isRotated || state.image.getFormat() != juce::Image::ARGB)
        return false;
    auto* region = dynamic_cast<typename Regions::RectangleListRegion*> (state.clip.get());
    if (region == nullptr)
        return false;
    // What fillAll fills: the clip's bounds taken to the user's space and back.
    const auto user = g.getClipBounds();
    const auto device = state.transform.isOnlyTranslated ? state.transform.translated (user) : state.transform.transformed (user);
    const auto area = region->clip.getBounds().getIntersection (device).getIntersection (state.image.getBounds());
    if (area.isEmpty())
        return true;
    // As words, which the compiler stores several at a time.
    const auto word = colour.getPixelARGB().getNativeARGB();
    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
    for (const auto& r : region->clip)
    {
        const auto part = r.getIntersection (area);
        for (int y = part.getY(); y < part.getBottom(); ++y)
            fillRow (reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (part.getX(), y)), part.getWidth(), word);
    }
    return true;
}

// The current fill colour blended over the whole device pixels inside a user-space rectangle (the
// pixels Graphics::excludeClipRegion takes out for it), as JUCE blends a solid fill over pixels
// a shape covers whole. Only for the software renderer with a clip of rectangles on an ARGB
// frame; false, having drawn nothing, elsewhere.
bool blendRectDirect (juce::Graphics& g, juce::Rectangle<int> user)
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using Regions = juce::RenderingHelpers::ClipRegions<State>;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return false;
    auto& state = *(renderer->*(RendererAccess::stackOf()));
    if (state.clip == nullptr || state.transform.isRotated || ! state.fillType.isColour() || state.image.getFormat() != juce::Image::ARGB)
        return false;
    auto* region = dynamic_cast<typename Regions::RectangleListRegion*> (state.clip.get());
    if (region == nullptr)
        return false;
    const auto f = state.transform.isOnlyTranslated ? state.transform.translated (user.toFloat()) : state.transform.transformed (user.toFloat());
    const auto x1 = (int) std::ceil (f.getX()), y1 = (int) std::ceil (f.getY());
    const auto x2 = (int) std::floor (f.getRight()), y2 = (int) std::floor (f.getBottom());
    const auto area = juce::Rectangle<int> (x1, y1, x2 - x1, y2 - y1).getIntersection (state.image.getBounds());
    if (area.isEmpty())
        return true;
    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
    fillClipped (dest, region->clip, area, state.fillType.colour.getPixelARGB());
    return true;
}

// A copy lands on whole pixels only when its translation sits just past one: aim 1/64 px past it.
constexpr float kBlitNudge = 1.0f / 64.0f;

std::atomic<bool> picturesEnabled { true }, picturesBlendDirect { true };
} // namespace

void setDevicePicturesEnabled (bool enabled) { picturesEnabled = enabled; }
void setDevicePicturesBlendDirect (bool direct) { picturesBlendDirect = direct; }

void fillRoundedRectangleFast (juce::Graphics& g, juce::Rectangle<float> bounds, float radius, juce::Rectangle<int> inner)
{
    if (picturesBlendDirect && ! inner.isEmpty() && blendRectDirect (g, inner))
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.excludeClipRegion (inner);
        g.fillRoundedRectangle (bounds, radius);
        return;
    }
    g.fillRoundedRectangle (bounds, radius);
}

void fillAllOpaque (juce::Graphics& g, juce::Colour colour)
{
    if (! (picturesBlendDirect && fillOpaqueDirect (g, colour)))
        g.fillAll (colour);
}

namespace
{
// Pictures kept by key for the frames and glyphs below; the least recently used go once the
// whole passes 16 MB, down to three quarters of it.
template <typename Key, typename Entry, typename KeyHash>
class KeptPictures
{
public:
    // The kept entry for the key, built by build() when there is none.
    template <typename Build>
    Entry& get (const Key& key, Build&& build)
    {
        auto found = entries.find (key);
        if (found == entries.end())
        {
            auto entry = build();
            if (bytes + entry.bytes > kMostBytes)
                evictOldest (entry.bytes);
            bytes += entry.bytes;
            found = entries.emplace (key, std::move (entry)).first;
        }
        found->second.lastUse = ++uses;
        return found->second;
    }

    juce::SpinLock mutex;

private:
    static constexpr size_t kMostBytes = 16u * 1024u * 1024u;

    void evictOldest (size_t incoming)
    {
        std::vector<std::pair<juce::uint64, const Key*>> byAge;
        byAge.reserve (entries.size());
        for (const auto& [key, entry] : entries)
            byAge.emplace_back (entry.lastUse, &key);
        std::sort (byAge.begin(), byAge.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Key> drop;
        size_t remaining = bytes;
        for (const auto& [age, key] : byAge)
        {
            if (remaining + incoming <= kMostBytes * 3 / 4)
                break;
            remaining -= entries.find (*key)->second.bytes;
            drop.push_back (*key);
        }
        for (const auto& key : drop)
            entries.erase (key);
        bytes = remaining;
    }

    std::unordered_map<Key, Entry, KeyHash> entries;
    size_t bytes = 0;
    juce::uint64 uses = 0;
};

// The edges of frames (cards, panels, dialogs) as JUCE would fill them, kept per row.
//
// A frame's fill and border are two path fills. JUCE builds an edge table over the clip's bounds
// for each and blends the colour at each pixel's coverage: every pixel's result is the frame's
// pixel blended with one premultiplied value (the colour at that coverage, scaled by the fill's
// own arithmetic). Filled once over a transparent picture, the same edge table leaves exactly
// those values, so blending them into the frame later, layer by layer, gives JUCE's pixels; where
// the fill's value is opaque the result no longer depends on the frame and is stored whole. Only
// the edges are kept (the rows above and below the solid inside, and one row of the sides, which
// repeats down them); the inside is one colour. Keyed by everything the edge tables depend on:
// the clip's bounds, the transform, the area, the radius, the width and the colours.
class FrameEdgeCache
{
public:
    static FrameEdgeCache& instance()
    {
        static FrameEdgeCache cache;
        return cache;
    }

    bool paint (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour border, float radius,
                float borderWidth, juce::Rectangle<int> inner)
    {
        using State = juce::RenderingHelpers::SoftwareRendererSavedState;
        using Regions = juce::RenderingHelpers::ClipRegions<State>;
        // JUCE's own renderer only: a context derived from it may draw its own way.
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        if (renderer == nullptr || typeid (*renderer) != typeid (juce::LowLevelGraphicsSoftwareRenderer))
            return false;
        auto& state = *(renderer->*(RendererAccess::stackOf()));
        if (state.clip == nullptr || state.transform.isRotated || state.image.getFormat() != juce::Image::ARGB)
            return false;
        auto* region = dynamic_cast<typename Regions::RectangleListRegion*> (state.clip.get());
        if (region == nullptr)
            return false;
        // Only a repaint of the whole frame: JUCE's edge tables span the clip's bounds.
        const auto clipBounds = region->clip.getBounds();
        const auto trans = state.transform.getTransformWith ({});
        if (clipBounds.isEmpty() || ! clipBounds.contains (area.toFloat().transformedBy (trans).getSmallestIntegerContainer()))
            return false;
        if ((int64_t) clipBounds.getWidth() * clipBounds.getHeight() > kMostPixels)
            return false;
        // The inside as blendRectDirect takes it.
        const auto f = state.transform.isOnlyTranslated ? state.transform.translated (inner.toFloat()) : state.transform.transformed (inner.toFloat());
        const auto x1 = (int) std::ceil (f.getX()), y1 = (int) std::ceil (f.getY());
        const auto x2 = (int) std::floor (f.getRight()), y2 = (int) std::floor (f.getBottom());
        const auto inside = juce::Rectangle<int> (x1, y1, x2 - x1, y2 - y1);
        if (inside.isEmpty() || ! clipBounds.contains (inside))
            return false;
        // Holes in the clip (opaque children) would split JUCE's runs of partial cover where they
        // cross the edges: the edges must lie in the clip whole. Inside, every pixel is covered
        // whole and a split changes nothing.
        const auto& clip = region->clip;
        if (! (clip.containsRectangle (clipBounds.withBottom (inside.getY())) && clip.containsRectangle (clipBounds.withTop (inside.getBottom()))
               && clip.containsRectangle (inside.withX (clipBounds.getX()).withRight (inside.getX()))
               && clip.containsRectangle (inside.withX (inside.getRight()).withRight (clipBounds.getRight()))))
            return false;

        const bool withBorder = borderWidth > 0.0f && ! border.isTransparent();
        const Key key { clipBounds, trans.mat00, trans.mat02, trans.mat11, trans.mat12, area, radius,
                        withBorder ? borderWidth : 0.0f, fill.getARGB(), withBorder ? border.getARGB() : 0u,
                        g.getInternalContext().getPhysicalPixelScaleFactor() };

        const juce::SpinLock::ScopedLockType lock (kept.mutex);
        auto& e = kept.get (key, [&] { return build (key, inside, withBorder); });
        if (! e.usable)
            return false;
        blendInto (state.image, clip, clipBounds, inside, e, fill.getPixelARGB());
        return true;
    }

private:
    static constexpr int64_t kMostPixels = 4096 * 4096;

    struct Key
    {
        juce::Rectangle<int> clip;
        float m00, m02, m11, m12;
        juce::Rectangle<int> area;
        float radius, borderWidth;
        juce::uint32 fill, border;
        float pixelScale;

        bool operator== (const Key& o) const noexcept
        {
            return clip == o.clip && m00 == o.m00 && m02 == o.m02 && m11 == o.m11 && m12 == o.m12 && area == o.area
                   && radius == o.radius && borderWidth == o.borderWidth && fill == o.fill && border == o.border
                   && pixelScale == o.pixelScale;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            size_t h = 0x9e3779b97f4a7c15ull;
            const auto mix = [&h] (size_t v) { h = (h ^ v) * 1000003u; };
            for (int v : { k.clip.getX(), k.clip.getY(), k.clip.getWidth(), k.clip.getHeight(), k.area.getX(), k.area.getY(),
                           k.area.getWidth(), k.area.getHeight() })
                mix (std::hash<int>() (v));
            for (float v : { k.m00, k.m02, k.m11, k.m12, k.radius, k.borderWidth, k.pixelScale })
                mix (std::hash<float>() (v));
            mix (k.fill);
            mix (k.border);
            return h;
        }
    };

    // A stretch of a kept row whose pixels are all handled alike.
    enum class Kind : juce::uint8 { store, blend, blendTwice };
    struct Run
    {
        int x, count;
        Kind kind;
        juce::uint32 first; // index of its first value in `values` (and of the second layer's in `seconds`)
    };

    struct Row
    {
        juce::uint32 firstRun = 0, runCount = 0;
    };

    // The kept rows: the rows above the inside, then those below it, then one row of the sides.
    struct Entry
    {
        bool usable = false;
        int topRows = 0, bottomRows = 0;
        std::vector<Row> rows;
        std::vector<Run> runs;
        std::vector<juce::PixelARGB> values, seconds;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    // What Graphics::fillPath leaves on a transparent picture of the clip's bounds: the edge
    // table JUCE builds for the clip, filled with the colour as JUCE fills it.
    static juce::Image layer (const Key& key, const juce::Path& path, const juce::AffineTransform& trans, juce::Colour colour)
    {
        juce::Image picture (juce::Image::ARGB, key.clip.getWidth(), key.clip.getHeight(), true, juce::SoftwareImageType());
        if (path.isEmpty() || ! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (key.clip))
            return picture;
        juce::EdgeTable table (key.clip, path, trans);
        table.translate (static_cast<float> (-key.clip.getX()), -key.clip.getY());
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
        juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> filler (data, colour.getPixelARGB());
        table.iterate (filler);
        return picture;
    }

    static Entry build (const Key& key, juce::Rectangle<int> insideDevice, bool withBorder)
    {
        Entry e;
        const juce::AffineTransform trans (key.m00, 0.0f, key.m02, 0.0f, key.m11, key.m12);
        const auto bounds = key.area.toFloat();
        juce::Path fillPath;
        fillPath.addRoundedRectangle (bounds, key.radius);
        const auto fillPicture = layer (key, fillPath, trans, juce::Colour (key.fill));
        juce::Image borderPicture (juce::Image::ARGB, key.clip.getWidth(), key.clip.getHeight(), true, juce::SoftwareImageType());
        if (withBorder)
        {
            juce::Path outline;
            outline.addRoundedRectangle (juce::Rectangle<float> (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                                                 juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                                                 juce::jmax (0.0f, bounds.getHeight() - 1.0f)),
                                         key.radius);
            juce::Path stroke;
            juce::PathStrokeType (key.borderWidth).createStrokedPath (stroke, outline, {}, key.pixelScale);
            borderPicture = layer (key, stroke, trans, juce::Colour (key.border));
        }

        const int w = key.clip.getWidth(), h = key.clip.getHeight();
        const auto inside = insideDevice - key.clip.getPosition();
        const juce::Image::BitmapData fillData (fillPicture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData borderData (borderPicture, juce::Image::BitmapData::readOnly);
        const auto at = [] (const juce::Image::BitmapData& d, int x, int y) { return reinterpret_cast<const juce::PixelARGB*> (d.getPixelPointer (x, y)); };
        const auto same = [] (const juce::PixelARGB* a, const juce::PixelARGB* b, int n) {
            return std::memcmp (a, b, (size_t) n * sizeof (juce::PixelARGB)) == 0;
        };

        // Kept only where the pictures show what the shortcut assumes: the inside one colour with
        // no border over it, and every row of the sides alike.
        const auto fillPixel = juce::Colour (key.fill).getPixelARGB();
        std::vector<juce::PixelARGB> solid ((size_t) inside.getWidth(), fillPixel), clear ((size_t) inside.getWidth());
        std::memset (static_cast<void*> (clear.data()), 0, clear.size() * sizeof (juce::PixelARGB));
        const int left = inside.getX(), right = inside.getRight();
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
        {
            if (! same (at (fillData, left, y), solid.data(), inside.getWidth()) || ! same (at (borderData, left, y), clear.data(), inside.getWidth()))
                return sized (std::move (e));
            for (const auto* d : { &fillData, &borderData })
                if (! (same (at (*d, 0, y), at (*d, 0, inside.getY()), left) && same (at (*d, right, y), at (*d, right, inside.getY()), w - right)))
                    return sized (std::move (e));
        }

        const auto keepRow = [&] (int y, int from, int to) {
            for (int x = from; x < to;)
            {
                // One pixel's handling: stored whole over an opaque fill (the border blended onto
                // it already), else the layers that show blended in turn.
                const auto kindAt = [&] (int px, bool& shows) {
                    const auto fv = *at (fillData, px, y), bv = *at (borderData, px, y);
                    shows = fv.getNativeARGB() != 0 || bv.getNativeARGB() != 0;
                    if (fv.getAlpha() == 0xff)
                        return Kind::store;
                    if (fv.getNativeARGB() != 0 && bv.getNativeARGB() != 0)
                        return Kind::blendTwice;
                    return Kind::blend;
                };
                bool shows = false;
                const auto kind = kindAt (x, shows);
                if (! shows)
                {
                    ++x;
                    continue;
                }
                Run run { x, 0, kind, (juce::uint32) e.values.size() };
                bool next = false;
                for (; x < to && kindAt (x, next) == kind && next; ++x, ++run.count)
                {
                    auto fv = *at (fillData, x, y);
                    const auto bv = *at (borderData, x, y);
                    if (kind == Kind::store)
                    {
                        fv.blend (bv);
                        e.values.push_back (fv);
                    }
                    else if (kind == Kind::blend)
                        e.values.push_back (fv.getNativeARGB() != 0 ? fv : bv);
                    else
                        e.values.push_back (fv);
                    e.seconds.push_back (bv);
                }
                e.runs.push_back (run);
            }
        };
        const auto addRow = [&] (int y, bool side) {
            Row row { (juce::uint32) e.runs.size(), 0 };
            if (side)
            {
                keepRow (y, 0, left);
                keepRow (y, right, w);
            }
            else
                keepRow (y, 0, w);
            row.runCount = (juce::uint32) e.runs.size() - row.firstRun;
            e.rows.push_back (row);
        };
        e.topRows = inside.getY();
        e.bottomRows = h - inside.getBottom();
        for (int y = 0; y < e.topRows; ++y)
            addRow (y, false);
        for (int y = inside.getBottom(); y < h; ++y)
            addRow (y, false);
        addRow (inside.getY(), true);
        e.usable = true;
        return sized (std::move (e));
    }

    static Entry sized (Entry e)
    {
        e.bytes = 256 + e.rows.size() * sizeof (Row) + e.runs.size() * sizeof (Run)
                  + (e.values.size() + e.seconds.size()) * sizeof (juce::PixelARGB);
        return e;
    }

    static void blendRun (juce::PixelARGB* d, const Run& run, const Entry& e)
    {
        d += run.x;
        const auto* v = e.values.data() + run.first;
        switch (run.kind)
        {
            case Kind::store: std::memcpy (static_cast<void*> (d), v, (size_t) run.count * sizeof (juce::PixelARGB)); break;
            case Kind::blend: blendRow (d, v, run.count); break;
            case Kind::blendTwice:
                blendRow (d, v, run.count);
                blendRow (d, e.seconds.data() + run.first, run.count);
                break;
        }
    }

    static void blendInto (const juce::Image& image, const juce::RectangleList<int>& clip, juce::Rectangle<int> bounds,
                           juce::Rectangle<int> inside, const Entry& e, juce::PixelARGB fillPixel)
    {
        const juce::Image::BitmapData dest (image, juce::Image::BitmapData::readWrite);
        const auto& side = e.rows.back();
        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            const int bottom = y - (bounds.getHeight() - e.bottomRows);
            const auto* row = y < e.topRows ? &e.rows[(size_t) y] : bottom >= 0 ? &e.rows[(size_t) (e.topRows + bottom)] : &side;
            auto* d = reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (bounds.getX(), bounds.getY() + y));
            for (juce::uint32 i = 0; i < row->runCount; ++i)
                blendRun (d, e.runs[row->firstRun + i], e);
        }
        // The inside, within the clip (a hole there is an opaque child's).
        fillClipped (dest, clip, inside, fillPixel);
    }

    KeptPictures<Key, Entry, KeyHash> kept;
};
} // namespace

namespace
{
// What an arrangement asks of a context: each glyph with the font it is drawn in and where.
class GlyphRecorder final : public juce::LowLevelGraphicsContext
{
public:
    struct Glyph
    {
        juce::Font font;
        int number;
        juce::AffineTransform transform;
    };

    explicit GlyphRecorder (const juce::Font& startFont) : current (startFont) {}

    std::vector<Glyph> glyphs;
    bool drewOther = false; // underlines and the like, which are not glyphs

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override { drewOther = true; }
    void addTransform (const juce::AffineTransform&) override { drewOther = true; }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override { drewOther = true; }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override { drewOther = true; }
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { -(1 << 28), -(1 << 28), 1 << 29, 1 << 29 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { saved.push_back (current); }
    void restoreState() override
    {
        if (! saved.empty())
        {
            current = saved.back();
            saved.pop_back();
        }
    }
    void beginTransparencyLayer (float) override { drewOther = true; }
    void endTransparencyLayer() override { drewOther = true; }
    void setFill (const juce::FillType&) override { drewOther = true; }
    void setOpacity (float) override { drewOther = true; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override { drewOther = true; }
    void fillRect (const juce::Rectangle<float>&) override { drewOther = true; }
    void fillRectList (const juce::RectangleList<float>&) override { drewOther = true; }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { drewOther = true; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { drewOther = true; }
    void drawLine (const juce::Line<float>&) override { drewOther = true; }
    void setFont (const juce::Font& font) override { current = font; }
    const juce::Font& getFont() override { return current; }
    void drawGlyph (int number, const juce::AffineTransform& t) override { glyphs.push_back ({ current, number, t }); }

private:
    juce::Font current;
    std::vector<juce::Font> saved;
};

// Each glyph of an arrangement as the software renderer draws it (its glyph cache's edge table
// for the font at the device's size, snapped and moved as it moves it, brightened as it
// brightens light colours) filled over a transparent picture: blended back in the same order,
// the pictures give the renderer's pixels wherever its clip takes in each glyph whole.
class GlyphPictureCache
{
public:
    static GlyphPictureCache& instance()
    {
        static GlyphPictureCache cache;
        return cache;
    }

    bool draw (juce::Graphics& g, const juce::GlyphArrangement& arrangement, juce::uint64 serial)
    {
        using State = juce::RenderingHelpers::SoftwareRendererSavedState;
        using Regions = juce::RenderingHelpers::ClipRegions<State>;
        // JUCE's own renderer only: a context derived from it may draw glyphs its own way.
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        if (renderer == nullptr || typeid (*renderer) != typeid (juce::LowLevelGraphicsSoftwareRenderer))
            return false;
        auto& state = *(renderer->*(RendererAccess::stackOf()));
        if (state.clip == nullptr || state.transform.isRotated || ! state.fillType.isColour() || state.image.getFormat() != juce::Image::ARGB)
            return false;
        auto* region = dynamic_cast<typename Regions::RectangleListRegion*> (state.clip.get());
        if (region == nullptr)
            return false;
        const auto trans = state.transform.getTransformWith ({});
        const Key key { serial, trans.mat00, trans.mat02, trans.mat11, trans.mat12, state.transform.isOnlyTranslated,
                        state.fillType.colour.getARGB(), renderer->getFont() };

        const juce::SpinLock::ScopedLockType lock (kept.mutex);
        auto& e = kept.get (key, [&] { return build (arrangement, state, renderer->getFont()); });
        if (! e.usable)
            return false;
        for (const auto& tile : e.tiles)
            if (! region->clip.containsRectangle (tile.bounds))
                return false;
        const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
        for (const auto& tile : e.tiles)
            for (int y = 0; y < tile.bounds.getHeight(); ++y)
                blendRow (reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (tile.bounds.getX(), tile.bounds.getY() + y)),
                          e.pixels.data() + tile.first + (size_t) y * (size_t) tile.bounds.getWidth(), tile.bounds.getWidth());
        return true;
    }

private:
    struct Key
    {
        juce::uint64 serial;
        float m00, m02, m11, m12;
        bool onlyTranslated;
        juce::uint32 colour;
        juce::Font font; // the context's, which the arrangement starts from

        bool operator== (const Key& o) const noexcept
        {
            return serial == o.serial && m00 == o.m00 && m02 == o.m02 && m11 == o.m11 && m12 == o.m12
                   && onlyTranslated == o.onlyTranslated && colour == o.colour && font == o.font;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            size_t h = std::hash<juce::uint64>() (k.serial);
            for (float v : { k.m00, k.m02, k.m11, k.m12 })
                h = (h ^ std::hash<float>() (v)) * 1000003u;
            return (h ^ k.colour) * 1000003u + (k.onlyTranslated ? 1u : 0u);
        }
    };

    struct Tile
    {
        juce::Rectangle<int> bounds; // device pixels
        size_t first;                // its first value in `pixels`, row after row
    };

    struct Entry
    {
        bool usable = false;
        std::vector<Tile> tiles;
        std::vector<juce::PixelARGB> pixels;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    template <typename StateType>
    static Entry build (const juce::GlyphArrangement& arrangement, const StateType& state, const juce::Font& contextFont)
    {
        Entry e;
        e.bytes = 256;
        GlyphRecorder recorder (contextFont);
        {
            juce::Graphics recording (recorder);
            arrangement.draw (recording);
        }
        if (recorder.drewOther)
            return e;
        const auto colour = state.fillType.colour;
        const auto brightness = colour.getBrightness() - 0.5f;
        for (const auto& glyph : recorder.glyphs)
        {
            // SoftwareRendererSavedState::drawGlyph, its glyph cache's glyph and fillEdgeTable.
            if (! glyph.transform.isOnlyTranslation())
                return e;
            juce::Point<float> pos (glyph.transform.getTranslationX(), glyph.transform.getTranslationY());
            juce::Font font (glyph.font);
            if (state.transform.isOnlyTranslated)
            {
                pos += state.transform.offset.toFloat();
            }
            else
            {
                pos = state.transform.transformed (pos);
                font.setHeight (glyph.font.getHeight() * state.transform.complexTransform.mat11);
                const auto xScale = state.transform.complexTransform.mat00 / state.transform.complexTransform.mat11;
                if (std::abs (xScale - 1.0f) > 0.01f)
                    font.setHorizontalScale (xScale);
            }
            auto typeface = font.getTypefacePtr();
            if (typeface == nullptr)
                return e;
            const auto height = font.getHeight();
            std::unique_ptr<juce::EdgeTable> table (
                typeface->getEdgeTableForGlyph (glyph.number, juce::AffineTransform::scale (height * font.getHorizontalScale(), height), height));
            if (table == nullptr)
                continue;
            if (typeface->isHinted())
                pos.x = std::floor (pos.x + 0.5f);
            table->translate (pos.x, juce::roundToInt (pos.y));
            if (brightness > 0.0f)
                table->multiplyLevels (1.0f + 1.6f * brightness);
            const auto bounds = table->getMaximumBounds();
            if (bounds.isEmpty())
                continue;
            juce::Image picture (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
            table->translate (static_cast<float> (-bounds.getX()), -bounds.getY());
            {
                const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
                juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> filler (data, colour.getPixelARGB());
                table->iterate (filler);
            }
            const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
            e.tiles.push_back ({ bounds, e.pixels.size() });
            for (int y = 0; y < bounds.getHeight(); ++y)
            {
                const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
                e.pixels.insert (e.pixels.end(), row, row + bounds.getWidth());
            }
        }
        e.usable = true;
        e.bytes += e.tiles.size() * sizeof (Tile) + e.pixels.size() * sizeof (juce::PixelARGB);
        return e;
    }

    KeptPictures<Key, Entry, KeyHash> kept;
};
} // namespace

void drawGlyphsFast (juce::Graphics& g, const juce::GlyphArrangement& arrangement, juce::uint64 serial)
{
    if (picturesBlendDirect && picturesEnabled && GlyphPictureCache::instance().draw (g, arrangement, serial))
        return;
    arrangement.draw (g);
}

void paintFrameFast (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour border, float radius,
                     float borderWidth, juce::Rectangle<int> inner)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    if (picturesBlendDirect && picturesEnabled && ! inner.isEmpty()
        && FrameEdgeCache::instance().paint (g, area, fill, border, radius, borderWidth, inner))
    {
        g.setColour (borderWidth > 0.0f && ! border.isTransparent() ? border : fill); // as the fills below leave it
        return;
    }
    const auto bounds = area.toFloat();
    g.setColour (fill);
    fillRoundedRectangleFast (g, bounds, radius, inner);
    if (borderWidth > 0.0f && ! border.isTransparent())
    {
        g.setColour (border);
        g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                juce::jmax (0.0f, bounds.getHeight() - 1.0f), radius, borderWidth);
    }
}

std::optional<DevicePlacement> placeInDevice (juce::Graphics& g, juce::Rectangle<float> area, float marginUser, int64_t mostPixels)
{
    if (! picturesEnabled)
        return std::nullopt;
    const auto transform = RendererAccess::transformOf (g.getInternalContext());
    if (! transform.has_value())
        return std::nullopt;
    const auto& t = *transform;
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || ! (t.mat00 > 0.0f) || ! (t.mat11 > 0.0f) || ! std::isfinite (t.mat00)
        || ! std::isfinite (t.mat11) || ! std::isfinite (t.mat02) || ! std::isfinite (t.mat12))
        return std::nullopt;
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f) || ! std::isfinite (area.getX()) || ! std::isfinite (area.getY())
        || ! std::isfinite (area.getRight()) || ! std::isfinite (area.getBottom()) || ! (marginUser >= 0.0f))
        return std::nullopt;

    const double sx = t.mat00, sy = t.mat11;
    const double deviceX = sx * area.getX() + t.mat02, deviceY = sy * area.getY() + t.mat12;
    if (std::abs (deviceX) > 1.0e6 || std::abs (deviceY) > 1.0e6)
        return std::nullopt;
    const double wholeX = std::floor (deviceX), wholeY = std::floor (deviceY);

    DevicePlacement p;
    p.toDevice = t;
    p.scale = t.mat00;
    p.phase = { static_cast<float> (deviceX - wholeX), static_cast<float> (deviceY - wholeY) };
    p.margin = static_cast<int> (std::ceil (marginUser * juce::jmax (sx, sy))) + 1;
    const double w = std::ceil (p.phase.x + sx * area.getWidth()) + 2 * p.margin;
    const double h = std::ceil (p.phase.y + sy * area.getHeight()) + 2 * p.margin;
    if (! (w >= 1.0 && h >= 1.0) || w * h > static_cast<double> (mostPixels))
        return std::nullopt;
    p.width = static_cast<int> (w);
    p.height = static_cast<int> (h);
    p.origin = { static_cast<int> (wholeX) - p.margin, static_cast<int> (wholeY) - p.margin };
    return p;
}

juce::Image makeDevicePicture (const DevicePlacement& p, bool opaque)
{
    return juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, p.width, p.height, ! opaque, juce::SoftwareImageType());
}

void prepareDeviceContext (juce::Graphics& pictureContext, const DevicePlacement& p)
{
    // The device transform less the picture's whole-pixel origin: what is drawn lands on the
    // picture's pixels exactly as it would on the device's.
    pictureContext.addTransform (p.toDevice.translated (static_cast<float> (-p.origin.x), static_cast<float> (-p.origin.y)));
}

void drawDevicePicture (juce::Graphics& g, const juce::Image& picture, const DevicePlacement& p)
{
    const juce::Graphics::ScopedSaveState save (g);
    g.setColour (juce::Colours::black); // an opaque fill: the copy takes the fill's opacity
    const auto pictureToUser = juce::AffineTransform::translation (static_cast<float> (p.origin.x) + kBlitNudge,
                                                                   static_cast<float> (p.origin.y) + kBlitNudge)
                                   .followedBy (p.toDevice.inverted());
    if (picturesBlendDirect && RendererAccess::blendDirect (g, picture, pictureToUser))
        return;
    g.drawImageTransformed (picture, pictureToUser);
}

void drawImageAtFast (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    if (! image.isValid())
        return;
    if (picturesBlendDirect && RendererAccess::blendDirect (g, image, juce::AffineTransform::translation ((float) x, (float) y)))
        return;
    g.drawImageAt (image, x, y);
}

uint64_t themeFingerprint()
{
    // Called for every cached surface painted: the tables are walked, not looked up role by role.
    uint64_t h = 0x9e3779b97f4a7c15ull;
    const auto mix = [&h] (uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); };
    const auto bits = [] (float f) {
        uint32_t u = 0;
        std::memcpy (&u, &f, sizeof u);
        return static_cast<uint64_t> (u);
    };
    const auto& theme = currentTheme();
    mix (theme.dark ? 1u : 2u);
    for (const auto& [role, colour] : theme.colours)
        mix (static_cast<uint64_t> (static_cast<uint32_t> (role)) << 32 | colour.getARGB());
    for (const auto& [level, e] : theme.elevations)
    {
        mix (static_cast<uint64_t> (static_cast<uint32_t> (level)) << 32 | e.colour.getARGB());
        mix (static_cast<uint64_t> (static_cast<uint32_t> (e.radius)) << 32 | bits (e.opacity));
        mix (static_cast<uint64_t> (static_cast<uint32_t> (e.offsetX)) << 32 | static_cast<uint32_t> (e.offsetY));
    }
    for (const auto& [role, s] : theme.surfaces)
    {
        mix (static_cast<uint64_t> (static_cast<uint32_t> (role)) << 40 | static_cast<uint64_t> (static_cast<uint32_t> (s.fill)) << 20
             | static_cast<uint32_t> (s.border));
        mix (static_cast<uint64_t> (static_cast<uint32_t> (s.shadow)) << 1 | (s.recessed ? 1u : 0u));
        mix (bits (s.radius) << 32 | bits (s.stroke));
        mix (bits (s.topLift) << 32 | bits (s.bottomShade));
        mix (bits (s.midPoint) << 32 | bits (s.highlightAlpha));
    }
    return h;
}
} // namespace vimbrel::theme
