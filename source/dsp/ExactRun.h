// Runs of one repeated float add taken at once, bit for bit as the chain of adds gives them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace selvane::dsp
{
// While x + d (or x - d) stays inside x's binade, every sum rounds d to that binade's spacing in
// the same way, unless d lies exactly halfway between two spacings: k repeated adds then land on
// x + k r exactly, and each sum on the way is x + j r. `step` is that r (0 when d is below half a
// spacing), `room` how many adds stay in the binade (at most `most`); 0 where none can be taken
// this way (a tie, d coarser than x's spacing, x or d not a normal positive float, x tiny).
struct ExactRun
{
    float step = 0.0f;
    int room = 0;
};

inline ExactRun exactRun (float x, float d, bool up, int most) noexcept
{
    // From 2^-100 up a binade's spacing and every k r below 2^24 spacings are normal floats.
    if (! (x >= 0x1p-100f && x <= std::numeric_limits<float>::max() && d >= std::numeric_limits<float>::min()
           && d <= std::numeric_limits<float>::max())
        || most <= 0)
        return {};
    std::uint32_t xBits, dBits;
    std::memcpy (&xBits, &x, sizeof xBits);
    std::memcpy (&dBits, &d, sizeof dBits);
    const int exponent = static_cast<int> (xBits >> 23);
    const int shift = exponent - static_cast<int> (dBits >> 23);
    if (shift < 0)
        return {};
    // d in units of the binade's spacing, rounded to the nearest.
    const std::uint64_t dMantissa = (dBits & 0x7fffffu) | 0x800000u;
    std::uint64_t spacings = 0;
    if (shift == 0)
        spacings = dMantissa;
    else if (shift <= 25)
    {
        const std::uint64_t rest = dMantissa & ((std::uint64_t { 1 } << shift) - 1);
        const std::uint64_t half = std::uint64_t { 1 } << (shift - 1);
        if (rest == half)
            return {};
        spacings = (dMantissa >> shift) + (rest > half ? 1 : 0);
    }
    const std::uint64_t mantissa = (xBits & 0x7fffffu) | 0x800000u;
    // A run stops a whole spacing short of either end, so no sum's rounding can reach past it.
    const std::uint64_t space = up ? 0xffffffu - mantissa : (mantissa > 0x800001u ? mantissa - 0x800001u : 0);
    // Most runs fit whole (a control tick's steps); only the others divide.
    std::uint64_t room = static_cast<std::uint64_t> (most);
    if (room * spacings > space)
        room = space / spacings;
    const std::uint32_t spacingBits = static_cast<std::uint32_t> (exponent - 23) << 23;
    float spacing;
    std::memcpy (&spacing, &spacingBits, sizeof spacing);
    return { static_cast<float> (spacings) * spacing, static_cast<int> (std::min (room, static_cast<std::uint64_t> (most))) };
}
} // namespace selvane::dsp
