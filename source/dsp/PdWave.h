// The ten phase-distortion waveforms as a pure function of phase and DCW, with their loudness gains.
#pragma once

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
// What a unit plays: wave index 0..9, its loudness gain, pulse-width warp and morph toward the next wave.
struct PdWaveParams
{
    int wave = 0;
    float gain = 1.0f;
    float pulseWidth = 0.5f; // 0.5 = no warp
    float morph = 0.0f;      // 0..1
};

inline constexpr int kNumPdWaves = 10;
// Top frequency multiple of the resonant waves at full DCW, as the voice and the displays use it.
inline constexpr float kPdResonanceRatio = 16.0f;

// What a running oscillator's high-note limit (1 = none, 0 = a note at the top of the range)
// does to the waves whose plain form is not a lone cosine. The resonant waves (5, 6, 7, 9) and
// the pulse (8) fade toward their lowest three harmonics as the limit falls below this, and
// are only those at 0, so nothing above them folds back.
inline constexpr float kPdTopFadeLimit = 0.5f;
// Sinepulse's plain form is its octave, cos(4 pi p): taken down to it, a high note would lose the
// fundamental the player's DCW gave it and sound an octave up. The limit takes its DCW no lower
// than the player's own, nor than this (where the fundamental leads), and fades its upper
// harmonics out from there instead, to that form's lowest three (pdSinePulseTopForm).
inline constexpr float kSinePulseFloor = 0.7f;

// The resonant triangle's plain form (one resonance cycle) keeps only a weak fundamental, in
// opposition to the one it has from two cycles up: taken down to it, a high note lost its
// fundamental where the two met in the fade. The limit takes its DCW no lower than this, two
// resonance cycles, and a DCW under it stays as it is; its top form follows (pdResTriangleTopForm).
inline constexpr float kResTriangleFloor = 1.0f / (kPdResonanceRatio - 1.0f);

// A wave's mean and lowest three harmonics, a cos(2 pi (h p + phase)) each: what the high-note
// limit leaves of it. Zero for the waves the limit turns into a plain cosine.
struct PdTopForm
{
    float mean = 0.0f;
    float amplitude[3] {};
    float phase[3] {}; // cycles, 0..1
};

// Worked out from the formulas below: the resonant waves at DCW 0, sinepulse at its floor.
inline constexpr PdTopForm kPdTopForms[kNumPdWaves] {
    {}, {}, {},
    { 0.0f, { 0.73267926f, 0.43862314f, 0.31073711f }, { 0.9215f, 0.343f, 0.2645f } },   // 3 sinepulse
    {},
    { 0.5f, { 0.55406964f, 0.053051648f, 0.013262912f }, { 0.070896762f, 0.75f, 0.75f } }, // 5 ressaw
    { -0.70264237f, { 0.094715266f, 0.22515819f, 0.045031637f }, { 0.0f, 0.5f, 0.5f } },  // 6 restriangle
    { 0.15915494f, { 0.7542099f, 0.13917364f, 0.039788736f }, { 0.76682392f, 0.38798479f, 0.5f } }, // 7 restrapezoid
    {},
    { 0.20264237f, { 0.5f, 0.22515819f, 0.0f }, { 0.0f, 0.0f, 0.0f } },                    // 9 respulse
};

// The resonant triangle's lowest three harmonics at two resonance cycles, its form at the top
// from kResTriangleFloor up. The phases are those of the one-cycle form above plus the turn each
// harmonic takes on the way (a half for the first two), so a blend of the two keeps each harmonic
// away from zero.
inline constexpr PdTopForm kResTriangleTopForm { -0.5f, { 0.63044292f, 0.5f, 0.2557797f }, { 0.5f, 1.0f, 0.5f } };

