// One phase-distortion oscillator unit: a wave with its own DCW envelope, pulse-width warp,
// band-limited pulse, hard sync and click-free restarts.
#pragma once

#include "dsp/Envelope.h"
#include "dsp/PdWave.h"

namespace selvane::dsp
{
struct PdOscillator
{
    // Fastest a unit may run, in cycles per sample, either way round.
    static constexpr float kMaxIncrement = 0.45f;
    // Above an increment of 1/60 the DCW is gone and the unit plays a plain cosine.
    static constexpr float kDcwFadeSlope = 60.0f;
    static constexpr double kRestartFadeSeconds = 0.005;

    void prepare (double rate) noexcept;
    // Clears phase, sync, fade and envelope; the settings stay.
    void reset() noexcept;

    // Starts again at `newPhase` while the running copy fades out over 5 ms.
    void restart (float newPhase) noexcept;
    // Starts again at `newPhase` with nothing to fade out: for a unit nobody has been hearing.
    void startAt (float newPhase) noexcept;

    // One wave value with the pulse-width warp; bandLimited 1 smooths the pulse's edges (wave 8).
    float evaluateWave (int wave, float p, float dcw, float pw, float waveGain, int bandLimited) const noexcept;
    // evaluateWave with the morph toward the next wave (wave 8 never morphs; 9 morphs toward 0).
    float evaluateMorphed (float p, float dcw, const PdWaveParams& waveParams, int bandLimited) const noexcept;

    // True when this unit and `o` will play the same samples from here on, given the same
    // inputs and masters in the same state.
    bool hasSameStateAs (const PdOscillator& o) const noexcept;
    // Takes over `o`'s whole running state; the sync partner stays this unit's own.
    void copyStateFrom (const PdOscillator& o) noexcept;

    // One sample: advances the unit and returns its output before the voice's level gains.
    float process() noexcept { return step<true>(); }
    // One sample whose output nobody hears: phase, sync, envelope and fade move on as in process().
    void advance() noexcept { step<false>(); }

    double sampleRate = 44100.0;
    float inverseRate = 1.0f / 44100.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float frequency = 0.0f; // Hz, may be negative (the phase then runs backwards)
    float dcwDepth = 1.0f;
    PdWaveParams params;
    Envelope dcwEnvelope;

    PdOscillator* master = nullptr;
    bool syncEnabled = false;
    bool wrapped = false;
    float wrapFraction = 0.0f;

    int fadeLength = 1;
    int fadeRemaining = 0;
    float fadePhase = 0.0f, fadeDcw = 0.0f, fadeIncrement = 0.0f;
    PdWaveParams fadeParams;

    float lastDcw = 0.0f;

private:
    // A wave's DCW constants, recomputed only when the wave or the DCW moved.
    struct ShapeCache
    {
        const PdWaveShape& get (int w, float d) noexcept
        {
            if (w != wave || d != dcw)
            {
                wave = w;
                dcw = d;
                shape = pdWaveShape (w, d, kPdResonanceRatio);
            }
            return shape;
        }
        int wave = -1;
        float dcw = -1.0f;
        PdWaveShape shape;
    };

    // The pulse-width warp's two slopes, recomputed only when the width moved.
    struct WarpCache
    {
        float warp (float p, float pw) noexcept
        {
            if (pw != width)
            {
                width = pw;
                below = 0.5f / pw;
                above = 0.5f / (1.0f - pw);
            }
            return p < pw ? p * below : (p - pw) * above + 0.5f;
        }
        float width = 0.5f, below = 1.0f, above = 1.0f;
    };

    struct Evaluator
    {
        ShapeCache wave, morphTarget;
        WarpCache warp;
    };

    float evaluate (Evaluator& cache, float p, float dcw, const PdWaveParams& wp, int bandLimited) const noexcept;

    template <bool evaluate>
    float step() noexcept;

    Evaluator running, fading;
};
} // namespace selvane::dsp
