#include "dsp/PdOscillator.h"
#include "dsp/PdOscillatorLanes.h"
#include "dsp/FloatLanes.h"

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#include <array>
#include <cstring>

namespace selvane::dsp
{
void PdOscillator::prepare (double rate) noexcept
{
    sampleRate = rate;
    inverseRate = rate > 0.0 ? static_cast<float> (1.0 / rate) : 0.0f;
    dcwFadeSlope = rate > 0.0 ? static_cast<float> (rate / kDcwLimitHz) : 0.0f;
    dcwEnvelope.setSampleRate (rate);
    fadeLength = static_cast<int> (rate * kRestartFadeSeconds + 0.5);
    if (fadeLength < 2)
        fadeLength = 1;
    reset();
}

void PdOscillator::reset() noexcept
{
    phase = increment = 0.0f;
    wrapped = false;
    wrapFraction = 0.0f;
    fadeRemaining = 0;
    fadePhase = fadeDcw = fadeIncrement = 0.0f;
    fadeLimit = 1.0f;
    lastDcw = lastAmount = 0.0f;
    lastLimit = 1.0f;
    dcwEnvelope.reset();
}

void PdOscillator::restart (float newPhase) noexcept
{
    fadePhase = phase;
    fadeDcw = lastAmount;
    fadeLimit = lastLimit;
    fadeIncrement = increment;
    fadeParams = params;
    fadeRemaining = fadeLength;
    phase = fastmath::wrap (newPhase);
}

void PdOscillator::startAt (float newPhase) noexcept
{
    phase = fastmath::wrap (newPhase);
    fadeRemaining = 0;
    wrapped = false;
    wrapFraction = 0.0f;
}

bool PdOscillator::hasSameStateAs (const PdOscillator& o) const noexcept
{
    const auto sameParams = [] (const PdWaveParams& a, const PdWaveParams& b) {
        return a.wave == b.wave && a.gain == b.gain && a.pulseWidth == b.pulseWidth && a.morph == b.morph;
    };
    const bool sameFade = fadeRemaining == o.fadeRemaining
                          && (fadeRemaining == 0
                              || (fadePhase == o.fadePhase && fadeDcw == o.fadeDcw && fadeLimit == o.fadeLimit
                                  && fadeIncrement == o.fadeIncrement
                                  && sameParams (fadeParams, o.fadeParams)));
    return sameFade && phase == o.phase && increment == o.increment && frequency == o.frequency && dcwDepth == o.dcwDepth
           && sameParams (params, o.params) && dcwEnvelope.hasSameStateAs (o.dcwEnvelope) && syncEnabled == o.syncEnabled
           && wrapped == o.wrapped && wrapFraction == o.wrapFraction && lastDcw == o.lastDcw && lastAmount == o.lastAmount
           && lastLimit == o.lastLimit && sampleRate == o.sampleRate && dcwFadeSlope == o.dcwFadeSlope && fadeLength == o.fadeLength;
}

bool PdOscillator::hasSameStateAsItself() const noexcept { return hasSameStateAs (*this); }

void PdOscillator::copyStateFrom (const PdOscillator& o) noexcept
{
    auto* const ownMaster = master;
    *this = o;
    master = ownMaster;
}

float PdOscillator::evaluateWave (int wave, float p, float dcw, float pw, float waveGain, int bandLimited, float limit) const noexcept
{
    if (wave != 8)
    {
        const float unwarped = p;
        if (pw != 0.5f)
            p = p < pw ? p * 0.5f / pw : (p - pw) * 0.5f / (1.0f - pw) + 0.5f;
        const auto shape = pdWaveShape (wave, dcw, kPdResonanceRatio, limit);
        float v = pdWaveAt (shape, p);
        // The resonant waves' window jumps (respulse) and turns where its cycle ends and at its
        // middle, whatever the warp: each edge smoothed like the pulse's.
        if (pdIsResonant (wave) && bandLimited == 1)
            pdAddEdgeResidual (v, shape, unwarped, std::abs (increment), pw, pw != 0.5f ? 0.5f / pw : 1.0f,
                                 pw != 0.5f ? 0.5f / (1.0f - pw) : 1.0f);
        return v * waveGain;
    }

    const float naive = p < pw ? 1.0f : -1.0f;
    if (bandLimited != 1)
        return naive * waveGain;

    // The naive pulse averages 2 pw - 1; taking that away keeps narrow pulses free of DC.
    // The residual depends on where the edges sit, not on which way the phase runs.
    const float dt = std::abs (increment);
    float q = p - pw;
    if (q < 0.0f)
        q += 1.0f;
    // Each edge is a step of 2, which the step residual (-1 .. 1) spans whole: a factor of 1.
    const float v = naive - (2.0f * pw - 1.0f) + pdStepResidual (p, dt) - pdStepResidual (q, dt);
    // High up the pulse keeps only its lowest harmonics, as the other waves do.
    const float toward = pdTopFade (limit);
    return (toward > 0.0f ? v + (pdPulseTopFormAt (p, pw) - v) * toward : v) * waveGain;
}

float PdOscillator::evaluateMorphed (float p, float dcw, const PdWaveParams& wp, int bandLimited, float limit) const noexcept
{
    const float r = evaluateWave (wp.wave, p, dcw, wp.pulseWidth, wp.gain, bandLimited, limit);
    if (wp.morph <= 0.0f || wp.wave == 8)
        return r;
    const int next = (wp.wave + 1) % kNumPdWaves;
    const float e = evaluateWave (next, p, dcw, wp.pulseWidth, pdWaveRmsGains()[next], bandLimited, limit);
    return r + (e - r) * wp.morph;
}

// evaluateMorphed with the unit's cached wave constants: the same values, fewer divisions. Its
// two waves' code is taken inline: about a fifth fewer instructions a sample than two calls.
SELVANE_FLATTEN float PdOscillator::evaluate (Evaluator& cache, float p, float dcw, float limit, const PdWaveParams& wp, int bandLimited) const noexcept
{
    if (wp.wave == 8)
        return evaluateWave (8, p, dcw, wp.pulseWidth, wp.gain, bandLimited, limit);

    const bool warping = wp.pulseWidth != 0.5f;
    const float warped = warping ? cache.warp.warp (p, wp.pulseWidth) : p;
    const auto& shape = cache.wave.get (wp.wave, dcw, limit);
    float v = pdWaveAt (shape, warped);
    if (pdIsResonant (wp.wave) && bandLimited == 1)
        pdAddEdgeResidual (v, shape, p, std::abs (increment), wp.pulseWidth, warping ? cache.warp.below : 1.0f,
                             warping ? cache.warp.above : 1.0f);
    const float r = v * wp.gain;
    if (wp.morph <= 0.0f)
        return r;
    const int next = wp.wave + 1 < kNumPdWaves ? wp.wave + 1 : 0;
    float e;
    if (next == 8)
        e = evaluateWave (8, p, dcw, wp.pulseWidth, cache.morphGain (8), bandLimited, limit);
    else
    {
        const auto& target = cache.morphTarget.get (next, dcw, limit);
        float t = pdWaveAt (target, warped);
        if (pdIsResonant (next) && bandLimited == 1)
            pdAddEdgeResidual (t, target, p, std::abs (increment), wp.pulseWidth, warping ? cache.warp.below : 1.0f,
                                 warping ? cache.warp.above : 1.0f);
        e = t * cache.morphGain (next);
    }
    return r + (e - r) * wp.morph;
}

// The general step with its wave evaluations and the DCW envelope's step taken inline.
template <bool evaluateOutput>
SELVANE_FLATTEN float PdOscillator::step() noexcept
{
    increment = detail::limitIncrement (frequency * inverseRate);

    bool synced = false;
    float syncStep = 0.0f;
    if (syncEnabled && master != nullptr && master->wrapped)
    {
        const float before = evaluateOutput ? evaluate (running, phase, lastAmount, lastLimit, params, 1) : 0.0f;
        phase = fastmath::wrap ((1.0f - std::clamp (master->wrapFraction, 0.0f, 1.0f)) * increment);
        if constexpr (evaluateOutput)
            syncStep = evaluate (running, phase, lastAmount, lastLimit, params, 1) - before;
        synced = true;
    }

    const float e = std::clamp (dcwEnvelope.getNextSample() * dcwDepth, 0.0f, 1.0f);
    const float limit = limitAt (increment);
    lastDcw = std::min (limit, e);
    lastAmount = e;
    lastLimit = limit;

    float out = 0.0f;
    if constexpr (evaluateOutput)
    {
        out = evaluate (running, phase, e, limit, params, 1);

        // The reset is a step of syncStep; polyBlep's residual spans a step of 2, so it is
        // scaled by half the step. Only the part after the step is corrected: the sample
        // before it has gone out already.
        if (synced && std::abs (syncStep) > 1.0e-9f)
            out += polyBlep (phase, std::abs (increment)) * (0.5f * syncStep);
    }

    if (fadeRemaining > 0)
    {
        if constexpr (evaluateOutput)
        {
            const float old = evaluate (fading, fadePhase, fadeDcw, fadeLimit, fadeParams, 0);
            const float t = 1.0f - static_cast<float> (fadeRemaining) / static_cast<float> (fadeLength);
            const float s = (3.0f - 2.0f * t) * t * t;
            out = (1.0f - s) * old + s * out;
        }
        fadePhase = fastmath::wrap (fadePhase + fadeIncrement);
        --fadeRemaining;
    }

    advancePhase();
    return out;
}

namespace
{
// n steps of advancePhase with `out` taking each wave value before its step: the phase stays in
// a register and the wrap state is worked out once, from the last step, as the last step of
// advancePhase leaves it.
template <typename Value>
inline void runSteadyPhase (float& phase, float increment, bool& wrapped, float& wrapFraction, float* out, int n, Value&& value) noexcept
{
    float p = phase, next = p;
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k)
    {
        out[k] = value (p);
        next = p + increment;
        p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
    }
    phase = p;
    notePhaseWrap (next, increment, wrapped, wrapFraction);
}

// runSteadyPhase's phases alone, each run of them inside one binade of the phase written at once
// (p + j r, ExactRun.h): the same phases with no chain of dependent adds between them. Runs are
// tried only where a binade holds several steps; the last step is taken alone, for its wrap.
inline void steadyPhases (float& phase, float increment, bool& wrapped, float& wrapFraction, float* out, int n) noexcept
{
    if (n <= 0)
        return runSteadyPhase (phase, increment, wrapped, wrapFraction, out, n, [] (float p) { return p; });
    float p = phase;
    int k = 0;
    const int steps = n - 1;
    while (k < steps)
    {
        if (p < 1.0f && p >= 8.0f * increment && increment > 0.0f)
            if (const ExactRun run = exactRun (p, increment, true, steps - k); run.room > 1)
            {
                for (int j = 0; j < run.room; ++j)
                    out[k + j] = p + static_cast<float> (j) * run.step;
                p += static_cast<float> (run.room) * run.step;
                k += run.room;
                continue;
            }
        out[k++] = p;
        const float next = p + increment;
        p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
    }
    out[k] = p;
    const float next = p + increment;
    phase = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
    notePhaseWrap (next, increment, wrapped, wrapFraction);
}

// The plain wave `Wave` with its index known, so the wave's switch folds away.
template <int Wave>
inline float plainWaveAt (PdWaveShape shape, float p) noexcept
{
    shape.wave = Wave;
    return pdWavePlainAt (shape, p);
}
} // namespace

