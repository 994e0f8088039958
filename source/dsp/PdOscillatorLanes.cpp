#include "dsp/PdOscillatorLanes.h"
#include "dsp/CompilerHints.h"
#include "dsp/FastMath.h"

#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace selvane::dsp
{
namespace
{
// Each helper below is its scalar namesake in every lane, operation for operation: std::min (a, b)
// is b < a ? b : a, std::max (a, b) is a < b ? b : a, std::clamp (v, lo, hi) is
// v < lo ? lo : hi < v ? hi : v.
inline FloatLanes minLanes (FloatLanes a, FloatLanes b) noexcept { return b < a ? b : a; }

inline bool anyLane (IntLanes m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps (reinterpret_cast<__m128> (m)) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

// fastmath::floor(): values from 2^23 up (and NaN) pass unchanged.
inline FloatLanes floorFast (FloatLanes x) noexcept
{
    const IntLanes whole = ~(absLanes (x) < floatLanes (8388608.0f));
    const FloatLanes truncated = __builtin_convertvector (__builtin_convertvector (x, IntLanes), FloatLanes);
    const FloatLanes floored = truncated > x ? truncated - 1.0f : truncated;
    return whole ? x : floored;
}

// fastmath::wrap().
inline FloatLanes wrapLanes (FloatLanes x) noexcept
{
    const FloatLanes w = x - floorFast (x);
    return w < 1.0f ? w : floatLanes (0.0f);
}

// fastmath::detail::readCycleTable(): the index math in lanes; each lane's two neighbouring
// points come in one 8-byte load, and the four pairs are dealt into the lanes.
inline FloatLanes readCycleTable (FloatLanes x, int quarters) noexcept
{
    using PointPair = float __attribute__ ((vector_size (8)));
    constexpr int size = fastmath::kCycleTableSize;
    const FloatLanes t = x * static_cast<float> (size);
    const IntLanes whole = __builtin_convertvector (t, IntLanes);
    const FloatLanes fraction = t - __builtin_convertvector (whole, FloatLanes);
    const IntLanes index = (whole + quarters * (size / 4)) & (size - 1);
    const float* table = fastmath::cycleSineTable.data();
    std::array<PointPair, 4> pairs;
    for (int l = 0; l < 4; ++l)
        std::memcpy (&pairs[static_cast<size_t> (l)], table + index[l], sizeof (PointPair));
    const FloatLanes low = __builtin_shufflevector (pairs[0], pairs[1], 0, 2, 1, 3);  // v0 v0 v1 v1 of lanes 0, 1
    const FloatLanes high = __builtin_shufflevector (pairs[2], pairs[3], 0, 2, 1, 3); // the same of lanes 2, 3
    const FloatLanes v0 = __builtin_shufflevector (low, high, 0, 1, 4, 5);
    const FloatLanes v1 = __builtin_shufflevector (low, high, 2, 3, 6, 7);
    return v0 + (v1 - v0) * fraction;
}
inline FloatLanes tableCos (FloatLanes x) noexcept { return readCycleTable (x, 1); }
inline FloatLanes tableSin (FloatLanes x) noexcept { return readCycleTable (x, 0); }

inline FloatLanes sqrtLanes (FloatLanes x) noexcept
{
#if defined(__SSE2__)
    return reinterpret_cast<FloatLanes> (_mm_sqrt_ps (reinterpret_cast<__m128> (x)));
#else
    return FloatLanes { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
}

// pdWaveShape() for one wave over the lanes' DCW. A unit's DCW is the smaller of two values
// clamped to 0..1 (NaN never wins that comparison), so the function's clamps of the DCW, and of
// what can only come out inside their bounds from there, would change nothing: they are left out.
struct LaneShape
{
    FloatLanes a, b;
};

inline LaneShape laneShape (int wave, FloatLanes d) noexcept
{
    const FloatLanes zero = floatLanes (0.0f);
    const auto sawLike = [] (FloatLanes w) { // w <= 0.5 already
        const FloatLanes low = floatLanes (0.01f);
        w = w < low ? low : w;
        return LaneShape { (0.5f - w) / (1.0f - w), (0.5f - w) / w };
    };
    switch (wave)
    {
        case 0: return sawLike (0.5f - 0.5f * d);
        case 1:
        {
            const FloatLanes v = minLanes (sqrtLanes (sqrtLanes (d)), floatLanes (0.999f));
            return { v / (1.0f - v), zero };
        }
        case 2:
        {
            const FloatLanes v = minLanes (d, floatLanes (0.99f));
            return { v / (1.0f - v), zero };
        }
        case 3: return sawLike (0.5f - 0.49f * d);
        case 4:
        {
            FloatLanes w = 0.5f - 0.5f * d;
            w = w < 0.01f ? floatLanes (0.01f) : w;
            return { 0.5f / w, zero };
        }
        case 5:
        case 6:
        case 7:
        case 9: return { 1.0f + (kPdResonanceRatio - 1.0f) * d, zero }; // at least 1 already
        default: return { zero, zero };
    }
}

// pdWaveAt() for one wave other than 8 at the lanes' phases.
inline FloatLanes laneWaveAt (int wave, const LaneShape& s, FloatLanes p) noexcept
{
    const FloatLanes q = 1.0f - p;
    const IntLanes firstHalf = p < 0.5f;
    switch (wave)
    {
        case 0: return tableCos (p + minLanes (s.a * q, s.b * p));
        case 1:
        {
            FloatLanes t = 2.0f * p + 1.0f;
            t -= floorFast (t);
            FloatLanes u = t - minLanes (s.a * (1.0f - t), t);
            u = p >= 0.5f ? u + 1.0f : u;
            return tableCos (0.5f * u);
        }
        case 2: return tableCos (p - minLanes (s.a * q, p));
        case 3: return tableCos (2.0f * (p + minLanes (s.a * q, s.b * p)));
        case 4: return tableCos (firstHalf ? p : minLanes ((p - 0.5f) * s.a + 0.5f, floatLanes (1.0f)));
        case 5: return 1.0f - (0.5f - 0.5f * tableCos (s.a * p)) * 2.0f * q;
        case 6:
        {
            const FloatLanes tri = firstHalf ? 2.0f * p : 2.0f - 2.0f * p;
            return tri * (0.5f * tableCos (s.a * p) + 0.5f) * 2.0f - 1.0f;
        }
        case 7: return tableSin (s.a * p) * minLanes (2.0f * q, floatLanes (1.0f));
        case 9: return tableCos (s.a * p) * (firstHalf ? 1.0f - 2.0f * p : 2.0f * (p - 0.5f));
        default: return floatLanes (0.0f);
    }
}

// polyBlep().
inline FloatLanes polyBlepLanes (FloatLanes t, FloatLanes dt) noexcept
{
    const FloatLanes x = t / dt;
    const FloatLanes rising = x + x - x * x - 1.0f;
    const FloatLanes y = (t - 1.0f) / dt;
    const FloatLanes falling = y * y + y + y + 1.0f;
    const FloatLanes zero = floatLanes (0.0f);
    const FloatLanes r = t < dt ? rising : (t > 1.0f - dt ? falling : zero);
    return dt <= zero ? zero : r;
}

// The band-limited pulse (PdOscillator::evaluateWave for wave 8) before its gain.
inline FloatLanes pwmLanes (FloatLanes p, FloatLanes pw, FloatLanes dt) noexcept
{
    const FloatLanes naive = p < pw ? floatLanes (1.0f) : floatLanes (-1.0f);
    FloatLanes q = p - pw;
    q = q < 0.0f ? q + 1.0f : q;
    return naive - (2.0f * pw - 1.0f) + polyBlepLanes (p, dt) - polyBlepLanes (q, dt);
}

// detail::limitIncrement().
inline FloatLanes limitIncrementLanes (FloatLanes inc) noexcept
{
    const FloatLanes top = floatLanes (PdOscillator::kMaxIncrement), bottom = floatLanes (-PdOscillator::kMaxIncrement);
    return inc > top ? top : (inc < bottom ? bottom : (inc == inc ? inc : floatLanes (0.0f)));
}

// Lanes 0 and 1 against 2 and 3: each unit's sync master.
inline FloatLanes partners (FloatLanes x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1); }
inline IntLanes partners (IntLanes x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1); }
} // namespace

bool PdOscillatorLanes::canRun (const Units& units) noexcept
{
    for (size_t u = 0; u < units.size(); ++u)
        if (units[u].fadeRemaining > 0 || units[u].master != &units[u ^ 2])
            return false;
    return true;
}

void PdOscillatorLanes::WaveSet::add (int wave, int lane) noexcept
{
    int k = 0;
    while (k < count && waves[static_cast<size_t> (k)] != wave)
        ++k;
    if (k == count)
    {
        waves[static_cast<size_t> (k)] = wave;
        masks[static_cast<size_t> (k)] = IntLanes {};
        ++count;
    }
    masks[static_cast<size_t> (k)][lane] = -1;
}

void PdOscillatorLanes::load (const Units& units) noexcept
{
    mainWaves = {};
    morphTargets = {};
    const float* rmsGains = pdWaveRmsGains();
    for (int l = 0; l < 4; ++l)
    {
        const auto& u = units[static_cast<size_t> (l)];
        phase[l] = u.phase;
        increment[l] = u.increment;
        wrapFraction[l] = u.wrapFraction;
        lastDcw[l] = u.lastDcw;
        wrapped[l] = u.wrapped ? -1 : 0;
        inverseRate[l] = u.inverseRate;
        gain[l] = u.params.gain;
        syncEnabled[l] = u.syncEnabled ? -1 : 0;
        const int wave = u.params.wave;
        playsPwm[l] = wave == 8 ? -1 : 0;
        mainWaves.add (wave, l);
        // Wave 8 never morphs; the others morph toward the next, 9 toward 0.
        const int next = wave + 1 < kNumPdWaves ? wave + 1 : 0;
        if (wave != 8)
            morphTargets.add (next, l);
        morphGain[l] = rmsGains[next];
    }
    syncFirst = syncEnabled & IntLanes { -1, -1, 0, 0 };
    syncSecond = syncEnabled & IntLanes { 0, 0, -1, -1 };
    for (size_t u = 0; u < units.size(); ++u)
        envelopes[u] = units[u].dcwEnvelope;
    twinEnvelopes01 = envelopes[1].hasSameStateAs (envelopes[0]);
    twinEnvelopes23 = envelopes[3].hasSameStateAs (envelopes[2]);
    readControls (units);
}

void PdOscillatorLanes::readControls (const Units& units) noexcept
{
    for (int l = 0; l < 4; ++l)
    {
        const auto& u = units[static_cast<size_t> (l)];
        frequency[l] = u.frequency;
        dcwDepth[l] = u.dcwDepth;
        pulseWidth[l] = u.params.pulseWidth;
        morph[l] = u.params.morph;
    }
    warping = pulseWidth != 0.5f;
    anyWarp = anyLane (warping);
    if (anyWarp)
    {
        warpBelow = 0.5f / pulseWidth;
        warpAbove = 0.5f / (1.0f - pulseWidth);
    }
}

void PdOscillatorLanes::store (Units& units) const noexcept
{
    for (int l = 0; l < 4; ++l)
    {
        auto& u = units[static_cast<size_t> (l)];
        u.phase = phase[l];
        u.increment = increment[l];
        u.wrapFraction = wrapFraction[l];
        u.lastDcw = lastDcw[l];
        u.wrapped = wrapped[l] != 0;
    }
    units[0].dcwEnvelope = envelopes[0];
    units[1].dcwEnvelope = twinEnvelopes01 ? envelopes[0] : envelopes[1];
    units[2].dcwEnvelope = envelopes[2];
    units[3].dcwEnvelope = twinEnvelopes23 ? envelopes[2] : envelopes[3];
}

// One set of waves, each wave's formula run once over all lanes and kept where it plays.
FloatLanes PdOscillatorLanes::waveSetValues (const WaveSet& set, FloatLanes p, FloatLanes warped, FloatLanes dcw, FloatLanes dt) const noexcept
{
    FloatLanes r {};
    for (int k = 0; k < set.count; ++k)
    {
        const int wave = set.waves[static_cast<size_t> (k)];
        // The pulse takes its width itself, from the phase as it runs.
        const FloatLanes v = wave == 8 ? pwmLanes (p, pulseWidth, dt) : laneWaveAt (wave, laneShape (wave, dcw), warped);
        r = set.count == 1 ? v : (set.masks[static_cast<size_t> (k)] ? v : r);
    }
    return r;
}

// PdOscillator::evaluate() in every lane.
FloatLanes PdOscillatorLanes::evaluate (FloatLanes p, FloatLanes dcw, FloatLanes dt, IntLanes morphing) const noexcept
{
    FloatLanes warped = p;
    if (anyWarp)
        warped = warping ? (p < pulseWidth ? p * warpBelow : (p - pulseWidth) * warpAbove + 0.5f) : p;
    const FloatLanes r = waveSetValues (mainWaves, p, warped, dcw, dt) * gain;
    if (! anyLane (morphing))
        return r;
    const FloatLanes e = waveSetValues (morphTargets, p, warped, dcw, dt) * morphGain;
    return morphing ? r + (e - r) * morph : r;
}

// PdOscillator::step() in every lane, the units' order kept for the sync.
SELVANE_FLATTEN FloatLanes PdOscillatorLanes::step (IntLanes heard) noexcept
{
    const FloatLanes zero = floatLanes (0.0f), one = floatLanes (1.0f);
    increment = limitIncrementLanes (frequency * inverseRate);
    const FloatLanes dt = absLanes (increment);
    const IntLanes morphing = ~(morph <= zero) & ~playsPwm;

    // The reset phase after a master's wrap, from where in the sample it wrapped.
    const auto syncPhase = [this] (FloatLanes masterFraction) {
        return wrapLanes ((1.0f - clampLanes (masterFraction, 0.0f, 1.0f)) * increment);
    };
    // advancePhase(): a wrap either way round, and where in the sample it fell. Without a wrap
    // (most samples) the fraction is 0 and the phase the sum.
    const auto wrapsOf = [zero, one] (FloatLanes next, IntLanes& up, IntLanes& down) {
        up = next >= one;
        down = ~up & (next < zero);
        return up | down;
    };
    const auto wrapFractionOf = [this, zero] (FloatLanes next, IntLanes up, IntLanes down) {
        return up ? clampLanes (1.0f - (next - 1.0f) / increment, 0.0f, 1.0f)
                  : (down ? clampLanes (1.0f - next / increment, 0.0f, 1.0f) : zero);
    };

    // Units 0 and 1 hear their masters' last wrap; 2 and 3 the wrap 0 and 1 are about to make.
    const FloatLanes before = phase;
    const IntLanes syncedFirst = syncFirst & partners (wrapped);
    if (anyLane (syncedFirst))
        phase = syncedFirst ? syncPhase (partners (wrapFraction)) : phase;
    IntLanes synced = syncedFirst;
    if (anyLane (syncSecond))
    {
        const FloatLanes next = phase + increment;
        IntLanes up, down;
        const IntLanes syncedSecond = syncSecond & partners (wrapsOf (next, up, down));
        if (anyLane (syncedSecond))
        {
            phase = syncedSecond ? syncPhase (partners (wrapFractionOf (next, up, down))) : phase;
            synced |= syncedSecond;
        }
    }
    FloatLanes syncStep = zero;
    const bool anySynced = anyLane (synced & heard);
    if (anySynced)
        syncStep = evaluate (phase, lastDcw, dt, morphing) - evaluate (before, lastDcw, dt, morphing);

    const float e0 = envelopes[0].getNextSample();
    const float e1 = twinEnvelopes01 ? e0 : envelopes[1].getNextSample();
    const float e2 = envelopes[2].getNextSample();
    const float e3 = twinEnvelopes23 ? e2 : envelopes[3].getNextSample();
    const FloatLanes e = clampLanes (FloatLanes { e0, e1, e2, e3 } * dcwDepth, 0.0f, 1.0f);
    const FloatLanes limit = clampLanes (1.0f - PdOscillator::kDcwFadeSlope * dt, 0.0f, 1.0f);
    lastDcw = minLanes (limit, e);

    FloatLanes out = zero;
    if (anyLane (heard))
    {
        out = evaluate (phase, lastDcw, dt, morphing);
        // The reset is a step of syncStep; only the part after it is corrected (see PdOscillator::step).
        if (anySynced)
        {
            const IntLanes stepped = synced & (absLanes (syncStep) > 1.0e-9f);
            out = stepped ? out + polyBlepLanes (phase, dt) * (0.5f * syncStep) : out;
        }
        out = heard ? out : zero;
    }

    const FloatLanes next = phase + increment;
    IntLanes up, down;
    wrapped = wrapsOf (next, up, down);
    if (anyLane (wrapped))
    {
        wrapFraction = wrapFractionOf (next, up, down);
        phase = wrapped ? wrapLanes (next) : next;
    }
    else
    {
        wrapFraction = zero;
        phase = next;
    }
    return out;
}
} // namespace selvane::dsp
