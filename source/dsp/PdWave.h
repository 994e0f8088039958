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

// The DCW-dependent constants of one wave, so a running oscillator computes them only when
// its DCW moves; pdWaveAt then costs one cosine and a few multiplies.
struct PdWaveShape
{
    int wave = 0;
    float a = 0.0f, b = 0.0f;
};

inline PdWaveShape pdWaveShape (int wave, float dcw, float ratio) noexcept
{
    const float d = std::min (std::max (dcw, 0.0f), 1.0f);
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
        case 3: return sawLike (0.5f - 0.49f * d);
        case 4: return { wave, 0.5f / std::min (std::max (0.5f - 0.5f * d, 0.01f), 0.5f), 0.0f };
        case 5:
        case 6:
        case 7:
        case 9: return { wave, std::max (1.0f + (ratio - 1.0f) * d, 1.0f), 0.0f };
        default: return { wave, 0.0f, 0.0f };
    }
}

inline float pdWaveAt (const PdWaveShape& s, float p) noexcept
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

// Value of `wave` at `phase` (0..1) for DCW amount `dcw` (clamped to 0..1; 0 = plain cosine).
// `ratio` is the resonant waves' frequency multiple at full DCW. 0 for a wave index outside 0..9.
// Pure: safe to call from any thread.
inline float pdWave (int wave, float phase, float dcw, float ratio) noexcept
{
    return pdWaveAt (pdWaveShape (wave, dcw, ratio), phase);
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
