#include "dsp/PdOscillatorLanes.h"
#include "dsp/CompilerHints.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
    #include <emmintrin.h>
    #include <xmmintrin.h>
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
inline FloatLanes floorFast (FloatLanes x, const LaneConstants& k) noexcept
{
    const IntLanes whole = ~(absLanes (x) < k.allWhole);
    const FloatLanes truncated = __builtin_convertvector (__builtin_convertvector (x, IntLanes), FloatLanes);
    const FloatLanes floored = truncated > x ? truncated - k.one : truncated;
    return whole ? x : floored;
}

// fastmath::wrap().
inline FloatLanes wrapLanes (FloatLanes x, const LaneConstants& k) noexcept
{
    const FloatLanes w = x - floorFast (x, k);
    return w < k.one ? w : FloatLanes {};
}

// Lanes 0 and 1 of a, 2 and 3 of b: a plain blend by shuffle, one instruction where a select
// by mask takes three.
inline FloatLanes firstPairOf (FloatLanes a, FloatLanes b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 6, 7); }

// fastmath::detail::readCycleTable(): the index math in lanes; each lane's two neighbouring
// points come in one 8-byte load, and the four pairs are dealt into the lanes. Lanes 0 and 1
// are read only with `firstPair`, 2 and 3 only with `secondPair`; the others come from `known`.
template <bool firstPair = true, bool secondPair = true>
inline FloatLanes readCycleTable (FloatLanes x, IntLanes quarters, const LaneConstants& k, FloatLanes known = FloatLanes {}) noexcept
{
    if constexpr (! firstPair && ! secondPair)
        return known;
    const FloatLanes t = x * k.tableSize;
    const IntLanes whole = __builtin_convertvector (t, IntLanes);
    const FloatLanes fraction = t - __builtin_convertvector (whole, FloatLanes);
    const IntLanes index = (whole + quarters) & k.tableMask;
    const float* table = fastmath::cycleSineTable.data();
#if defined(__SSE2__)
    // Each pair loads straight into its half of a register: fewer moves and shuffles than
    // dealing four 8-byte pairs into the lanes.
    alignas (16) std::array<std::int32_t, 4> at;
    std::memcpy (at.data(), &index, sizeof (index));
    const auto pairAt = [table, &at] (size_t l) { return reinterpret_cast<const __m64*> (table + static_cast<std::uint32_t> (at[l])); };
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps(); // v0 v1 of lane 0, then of lane 1; the same of lanes 2, 3
    if constexpr (firstPair)
        low = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pairAt (0)))), pairAt (1));
    if constexpr (secondPair)
        high = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pairAt (2)))), pairAt (3));
    const auto v0 = reinterpret_cast<FloatLanes> (_mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
    const auto v1 = reinterpret_cast<FloatLanes> (_mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
#else
    using PointPair = float __attribute__ ((vector_size (8)));
    std::array<PointPair, 4> pairs {};
    for (int l = firstPair ? 0 : 2; l < (secondPair ? 4 : 2); ++l)
        std::memcpy (&pairs[static_cast<size_t> (l)], table + static_cast<std::uint32_t> (index[l]), sizeof (PointPair));
    const FloatLanes low = __builtin_shufflevector (pairs[0], pairs[1], 0, 2, 1, 3);  // v0 v0 v1 v1 of lanes 0, 1
    const FloatLanes high = __builtin_shufflevector (pairs[2], pairs[3], 0, 2, 1, 3); // the same of lanes 2, 3
    const FloatLanes v0 = __builtin_shufflevector (low, high, 0, 1, 4, 5);
    const FloatLanes v1 = __builtin_shufflevector (low, high, 2, 3, 6, 7);
#endif
    const FloatLanes v = v0 + (v1 - v0) * fraction;
    if constexpr (! secondPair)
        return firstPairOf (v, known);
    else if constexpr (! firstPair)
        return firstPairOf (known, v);
    else
        return v;
}
inline FloatLanes tableCos (FloatLanes x, const LaneConstants& k) noexcept { return readCycleTable (x, k.quarterCycle, k); }
inline FloatLanes tableSin (FloatLanes x, const LaneConstants& k) noexcept { return readCycleTable (x, IntLanes {}, k); }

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
using LaneShape = PdOscillatorLanes::LaneShape;
using PairShape = PdOscillatorLanes::PairShape;

// std::clamp (x, 0.0f, 1.0f).
inline FloatLanes clampUnit (FloatLanes x, const LaneConstants& k) noexcept
{
    const FloatLanes zero {};
    x = x < zero ? zero : x;
    return k.one < x ? k.one : x;
}

// pdTopFade().
inline FloatLanes topFadeLanes (FloatLanes limit, const LaneConstants& k) noexcept
{
    return clampUnit (k.one - limit * k.topFadeSlope, k);
}

// `d` is the DCW the limit leaves, the smaller of the DCW amount `e` and the high-note limit,
// each within 0..1. Without `top` every lane's limit is at least sinepulse's floor: no wave
// moves toward its top form, and sinepulse takes d as it is.
template <bool top>
inline LaneShape laneShape (int wave, FloatLanes d, FloatLanes e, FloatLanes limit, const LaneConstants& k) noexcept
{
    const auto sawLike = [&k] (FloatLanes w) { // w <= 0.5 already
        w = w < k.narrowest ? k.narrowest : w;
        return LaneShape { (k.half - w) / (k.one - w), (k.half - w) / w, FloatLanes {} };
    };
    switch (wave)
    {
        case 0: return sawLike (k.half - k.half * d);
        case 1:
        {
            const FloatLanes v = minLanes (sqrtLanes (sqrtLanes (d)), floatLanes (0.999f));
            return { v / (k.one - v), FloatLanes {}, FloatLanes {} };
        }
        case 2:
        {
            const FloatLanes v = minLanes (d, floatLanes (0.99f));
            return { v / (k.one - v), FloatLanes {}, FloatLanes {} };
        }
        case 3:
        {
            if constexpr (! top)
                return sawLike (k.half - k.sineSawSpan * d);
            const FloatLanes c = minLanes (e, k.sinePulseFloor);
            LaneShape shape = sawLike (k.half - k.sineSawSpan * minLanes (e, limit < c ? c : limit));
            const FloatLanes zero {};
            const FloatLanes below = c > zero ? (c - limit) / c : zero; // a lane at 0 divides by 0, and is not taken
            shape.toward = clampUnit (c < k.sinePulseFloor ? below : (c - limit) * k.sinePulseFadeSlope, k);
            return shape;
        }
        case 4:
        {
            FloatLanes w = k.half - k.half * d;
            w = w < k.narrowest ? k.narrowest : w;
            return { k.half / w, FloatLanes {}, FloatLanes {} };
        }
        case 6:
            if constexpr (top) // kResTriangleFloor
                return { k.one + k.resonanceSpan * minLanes (e, limit < k.resTriangleFloor ? k.resTriangleFloor : limit), FloatLanes {},
                         topFadeLanes (limit, k) };
            [[fallthrough]];
        case 5:
        case 7:
        case 9: return { k.one + k.resonanceSpan * d, FloatLanes {}, top ? topFadeLanes (limit, k) : FloatLanes {} }; // at least 1 already
        default: return { FloatLanes {}, FloatLanes {}, FloatLanes {} };
    }
}

// The resonant waves (5, 6, 7, 9) from their cosine (the sine for 7) of a p.
inline FloatLanes resonantFromTable (int wave, FloatLanes c, FloatLanes p, const LaneConstants& k) noexcept
{
    const FloatLanes q = k.one - p;
    const IntLanes firstHalf = p < k.half;
    switch (wave)
    {
        case 5: return k.one - (k.half - k.half * c) * k.two * q;
        case 6:
        {
            const FloatLanes tri = firstHalf ? k.two * p : k.two - k.two * p;
            return tri * (k.half * c + k.half) * k.two - k.one;
        }
        case 7: return c * minLanes (k.two * q, k.one);
        default: return c * (firstHalf ? k.one - k.two * p : k.two * (p - k.half));
    }
}

constexpr bool isResonant (int wave) noexcept { return wave == 5 || wave == 6 || wave == 7 || wave == 9; }

// Where pdWaveAt() reads the cycle table for one wave other than 8 at the lanes' phases: the
// cosine (the sine for 7) of this value gives the wave, or for the resonant waves the value
// resonantFromTable() takes.
inline FloatLanes tableArgument (int wave, const LaneShape& s, FloatLanes p, const LaneConstants& k) noexcept
{
    const FloatLanes q = k.one - p;
    switch (wave)
    {
        case 0: return p + minLanes (s.a * q, s.b * p);
        case 1:
        {
            FloatLanes t = k.two * p + k.one;
            t -= floorFast (t, k);
            FloatLanes u = t - minLanes (s.a * (k.one - t), t);
            u = p >= k.half ? u + k.one : u;
            return k.half * u;
        }
        case 2: return p - minLanes (s.a * q, p);
        case 3: return k.two * (p + minLanes (s.a * q, s.b * p));
        case 4: return p < k.half ? p : minLanes ((p - k.half) * s.a + k.half, k.one);
        default: return s.a * p; // the resonant waves
    }
}

// A wave's value from its table read at tableArgument().
inline FloatLanes fromTable (int wave, FloatLanes c, FloatLanes p, const LaneConstants& k) noexcept
{
    return isResonant (wave) ? resonantFromTable (wave, c, p, k) : c;
}

// pdWaveAt() for one wave other than 8 at the lanes' phases.
inline FloatLanes laneWaveAt (int wave, const LaneShape& s, FloatLanes p, const LaneConstants& k) noexcept
{
    if (wave < 0 || wave > 9 || wave == 8)
        return FloatLanes {};
    const FloatLanes x = tableArgument (wave, s, p, k);
    return fromTable (wave, wave == 7 ? tableSin (x, k) : tableCos (x, k), p, k);
}

// pdTopFormAt() of one wave.
inline FloatLanes topFormLanes (int wave, FloatLanes p, const LaneConstants& k) noexcept
{
    const PdTopForm& f = kPdTopForms[wave];
    return floatLanes (f.mean) + f.amplitude[0] * tableCos (p + f.phase[0], k) + f.amplitude[1] * tableCos (k.two * p + f.phase[1], k)
           + f.amplitude[2] * tableCos (floatLanes (3.0f) * p + f.phase[2], k);
}

// pdTopFormAt (pdResTriangleTopForm (r)) at the lanes' resonance multiples r.
inline FloatLanes resTriangleTopFormLanes (FloatLanes r, FloatLanes p, const LaneConstants& k) noexcept
{
    const FloatLanes t = minLanes (r - k.one, k.one);
    const PdTopForm& from = kPdTopForms[6];
    const PdTopForm& to = kResTriangleTopForm;
    const auto lerp = [t] (float a, float b) { return a + (b - a) * t; };
    return lerp (from.mean, to.mean) + lerp (from.amplitude[0], to.amplitude[0]) * tableCos (p + lerp (from.phase[0], to.phase[0]), k)
           + lerp (from.amplitude[1], to.amplitude[1]) * tableCos (k.two * p + lerp (from.phase[1], to.phase[1]), k)
           + lerp (from.amplitude[2], to.amplitude[2]) * tableCos (floatLanes (3.0f) * p + lerp (from.phase[2], to.phase[2]), k);
}

// pdTopFormAt (pdSinePulseTopForm (c)) at the lanes' DCW amounts e (c is e up to the floor).
inline FloatLanes sinePulseTopFormLanes (FloatLanes e, FloatLanes p, const LaneConstants& k) noexcept
{
    const FloatLanes c = minLanes (e, k.sinePulseFloor);
    FloatLanes amplitude[3], phase[3];
    for (int l = 0; l < 4; ++l)
    {
        const PdTopForm f = pdSinePulseTopForm (c[l]);
        for (int h = 0; h < 3; ++h)
        {
            amplitude[h][l] = f.amplitude[h];
            phase[h][l] = f.phase[h];
        }
    }
    return kPdTopForms[3].mean + amplitude[0] * tableCos (p + phase[0], k) + amplitude[1] * tableCos (k.two * p + phase[1], k)
           + amplitude[2] * tableCos (floatLanes (3.0f) * p + phase[2], k);
}

// A wave's value moved toward its top form by the shape's share (pdWaveAt() after pdWavePlainAt()).
inline FloatLanes towardTopForm (int wave, FloatLanes v, const LaneShape& s, FloatLanes e, FloatLanes p, const LaneConstants& k) noexcept
{
    const IntLanes fading = s.toward > FloatLanes {};
    if (! anyLane (fading))
        return v;
    const FloatLanes top = wave == 6   ? resTriangleTopFormLanes (s.a, p, k)
                           : wave == 3 ? sinePulseTopFormLanes (e, p, k)
                                       : topFormLanes (wave, p, k);
    return fading ? v + (top - v) * s.toward : v;
}

// pdEdgeResiduals().
inline void edgeResidualsLanes (FloatLanes tau, FloatLanes& step, FloatLanes& ramp, FloatLanes& bend, const LaneConstants& k) noexcept
{
    const FloatLanes zero {};
    const FloatLanes s0 = k.edgeReach - absLanes (tau);
    FloatLanes s1 = s0 - k.one, s2 = s0 - k.two;
    s1 = s1 < zero ? zero : s1;
    s2 = s2 < zero ? zero : s2;
    const FloatLanes a2 = s0 * s0, b2 = s1 * s1, c2 = s2 * s2;
    const FloatLanes a4 = a2 * a2, b4 = b2 * b2, c4 = c2 * c2;
    const FloatLanes t4 = a4 - 6.0f * b4 + 15.0f * c4;
    const FloatLanes t5 = a4 * s0 - 6.0f * b4 * s1 + 15.0f * c4 * s2;
    const FloatLanes t6 = a4 * a2 - 6.0f * b4 * b2 + 15.0f * c4 * c2;
    const FloatLanes t7 = a4 * a2 * s0 - 6.0f * b4 * b2 * s1 + 15.0f * c4 * c2 * s2;
    const FloatLanes before = t6 * (1.0f / 720.0f) - kEdgeSharpening * t4 * (1.0f / 24.0f);
    step = tau >= zero ? -before : before;
    ramp = t7 * (1.0f / 5040.0f) - kEdgeSharpening * t5 * (1.0f / 120.0f);
    const FloatLanes t8 = a4 * a4 - 6.0f * b4 * b4 + 15.0f * c4 * c4;
    const FloatLanes bent = t8 * (1.0f / 40320.0f) - kEdgeSharpening * t6 * (1.0f / 720.0f);
    bend = tau >= zero ? -bent : bent;
}

// pdStepResidual().
inline FloatLanes stepResidualLanes (FloatLanes t, FloatLanes dt, const LaneConstants& k) noexcept
{
    const FloatLanes reach = k.edgeReach * dt;
    const IntLanes near = (t < reach) | (t > k.one - reach);
    if (! anyLane (near))
        return FloatLanes {};
    FloatLanes step, ramp, bend;
    edgeResidualsLanes ((t < k.half ? t : t - k.one) / dt, step, ramp, bend, k);
    return near ? step + step : FloatLanes {};
}

// polyBlep().
inline FloatLanes polyBlepLanes (FloatLanes t, FloatLanes dt, const LaneConstants& k) noexcept
{
    const FloatLanes x = t / dt;
    const FloatLanes rising = x + x - x * x - k.one;
    const FloatLanes y = (t - k.one) / dt;
    const FloatLanes falling = y * y + y + y + k.one;
    const FloatLanes zero {};
    const FloatLanes r = t < dt ? rising : (t > k.one - dt ? falling : zero);
    return dt <= zero ? zero : r;
}

// The band-limited pulse (PdOscillator::evaluateWave for wave 8) before its gain.
inline FloatLanes pwmLanes (FloatLanes p, FloatLanes pw, FloatLanes dt, const LaneConstants& k) noexcept
{
    const FloatLanes naive = p < pw ? k.one : -k.one;
    FloatLanes q = p - pw;
    q = q < FloatLanes {} ? q + k.one : q;
    return naive - (k.two * pw - k.one) + stepResidualLanes (p, dt, k) - stepResidualLanes (q, dt, k);
}

// pdPulseTopFormAt().
inline FloatLanes pulseTopFormLanes (FloatLanes p, FloatLanes pw, const LaneConstants& k) noexcept
{
    const FloatLanes centred = p - k.half * pw + k.two;
    return 1.2732395f * tableSin (k.half * pw, k) * tableCos (centred, k)
           + 0.63661977f * tableSin (pw, k) * tableCos (k.two * centred, k)
           + 0.42441318f * tableSin (floatLanes (1.5f) * pw, k) * tableCos (floatLanes (3.0f) * centred, k);
}

// detail::limitIncrement().
inline FloatLanes limitIncrementLanes (FloatLanes inc, const LaneConstants& k) noexcept
{
    return inc > k.maxIncrement ? k.maxIncrement : (inc < k.minIncrement ? k.minIncrement : (inc == inc ? inc : FloatLanes {}));
}

// Lanes 0 and 1 against 2 and 3: each unit's sync master.
inline FloatLanes partners (FloatLanes x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1); }
inline IntLanes partners (IntLanes x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1); }
} // namespace

