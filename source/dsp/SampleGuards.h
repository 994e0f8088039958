// Small guards every recirculating block uses: tiny-value flushing and finite checks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace selvane::dsp
{
// Far above the subnormal range (1.2e-38) and far below hearing: states that decay into
// it are set to 0, so long silent tails never fall into slow subnormal arithmetic.
constexpr float kFlushThreshold = 1.0e-15f;

inline float flushTiny (float x) noexcept
{
    return std::abs (x) < kFlushThreshold ? 0.0f : x;
}

inline bool isFiniteSample (float x) noexcept
{
    return std::isfinite (x);
}

// Empties a delay line in one memset (all bits zero is +0.0f): a reset clears every line, and
// an element loop costs far more than that in an instrumented build.
inline void clearLine (std::vector<float>& line) noexcept
{
    if (! line.empty())
        std::memset (line.data(), 0, line.size() * sizeof (float));
}

// The smallest power of two that is at least n (and at least 1).
inline int nextPowerOfTwo (int n) noexcept
{
    int size = 1;
    while (size < n && size < (1 << 30))
        size <<= 1;
    return size;
}
} // namespace selvane::dsp
