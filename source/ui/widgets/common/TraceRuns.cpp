// Builds a trace's filled runs per device pixel column and their outline.
#include "ui/widgets/common/TraceRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvane::ui::widgets
{
namespace
{
// JUCE's software renderer keeps the image it draws into, its clip and its offset in a state
// stack it does not expose; a pointer to that protected member, formed through a derived class,
// reaches them. Used only to write plain pixels where the Graphics calls' per-call and edge
// table costs are most of a live frame.
struct SoftwareRendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static constexpr auto stateStack = &SoftwareRendererAccess::stack;
};

// One half of a pixel column's edge of the trace's shape, running straight from height a down
// to b (a <= b), and the integral over heights up to y of the share of the half it lies above.
struct HalfEdge
{
    float a, b, halfOverSpan;
    HalfEdge (float from, float to) noexcept : a (std::min (from, to)), b (std::max (from, to)), halfOverSpan (b > a ? 0.5f / (b - a) : 0.0f) {}
    float inkAbove (float y) const noexcept
    {
        if (y <= a)
            return 0.0f;
        if (y >= b)
            return y - 0.5f * (a + b);
        return (y - a) * (y - a) * halfOverSpan;
    }
};
} // namespace

std::optional<DirectPixels> directPixelsOf (juce::Graphics& g, bool allowScaling)
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using Regions = juce::RenderingHelpers::ClipRegions<State>;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    auto& state = *(renderer->*SoftwareRendererAccess::stateStack);
    const auto& t = state.transform.complexTransform;
    const bool scaled = ! state.transform.isOnlyTranslated;
    if (scaled
        && (! allowScaling || state.transform.isRotated || t.mat01 != 0.0f || t.mat10 != 0.0f || ! (t.mat00 > 0.0f)
            || std::abs (t.mat00 - t.mat11) > 1.0e-6f * t.mat00 || ! std::isfinite (t.mat00) || ! std::isfinite (t.mat02)
            || ! std::isfinite (t.mat12)))
        return {};
    if (state.clip == nullptr || state.image.getFormat() != juce::Image::ARGB)
        return {};
    auto* region = dynamic_cast<typename Regions::RectangleListRegion*> (state.clip.get());
    if (region == nullptr)
        return {};
    // A software image's pixels stay where they are for as long as the image lives, which is
    // past this paint.
    const juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);
    if (pixels.pixelStride != (int) sizeof (juce::PixelARGB) || pixels.lineStride <= 0 || pixels.data == nullptr
        || ! state.image.getBounds().contains (region->clip.getBounds()))
        return {};
    if (scaled)
        return DirectPixels { pixels.data, (size_t) pixels.lineStride, region->clip, {}, t };
    return DirectPixels { pixels.data, (size_t) pixels.lineStride, region->clip, state.transform.offset,
                          juce::AffineTransform::translation (state.transform.offset.toFloat()) };
}

void TraceRuns::build (const float* ys, int points, juce::Rectangle<float> plot, float deviceScale, float lineWidth, int endColumns)
{
    tops.clear();
    bottoms.clear();
    if (ys == nullptr || points < 2 || plot.isEmpty() || ! std::isfinite (lineWidth))
        return;
    unit = deviceScale > 0.0f && std::isfinite (deviceScale) ? 1.0f / juce::jlimit (0.25f, 8.0f, deviceScale) : 1.0f;
    x0 = plot.getX();
    xEnd = plot.getRight();
    const float halfWidth = juce::jmax (0.0f, lineWidth * 0.5f), reach = juce::jmax (0.5f * unit, halfWidth);
    const float step = plot.getWidth() / static_cast<float> (points - 1);
    const auto yAt = [&] (float x) {
        const float t = juce::jlimit (0.0f, static_cast<float> (points - 1), (x - x0) / step);
        const int k = std::min (points - 2, static_cast<int> (t));
        return ys[k] + (ys[k + 1] - ys[k]) * (t - static_cast<float> (k));
    };
    first = static_cast<int> (std::floor (x0 / unit));
    const int columns = juce::jlimit (0, 1 << 16, static_cast<int> (std::ceil (xEnd / unit)) - first);
    tops.resize (static_cast<size_t> (columns));
    bottoms.resize (static_cast<size_t> (columns));
    for (int i = 0; i < columns; ++i)
    {
        if (endColumns > 0 && i == endColumns && columns - endColumns > i)
            i = columns - endColumns;
        const float middle = (static_cast<float> (first + i) + 0.5f) * unit;
        const float from = std::max (x0, middle - reach), to = std::min (xEnd, middle + reach);
        float low = std::min (yAt (from), yAt (to)), high = std::max (yAt (from), yAt (to));
        for (int k = std::max (0, static_cast<int> (std::ceil ((from - x0) / step))), kEnd = std::min (points - 1, static_cast<int> (std::floor ((to - x0) / step)));
             k <= kEnd; ++k)
        {
            low = std::min (low, ys[k]);
            high = std::max (high, ys[k]);
        }
        // The slope over the whole reach, also where the plot's edge cuts it short: a steep edge
        // there must not grow a run taller than the line.
        const float slope = (high - low) / (2.0f * reach);
        const float pad = std::max (0.0f, halfWidth * std::sqrt (1.0f + slope * slope) - 0.5f * (high - low));
        tops[static_cast<size_t> (i)] = low - pad;
        bottoms[static_cast<size_t> (i)] = high + pad;
    }
}

void TraceRuns::outline (juce::Path& path) const
{
    path.clear();
    appendRunsOutline (path, tops, bottoms, first, unit, x0, xEnd);
}