bool PdOscillatorLanes::canRun (const Units& units, bool twins) noexcept
{
    for (size_t u = 0; u < units.size(); u += twins ? 2 : 1)
        if (units[u].fadeRemaining > 0 || units[u].master != &units[u ^ 2])
            return false;
    return true;
}

void PdOscillatorLanes::WaveSet::add (int wave, int lane) noexcept
{
    int w = 0;
    while (w < count && waves[static_cast<size_t> (w)] != wave)
        ++w;
    if (w == count)
    {
        waves[static_cast<size_t> (w)] = wave;
        masks[static_cast<size_t> (w)] = IntLanes {};
        ++count;
    }
    masks[static_cast<size_t> (w)][lane] = -1;
    if (! isResonant (wave))
        allResonant = false;
    quarters[lane] = wave == 7 ? 0 : fastmath::kCycleTableSize / 4;
}

void PdOscillatorLanes::load (const Units& units, bool twins) noexcept
{
    twinUnits = twins;
    for (int l = 0; l < 4; ++l)
    {
        const auto& u = units[unitOf (l)];
        phase[l] = u.phase;
        increment[l] = u.increment;
        wrapFraction[l] = u.wrapFraction;
        lastDcw[l] = u.lastDcw;
        lastAmount[l] = u.lastAmount;
        lastLimit[l] = u.lastLimit;
        wrapped[l] = u.wrapped ? -1 : 0;
        inverseRate[l] = u.inverseRate;
        dcwFadeSlope[l] = u.dcwFadeSlope;
        gain[l] = u.params.gain;
        syncEnabled[l] = u.syncEnabled ? -1 : 0;
    }
    // The waves mostly stay from one stretch to the next: their sets are kept until one changes.
    const std::array<int, 4> waves { units[unitOf (0)].params.wave, units[unitOf (1)].params.wave, units[unitOf (2)].params.wave,
                                     units[unitOf (3)].params.wave };
    if (waves != setWaves)
    {
        setWaves = waves;
        mainWaves = {};
        morphTargets = {};
        const float* rmsGains = pdWaveRmsGains();
        for (int l = 0; l < 4; ++l)
        {
            const int wave = waves[static_cast<size_t> (l)];
            playsPwm[l] = wave == 8 ? -1 : 0;
            playsResonant[l] = pdIsResonant (wave) ? -1 : 0;
            morphsResonant[l] = wave != 8 && pdIsResonant (wave + 1 < kNumPdWaves ? wave + 1 : 0) ? -1 : 0;
            mainWaves.add (wave, l);
            // Wave 8 never morphs; the others morph toward the next, 9 toward 0.
            const int next = wave + 1 < kNumPdWaves ? wave + 1 : 0;
            if (wave != 8)
                morphTargets.add (next, l);
            morphGain[l] = rmsGains[next];
        }
        // The voice's units play in pairs (both sides of an oscillator on one wave): such waves
        // take a step made for them.
        pairSteps = waves[0] == waves[1] && waves[2] == waves[3] ? pairStepsFor (waves[0], waves[2]) : PairSteps {};
    }
    syncFirst = syncEnabled & IntLanes { -1, -1, 0, 0 };
    syncSecond = syncEnabled & IntLanes { 0, 0, -1, -1 };
    for (int l = 0; l < 4; ++l)
        envelopes[static_cast<size_t> (l)] = units[unitOf (l)].dcwEnvelope;
    aheadAt = aheadCount = 0;
    twinEnvelopes01 = envelopes[1].hasSameStateAs (envelopes[0]);
    twinEnvelopes23 = envelopes[3].hasSameStateAs (envelopes[2]);
    // Held envelopes give their value and change nothing until the next stretch.
    envelopesHeld = true;
    for (size_t u = 0; u < envelopes.size(); ++u)
    {
        envelopesHeld = envelopesHeld && envelopes[u].isHeld();
        heldEnvelopes[static_cast<int> (u)] = envelopes[u].isActive() ? envelopes[u].getValue() : 0.0f;
    }
    readControls (units);
}

