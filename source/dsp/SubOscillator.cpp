#include "dsp/SubOscillator.h"

#include "dsp/FastMath.h"

namespace selvane::dsp
{
namespace
{
float wrapPhase (float p) noexcept
{
    return p >= 1.0f ? p - static_cast<float> (static_cast<int> (p)) : p;
}
} // namespace

void SubOscillator::prepare (double rate) noexcept
{
    sampleRate = rate;
    inverseRate = rate > 0.0 ? static_cast<float> (1.0 / rate) : 0.0f;
    const int length = static_cast<int> (rate * kFadeSeconds + 0.5);
    fadeLength = length < 1 ? 1 : length;
    reset();
}

void SubOscillator::reset() noexcept
{
    phase = increment = 0.0f;
    fadeRemaining = 0;
    old = {};
}

void SubOscillator::resetPhase() noexcept
{
    old = { phase, increment, mode, wave, dcwDepth, waveGain };
    fadeRemaining = fadeLength;
    phase = 0.0f;
}

float SubOscillator::evaluate (ShapeCache& cache, int m, int w, float p, float dcw, float gain) noexcept
{
    if (m != phaseDistortion || waveFunction == nullptr)
        return sineOfCycles (p);
    if (waveFunction != &pdWave)
        return waveFunction (w, p, dcw, kResonanceRatio) * gain;
    // pdWave itself, with its constants kept while the wave and DCW stand still.
    if (w != cache.wave || dcw != cache.dcw)
    {
        cache.wave = w;
        cache.dcw = dcw;
        cache.shape = pdWaveShape (w, dcw, kResonanceRatio);
    }
    // The sub has no high-note limit: its wave never moves toward a top form.
    return pdWavePlainAt (cache.shape, p) * gain;
}

float SubOscillator::process() noexcept
{
    float out = evaluate (running, mode, wave, phase, dcwDepth, waveGain);
    if (fadeRemaining > 0)
    {
        const float previous = evaluate (fading, old.mode, old.wave, old.phase, old.dcwDepth, old.gain);
        old.phase = wrapPhase (old.phase + old.increment);
        const float t = 1.0f - static_cast<float> (fadeRemaining) / static_cast<float> (fadeLength);
        const float w = (3.0f - 2.0f * t) * t * t;
        out = (1.0f - w) * previous + w * out;
        --fadeRemaining;
    }
    phase = wrapPhase (phase + increment);
    return out;
}
} // namespace selvane::dsp
