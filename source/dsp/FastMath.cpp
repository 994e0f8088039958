#include "dsp/FastMath.h"

namespace selvane::dsp::fastmath
{
namespace
{
// sin(2 pi i / size) by its series in double, around the nearest whole cycle: far below
// float's rounding, and a constant expression.
constexpr std::array<float, kCycleTableSize + 1> makeCycleSineTable() noexcept
{
    std::array<float, kCycleTableSize + 1> t {};
    for (int i = 0; i <= kCycleTableSize; ++i)
    {
        const int centred = i > kCycleTableSize / 2 ? i - kCycleTableSize : i;
        const double x = 6.283185307179586476925 * static_cast<double> (centred) / kCycleTableSize; // -pi..pi
        double term = x, sum = x;
        for (int k = 1; k < 30; ++k)
        {
            term *= -x * x / static_cast<double> ((2 * k) * (2 * k + 1));
            sum += term;
        }
        t[static_cast<size_t> (i)] = static_cast<float> (sum);
    }
    return t;
}
} // namespace

constexpr std::array<float, kCycleTableSize + 1> cycleSineTable = makeCycleSineTable();
} // namespace selvane::dsp::fastmath
