// One phase-distortion oscillator unit: a wave with its own DCW envelope, pulse-width warp,
// band-limited pulse, hard sync and click-free restarts.
#pragma once

#include "dsp/CompilerHints.h"
#include "dsp/Envelope.h"
#include "dsp/ExactRun.h"
#include "dsp/FastMath.h"
#include "dsp/PdWave.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
struct PdOscillator
{
    // Fastest a unit may run, in cycles per sample, either way round.
    static constexpr float kMaxIncrement = 0.45f;
    // The DCW fades out as the pitch rises and is gone from this frequency up, whatever the
    // rate: the same note keeps the same harmonics at 44.1 kHz and at 96 kHz.
    static constexpr double kDcwLimitHz = 1600.0;
    static constexpr double kRestartFadeSeconds = 0.005;

    void prepare (double rate) noexcept;
    // Clears phase, sync, fade and envelope; the settings stay.
    void reset() noexcept;

    // Starts again at `newPhase` while the running copy fades out over 5 ms.
    void restart (float newPhase) noexcept;
    // Starts again at `newPhase` with nothing to fade out: for a unit nobody has been hearing.
    void startAt (float newPhase) noexcept;

    // One wave value with the pulse-width warp; bandLimited 1 smooths the pulse's edges (wave 8)
    // and respulse's end (wave 9). `limit` is the high-note limit on the DCW (1 = none).
    float evaluateWave (int wave, float p, float dcw, float pw, float waveGain, int bandLimited, float limit = 1.0f) const noexcept;
    // evaluateWave with the morph toward the next wave (wave 8 never morphs; 9 morphs toward 0).
    float evaluateMorphed (float p, float dcw, const PdWaveParams& waveParams, int bandLimited, float limit = 1.0f) const noexcept;
    // The high-note limit at an increment: 1 at rest, 0 from kDcwLimitHz up.
    float limitAt (float inc) const noexcept { return std::clamp (1.0f - dcwFadeSlope * std::abs (inc), 0.0f, 1.0f); }

    // True when this unit and `o` will play the same samples from here on, given the same
    // inputs and masters in the same state.
    bool hasSameStateAs (const PdOscillator& o) const noexcept;
    // hasSameStateAs (*this): false only where a value it compares is NaN. A unit just copied from
    // this one, and given the same steps since, compares the same as this does with itself.
    bool hasSameStateAsItself() const noexcept;
    // Takes over `o`'s whole running state; the sync partner stays this unit's own.
    void copyStateFrom (const PdOscillator& o) noexcept;

    // One sample: advances the unit and returns its output before the voice's level gains.
    float process() noexcept { return isSteady() ? steadyStep<true>() : step<true>(); }
    // One sample whose output nobody hears: phase, sync, envelope and fade move on as in process().
    void advance() noexcept
    {
        if (isSteady())
            steadyStep<false>();
        else
            step<false>();
    }

    // n samples of a steady unit into out: the same values as n calls of process(). A restart's
    // fade, if isSteadyBesideFade() holds, is mixed in after.
    void renderSteady (float* out, int n) noexcept;
    // n steps of a steady unit nobody hears or syncs to, at once: the same phase, wrap and DCW
    // as n calls of advance(), the fade counted down with them.
    void skipSteady (int n) noexcept;

    // What the voice moves host sample by host sample while a steady unit glides.
    struct SteadyControls
    {
        float frequency, dcwDepth;
    };
    // Two samples a host sample at each one's controls, into out (2 * count values): the same as
    // renderSteady (out + 2 k, 2) after setting each in turn, in a loop of its own.
    void renderSteadyPairs (float* out, const SteadyControls* controls, int count) noexcept;
    // The same for skipSteady (2): only the last host sample's DCW and wrap are left behind, so
    // the others step the phase alone.
    void skipSteadyPairs (const SteadyControls* controls, int count) noexcept;

    // A glide's pitch over count host samples as the voice's ramp steps it: from + step, + step,
    // ... summed one after another, the last at `landing` instead when the ramp lands there; the
    // DCW depth stands.
    struct GlideRun
    {
        float from, step, landing, dcwDepth;
        int count;
        bool lands;
    };
    // The run host sample by host sample, for the pair loops above.
    static void controlsOf (const GlideRun& run, SteadyControls* controls) noexcept;
    // renderSteadyPairs and skipSteadyPairs for such a run with the pitch summed in a register:
    // the same values. False, with nothing done, where the run needs those loops (an envelope
    // on the move, a pitch near the speed limit, a shape that changes along the run).
    bool renderGlidePairs (float* out, const GlideRun& run) noexcept;
    bool skipGlidePairs (const GlideRun& run) noexcept;