inline float pdTopFormAt (const PdTopForm& f, float p) noexcept
{
    using fastmath::tableCos2Pi;
    return f.mean + f.amplitude[0] * tableCos2Pi (p + f.phase[0]) + f.amplitude[1] * tableCos2Pi (2.0f * p + f.phase[1])
           + f.amplitude[2] * tableCos2Pi (3.0f * p + f.phase[2]);
}

inline float pdTopFormAt (int wave, float p) noexcept { return pdTopFormAt (kPdTopForms[wave], p); }

// Sinepulse's harmonics 1..3 at DCW 0, 0.05, ... up to its floor; their phases move in a straight
// line with the DCW (pdSinePulseTopForm).
inline constexpr float kSinePulseTopAmplitudes[15][3] {
    { 0.0f, 1.0f, 0.0f },
    { 0.05544035f, 0.99665323f, 0.05964286f },
    { 0.11078275f, 0.9866455f, 0.11779169f },
    { 0.16592971f, 0.97007212f, 0.17299333f },
    { 0.22078396f, 0.9470911f, 0.22387431f },
    { 0.27524919f, 0.917921f, 0.26917835f },
    { 0.32922988f, 0.88283848f, 0.30779949f },
    { 0.38263172f, 0.84217515f, 0.33881126f },
    { 0.43536202f, 0.79631348f, 0.36149043f },
    { 0.48732949f, 0.74568279f, 0.37533441f },
    { 0.538445f, 0.69075383f, 0.38007271f },
    { 0.5886213f, 0.63203391f, 0.37567122f },
    { 0.63777354f, 0.57006088f, 0.36232985f },
    { 0.68581933f, 0.50539713f, 0.34047359f },
    { 0.73267926f, 0.43862314f, 0.31073711f },
};

// Sinepulse's top form at DCW c: its lowest three harmonics, the floor's form from the floor up.
inline PdTopForm pdSinePulseTopForm (float c) noexcept
{
    if (! (c < kSinePulseFloor))
        return kPdTopForms[3];
    const float x = std::max (c, 0.0f) * 20.0f;
    const int i = std::min (static_cast<int> (x), 13);
    const float t = x - static_cast<float> (i);
    PdTopForm f;
    for (int h = 0; h < 3; ++h)
        f.amplitude[h] = kSinePulseTopAmplitudes[i][h] + (kSinePulseTopAmplitudes[i + 1][h] - kSinePulseTopAmplitudes[i][h]) * t;
    f.phase[0] = 0.75f + 0.245f * c;
    f.phase[1] = 0.49f * c;
    f.phase[2] = 0.75f + 0.735f * c;
    return f;
}

// The resonant triangle's top form at resonance multiple r (1..2 and up): its one-cycle form at 1,
// its two-cycle form from 2 up, and amplitudes and phases in between moved along as the plain
// form's own harmonics move.
inline PdTopForm pdResTriangleTopForm (float r) noexcept
{
    const float t = std::min (r - 1.0f, 1.0f);
    const PdTopForm& from = kPdTopForms[6];
    const PdTopForm& to = kResTriangleTopForm;
    PdTopForm f;
    f.mean = from.mean + (to.mean - from.mean) * t;
    for (int h = 0; h < 3; ++h)
    {
        f.amplitude[h] = from.amplitude[h] + (to.amplitude[h] - from.amplitude[h]) * t;
        f.phase[h] = from.phase[h] + (to.phase[h] - from.phase[h]) * t;
    }
    return f;
}

// The pulse of width pw (its mean taken away) by its lowest three harmonics.
inline float pdPulseTopFormAt (float p, float pw) noexcept
{
    using fastmath::tableCos2Pi;
    using fastmath::tableSin2Pi;
    // (4 / (h pi)) sin(h pi pw) cos(2 pi h (p - pw / 2)); two whole cycles keep the argument positive.
    const float centred = p - 0.5f * pw + 2.0f;
    return 1.2732395f * tableSin2Pi (0.5f * pw) * tableCos2Pi (centred)
           + 0.63661977f * tableSin2Pi (pw) * tableCos2Pi (2.0f * centred)
           + 0.42441318f * tableSin2Pi (1.5f * pw) * tableCos2Pi (3.0f * centred);
}

