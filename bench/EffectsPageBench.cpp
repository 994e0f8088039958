// The Effects page's cost: the whole editor showing it, painted at the largest display scale with
// the software renderer, half its cards bypassed (dimmed controls paint through alpha layers).
#include "processor/PluginProcessor.h"
#include "MessageLoopSupport.h"
#include "ui/Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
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
    selvane::bench::reportWholePaint (state, editor);
}
BENCHMARK (wholeEditorOnTheEffectsPageAtLargestScale)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
