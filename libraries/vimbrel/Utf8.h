// Strict UTF-8 checking for text from outside. JUCE's own check lets through overlong forms,
// surrogates and code points past U+10FFFF, and its strings then size and copy such text
// differently, writing past their buffers; text is checked here before it becomes a juce::String.
#pragma once

#include <cstddef>

namespace vimbrel
{
inline bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept
{
    if (text == nullptr)
        return length == 0;
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;
    const auto continuation = [&] (std::size_t k, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return i + k < length && s[i + k] >= low && s[i + k] <= high;
    };
    while (i < length)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
            i += 1;
        else if (c >= 0xc2 && c <= 0xdf && continuation (1))
            i += 2;
        else if (c == 0xe0 && continuation (1, 0xa0) && continuation (2))
            i += 3;
        else if (((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef) && continuation (1) && continuation (2))
            i += 3;
        else if (c == 0xed && continuation (1, 0x80, 0x9f) && continuation (2)) // no surrogates
            i += 3;
        else if (c == 0xf0 && continuation (1, 0x90) && continuation (2) && continuation (3))
            i += 4;
        else if (c >= 0xf1 && c <= 0xf3 && continuation (1) && continuation (2) && continuation (3))
            i += 4;
        else if (c == 0xf4 && continuation (1, 0x80, 0x8f) && continuation (2) && continuation (3))
            i += 4;
        else
            return false;
    }
    return true;
}

// Text a juce::String holds whole: well-formed UTF-8 with no NUL byte. A string ends at its first
// NUL for most readers, but JUCE's JSON reader goes on past it, so the two would read different
// texts (and the checks made on the first would not hold for the second).
inline bool isWholeText (const char* text, std::size_t length) noexcept
{
    if (! isWellFormedUtf8 (text, length))
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] == '\0')
            return false;
    return true;
}

} // namespace vimbrel