float PdOscillator::steadyEdges (const PdWaveShape& shape, float v) noexcept
{
    // pdAddEdgeResidual (v, shape, phase, dt), unwarped.
    const float dt = std::abs (increment);
    const float reach = kEdgeReach * dt;
    const bool nearStart = phase < reach || phase > 1.0f - reach, nearHalf = std::abs (phase - 0.5f) < reach;
    if (nearStart || nearHalf)
    {
        if (shape.wave != edgesShape.wave || shape.a != edgesShape.a || shape.toward != edgesShape.toward)
        {
            edgesShape = shape;
            edges = PdEdges::of (shape);
        }
        return v + pdEdgeResidualNear (edges, shape, phase, dt, 0.5f, 1.0f, 1.0f, nearStart, nearHalf);
    }
    edgeFreeSpan = PdEdgeFreeSpan::around (phase, dt);
    return v;
}

template <typename StepOf>
void PdOscillator::redoEdges (const PdWaveShape& shape, float gain, const float* phases, float* out, int n, float widest, StepOf dtOf) noexcept
{
    // Four phases at a time against the widest step's reach; the few near an edge one by one.
    const float reach = kEdgeReach * widest;
    const FloatLanes near = floatLanes (reach), far = floatLanes (1.0f - reach), half = floatLanes (0.5f);
    const auto redo = [&] (int k) {
        const float p = phases[k];
        float v = pdWaveAt (shape, p);
        pdAddEdgeResidual (v, shape, p, dtOf (k));
        out[k] = v * gain;
    };
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        FloatLanes p;
        std::memcpy (&p, phases + k, sizeof p);
        const FloatLanes h = p - half;
        const IntLanes close = (p < near) | (p > far) | ((h < near) & (h > -near));
#if defined(__SSE2__)
        const int mask = _mm_movemask_ps (reinterpret_cast<__m128> (close));
#else
        const int mask = (close[0] != 0 ? 1 : 0) | (close[1] != 0 ? 2 : 0) | (close[2] != 0 ? 4 : 0) | (close[3] != 0 ? 8 : 0);
#endif
        if (mask != 0)
            for (int j = 0; j < 4; ++j)
                if ((mask & (1 << j)) != 0)
                    redo (k + j);
    }
    for (; k < n; ++k)
    {
        const float p = phases[k];
        if (p < reach || p > 1.0f - reach || std::abs (p - 0.5f) < reach)
            redo (k);
    }
}

