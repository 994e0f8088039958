#include "processor/StateReader.h"
#include "processor/StateDocument.h"

#include <cstring>
#include <string>
#include <vector>

namespace selvane
{
namespace
{
// The characters JUCE's XML reader takes into a name (below 128; it asks the C library about
// others, so a name touching one is left to it).
constexpr bool isNameCharacter (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
           || c == '.';
}

// White space as the XML reader skips it between markup.
constexpr bool isSpace (unsigned char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Whether the text here starts with the word (lower-case letters and punctuation), its letters
// in either case.
bool startsWithIgnoringCase (const char* p, const char* end, const char* word) noexcept
{
    for (; *word != 0; ++p, ++word)
    {
        if (p >= end)
            return false;
        const char c = *p >= 'A' && *p <= 'Z' ? (char) (*p + ('a' - 'A')) : *p;
        if (c != *word)
            return false;
    }
    return true;
}

// Appends the UTF-8 form of a code point (one that is neither a surrogate nor past U+10FFFF).
void appendUtf8 (std::string& out, juce::uint32 c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

class PlainReader
{
public:
    PlainReader (const char* text, size_t length) : p (text), end (text + length) {}

    std::optional<juce::ValueTree> readDocument()
    {
        // The XML declaration, or any instruction, ahead of the root element.
        for (;;)
        {
            skipSpace();
            if (end - p < 2 || p[0] != '<' || p[1] != '?')
                break;
            const auto* close = find (p + 2, "?>");
            if (close == nullptr)
                return std::nullopt;
            p = close + 2;
        }
        if (p >= end || *p != '<')
            return std::nullopt;
        auto root = readElement (1);
        // The reader stops at the root's end: whatever follows is never looked at.
        if (! root.isValid())
            return std::nullopt;
        return root;
    }

private:
    // An element starting at its '<', with its attributes and children; invalid when declined.
    juce::ValueTree readElement (int depth)
    {
        if (depth > kMaxStateDepth)
            return {};
        ++p; // '<'
        const auto* nameStart = p;
        const auto* nameEnd = endOfName (p);
        if (nameEnd == nameStart || nameEnd == nullptr)
            return {};
        p = nameEnd;
        juce::ValueTree tree (identifierFor (nameStart, nameEnd));

        for (;;)
        {
            skipSpace();
            if (p >= end)
                return {};
            const auto c = (unsigned char) *p;
            if (c == '/')
            {
                if (end - p < 2 || p[1] != '>')
                    return {};
                p += 2;
                return tree;
            }
            if (c == '>')
            {
                ++p;
                return readChildren (tree, nameStart, nameEnd, depth) ? tree : juce::ValueTree();
            }
            if (! isNameCharacter (c))
                return {};

            const auto* attributeStart = p;
            const auto* attributeEnd = endOfName (p);
            if (attributeEnd == nullptr)
                return {};
            // A name with this prefix holds binary data for the tree: left to JUCE.
            if (attributeEnd - attributeStart >= 7 && std::memcmp (attributeStart, "base64:", 7) == 0)
                return {};
            p = attributeEnd;
            skipSpace();
            if (p >= end || *p != '=')
                return {};
            ++p;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
                return {};
            const auto name = identifierFor (attributeStart, attributeEnd);
            // A repeated attribute makes the document refused; the slow path says so.
            if (tree.hasProperty (name))
                return {};
            auto value = readQuoted();
            if (! value)
                return {};
            tree.setProperty (name, std::move (*value), nullptr);
        }
    }

    // The content up to the element's closing tag: child elements, and text that is skipped.
    bool readChildren (juce::ValueTree& tree, const char* nameStart, const char* nameEnd, int depth)
    {
        for (;;)
        {
            // Text (which a value tree does not hold), as long as it holds no entity: one may
            // stand for markup.
            while (p < end && *p != '<')
            {
                if (*p == '&')
                    return false;
                ++p;
            }
            if (end - p < 2)
                return false;
            if (p[1] == '/')
            {
                // The closing tag, with the element's own name.
                const auto length = (size_t) (nameEnd - nameStart);
                if ((size_t) (end - p) < length + 2 || std::memcmp (p + 2, nameStart, length) != 0)
                    return false;
                p += 2 + length;
                skipSpace();
                if (p >= end || *p != '>')
                    return false;
                ++p;
                return true;
            }
            if (p[1] == '!' || p[1] == '?')
                return false; // comments, CDATA and instructions are left to JUCE
            auto child = readElement (depth + 1);
            if (! child.isValid())
                return false;
            tree.appendChild (child, nullptr);
        }
    }

    // A quoted attribute value starting at its quote, with its entities expanded.
    std::optional<juce::String> readQuoted()
    {
        const char quote = *p++;
        const auto* runStart = p;
        // Most values hold no entity: they are taken as they stand.
        while (p < end && *p != quote && *p != '&')
            ++p;
        if (p >= end)
            return std::nullopt;
        if (*p == quote)
            return juce::String (juce::CharPointer_UTF8 (runStart), juce::CharPointer_UTF8 (p++));

        std::string expanded (runStart, p);
        while (p < end && *p != quote)
        {
            if (*p == '&')
            {
                if (! readEntity (expanded))
                    return std::nullopt;
            }
            else
            {
                expanded += *p++;
            }
        }
        if (p >= end)
            return std::nullopt;
        ++p;
        return juce::String::fromUTF8 (expanded.data(), (int) expanded.size());
    }

    bool readEntity (std::string& out)
    {
        ++p; // '&'
        static constexpr std::pair<const char*, char> named[] { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };
        // The XML reader matches these names in any letter case.
        for (const auto& [word, character] : named)
        {
            if (startsWithIgnoringCase (p, end, word))
            {
                p += std::strlen (word);
                out += character;
                return true;
            }
        }
        if (p >= end || *p != '#')
            return false;
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        juce::uint32 code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || digits >= 7)
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }
        // A character the reader would write as it is: not nothing, no surrogate, none past U+10FFFF.
        if (p >= end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++p; // ';'
        appendUtf8 (out, code);
        return true;
    }

    // The end of the name starting here, or nullptr where a character past 127 follows it (the
    // XML reader might take that into the name).
    const char* endOfName (const char* q) const noexcept
    {
        while (q < end && isNameCharacter ((unsigned char) *q))
            ++q;
        return q < end && (unsigned char) *q >= 0x80 ? nullptr : q;
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace ((unsigned char) *p))
            ++p;
    }

    const char* find (const char* from, const char* what) const noexcept
    {
        const size_t n = std::strlen (what);
        for (const char* q = from; q + n <= end; ++q)
            if (std::memcmp (q, what, n) == 0)
                return q;
        return nullptr;
    }

    // A document repeats a handful of names hundreds of times: each is looked up in JUCE's
    // shared pool (under its lock) once.
    juce::Identifier identifierFor (const char* start, const char* stop)
    {
        const std::string_view name (start, (size_t) (stop - start));
        for (const auto& [bytes, identifier] : names)
            if (bytes == name)
                return identifier;
        const juce::Identifier identifier { juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (stop)) };
        if (names.size() < kMaxRememberedNames)
            names.emplace_back (name, identifier);
        return identifier;
    }

    static constexpr size_t kMaxRememberedNames = 16;
    const char* p;
    const char* const end;
    std::vector<std::pair<std::string_view, juce::Identifier>> names;
};
} // namespace

std::optional<juce::ValueTree> readPlainDocument (std::string_view text)
{
    return PlainReader (text.data(), strnlen (text.data(), text.size())).readDocument();
}
} // namespace selvane
