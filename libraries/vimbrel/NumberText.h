// The one reader of numbers written in text from outside: state and preset documents, the
// preset manifest, settings, themes and typed values. JUCE's reader keeps an exponent in an int
// that overflows on an exponent of many digits (undefined behaviour), writes an integer part of
// more than a thousand digits as a wrong exponent, and reads "nan" and "inf"; such text is
// refused here before JUCE sees it.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace vimbrel
{
// Limits past which no number of ours is written: double precision ends at 10^308.
inline constexpr int maximumExponentDigits = 4;
inline constexpr int maximumIntegerDigits = 309;

// The length (in characters) of the plain decimal number at the start of the text: an optional
// sign, digits with at most one point, then an exponent only when digits follow its 'e'. Zero
// when the text does not start with such a number or when its parts are too long to read.
inline int decimalNumberLength (juce::String::CharPointerType p) noexcept
{
    int length = 0, integerDigits = 0, fractionDigits = 0;
    if (*p == '+' || *p == '-')
    {
        ++p;
        ++length;
    }
    for (; p.isDigit(); ++p, ++length)
        ++integerDigits;
    if (*p == '.')
    {
        ++p;
        ++length;
        for (; p.isDigit(); ++p, ++length)
            ++fractionDigits;
    }
    if (integerDigits + fractionDigits == 0 || integerDigits > maximumIntegerDigits)
        return 0;
    if (*p == 'e' || *p == 'E')
    {
        auto exponent = p + 1;
        int signLength = 0;
        if (*exponent == '+' || *exponent == '-')
        {
            ++exponent;
            signLength = 1;
        }
        int exponentDigits = 0;
        for (; exponent.isDigit(); ++exponent)
            ++exponentDigits;
        if (exponentDigits > maximumExponentDigits)
            return 0;
        if (exponentDigits > 0)
            length += 1 + signLength + exponentDigits;
    }
    return length;
}

// The number at the start of the text (leading white space skipped, anything after it
// ignored, as "90 deg"), or none when there is no plain decimal number there or it is not finite.
inline std::optional<double> readLeadingNumber (const juce::String& text)
{
    const auto start = text.getCharPointer().findEndOfWhitespace();
    const int length = decimalNumberLength (start);
    if (length == 0)
        return std::nullopt;
    const double number = juce::String (start, (size_t) length).getDoubleValue();
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

// The number the whole text (white space around it aside) writes, or none.
inline std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (decimalNumberLength (trimmed.getCharPointer()) != trimmed.length())
        return std::nullopt;
    return readLeadingNumber (trimmed);
}
} // namespace vimbrel