void PdOscillator::renderSteadyLoop (const PdWaveShape& shape, float gain, float* out, int n) noexcept
{
    const PdWaveShape s = shape;
    if (pdIsResonant (s.wave))
    {
        // The phases first, the wave at them, then the samples near the edges again.
        constexpr int kStretch = 64;
        std::array<float, kStretch> phases;
        const float dt = std::abs (increment);
        for (int done = 0; done < n; done += kStretch)
        {
            const int m = std::min (kStretch, n - done);
            steadyPhases (phase, increment, wrapped, wrapFraction, phases.data(), m);
            waveAtPhases (s, gain, phases.data(), out + done, m);
            redoEdges (s, gain, phases.data(), out + done, m, dt, [dt] (int) { return dt; });
        }
        return;
    }
    const auto run = [&] (auto value) { runSteadyPhase (phase, increment, wrapped, wrapFraction, out, n, value); };
    if (s.toward > 0.0f)
    {
        run ([s, gain] (float p) { return pdWaveAt (s, p) * gain; });
        return;
    }
    // Below the top of the range: the plain wave, with no question per sample. The phases first,
    // one after another, then the wave four phases at a time.
    if (s.wave >= 0 && s.wave < kNumPdWaves && s.wave != 8)
    {
        constexpr int kStretch = 64;
        std::array<float, kStretch> phases;
        for (int done = 0; done < n; done += kStretch)
        {
            const int m = std::min (kStretch, n - done);
            steadyPhases (phase, increment, wrapped, wrapFraction, phases.data(), m);
            plainWaveLanes (s, gain, phases.data(), out + done, m);
        }
        return;
    }
    if (s.wave == 8)
        run ([s, gain] (float p) { return plainWaveAt<8> (s, p) * gain; });
    else
        run ([s, gain] (float p) { return pdWavePlainAt (s, p) * gain; });
}

