// Shared timing and reporting for render benchmarks.
#pragma once

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace selvane::bench
{
// Times the benchmark loop itself and reports "realtime_x" (audio seconds rendered per
// wall-clock second) and "ns_per_sample" (per host sample), as plain numbers.
class RealTimeMeter
{
public:
    RealTimeMeter() : start (std::chrono::steady_clock::now()) {}

    void report (benchmark::State& state, double sampleRate, int blockSize) const
    {
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double samples = static_cast<double> (state.iterations()) * blockSize;
        if (seconds <= 0.0 || samples <= 0.0)
            return;
        state.counters["realtime_x"] = samples / sampleRate / seconds;
        state.counters["ns_per_sample"] = seconds * 1.0e9 / samples;
    }

private:
    std::chrono::steady_clock::time_point start;
};

// A hash of every output sample's bits, reported as "output_hash" by the fixed runs: a change
// that should leave the samples alone bit for bit must leave it alone too. With SELVANE_RENDER_DIR
// set, a named run also writes its samples there as <name>.f32 (stereo frames of raw 32-bit
// floats), so that a change meant to move the samples can be measured against the last build
// (bench/render-diff.sh); the samples are kept in memory until the report.
class OutputHash
{
public:
    OutputHash() = default;
    explicit OutputHash (std::string runName) : name (std::move (runName))
    {
        if (const char* dir = std::getenv ("SELVANE_RENDER_DIR"); dir != nullptr && *dir != 0 && ! name.empty())
            path = std::string (dir) + "/" + name + ".f32";
    }

    void add (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                std::uint32_t bits;
                const float x = buffer.getSample (ch, i);
                std::memcpy (&bits, &x, sizeof (bits));
                hash = (hash ^ bits) * 16777619u; // FNV-1a over whole samples
            }
        if (! path.empty())
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    frames.push_back (buffer.getSample (std::min (ch, buffer.getNumChannels() - 1), i));
    }
    void report (benchmark::State& state) const
    {
        state.counters["output_hash"] = static_cast<double> (hash);
        if (path.empty())
            return;
        if (auto* file = std::fopen (path.c_str(), "wb"))
        {
            const bool written = std::fwrite (frames.data(), sizeof (float), frames.size(), file) == frames.size();
            if (std::fclose (file) != 0 || ! written)
                state.SkipWithError (("could not write " + path).c_str());
        }
        else
            state.SkipWithError (("could not open " + path).c_str());
    }

private:
    std::uint32_t hash = 2166136261u;
    std::string name, path;
    std::vector<float> frames;
};

// The processor's block with one held note (MIDI, voice, effects, meter and scope tap) at the
// benchmark's rate and block size (arguments 0 and 1), after `load` has set up the patch. Given
// `fixedRun` (the fixed runs' name) it reports the output's hash too, outside the processor's block.
inline void runHeldNote (benchmark::State& state, const std::function<void (SelvaneAudioProcessor&)>& load = {},
                         const char* fixedRun = nullptr)
{
    const double rate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    SelvaneAudioProcessor processor;
    if (load)
        load (processor);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, 0.9f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    const bool hashOutput = fixedRun != nullptr;
    OutputHash hash (hashOutput ? fixedRun : "");
    const RealTimeMeter meter;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (hashOutput)
            hash.add (buffer);
    }
    meter.report (state, rate, block);
    if (hashOutput)
        hash.report (state);
}

// Sets a parameter in its own units, as the host would.
inline void setValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The most the voice's signal path can be asked to do: morph and sync on both oscillators, a pd
// sub, pink noise before the filter, fold drive at +24 dB with feedback, the full multiband
// drive, phaser and notch.
inline void loadWorstCaseVoiceSettings (juce::AudioProcessorValueTreeState& tree)
{
    const std::pair<const char*, float> settings[] {
        { "osc1Wave", 9.0f }, { "osc2Wave", 5.0f }, { "osc1DcwDepth", 1.0f }, { "osc2DcwDepth", 1.0f }, { "osc2Level", 0.0f },
        { "pdMorphAmount", 0.5f }, { "syncOsc1", 1.0f }, { "syncOsc2", 1.0f }, { "reeseSpread", 0.5f }, { "oscDrift", 0.5f },
        { "subMode", 1.0f }, { "subLevel", -6.0f }, { "subDcwDepth", 0.8f }, { "subWave", 6.0f },
        { "noiseLevel", -12.0f }, { "noiseColour", 1.0f }, { "noiseRouting", 0.0f },
        { "filterModel", 3.0f }, { "filterReso", 0.8f }, { "filterEnvAmount", 24.0f }, { "phaseStereo", 0.5f },
        { "driveMode", 2.0f }, { "drive", 24.0f }, { "driveAutoMakeup", 1.0f }, { "feedbackAmount", 0.8f },
        { "mbdEnable", 1.0f }, { "mbdLowAmount", 24.0f }, { "mbdMidAmount", 24.0f }, { "mbdHighAmount", 24.0f },
        { "mbdLowMode", 3.0f }, { "mbdMidMode", 2.0f }, { "modFxEnable", 1.0f }, { "modFxMode", 2.0f },
        { "modFxFeedback", 0.7f }, { "postEqEnable", 1.0f }, { "postEqTilt", 6.0f }, { "postEqNotchDepth", 1.0f },
    };
    for (const auto& [id, value] : settings)
        setValue (tree, id, value);
}
} // namespace selvane::bench