void PdOscillatorLanes::readControls (const Units& units) noexcept
{
    for (int l = 0; l < 4; ++l)
    {
        const auto& u = units[unitOf (l)];
        frequency[l] = u.frequency;
        dcwDepth[l] = u.dcwDepth;
        pulseWidth[l] = u.params.pulseWidth;
        morph[l] = u.params.morph;
    }
    controlled.morphing = ~(morph <= FloatLanes {}) & ~playsPwm;
    if (envelopesHeld)
        controlled.amount = clampUnit (heldEnvelopes * dcwDepth, k);
    workOutPitch();
    warping = pulseWidth != 0.5f;
    anyWarp = anyLane (warping);
    // The warp's slopes, worked out again only when a width moved.
    if (anyWarp && anyLane (pulseWidth != warpWidth))
    {
        warpWidth = pulseWidth;
        warpBelow = 0.5f / pulseWidth;
        warpAbove = 0.5f / (1.0f - pulseWidth);
    }
}

void PdOscillatorLanes::readFrequencies (const Units& units) noexcept
{
    for (int l = 0; l < 4; ++l)
        frequency[l] = units[unitOf (l)].frequency;
    workOutPitch();
}

void PdOscillatorLanes::workOutPitch() noexcept
{
    controlled.increment = limitIncrementLanes (frequency * inverseRate, k);
    controlled.dt = absLanes (controlled.increment);
    controlled.limit = clampUnit (k.one - dcwFadeSlope * controlled.dt, k);
    if (envelopesHeld)
        controlled.dcw = minLanes (controlled.limit, controlled.amount);
    controlledTop = anyLane (controlled.limit < k.sinePulseFloor);
}

