// The Pattern page's costs: the whole editor showing it at 150 %, a playhead step, RANDOM over
// 128 steps with the grid following.
#include "processor/PluginProcessor.h"
#include "MessageLoopSupport.h"
#include "ui/Editor.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/pattern/PlayOverlay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start) { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); }

void fillPattern (SelvaneAudioProcessor& processor, int steps)
{
    processor.setPatternStepCount (steps);
    for (int i = 0; i < steps; ++i)
        processor.setPatternStep (i, i % 5 == 4 ? -1 : 36 + (i * 7) % 13, i % 7 == 3, i % 3 == 0, 0.5f + 0.004f * (float) i);
}

// The whole editor at 150 % with the Pattern page shown and 128 steps written, painted in full
// with the software renderer. Target: 95th percentile within 16 ms.
void wholeEditorOnThePatternPageAt150 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    fillPattern (processor, 128);
    selvane::ui::Editor editor (processor);
    editor.setActivePage (selvane::ui::pageFromIndex (2));
    editor.setDisplayScale (1.5f);
    selvane::bench::reportWholePaint (state, editor);
}
BENCHMARK (wholeEditorOnThePatternPageAt150)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// One playhead step at 150 %: the page's timer moves the playhead, then the two columns it
// repainted (the one left and the one entered) are painted, clipped, as the window would.
// Target: under 1 ms.
void playheadStepAt150 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    fillPattern (processor, 16);
    selvane::ui::widgets::PlayOverlay page (processor);
    page.setBounds (0, 0, 1284, 688);
    auto& grid = page.getGrid();
    const auto layout = grid.computeLayout();
    juce::Image image (juce::Image::ARGB, 1926, 1032, true, juce::SoftwareImageType());
    int step = 0;
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const int previous = step;
        step = (step + 1) % 16;
        grid.setPlayheadStep (step);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (1.5f));
            for (const int s : { previous, step })
            {
                juce::Graphics::ScopedSaveState saved (g);
                const auto x = layout.grid.getX() + (float) s * layout.columnWidth;
                g.reduceClipRegion (page.getLocalArea (&grid, juce::Rectangle<float> (x - 1.0f, layout.grid.getY(), layout.columnWidth + 2.0f,
                                                                                      layout.grid.getHeight()))
                                        .getSmallestIntegerContainer());
                page.paintEntireComponent (g, true);
            }
        }
        times.push_back (millisecondsSince (start));
    }
    selvane::bench::reportPercentiles (state, times);
}
BENCHMARK (playheadStepAt150)->Iterations (200)->Unit (benchmark::kMillisecond)->UseRealTime();

// RANDOM over 128 steps: the generator, the processor's pattern and the grid's steps. Target:
// under 5 ms.
void randomOver128Steps (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    processor.setPatternStepCount (128);
    selvane::ui::widgets::PlayOverlay page (processor);
    page.setBounds (0, 0, 1284, 688);
    page.setPatternLength (8);
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        page.randomisePattern();
        times.push_back (millisecondsSince (start));
    }
    selvane::bench::reportPercentiles (state, times);
}
BENCHMARK (randomOver128Steps)->Iterations (200)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