void appendRunsOutline (juce::Path& path, const std::vector<float>& tops, const std::vector<float>& bottoms, int first,
                        float unit, float x0, float xEnd)
{
    const int columns = static_cast<int> (std::min (tops.size(), bottoms.size()));
    if (columns == 0)
        return;
    // Through the columns' tops left to right and back through their bottoms, at the columns'
    // middles. A point within a fiftieth of a device pixel of the line through its neighbours adds
    // nothing to what is filled: a point is kept when the next one leaves the cone of slopes that
    // all points since the last kept one allow.
    const auto xOf = [&] (int i) { return juce::jlimit (x0, xEnd, (static_cast<float> (first + i) + 0.5f) * unit); };
    const float tolerance = 0.02f * unit;
    const auto trace = [&] (const std::vector<float>& ys, bool forward) {
        const auto at = [&] (int k) { return static_cast<size_t> (forward ? k : columns - 1 - k); };
        float anchorX = xOf (static_cast<int> (at (0))), anchorY = ys[at (0)];
        path.lineTo (anchorX, anchorY);
        float low = -std::numeric_limits<float>::infinity(), high = std::numeric_limits<float>::infinity();
        float lastX = anchorX, lastY = anchorY;
        for (int k = 1; k < columns; ++k)
        {
            const float x = xOf (static_cast<int> (at (k))), y = ys[at (k)], dx = x - anchorX;
            if (std::abs (dx) < 1.0e-6f)
                continue;
            const float slope = (y - anchorY) / dx;
            if (slope < low || slope > high)
            {
                path.lineTo (lastX, lastY);
                anchorX = lastX;
                anchorY = lastY;
                const float ddx = x - anchorX;
                low = (y - tolerance - anchorY) / ddx;
                high = (y + tolerance - anchorY) / ddx;
                if (low > high)
                    std::swap (low, high);
            }
            else
            {
                float a = (y - tolerance - anchorY) / dx, b = (y + tolerance - anchorY) / dx;
                if (a > b)
                    std::swap (a, b);
                low = std::max (low, a);
                high = std::min (high, b);
            }
            lastX = x;
            lastY = y;
        }
        path.lineTo (lastX, lastY);
    };
    path.startNewSubPath (x0, tops.front());
    trace (tops, true);
    path.lineTo (xEnd, tops.back());
    path.lineTo (xEnd, bottoms.back());
    trace (bottoms, false);
    path.lineTo (x0, bottoms.front());
    path.closeSubPath();
}

void writeTraceRuns (const DirectPixels& direct, const std::vector<float>& runTops, const std::vector<float>& runBottoms,
                     juce::Rectangle<float> plot, juce::Colour colour)
{
    // The same shape as the path through the runs' ends at the columns' middles, each pixel's
    // share of it worked out directly: in each half of a column the shape's edges run straight,
    // so the ink in a pixel is a difference of closed-form integrals. Pixels the shape covers
    // whole are plain stores when the colour is opaque.
    const int n = (int) runTops.size(), first = (int) plot.getX(), right = (int) plot.getRight();
    if (n == 0 || first + n < right)
        return;
    const auto ink = colour.getPixelARGB();
    const bool opaque = ink.getAlpha() == 255;
    direct.forEachColumnInClip (first, right, [&] (int x, int clipTop, int clipBottom, auto pixelAt) {
        const int i = x - first;
        const float top = runTops[(size_t) i], bottom = runBottoms[(size_t) i];
        const float topLeft = i > 0 ? 0.5f * (runTops[(size_t) i - 1] + top) : top;
        const float topRight = i + 1 < n ? 0.5f * (top + runTops[(size_t) i + 1]) : top;
        const float bottomLeft = i > 0 ? 0.5f * (runBottoms[(size_t) i - 1] + bottom) : bottom;
        const float bottomRight = i + 1 < n ? 0.5f * (bottom + runBottoms[(size_t) i + 1]) : bottom;
        const HalfEdge edges[] { { topLeft, top }, { top, topRight }, { bottomLeft, bottom }, { bottom, bottomRight } };
        const auto inkAbove = [&edges] (float y) {
            return 0.5f * (edges[0].inkAbove (y) + edges[1].inkAbove (y) - edges[2].inkAbove (y) - edges[3].inkAbove (y));
        };
        const float inkTop = std::min (edges[0].a, edges[1].a), solidTop = std::max (edges[0].b, edges[1].b);
        const float solidBottom = std::min (edges[2].a, edges[3].a), inkBottom = std::max (edges[2].b, edges[3].b);
        const int y0 = (int) std::floor (inkTop), y1 = (int) std::ceil (inkBottom);
        const int solid0 = std::max (y0, (int) std::ceil (solidTop)), solid1 = std::max (solid0, (int) std::floor (solidBottom));
        const int from = std::max (y0, clipTop), to = std::min (y1, clipBottom);
        if (from >= to)
            return;
        float above = inkAbove ((float) from);
        for (int y = from; y < to; ++y)
        {
            auto* pixel = pixelAt (y);
            if (y >= solid0 && y < solid1)
            {
                // Blending an opaque colour gives the colour itself, bit for bit.
                const int end = std::min (to, solid1);
                if (opaque)
                    for (; y < end; ++y)
                        *pixelAt (y) = ink;
                else
                    for (; y < end; ++y)
                        pixelAt (y)->blend (ink);
                above = inkAbove ((float) y);
                --y;
                continue;
            }
            const float next = inkAbove ((float) y + 1.0f);
            const int level = juce::roundToInt (juce::jlimit (0.0f, 1.0f, next - above) * 255.0f);
            above = next;
            if (level > 0)
                pixel->blend (ink, (juce::uint32) level);
        }
    });
}
} // namespace selvane::ui::widgets
