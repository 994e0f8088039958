// The Effects page's cost: the whole editor showing it, painted at the largest display scale with
// the software renderer, half its cards bypassed (dimmed controls paint through alpha layers).
#include "processor/PluginProcessor.h"
#include "tests/support/ScratchHome.h"
#include "ui/Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
const selvane::test::ScratchHome scratchHome;

// 100 frames after 10 warm-ups into a 1998 x 1389 image. Target: 95th percentile within 16 ms.
void wholeEditorOnTheEffectsPageAtLargestScale (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto* id : { "modFxEnable", "delayEnable", "reverbEnable" }) // the limiter is on already
        tree.getParameter (id)->setValueNotifyingHost (1.0f);
    selvane::ui::Editor editor (processor);
    editor.setActivePage (selvane::ui::MainPage::Effects);
    editor.setDisplayScale (1.5f);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> frames;
    for (auto _ : state)
    {
        frames.clear();
        for (int i = 0; i < 110; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            {
                juce::Graphics g (image);
                editor.paintEntireComponent (g, true);
            }
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            if (i >= 10)
                frames.push_back (ms);
        }
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    std::sort (frames.begin(), frames.end());
    state.counters["width"] = image.getWidth();
    state.counters["height"] = image.getHeight();
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[(frames.size() * 95) / 100 - 1];
}
BENCHMARK (wholeEditorOnTheEffectsPageAtLargestScale)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