void PdOscillator::mixFade (float* out, int n) noexcept
{
    const PdWaveShape shape = fading.wave.get (fadeParams.wave, fadeDcw, fadeLimit);
    const float gain = fadeParams.gain;
    for (int k = 0, m = std::min (n, fadeRemaining); k < m; ++k)
    {
        const float old = pdWaveAt (shape, fadePhase) * gain;
        const float t = 1.0f - static_cast<float> (fadeRemaining) / static_cast<float> (fadeLength);
        const float s = (3.0f - 2.0f * t) * t * t;
        out[k] = (1.0f - s) * old + s * out[k];
        fadePhase = fastmath::wrap (fadePhase + fadeIncrement);
        --fadeRemaining;
    }
}

void PdOscillator::waveAtPhases (const PdWaveShape& shape, float gain, const float* phases, float* out, int n) noexcept
{
    const PdWaveShape s = shape;
    if (s.toward > 0.0f)
        for (int k = 0; k < n; ++k)
            out[k] = pdWaveAt (s, phases[k]) * gain;
    else if (s.wave >= 0 && s.wave < kNumPdWaves && s.wave != 8)
        plainWaveLanes (s, gain, phases, out, n);
    else if (s.wave == 8)
        for (int k = 0; k < n; ++k)
            out[k] = plainWaveAt<8> (s, phases[k]) * gain;
    else
        for (int k = 0; k < n; ++k)
            out[k] = pdWavePlainAt (s, phases[k]) * gain;
}

