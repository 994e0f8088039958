// Painting cost of a whole editor's worth of control surfaces with their text.
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// 300 labelled controls in a 1332 x 926 image (the editor at 100 %), in a mix of variants and
// states, as a full repaint draws them. Argument: 0 = tiles that cover the whole image
// (88 x 46 px), 1 = controls of a typical size (76 x 24 px, buttons and value fields).
void paintThreeHundredSurfacesWithText (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace vimbrel::theme;
    constexpr int width = 1332, height = 926, columns = 15, rows = 20;
    const bool typicalSize = state.range (0) == 1;
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto textColour = currentTheme().colour (colour::textPrimary);
    const float cellWidth = static_cast<float> (width) / columns, cellHeight = static_cast<float> (height) / rows;
    const float controlWidth = typicalSize ? 76.0f : cellWidth - 1.0f, controlHeight = typicalSize ? 24.0f : cellHeight - 1.0f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        for (int i = 0; i < columns * rows; ++i)
        {
            SurfaceState s;
            s.variant = i % variant::count;
            s.hovered = i % 7 == 0;
            s.on = i % 5 == 0;
            s.focused = i % 11 == 0;
            s.modulated = i % 13 == 0;
            const juce::Rectangle<float> cell ((i % columns) * cellWidth, (i / columns) * cellHeight, controlWidth, controlHeight);
            paintControlSurface (g, cell, s);
            drawText (g, i % 2 == 0 ? text::value : text::label, "Cutoff 2.50 kHz", cell.toNearestInt().reduced (4, 0), textColour,
                      juce::Justification::centred);
        }
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}
BENCHMARK (paintThreeHundredSurfacesWithText)->ArgName ("typicalSize")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
