// The Sound page's cards: a DCW display resample (the two 128-point traces), the envelope graph's
// paint and the drive thumbnail's, and the idle tick of the two oscillator cards' timers.
#include "processor/PluginProcessor.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/WaveDisplays.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// One resample: 256 waveform evaluations after a depth step. Target: under 50 us.
void dcwResample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& depth = *processor.getParameterTree().getParameter ("osc1DcwDepth");
    auto& wave = *processor.getParameterTree().getParameter ("osc1Wave");
    wave.setValueNotifyingHost (wave.convertTo0to1 (5.0f)); // a resonant wave: the dearest shape
    selvane::ui::widgets::DcwVisualiser display (processor.getParameterTree(), 1);
    float value = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        value = value > 0.9f ? 0.0f : value + 0.01f;
        depth.setValueNotifyingHost (value);
        state.ResumeTiming();
        benchmark::DoNotOptimize (display.resample());
    }
}
BENCHMARK (dcwResample)->Unit (benchmark::kMicrosecond);

// The idle tick of both oscillator cards' badge timers (15 Hz each): two route lookups per card
// over the whole matrix. Target: a small share of the 3 % idle budget (under 20 us a tick).
void oscCardBadgeTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::widgets::OscCard one (processor, 1), two (processor, 2);
    one.setBounds (0, 0, 420, 312);
    two.setBounds (0, 0, 420, 312);
    for (auto _ : state)
    {
        one.updateModulationBadge();
        two.updateModulationBadge();
    }
}
BENCHMARK (oscCardBadgeTick)->Unit (benchmark::kMicrosecond);

// The amp envelope card and the drive card painted at 150 %, as a parameter change repaints them.
void paintEnvelopeAndDriveCards (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::widgets::AmpEnvelopePanel amp (processor.getParameterTree(), processor);
    selvane::ui::widgets::DriveCard drive (processor.getParameterTree(), processor);
    amp.setBounds (0, 0, 420, 312);
    drive.setBounds (0, 0, 204, 312);
    juce::Image image (juce::Image::ARGB, 630, 468, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        amp.paintEntireComponent (g, true);
        drive.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (paintEnvelopeAndDriveCards)->Unit (benchmark::kMillisecond);
} // namespace
