// Four floats in one vector register, for blocks that run the left and right channels side by
// side (left in lane 0, right in lane 1). Each lane does the same IEEE operations in the same
// order as the scalar code, so a lane gives the scalar result bit for bit.
#pragma once

#include "dsp/SampleGuards.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace selvane::dsp
{
using FloatLanes = float __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

inline FloatLanes floatLanes (float all) noexcept { return FloatLanes { all, all, all, all }; }
inline FloatLanes floatLanes (float left, float right) noexcept { return FloatLanes { left, right, 0.0f, 0.0f }; }

// flushTiny() in every lane: below the threshold in magnitude reads as 0; NaN passes.
inline FloatLanes flushTiny (FloatLanes x) noexcept
{
    const auto magnitude = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & 0x7fffffff);
    const IntLanes tiny = magnitude < kFlushThreshold;
    return reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & ~tiny);
}

// The smaller of `smallest` and |x| in each lane (a NaN in x leaves `smallest`): kept beside a
// loop that runs without flushTiny(), which changes nothing while every |x| stays at or above
// the threshold (anyBelowFlush false).
inline FloatLanes minMagnitude (FloatLanes smallest, FloatLanes x) noexcept
{
    const auto magnitude = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & 0x7fffffff);
    return magnitude < smallest ? magnitude : smallest;
}
inline bool anyBelowFlush (FloatLanes smallest) noexcept
{
    const IntLanes below = smallest < kFlushThreshold;
    return (below[0] | below[1] | below[2] | below[3]) != 0;
}

// { x, a[0], a[1], a[2] }: the lanes moved up by one, x in the first.
inline FloatLanes shiftInto (FloatLanes a, float x) noexcept
{
#if defined(__SSE2__)
    const __m128 shifted = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (reinterpret_cast<__m128> (a)), 4));
    return reinterpret_cast<FloatLanes> (_mm_move_ss (shifted, _mm_set_ss (x)));
#else
    return FloatLanes { x, a[0], a[1], a[2] };
#endif
}

// std::abs() in every lane.
inline FloatLanes absLanes (FloatLanes x) noexcept
{
    return reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & 0x7fffffff);
}

// The lanes' values negated where the mask is set (a sign flip, exact as a multiply by -1 is).
inline FloatLanes flipSigns (FloatLanes x, IntLanes signMask) noexcept
{
    return reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) ^ signMask);
}

// std::floor() in every lane, for values within the int range (what the delay reads need):
// truncated, then one down where that rounded up. -0 comes out as +0.
inline FloatLanes floorLanes (FloatLanes x) noexcept
{
    const FloatLanes truncated = __builtin_convertvector (__builtin_convertvector (x, IntLanes), FloatLanes);
    const IntLanes roundedUp = truncated > x;
    return truncated - reinterpret_cast<FloatLanes> (roundedUp & reinterpret_cast<IntLanes> (floatLanes (1.0f)));
}

// std::clamp() in every lane: below low gives low, above high gives high, NaN passes.
inline FloatLanes clampLanes (FloatLanes x, float low, float high) noexcept
{
    const FloatLanes lo = floatLanes (low), hi = floatLanes (high);
#if defined(__SSE2__)
    // maxps (a, b) is a > b ? a : b and minps (a, b) a < b ? a : b, the second operand on NaN:
    // the ternaries below exactly, without the masks the compiler builds for them.
    return reinterpret_cast<FloatLanes> (_mm_min_ps (reinterpret_cast<__m128> (hi), _mm_max_ps (reinterpret_cast<__m128> (lo), reinterpret_cast<__m128> (x))));
#else
    x = x < lo ? lo : x;
    return hi < x ? hi : x;
#endif
}

// fastTanhRational() (dsp/FastMath.h) in every lane, operation for operation.
inline FloatLanes fastTanhRational (FloatLanes x) noexcept
{
    const FloatLanes x2 = x * x;
    return x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2))) / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
}

// fastTanh() (dsp/FastMath.h) in every lane, operation for operation.
inline FloatLanes fastTanh (FloatLanes x) noexcept
{
    return clampLanes (fastTanhRational (clampLanes (x, -5.0f, 5.0f)), -1.0f, 1.0f);
}

// tanNearZero() (dsp/FastMath.h) in every lane, operation for operation.
inline FloatLanes tanNearZero (FloatLanes x) noexcept
{
    const FloatLanes x2 = x * x;
    return x * (945.0f - 105.0f * x2 + x2 * x2) / (945.0f - 420.0f * x2 + 15.0f * x2 * x2);
}

// std::max() in every lane: b where a < b, else a.
inline FloatLanes maxLanes (FloatLanes a, FloatLanes b) noexcept
{
    return a < b ? b : a;
}

// Lanes 0 and 1 swapped (left and right trade places).
inline FloatLanes swapLeftRight (FloatLanes x) noexcept
{
    return __builtin_shufflevector (x, x, 1, 0, 2, 3);
}

// Lanes 0 and 1 stored as two consecutive floats, and loaded from two places.
inline void storeLeftRight (float* destination, FloatLanes x) noexcept
{
    std::memcpy (destination, &x, 2 * sizeof (float));
}
inline FloatLanes loadLeftRight (const float* left, const float* right) noexcept
{
    return FloatLanes { *left, *right, 0.0f, 0.0f };
}
// Lanes that are NaN or infinite read as silence.
inline FloatLanes finiteOrSilent (FloatLanes x) noexcept
{
    const IntLanes finite = absLanes (x) <= floatLanes (3.40282347e+38f);
    return reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & finite);
}

// Whether four slots run one apart from the first (slot[0] + 0, 1, 2, 3).
inline bool slotsInARow (IntLanes slot) noexcept
{
    const IntLanes apart = slot - IntLanes { slot[0], slot[0], slot[0], slot[0] } - IntLanes { 0, 1, 2, 3 };
    return (apart[0] | apart[1] | apart[2] | apart[3]) == 0;
}

// A line of interleaved left/right pairs read at four slots in a row from `run` (the older
// samples) and at the four one slot on (the newer), split into left and right lanes: two runs of
// vectors in place of sixteen loads. The five pairs from `run` must lie within the line.
struct PairsInARow
{
    FloatLanes olderLeft, olderRight, newerLeft, newerRight;
};
inline PairsInARow readPairsInARow (const float* run) noexcept
{
    FloatLanes a, b, c, d;
    std::memcpy (&a, run, sizeof a);
    std::memcpy (&b, run + 4, sizeof b);
    std::memcpy (&c, run + 2, sizeof c);
    std::memcpy (&d, run + 6, sizeof d);
    return { __builtin_shufflevector (a, b, 0, 2, 4, 6), __builtin_shufflevector (a, b, 1, 3, 5, 7),
             __builtin_shufflevector (c, d, 0, 2, 4, 6), __builtin_shufflevector (c, d, 1, 3, 5, 7) };
}
} // namespace selvane::dsp
