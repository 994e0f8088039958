#include "vimbrel/theme/DevicePictures.h"

#include "vimbrel/theme/Theme.h"

#include <atomic>
#include <cmath>
#include <cstring>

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
            std::fill_n (reinterpret_cast<juce::uint32*> (dest.getPixelPointer (part.getX(), y)), part.getWidth(), word);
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
    const auto pixel = state.fillType.colour.getPixelARGB();
    constexpr int chunk = 64;
    juce::PixelARGB row[chunk];
    std::fill_n (row, chunk, pixel);
    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
    for (const auto& r : region->clip)
    {
        const auto part = r.getIntersection (area);
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            auto* d = reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (part.getX(), y));
            if (pixel.getAlpha() == 0xff)
                std::fill_n (reinterpret_cast<juce::uint32*> (d), part.getWidth(), pixel.getNativeARGB());
            else
                for (int x = 0; x < part.getWidth(); x += chunk)
                    blendRow (d + x, row, std::min (chunk, part.getWidth() - x));
        }
    }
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