void PdOscillatorLanes::store (Units& units, bool twinsToo) const noexcept
{
    // Lanes 1 and 3 of twins hold copies of 0 and 2, stepped alike.
    const bool all = ! twinUnits || twinsToo;
    for (int l = 0; l < 4; l += all ? 1 : 2)
    {
        auto& u = units[static_cast<size_t> (l)];
        u.phase = phase[l];
        u.increment = increment[l];
        u.wrapFraction = wrapFraction[l];
        u.lastDcw = lastDcw[l];
        u.lastAmount = lastAmount[l];
        u.lastLimit = lastLimit[l];
        u.wrapped = wrapped[l] != 0;
    }
    units[0].dcwEnvelope = envelopeAfterSteps (0);
    units[2].dcwEnvelope = envelopeAfterSteps (2);
    if (! all)
        return;
    units[1].dcwEnvelope = envelopeAfterSteps (twinEnvelopes01 || twinUnits ? 0 : 1);
    units[3].dcwEnvelope = envelopeAfterSteps (twinEnvelopes23 || twinUnits ? 2 : 3);
}

Envelope PdOscillatorLanes::envelopeAfterSteps (size_t lane) const noexcept
{
    if (aheadAt == aheadCount)
        return envelopes[lane];
    Envelope e = envelopesBeforeAhead[lane];
    e.advance (aheadAt);
    return e;
}

void PdOscillatorLanes::renderEnvelopesAhead (int steps) noexcept
{
    if (envelopesHeld || steps <= 0 || steps > kMaxStepsAhead || aheadAt != aheadCount)
        return;
    envelopesBeforeAhead = envelopes;
    // Each envelope's run, then four at a time dealt into the lanes (a run of twins serves both).
    alignas (16) std::array<std::array<float, kMaxStepsAhead>, 4> runs;
    for (size_t l = 0; l < 4; ++l)
    {
        auto& run = runs[l];
        if ((l == 1 && twinEnvelopes01) || (l == 3 && twinEnvelopes23))
            std::copy_n (runs[l - 1].data(), steps, run.data());
        else
            envelopes[l].render (run.data(), steps);
        std::fill (run.begin() + steps, run.begin() + std::min ((steps + 3) & ~3, kMaxStepsAhead), 0.0f);
    }
    for (int i = 0; i < steps; i += 4)
    {
        FloatLanes a, b, c, d;
        std::memcpy (&a, runs[0].data() + i, sizeof a);
        std::memcpy (&b, runs[1].data() + i, sizeof b);
        std::memcpy (&c, runs[2].data() + i, sizeof c);
        std::memcpy (&d, runs[3].data() + i, sizeof d);
        const FloatLanes ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
        const FloatLanes cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
        const auto at = static_cast<size_t> (i);
        envelopesAhead[at] = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
        if (i + 1 < steps)
            envelopesAhead[at + 1] = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
        if (i + 2 < steps)
            envelopesAhead[at + 2] = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
        if (i + 3 < steps)
            envelopesAhead[at + 3] = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
    }
    aheadAt = 0;
    aheadCount = steps;
}

