/*
 * Turns evenly spaced heights into a filled line. build gives each device-pixel column a top and
 * bottom that cover the line near the column's middle, padded to the stroke's thickness at that
 * slope. outline hands those columns to appendRunsOutline, which walks the tops forward and the
 * bottoms back, keeping only points that leave a straight segment. The outline reflects the last
 * build; a build that returns early leaves no columns and so an empty outline.
 */
#include "ui/widgets/TraceRuns.h"

#include <cmath>
#include <limits>

namespace selvane::ui::widgets
{
void TraceRuns::build (const float* ys, int points, juce::Rectangle<float> plot, float deviceScale, float lineWidth)
{
    tops.clear();
    bottoms.clear();
    if (ys == nullptr || points < 2 || plot.isEmpty() || ! std::isfinite (lineWidth))
        return;
    // unit is one device pixel in plot units, with the scale limited to 0.25..8. A scale of 2
    // gives columns 0.5 wide; a zero, negative or non-finite scale counts as 1.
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
    // Columns follow the device grid, not x0. x0 10.2, xEnd 20.7 and unit 0.5 give first 20 and 42
    // − 20 = 22 columns, the first centred at 10.25; the count is capped at 65536.
    const int columns = juce::jlimit (0, 1 << 16, static_cast<int> (std::ceil (xEnd / unit)) - first);
    tops.resize (static_cast<size_t> (columns));
    bottoms.resize (static_cast<size_t> (columns));
    for (int i = 0; i < columns; ++i)
    {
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
        // A line of half-width h at slope s is 2h·√(1+s²) tall in a column. The run already spans
        // high − low, so each side adds half the rest. Flat with h 1: pad 1, run 2 tall. Slope 1
        // over reach 1: span 2, pad 0.414, total 2.83.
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
        // at reverses the column order for the bottoms, so the outline comes back right to left.
        const auto at = [&] (int k) { return static_cast<size_t> (forward ? k : columns - 1 - k); };
        float anchorX = xOf (static_cast<int> (at (0))), anchorY = ys[at (0)];
        path.lineTo (anchorX, anchorY);
        float low = -std::numeric_limits<float>::infinity(), high = std::numeric_limits<float>::infinity();
        float lastX = anchorX, lastY = anchorY;
        for (int k = 1; k < columns; ++k)
        {
            const float x = xOf (static_cast<int> (at (k))), y = ys[at (k)], dx = x - anchorX;
            // A column at the same x as the anchor, as clamping to a plot edge can give, has no
            // slope and is skipped.
            if (std::abs (dx) < 1.0e-6f)
                continue;
            const float slope = (y - anchorY) / dx;
            // A slope outside the cone means the previous point cannot be dropped. It becomes the
            // anchor, and the cone restarts from the current point alone.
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
} // namespace selvane::ui::widgets
