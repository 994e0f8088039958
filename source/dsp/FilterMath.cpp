/*
 * Works out biquad coefficients, normalised by a0, for the filters. The cookbook shapes take cos
 * and sin of the angle from angleOf(), build the six raw terms and pass them through normalised().
 * The FromTan shapes start from k = tan(pi f / rate) instead, so they need no sine or cosine, and
 * they share one denominator from tanTerms().
 */
#include "dsp/FilterMath.h"

namespace selvane::dsp
{
namespace
{
struct Angle
{
    float cosW, sinW;
};

// The angle is worked out in double and only its cosine and sine are rounded to float. A rate of
// zero or below falls back to 44100, so a filter not yet prepared still gets a finite angle. For
// example, 1000 Hz at 48000 gives w = 0.1309.
Angle angleOf (double rate, float hz) noexcept
{
    const double w = 2.0 * 3.141592653589793 * hz / (rate > 0.0 ? rate : 44100.0);
    return { static_cast<float> (std::cos (w)), static_cast<float> (std::sin (w)) };
}

// One reciprocal scales all five kept terms. a0 itself is left out because it becomes 1.
BiquadCoefficients normalised (float b0, float b1, float b2, float a0, float a1, float a2) noexcept
{
    const float n = 1.0f / a0;
    return { b0 * n, b1 * n, b2 * n, a1 * n, a2 * n };
}
} // namespace

BiquadCoefficients BiquadCoefficients::lowPass (double rate, float hz, float q) noexcept
{
    const auto [c, s] = angleOf (rate, hz);
    const float alpha = s / (2.0f * q);
    return normalised ((1.0f - c) * 0.5f, 1.0f - c, (1.0f - c) * 0.5f, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoefficients BiquadCoefficients::highPass (double rate, float hz, float q) noexcept
{
    const auto [c, s] = angleOf (rate, hz);
    const float alpha = s / (2.0f * q);
    return normalised ((1.0f + c) * 0.5f, -(1.0f + c), (1.0f + c) * 0.5f, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoefficients BiquadCoefficients::allPass (double rate, float hz, float q) noexcept
{
    const auto [c, s] = angleOf (rate, hz);
    const float alpha = s / (2.0f * q);
    return normalised (1.0f - alpha, -2.0f * c, 1.0f + alpha, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoefficients BiquadCoefficients::lowShelf (double rate, float hz, float gainDb) noexcept
{
    const auto [c, s] = angleOf (rate, hz);
    // a is the square root of the linear gain, so 6 dB gives a = 10^0.15, about 1.413.
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float beta = 2.0f * std::sqrt (a) * (s / 2.0f * 1.4142135f); // 2 sqrt(A) alpha, slope 1
    return normalised (a * ((a + 1.0f) - (a - 1.0f) * c + beta),
                       2.0f * a * ((a - 1.0f) - (a + 1.0f) * c),
                       a * ((a + 1.0f) - (a - 1.0f) * c - beta),
                       (a + 1.0f) + (a - 1.0f) * c + beta,
                       -2.0f * ((a - 1.0f) + (a + 1.0f) * c),
                       (a + 1.0f) + (a - 1.0f) * c - beta);
}

BiquadCoefficients BiquadCoefficients::highShelf (double rate, float hz, float gainDb) noexcept
{
    const auto [c, s] = angleOf (rate, hz);
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float beta = 2.0f * std::sqrt (a) * (s / 2.0f * 1.4142135f);
    return normalised (a * ((a + 1.0f) + (a - 1.0f) * c + beta),
                       -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c),
                       a * ((a + 1.0f) + (a - 1.0f) * c - beta),
                       (a + 1.0f) - (a - 1.0f) * c + beta,
                       2.0f * ((a - 1.0f) - (a + 1.0f) * c),
                       (a + 1.0f) - (a - 1.0f) * c - beta);
}

BiquadCoefficients BiquadCoefficients::peaking (double rate, float hz, float gainDb, float q) noexcept
{
    const auto [c, s] = angleOf (rate, hz);
    const float a = std::pow (10.0f, gainDb / 40.0f);
    // At 0 dB, a = 1, so the numerator equals the denominator term for term and the section passes
    // its input unchanged.
    const float alpha = s / (2.0f * q);
    return normalised (1.0f + alpha * a, -2.0f * c, 1.0f - alpha * a, 1.0f + alpha / a, -2.0f * c, 1.0f - alpha / a);
}
namespace
{
struct TanTerms
{
    float norm, a1, a2;
};

// This is the bilinear-transform denominator 1 + k/q + k^2, scaled to 1. For example, k = 1 (f =
// rate/4) and q = 0.7071 give norm = 0.2929, a1 = 0 and a2 = 0.1716.
TanTerms tanTerms (float k, float q) noexcept
{
    const float k2 = k * k;
    const float norm = 1.0f / (1.0f + k / q + k2);
    return { norm, 2.0f * (k2 - 1.0f) * norm, (1.0f - k / q + k2) * norm };
}
} // namespace

BiquadCoefficients BiquadCoefficients::lowPassFromTan (float k, float q) noexcept
{
    const auto t = tanTerms (k, q);
    // The numerator is k^2 (1, 2, 1). Its sum, 4 k^2 norm, equals 1 + a1 + a2, so the gain at DC
    // is exactly 1.
    const float b0 = k * k * t.norm;
    return { b0, 2.0f * b0, b0, t.a1, t.a2 };
}

BiquadCoefficients BiquadCoefficients::highPassFromTan (float k, float q) noexcept
{
    const auto t = tanTerms (k, q);
    return { t.norm, -2.0f * t.norm, t.norm, t.a1, t.a2 };
}

BiquadCoefficients BiquadCoefficients::allPassFromTan (float k, float q) noexcept
{
    const auto t = tanTerms (k, q);
    // The numerator is the denominator in reverse order, which gives a magnitude of 1 at every
    // frequency.
    return { t.a2, t.a1, 1.0f, t.a1, t.a2 };
}
} // namespace selvane::dsp
