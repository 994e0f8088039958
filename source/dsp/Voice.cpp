#include "dsp/Voice.h"

namespace selvane::dsp
{
Voice::Voice (const VoiceParameterSource& s, const MacroSource* macros) : source (&s), macroSource (macros)
{
    snapshot.clear();
}

void Voice::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
}

void Voice::reset() noexcept
{
    soundingNote = -1;
    snapshot.clear();
}

void Voice::noteOn (int note, float, bool) noexcept { soundingNote = note; }

void Voice::noteOff() noexcept { soundingNote = -1; }

void Voice::render (juce::AudioBuffer<float>&, int, int) noexcept {}
} // namespace selvane::dsp
