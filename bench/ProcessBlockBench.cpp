// Whole-processor render cost: real-time factor and nanoseconds per host sample.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlock (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, 0.9f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    meter.report (state, rate, block);
}
} // namespace

BENCHMARK (processBlock)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 256, 1024 } })->ArgNames ({ "rate", "block" });

BENCHMARK_MAIN();