    // Nothing but the phase moves: no sync or restart fade, a DCW that
    // stands still (its envelope held, or no depth), and a wave without warp or morph. The common
    // case then skips the general path.
    bool isSteady() const noexcept
    {
        return ! syncEnabled && fadeRemaining == 0 && params.wave != 8 && params.wave != 9 && params.pulseWidth == 0.5f && params.morph <= 0.0f
               && (dcwDepth == 0.0f || dcwEnvelope.isHeld());
    }

    // isSteady() but for a restart that may be fading, its outgoing copy a wave with no pulse,
    // warp or morph: renderSteady and skipSteady then take the fade too.
    bool isSteadyBesideFade() const noexcept { return isSteadyBesideFadeGiven (fadeRemaining == 0, dcwEnvelope.isHeld()); }
    // The same with the fade's end and the DCW envelope's hold given, as they stood at some earlier moment.
    bool isSteadyBesideFadeGiven (bool fadeOver, bool envelopeHeld) const noexcept
    {
        return ! syncEnabled && params.wave != 8 && params.wave != 9 && params.pulseWidth == 0.5f && params.morph <= 0.0f
               && (dcwDepth == 0.0f || envelopeHeld)
               && (fadeOver || (fadeParams.wave != 8 && fadeParams.pulseWidth == 0.5f && fadeParams.morph <= 0.0f));
    }

    double sampleRate = 44100.0;
    float inverseRate = 1.0f / 44100.0f;
    float dcwFadeSlope = static_cast<float> (44100.0 / kDcwLimitHz); // DCW taken away per unit of increment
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
    float fadePhase = 0.0f, fadeDcw = 0.0f, fadeLimit = 1.0f, fadeIncrement = 0.0f;
    PdWaveParams fadeParams;

    // The DCW the limit left for the last sample (the smaller of the two), and what it came
    // from: the envelope's amount and the limit.
    float lastDcw = 0.0f;
    float lastAmount = 0.0f, lastLimit = 1.0f;

    // Where steadyStep need not look for a resonant wave's edges (they sit at the same phases for
    // all of them): a free stretch of the cycle. Worked out from the phase alone, so it stays
    // true whatever moves the phase or changes the wave; a step wider than it serves asks again.
    PdEdgeFreeSpan edgeFreeSpan;
    // The edges of the shape steadyEdges last smoothed (its wave, multiple and share), kept while it stands.
    PdWaveShape edgesShape { -1 };
    PdEdges edges {};

private:
    // A wave's DCW constants, recomputed only when the wave or what they are made of moved. That
    // is the DCW the limit leaves, and the limit itself where it fades the top in (below
    // kPdTopFadeLimit); sinepulse takes the amount and the limit apart, and a limit at or above
    // its amount leaves it alone. A gliding note moves the limit every sample, but mostly not
    // what the wave is made of.
    struct ShapeCache
    {
        // What the shape is made of, for wave w at DCW amount e and limit l.
        static void keysOf (int w, float e, float l, float& dcwKey, float& limitKey) noexcept
        {
            const float amount = std::min (std::max (e, 0.0f), 1.0f);
            // The resonant triangle's limit stops at its floor; a floor of 0 leaves the others' limit as it is.
            const float held = std::max (l, w == 6 ? kResTriangleFloor : 0.0f);
            dcwKey = w == 3 ? e : std::min (amount, held);
            limitKey = w == 3 ? (l >= amount ? 2.0f : l) : (l < kPdTopFadeLimit ? l : 1.0f);
        }
        const PdWaveShape& get (int w, float e, float l) noexcept
        {
            float dcwKey, limitKey;
            keysOf (w, e, l, dcwKey, limitKey);
            if (w != wave || dcwKey != dcw || limitKey != limit)
            {
                wave = w;
                dcw = dcwKey;
                limit = limitKey;
                shape = pdWaveShape (w, e, kPdResonanceRatio, l);
            }
            return shape;
        }
        int wave = -1;
        float dcw = -1.0f, limit = -1.0f;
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
        // The loudness gain of the wave morphed toward, looked up only when that wave changes.
        float morphGain (int next) noexcept
        {
            if (next != morphWave)
            {
                morphWave = next;
                morphWaveGain = pdWaveRmsGains()[next];
            }
            return morphWaveGain;
        }
        int morphWave = -1;
        float morphWaveGain = 1.0f;
    };

