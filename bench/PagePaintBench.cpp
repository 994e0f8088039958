// Every page of the editor painted whole, at 100 and 150 %: the mean, median and 95th percentile of
// a frame per page, for the 10 ms target at the 95th percentile.
#include "MessageLoopSupport.h"
#include "processor/PluginProcessor.h"
#include "ui/Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include <time.h>

namespace
{
// CPU time of the calling thread: on a machine shared with builds a frame's wall time mostly
// measures the wait for a core.
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e3 + (double) t.tv_nsec * 1.0e-6;
}

// Kept out of line so that an instruction count can collect just the frames:
// valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=*paintPageFrame*"
[[gnu::noinline]] void paintPageFrame (juce::Component& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

// Page 0-4 as the editor numbers them (Sound, Perform, Pattern, Effects, Matrix), 5 the preset
// browser; the modulation effect, delay and reverb on beside the limiter, so that the Effects page
// shows every card live. 100 frames after 10 warm-ups, each into an image of the editor's size
// with the software renderer. Target: 95th percentile within 10 ms at 150 %.
void paintEveryPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto* id : { "modFxEnable", "delayEnable", "reverbEnable" })
        tree.getParameter (id)->setValueNotifyingHost (1.0f);
    selvane::ui::Editor editor (processor);
    editor.setDisplayScale ((float) state.range (1) / 100.0f);
    const int page = (int) state.range (0);
    if (page == 5)
        editor.setMode (selvane::ui::EditorMode::Browser);
    else
        editor.setActivePage (selvane::ui::pageFromIndex (page));

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> frames, cpuFrames;
    for (auto _ : state)
    {
        frames.clear();
        cpuFrames.clear();
        for (int i = 0; i < 110; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMilliseconds();
            paintPageFrame (editor, image);
            if (i >= 10)
            {
                cpuFrames.push_back (threadCpuMilliseconds() - cpuStart);
                frames.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            }
        }
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    const auto mean = [] (const std::vector<double>& v) { return std::accumulate (v.begin(), v.end(), 0.0) / (double) v.size(); };
    state.counters["mean_ms"] = mean (frames);
    selvane::bench::reportPercentiles (state, frames);
    // The same frames in the thread's CPU time.
    state.counters["cpu_mean_ms"] = mean (cpuFrames);
    std::sort (cpuFrames.begin(), cpuFrames.end());
    state.counters["cpu_p95_ms"] = cpuFrames[(cpuFrames.size() * 95) / 100 - 1];
}
BENCHMARK (paintEveryPage)
    ->ArgNames ({ "page", "scale" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 100, 150 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
