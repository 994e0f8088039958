// Four floats in one vector register, for blocks that run the left and right channels side by
// side (left in lane 0, right in lane 1). Each lane does the same IEEE operations in the same
// order as the scalar code, so a lane gives the scalar result bit for bit.
#pragma once

#include "dsp/SampleGuards.h"

#include <cstdint>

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
} // namespace selvane::dsp
