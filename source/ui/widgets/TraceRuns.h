// A line through evenly spaced points, filled as one shape instead of stroked: in each device
// pixel column the run between the highest and lowest point of the line near the column's
// middle, widened above and below so that it holds as much ink as a line of the given width puts
// in a column at that slope. No stroker and no joints, and the outline keeps only the points
// where it bends, so its edge table walks a few hundred lines where a stroke's walks thousands.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace selvane::ui::widgets
{
class TraceRuns
{
public:
    // ys: `points` heights spread evenly from the plot's left edge to its right; deviceScale:
    // device pixels per unit (columns are one device pixel wide).
    void build (const float* ys, int points, juce::Rectangle<float> plot, float deviceScale, float lineWidth);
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
} // namespace selvane::ui::widgets
