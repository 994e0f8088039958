// What an idle editor does on the desktop, counted rather than timed: the window's paints a
// second and the pixels each one renders, and how often the message thread and JUCE's timer
// thread are woken (their voluntary context switches). These move far less from run to run on a
// shared machine than the process's CPU share does. Needs a display (xvfb-run).
#include "MessageLoopSupport.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ScratchHome.h"
#include "ui/Editor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace
{
const selvane::test::ScratchHome idleActivityHome;

// The window's peer asks its component's look for a context once per paint, with the area it is
// about to render in device pixels.
struct PaintCountingLook : juce::LookAndFeel_V4
{
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override
    {
        ++paints;
        for (const auto& r : clip)
            pixels += (double) r.getWidth() * r.getHeight();
        return juce::LookAndFeel_V4::createGraphicsContext (image, origin, clip);
    }
    int paints = 0;
    double pixels = 0.0;
};

// The window's component: the measured one fills it, and this only counts.
struct CountingWindow : juce::Component
{
    explicit CountingWindow (juce::Component& c) : content (c)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
    }
    ~CountingWindow() override
    {
        removeChildComponent (&content);
        setLookAndFeel (nullptr);
    }
    juce::Component& content;
    PaintCountingLook look;
};

// Voluntary context switches of each of the process's threads, by thread: the main (message)
// thread and the others by name.
std::map<std::string, long> wakeUpsByThread()
{
    std::map<std::string, long> counts;
    const auto self = juce::String (getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto dir = entry.getFile();
        std::string name = dir.getFileName() == self ? "message" : dir.getChildFile ("comm").loadFileAsString().trim().toStdString();
        std::ifstream status (dir.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                counts[name] += std::stol (line.substr (line.find (':') + 1));
    }
    return counts;
}

// With `unmapped`, the window is taken off the screen after settling (as a window manager
// minimises it) and counted so.
void measure (benchmark::State& state, CountingWindow& window, bool unmapped = false)
{
    window.addToDesktop (0);
    window.setVisible (true);
    selvane::bench::runMessageLoop (1500); // settle the first frames
    if (unmapped)
    {
        window.getPeer()->setVisible (false);
        selvane::bench::runMessageLoop (500); // the editor notices within a few tenths of a second
    }
    for (auto _ : state)
    {
        window.look.paints = 0;
        window.look.pixels = 0.0;
        auto before = wakeUpsByThread();
        const double cpu = selvane::bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        selvane::bench::runMessageLoop (5000);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = (selvane::bench::processCpuSeconds() - cpu) / wall * 100.0;
        auto after = wakeUpsByThread();
        state.counters["paints_per_s"] = window.look.paints / wall;
        state.counters["kpixels_per_paint"] = window.look.paints > 0 ? window.look.pixels / window.look.paints / 1000.0 : 0.0;
        state.counters["message_wakeups_per_s"] = (after["message"] - before["message"]) / wall;
        state.counters["timer_wakeups_per_s"] = (after["JUCE Timer"] - before["JUCE Timer"]) / wall;
        long all = 0;
        for (const auto& [name, count] : after)
            all += count - (before.count (name) ? before.at (name) : 0);
        state.counters["all_wakeups_per_s"] = all / wall;
    }
    window.removeFromDesktop();
}

// The editor on the desktop at a display scale (100 or 150 %), all pages built, one shown, nothing
// playing; 5 s counted after 1.5 s to settle.
void idleEditorActivity (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto editor = std::make_unique<selvane::ui::Editor> (processor);
    editor->setDisplayScale ((float) state.range (1) / 100.0f);
    editor->setActivePage (selvane::ui::pageFromIndex ((int) state.range (0)));
    {
        CountingWindow window (*editor);
        measure (state, window);
    }
    editor.reset();
}
BENCHMARK (idleEditorActivity)
    ->ArgNames ({ "page", "scale" })
    ->Args ({ 0, 100 })
    ->Args ({ 3, 100 })
    ->Args ({ 0, 150 })
    ->Args ({ 3, 150 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// The editor on the Sound page at 150 %, its LFO preview animating, with its window unmapped: what
// an editor out of sight still does (nothing painted, the message thread woken by JUCE's refresh
// timer and the editor's check of its window).
void idleEditorActivityUnmapped (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto editor = std::make_unique<selvane::ui::Editor> (processor);
    editor->setDisplayScale (1.5f);
    editor->setActivePage (selvane::ui::MainPage::Sound);
    {
        CountingWindow window (*editor);
        measure (state, window, true);
    }
    editor.reset();
}
BENCHMARK (idleEditorActivityUnmapped)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same counts for a plain opaque window of the editor's size that paints once: the floor.
void idleBareWindowActivity (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::bench::PlainWindowContent plain;
    CountingWindow window (plain);
    measure (state, window);
}
BENCHMARK (idleBareWindowActivity)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
