// The single monophonic voice. Renders silence until the oscillators and signal path land.
#pragma once

#include "dsp/ModulationSnapshot.h"
#include "dsp/VoiceParameterSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace selvane::dsp
{
class Voice
{
public:
    Voice (const VoiceParameterSource& source, const MacroSource* macros);

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    void noteOn (int note, float velocity, bool legato) noexcept;
    void noteOff() noexcept;
    int getSoundingNote() const noexcept { return soundingNote; }

    // Adds the voice's output into samples [start, start + count) of the buffer.
    void render (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;

    int getLatencySamples() const noexcept { return 0; }

    void setBpm (float bpm) noexcept { tempo = bpm; }
    void setPitchBendSemitones (float semitones) noexcept { pitchBend = semitones; }
    void setModWheel (float v) noexcept { modWheel.store (v, std::memory_order_relaxed); }
    void setPressure (float v) noexcept { pressure.store (v, std::memory_order_relaxed); }
    float getPitchBendSemitones() const noexcept { return pitchBend; }
    float getModWheel() const noexcept { return modWheel.load (std::memory_order_relaxed); }
    float getPressure() const noexcept { return pressure.load (std::memory_order_relaxed); }

    const ModulationSnapshot& getModulationSnapshot() const noexcept { return snapshot; }

private:
    const VoiceParameterSource* source;
    const MacroSource* macroSource;
    double sampleRate = 44100.0;
    int soundingNote = -1;
    float tempo = 120.0f;
    float pitchBend = 0.0f;
    std::atomic<float> modWheel { 0.0f };
    std::atomic<float> pressure { 0.0f };
    ModulationSnapshot snapshot;
};
} // namespace selvane::dsp
