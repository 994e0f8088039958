#include "processor/StateDocument.h"
#include "processor/StateReader.h"
#include "vimbrel/NumberText.h"
#include "vimbrel/Utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>

namespace selvane
{
namespace
{
const juce::Identifier kIdAttribute { "id" };
const juce::Identifier kValueAttribute { "value" };
const juce::Identifier kParamType { "PARAM" };
constexpr juce::uint32 kXmlBlockMagic = 0x21324356; // what copyXmlToBinary writes first

// Skips past the first occurrence of the terminator, or to the end.
size_t skipPast (const char* text, size_t length, size_t from, const char* terminator) noexcept
{
    const size_t n = std::strlen (terminator);
    while (from + n <= length)
    {
        const auto* first = static_cast<const char*> (std::memchr (text + from, terminator[0], length - from - n + 1));
        if (first == nullptr)
            break;
        if (std::memcmp (first, terminator, n) == 0)
            return (size_t) (first - text) + n;
        from = (size_t) (first - text) + 1;
    }
    return length;
}

// The position of the next '<' at or after from, or length.
size_t nextOpening (const char* text, size_t length, size_t from) noexcept
{
    if (from >= length)
        return length;
    const auto* found = static_cast<const char*> (std::memchr (text + from, '<', length - from));
    return found != nullptr ? (size_t) (found - text) : length;
}

// JUCE's reader spins without end on a processing instruction among the elements (its text
// reader stops at the "<?" that its white-space skipper had stepped over). Our documents only
// have the XML declaration ahead of the root, and never a raw '<' in an attribute, so any "<?"
// after the first tag is refused on the raw bytes, quotes or not.
bool hasInstructionAmongElements (const char* text, size_t length) noexcept
{
    bool tagSeen = false;
    for (size_t i = nextOpening (text, length, 0); i + 1 < length; i = nextOpening (text, length, i + 1))
    {
        if (text[i + 1] == '?')
        {
            if (tagSeen)
                return true;
        }
        else if (text[i + 1] != '!')
        {
            tagSeen = true;
        }
    }
    return false;
}
} // namespace

bool isPlainDocumentText (const char* text, size_t length, int maxDepth) noexcept
{
    // The readers see the text up to its first nul, and so does this check.
    length = strnlen (text, length);
    if (hasInstructionAmongElements (text, length))
        return false;
    // JUCE's reader steps one character past a numeric character reference that the end cuts
    // short: past the terminator, into whatever bytes follow it, where it can loop for minutes.
    for (size_t k = length; k-- > 0 && text[k] != ';';)
        if (text[k] == '&')
        {
            if (k + 1 < length && text[k + 1] == '#')
                return false;
            break;
        }
    // An entity the reader does not know stands for its own name, and one whose name starts with
    // '<' is read again as markup, up to where its ';' was: a cut reference there ("&<b>&#x;")
    // has the reader step past the end of that copy. Our writer always escapes '&'.
    for (size_t k = 0; k + 1 < length; ++k)
        if (text[k] == '&' && text[k + 1] == '<')
            return false;
    int depth = 0;
    for (size_t i = nextOpening (text, length, 0); i < length; i = nextOpening (text, length, i))
    {
        const char next = i + 1 < length ? text[i + 1] : 0;
        if (next == '!' && i + 3 < length && text[i + 2] == '-' && text[i + 3] == '-')
        {
            i = skipPast (text, length, i + 4, "-->");
        }
        else if (next == '!' && i + 8 < length && std::memcmp (text + i, "<![CDATA[", 9) == 0)
        {
            i = skipPast (text, length, i + 9, "]]>");
        }
        else if (next == '?')
        {
            i = skipPast (text, length, i + 2, "?>");
        }
        else if (next == '!')
        {
            // A document type declaration: the reader would expand its entities without limit
            // (and may nest elements inside them). State documents never have one.
            return false;
        }
        else if (next == '/')
        {
            --depth;
            i = skipPast (text, length, i + 2, ">");
        }
        else
        {
            // An opening tag: read to its end, stepping over quoted attribute values.
            size_t j = i + 1;
            char previous = 0;
            while (j < length && text[j] != '>')
            {
                if (text[j] == '"' || text[j] == '\'')
                {
                    const auto* close = static_cast<const char*> (std::memchr (text + j + 1, text[j], length - j - 1));
                    j = close != nullptr ? (size_t) (close - text) : length;
                }
                previous = j < length ? text[j] : 0; // an unclosed quote runs to the end
                if (j < length)
                    ++j;
            }
            if (previous != '/' && ++depth > maxDepth)
                return false;
            i = j + 1;
        }
    }
    return true;
}

namespace
{
// An element may repeat an attribute, and JUCE's readers disagree on which copy counts (the
// tree takes the last, attribute lookups the first): such a document is refused whole.
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    const int count = element.getNumAttributes();
    if (count <= 16)
    {
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (element.getAttributeName (i) == element.getAttributeName (j))
                    return true;
    }
    else
    {
        // Pairwise would take minutes on an element with a hundred thousand attributes.
        std::unordered_set<juce::String> names;
        for (int i = 0; i < count; ++i)
            if (! names.insert (element.getAttributeName (i)).second)
                return true;
    }
    for (auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;
    return false;
}
} // namespace

std::optional<std::string_view> stateBlockText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > kMaxStateBytes + 8)
        return std::nullopt;
    if (juce::ByteOrder::littleEndianInt (data) != kXmlBlockMagic)
        return std::nullopt;
    // A text longer than the block means the block was cut short.
    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declared <= 0 || declared > sizeInBytes - 8)
        return std::nullopt;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = (size_t) juce::jmin (sizeInBytes - 8, declared);
    // JUCE's XML reader steps past the end of text that is not valid UTF-8; we only write UTF-8.
    if (! vimbrel::isWellFormedUtf8 (text, length) || ! isPlainDocumentText (text, length, kMaxStateDepth))
        return std::nullopt;
    return std::string_view (text, length);
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (! stateBlockText (data, sizeInBytes))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && repeatsAnAttribute (*xml))
        return {};
    return xml;
}

