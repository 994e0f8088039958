// Cheap stand-ins for floor, wrap, sine, cosine, tan and tanh where the audio path calls them
// per sample or per control step.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace selvane::dsp::fastmath
{
// floor() without a library call on a plain SSE2 target. From 2^23 on every float is whole, and
// converting one beyond int's range is undefined, so those (and NaN) pass through unchanged.
inline float floor (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return x;
    const float truncated = static_cast<float> (static_cast<int> (x));
    return truncated > x ? truncated - 1.0f : truncated;
}

// Fractional part in [0, 1), for positive and negative phases alike.
inline float wrap (float x) noexcept
{
    const float w = x - floor (x);
    return w < 1.0f ? w : 0.0f; // -tiny - floor(-tiny) rounds up to 1
}

// cos(2 pi x) for any x; the error stays within float round-off over the whole cycle.
inline float cos2Pi (float x) noexcept
{
    x -= floor (x + 0.5f); // [-0.5, 0.5)
    x = std::abs (x);      // [0, 0.5]; cos(2 pi x) = -sin(2 pi (x - 1/4))
    const float y = (x - 0.25f) * 6.2831853f; // [-pi/2, pi/2]
    // Degree-9 minimax sine (error 3e-9 before rounding), evaluated in a short dependency chain.
    const float z = y * y;
    const float z2 = z * z;
    const float low = 0.999999977f + z * -0.166666476f;
    const float high = 0.00833289979f + z * -0.000198008959f + z2 * 2.59048479e-6f;
    return -(y * (low + z2 * high));
}

// sin(2 pi x) for any x.
inline float sin2Pi (float x) noexcept { return cos2Pi (x - 0.25f); }

// One cycle of sin(2 pi x) in 4096 points, the first repeated at the end. Built by the compiler,
// so it is there before any code runs and a lookup needs no first-use guard.
inline constexpr int kCycleTableBits = 12;
inline constexpr int kCycleTableSize = 1 << kCycleTableBits;
extern const std::array<float, kCycleTableSize + 1> cycleSineTable;

namespace detail
{
// The table read at x cycles plus `quarters` quarter cycles, the quarters added to the index so
// they cost no precision. Truncating instead of flooring, a negative x reads a step outward
// (within 3e-6); the mask keeps any index inside the table. x must be finite and below 2^18.
inline float readCycleTable (float x, int quarters) noexcept
{
    const float t = x * static_cast<float> (kCycleTableSize);
    const auto whole = static_cast<std::int32_t> (t);
    const float fraction = t - static_cast<float> (whole);
    const float* v = cycleSineTable.data() + ((whole + quarters * (kCycleTableSize / 4)) & (kCycleTableSize - 1));
    return v[0] + (v[1] - v[0]) * fraction;
}
} // namespace detail

// sin(2 pi x) and cos(2 pi x) from the table, linearly between its points: within 4e-7 of the
// library for 0 <= x < 2^18, for half the polynomial's work.
inline float tableSin2Pi (float x) noexcept { return detail::readCycleTable (x, 0); }
inline float tableCos2Pi (float x) noexcept { return detail::readCycleTable (x, 1); }
} // namespace selvane::dsp::fastmath

namespace selvane::dsp
{
// tan(x) for |x| <= pi/4, within 3e-7.
inline float tanNearZero (float x) noexcept
{
    const float x2 = x * x;
    return x * (945.0f - 105.0f * x2 + x2 * x2) / (945.0f - 420.0f * x2 + 15.0f * x2 * x2);
}

// tan(x) for 0 <= x < pi/2, within 1e-6 relative: above pi/4 it is 1 / tan(pi/2 - x).
inline float fastTan (float x) noexcept
{
    constexpr float quarterPi = 0.78539816f, halfPi = 1.5707963f;
    return x > quarterPi ? 1.0f / tanNearZero (halfPi - x) : tanNearZero (x);
}

// fastTanh()'s rational part alone, the same operations in the same order.
inline float fastTanhRational (float x) noexcept
{
    const float x2 = x * x;
    return x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2))) / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
}

// tanh(x) within 1e-4 for any x, and never beyond +-1: a saturator, not a precise function.
inline float fastTanh (float x) noexcept
{
    return std::clamp (fastTanhRational (std::clamp (x, -5.0f, 5.0f)), -1.0f, 1.0f);
}

// Up to this magnitude neither of fastTanh()'s clamps changes a value: the rational part first
// exceeds 1 at 4.9715118 (every float below it checked), so fastTanhRational() gives fastTanh()
// bit for bit. A loop whose chain runs through the saturator tests the bound beside the chain
// and leaves both clamps off it.
constexpr float kTanhUnclampedBound = 4.9f;

// sin(2 pi p) for a phase p in cycles (|p| below 2^22), within 1e-7: folded onto a quarter
// cycle without branches, then an odd polynomial.
inline float sineOfCycles (float p) noexcept
{
    const float x = p - static_cast<float> (static_cast<int> (p + std::copysign (0.5f, p))); // -0.5..0.5
    const float a = std::abs (x);
    const float folded = std::copysign (std::min (a, 0.5f - a), x); // -0.25..0.25
    const float y = 6.2831853f * folded;
    const float y2 = y * y;
    const float y4 = y2 * y2;
    // Taylor terms to y^11, paired (Estrin) so the multiplies overlap instead of queueing.
    const float p01 = 1.0f - 1.6666667e-1f * y2;
    const float p23 = 8.3333333e-3f - 1.9841270e-4f * y2;
    const float p45 = 2.7557319e-6f - 2.5052108e-8f * y2;
    return y * (p01 + y4 * (p23 + y4 * p45));
}

// e^x within 2e-7 relative for |x| <= 80 (clamped there): a power of two times a short
// polynomial, for per-sample solvers that would otherwise call exp several times a sample.
inline float fastExp (float x) noexcept
{
    x = std::clamp (x, -80.0f, 80.0f);
    const float t = x * 1.44269504f;                // in powers of two
    const float whole = fastmath::floor (t + 0.5f); // nearest integer: the fraction stays in -0.5..0.5
    const float f = (t - whole) * 0.693147181f;     // back to natural units, |f| <= 0.347
    const float p = 1.0f + f * (1.0f + f * (0.5f + f * (0.166666672f + f * (0.0416666679f + f * (0.00833333377f + f * 0.00138888892f)))));
    const std::int32_t bits = (static_cast<std::int32_t> (whole) + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

// ln x for finite x > 0, within 2e-5: exponent and mantissa apart, then an odd series.
inline float fastLog (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto exponent = static_cast<float> (((bits >> 23) & 255) - 127);
    bits = (bits & 0x007FFFFF) | 0x3F800000; // mantissa in 1..2
    float m;
    std::memcpy (&m, &bits, sizeof (m));
    const float s = (m - 1.0f) / (m + 1.0f); // 0..1/3
    const float s2 = s * s;
    return exponent * 0.693147181f + 2.0f * s * (1.0f + s2 * (0.333333343f + s2 * (0.2f + s2 * (0.142857149f + s2 * 0.111111112f))));
}
} // namespace selvane::dsp
