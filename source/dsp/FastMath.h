// Cheap stand-ins for tan and tanh where the audio path calls them per sample or per
// control step. Both are rational (Pade) forms: a few multiplies and one divide.
#pragma once

#include <algorithm>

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

// tanh(x) within 1e-4 for any x, and never beyond +-1: a saturator, not a precise function.
inline float fastTanh (float x) noexcept
{
    x = std::clamp (x, -5.0f, 5.0f);
    const float x2 = x * x;
    const float y = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)))
                    / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
    return std::clamp (y, -1.0f, 1.0f);
}
} // namespace selvane::dsp

namespace selvane::dsp
{
// sin(2 pi p) for any phase p in cycles, within 1e-7: folded onto a quarter cycle, then an
// odd polynomial.
inline float sineOfCycles (float p) noexcept
{
    float x = p - static_cast<float> (static_cast<int> (p)); // keeps the sign: -1..1
    x -= x > 0.5f ? 1.0f : (x < -0.5f ? -1.0f : 0.0f);      // -0.5..0.5
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    const float y = 6.2831853f * x; // -pi/2..pi/2
    const float y2 = y * y;
    return y * (1.0f + y2 * (-1.6666667e-1f + y2 * (8.3333333e-3f + y2 * (-1.9841270e-4f + y2 * (2.7557319e-6f + y2 * -2.5052108e-8f)))));
}
} // namespace selvane::dsp