juce::ValueTree readStateBlock (const void* data, int sizeInBytes)
{
    const auto text = stateBlockText (data, sizeInBytes);
    if (! text)
        return {};
    if (auto tree = readPlainDocument (*text))
        return std::move (*tree);
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || repeatsAnAttribute (*xml))
        return {};
    return treeFromXml (std::move (*xml));
}

std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    if (length == 0 || length > (size_t) kMaxStateBytes || ! isPlainDocumentText (utf8, length, kMaxStateDepth))
        return {};
    auto xml = juce::parseXML (text);
    if (xml != nullptr && repeatsAnAttribute (*xml))
        return {};
    return xml;
}

juce::ValueTree treeFromXml (juce::XmlElement&& xml)
{
    // A value tree has no text content: drop it first rather than hand it to the converter.
    // Nor do our documents hold binary values, which the converter reads from attributes named
    // "base64:...": it allocates the size written before the value's first dot before reading
    // on ("-6.0" asks for 2^64 - 6 bytes, "2000000000.A" for 2 GB), and compares an empty one
    // with a null pointer. Such attributes are not kept.
    const std::function<void (juce::XmlElement&)> prepare = [&prepare] (juce::XmlElement& e) {
        e.deleteAllTextElements();
        for (int i = e.getNumAttributes(); --i >= 0;)
            if (e.getAttributeName (i).startsWith ("base64:"))
                e.removeAttribute (e.getAttributeName (i));
        for (auto* child : e.getChildIterator())
            prepare (*child);
    };
    prepare (xml);
    return juce::ValueTree::fromXml (xml);
}

juce::ValueTree treeFromXml (const juce::XmlElement& xml)
{
    return treeFromXml (juce::XmlElement (xml));
}

