// A line through evenly spaced points, filled as one shape instead of stroked: in each device
// pixel column the run between the highest and lowest point of the line near the column's
// middle, widened above and below so that it holds as much ink as a line of the given width puts
// in a column at that slope. No stroker and no joints, and the outline keeps only the points
// where it bends, so its edge table walks a few hundred lines where a stroke's walks thousands.
// At 100 % in JUCE's software renderer the shape can instead be written straight into the frame's
// pixels, with no edge table at all.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace selvane::ui::widgets
{
class TraceRuns
{
public:
    // ys: `points` heights spread evenly from the plot's left edge to its right; deviceScale:
    // device pixels per unit (columns are one device pixel wide). With `endColumns` above 0 only
    // that many columns at each end are worked out, for a caller that writes only those (the
    // others keep what they held).
    void build (const float* ys, int points, juce::Rectangle<float> plot, float deviceScale, float lineWidth, int endColumns = 0);
    // The runs' outline, cleared and refilled: its storage stays between frames.
    void outline (juce::Path&) const;

    const std::vector<float>& getTops() const noexcept { return tops; }
    const std::vector<float>& getBottoms() const noexcept { return bottoms; }

private:
    std::vector<float> tops, bottoms;
    float x0 = 0.0f, xEnd = 0.0f, unit = 1.0f;
    int first = 0;
};

// The outline through runs of columns `unit` wide, the first at column index `first`, from x0 to
// xEnd: appended to the path as one closed shape through the tops left to right and back
// through the bottoms, keeping only the points where it bends.
void appendRunsOutline (juce::Path&, const std::vector<float>& tops, const std::vector<float>& bottoms, int first,
                        float unit, float x0, float xEnd);

// The frame's ARGB pixels a paint may write itself: the clip's rectangles in device pixels and
// the offset from the component's coordinates. Only for JUCE's software renderer drawing at
// 100 % (a plain translation) into an ARGB image with a clip of rectangles; otherwise nothing.
// Asked for with scaling allowed, also where the context scales alike across and down without
// turning: then `offset` is zero (the coordinates given are device pixels) and `toDevice` maps the
// component's coordinates to them.
struct DirectPixels
{
    juce::uint8* data;
    size_t lineStride;
    const juce::RectangleList<int>& clip;
    juce::Point<int> offset;
    juce::AffineTransform toDevice {};

    juce::PixelARGB* line (int y) const noexcept { return reinterpret_cast<juce::PixelARGB*> (data + (size_t) y * lineStride); }
    // A row as 32-bit words (an ARGB image's rows start on a word).
    juce::uint32* words (int y) const noexcept { return reinterpret_cast<juce::uint32*> (data + (size_t) y * lineStride); }

    // Calls f (x, top, bottom, pixelAt) for each column x in [x0, x1) (the component's
    // coordinates) under each of the clip's rectangles, with that rectangle's rows [top, bottom);
    // pixelAt (y) is that row's pixel. The rectangles outermost, so that a column meets only
    // those over it: a live frame's clip holds dozens.
    template <typename Function>
    void forEachColumnInClip (int x0, int x1, Function&& f) const
    {
        for (const auto& r : clip)
        {
            const int from = std::max (x0, r.getX() - offset.x), to = std::min (x1, r.getRight() - offset.x);
            const int top = r.getY() - offset.y, bottom = r.getBottom() - offset.y;
            for (int x = from; x < to; ++x)
                f (x, top, bottom, [this, dx = x + offset.x] (int y) { return line (y + offset.y) + dx; });
        }
    }

    // Calls f (y, x0, x1) for each run of device pixels of the rectangle (in the component's
    // coordinates) that the clip lets through.
    template <typename Function>
    void forEachRun (juce::Rectangle<int> area, Function&& f) const
    {
        const auto device = area + offset;
        for (const auto& r : clip)
        {
            const auto part = r.getIntersection (device);
            for (int y = part.getY(); y < part.getBottom(); ++y)
                f (y, part.getX(), part.getRight());
        }
    }
};

// The frame's pixels for this paint, or nothing where they cannot be written directly.
std::optional<DirectPixels> directPixelsOf (juce::Graphics&, bool allowScaling = false);

// The runs' shape (as `appendRunsOutline` outlines it through the columns' middles), one device
// pixel a column from the plot's left edge, written into the frame's pixels in the given colour,
// each pixel's exact share of the shape. The plot's sides must lie on whole pixels.
void writeTraceRuns (const DirectPixels&, const std::vector<float>& runTops, const std::vector<float>& runBottoms,
                     juce::Rectangle<float> plot, juce::Colour);
} // namespace selvane::ui::widgets
