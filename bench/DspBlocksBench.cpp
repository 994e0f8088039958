// Cost of the expensive DSP blocks, each as the voice or the engine uses it: nanoseconds per
// call and the real-time factor of the block alone at the stated host rate.
#include "bench/BenchSupport.h"
#include "dsp/DriveShaper.h"
#include "dsp/EffectsChain.h"
#include "dsp/ModFx.h"
#include "dsp/MultibandDrive.h"
#include "dsp/OnePoleHighPass.h"
#include "dsp/PostEq.h"
#include "dsp/VoiceFilter.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 256;

// A test signal of one block, held so the generator does not count.
std::vector<float> makeSignal (int length, double hz, double rate)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = (float) (0.8 * std::sin (2.0 * 3.141592653589793 * hz * i / rate) + 0.1 * std::sin (0.37 * i));
    return s;
}

// Counts calls as samples at (host rate x calls per host sample), so "realtime_x" is the
// block's real-time factor as the voice or engine uses it and "ns_per_sample" is per call.
// A 2x block in both channels is called four times per host sample.
void report (const selvane::bench::RealTimeMeter& meter, benchmark::State& state, double hostRate, int callsPerHostSample)
{
    meter.report (state, hostRate * callsPerHostSample, kBlock);
}

void voiceFilter (benchmark::State& state)
{
    const int model = (int) state.range (0);
    const bool swept = state.range (1) != 0;
    const double hostRate = 48000.0, rate = 2.0 * hostRate;
    selvane::dsp::VoiceFilter f;
    f.prepare (rate);
    f.updateResonance (0.8f);
    f.updateCoefficients (1200.0f);
    f.requestModel (model);
    const auto input = makeSignal (kBlock, 110.0, rate);
    double phase = 0.0;
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (swept && (i & 1) == 0) // the voice moves the cutoff once per host sample
            {
                phase += 0.0001;
                f.updateCoefficients ((float) (200.0 + 4000.0 * (0.5 + 0.5 * std::sin (phase))));
            }
            benchmark::DoNotOptimize (f.process (input[(size_t) i]));
        }
    }
    report (meter, state, hostRate, 4);
}
BENCHMARK (voiceFilter)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "model", "swept" });

void driveShaper (benchmark::State& state)
{
    const double hostRate = 48000.0, rate = 2.0 * hostRate;
    selvane::dsp::DriveShaper s;
    s.prepare (rate);
    s.setModeNow ((int) state.range (0));
    s.setDriveDb (24.0f);
    const auto input = makeSignal (kBlock, 110.0, rate);
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize (s.process (input[(size_t) i]));
    report (meter, state, hostRate, 4);
}
BENCHMARK (driveShaper)->Arg (0)->Arg (1)->Arg (2)->ArgName ("mode");

void multibandDrive (benchmark::State& state)
{
    const double hostRate = 48000.0, rate = 2.0 * hostRate;
    selvane::dsp::MultibandDrive d;
    d.setEnabled (true);
    d.setMix (0.8f);
    d.prepare (rate);
    for (int band = 0; band < 3; ++band)
    {
        d.setBandModeNow (band, band); // soft, diode, fold
        d.setBandDriveDb (band, 18.0f);
    }
    const auto input = makeSignal (kBlock, 110.0, rate);
    double phase = 0.0;
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            if ((i & 1) == 0) // crossovers modulated once per host sample
            {
                phase += 0.0002;
                d.setLowCrossover ((float) (200.0 + 150.0 * std::sin (phase)));
                d.setHighCrossover ((float) (2500.0 + 2000.0 * std::sin (1.3 * phase)));
            }
            benchmark::DoNotOptimize (d.process (input[(size_t) i]));
        }
    report (meter, state, hostRate, 4);
}
BENCHMARK (multibandDrive);

void modFx (benchmark::State& state)
{
    const double hostRate = 48000.0;
    selvane::dsp::ModFx fx;
    fx.setEnabled (true);
    fx.setMode ((int) state.range (0));
    fx.setDepth (1.0f);
    fx.setFeedback (0.7f);
    fx.setMix (0.5f);
    fx.setRate (2.0f);
    fx.prepare (hostRate);
    const auto input = makeSignal (kBlock, 110.0, hostRate);
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize (fx.process (input[(size_t) i]));
    report (meter, state, hostRate, 2);
}
BENCHMARK (modFx)->Arg (0)->Arg (1)->Arg (2)->ArgName ("mode");

