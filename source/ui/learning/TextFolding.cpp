// Case folding and case-blind comparison that give the same answer under every process locale.
#include "ui/learning/TextFolding.h"

#include <locale.h>
#include <wctype.h>

namespace selvane::ui::text
{
namespace
{
// A private UTF-8 character-type locale; the process locale is never consulted. Without one
// (a C library that lacks C.UTF-8), only ASCII letters change case.
locale_t unicodeLocale() noexcept
{
    // Built once, on first use, as a function-local static, whose initialisation the language
    // makes thread-safe. Two spellings of the UTF-8 locale name are tried. The locale is never
    // freed and lasts for the whole process.
    static const locale_t locale = [] {
        locale_t l = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
        if (l == (locale_t) nullptr)
            l = newlocale (LC_CTYPE_MASK, "C.utf8", (locale_t) nullptr);
        return l;
    }();
    return locale;
}

template <typename Map>
juce::String mapCharacters (const juce::String& text, Map map)
{
    // Each code point fills one slot, and a string has at most length() code points, so length + 1
    // leaves room for the terminator.
    juce::HeapBlock<juce::juce_wchar> buffer ((size_t) text.length() + 1);
    size_t n = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        buffer[n++] = map (p.getAndAdvance());
    buffer[n] = 0;
    return juce::String (juce::CharPointer_UTF32 (buffer.get()));
}
} // namespace

juce::juce_wchar foldCharacter (juce::juce_wchar c) noexcept
{
    // ASCII is mapped by hand so it never depends on any locale; 'I' always lowers to 'i'.
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    if (auto l = unicodeLocale(); l != (locale_t) nullptr)
        return (juce::juce_wchar) towlower_l ((wint_t) c, l);
    return c;
}

juce::juce_wchar upperCharacter (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    if (auto l = unicodeLocale(); l != (locale_t) nullptr)
        return (juce::juce_wchar) towupper_l ((wint_t) c, l);
    return c;
}

juce::String foldCase (const juce::String& text) { return mapCharacters (text, foldCharacter); }
juce::String toUpper (const juce::String& text) { return mapCharacters (text, upperCharacter); }

bool equalsIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer(), q = b.getCharPointer();
    // Walks both strings in step. The terminator of the shorter string meets a non-zero character
    // of the longer one, so strings of different lengths return false.
    for (;;)
    {
        const auto x = foldCharacter (p.getAndAdvance()), y = foldCharacter (q.getAndAdvance());
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

bool containsIgnoringCase (const juce::String& haystack, const juce::String& needle)
{
    // Folding both sides first turns JUCE's exact contains into a case-blind search.
    return needle.isEmpty() || foldCase (haystack).contains (foldCase (needle));
}

bool isLetter (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    auto l = unicodeLocale();
    // Without a UTF-8 locale, no character outside ASCII counts as a letter.
    return l != (locale_t) nullptr && iswalpha_l ((wint_t) c, l) != 0;
}

bool isLetterOrDigit (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return isLetter (c) || (c >= '0' && c <= '9');
    auto l = unicodeLocale();
    return l != (locale_t) nullptr && iswalnum_l ((wint_t) c, l) != 0;
}
} // namespace selvane::ui::text
