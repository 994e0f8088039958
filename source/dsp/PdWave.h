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
// Sinepulse's plain form is its octave, cos(4 pi p): the limit takes its DCW no lower than this,
// where the fundamental still leads, and fades its upper harmonics out from there instead.
inline constexpr float kSinePulseFloor = 0.7f;
// At a DCW of this or less the octave leads by the player's choice, and the limit keeps it.
inline constexpr float kSinePulseOctaveDcw = 0.45f;

// The resonant triangle's plain form (one resonance cycle) keeps only a weak fundamental, in
// opposition to the one it has from two cycles up: taken down to it, a high note lost its
// fundamental where the two met in the fade. The limit takes its DCW no lower than this, two
// resonance cycles, and a DCW under it stays as it is; its top form follows (pdTopFormAt).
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
    float jump = 0.0f;   // respulse's step where its cycle ends (see pdResPulseJump)
};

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
            // How much the player's DCW asks for the fundamental-first form: none at the
            // octave's DCW or less, all of it from the floor up.
            const float s = std::min (std::max ((e - kSinePulseOctaveDcw) * (1.0f / (kSinePulseFloor - kSinePulseOctaveDcw)), 0.0f), 1.0f);
            const float held = std::min (e, std::max (limit, kSinePulseFloor * s));
            PdWaveShape shape = sawLike (0.5f - 0.49f * held);
            shape.toward = s * std::min (std::max ((std::min (e, kSinePulseFloor) - limit) * (1.0f / kSinePulseFloor), 0.0f), 1.0f);
            return shape;
        }
        case 4: return { wave, 0.5f / std::min (std::max (0.5f - 0.5f * d, 0.01f), 0.5f), 0.0f };
        case 6: // kResTriangleFloor
            return { wave, std::max (1.0f + (ratio - 1.0f) * std::min (e, std::max (limit, kResTriangleFloor)), 1.0f), 0.0f, pdTopFade (limit) };
        case 5:
        case 7: return { wave, std::max (1.0f + (ratio - 1.0f) * d, 1.0f), 0.0f, pdTopFade (limit) };
        case 9:
        {
            // Its cycle's jump is smoothed at every wrap: worked out here, with the shape.
            PdWaveShape shape { wave, std::max (1.0f + (ratio - 1.0f) * d, 1.0f), 0.0f, pdTopFade (limit) };
            shape.jump = (1.0f - fastmath::tableCos2Pi (shape.a)) * (1.0f - shape.toward);
            return shape;
        }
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
    const float top = s.wave == 6 ? pdTopFormAt (pdResTriangleTopForm (s.a), p) : pdTopFormAt (s.wave, p);
    return v + (top - v) * s.toward;
}

// The jump of respulse (wave 9) at the end of its cycle, from its last value to its first:
// 1 - cos(2 pi r) for the resonance multiple r, taken down by the share of its top form.
inline float pdResPulseJump (const PdWaveShape& s) noexcept { return s.jump; }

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
} // namespace selvane::dsp