    float evaluate (Evaluator& cache, float p, float dcw, float limit, const PdWaveParams& wp, int bandLimited) const noexcept;

    template <bool evaluate>
    SELVANE_FLATTEN float step() noexcept;
    // step() for a steady unit: the same values, fewer questions.
    template <bool evaluate>
    float steadyStep() noexcept;
    void advancePhase() noexcept;
    // steadyStep's value v of resonant `shape` with the residual of a near edge, outside the free
    // stretch it last found (which it then finds again). Out of line: most samples are inside.
    SELVANE_NOINLINE float steadyEdges (const PdWaveShape& shape, float v) noexcept;
    // The fading copy's share of the first samples in out, as step() mixes it, and its steps.
    void mixFade (float* out, int n) noexcept;
    // renderSteady's loop: each wave's in a loop of its own, the phase in a register.
    void renderSteadyLoop (const PdWaveShape& shape, float gain, float* out, int n) noexcept;
    // The values renderSteadyLoop gives at n phases worked out before.
    static void waveAtPhases (const PdWaveShape& shape, float gain, const float* phases, float* out, int n) noexcept;
    // The resonant waves' samples near their edges again, with their residuals, as step() gives
    // them; phase k moves dtOf (k) a sample, at most `widest`.
    template <typename StepOf>
    static void redoEdges (const PdWaveShape& shape, float gain, const float* phases, float* out, int n, float widest, StepOf dtOf) noexcept;

    Evaluator running, fading;
};

// The steady path, here so that the voice's core loop can inline it.
namespace detail
{
// Limits the step to the unit's speed range; a non-finite step stops the unit.
inline float limitIncrement (float inc) noexcept
{
    if (inc > PdOscillator::kMaxIncrement)
        return PdOscillator::kMaxIncrement;
    if (inc < -PdOscillator::kMaxIncrement)
        return -PdOscillator::kMaxIncrement;
    return inc == inc ? inc : 0.0f;
}

// `steps` of next = p + inc, wrapped when it leaves [0, 1), as a loop of them gives them, with
// each run inside one binade of the phase taken at once: a few steps a binade instead of a chain
// of dependent adds and wrap tests.
inline float runPhase (float p, float inc, int steps) noexcept
{
    while (steps > 0)
    {
        if (p < 1.0f && inc > 0.0f)
            if (const ExactRun run = exactRun (p, inc, true, steps); run.room > 0)
            {
                p += static_cast<float> (run.room) * run.step;
                steps -= run.room;
                continue;
            }
        const float next = p + inc;
        p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
        --steps;
    }
    return p;
}
} // namespace detail

template <bool evaluateOutput>
inline float PdOscillator::steadyStep() noexcept
{
    increment = detail::limitIncrement (frequency * inverseRate);
    const float e = std::clamp (dcwEnvelope.getNextSample() * dcwDepth, 0.0f, 1.0f);
    const float limit = limitAt (increment);
    lastDcw = std::min (limit, e);
    lastAmount = e;
    lastLimit = limit;
    float out = 0.0f;
    if constexpr (evaluateOutput)
    {
        const auto& shape = running.wave.get (params.wave, e, limit);
        float v = pdWaveAt (shape, phase);
        if (shape.edges && ! edgeFreeSpan.holds (phase, std::abs (increment)))
            v = steadyEdges (shape, v);
        out = v * params.gain;
    }
    advancePhase();
    return out;
}

inline void PdOscillator::renderSteady (float* out, int n) noexcept
{
    if (n <= 0)
        return;
    increment = detail::limitIncrement (frequency * inverseRate);
    // With no depth the envelope only moves on; held, it gives its value.
    const float e = std::clamp (dcwEnvelope.advance (n) * dcwDepth, 0.0f, 1.0f);
    const float limit = limitAt (increment);
    lastDcw = std::min (limit, e);
    lastAmount = e;
    lastLimit = limit;
    renderSteadyLoop (running.wave.get (params.wave, e, limit), params.gain, out, n);
    if (fadeRemaining > 0)
        mixFade (out, n);
}