// The voice blocks of the worst-case patch together, per host sample and in both channels:
// at 2x, fold drive at +24 dB, the phase filter swept, the full multiband drive with moving
// crossovers; at the host rate, the phaser, the notch and the DC blocker. Oscillators, the
// voice's control work and the oversampler come on top.
void voiceBlocksWorstCase (benchmark::State& state)
{
    const double hostRate = (double) state.range (0), rate = 2.0 * hostRate;
    struct Channel
    {
        selvane::dsp::DriveShaper drive;
        selvane::dsp::VoiceFilter filter;
        selvane::dsp::MultibandDrive multiband;
        selvane::dsp::ModFx modFx;
        selvane::dsp::PostEq eq;
        selvane::dsp::OnePoleHighPass dcBlocker;
    };
    Channel channels[2];
    for (auto& c : channels)
    {
        c.drive.prepare (rate);
        c.drive.setModeNow (selvane::dsp::DriveShaper::fold);
        c.drive.setDriveDb (24.0f);
        c.filter.prepare (rate);
        c.filter.updateResonance (0.7f);
        c.filter.requestModel (selvane::dsp::VoiceFilter::phase);
        c.multiband.setEnabled (true);
        c.multiband.setMix (1.0f);
        c.multiband.prepare (rate);
        for (int band = 0; band < 3; ++band)
        {
            c.multiband.setBandModeNow (band, selvane::dsp::DriveShaper::fold);
            c.multiband.setBandDriveDb (band, 12.0f);
        }
        c.modFx.setEnabled (true);
        c.modFx.setMode (selvane::dsp::ModFx::phaser);
        c.modFx.setDepth (0.8f);
        c.modFx.setFeedback (0.5f);
        c.modFx.setMix (0.5f);
        c.modFx.prepare (hostRate);
        c.eq.setEnabled (true);
        c.eq.setNotchDepth (1.0f);
        c.eq.prepare (hostRate);
        c.dcBlocker.prepare (hostRate, 10.0f);
    }
    const auto input = makeSignal (2 * kBlock, 110.0, rate);
    double phase = 0.0;
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            phase += 0.0002;
            const auto sweep = (float) std::sin (phase);
            for (auto& c : channels)
            {
                c.filter.updateCoefficients (600.0f + 500.0f * sweep);
                c.multiband.setLowCrossover (200.0f + 100.0f * sweep);
                c.multiband.setHighCrossover (2500.0f + 1500.0f * sweep);
                float y = 0.0f;
                for (int j = 0; j < 2; ++j)
                    y = c.multiband.process (c.filter.process (c.drive.process (input[(size_t) (2 * i + j)])));
                benchmark::DoNotOptimize (c.dcBlocker.process (c.eq.process (c.modFx.process (y))));
            }
        }
    }
    report (meter, state, hostRate, 1);
}
BENCHMARK (voiceBlocksWorstCase)->Arg (44100)->Arg (48000)->Arg (96000)->ArgName ("rate");

class BenchParameters final : public selvane::dsp::VoiceParameterSource
{
public:
    std::atomic<float>* getRawValue (const juce::String& id) const override
    {
        auto& cell = cells[id.toStdString()];
        if (cell == nullptr)
            cell = std::make_unique<std::atomic<float>> (0.0f);
        return cell.get();
    }
    juce::NormalisableRange<float> getRange (const juce::String&, const juce::NormalisableRange<float>& fallback) const override
    {
        return fallback;
    }
    void set (const std::string& id, float v) const { getRawValue (id)->store (v); }

private:
    mutable std::map<std::string, std::unique_ptr<std::atomic<float>>> cells;
};

// The master chain with everything on (or only the reverb), block by block as the engine runs it.
void effectsChain (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    const bool everything = state.range (1) != 0;
    BenchParameters parameters;
    const std::pair<const char*, float> settings[] {
        { "delayEnable", everything ? 1.0f : 0.0f }, { "delayPingPong", 1 }, { "delayTimeMs", 375 }, { "delayFeedback", 0.6f },
        { "delayTone", 5000 }, { "delayMix", 0.3f }, { "reverbEnable", 1 }, { "reverbPredelayMs", 20 },
        { "reverbBandwidth", 0.7f }, { "reverbDecay", 0.8f }, { "reverbDamping", 0.4f }, { "reverbMix", 0.3f },
        { "crushEnable", everything ? 1.0f : 0.0f }, { "crushBits", 10 }, { "crushRateHz", 16000 }, { "crushJitter", 0.4f },
        { "crushDither", 1 }, { "crushMix", 0.5f }, { "outputGain", -6 }, { "limiterEnable", 1 },
        { "limiterCeilingDb", -0.3f }, { "limiterReleaseMs", 80 },
    };
    for (const auto& [id, value] : settings)
        parameters.set (id, value);
    selvane::dsp::EffectsChain chain;
    chain.bindParameters (parameters);
    chain.prepare (hostRate, kBlock);
    const auto input = makeSignal (kBlock, 110.0, hostRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, input.data(), kBlock);
        buffer.copyFrom (1, 0, input.data(), kBlock);
        chain.updateParameters();
        chain.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    report (meter, state, hostRate, 1);
}
BENCHMARK (effectsChain)->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })->ArgNames ({ "rate", "all" });
} // namespace