namespace
{
// The characters JUCE's XML writer leaves as they are (all of them ASCII); it escapes every other one.
constexpr std::array<bool, 128> plainXmlCharacters = [] {
    std::array<bool, 128> plain {};
    for (int i = 0; i < 128; ++i)
        plain[(size_t) i] = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || (i >= '0' && i <= '9');
    for (const char* p = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *p != 0; ++p)
        plain[(size_t) *p] = true;
    return plain;
}();

// An attribute value as the XML writer escapes it (line breaks included).
void writeEscapedAttribute (juce::MemoryOutputStream& out, const juce::String& text)
{
    auto t = text.getCharPointer();
    for (;;)
    {
        // A run of plain characters goes out in one write.
        const auto* runStart = t.getAddress();
        const auto* end = runStart;
        while ((unsigned char) *end < 128 && plainXmlCharacters[(size_t) (unsigned char) *end])
            ++end;
        t = juce::CharPointer_UTF8 (end);
        if (end != runStart)
            out.write (runStart, (size_t) (end - runStart));

        const auto c = t.getAndAdvance();
        switch (c)
        {
            case 0: return;
            case '&': out << "&amp;"; break;
            case '"': out << "&quot;"; break;
            case '>': out << "&gt;"; break;
            case '<': out << "&lt;"; break;
            default: out << "&#" << ((int) (juce::uint32) c) << ';'; break;
        }
    }
}

// JUCE drops the zeros a number's text does not need ("0.5000" to "0.5", "1.0e+05" to "1e5");
// this does the same to text in a buffer, in place, and gives its new length.
size_t reduceNumberText (char* text, size_t length) noexcept
{
    char* const start = text;
    char* const end = text + length;
    char* trimStart = end;
    char* trimEnd = end;
    char* exponentTrimStart = end;
    char* exponentTrimEnd = end;
    char current = 0;

    for (char* c = end - 1; c > start; --c)
    {
        current = *c;
        if (current == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (current == '.')
        {
            if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                ++trimStart;
            break;
        }
        else if (current == 'e' || current == 'E')
        {
            char* next = c + 1;
            if (next != end)
            {
                if (*next == '-')
                    ++next;
                exponentTrimStart = next;
                if (next != end && *next == '+')
                    ++next;
                exponentTrimEnd = next;
            }
            while (next != end && *next++ == '0')
                exponentTrimEnd = next;
            if (exponentTrimEnd == end)
                exponentTrimStart = c;
            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if (! ((trimStart != trimEnd && current == '.') || exponentTrimStart != exponentTrimEnd))
        return length;

    // The text kept, as up to three pieces moved together.
    std::pair<char*, char*> pieces[3];
    int count = 0;
    if (trimStart == trimEnd)
    {
        pieces[count++] = { start, exponentTrimStart };
        pieces[count++] = { exponentTrimEnd, end };
    }
    else if (exponentTrimStart == exponentTrimEnd)
    {
        pieces[count++] = { start, trimStart };
        pieces[count++] = { trimEnd, end };
    }
    else if (trimEnd == exponentTrimStart)
    {
        pieces[count++] = { start, trimStart };
        pieces[count++] = { exponentTrimEnd, end };
    }
    else
    {
        pieces[count++] = { start, trimStart };
        pieces[count++] = { trimEnd, exponentTrimStart };
        pieces[count++] = { exponentTrimEnd, end };
    }
    char* write = start;
    for (int i = 0; i < count; ++i)
    {
        std::memmove (write, pieces[i].first, (size_t) (pieces[i].second - pieces[i].first));
        write += pieces[i].second - pieces[i].first;
    }
    return (size_t) (write - start);
}

// A finite double's text exactly as a var gives it (scientific beyond 1e6 and within 1e-5,
// "n.0" for whole numbers, else as many places as the magnitude leaves of a double's
// precision, shortened), without the stream and strings JUCE builds for it: a save writes
// hundreds of them. The length, or 0 when it does not fit.
size_t writeNumberText (double value, char* buffer, size_t size) noexcept
{
    const double magnitude = std::abs (value);
    std::to_chars_result written;
    bool reduce = true;
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        written = std::to_chars (buffer, buffer + size, value, std::chars_format::scientific, 15);
    }
    else if ((double) (int) value == value)
    {
        written = std::to_chars (buffer, buffer + size, value, std::chars_format::fixed, 1);
        reduce = false;
    }
    else
    {
        const int places = magnitude < 1.0 ? (magnitude >= 1.0e-1   ? 16
                                              : magnitude >= 1.0e-2 ? 17
                                              : magnitude >= 1.0e-3 ? 18
                                              : magnitude >= 1.0e-4 ? 19
                                                                    : 20)
                                           : (magnitude < 1.0e1   ? 15
                                              : magnitude < 1.0e2 ? 14
                                              : magnitude < 1.0e3 ? 13
                                              : magnitude < 1.0e4 ? 12
                                              : magnitude < 1.0e5 ? 11
                                                                  : 10);
        written = std::to_chars (buffer, buffer + size, value, std::chars_format::fixed, places);
    }
    if (written.ec != std::errc())
        return 0;
    const auto length = (size_t) (written.ptr - buffer);
    return reduce ? reduceNumberText (buffer, length) : length;
}

// An attribute's value as the XML writer writes it.
void writeValue (juce::MemoryOutputStream& out, const juce::var& value)
{
    // Numbers are all plain characters: no escaping.
    char text[64];
    if (value.isDouble() && std::isfinite ((double) value))
    {
        if (const auto length = writeNumberText ((double) value, text, sizeof (text)); length > 0)
        {
            out.write (text, length);
            return;
        }
    }
    else if (value.isInt() || value.isInt64())
    {
        const auto written = std::to_chars (text, text + sizeof (text), (juce::int64) value);
        out.write (text, (size_t) (written.ptr - text));
        return;
    }
    writeEscapedAttribute (out, value.toString());
}

bool writeElement (juce::MemoryOutputStream& out, const juce::ValueTree& tree)
{
    const auto type = tree.getType().toString();
    out.writeByte ('<');
    out << type;
    const int count = tree.getNumProperties();
    for (int i = 0; i < count; ++i)
    {
        const auto name = tree.getPropertyName (i);
        for (int j = 0; j < i; ++j)
            if (tree.getPropertyName (j) == name)
                return false;
        const auto& value = tree.getProperty (name);
        if (value.isBinaryData())
            return false;
        out.writeByte (' ');
        out << name.toString();
        out.write ("=\"", 2);
        writeValue (out, value);
        out.writeByte ('"');
    }

    if (tree.getNumChildren() == 0)
    {
        out.write ("/>", 2);
        return true;
    }
    out.writeByte ('>');
    for (const auto& child : tree)
        if (! writeElement (out, child))
            return false;
    out.write ("</", 2);
    out << type;
    out.writeByte ('>');
    return true;
}

// Roughly the text a tree writes (a parameter's element is about 45 bytes, a pattern step's 55).
size_t estimatedTextSize (const juce::ValueTree& tree)
{
    size_t size = 64;
    for (const auto& child : tree)
        size += estimatedTextSize (child);
    return size;
}
} // namespace

bool writeStateBlock (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    if (! tree.isValid())
        return false;
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        // Reserved at once: grown half again at a time, the block was copied a dozen times a save.
        out.preallocate (estimatedTextSize (tree) + 64);
        out.writeInt ((int) kXmlBlockMagic);
        out.writeInt (0);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
        if (! writeElement (out, tree))
            return false;
        out.writeByte (0);
    }
    // The text's length, its terminator included, as copyXmlToBinary writes it.
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() - 9);
    destination.swapWith (block);
    return true;
}