// One set of waves, each wave's formula run once over all lanes and kept where it plays.
template <bool top>
FloatLanes PdOscillatorLanes::waveSetValues (const WaveSet& set, FloatLanes p, FloatLanes warped, FloatLanes d, FloatLanes e,
                                              FloatLanes limit, FloatLanes dt) const noexcept
{
    FloatLanes r {};
    // The resonant waves share their constant and their table read (a cosine of a p, or the sine
    // for 7): a set of them reads the table once.
    if (set.allResonant && set.count > 1)
    {
        LaneShape shape = laneShape<top> (5, d, e, limit, k);
        // High up the resonant triangle's multiple parts from the others' (kResTriangleFloor): its
        // lanes take their own, still one table read for all.
        if constexpr (top)
            for (int w = 0; w < set.count; ++w)
                if (set.waves[static_cast<size_t> (w)] == 6)
                    shape.a = set.masks[static_cast<size_t> (w)] ? laneShape<top> (6, d, e, limit, k).a : shape.a;
        const FloatLanes c = readCycleTable (shape.a * warped, set.quarters, k);
        for (int w = 0; w < set.count; ++w)
        {
            const int wave = set.waves[static_cast<size_t> (w)];
            FloatLanes v = resonantFromTable (wave, c, warped, k);
            if constexpr (top)
                v = towardTopForm (wave, v, shape, e, warped, k);
            r = set.masks[static_cast<size_t> (w)] ? v : r;
        }
        return r;
    }
    for (int w = 0; w < set.count; ++w)
    {
        const int wave = set.waves[static_cast<size_t> (w)];
        FloatLanes v;
        if (wave == 8)
        {
            // The pulse takes its width itself, from the phase as it runs.
            v = pwmLanes (p, pulseWidth, dt, k);
            if constexpr (top)
            {
                const FloatLanes toward = topFadeLanes (limit, k);
                if (anyLane (toward > FloatLanes {}))
                    v = toward > FloatLanes {} ? v + (pulseTopFormLanes (p, pulseWidth, k) - v) * toward : v;
            }
        }
        else
        {
            const LaneShape shape = laneShape<top> (wave, d, e, limit, k);
            v = laneWaveAt (wave, shape, warped, k);
            if constexpr (top)
                v = towardTopForm (wave, v, shape, e, warped, k);
        }
        r = set.count == 1 ? v : (set.masks[static_cast<size_t> (w)] ? v : r);
    }
    return r;
}

IntLanes PdOscillatorLanes::nearEdges (FloatLanes p, FloatLanes dt) const noexcept
{
    // |h| < reach asks what h < reach and h > -reach ask, in fewer steps.
    const FloatLanes reach = k.edgeReach * dt;
    return (p < reach) | (p > k.one - reach) | (absLanes (p - pulseWidth) < reach);
}

SELVANE_NOINLINE FloatLanes PdOscillatorLanes::edgeResidual (int wave, FloatLanes a, FloatLanes toward, FloatLanes p, FloatLanes dt,
                                                           IntLanes lanes) const noexcept
{
    // pdEdgeResidualNear() in every lane asked, in its order: the start's share, then the
    // middle's. Each is worked out only when some lane asked sits near it.
    const FloatLanes reach = k.edgeReach * dt;
    const FloatLanes h = p - pulseWidth;
    const IntLanes nearStart = ((p < reach) | (p > k.one - reach)) & lanes, nearHalf = (absLanes (h) < reach) & lanes;
    const FloatLanes below = warping ? warpBelow : k.one, above = warping ? warpAbove : k.one;
    const FloatLanes plain = k.one - toward;
    const FloatLanes dt2 = dt * dt;
    FloatLanes r {}, step, ramp, bend;
    if (anyLane (nearStart))
    {
        const auto e = pdResonantStart (wave, a, tableCos (a, k), tableSin (a, k), plain);
        edgeResidualsLanes ((p < k.half ? p : p - k.one) / dt, step, ramp, bend, k);
        r = nearStart ? r
                            + (e.jump * step + (e.slopeAfter * below - e.slopeBefore * above) * dt * ramp
                               + (e.bendAfter * below * below - e.bendBefore * above * above) * dt2 * bend)
                      : r;
    }
    // Ressaw's slope and bend are the same either side of its middle: unwarped, nothing to add there.
    if (anyLane (nearHalf) && (wave != 5 || anyWarp))
    {
        const FloatLanes half = k.half * a;
        const auto e = pdResonantHalf (wave, a, tableCos (half, k), tableSin (half, k), plain);
        edgeResidualsLanes (h / dt, step, ramp, bend, k);
        r = nearHalf ? r
                           + ((e.slopeAfter * above - e.slopeBefore * below) * dt * ramp
                              + (e.bendAfter * above * above - e.bendBefore * below * below) * dt2 * bend)
                     : r;
    }
    return r;
}

template <bool top>
FloatLanes PdOscillatorLanes::withEdges (const WaveSet& set, IntLanes near, FloatLanes v, FloatLanes p, FloatLanes d, FloatLanes e,
                                          FloatLanes limit, FloatLanes dt) const noexcept
{
    if (! anyLane (near))
        return v;
    FloatLanes edges {};
    for (int w = 0; w < set.count; ++w)
    {
        const int wave = set.waves[static_cast<size_t> (w)];
        if (pdIsResonant (wave))
        {
            const LaneShape shape = laneShape<top> (wave, d, e, limit, k);
            const IntLanes lanes = set.masks[static_cast<size_t> (w)];
            if (anyLane (lanes & near))
                edges = lanes ? edgeResidual (wave, shape.a, shape.toward, p, dt, lanes & near) : edges;
        }
    }
    return near ? v + edges : v;
}

template <int a, int b>
FloatLanes PdOscillatorLanes::pairWithEdges (FloatLanes v, const PairShape& s, FloatLanes p, FloatLanes dt, IntLanes near) const noexcept
{
    if constexpr (pdIsResonant (a) || pdIsResonant (b))
    {
        constexpr IntLanes resonant { pdIsResonant (a) ? -1 : 0, pdIsResonant (a) ? -1 : 0, pdIsResonant (b) ? -1 : 0, pdIsResonant (b) ? -1 : 0 };
        near &= resonant;
        if (! anyLane (near))
            return v;
        // Each wave's residual only for its own lanes near an edge: the other pair's are dropped.
        constexpr IntLanes lanesA { -1, -1, b == a ? -1 : 0, b == a ? -1 : 0 }, lanesB { 0, 0, -1, -1 };
        FloatLanes edges {};
        if constexpr (pdIsResonant (a))
            if (anyLane (near & lanesA))
                edges = edgeResidual (a, s.a.a, s.a.toward, p, dt, near & lanesA);
        if constexpr (pdIsResonant (b) && b != a)
            if (anyLane (near & lanesB))
                edges = firstPairOf (edges, edgeResidual (b, s.b.a, s.b.toward, p, dt, near & lanesB));
        return near ? v + edges : v;
    }
    else
        return v;
}

// The shapes of wave a in lanes 0 and 1 and b in 2 and 3 at the DCW d, below the high-note fade.
template <int a, int b>
inline PairShape pairShape (FloatLanes d, const LaneConstants& k) noexcept
{
    const LaneShape sa = laneShape<false> (a, d, d, d, k);
    const LaneShape sb = a == b || (isResonant (a) && isResonant (b)) ? sa : laneShape<false> (b, d, d, d, k);
    return { sa, sb };
}

