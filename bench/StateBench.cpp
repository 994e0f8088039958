// Cost of saving and restoring the whole state (361 parameters, a full 128-step pattern, a
// learned controller) and of applying a preset document, on the host's calling thread.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
// Every parameter off its default, all 128 steps written, names and a mapping set.
void fillState (SelvaneAudioProcessor& p)
{
    juce::Random random (17);
    for (auto* parameter : p.getParameterList())
        parameter->setValueNotifyingHost (random.nextFloat());
    p.setPatternStepCount (selvane::PatternSequencer::kMaxSteps);
    for (int i = 0; i < selvane::PatternSequencer::kMaxSteps; ++i)
        p.setPatternStep (i, 36 + i % 48, i % 3 == 0, i % 4 == 0, 0.3f + (float) (i % 7) / 10.0f);
    p.setPerformMacroName (0, "BENCH");
    p.setPresetIdentity ("bench preset", "user:/tmp/bench preset.xml");
    p.setActiveView (2);
}

void stateSave (benchmark::State& state)
{
    SelvaneAudioProcessor processor;
    fillState (processor);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (stateSave)->Unit (benchmark::kMicrosecond);

void stateRestore (benchmark::State& state)
{
    SelvaneAudioProcessor source;
    fillState (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    SelvaneAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.restoreState (block.getData(), (int) block.getSize()));
}
BENCHMARK (stateRestore)->Unit (benchmark::kMicrosecond);

// Two different full states in turn, so every restore moves every value the host hears of.
void stateRestoreAlternating (benchmark::State& state)
{
    juce::MemoryBlock blocks[2];
    for (int i = 0; i < 2; ++i)
    {
        SelvaneAudioProcessor source;
        juce::Random random (31 + i);
        fillState (source);
        for (auto* parameter : source.getParameterList())
            parameter->setValueNotifyingHost (random.nextFloat());
        source.getStateInformation (blocks[i]);
    }

    SelvaneAudioProcessor processor;
    int next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (processor.restoreState (blocks[next].getData(), (int) blocks[next].getSize()));
        next = 1 - next;
    }
}
BENCHMARK (stateRestoreAlternating)->Unit (benchmark::kMicrosecond);

void presetApply (benchmark::State& state)
{
    SelvaneAudioProcessor source;
    fillState (source);
    const auto preset = source.createStateXml();

    SelvaneAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.applyPresetXml (*preset, state.range (0) != 0));
}
BENCHMARK (presetApply)->Arg (0)->Arg (1)->ArgName ("keepPattern")->Unit (benchmark::kMicrosecond);

void programChange (benchmark::State& state)
{
    SelvaneAudioProcessor processor;
    for (auto _ : state)
        processor.setCurrentProgram (0);
}
BENCHMARK (programChange)->Unit (benchmark::kMicrosecond);
} // namespace
