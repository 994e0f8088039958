// The soft curve's arithmetic: e^x, e^x - 1 and ln(1 + z) over the ranges the curve uses, each
// finite for any input and never decreasing as its input grows, and the curve's difference
// quotient written so that nothing cancels in float. Each is written once for a float and for
// float lanes, with the same operations in the same order, so a lane gives the scalar result
// bit for bit.
#pragma once

#include "dsp/FloatLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace selvane::dsp::softmath
{
constexpr float kLowestExponent = -87.0f; // e^-87 is still a normal float
constexpr float kHalfLn2 = 0.34657359f;
// e^x - 1 where the series below and e^x - 1 meet (x = -kHalfLn2), as expNonPositive gives it.
constexpr float kExpm1Joint = -0.292893231f;

template <typename T>
inline T splat (float v) noexcept
{
    return T {} + v;
}
inline float magnitude (float x) noexcept { return std::abs (x); }
inline FloatLanes magnitude (FloatLanes x) noexcept { return absLanes (x); }
inline float floorOf (float x) noexcept
{
    // As floorLanes: truncated, then one down where that rounded up.
    const auto truncated = static_cast<float> (static_cast<std::int32_t> (x));
    return truncated > x ? truncated - 1.0f : truncated;
}
inline FloatLanes floorOf (FloatLanes x) noexcept { return floorLanes (x); }
// 2^n for a whole n of -126..127.
inline float powerOfTwo (float n) noexcept
{
    const std::int32_t bits = (static_cast<std::int32_t> (n) + 127) << 23;
    float p;
    std::memcpy (&p, &bits, sizeof (p));
    return p;
}
inline FloatLanes powerOfTwo (FloatLanes n) noexcept
{
    return reinterpret_cast<FloatLanes> ((__builtin_convertvector (n, IntLanes) + 127) << 23);
}

// x held to [low, high]; NaN reads as low.
template <typename T>
inline T hold (T x, float low, float high) noexcept
{
    x = x > low ? x : splat<T> (low);
    return x < high ? x : splat<T> (high);
}
#if defined(__SSE__)
template <>
inline FloatLanes hold (FloatLanes x, float low, float high) noexcept
{
    // maxps (a, b) is a > b ? a : b and minps (a, b) a < b ? a : b: the ternaries above exactly.
    return _mm_min_ps (_mm_max_ps (x, floatLanes (low)), floatLanes (high));
}
#endif

// e^x for x <= 0 within 1e-7 relative (above 0 reads as 0, below -87 and NaN as -87). 2^n times
// a polynomial of the rest r, with n chosen so that r, taken exactly, lies in [-ln2 / 2, ln2 / 2)
// and the polynomial held to [sqrt(1/2), sqrt(2)]: the largest value of one power is then
// exactly the smallest of the next, so the steps between powers never go back.
template <typename T>
inline T expNonPositive (T x) noexcept
{
    x = hold (x, kLowestExponent, 0.0f);
    // ln 2 in two parts, the first short enough that n times it is exact.
    const auto rest = [x] (T n) { return (x - n * 0.693145752f) - n * 1.42860677e-6f; };
    T n = floorOf (x * 1.44269504f + 0.5f); // -126..0, a step off near the joints
    const T guess = rest (n);
    n = guess >= kHalfLn2 ? n + 1.0f : (guess < -kHalfLn2 ? n - 1.0f : n);
    const T r = rest (n);
    // Horner's order: in pairs (Estrin) the rounding can step back by one at the lower end.
    const T p = 1.0f + r * (1.0f + r * (0.5f + r * (0.166666672f + r * (0.0416666679f + r * (0.00833333377f + r * (0.00138888892f + r * 0.000198412701f))))));
    return hold (p, 0.70710677f, 1.41421354f) * powerOfTwo (n);
}

// e^x - 1 for x <= 0 from x and e^x (expNonPositive (x), read only where x < -kHalfLn2), within
// 2e-7 relative also where x is tiny (above 0 reads as 0, below -87 and NaN as -87). Near 0 a
// series, further out e^x - 1; the series is held at or above the value e^x - 1 gives where they
// meet, so the two join without a step back.
template <typename T>
inline T expm1NonPositive (T x, T expX) noexcept
{
    x = hold (x, kLowestExponent, 0.0f);
    // Horner's order, as in expNonPositive.
    const T series = x * (1.0f + x * (0.5f + x * (0.166666672f + x * (0.0416666679f + x * (0.00833333377f + x * (0.00138888892f + x * 0.000198412701f))))));
    const T near = series > kExpm1Joint ? series : splat<T> (kExpm1Joint);
    return x >= -kHalfLn2 ? near : expX - 1.0f;
}
template <typename T>
inline T expm1NonPositive (T x) noexcept
{
    return expm1NonPositive (x, expNonPositive (x));
}

// 2 atanh s for -1/3 <= s <= 0 (held there), an odd series: ln(1 + z) where s = z / (2 + z).
template <typename T>
inline T twiceAtanhThird (T s) noexcept
{
    s = hold (s, -1.0f / 3.0f, 0.0f);
    const T s2 = s * s;
    const T s4 = s2 * s2;
    const T p = ((1.0f + s2 * 0.333333343f) + s4 * (0.2f + s2 * 0.142857149f)) + (s4 * s4) * ((0.111111112f + s2 * 0.0909090936f) + s4 * 0.0769230798f);
    return (2.0f * s) * p;
}

// ln(1 + z) for -1/2 <= z <= 0 within 3e-7 relative (held to that range; NaN reads as -1/2).
template <typename T>
inline T log1pHalf (T z) noexcept
{
    z = hold (z, -0.5f, 0.0f);
    return twiceAtanhThird (z / (2.0f + z));
}

// tanh u from u and expU = e^(-2|u|): (1 - expU) / (1 + expU) with u's sign.
// tanh u / gain from u and expU = e^(-2|u|): (1 - expU) / ((1 + expU) gain) with u's sign.
template <typename T, typename Gain>
inline T tanhOverGain (T u, T expU, Gain gain) noexcept
{
    const T t = (1.0f - expU) / ((1.0f + expU) * gain);
    return u < 0.0f ? -t : t;
}

// F(u) - F(v) with F = ln cosh, from expU = e^(-2|u|), expV = e^(-2|v|) and
// spread = e^(-2 | |u| - |v| |) - 1. With p = |u|, q = |v|, lo and hi the smaller and larger:
// F(hi) - F(lo) = (hi - lo) + ln(1 + s (e^(-2 (hi - lo)) - 1)), s = e^(-2 lo) / (1 + e^(-2 lo))
// at most a half, and F(u) - F(v) = F(p) - F(q). The logarithm's argument z = s (e^.. - 1) goes
// in as z / (2 + z) = e^(-2 lo) spread / (2 + e^(-2 lo) (2 + spread)), one division. Every term
// keeps its relative precision, so the difference is good to a few float steps of itself however
// close u and v are and however far out, where ln cosh itself in float would cancel it away.
template <typename T>
inline T lnCoshDifference (T u, T v, T expU, T expV, T spread) noexcept
{
    const T p = magnitude (u), q = magnitude (v);
    const T lo = p < q ? p : q;
    const T hi = p < q ? q : p;
    const T expLo = expU < expV ? expV : expU; // e^(-2 lo)
    const T scaled = expLo * spread;
    const T rise = (hi - lo) + twiceAtanhThird (scaled / (2.0f + expLo * (2.0f + spread))); // F(hi) - F(lo), never below 0
    return p < q ? -rise : rise;
}
} // namespace selvane::dsp::softmath