// A set of waves that the voice's pairs of units play (wave a in lanes 0 and 1, b in 2 and 3),
// below the high-note fade: waveSetValues<false>() with the waves known, each one's table
// argument put in its lanes and the cycle table read once for both. With `readA` or `readB`
// false, wave a or b takes its lanes of `knownTable` as its table read (the main wave's, read
// at the same place).
template <int a, int b, bool readA, bool readB>
FloatLanes PdOscillatorLanes::pairValues (const PairShape& s, FloatLanes p, FloatLanes warped, FloatLanes dt, FloatLanes knownTable,
                                          FloatLanes* table) const noexcept
{
    const LaneShape& sa = s.a;
    const LaneShape& sb = s.b;
    FloatLanes c {};
    if constexpr (a != 8 || b != 8)
    {
        FloatLanes x;
        if constexpr (b == 8 || a == b || (isResonant (a) && isResonant (b)) || ! readB)
            x = tableArgument (a, sa, warped, k);
        else if constexpr (a == 8 || ! readA)
            x = tableArgument (b, sb, warped, k);
        else
            x = firstPairOf (tableArgument (a, sa, warped, k), tableArgument (b, sb, warped, k));
        constexpr int quarterA = a == 7 ? 0 : fastmath::kCycleTableSize / 4, quarterB = b == 7 ? 0 : fastmath::kCycleTableSize / 4;
        c = readCycleTable<readA, readB> (x, IntLanes { quarterA, quarterA, quarterB, quarterB }, k, knownTable);
        if (table != nullptr)
            *table = c;
    }
    const auto value = [this, c, p, warped, dt] (auto wave, const LaneShape& shape) {
        if constexpr (wave.value == 8)
            return pwmLanes (p, pulseWidth, dt, k);
        else
            return fromTable (wave.value, c, warped, k);
    };
    const FloatLanes va = value (std::integral_constant<int, a> {}, sa);
    if constexpr (a == b)
        return va;
    else
        return firstPairOf (va, value (std::integral_constant<int, b> {}, sb));
}

namespace
{
constexpr int morphTarget (int wave) noexcept { return wave + 1 < kNumPdWaves ? wave + 1 : 0; }

// The pulse never morphs: its lanes take the other pair's target, whose values they leave unused.
template <int a, int b>
struct PairMorph
{
    static constexpr int ma = a == 8 ? morphTarget (b) : morphTarget (a);
    static constexpr int mb = b == 8 ? ma : morphTarget (b);
    // Resonant waves read the table at the same place when both take the cosine (the sine is
    // 7's): wave 5 and its target 6. The target then needs no read of its own in their lanes.
    static constexpr bool sharedRead (int w, int m) noexcept { return isResonant (w) && isResonant (m) && (w == 7) == (m == 7); }
    static constexpr bool targetReadsA = a == 8 || b == 8 || ! sharedRead (a, ma);
    static constexpr bool targetReadsB = a == 8 || b == 8 || ! sharedRead (b, mb);
};

// What the DCW sets for a step of waves a and b: their shapes and their morph targets'.
template <int a, int b>
inline PdOscillatorLanes::PairShapes pairShapes (FloatLanes d, const LaneConstants& k) noexcept
{
    PdOscillatorLanes::PairShapes s {};
    s.main = pairShape<a, b> (d, k);
    if constexpr (a != 8 || b != 8)
        s.morph = pairShape<PairMorph<a, b>::ma, PairMorph<a, b>::mb> (d, k);
    return s;
}
} // namespace

// evaluate<false>() for wave a in lanes 0 and 1 and b in 2 and 3, from the shapes of its DCW.
template <int a, int b>
SELVANE_FLATTEN FloatLanes PdOscillatorLanes::pairEvaluateWith (const PairShapes& s, FloatLanes p, FloatLanes dt,
                                                                  IntLanes morphing) const noexcept
{
    FloatLanes warped = p;
    if (anyWarp)
        warped = warping ? (p < pulseWidth ? p * warpBelow : (p - pulseWidth) * warpAbove + k.half) : p;
    FloatLanes c {};
    // Which lanes sit near an edge, asked once for the wave and its morph target.
    constexpr bool edges = pdIsResonant (a) || pdIsResonant (b) || pdIsResonant (morphTarget (a)) || pdIsResonant (morphTarget (b));
    const IntLanes near = edges ? nearEdges (p, dt) : IntLanes {};
    const FloatLanes r = pairWithEdges<a, b> (pairValues<a, b, true, true> (s.main, p, warped, dt, FloatLanes {}, &c), s.main, p, dt, near) * gain;
    if constexpr (a == 8 && b == 8)
        return r;
    else
    {
        if (! anyLane (morphing))
            return r;
        using M = PairMorph<a, b>;
        const FloatLanes m
            = pairWithEdges<M::ma, M::mb> (pairValues<M::ma, M::mb, M::targetReadsA, M::targetReadsB> (s.morph, p, warped, dt, c, nullptr), s.morph, p, dt,
                                           near)
              * morphGain;
        return morphing ? r + (m - r) * morph : r;
    }
}

template <int a, int b>
SELVANE_FLATTEN SELVANE_NOINLINE FloatLanes PdOscillatorLanes::pairEvaluate (const PdOscillatorLanes& o, FloatLanes p, FloatLanes d,
                                                                          FloatLanes dt, IntLanes morphing) noexcept
{
    return o.pairEvaluateWith<a, b> (pairShapes<a, b> (d, o.k), p, dt, morphing);
}

// Two pairEvaluate() calls side by side, the shapes worked out once where both steps take one DCW.
template <int a, int b>
SELVANE_FLATTEN SELVANE_NOINLINE void PdOscillatorLanes::pairEvaluateTwice (const PdOscillatorLanes& o, FloatLanes first, FloatLanes firstDcw,
                                                                         FloatLanes second, FloatLanes secondDcw, bool oneDcw, FloatLanes dt,
                                                                         IntLanes morphing, FloatLanes* out) noexcept
{
    if (o.twinUnits)
    {
        // Lanes 1 and 3 copy 0 and 2: one evaluation takes both steps, the second in their place.
        const FloatLanes p = __builtin_shufflevector (first, second, 0, 4, 2, 6);
        const FloatLanes d = oneDcw ? firstDcw : __builtin_shufflevector (firstDcw, secondDcw, 0, 4, 2, 6);
        const FloatLanes r = o.pairEvaluateWith<a, b> (pairShapes<a, b> (d, o.k), p, dt, morphing);
        out[0] = __builtin_shufflevector (r, r, 0, 0, 2, 2);
        out[1] = __builtin_shufflevector (r, r, 1, 1, 3, 3);
        return;
    }
    const PairShapes firstShapes = pairShapes<a, b> (firstDcw, o.k);
    if (oneDcw)
    {
        out[0] = o.pairEvaluateWith<a, b> (firstShapes, first, dt, morphing);
        out[1] = o.pairEvaluateWith<a, b> (firstShapes, second, dt, morphing);
    }
    else
    {
        out[0] = o.pairEvaluateWith<a, b> (firstShapes, first, dt, morphing);
        out[1] = o.pairEvaluateWith<a, b> (pairShapes<a, b> (secondDcw, o.k), second, dt, morphing);
    }
}

