// The Sound page's two animated strips: one frame of the LFO preview (a tick, the 256-point
// curve refilled in place and stroked) at 150 %, and a recompute of the filter's response strip
// (the response and envelope curves, 2 x 96 points).
#include "processor/PluginProcessor.h"
#include "tests/support/ScratchHome.h"
#include "ui/Editor.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "vimbrel/theme/DevicePictures.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Editors write their settings: keep them out of the real per-user folder.
const selvane::test::ScratchHome soundStripsHome;

// Target: under 0.5 ms a frame.
void lfoPreviewFrameAtLargestScale (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    tree.getParameter ("lfo1Depth")->setValueNotifyingHost (1.0f);
    auto& shape = *tree.getParameter ("lfo1Shape");
    shape.setValueNotifyingHost (shape.convertTo0to1 (static_cast<float> (state.range (0))));
    selvane::ui::widgets::LfoPreviewStrip strip (tree);
    strip.setBounds (0, 0, 172, 126);
    juce::Image image (juce::Image::ARGB, 258, 189, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        strip.advance();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        strip.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (lfoPreviewFrameAtLargestScale)->ArgName ("shape")->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);

// One animation frame of the LFO preview as the window repaints it: the area the preview marks
// dirty painted through the whole editor on the Sound page at 150 % (or the scale given: at 100 %
// the well and curve are written as pixels), ancestors included, at a depth of 0 % (the default,
// drawn flat) or 100 %. Argument now: 0 is the strip as it once was
// (transparent, its whole area dirty, every surface painted afresh); 1 opaque, with its backdrop
// and well kept as a picture, the whole curve area dirty; 2 as it is, only the band the curve
// sweeps dirty (the counter kpixels is the device pixels a frame renders).
void lfoPreviewFrameInTheEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    processor.getParameterTree().getParameter ("lfo1Depth")->setValueNotifyingHost ((float) state.range (1) / 100.0f);
    selvane::ui::Editor editor (processor);
    editor.setDisplayScale ((float) state.range (2) / 100.0f);
    editor.getWorkspaceHost()->setPage (0);
    auto* card = dynamic_cast<selvane::ui::widgets::LfoCard*> (
        editor.getWorkspaceHost()->getSoundView()->getCard (selvane::ui::views::SingleCanvasView::lfo));
    if (card == nullptr)
    {
        state.SkipWithError ("no LFO card");
        return;
    }
    auto& preview = card->getPreview();
    const int now = (int) state.range (0);
    preview.setOpaque (now > 0);
    vimbrel::theme::setDevicePicturesEnabled (now > 0);
    const auto whole = now == 0 ? preview.getLocalBounds() : preview.getLocalBounds().reduced (6);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    double pixels = 0.0;
    for (auto _ : state)
    {
        juce::Rectangle<int> dirty = whole;
        if (now < 2)
            preview.advance();
        else if (const auto frame = preview.nextFrame())
            dirty = *frame;
        else
            continue;
        const auto region = editor.getLocalArea (&preview, dirty.toFloat()).getSmallestIntegerContainer();
        pixels += (double) region.getWidth() * region.getHeight();
        image.clear (region);
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    state.counters["kpixels"] = pixels / (double) state.iterations() / 1000.0;
    vimbrel::theme::setDevicePicturesEnabled (true);
}
BENCHMARK (lfoPreviewFrameInTheEditor)->ArgNames ({ "now", "depth", "scale" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 100 }, { 150, 100 } })->Unit (benchmark::kMicrosecond);

// Target: under 0.2 ms.
void filterStripRecompute (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::widgets::FilterResponseStrip strip (processor.getParameterTree());
    strip.setBounds (0, 0, 150, 130);
    juce::Path response, envelope;
    double cutoff = 200.0;
    const int model = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        cutoff = cutoff > 15000.0 ? 200.0 : cutoff * 1.05;
        strip.computeResponse (response, cutoff, 0.6, model, 0.8, 0.7);
        strip.computeResponse (envelope, cutoff * 2.0, 0.6, model, 0.8, 0.7);
        benchmark::DoNotOptimize (response.getBounds());
        benchmark::DoNotOptimize (envelope.getBounds());
    }
}
BENCHMARK (filterStripRecompute)->ArgName ("model")->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);
} // namespace
