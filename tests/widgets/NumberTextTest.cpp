// The one reader of outside numbers: plain decimals only, and never text that JUCE's own reader
// overflows on.
#include "vimbrel/NumberText.h"

#include <gtest/gtest.h>

TEST (NumberText, AWholeTextReadsOnlyAsAPlainDecimal)
{
    struct Case { const char* text; std::optional<double> number; };
    const Case cases[] {
        { "1.5", 1.5 }, { " -2 ", -2.0 }, { "+3", 3.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "1e3", 1000.0 },
        { "1E-3", 0.001 }, { "-0.25e+2", -25.0 }, { "1e9999", std::nullopt }, { "1e99999999999", std::nullopt },
        { "-1e-99999999999", std::nullopt }, { "1E+00000000000000000003", std::nullopt }, { "nan", std::nullopt },
        { "inf", std::nullopt }, { "0x10", std::nullopt }, { "1,5", std::nullopt }, { "", std::nullopt },
        { "-", std::nullopt }, { "e5", std::nullopt }, { "1e", std::nullopt }, { "1.2.3", std::nullopt },
        { "12 dB", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vimbrel::readNumber (c.text), c.number) << c.text;

    // A thousand-digit integer part is the largest number, not one read with a wrong exponent;
    // leading zeros do not count.
    EXPECT_EQ (vimbrel::readNumber (juce::String::repeatedString ("9", 1000)), std::numeric_limits<double>::max());
    EXPECT_EQ (vimbrel::readNumber ("-" + juce::String::repeatedString ("9", 1000)), std::numeric_limits<double>::lowest());
    EXPECT_EQ (vimbrel::readNumber (juce::String::repeatedString ("0", 1000) + "7"), 7.0);
    EXPECT_EQ (vimbrel::readNumber ("1" + juce::String::repeatedString ("0", 300)), 1.0e300);
}

TEST (NumberText, ALeadingNumberIgnoresWhatFollowsIt)
{
    struct Case { const char* text; std::optional<double> number; };
    const Case cases[] {
        { "90 deg", 90.0 }, { "  -12.5ct", -12.5 }, { "1e", 1.0 }, { "2e-3x", 0.002 }, { "deg", std::nullopt },
        { "1e12345 ms", std::nullopt }, { "inf", std::nullopt }, { "+", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vimbrel::readLeadingNumber (c.text), c.number) << c.text;
}

TEST (NumberText, ANumberOfAnyLengthReadsAsItsCharactersDo)
{
    // Short numbers are read from a copy, long ones from a string: both read every digit.
    const juce::String digits ("31415926535897932384626433832795028841971693993751058209749445923078164062862");
    for (int length = 1; length <= digits.length(); ++length)
    {
        const auto text = "-0." + digits.substring (0, length) + "e-2";
        EXPECT_EQ (vimbrel::readNumber (text), text.getDoubleValue()) << text;
    }
}