// PdOscillator::evaluate() in every lane.
template <bool top>
FloatLanes PdOscillatorLanes::evaluate (FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit, FloatLanes dt, IntLanes morphing) const noexcept
{
    FloatLanes warped = p;
    if (anyWarp)
        warped = warping ? (p < pulseWidth ? p * warpBelow : (p - pulseWidth) * warpAbove + k.half) : p;
    const IntLanes near = anyLane (playsResonant | morphsResonant) ? nearEdges (p, dt) : IntLanes {};
    const FloatLanes r = withEdges<top> (mainWaves, near & playsResonant, waveSetValues<top> (mainWaves, p, warped, d, e, limit, dt), p, d, e, limit, dt) * gain;
    if (! anyLane (morphing))
        return r;
    const FloatLanes m
        = withEdges<top> (morphTargets, near & morphsResonant, waveSetValues<top> (morphTargets, p, warped, d, e, limit, dt), p, d, e, limit, dt)
          * morphGain;
    return morphing ? r + (m - r) * morph : r;
}

SELVANE_FLATTEN SELVANE_NOINLINE FloatLanes PdOscillatorLanes::evaluateTop (FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit, FloatLanes dt,
                                                              IntLanes morphing) const noexcept
{
    return evaluate<true> (p, d, e, limit, dt, morphing);
}

FloatLanes PdOscillatorLanes::evaluate (FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit, FloatLanes dt, IntLanes morphing) const noexcept
{
    // Below sinepulse's floor some wave may move toward its top form; above it (most notes) none does.
    return anyLane (limit < k.sinePulseFloor) ? evaluateTop (p, d, e, limit, dt, morphing) : evaluate<false> (p, d, e, limit, dt, morphing);
}

// advancePhase(): a wrap either way round.
IntLanes PdOscillatorLanes::wrapsOf (FloatLanes next, IntLanes& up, IntLanes& down) const noexcept
{
    up = next >= k.one;
    down = ~up & (next < FloatLanes {});
    return up | down;
}

// Where in the sample a wrap fell.
FloatLanes PdOscillatorLanes::wrapFractionOf (FloatLanes next, IntLanes up, IntLanes down) const noexcept
{
    return up ? clampUnit (k.one - (next - k.one) / increment, k) : (down ? clampUnit (k.one - next / increment, k) : FloatLanes {});
}

// The phase moved on to `next`, wrapped where it wraps. Without a wrap (most samples) the
// fraction is 0 and the phase the sum.
void PdOscillatorLanes::moveOn (FloatLanes next, IntLanes up, IntLanes down, IntLanes wraps) noexcept
{
    wrapped = wraps;
    if (anyLane (wraps))
    {
        wrapFraction = wrapFractionOf (next, up, down);
        phase = wraps ? wrapLanes (next, k) : next;
    }
    else
    {
        wrapFraction = FloatLanes {};
        phase = next;
    }
}

// The DCW amounts of the envelopes as they move, one sample on.
inline FloatLanes PdOscillatorLanes::nextDcwAmounts() noexcept
{
    if (aheadAt < aheadCount)
        return clampUnit (envelopesAhead[static_cast<size_t> (aheadAt++)] * dcwDepth, k);
    return nextDcwAmountsOneByOne();
}

SELVANE_NOINLINE FloatLanes PdOscillatorLanes::nextDcwAmountsOneByOne() noexcept
{
    const float e0 = envelopes[0].getNextSample();
    const float e1 = twinEnvelopes01 ? e0 : envelopes[1].getNextSample();
    const float e2 = envelopes[2].getNextSample();
    const float e3 = twinEnvelopes23 ? e2 : envelopes[3].getNextSample();
    return clampUnit (FloatLanes { e0, e1, e2, e3 } * dcwDepth, k);
}