// How far the waves that fade at the top have gone toward their top forms at this limit.
inline float pdTopFade (float limit) noexcept
{
    return std::min (std::max (1.0f - limit * (1.0f / kPdTopFadeLimit), 0.0f), 1.0f);
}

// The DCW-dependent constants of one wave, so a running oscillator computes them only when
// its DCW moves; pdWaveAt then costs one cosine and a few multiplies.
struct PdWaveShape
{
    int wave = 0;
    float a = 0.0f, b = 0.0f;
    float toward = 0.0f; // share of the wave's top form in its value
    float form = 0.0f;   // sinepulse: the DCW its top form is taken at
    bool edges = false;  // a resonant wave, whose window's edges are smoothed
};

// Where a resonant wave's window meets itself (phase 0): the value's step (respulse's), the
// slopes per unit of phase and the second derivatives either side; and where it turns (phase
// 0.5): the slopes and second derivatives either side. Taken down by the share of the top form.
template <typename T>
struct PdStartEdge
{
    T jump, slopeAfter, slopeBefore, bendAfter, bendBefore;
};
template <typename T>
struct PdHalfEdge
{
    T slopeBefore, slopeAfter, bendBefore, bendAfter;
};

// A resonant wave's edges from a, its resonance multiple, cos and sin of 2 pi a (of pi a for
// the middle) and the share left of the plain wave: written once for a float and for lanes of
// them. c and s below are cos and sin (2 pi a p), w the window.
template <typename T>
inline PdStartEdge<T> pdResonantStart (int wave, T a, T cosFull, T sinFull, T plain) noexcept
{
    const T angular = 6.2831855f * a; // d/dp of the cosine's argument
    const T zero {};
    switch (wave)
    {
        case 5: // 1 - (1 - c) (1 - p)
            return { zero, zero, (1.0f - cosFull) * plain, -(angular * angular) * plain, 2.0f * angular * sinFull * plain };
        case 6: // tri (1 + c) - 1
            return { zero, zero + 4.0f * plain, -2.0f * (1.0f + cosFull) * plain, zero, 4.0f * angular * sinFull * plain };
        case 7: // s w, w = min (2 q, 1)
            return { zero, angular * plain, -2.0f * sinFull * plain, zero, -4.0f * angular * cosFull * plain };
        default: // 9: c w, w = |1 - 2 p|
            return { (1.0f - cosFull) * plain, zero - 2.0f * plain, (2.0f * cosFull - angular * sinFull) * plain, -(angular * angular) * plain,
                     (-(angular * angular) * cosFull - 4.0f * angular * sinFull) * plain };
    }
}

template <typename T>
inline PdHalfEdge<T> pdResonantHalf (int wave, T a, T cosHalf, T sinHalf, T plain) noexcept
{
    const T angular = 6.2831855f * a;
    const T squared = angular * angular;
    switch (wave)
    {
        case 5:
        {
            const T slope = (1.0f - cosHalf - 0.5f * angular * sinHalf) * plain;
            const T bend = (-0.5f * squared * cosHalf + 2.0f * angular * sinHalf) * plain;
            return { slope, slope, bend, bend };
        }
        case 6:
        {
            const T bend = -squared * cosHalf * plain;
            return { (2.0f * (1.0f + cosHalf) - angular * sinHalf) * plain, (-2.0f * (1.0f + cosHalf) - angular * sinHalf) * plain,
                     bend - 4.0f * angular * sinHalf * plain, bend + 4.0f * angular * sinHalf * plain };
        }
        case 7:
            return { angular * cosHalf * plain, (angular * cosHalf - 2.0f * sinHalf) * plain, -squared * sinHalf * plain,
                     (-squared * sinHalf - 4.0f * angular * cosHalf) * plain };
        default:
            return { -2.0f * cosHalf * plain, 2.0f * cosHalf * plain, 4.0f * angular * sinHalf * plain, -4.0f * angular * sinHalf * plain };
    }
}

