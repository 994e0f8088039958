// The modulation views' costs: a routing row's hover repaint, a page of wired knobs reading their
// overlays, the Matrix page following a preset load, lighting every destination at drag start,
// and the idle editor's CPU time with its poll running.
#include "MessageLoopSupport.h"
#include "processor/PluginProcessor.h"
#include "processor/Vocabularies.h"
#include "ui/Editor.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ParameterBinding.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <chrono>


namespace
{
using selvane::bench::reportIdleCpuShare;
using selvane::bench::runMessageLoop;

// Runs the message loop as an application's would, for a while.

void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Eight routes on sources 1..8 to the first destinations, each with two more targets.
void fillMatrix (juce::AudioProcessorValueTreeState& tree, float depth)
{
    for (int n = 1; n <= 8; ++n)
    {
        setPlain (tree, "mod" + juce::String (n) + "Source", (float) n);
        for (int t = 1; t <= 3; ++t)
        {
            setPlain (tree, "mod" + juce::String (n) + "Target" + juce::String (t) + "Dest", (float) ((n + t * 7) % 58 + 1));
            setPlain (tree, "mod" + juce::String (n) + "Target" + juce::String (t) + "Depth", depth * (t % 2 == 0 ? -1.0f : 1.0f));
        }
    }
}

// A complete row repainted as the pointer enters or leaves it, at 150 %: its look flips between
// two it has shown before (here selected and not, which costs the same). Target: under 1 ms.
void routingRowHoverRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    fillMatrix (processor.getParameterTree(), 0.5f);
    selvane::ui::widgets::RoutingRow row (processor.getParameterTree(), 1);
    row.setBounds (0, 0, 636, 88);
    row.syncSourceChip();
    juce::Image image (juce::Image::ARGB, 954, 132, true, juce::SoftwareImageType());
    bool selected = false;
    for (auto _ : state)
    {
        row.setSelected (selected = ! selected);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        row.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (40, 40));
    }
}
BENCHMARK (routingRowHoverRepaint)->Unit (benchmark::kMillisecond)->UseRealTime();

// Sixty knobs wired to real destinations, eight routes and macro targets, painted at 150 % with
// the overlays they read. Target: under 2 ms.
void sixtyWiredKnobsPaintTheirOverlays (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    fillMatrix (tree, 0.4f);
    setPlain (tree, "macro1Target1Dest", 1.0f);
    setPlain (tree, "macro1Target1Depth", 0.5f);
    std::vector<std::unique_ptr<vimbrel::widgets::Knob>> knobs;
    for (int i = 0; i < 60; ++i)
    {
        auto knob = std::make_unique<vimbrel::widgets::Knob> (1);
        const auto& row = selvane::kModDestinations[i % 56];
        selvane::ui::matrix::wireKnob (*knob, processor, row.parameterId, row.index);
        knob->setBounds ((i % 12) * 110, (i / 12) * 104, 96, 100);
        knobs.push_back (std::move (knob));
    }
    juce::Image image (juce::Image::ARGB, 1998, 1389, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        for (auto& knob : knobs)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (knob->getPosition());
            knob->paint (g);
        }
        benchmark::DoNotOptimize (image.getPixelAt (40, 40));
    }
}
BENCHMARK (sixtyWiredKnobsPaintTheirOverlays)->Unit (benchmark::kMillisecond)->UseRealTime();

// What those sixty knobs' paints spend reading the matrix: their overlay lists and ring colours
// through the parameters looked up once per editor (no ID strings built).
void sixtyWiredKnobsReadTheirOverlays (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    fillMatrix (tree, 0.4f);
    auto& registry = selvane::ui::matrix::ModulationTargetRegistry::fallback();
    const auto matrix = registry.matrixParameters (processor);
    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
        {
            const int d = selvane::kModDestinations[i % 56].index;
            benchmark::DoNotOptimize (selvane::ui::matrix::modulationOverlays (*matrix, processor, d));
            benchmark::DoNotOptimize (selvane::ui::matrix::destinationColour (*matrix, d));
        }
}
BENCHMARK (sixtyWiredKnobsReadTheirOverlays)->Unit (benchmark::kMicrosecond)->UseRealTime();

// A preset load changes all 152 matrix parameters: the page's and rows' callbacks only mark them,
// then the page recounts once and each row refreshes once. Target: under 2 ms of message thread.
void matrixPageFollowsAPresetLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    selvane::ui::widgets::MatrixPage page (processor);
    page.setBounds (0, 0, 1284, 688);
    float depth = 0.3f;
    for (auto _ : state)
    {
        state.PauseTiming();
        depth = depth > 0.5f ? 0.3f : depth + 0.01f;
        fillMatrix (tree, depth);
        state.ResumeTiming();
        vimbrel::widgets::MessageThreadDelivery::deliverPending();
        page.refreshRouteCount();
        for (int n = 1; n <= 8; ++n)
        {
            page.getRow (n).syncSourceChip();
            page.getRow (n).syncDepthBar();
        }
    }
}
BENCHMARK (matrixPageFollowsAPresetLoad)->Unit (benchmark::kMillisecond)->UseRealTime();

// A source chip's drag start lights 200 registered controls, and its end clears them. Target:
// under 1 ms for the start.
void highlightTwoHundredDestinations (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    selvane::ui::matrix::ModulationTargetRegistry registry;
    std::vector<std::unique_ptr<vimbrel::widgets::Knob>> knobs;
    for (int i = 0; i < 200; ++i)
    {
        knobs.push_back (std::make_unique<vimbrel::widgets::Knob> (1));
        registry.registerKnob (*knobs.back(), i % 58 + 1);
    }
    for (auto _ : state)
    {
        registry.highlightDestinations (juce::Colours::orange);
        state.PauseTiming();
        registry.clearDropHighlights();
        state.ResumeTiming();
    }
}
BENCHMARK (highlightTwoHundredDestinations)->Unit (benchmark::kMicrosecond)->UseRealTime();


// The editor on the desktop (all five pages built, the argument's page shown), its 20 Hz poll
// running and nothing playing: process CPU time over 10 s as a share of one core. Target: under
// 3 %. Needs a display (xvfb-run); skipped without one.
void idleEditorOnAPage (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto editor = std::make_unique<selvane::ui::Editor> (processor);
    editor->setActivePage (selvane::ui::pageFromIndex ((int) state.range (0)));
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoop (1000); // settle the first frames
    reportIdleCpuShare (state);
    editor.reset();
}
BENCHMARK (idleEditorOnAPage)->ArgName ("page")->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Arg (4)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// The floor under the figure above: the processor and a plain opaque window of the editor's size
// that paints once, measured the same way. JUCE's Linux window alone runs a timer at the display's
// refresh rate.
void idleBareWindow (benchmark::State& state)
{
    if (! selvane::bench::prepareDisplay (state))
        return;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto window = std::make_unique<selvane::bench::PlainWindowContent>();
    window->addToDesktop (0);
    window->setVisible (true);
    runMessageLoop (1000);
    reportIdleCpuShare (state);
    window.reset();
}
BENCHMARK (idleBareWindow)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