void PdOscillator::renderSteadyPairs (float* out, const SteadyControls* controls, int count) noexcept
{
    if (count <= 0)
        return;
    // The phases first, one after another in a register, each pair at its own increment; then
    // the wave over each run of pairs whose shape is made of the same, four phases at a time.
    // Only the last step's wrap is left behind, as renderSteady (2) leaves it.
    constexpr int kPairs = 64;
    std::array<float, kPairs> increments, levels, amounts, limits, dcwKeys, limitKeys;
    std::array<float, 2 * kPairs> phases;
    const int wave = params.wave;
    const float gain = params.gain;
    // A held envelope gives its value and stays; one on the move takes its two steps a pair.
    const bool held = dcwEnvelope.isHeld();
    const float heldValue = held ? dcwEnvelope.advance (2) : 0.0f;
    float p = phase, next = p;
    int last = 0;
    for (int done = 0; done < count; done += kPairs)
    {
        const int pairs = std::min (kPairs, count - done);
        const auto size = static_cast<size_t> (pairs);
        const SteadyControls* const c = controls + done;
        float* const into = out + 2 * done;
        last = pairs - 1;
        float widest = 0.0f;
        bool oneDepth = true;
        for (size_t k = 0; k < size; ++k)
        {
            const float inc = detail::limitIncrement (c[k].frequency * inverseRate);
            increments[k] = inc;
            widest = std::max (widest, std::abs (inc));
            oneDepth = oneDepth & (c[k].dcwDepth == c[0].dcwDepth);
            for (size_t j = 0; j < 2; ++j)
            {
                phases[2 * k + j] = p;
                next = p + inc;
                p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
            }
        }
        if (held)
            std::fill_n (levels.begin(), size, heldValue);
        else
            for (size_t k = 0; k < size; ++k)
                levels[k] = dcwEnvelope.advance (2);
        // A glide mostly moves nothing the shape is made of: at one DCW, the limit falls as the
        // pitch rises, and while the fastest pair's limit stays at or above the DCW (and, but for
        // sinepulse, out of the top's fade) every pair's shape is the first one's.
        if (held && oneDepth)
        {
            const float e = std::clamp (heldValue * c[0].dcwDepth, 0.0f, 1.0f);
            const float lowest = limitAt (widest);
            if (lowest >= e && (wave == 3 || lowest >= kPdTopFadeLimit))
            {
                const auto& shape = running.wave.get (wave, e, limitAt (increments[0]));
                waveAtPhases (shape, gain, phases.data(), into, 2 * pairs);
                if (pdIsResonant (wave))
                    redoEdges (shape, gain, phases.data(), into, 2 * pairs, widest,
                               [&increments] (int j) { return std::abs (increments[static_cast<size_t> (j / 2)]); });
                continue;
            }
        }
        for (size_t k = 0; k < size; ++k)
        {
            const float e = std::clamp (levels[k] * c[k].dcwDepth, 0.0f, 1.0f);
            const float limit = limitAt (increments[k]);
            amounts[k] = e;
            limits[k] = limit;
            ShapeCache::keysOf (wave, e, limit, dcwKeys[k], limitKeys[k]);
        }
        for (int k = 1, runStart = 0; k <= pairs; ++k)
        {
            const auto r = static_cast<size_t> (runStart);
            if (k < pairs && dcwKeys[static_cast<size_t> (k)] == dcwKeys[r] && limitKeys[static_cast<size_t> (k)] == limitKeys[r])
                continue;
            const auto& shape = running.wave.get (wave, amounts[r], limits[r]);
            waveAtPhases (shape, gain, phases.data() + 2 * runStart, into + 2 * runStart, 2 * (k - runStart));
            if (pdIsResonant (wave))
                redoEdges (shape, gain, phases.data() + 2 * runStart, into + 2 * runStart, 2 * (k - runStart), widest,
                           [&increments, runStart] (int j) { return std::abs (increments[static_cast<size_t> (runStart + j / 2)]); });
            runStart = k;
        }
    }
    const auto l = static_cast<size_t> (last);
    frequency = controls[count - 1].frequency;
    dcwDepth = controls[count - 1].dcwDepth;
    increment = increments[l];
    lastAmount = std::clamp (levels[l] * dcwDepth, 0.0f, 1.0f);
    lastLimit = limitAt (increment);
    lastDcw = std::min (lastLimit, lastAmount);
    phase = p;
    notePhaseWrap (next, increment, wrapped, wrapFraction);
}

