// Cost of the heaviest patch there is: the voice's worst-case signal path, all 96 matrix and
// macro targets in use, a sample-and-hold LFO, ping-pong delay, plate reverb, crusher with
// dither and jitter, and the limiter, holding one note through the whole processor.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using selvane::bench::setValue;

void loadWorstCasePatch (SelvaneAudioProcessor& processor)
{
    auto& tree = processor.getParameterTree();
    selvane::bench::loadWorstCaseVoiceSettings (tree);
    int target = 0;
    // Routes spread over all 58 destinations, from every source, in every mode and curve.
    for (int n = 1; n <= 8; ++n)
    {
        const juce::String slot (n);
        setValue (tree, "mod" + slot + "Source", (float) (1 + (n * 3) % 16));
        setValue (tree, "matrix" + slot + "Mode", (float) (n % 4));
        setValue (tree, "matrix" + slot + "Curve", (float) (n % 2));
        for (int t = 1; t <= 8; ++t, ++target)
        {
            setValue (tree, "mod" + slot + "Target" + juce::String (t) + "Dest", (float) (1 + target % 58));
            setValue (tree, "mod" + slot + "Target" + juce::String (t) + "Depth", (target % 2 == 0 ? 0.3f : -0.2f));
        }
    }
    for (int m = 1; m <= 4; ++m)
    {
        setValue (tree, "macro" + juce::String (m) + "Value", 0.2f * (float) m);
        for (int t = 1; t <= 8; ++t, ++target)
        {
            setValue (tree, "macro" + juce::String (m) + "Target" + juce::String (t) + "Dest", (float) (1 + target % 58));
            setValue (tree, "macro" + juce::String (m) + "Target" + juce::String (t) + "Depth", 0.25f);
        }
    }

    const std::pair<const char*, float> settings[] {
        { "lfo1Shape", 3 }, { "lfo1Rate", 6 }, { "lfo1Depth", 1 },
        { "delayEnable", 1 }, { "delayPingPong", 1 }, { "delayTimeMs", 320 }, { "delayFeedback", 0.6f }, { "delayMix", 0.4f },
        { "reverbEnable", 1 }, { "reverbDecay", 0.85f }, { "reverbMix", 0.4f },
        { "crushEnable", 1 }, { "crushBits", 8 }, { "crushRateHz", 12000 }, { "crushJitter", 0.6f }, { "crushDither", 1 },
        { "crushMix", 0.7f }, { "limiterEnable", 1 },
    };
    for (const auto& [id, value] : settings)
        setValue (tree, id, value);
}

void heldNoteProcessBlock (benchmark::State& state, bool worstCase, bool fixedRun)
{
    const char* name = worstCase ? "worstCasePatchFixedRun" : "initPatchFixedRun";
    selvane::bench::runHeldNote (state, worstCase ? loadWorstCasePatch : std::function<void (SelvaneAudioProcessor&)> {},
                                 fixedRun ? name : nullptr);
}

void worstCasePatchProcessBlock (benchmark::State& state) { heldNoteProcessBlock (state, true, false); }
void worstCasePatchFixedRun (benchmark::State& state) { heldNoteProcessBlock (state, true, true); }
void initPatchFixedRun (benchmark::State& state) { heldNoteProcessBlock (state, false, true); }
} // namespace

BENCHMARK (worstCasePatchProcessBlock)->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })->ArgNames ({ "rate", "block" });
// Fixed runs of 200 blocks (plus the note-on block) for instruction counts under callgrind,
// where the usual calibration runs would make the number of blocks unknown.
BENCHMARK (worstCasePatchFixedRun)->Args ({ 48000, 512 })->ArgNames ({ "rate", "block" })->Iterations (200);
BENCHMARK (initPatchFixedRun)->Args ({ 48000, 512 })->ArgNames ({ "rate", "block" })->Iterations (200);
