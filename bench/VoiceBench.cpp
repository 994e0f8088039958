// Cost of the voice holding one note: the init patch through the whole processor and alone,
// a busy oscillator patch, and the worst case of the whole signal path.
#include "bench/BenchSupport.h"
#include "dsp/Voice.h"

#include <benchmark/benchmark.h>
#include <initializer_list>
#include <utility>

namespace
{
const std::vector<std::vector<int64_t>> kRatesAndBlocks { { 44100, 48000, 96000 }, { 32, 64, 512, 2048 } };

// The processor's block with a held note: MIDI, voice, effects, meter and scope tap.
void initPatchProcessBlock (benchmark::State& state)
{
    selvane::bench::runHeldNote (state);
}

// The voice's render alone over the processor's parameters, one held note, after `settings`
// are stored straight into the parameters.
void renderHeldVoiceNote (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto& [id, value] : settings)
        tree.getRawParameterValue (id)->store (value);
    processor.getEngine().noteParameterValuesWritten();
    selvane::dsp::Voice voice (processor.getEngine().getParameterSource(), nullptr);
    voice.prepare (rate, block);
    voice.reset();
    voice.noteOn (45, 0.9f, false);
    juce::AudioBuffer<float> buffer (2, block);

    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        buffer.clear();
        voice.render (buffer, 0, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    meter.report (state, rate, block);
}

void initPatchVoiceRender (benchmark::State& state) { renderHeldVoiceNote (state, {}); }

// Both oscillators on resonant and pulse waves at full DCW, synced, morphing and spread in
// stereo with drift: every unit runs on both channels.
void busyVoiceRender (benchmark::State& state)
{
    renderHeldVoiceNote (state, {
        { "osc1Wave", 9.0f }, { "osc2Wave", 8.0f }, { "osc1DcwDepth", 1.0f }, { "osc2DcwDepth", 1.0f },
        { "osc2Level", 0.0f }, { "osc2PulseWidth", 0.3f }, { "syncOsc1", 1.0f }, { "pdMorphAmount", 0.4f },
        { "reeseSpread", 0.5f }, { "reeseBeat", 2.0f }, { "oscDrift", 0.5f }, { "lfo1Depth", 0.5f },
    });
}

// The most the voice can be asked to do: morph and sync on both oscillators, a pd sub, pink
// noise before the filter, fold drive at +24 dB with feedback, the full multiband drive with
// moving crossovers, phaser and notch; the cutoff sweeps and the filter model and drive
// position switch every 50 ms, so crossfades run much of the time. With `hashOutput` (the fixed
// run) it reports the output's hash too.
void renderWorstCaseVoice (benchmark::State& state, bool hashOutput)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const auto set = [&tree] (const char* id, float value) { selvane::bench::setValue (tree, id, value); };
    selvane::bench::loadWorstCaseVoiceSettings (tree);
    selvane::dsp::Voice voice (processor.getEngine().getParameterSource(), nullptr);
    voice.prepare (rate, block);
    voice.reset();
    voice.noteOn (45, 0.9f, false);
    juce::AudioBuffer<float> buffer (2, block);

    const int switchEvery = static_cast<int> (rate * 0.05);
    int untilSwitch = switchEvery, switches = 0;
    double sweep = 0.0;
    selvane::bench::OutputHash hash (hashOutput ? "worstCaseVoiceFixedRun" : "");
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        // Automation moves the cutoff and both crossovers every block.
        sweep += block / rate;
        const auto wave = static_cast<float> (0.5 + 0.5 * std::sin (2.0 * 3.141592653589793 * 0.5 * sweep));
        set ("filterCutoff", 200.0f * std::pow (40.0f, wave));
        set ("mbdLowCross", 80.0f + 400.0f * wave);
        set ("mbdHighCross", 1000.0f + 6000.0f * wave);
        if ((untilSwitch -= block) <= 0)
        {
            untilSwitch += switchEvery;
            ++switches;
            set ("filterModel", static_cast<float> (switches % 4));
            set ("drivePosition", static_cast<float> (switches % 2));
        }
        buffer.clear();
        voice.render (buffer, 0, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (hashOutput)
            hash.add (buffer);
    }
    meter.report (state, rate, block);
    if (hashOutput)
        hash.report (state);
}

void worstCaseVoiceRender (benchmark::State& state) { renderWorstCaseVoice (state, false); }
void worstCaseVoiceFixedRun (benchmark::State& state) { renderWorstCaseVoice (state, true); }
} // namespace

BENCHMARK (worstCaseVoiceRender)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })->ArgNames ({ "rate", "block" });
// 200 blocks for instruction counts under callgrind.
BENCHMARK (worstCaseVoiceFixedRun)->Args ({ 48000, 512 })->ArgNames ({ "rate", "block" })->Iterations (200);
BENCHMARK (busyVoiceRender)->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })->ArgNames ({ "rate", "block" });
BENCHMARK (initPatchProcessBlock)->ArgsProduct (kRatesAndBlocks)->ArgNames ({ "rate", "block" });
BENCHMARK (initPatchVoiceRender)->ArgsProduct (kRatesAndBlocks)->ArgNames ({ "rate", "block" });
