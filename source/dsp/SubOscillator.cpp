#include "dsp/SubOscillator.h"

#include "dsp/FastMath.h"
#include "dsp/PdOscillatorLanes.h"

#include <algorithm>
#include <array>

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

bool SubOscillator::renderPairsInLanes (const float* increments, const float* dcws, const float* gains, FloatLanes* out, int count) noexcept
{
    // Only the voice's own wave function, out of a crossfade, on a wave the lanes play, from a
    // phase in its cycle and with increments that keep it there; the DCW may move pair by pair.
    if (fadeRemaining > 0 || mode != phaseDistortion || waveFunction != &pdWave || wave < 0 || wave >= kNumPdWaves || wave == 8
        || ! (phase >= 0.0f && phase < 1.0f))
        return false;
    std::array<float, 2 * kMaxLanePairs> phases, values;
    int n = 0;
    float dcw = 0.0f;
    bool dcwMoves = false;
    float p = phase;
    for (int k = 0; k < count; ++k)
    {
        if (gains[k] == 0.0f)
            continue;
        const float step = increments[k];
        if (! (step >= 0.0f && step < 1.0e6f))
            return false;
        if (n > 0 && dcws[k] != dcw) [[unlikely]]
            dcwMoves = true;
        dcw = dcws[k];
        phases[static_cast<size_t> (n++)] = p;
        p = wrapPhase (p + step);
        phases[static_cast<size_t> (n++)] = p;
        p = wrapPhase (p + step);
    }
    if (n > 0)
    {
        // The shapes as process() works them out, its cache left at the last one.
        const auto shapeAt = [this] (float d) {
            if (wave != running.wave || d != running.dcw)
            {
                running.wave = wave;
                running.dcw = d;
                running.shape = pdWaveShape (wave, d, kResonanceRatio);
            }
            return running.shape;
        };
        if (! dcwMoves)
            plainWaveLanes (shapeAt (dcw), waveGain, phases.data(), values.data(), n);
        else
        {
            std::array<PdWaveShape, kMaxLanePairs> shapes;
            size_t j = 0;
            for (int k = 0; k < count; ++k)
                if (gains[k] != 0.0f)
                    shapes[j++] = shapeAt (dcws[k]);
            plainWaveLanes (shapes.data(), waveGain, phases.data(), values.data(), n);
        }
    }
    phase = p;
    const float* v = values.data();
    for (int k = 0; k < count; ++k)
    {
        const float g = gains[k];
        if (g == 0.0f)
        {
            out[2 * k] = out[2 * k + 1] = FloatLanes {};
            continue;
        }
        for (int j = 0; j < 2; ++j)
            out[2 * k + j] = floatLanes (g * v[j], g * v[j]);
        v += 2;
    }
    return true;
}

void SubOscillator::renderPairs (const float* increments, const float* dcws, const float* gains, FloatLanes* out, int count) noexcept
{
    if (count <= 0)
        return;
    // Unheard throughout (its level at the floor, where most patches leave it): the phase waits,
    // as it does pair by pair, and only the last settings are taken.
    const bool heard = std::any_of (gains, gains + count, [] (float g) { return g != 0.0f; });
    if (! heard)
        std::fill_n (out, 2 * count, FloatLanes {});
    for (int done = 0; heard && done < count; done += kMaxLanePairs)
    {
        const int m = std::min (kMaxLanePairs, count - done);
        if (renderPairsInLanes (increments + done, dcws + done, gains + done, out + 2 * done, m))
            continue;
        for (int k = done; k < done + m; ++k)
        {
            increment = increments[k];
            dcwDepth = dcws[k];
            for (int j = 2 * k; j < 2 * k + 2; ++j)
            {
                const float value = gains[k] != 0.0f ? gains[k] * process() : 0.0f;
                out[j] = gains[k] != 0.0f ? floatLanes (value, value) : FloatLanes {};
            }
        }
    }
    increment = increments[count - 1];
    dcwDepth = dcws[count - 1];
}
} // namespace selvane::dsp
