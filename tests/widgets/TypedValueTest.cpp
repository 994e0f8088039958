// Typed and pasted text: the value stays or clamps, never NaN; pasted bytes that are not UTF-8
// change nothing; times are read in the bound parameter's unit.
#include "vimbrel/widgets/ValueEntry.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
namespace value_entry = vimbrel::widgets::value_entry;

// Each case gives text, a parameter id and a range; `nullopt` means the text is rejected. Empty
// text, a bare sign, nan, inf and overflowing exponents are all rejected. A "k" suffix scales by
// 1000, so "2 kHz" gives 2000. Times follow the parameter: with "delayTimeMs", "0.5 s" gives 500,
// while with no id "250 ms" gives 0.25. Values past the maximum clamp, so "99999" and ten thousand
// nines both give 1.0. The last case, built from raw bytes, must give no value.
TEST (TypedValues, BadTextStaysOrClampsAndNeverBecomesNaN)
{
    struct Case
    {
        juce::String text;
        juce::String parameterId;
        double minimum, maximum;
        std::optional<double> expected;
    };
    const Case cases[] {
        { "", "", 0, 1, std::nullopt },
        { "   ", "", 0, 1, std::nullopt },
        { "+", "", 0, 1, std::nullopt },
        { "-", "", -1, 1, std::nullopt },
        { "nan", "", 0, 1, std::nullopt },
        { "-nan", "", 0, 1, std::nullopt },
        { "inf", "", 0, 1, std::nullopt },
        { "1e400", "", 0, 1, std::nullopt },
        { "1e99999999999", "", 0, 1, std::nullopt },
        { juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "0.5")), "", -1, 1, -0.5 },
        { "5k", "", 0, 20000, 5000.0 },
        { "2 kHz", "", 0, 20000, 2000.0 },
        { "250 ms", "delayTimeMs", 1, 1500, 250.0 },
        { "250 ms", "", 0.001, 8, 0.25 },
        { "0.5 s", "delayTimeMs", 1, 1500, 500.0 },
        { "99999", "", 0, 1, 1.0 },
        { juce::String::repeatedString ("9", 10000), "", 0, 1, 1.0 }, // clamps
        { juce::String::fromUTF8 ("0.5\xc1\x84", 5), "", 0, 1, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = value_entry::parseTyped (c.text, c.parameterId, c.minimum, c.maximum);
        // ASSERT so that a missing value stops the test before `*c.expected` dereferences an empty
        // optional. The text is cut to 40 characters because one input is 10,000 long.
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << c.text.substring (0, 40);
        if (value)
        {
            EXPECT_TRUE (std::isfinite (*value));
            EXPECT_NEAR (*value, *c.expected, 1e-9) << c.text;
        }
    }
}

// Only the numeric prefix is read, and trailing text is ignored with no unit scaling: "2 kHz"
// gives 2, not 2000. A dangling exponent stops the scan, so "1e" gives 1.
TEST (TypedValues, PasteReadsOnlyALeadingFiniteNumber)
{
    struct Case
    {
        juce::String text;
        std::optional<double> expected;
    };
    const Case cases[] {
        { "0.7", 0.7 },       { "  -3.5 dB", -3.5 }, { "2 kHz", 2.0 },         { ".5", 0.5 },          { "5.", 5.0 },
        { "1e3", 1000.0 },    { "1e", 1.0 },         { "1e9999", HUGE_VAL },   { "1e99999", std::nullopt },
        { "hello", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt }, { "", std::nullopt }, { "+", std::nullopt },
        { "-.", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = value_entry::leadingNumber (c.text);
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << c.text.substring (0, 40);
        if (value)
        {
            // This is an exact comparison, because the parsed value must be bit-identical to the
            // literal.
            EXPECT_EQ (*value, *c.expected) << c.text;
        }
    }
    // 10,000 digits: a huge finite number, which the control then clamps.
    const auto huge = value_entry::leadingNumber (juce::String::repeatedString ("1", 10000));
    ASSERT_TRUE (huge.has_value());
    EXPECT_TRUE (std::isfinite (*huge));
}
} // namespace