// `dcw` is the wave's DCW amount, `limit` the high-note limit on it (1 leaves it alone).
inline PdWaveShape pdWaveShape (int wave, float dcw, float ratio, float limit = 1.0f) noexcept
{
    const float e = std::min (std::max (dcw, 0.0f), 1.0f);
    const float d = std::min (e, limit);
    const auto sawLike = [wave] (float w) {
        w = std::min (std::max (w, 0.01f), 0.5f);
        return PdWaveShape { wave, (0.5f - w) / (1.0f - w), (0.5f - w) / w };
    };
    switch (wave)
    {
        case 0: return sawLike (0.5f - 0.5f * d);
        case 1:
        {
            const float v = std::min (std::sqrt (std::sqrt (d)), 0.999f); // d^0.25 sharpens the edges early
            return { wave, v / (1.0f - v), 0.0f };
        }
        case 2:
        {
            const float v = std::min (d, 0.99f);
            return { wave, v / (1.0f - v), 0.0f };
        }
        case 3:
        {
            // kSinePulseFloor: the fade runs from where the limit meets the DCW it holds to the top.
            const float c = std::min (e, kSinePulseFloor);
            PdWaveShape shape = sawLike (0.5f - 0.49f * std::min (e, std::max (limit, c)));
            const float share = c < kSinePulseFloor ? (c > 0.0f ? (c - limit) / c : 0.0f) : (c - limit) * (1.0f / kSinePulseFloor);
            shape.toward = std::min (std::max (share, 0.0f), 1.0f);
            shape.form = c;
            return shape;
        }
        case 4: return { wave, 0.5f / std::min (std::max (0.5f - 0.5f * d, 0.01f), 0.5f), 0.0f };
        case 6: // kResTriangleFloor
            return { wave, std::max (1.0f + (ratio - 1.0f) * std::min (e, std::max (limit, kResTriangleFloor)), 1.0f), 0.0f, pdTopFade (limit), 0.0f,
                     true };
        case 5:
        case 7:
        case 9: return { wave, std::max (1.0f + (ratio - 1.0f) * d, 1.0f), 0.0f, pdTopFade (limit), 0.0f, true };
        default: return { wave, 0.0f, 0.0f };
    }
}

inline float pdWavePlainAt (const PdWaveShape& s, float p) noexcept
{
    // Every argument below is at least 0 and under 17 cycles, where the table is exact to 4e-7.
    using fastmath::tableCos2Pi;
    const float q = 1.0f - p;
    switch (s.wave)
    {
        case 0: // saw
            return tableCos2Pi (p + std::min (s.a * q, s.b * p));
        case 1: // square
        {
            float t = 2.0f * p + 1.0f;
            t -= fastmath::floor (t);
            float u = t - std::min (s.a * (1.0f - t), t);
            if (p >= 0.5f)
                u += 1.0f;
            return tableCos2Pi (0.5f * u);
        }
        case 2: // pulse
            return tableCos2Pi (p - std::min (s.a * q, p));
        case 3: // sinepulse: two cosine cycles per period
            return tableCos2Pi (2.0f * (p + std::min (s.a * q, s.b * p)));
        case 4: // halfsine
            return p < 0.5f ? tableCos2Pi (p) : tableCos2Pi (std::min ((p - 0.5f) * s.a + 0.5f, 1.0f));
        // The resonant waves' cosines take a * p (under 16 cycles) as it is: the table folds it
        // into one cycle itself.
        case 5: // ressaw
            return 1.0f - (0.5f - 0.5f * tableCos2Pi (s.a * p)) * 2.0f * q;
        case 6: // restriangle
        {
            const float tri = p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
            return tri * (0.5f * tableCos2Pi (s.a * p) + 0.5f) * 2.0f - 1.0f;
        }
        case 7: // restrapezoid
            return fastmath::tableSin2Pi (s.a * p) * std::min (2.0f * q, 1.0f);
        case 8: // pwm: the pulse width is applied by the oscillator unit
            return p < 0.5f ? 1.0f : -1.0f;
        case 9: // respulse
            return tableCos2Pi (s.a * p) * (p < 0.5f ? 1.0f - 2.0f * p : 2.0f * (p - 0.5f));
        default:
            return 0.0f;
    }
}

