// Whole-processor render cost: real-time factor and nanoseconds per host sample.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlock (benchmark::State& state)
{
    selvane::bench::runHeldNote (state);
}

// A loaded instance with no note and no tail: what a host pays for an unused one.
void idleInstanceProcessBlock (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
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

BENCHMARK (idleInstanceProcessBlock)->Args ({ 48000, 512 })->ArgNames ({ "rate", "block" });
// 200 blocks for instruction counts under callgrind, as the fixed runs of the held-note patches.
BENCHMARK (idleInstanceProcessBlock)->Name ("idleInstanceFixedRun")->Args ({ 48000, 512 })->ArgNames ({ "rate", "block" })->Iterations (200);

BENCHMARK_MAIN();