void PdOscillator::controlsOf (const GlideRun& g, SteadyControls* controls) noexcept
{
    float f = g.from;
    for (int k = 0; k < g.count - 1; ++k)
    {
        f += g.step;
        controls[k] = { f, g.dcwDepth };
    }
    if (g.count > 0)
        controls[g.count - 1] = { g.lands ? g.landing : f + g.step, g.dcwDepth };
}

bool PdOscillator::renderGlidePairs (float* out, const GlideRun& g) noexcept
{
    const int count = g.count;
    constexpr int kPairs = 64;
    if (count <= 0 || count > kPairs || ! dcwEnvelope.isHeld() || g.dcwDepth != g.dcwDepth || ! glideStaysInRange (g, inverseRate))
        return false;
    // renderSteadyPairs' phases with the pitch summed as it goes; the last pair's pitch may
    // land apart from the sums, so it may still meet the limit.
    std::array<float, 2 * kPairs> phases;
    std::array<float, kPairs> increments; // for the resonant waves' edges
    float f = g.from, p = phase;
    // One pair's two phases at one increment, wrapped as the unit wraps; gives the second sum
    // before its wrap.
    const auto stepPair = [&phases, &p] (int k, float inc) noexcept {
        const auto h = static_cast<size_t> (2 * k);
        phases[h] = p;
        float next = p + inc;
        p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
        phases[h + 1] = p;
        next = p + inc;
        p = next >= 1.0f || next < 0.0f ? fastmath::wrap (next) : next;
        return next;
    };
    for (int k = 0; k < count - 1; ++k)
    {
        f += g.step;
        increments[static_cast<size_t> (k)] = f * inverseRate;
        stepPair (k, increments[static_cast<size_t> (k)]);
    }
    const float lastFrequency = g.lands ? g.landing : f + g.step;
    const float lastIncrement = detail::limitIncrement (lastFrequency * inverseRate);
    // The summed pitches run one way, so the fastest pair is the first, the last summed or the last.
    const float firstIncrement = count > 1 ? (g.from + g.step) * inverseRate : lastIncrement;
    const float widest = std::max ({ std::abs (firstIncrement), std::abs (f * inverseRate), std::abs (lastIncrement) });
    const int wave = params.wave;
    const float heldValue = dcwEnvelope.advance (2);
    const float e = std::clamp (heldValue * g.dcwDepth, 0.0f, 1.0f);
    const float lowest = limitAt (count > 1 ? widest : std::abs (lastIncrement));
    if (! (lowest >= e && (wave == 3 || lowest >= kPdTopFadeLimit)))
        return false;
    const float next = stepPair (count - 1, lastIncrement);
    increments[static_cast<size_t> (count - 1)] = lastIncrement;
    const auto& shape = running.wave.get (wave, e, limitAt (firstIncrement));
    waveAtPhases (shape, params.gain, phases.data(), out, 2 * count);
    if (pdIsResonant (wave))
        redoEdges (shape, params.gain, phases.data(), out, 2 * count, widest,
                   [&increments] (int j) { return std::abs (increments[static_cast<size_t> (j / 2)]); });
    frequency = lastFrequency;
    dcwDepth = g.dcwDepth;
    increment = lastIncrement;
    lastAmount = e;
    lastLimit = limitAt (increment);
    lastDcw = std::min (lastLimit, lastAmount);
    phase = p;
    notePhaseWrap (next, increment, wrapped, wrapFraction);
    return true;
}

template float PdOscillator::step<true>() noexcept;
template float PdOscillator::step<false>() noexcept;
} // namespace selvane::dsp
