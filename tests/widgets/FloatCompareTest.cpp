// Nearly equal values compare equal whatever their sign; JUCE 7.0.5's comparison fails negatives.
#include "vimbrel/widgets/FloatCompare.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST (FloatCompare, NearlyEqualValuesCompareEqualWhateverTheirSign)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto third = 1.0f / 3.0f;
    struct Case
    {
        float a, b;
        bool equal;
    };
    // Values one float step apart compare equal at any sign, including both signs of a value below
    // the smallest normal float; infinities equal only themselves, and NaN equals nothing, itself
    // included.
    const Case cases[] {
        { 0.0f, 0.0f, true },
        { 0.0f, -0.0f, true },
        { third, std::nextafter (third, 1.0f), true },
        { -third, std::nextafter (-third, 0.0f), true },   // JUCE 7.0.5: different
        { -third, std::nextafter (-third, -1.0f), true },
        { -1.0f, std::nextafter (-1.0f, 0.0f), true },
        { -1000.0f, std::nextafter (-1000.0f, 0.0f), true },
        { -1.0f, -1.001f, false },
        { 1.0f, 1.001f, false },
        { -0.5f, 0.5f, false },
        { 1.0e-39f, -1.0e-39f, true },                      // both below the smallest normal
        { inf, inf, true },
        { -inf, -inf, true },
        { inf, -inf, false },
        { inf, 1.0f, false },
        { nan, nan, false },
        { nan, 0.0f, false },
    };
    // Each pair is tried in both orders, so the comparison must be symmetric.
    for (const auto& c : cases)
    {
        EXPECT_EQ (vimbrel::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ (vimbrel::approximatelyEqual (c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
    // The double overload: one step apart is equal at -0.1 and -1e6, while -0.1 against -0.1000001
    // is far more than a few steps apart and compares unequal.
    EXPECT_TRUE (vimbrel::approximatelyEqual (-0.1, std::nextafter (-0.1, 0.0)));
    EXPECT_TRUE (vimbrel::approximatelyEqual (-1.0e6, std::nextafter (-1.0e6, -2.0e6)));
    EXPECT_FALSE (vimbrel::approximatelyEqual (-0.1, -0.1000001));
    EXPECT_FALSE (vimbrel::approximatelyEqual (std::nan (""), std::nan ("")));
}
