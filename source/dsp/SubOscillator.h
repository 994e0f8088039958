// Sub oscillator: a sine, or a phase-distortion wave from the voice's wave function, that
// restarts its phase with a 5 ms smoothstep crossfade from the copy that was running.
#pragma once

#include "dsp/FloatLanes.h"
#include "dsp/PdWave.h"

namespace selvane::dsp
{
class SubOscillator
{
public:
    enum Mode { sine = 0, phaseDistortion = 1 };
    // The wave function's signature: (wave index, phase 0..1, DCW depth 0..1, resonance ratio).
    using WaveFunction = float (*) (int, float, float, float);
    static constexpr float kResonanceRatio = 16.0f;
    static constexpr double kFadeSeconds = 0.005;

    // Sets the rate (twice the host rate in the voice), the crossfade length, and stops.
    void prepare (double rate) noexcept;
    // Phase, increment and any crossfade back to 0.
    void reset() noexcept;

    // Without a wave function the phase-distortion mode plays the sine.
    void setWaveFunction (WaveFunction function) noexcept { waveFunction = function; }
    void setFrequency (float hz) noexcept { increment = hz * inverseRate; }
    void setIncrement (float cyclesPerSample) noexcept { increment = cyclesPerSample; }
    void setMode (int newMode) noexcept { mode = newMode; }
    void setWave (int index, float gain) noexcept
    {
        wave = index;
        waveGain = gain;
    }
    void setDcwDepth (float depth) noexcept { dcwDepth = depth; }

    // Restarts at phase 0; the copy that was running fades out over 5 ms at its own pitch.
    void resetPhase() noexcept;
    // Restarts at phase 0 without a crossfade: for a note that starts from silence.
    void restartSilently() noexcept
    {
        phase = 0.0f;
        fadeRemaining = 0;
    }

    float process() noexcept;
    // process() twice for each of `count` pairs, pair k at increments[k] and DCW dcws[k], its two
    // values times gains[k] into lanes 0 and 1 of out[2k] and out[2k + 1]; a pair whose gain is 0
    // is not played (0, the phase standing still). The same values as pair by pair, and the
    // increment and DCW of the last pair are left set. A held wave plays its phases first, then
    // the wave four phases at a time.
    void renderPairs (const float* increments, const float* dcws, const float* gains, FloatLanes* out, int count) noexcept;

    float getIncrement() const noexcept { return increment; }
    float getDcwDepth() const noexcept { return dcwDepth; }

    // True when this sub and `o` play the same samples from here on, given the same settings.
    bool hasSameStateAs (const SubOscillator& o) const noexcept
    {
        const bool sameFade = fadeRemaining == o.fadeRemaining
                              && (fadeRemaining == 0
                                  || (old.phase == o.old.phase && old.increment == o.old.increment && old.mode == o.old.mode
                                      && old.wave == o.old.wave && old.dcwDepth == o.old.dcwDepth && old.gain == o.old.gain));
        return sameFade && phase == o.phase && increment == o.increment && mode == o.mode && wave == o.wave && dcwDepth == o.dcwDepth
               && waveGain == o.waveGain && fadeLength == o.fadeLength && waveFunction == o.waveFunction;
    }

    float getPhase() const noexcept { return phase; }
    bool isCrossfading() const noexcept { return fadeRemaining > 0; }

private:
    struct Copy
    {
        float phase = 0.0f, increment = 0.0f;
        int mode = sine, wave = 0;
        float dcwDepth = 0.0f, gain = 1.0f;
    };

    // The voice's own wave function's per-DCW constants, recomputed when the wave or DCW moved.
    struct ShapeCache
    {
        int wave = -1;
        float dcw = -1.0f;
        PdWaveShape shape;
    };

    float evaluate (ShapeCache& cache, int m, int w, float p, float dcw, float gain) noexcept;
    // renderPairs for at most kMaxLanePairs pairs; false, with nothing done, unless it can take
    // them in lanes.
    static constexpr int kMaxLanePairs = 32;
    bool renderPairsInLanes (const float* increments, const float* dcws, const float* gains, FloatLanes* out, int count) noexcept;

    double sampleRate = 88200.0;
    float inverseRate = 1.0f / 88200.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    int mode = sine;
    int wave = 0;
    float dcwDepth = 0.0f;
    float waveGain = 1.0f;
    int fadeLength = 1;
    int fadeRemaining = 0;
    Copy old;
    WaveFunction waveFunction = nullptr;
    ShapeCache running, fading;
};
} // namespace selvane::dsp
