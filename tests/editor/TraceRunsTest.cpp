// The column runs the scope's trace and the LFO preview's curve are filled as.
#include "ui/widgets/common/TraceRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using selvane::ui::widgets::TraceRuns;

// However steep the line and wherever the plot's sides fall between device pixels, no column's run
// reaches more than half the line's width past the highest and lowest of the points: a column cut
// short by the plot's side measures the slope over its whole reach, not over the stub it keeps.
TEST (TraceRunsShape, NoRunReachesPastTheLineByMoreThanHalfItsWidth)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<float> plot;
        float scale;
        std::vector<float> ys;
    };
    const Case cases[] {
        { "steep rise, sides between pixels", { 10.6f, 0.0f, 4.0f, 400.0f }, 1.0f, { 0.0f, 100.0f, 200.0f, 300.0f, 400.0f } },
        { "steep fall, sides between pixels, 150 %", { 10.6f, 0.0f, 4.2f, 400.0f }, 1.5f, { 400.0f, 300.0f, 200.0f, 100.0f, 0.0f } },
        { "square edges at both sides", { 8.3f, 0.0f, 40.0f, 200.0f }, 1.0f, { 0.0f, 200.0f, 200.0f, 200.0f, 0.0f, 0.0f, 200.0f, 200.0f, 0.0f } },
        { "steep rise, whole pixels, 200 %", { 8.0f, 0.0f, 6.0f, 300.0f }, 2.0f, { 300.0f, 0.0f, 300.0f, 0.0f } },
        { "flat line", { 8.5f, 0.0f, 100.0f, 50.0f }, 1.0f, { 25.0f, 25.0f, 25.0f } },
    };
    constexpr float lineWidth = 1.5f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TraceRuns runs;
        runs.build (c.ys.data(), (int) c.ys.size(), c.plot, c.scale, lineWidth);
        const auto& tops = runs.getTops();
        const auto& bottoms = runs.getBottoms();
        ASSERT_FALSE (tops.empty());
        ASSERT_EQ (tops.size(), bottoms.size());
        const auto [lowest, highest] = std::minmax_element (c.ys.begin(), c.ys.end());
        for (size_t i = 0; i < tops.size(); ++i)
        {
            SCOPED_TRACE ("column " + std::to_string (i));
            EXPECT_GE (tops[i], *lowest - 0.5f * lineWidth - 1.0e-3f);
            EXPECT_LE (bottoms[i], *highest + 0.5f * lineWidth + 1.0e-3f);
            // And every run holds at least the line's width of ink.
            EXPECT_GE (bottoms[i] - tops[i], lineWidth - 1.0e-3f);
        }
    }
}