// PdOscillator::step() in every lane, the units' order kept for the sync.
SELVANE_FLATTEN SELVANE_NOINLINE FloatLanes PdOscillatorLanes::stepAny (IntLanes heard) noexcept
{
    const FloatLanes zero {};
    increment = controlled.increment;
    const FloatLanes dt = controlled.dt;
    const IntLanes morphing = controlled.morphing;

    // The reset phase after a master's wrap, from where in the sample it wrapped.
    const auto syncPhase = [this] (FloatLanes masterFraction) {
        return wrapLanes ((k.one - clampUnit (masterFraction, k)) * increment, k);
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
        syncStep = evaluate (phase, lastDcw, lastAmount, lastLimit, dt, morphing) - evaluate (before, lastDcw, lastAmount, lastLimit, dt, morphing);

    FloatLanes e = controlled.amount;
    const FloatLanes limit = controlled.limit;
    if (envelopesHeld)
        lastDcw = controlled.dcw;
    else
    {
        e = nextDcwAmounts();
        lastDcw = minLanes (limit, e);
    }
    lastAmount = e;
    lastLimit = limit;

    FloatLanes out = zero;
    if (anyLane (heard))
    {
        out = evaluate (phase, lastDcw, e, limit, dt, morphing);
        // The reset is a step of syncStep; only the part after it is corrected (see PdOscillator::step).
        if (anySynced)
        {
            const IntLanes stepped = synced & (absLanes (syncStep) > 1.0e-9f);
            out = stepped ? out + polyBlepLanes (phase, dt, k) * (k.half * syncStep) : out;
        }
        out = heard ? out : zero;
    }

    const FloatLanes next = phase + increment;
    IntLanes up, down;
    // Its own statement: the wrap sets up and down, which moveOn takes by value, and a call's
    // arguments may be reckoned in any order (clang reads them before the wrap sets them).
    const IntLanes wraps = wrapsOf (next, up, down);
    moveOn (next, up, down, wraps);
    return out;
}

// stepAny() for wave a in lanes 0 and 1 and b in 2 and 3, where no sync resets a unit and no
// wave moves toward its top form (most steps): the same operations with the waves known.
template <int a, int b>
SELVANE_FLATTEN FloatLanes PdOscillatorLanes::stepPair (PdOscillatorLanes& o, IntLanes heard) noexcept
{
    const FloatLanes next = o.phase + o.controlled.increment;
    IntLanes up, down;
    const IntLanes wraps = o.wrapsOf (next, up, down);
    if (o.controlledTop || anyLane ((o.syncFirst & partners (o.wrapped)) | (o.syncSecond & partners (wraps))))
        return o.stepAny (heard);
    o.increment = o.controlled.increment;
    if (o.envelopesHeld)
    {
        o.lastDcw = o.controlled.dcw;
        o.lastAmount = o.controlled.amount;
    }
    else
    {
        o.lastAmount = o.nextDcwAmounts();
        o.lastDcw = minLanes (o.controlled.limit, o.lastAmount);
    }
    o.lastLimit = o.controlled.limit;
    FloatLanes out {};
    if (anyLane (heard))
        out = heard ? pairEvaluate<a, b> (o, o.phase, o.lastDcw, o.controlled.dt, o.controlled.morphing) : out;
    o.moveOn (next, up, down, wraps);
    return out;
}

// Two stepPair() calls at the same controls, the second's work beside the first's. Where a
// sync resets a unit or some wave moves toward its top form, the steps go one by one.
template <int a, int b>
SELVANE_FLATTEN void PdOscillatorLanes::stepPairTwice (PdOscillatorLanes& o, IntLanes heard, FloatLanes* out) noexcept
{
    const FloatLanes first = o.phase;
    FloatLanes next = first + o.controlled.increment;
    IntLanes up, down;
    IntLanes wraps = o.wrapsOf (next, up, down);
    if (o.controlledTop || anyLane ((o.syncFirst & partners (o.wrapped)) | (o.syncSecond & partners (wraps))))
    {
        out[0] = o.stepAny (heard);
        out[1] = o.step (heard);
        return;
    }
    o.increment = o.controlled.increment;
    FloatLanes firstDcw = o.controlled.dcw;
    if (o.envelopesHeld)
        o.lastAmount = o.controlled.amount;
    else
    {
        o.lastAmount = o.nextDcwAmounts();
        firstDcw = minLanes (o.controlled.limit, o.lastAmount);
    }
    o.lastDcw = firstDcw;
    o.lastLimit = o.controlled.limit;
    o.moveOn (next, up, down, wraps);

    const FloatLanes dt = o.controlled.dt;
    const IntLanes morphing = o.controlled.morphing;
    const bool anyHeard = anyLane (heard);
    next = o.phase + o.increment;
    wraps = o.wrapsOf (next, up, down);
    if (anyLane ((o.syncFirst & partners (o.wrapped)) | (o.syncSecond & partners (wraps))))
    {
        out[0] = anyHeard ? (heard ? pairEvaluate<a, b> (o, first, firstDcw, dt, morphing) : FloatLanes {}) : FloatLanes {};
        out[1] = o.step (heard);
        return;
    }
    const FloatLanes second = o.phase;
    if (! o.envelopesHeld)
    {
        o.lastAmount = o.nextDcwAmounts();
        o.lastDcw = minLanes (o.controlled.limit, o.lastAmount);
    }
    o.moveOn (next, up, down, wraps);
    if (anyHeard)
    {
        // Held envelopes leave both steps the one DCW.
        pairEvaluateTwice<a, b> (o, first, firstDcw, second, o.lastDcw, o.envelopesHeld, dt, morphing, out);
        out[0] = heard ? out[0] : FloatLanes {};
        out[1] = heard ? out[1] : FloatLanes {};
    }
    else
        out[0] = out[1] = FloatLanes {};
}

// Made after the pair step is defined, so that its instances inline what it calls.
namespace
{
template <typename Lanes, int... i>
constexpr std::array<typename Lanes::PairSteps, sizeof...(i)> pairTable (std::integer_sequence<int, i...>) noexcept
{
    return { typename Lanes::PairSteps { &Lanes::template stepPair<i / kNumPdWaves, i % kNumPdWaves>,
                                         &Lanes::template stepPairTwice<i / kNumPdWaves, i % kNumPdWaves> }... };
}
} // namespace

PdOscillatorLanes::PairSteps PdOscillatorLanes::pairStepsFor (int a, int b) noexcept
{
    static constexpr auto table = pairTable<PdOscillatorLanes> (std::make_integer_sequence<int, kNumPdWaves * kNumPdWaves> {});
    if (a < 0 || a >= kNumPdWaves || b < 0 || b >= kNumPdWaves)
        return {};
    return table[static_cast<size_t> (a * kNumPdWaves + b)];
}

void PdOscillatorLanes::stepTwiceAny (IntLanes heard, FloatLanes* out) noexcept
{
    out[0] = stepAny (heard);
    out[1] = stepAny (heard);
}

namespace
{
const LaneConstants plainWaveConstants {};
} // namespace

namespace
{
// plainWaveLanes' whole groups of four for one wave, known here (0 for 8 and any other); shapeAt
// gives the shape of the group at a sample index.
template <int wave, typename ShapeAt>
int plainWaveGroups (const ShapeAt& shapeAt, FloatLanes g, const float* phases, float* out, int n) noexcept
{
    const LaneConstants& k = plainWaveConstants;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const LaneShape s = shapeAt (i);
        FloatLanes p;
        std::memcpy (&p, phases + i, sizeof (p));
        const FloatLanes v = laneWaveAt (wave, s, p, k) * g;
        std::memcpy (out + i, &v, sizeof (v));
    }
    return i;
}

template <typename ShapeAt, int... w>
int plainWaveGroupsOf (int wave, const ShapeAt& shapeAt, FloatLanes g, const float* phases, float* out, int n,
                       std::integer_sequence<int, w...>) noexcept
{
    int done = 0;
    if (! ((wave == w ? (done = plainWaveGroups<w> (shapeAt, g, phases, out, n), true) : false) || ...))
        done = plainWaveGroups<-1> (shapeAt, g, phases, out, n);
    return done;
}
} // namespace

void plainWaveLanes (const PdWaveShape* shapes, float gain, const float* phases, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    // A shape for each pair of phases.
    const auto shapeAt = [shapes] (int i) {
        const PdWaveShape& first = shapes[i / 2];
        const PdWaveShape& second = shapes[i / 2 + 1];
        return LaneShape { FloatLanes { first.a, first.a, second.a, second.a }, FloatLanes { first.b, first.b, second.b, second.b },
                           FloatLanes {} };
    };
    int i = plainWaveGroupsOf (shapes[0].wave, shapeAt, floatLanes (gain), phases, out, n, std::make_integer_sequence<int, kNumPdWaves> {});
    for (; i < n; ++i)
        out[i] = pdWavePlainAt (shapes[i / 2], phases[i]) * gain;
}

void plainWaveLanes (const PdWaveShape& shape, float gain, const float* phases, float* out, int n) noexcept
{
    const LaneShape s { floatLanes (shape.a), floatLanes (shape.b), FloatLanes {} };
    int i = plainWaveGroupsOf (shape.wave, [&s] (int) -> const LaneShape& { return s; }, floatLanes (gain), phases, out, n,
                               std::make_integer_sequence<int, kNumPdWaves> {});
    for (; i < n; ++i)
        out[i] = pdWavePlainAt (shape, phases[i]) * gain;
}
} // namespace selvane::dsp
