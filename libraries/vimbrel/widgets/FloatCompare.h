// Nearly-equal comparison of floating-point values, right for either sign, and a finite guard. JUCE 7.0.5's
// approximatelyEqual scales its tolerance by max (a, b), which is negative for two negative
// values, so nearly equal negatives compare different; this one scales by the larger magnitude.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vimbrel
{
namespace detail
{
template <typename Type>
bool approximatelyEqual (Type a, Type b) noexcept
{
    if (a == b) // also equal infinities
        return true;
    if (std::isinf (a) || std::isinf (b))
        return false;
    const auto difference = std::abs (a - b); // NaN when either is NaN: never equal
    return difference <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b))
        || difference < std::numeric_limits<Type>::min();
}
} // namespace detail

// True when a and b differ by at most one epsilon of the larger magnitude, or by less than the
// smallest normal value; NaN equals nothing.
inline bool approximatelyEqual (float a, float b) noexcept { return detail::approximatelyEqual (a, b); }
inline bool approximatelyEqual (double a, double b) noexcept { return detail::approximatelyEqual (a, b); }

// The value when it is finite, else the fallback: values read from hosts, files and parameters
// may be NaN or infinite, and none may reach a path, a number's text or an integer conversion.
template <typename Type>
Type finiteOr (Type value, Type fallback = Type()) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace vimbrel