inline void PdOscillator::skipSteady (int n) noexcept
{
    if (n <= 0)
        return;
    increment = detail::limitIncrement (frequency * inverseRate);
    const float e = std::clamp (dcwEnvelope.advance (n) * dcwDepth, 0.0f, 1.0f);
    const float limit = limitAt (increment);
    lastDcw = std::min (limit, e);
    lastAmount = e;
    lastLimit = limit;
    // The phase as advancePhase moves it; the last step through it, for the wrap it leaves.
    phase = detail::runPhase (phase, increment, n - 1);
    advancePhase();
    // A fade nobody hears only moves on.
    for (int k = std::min (n, fadeRemaining); k > 0; --k)
    {
        fadePhase = fastmath::wrap (fadePhase + fadeIncrement);
        --fadeRemaining;
    }
}

inline void PdOscillator::skipSteadyPairs (const SteadyControls* controls, int count) noexcept
{
    if (count <= 0)
        return;
    // skipSteady (2) but for what the next host sample overwrites: the envelope only moves on,
    // all its steps at once (a held one stays), and no wrap is recorded; the phase in a register.
    if (count > 1)
        dcwEnvelope.advance (2 * (count - 1));
    float p = phase;
    for (int k = 0; k < count - 1; ++k)
    {
        const float inc = detail::limitIncrement (controls[k].frequency * inverseRate);
        for (int j = 0; j < 2; ++j)
        {
            const float next = p + inc;
            p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
        }
    }
    phase = p;
    frequency = controls[count - 1].frequency;
    dcwDepth = controls[count - 1].dcwDepth;
    skipSteady (2);
}

// The run's pitches all stay inside the speed limit, far enough that the sums' rounding cannot
// reach it: each increment is then the pitch times the rate's inverse as it is.
inline bool glideStaysInRange (const PdOscillator::GlideRun& g, float inverseRate) noexcept
{
    const float widest = (std::abs (g.from) + static_cast<float> (g.count) * std::abs (g.step)) * inverseRate;
    return widest < 0.99f * PdOscillator::kMaxIncrement;
}

inline bool PdOscillator::skipGlidePairs (const GlideRun& g) noexcept
{
    if (g.count <= 0 || ! dcwEnvelope.isHeld() || ! glideStaysInRange (g, inverseRate))
        return false;
    // skipSteadyPairs with a held envelope: the phase alone moves until the last host sample.
    // A pitch above 0 all along only wraps upwards.
    float f = g.from, p = phase;
    if (g.from > 0.0f && g.from + static_cast<float> (2 * g.count) * g.step > 0.0f && p >= 0.0f)
        for (int k = 0; k < g.count - 1; ++k)
        {
            f += g.step;
            const float inc = f * inverseRate;
            for (int j = 0; j < 2; ++j)
            {
                const float next = p + inc;
                p = next >= 1.0f ? fastmath::wrap (next) : next;
            }
        }
    else
        for (int k = 0; k < g.count - 1; ++k)
        {
            f += g.step;
            const float inc = f * inverseRate;
            for (int j = 0; j < 2; ++j)
            {
                const float next = p + inc;
                p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
            }
        }
    phase = p;
    frequency = g.lands ? g.landing : f + g.step;
    dcwDepth = g.dcwDepth;
    skipSteady (2);
    return true;
}

// Whether a step that reached next wrapped the phase, and where in the step. A wrap either way
// round counts, so a backwards master still syncs its partner.
inline void notePhaseWrap (float next, float increment, bool& wrapped, float& wrapFraction) noexcept
{
    if (next >= 1.0f)
    {
        wrapped = true;
        wrapFraction = std::clamp (1.0f - (next - 1.0f) / increment, 0.0f, 1.0f);
    }
    else if (next < 0.0f)
    {
        wrapped = true;
        wrapFraction = std::clamp (1.0f - next / increment, 0.0f, 1.0f);
    }
    else
    {
        wrapped = false;
        wrapFraction = 0.0f;
    }
}

inline void PdOscillator::advancePhase() noexcept
{
    const float next = phase + increment;
    notePhaseWrap (next, increment, wrapped, wrapFraction);
    phase = wrapped ? fastmath::wrap (next) : next;
}

} // namespace selvane::dsp
