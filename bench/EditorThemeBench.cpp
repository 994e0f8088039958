// The editor's theme switch and its whole-window paint with the product look-and-feel.
#include "processor/PluginProcessor.h"
#include "tests/support/ScratchHome.h"
#include "ui/Editor.h"
#include "ui/settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Choosing a built-in theme in an open editor, as the settings panel does: the choice is stored,
// the palette and the library's theme replaced, every open editor walked, and the editor painted
// again at 100 %. Each iteration moves on to the next of the twelve palettes.
void switchThemeWithWholeEditor (benchmark::State& state)
{
    selvane::test::ScratchHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    const char* ids[] { "dark", "candyShell", "phaseMatrix", "puttyTerminal", "graphiteBloom", "orrimatBox" };
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    int next = 0;
    for (auto _ : state)
    {
        editor.applyAppearanceMode (next % 2 == 0 ? "dark" : "light");
        editor.selectTheme (ids[(next / 2) % 6]);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        ++next;
    }
}
BENCHMARK (switchThemeWithWholeEditor)->Unit (benchmark::kMillisecond)->UseRealTime();

// The whole editor at 150 % drawn by the software renderer, with the page of the argument
// (0 Sound, 1 Perform, 2 Pattern, 3 Effects, 4 Matrix) showing; reports the 95th percentile.
void paintWholeEditorAtOneAndAHalf (benchmark::State& state)
{
    selvane::test::ScratchHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    editor.setDisplayScale (1.5f);
    editor.setActivePage (selvane::ui::pageFromIndex (static_cast<int> (state.range (0))));
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    std::vector<double> milliseconds;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
        }
        milliseconds.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    if (! milliseconds.empty())
    {
        std::sort (milliseconds.begin(), milliseconds.end());
        state.counters["p95_ms"] = milliseconds[static_cast<size_t> (0.95 * static_cast<double> (milliseconds.size() - 1))];
    }
}
BENCHMARK (paintWholeEditorAtOneAndAHalf)->ArgName ("page")->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
