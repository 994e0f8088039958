// Lists the user preset folder as browser entries, numbers in names sorted as a person reads them.
#include "ui/browser/UserPresetScan.h"

#include "ui/browser/UserPresetFile.h"
#include "ui/browser/XmlChildren.h"
#include "ui/learning/TextFolding.h"
#include "vimbrel/Utf8.h"

#include <cstring>
#include <dirent.h>

namespace selvane::ui::views
{
namespace
{
// Pieces separated by ";" or ",", trimmed, empty ones kept.
void appendTagList (std::vector<juce::String>& tags, const juce::String& list)
{
    // Semicolons become commas first so that one split serves both separators, and empty quote
    // characters mean no piece is quoted; for example "dark; bass,,warm" gives "dark", "bass", ""
    // and "warm".
    for (const auto& piece : juce::StringArray::fromTokens (list.replaceCharacter (';', ','), ",", {}))
        tags.push_back (piece.trim());
}
} // namespace

presets::Catalogue::Entry userPresetEntryFromXml (const juce::File& file, const juce::XmlElement* xml)
{
    presets::Catalogue::Entry entry;
    // The full path is the entry's key, matching how user presets are named; the file name without
    // extension stays the display name if the document is refused.
    entry.xml = file.getFullPathName();
    entry.displayName = file.getFileNameWithoutExtension();
    entry.available = xml != nullptr;
    if (xml == nullptr)
        return entry;

    // The displayName attribute replaces the file name only when the attribute is present.
    entry.displayName = xml->getStringAttribute ("displayName", entry.displayName);
    if (auto* description = firstChildNamed (*xml, "description"))
        entry.description = description->getAllSubText().trim();

    // Tags from the attribute and from a <tags> element both append, so a document with both gets
    // the attribute's list first and then the element's.
    if (const auto attribute = xml->getStringAttribute ("tags"); attribute.isNotEmpty())
        appendTagList (entry.tags, attribute);
    if (auto* tagsElement = firstChildNamed (*xml, "tags"))
    {
        bool sawTag = false;
        // Each <tag> child gives its name attribute, or its text when it has no name; tags that
        // are empty after trimming are still kept.
        forEachChildNamed (*tagsElement, "tag", [&] (const juce::XmlElement& tag) {
            sawTag = true;
            entry.tags.push_back (tag.getStringAttribute ("name", tag.getAllSubText()).trim());
        });
        // A <tags> element without any <tag> child is read as a separated list of its text, the
        // same way as the attribute.
        if (! sawTag)
            appendTagList (entry.tags, tagsElement->getAllSubText());
    }
    if (auto* preview = firstChildNamed (*xml, "preview"))
        entry.preview = preview->getStringAttribute ("src");
    return entry;
}

presets::Catalogue::Entry parseUserPresetEntry (const juce::File& file)
{
    const auto xml = readUserPresetFile (file);
    return userPresetEntryFromXml (file, xml.get());
}

std::vector<juce::File> listUserPresetFiles (const juce::File& folder)
{
    std::vector<juce::File> files;
    // A folder that cannot be opened (missing or unreadable) gives an empty list rather than an
    // error. Entries come back in readdir order, which is unspecified, so callers sort.
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return files;
    while (const auto* item = ::readdir (dir))
    {
        const auto length = std::strlen (item->d_name);
        // The suffix check is case-sensitive: "Pad.XML" is skipped. The length test keeps the
        // pointer arithmetic inside the name.
        if (length < 4 || std::strcmp (item->d_name + length - 4, ".xml") != 0)
            continue;
        if (! vimbrel::isWellFormedUtf8 (item->d_name, length))
        {
            juce::Logger::writeToLog ("Preset browser: skipped a file in " + folder.getFullPathName() + " whose name is not valid UTF-8");
            continue;
        }
        auto file = folder.getChildFile (juce::String::fromUTF8 (item->d_name, (int) length));
        // Some file systems report DT_UNKNOWN, and only then is the path queried; any other type
        // that is not a directory is listed and left to the reader to accept or refuse.
        if (item->d_type == DT_DIR || (item->d_type == DT_UNKNOWN && file.isDirectory()))
            continue;
        files.push_back (std::move (file));
    }
    ::closedir (dir);
    return files;
}

int compareNaturalIgnoringCase (const juce::String& a, const juce::String& b)
{
    return compareNaturalFolded (text::foldCase (a), text::foldCase (b));
}

int compareNaturalFolded (const juce::String& x, const juce::String& y)
{
    // Runs of ASCII digits compare by value, everything else by code point, so the order is the
    // same in every locale (JUCE's own natural comparison asks the locale what a letter is).
    auto p = x.getCharPointer(), q = y.getCharPointer();
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    for (;;)
    {
        const auto c = *p, d = *q;
        if (c == 0 || d == 0)
            return c == d ? 0 : (c == 0 ? -1 : 1);
        if (isDigit (c) && isDigit (d))
        {
            while (*p == '0') ++p;
            while (*q == '0') ++q;
            auto endP = p, endQ = q;
            while (isDigit (*endP)) ++endP;
            while (isDigit (*endQ)) ++endQ;
            const auto lengthP = endP.getAddress() - p.getAddress(), lengthQ = endQ.getAddress() - q.getAddress();
            if (lengthP != lengthQ)
                return lengthP < lengthQ ? -1 : 1;
            // Runs of equal length compare digit by digit; equal runs leave both pointers just
            // past them and the loop goes on with the next characters.
            for (; p != endP; ++p, ++q)
                if (*p != *q)
                    return *p < *q ? -1 : 1;
            continue;
        }
        if (c != d)
            return c < d ? -1 : 1;
        ++p;
        ++q;
    }
}

bool userEntryComesBefore (const presets::Catalogue::Entry& a, const presets::Catalogue::Entry& b)
{
    const int order = compareNaturalIgnoringCase (a.displayName, b.displayName);
    // Names this comparison finds equal, such as "Pad 07" and "Pad 7" or names differing only in
    // case, fall back to the key (the full path), so a sort gives one order.
    return order != 0 ? order < 0 : a.xml < b.xml;
}
} // namespace selvane::ui::views