std::optional<double> readNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);
    if (value.isString())
        return vimbrel::readNumber (value.toString());
    return std::nullopt;
}

std::optional<int> readWholeNumber (const juce::var& value)
{
    const auto number = readNumber (value);
    if (! number || ! std::isfinite (*number) || *number != std::floor (*number)
        || std::abs (*number) > (double) std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (*number);
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    return readWholeNumber (tree.getProperty (name)).value_or (fallback);
}

//==============================================================================
void writeStateVersion (juce::ValueTree& state)
{
    state.setProperty (kStateVersionAttribute, kStateVersion, nullptr);
}

void addParamChild (juce::ValueTree& state, const juce::String& id, double value)
{
    // Both properties at once: a repair adds hundreds of these, each one allocation fewer.
    state.appendChild (juce::ValueTree (kParamType, { { kIdAttribute, id }, { kValueAttribute, value } }), nullptr);
}

juce::ValueTree findParamChild (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child.hasProperty (kIdAttribute) && child.getProperty (kIdAttribute).toString() == id)
            return child;
    return {};
}

namespace
{
// The stored value as the old layouts compared it: a single-precision number.
std::optional<float> paramValue (const juce::ValueTree& state, const juce::String& id)
{
    const auto child = findParamChild (state, id);
    if (! child.isValid())
        return std::nullopt;
    const auto number = readNumber (child.getProperty (kValueAttribute));
    if (! number)
        return std::nullopt;
    return static_cast<float> (*number);
}
} // namespace

void migrateMatrixV1 (juce::ValueTree& state)
{
    for (int n = 1; n <= 8; ++n)
    {
        const auto slot = "mod" + juce::String (n);
        const std::pair<const char*, const char*> moves[] { { "Dest", "Target1Dest" }, { "Amount", "Target1Depth" } };
        for (const auto& [oldSuffix, newSuffix] : moves)
        {
            const auto oldChild = findParamChild (state, slot + oldSuffix);
            if (oldChild.isValid() && ! findParamChild (state, slot + newSuffix).isValid())
            {
                juce::ValueTree moved (kParamType);
                moved.setProperty (kIdAttribute, slot + newSuffix, nullptr);
                moved.setProperty (kValueAttribute, oldChild.getProperty (kValueAttribute), nullptr);
                state.appendChild (moved, nullptr);
            }
        }
    }
}

void migrateState (juce::ValueTree& state)
{
    const int version = readInt (state, kStateVersionAttribute, 0);
    if (version > kStateVersion)
        return;

    if (version <= 0)
    {
        if (! findParamChild (state, "stereoWidth").isValid())
            if (const auto mode = paramValue (state, "stereoMode"))
                addParamChild (state, "stereoWidth", *mode < 0.5f ? 1.0 : 0.0); // choice 0 was "wide"
        if (! findParamChild (state, "driveMix").isValid())
            if (const auto enabled = paramValue (state, "driveEnabled"))
                addParamChild (state, "driveMix", *enabled >= 0.5f ? 1.0 : 0.0);
    }
    if (version <= 1)
        migrateMatrixV1 (state);

    writeStateVersion (state);
}
} // namespace selvane
