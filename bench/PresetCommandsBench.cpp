// The sound actions' costs: saving a user preset, a morph that moves every parameter, and
// randomising the full preset, each with its undo step.
#include "processor/PluginProcessor.h"
#include "ui/shell/EditorActions.h"

#include <benchmark/benchmark.h>

namespace
{
// Target: under 20 ms.
void saveUserPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::EditorActions actions (processor, 1u);
    for (auto _ : state)
    {
        const auto result = actions.saveUserPreset ("Bench Preset");
        benchmark::DoNotOptimize (result.ok());
    }
}
BENCHMARK (saveUserPreset)->Unit (benchmark::kMillisecond)->UseRealTime();

// Every parameter differs between the snapshots: one gesture each, one undo step. Target:
// under 10 ms.
void morphEveryParameter (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::EditorActions actions (processor, 1u);
    actions.capture (true);
    for (auto* p : processor.getParameters())
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->getValue() < 0.5f ? 0.9f : 0.1f);
        p->endChangeGesture();
    }
    actions.capture (false);
    float t = 0.25f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (actions.morph (t));
        t = t == 0.25f ? 0.75f : 0.25f;
    }
}
BENCHMARK (morphEveryParameter)->Unit (benchmark::kMillisecond)->UseRealTime();

// Target: under 5 ms.
void randomiseFullPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::EditorActions actions (processor, 1u);
    for (auto _ : state)
        benchmark::DoNotOptimize (actions.randomiseGroup ("full"));
}
BENCHMARK (randomiseFullPreset)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
