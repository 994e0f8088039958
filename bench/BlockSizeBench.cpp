// What a block costs besides its samples: the init patch holding one note through the processor
// for the same 2.048 s of audio at 48 kHz in blocks of 16, 64, 256 and 1024 samples. The samples'
// work is the same at every size, so what the rows differ by is the per-block work. Under
// callgrind (instructions inside SelvaneAudioProcessor::processBlock) every run also renders the
// same 16-sample note-on block, so the per-block part is (I16 - I1024) / (6144 - 96).
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kRunSamples = 98304; // 2.048 s at 48 kHz, a whole number of blocks at every size
constexpr int kNoteOnBlock = 16;

void initPatchBlockSizeRun (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    {
        juce::AudioBuffer<float> first (2, kNoteOnBlock);
        midi.addEvent (juce::MidiMessage::noteOn (1, 45, 0.9f), 0);
        processor.processBlock (first, midi);
        midi.clear();
    }

    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    meter.report (state, rate, block);
    if (state.counters.count ("ns_per_sample") != 0)
        state.counters["ns_per_block"] = state.counters["ns_per_sample"].value * block;
}
} // namespace

// Fixed iteration counts: every size renders exactly kRunSamples after the note-on block.
BENCHMARK (initPatchBlockSizeRun)->Args ({ 48000, 16 })->ArgNames ({ "rate", "block" })->Iterations (kRunSamples / 16);
BENCHMARK (initPatchBlockSizeRun)->Args ({ 48000, 64 })->ArgNames ({ "rate", "block" })->Iterations (kRunSamples / 64);
BENCHMARK (initPatchBlockSizeRun)->Args ({ 48000, 256 })->ArgNames ({ "rate", "block" })->Iterations (kRunSamples / 256);
BENCHMARK (initPatchBlockSizeRun)->Args ({ 48000, 1024 })->ArgNames ({ "rate", "block" })->Iterations (kRunSamples / 1024);
