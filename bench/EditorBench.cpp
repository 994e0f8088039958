// The editor frame's costs: opening with its first frame, a display scale step, and painting the
// whole editor at the largest scale with the software renderer.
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
juce::Image paintWhole (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

// Target: under 150 ms.
void editorOpensAndPaintsItsFirstFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    for (auto _ : state)
    {
        selvane::ui::Editor editor (processor);
        const auto image = paintWhole (editor);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (editorOpensAndPaintsItsFirstFrame)->Unit (benchmark::kMillisecond)->UseRealTime();

// Ctrl+= (or Ctrl+- on the way back) with the relayout and the repaint at the new size. Target:
// under 50 ms.
void editorScaleStep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    bool up = true;
    for (auto _ : state)
    {
        editor.keyPressed (juce::KeyPress (up ? '=' : '-', juce::ModifierKeys::commandModifier, 0));
        up = ! up;
        const auto image = paintWhole (editor);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (editorScaleStep)->Unit (benchmark::kMillisecond)->UseRealTime();

// The whole editor at display scale 1.5 into a 1998 x 1389 image: 100 frames after 10 warm-ups.
// Target: 95th percentile within 16 ms; the median is reported beside it.
void wholeEditorPaintAtLargestScale (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    editor.setDisplayScale (1.5f);
    selvane::bench::reportWholePaint (state, editor);
}
BENCHMARK (wholeEditorPaintAtLargestScale)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
