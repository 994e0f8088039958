// The processor's one door to the sound: voice, effects chain, scope tap and output meter.
#pragma once

#include "dsp/EffectsChain.h"
#include "dsp/ScopeTap.h"
#include "dsp/Voice.h"
#include "dsp/VoiceParameterSource.h"

#include <atomic>

namespace selvane::dsp
{
class SynthEngine
{
public:
    SynthEngine (juce::AudioProcessorValueTreeState& tree, const MacroSource* macros);
    SynthEngine (const SynthEngine&) = delete;
    SynthEngine& operator= (const SynthEngine&) = delete;

    // The effects chain binds its parameters through the engine's parameter source.
    void bindEffectsParameters();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    // The 2x core's and the limiter's look-ahead: the same number of samples at every rate.
    int getLatencySamples() const noexcept { return voice.getLatencySamples() + PeakLimiter::kLatencySamples; }

    // A whole program's values are about to be written / have been written (any thread).
    void beginProgramWrite() noexcept { programSwitch.begin(); }
    void endProgramWrite() noexcept { programSwitch.end(); }
    // Audio thread, at the start of every block, before any render.
    void beginBlock() noexcept;

    void noteOn (int note, float velocity, bool legato) noexcept { voice.noteOn (note, velocity, legato); }
    void noteOff() noexcept { voice.noteOff(); }
    int getSoundingNote() const noexcept { return voice.getSoundingNote(); }

    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        voice.render (buffer, startSample, numSamples);
    }

    // Effects, scope tap and peak meter over the whole block; returns the meter in dB. Blocks
    // shorter than kMeterStride are gathered: the meter moves once they add up to it.
    float processOutput (juce::AudioBuffer<float>& buffer, double sampleRate) noexcept;

    void setBpm (float bpm) noexcept { voice.setBpm (bpm > 0.0f ? bpm : 120.0f); }
    void setPitchBend (int wheelValue) noexcept;
    void setModWheel (float value) noexcept { voice.setModWheel (juce::jlimit (0.0f, 1.0f, value)); }
    void setModWheel (float value, float rampSeconds) noexcept { voice.setModWheel (juce::jlimit (0.0f, 1.0f, value), rampSeconds); }
    void setPressure (float value) noexcept { voice.setPressure (juce::jlimit (0.0f, 1.0f, value)); }

    const ModulationSnapshot& getModulationSnapshot() const noexcept { return voice.getModulationSnapshot(); }
    float getOutputPeakDb() const noexcept { return outputPeakDb.load (std::memory_order_relaxed); }

    ScopeTap& getScopeTap() noexcept { return scopeTap; }
    Voice& getVoice() noexcept { return voice; }
    const VoiceParameterSource& getParameterSource() const noexcept { return parameterSource; }
    // Whoever stores a value cell straight, not through its parameter, calls this after the
    // store (any thread): the voice and the effects read their settings again only when told.
    void noteParameterValuesWritten() const noexcept { parameterSource.noteValuesWritten(); }

    static constexpr float kMeterFloorDb = -120.0f;
    static constexpr int kMeterStride = 128;
    static constexpr float kSwitchSilence = 1.0e-5f; // below this the last block counts as silent

private:
    // Clean start of the new program: tails cleared, a held note played again.
    void finishProgramSwitch() noexcept;

    ApvtsVoiceParameterSource parameterSource;
    ProgramSwitch programSwitch;
    bool switchFading = false;   // audio thread: the output fades out for a program switch
    float lastBlockPeak = 0.0f;  // audio thread: the largest output sample of the last block
    Voice voice;
    EffectsChain effects;
    ScopeTap scopeTap;
    std::atomic<float> outputPeakDb { kMeterFloorDb };
    // The peak and the samples gathered since the meter last moved (audio thread).
    float gatheredPeak = 0.0f;
    int gatheredSamples = 0;
};
} // namespace selvane::dsp