inline float pdWaveAt (const PdWaveShape& s, float p) noexcept
{
    const float v = pdWavePlainAt (s, p);
    if (! (s.toward > 0.0f))
        return v;
    const float top = s.wave == 6   ? pdTopFormAt (pdResTriangleTopForm (s.a), p)
                      : s.wave == 3 ? pdTopFormAt (pdSinePulseTopForm (s.form), p)
                                    : pdTopFormAt (s.wave, p);
    return v + (top - v) * s.toward;
}


// Value of `wave` at `phase` (0..1) for DCW amount `dcw` (clamped to 0..1; 0 = plain cosine).
// `ratio` is the resonant waves' frequency multiple at full DCW. 0 for a wave index outside 0..9.
// Pure: safe to call from any thread.
inline float pdWave (int wave, float phase, float dcw, float ratio) noexcept
{
    return pdWavePlainAt (pdWaveShape (wave, dcw, ratio), phase); // no limit: no top form
}

// Ten gains that match each wave's RMS at full DCW to the full-DCW saw. Computed once, on first call.
const float* pdWaveRmsGains() noexcept;

// Two-sided polynomial residual that band-limits a unit step at phase 0 moving by dt per sample.
inline float polyBlep (float t, float dt) noexcept
{
    if (dt <= 0.0f)
        return 0.0f;
    if (t < dt)
    {
        const float x = t / dt;
        return x + x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + x + x + 1.0f;
    }
    return 0.0f;
}
// How far either side of an edge, in samples, the residuals below reach.
inline constexpr float kEdgeReach = 3.0f;
// The kernel's sharpening: a quintic B-spline less a quarter of its second derivative, which stays
// within 0.6 dB of flat up to a fifth of the rate and holds everything from four fifths of it to
// one and a fifth (what folds back under a fifth) more than 50 dB down.
inline constexpr float kEdgeSharpening = 0.25f;

// The band-limited step less the step, the band-limited ramp less the ramp (a change of slope of
// 1 a sample) and the same for a change of the second derivative of 1 a sample squared, `tau`
// samples after the edge (before it when negative), for |tau| < kEdgeReach. The kernel's
// integrals are sums of truncated powers of 3 - |tau|; the step's and the bend's are odd, the
// ramp's even (the sharpening leaves the kernel no second moment, so the bend's stays local).
inline void pdEdgeResiduals (float tau, float& step, float& ramp, float& bend) noexcept
{
    const float s0 = kEdgeReach - std::abs (tau);
    const float s1 = std::max (s0 - 1.0f, 0.0f), s2 = std::max (s0 - 2.0f, 0.0f);
    const float a2 = s0 * s0, b2 = s1 * s1, c2 = s2 * s2;
    const float a4 = a2 * a2, b4 = b2 * b2, c4 = c2 * c2;
    const float t4 = a4 - 6.0f * b4 + 15.0f * c4;
    const float t5 = a4 * s0 - 6.0f * b4 * s1 + 15.0f * c4 * s2;
    const float t6 = a4 * a2 - 6.0f * b4 * b2 + 15.0f * c4 * c2;
    const float t7 = a4 * a2 * s0 - 6.0f * b4 * b2 * s1 + 15.0f * c4 * c2 * s2;
    const float before = t6 * (1.0f / 720.0f) - kEdgeSharpening * t4 * (1.0f / 24.0f);
    step = tau >= 0.0f ? -before : before;
    ramp = t7 * (1.0f / 5040.0f) - kEdgeSharpening * t5 * (1.0f / 120.0f);
    const float t8 = a4 * a4 - 6.0f * b4 * b4 + 15.0f * c4 * c4;
    const float bent = t8 * (1.0f / 40320.0f) - kEdgeSharpening * t6 * (1.0f / 720.0f);
    bend = tau >= 0.0f ? -bent : bent;
}

