// The one reader of numbers written in text from outside: state and preset documents, the
// preset manifest, settings, themes and typed values. JUCE's reader keeps an exponent in an int
// that overflows on an exponent of many digits (undefined behaviour), writes an integer part of
// more than a thousand digits as a wrong exponent, and reads "nan" and "inf": such text never
// reaches it here.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vimbrel
{
// An exponent longer than this is refused; an integer part with more significant digits than
// this is beyond double precision's range and reads as its largest number.
inline constexpr int maximumExponentDigits = 4;
inline constexpr int maximumIntegerDigits = 309;

// The length (in characters) of the plain decimal number at the start of the text: an optional
// sign, digits with at most one point, then an exponent only when digits follow its 'e'. Zero
// when the text does not start with such a number or its exponent is too long to read.
// `significantIntegerDigits`, when given, receives the integer part's length without its leading zeros.
inline int decimalNumberLength (juce::String::CharPointerType p, int* significantIntegerDigits = nullptr) noexcept
{
    int length = 0, integerDigits = 0, fractionDigits = 0, significant = 0;
    if (*p == '+' || *p == '-')
    {
        ++p;
        ++length;
    }
    for (; p.isDigit(); ++p, ++length)
    {
        significant += (significant > 0 || *p != '0') ? 1 : 0;
        ++integerDigits;
    }
    if (*p == '.')
    {
        ++p;
        ++length;
        for (; p.isDigit(); ++p, ++length)
            ++fractionDigits;
    }
    if (significantIntegerDigits != nullptr)
        *significantIntegerDigits = significant;
    if (integerDigits + fractionDigits == 0)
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
    int significantIntegerDigits = 0;
    const int length = decimalNumberLength (start, &significantIntegerDigits);
    if (length == 0)
        return std::nullopt;
    if (significantIntegerDigits > maximumIntegerDigits)
        return *start == '-' ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    // A short number is read from a copy on the stack, so a document's hundreds of values cost
    // no allocation each.
    constexpr int shortLength = 64;
    double number = 0.0;
    const auto* bytes = start.getAddress();
    if (length < shortLength && std::all_of (bytes, bytes + length, [] (char c) { return (unsigned char) c < 0x80; }))
    {
        char copy[shortLength];
        std::memcpy (copy, bytes, (size_t) length);
        copy[length] = 0;
        number = juce::CharPointer_UTF8 (copy).getDoubleValue();
    }
    else
    {
        number = juce::String (start, (size_t) length).getDoubleValue();
    }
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
