// The Perform page's costs: the whole editor showing it painted at 150 %, one voice scope tick
// (fetch, trigger, gain, spectrum) live and predicted, and the idle editor on the page with and
// without a note playing into the scope.
#include "MessageLoopSupport.h"
#include "processor/PluginProcessor.h"
#include "tests/support/RegionRecorder.h"
#include "ui/Editor.h"
#include "ui/theme/LookAndFeel.h"
#include "ui/widgets/perform/VoiceScope.h"
#include "vimbrel/widgets/SharedTimer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>


namespace
{
using selvane::bench::reportIdleCpuShare;
using selvane::bench::runMessageLoop;



// Plays the processor in real time on a thread of its own, as a host's audio thread would: blocks
// of 256 at 48 kHz, a note held from the first block while `holdNote`.
class RenderThread
{
public:
    RenderThread (SelvaneAudioProcessor& p, bool holdNote) : processor (p)
    {
        processor.setPlayConfigDetails (0, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        worker = std::thread ([this, holdNote] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            if (holdNote)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            auto next = std::chrono::steady_clock::now();
            while (running.load())
            {
                processor.processBlock (buffer, midi);
                midi.clear();
                next += std::chrono::microseconds (5333);
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~RenderThread()
    {
        running.store (false);
        worker.join();
    }

private:
    SelvaneAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread worker;
};

// The editor's own look that also counts what the window repaints: JUCE's Linux window asks the
// look of its top component for a context once per repaint, with the region to paint.
class CountingLookAndFeel : public selvane::ui::LookAndFeel
{
public:
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override
    {
        ++paints;
        rectangles += clip.getNumRectangles();
        for (const auto& r : clip)
            pixels += (double) r.getWidth() * (double) r.getHeight();
        return selvane::ui::LookAndFeel::createGraphicsContext (image, origin, clip);
    }
    int paints = 0, rectangles = 0;
    double pixels = 0.0;
};

// The whole editor on the Perform page (argument 1: the target editor shown) at display scale 1.5
// into a 1998 x 1389 image: 100 frames after 10 warm-ups. Target: 95th percentile within 16 ms.
void wholeEditorPaintOnThePerformPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    editor.setDisplayScale (1.5f);
    editor.setActivePage (selvane::ui::MainPage::Perform);
    if (state.range (0) != 0)
        editor.getWorkspaceHost()->perform.setEditTargetsShown (true);
    selvane::bench::reportWholePaint (state, editor);
}
BENCHMARK (wholeEditorPaintOnThePerformPage)->ArgName ("editTargets")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// One scope tick on a showing scope: argument 0 live (a held note, 1600 new samples a tick, as
// at 30 Hz and 48 kHz), 1 predicted with the oscillators' DCW moving every tick (so the prediction
// is rendered again), 2 live but hidden (behind another page: it only drains the tap). Target:
// under 0.5 ms. Needs a display (the scope works only while showing).
void voiceScopeTick (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 400);
    processor.prepareToPlay (48000.0, 400);
    selvane::ui::widgets::VoiceScope scope (processor);
    scope.addToDesktop (0);
    scope.setVisible (state.range (0) != 2);
    runMessageLoop (200);
    const bool live = state.range (0) != 1;
    juce::AudioBuffer<float> buffer (2, 400);
    juce::MidiBuffer midi;
    if (live)
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    auto* dcw = processor.getParameterTree().getParameter ("osc1DcwDepth");
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int b = 0; b < 4; ++b)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
        if (! live)
            dcw->setValueNotifyingHost ((float) (++step % 100) / 100.0f);
        state.ResumeTiming();
        scope.timerCallback();
    }
    state.counters["live"] = scope.isPredicted() ? 0 : 1;
    scope.removeFromDesktop();
}
BENCHMARK (voiceScopeTick)->ArgName ("case")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->UseRealTime();

// The editor on the desktop showing the Perform page, all five pages built, its polls running:
// process CPU time over 10 s as a share of one core. Argument 0: nothing playing (target under
// 3 %); 1: a note held on an in-process render thread, so the scope is live (target under 8 %;
// the render thread's own cost is included); 2: the same note with the Pattern page shown, where
// the hidden scope only drains its tap. Needs a display (xvfb-run).
void idleEditorOnThePerformPage (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    const int mode = (int) state.range (0);
    std::unique_ptr<RenderThread> render;
    if (mode > 0)
        render = std::make_unique<RenderThread> (processor, true);
    auto editor = std::make_unique<selvane::ui::Editor> (processor);
    editor->setActivePage (mode == 2 ? selvane::ui::MainPage::Pattern : selvane::ui::MainPage::Perform);
    CountingLookAndFeel counting;
    editor->setLookAndFeel (&counting);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoop (1000);
    counting.paints = counting.rectangles = 0;
    counting.pixels = 0.0;
    reportIdleCpuShare (state);
    // What the window repainted over the 10 s: frames a second, and thousands of pixels a frame.
    state.counters["paints_per_s"] = counting.paints / 10.0;
    state.counters["kpixels_per_paint"] = counting.paints > 0 ? counting.pixels / counting.paints / 1000.0 : 0.0;
    // Each rectangle of a paint is copied to the X server on its own, and its completion comes back.
    state.counters["rects_per_paint"] = counting.paints > 0 ? (double) counting.rectangles / counting.paints : 0.0;
    state.counters["scope_live"] = editor->getWorkspaceHost()->perform.getVoiceScope().isPredicted() ? 0 : 1;
    // Whether the editor's clock was ticking from the window's refreshes at the end.
    state.counters["clock_follows_frames"] = vimbrel::widgets::SharedTimer::isClockFollowingFrames() ? 1 : 0;
    editor.reset();
    render.reset();
}
BENCHMARK (idleEditorOnThePerformPage)->ArgName ("playing")->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// The render thread alone for the same 10 s: what to subtract from the playing figures above.
void renderThreadAlone (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    RenderThread render (processor, true);
    double share = 0.0;
    for (auto _ : state)
    {
        const double cpu = selvane::bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (std::chrono::seconds (10));
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        share = (selvane::bench::processCpuSeconds() - cpu) / wall;
    }
    state.counters["cpu_percent"] = share * 100.0;
}
BENCHMARK (renderThreadAlone)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// The scope painted live at its size on the Perform page (1284 x 211) at 100 %, into an image.
void voiceScopePaintLive (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 400);
    processor.prepareToPlay (48000.0, 400);
    selvane::ui::widgets::VoiceScope scope (processor);
    scope.setSize (1284, 211);
    scope.addToDesktop (0);
    scope.setVisible (true);
    runMessageLoop (200);
    juce::AudioBuffer<float> buffer (2, 400);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    for (int b = 0; b < 8; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    scope.timerCallback();
    juce::Image image (juce::Image::ARGB, 1284, 211, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        scope.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    state.counters["live"] = scope.isPredicted() ? 0 : 1;
    scope.removeFromDesktop();
}
BENCHMARK (voiceScopePaintLive)->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace

namespace
{
using selvane::test::RegionRecorder;

// One live scope frame as the window pays for it, with the editor at 100 % on the Perform page
// and a note held: the scope's tick, then what it asked to repaint cleared and painted through
// the whole editor (everything over and under the scope in that region), as JUCE's Linux window
// does before copying it to the screen. Reports the repainted share of the scope and the cost of
// 30 frames a second as a share of one core. Needs a display (the scope works only while showing).
void liveScopeFrameThroughTheEditor (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    selvane::ui::Editor editor (processor);
    editor.setActivePage (selvane::ui::MainPage::Perform);
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoop (300);
    auto& scope = editor.getWorkspaceHost()->perform.getVoiceScope();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    const auto renderTick = [&] {
        for (int b = 0; b < 6; ++b) // 1536 samples: a 30 Hz tick at 48 kHz
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    };
    for (int i = 0; i < 10; ++i)
    {
        renderTick();
        scope.timerCallback();
    }
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    double area = 0.0, seconds = 0.0;
    std::int64_t frames = 0;
    const auto timed = [&seconds] (auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        renderTick();
        auto* recorder = new RegionRecorder();
        scope.setCachedComponentImage (recorder);
        recorder->whole = false; // installing it repainted everything
        recorder->region.clear();
        state.ResumeTiming();
        timed ([&] { scope.timerCallback(); });
        state.PauseTiming();
        juce::RectangleList<int> region;
        if (recorder->whole)
            region.add (scope.getLocalBounds());
        else
            region = recorder->region;
        region.clipTo (scope.getLocalBounds());
        scope.setCachedComponentImage (nullptr);
        juce::RectangleList<int> inEditor;
        for (const auto& r : region)
        {
            area += (double) r.getWidth() * r.getHeight();
            inEditor.add (editor.getLocalArea (&scope, r));
        }
        ++frames;
        state.ResumeTiming();
        timed ([&] {
            for (const auto& r : inEditor)
                image.clear (r);
            juce::Graphics g (image);
            if (g.reduceClipRegion (inEditor))
                editor.paintEntireComponent (g, true);
        });
    }
    state.counters["live"] = scope.isPredicted() ? 0 : 1;
    state.counters["repainted_share"] = frames > 0 ? area / (double) frames / (double) (scope.getWidth() * scope.getHeight()) : 0.0;
    state.counters["core_percent_at_30hz"] = frames > 0 ? seconds / (double) frames * 30.0 * 100.0 : 0.0;
    editor.removeFromDesktop();
}
BENCHMARK (liveScopeFrameThroughTheEditor)->Unit (benchmark::kMicrosecond);
} // namespace