// The step residual of an edge at phase 0 (a step of 2 upwards, as polyBlep's) for a phase t
// moving dt a sample: 0 away from the edge.
inline float pdStepResidual (float t, float dt) noexcept
{
    const float reach = kEdgeReach * dt;
    if (! (t < reach || t > 1.0f - reach))
        return 0.0f;
    float step, ramp, bend;
    pdEdgeResiduals ((t < 0.5f ? t : t - 1.0f) / dt, step, ramp, bend);
    return step + step;
}

// What the resonant waves' edges add at phase p (before any warp) moving dt a sample: the jump
// and the changes of slope and of second derivative at 0 and at the width pw, where the warp's
// slopes are `below` and `above` (1 without warp). Worked out only near an edge (out of line:
// most samples are not).
float pdEdgeResidualNear (const PdWaveShape& s, float p, float dt, float pw, float below, float above, bool nearStart, bool nearHalf) noexcept;

// The same from a shape's edges worked out before (pdResonantStart() and pdResonantHalf() of its
// multiple and share), for a loop that keeps them while its shape stands.
struct PdEdges
{
    PdStartEdge<float> start;
    PdHalfEdge<float> half;
    // Only those asked for; the others are left at 0.
    static PdEdges of (const PdWaveShape& s, bool start = true, bool half = true) noexcept;
};
float pdEdgeResidualNear (const PdEdges& e, const PdWaveShape& s, float p, float dt, float pw, float below, float above, bool nearStart,
                          bool nearHalf) noexcept;

// Adds it to v where some edge is near.
inline void pdAddEdgeResidual (float& v, const PdWaveShape& s, float p, float dt, float pw = 0.5f, float below = 1.0f, float above = 1.0f) noexcept
{
    const float reach = kEdgeReach * dt;
    const bool nearStart = p < reach || p > 1.0f - reach, nearHalf = std::abs (p - pw) < reach;
    if (nearStart || nearHalf)
        v += pdEdgeResidualNear (s, p, dt, pw, below, above, nearStart, nearHalf);
}

// A stretch of a resonant wave's cycle, phases `from` to `to`, where no edge is near for any step
// of at most `widest` a sample: pdAddEdgeResidual adds nothing there, so a loop that finds its
// phase inside one need not ask it. Empty by default.
struct PdEdgeFreeSpan
{
    float widest = -1.0f, from = 1.0f, to = 0.0f;

    bool holds (float p, float dt) const noexcept { return dt <= widest && p >= from && p <= to; }

    // The stretch p sits in, for a phase that is near no edge at step dt (unwarped). It serves
    // steps up to a sixteenth wider (a glide, vibrato); its ends keep a margin over the rounding
    // of the tests it stands for.
    static PdEdgeFreeSpan around (float p, float dt) noexcept
    {
        const float widest = dt * 1.0625f;
        const float reach = kEdgeReach * widest * 1.001f + 1.0e-6f;
        return p < 0.5f ? PdEdgeFreeSpan { widest, reach, 0.5f - reach } : PdEdgeFreeSpan { widest, 0.5f + reach, 1.0f - reach };
    }
};

// Waves 5, 6, 7 and 9: one test of a bit, as the steady loops ask it every sample.
inline constexpr bool pdIsResonant (int wave) noexcept { return static_cast<unsigned> (wave) < 10u && ((0x2e0u >> wave) & 1u) != 0; }
} // namespace selvane::dsp
