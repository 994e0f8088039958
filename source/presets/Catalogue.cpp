/*
 * Builds a preset catalogue from a manifest XML read through a resource lookup (the embedded
 * binary data by default), grouping entries into categories with names, descriptions, try-this
 * actions, tags, signature pairs, preview sources and whether each entry's preset resource exists.
 * All parsing happens in the constructor. Problems are logged and leave the catalogue empty or
 * with partial entries; nothing throws. flatten, findByXml and size walk categories and entries in
 * manifest order. flatten hands out pointers into the entry vectors, so they stay valid only while
 * the catalogue is unchanged. loadFactoryPresetXml reads one preset through the same UTF-8 check
 * and state parser.
 */
#include "presets/Catalogue.h"
#include "vimbrel/Utf8.h"
#include "presets/ResourceIndex.h"
#include "processor/StateDocument.h"

namespace selvane::presets
{
namespace
{
// A signature should have exactly this many pairs. Any other nonzero count is only logged, and the
// pairs are kept.
constexpr int kSignaturePairs = 6;
const char* const kManifestResource = "manifest_xml";

void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

// The bytes of a resource as text, or empty when it is missing, empty or not UTF-8 (JUCE's
// text reader would step past the end of a broken sequence).
juce::String resourceText (const ResourceLookup& resources, const juce::String& resourceName, bool& found)
{
    int size = 0;
    const char* data = resources ? resources (resourceName.toRawUTF8(), size) : nullptr;
    // A zero-size resource counts as missing. found stays true when the bytes are present but fail
    // the UTF-8 check, so callers get an empty text rather than a "missing" result.
    found = data != nullptr && size > 0;
    if (! found || ! vimbrel::isWellFormedUtf8 (data, (size_t) size))
        return {};
    return juce::String::fromUTF8 (data, size);
}

bool resourceExists (const ResourceLookup& resources, const juce::String& resourceName)
{
    int size = 0;
    return resources && resources (resourceName.toRawUTF8(), size) != nullptr && size > 0;
}

// Adds a tag unless it is empty or already there, ignoring case; the first spelling stays.
void addTag (std::vector<juce::String>& tags, const juce::String& tag)
{
    // Duplicates are judged on the trimmed text, so " Bass" and "bass" are the same tag.
    const auto trimmed = tag.trim();
    if (trimmed.isEmpty())
        return;
    for (const auto& t : tags)
        if (t.equalsIgnoreCase (trimmed))
            return;
    tags.push_back (trimmed);
}

// Adds each tag of a comma- or semicolon-separated text.
void addTags (std::vector<juce::String>& tags, const juce::String& text)
{
    juce::StringArray pieces;
    // Semicolons become commas so both separators split alike. addTag discards any empty pieces.
    pieces.addTokens (text.replaceCharacter (';', ','), ",", "");
    for (const auto& piece : pieces)
        addTag (tags, piece);
}
} // namespace

ResourceLookup embeddedResources()
{
    // Adapts BinaryData's named lookup to the ResourceLookup signature.
    return [] (const char* name, int& size) { return BinaryData::getNamedResource (name, size); };
}

Catalogue::Catalogue() : Catalogue (embeddedResources()) {}

Catalogue::Catalogue (const ResourceLookup& resources)
{
    bool found = false;
    const auto text = resourceText (resources, kManifestResource, found);
    // Without a manifest the catalogue stays empty: size() is 0 and flatten() returns nothing.
    if (! found)
    {
        log ("preset manifest: manifest_xml not embedded in BinaryData");
        return;
    }
    // Read with the state reader's limits: no document type, bounded size and nesting.
    const auto root = selvane::parseStateText (text);
    if (root == nullptr)
    {
        log ("preset manifest: failed to parse embedded manifest_xml");
        return;
    }
    readRoot (*root, resources);
}

void Catalogue::readRoot (const juce::XmlElement& root, const ResourceLookup& resources)
{
    if (! root.hasTagName ("presetManifest"))
    {
        log ("preset manifest: root element is '" + root.getTagName() + "', expected 'presetManifest'");
        return;
    }
    // Non-category children are skipped, and categories keep their document order.
    for (auto* child : root.getChildIterator())
        if (child->hasTagName ("category"))
            categoryList.push_back (readCategory (*child, resources));
}

Catalogue::Category Catalogue::readCategory (const juce::XmlElement& element, const ResourceLookup& resources)
{
    Category category;
    category.id = element.getStringAttribute ("id");
    category.name = element.getStringAttribute ("name");
    // A missing or non-numeric displayCount becomes 0.
    category.displayCount = readWholeNumber (element.getStringAttribute ("displayCount")).value_or (0);
    // A category without an id or name is still added; the gap is only logged.
    if (category.id.isEmpty())
        log ("preset manifest: category missing id");
    if (category.name.isEmpty())
        log ("preset manifest: category '" + category.id + "' missing name");

    for (auto* child : element.getChildIterator())
        if (child->hasTagName ("preset"))
            category.entries.push_back (readEntry (*child, resources));
    return category;
}

Catalogue::Entry Catalogue::readEntry (const juce::XmlElement& element, const ResourceLookup& resources)
{
    Entry entry;
    entry.xml = element.getStringAttribute ("xml");
    entry.displayName = element.getStringAttribute ("displayName");
    entry.flagship = element.getBoolAttribute ("flagship", false);
    if (entry.xml.isEmpty())
        log ("preset manifest: entry '" + entry.displayName + "' missing xml attribute");
    if (entry.displayName.isEmpty())
        log ("preset manifest: entry with xml='" + entry.xml + "' missing displayName attribute");

    if (auto* description = element.getChildByName ("description"))
        entry.description = description->getAllSubText().trim();

    if (auto* tryThis = element.getChildByName ("tryThis"))
        for (auto* action : tryThis->getChildIterator())
            if (action->hasTagName ("action"))
                if (const auto text = action->getAllSubText().trim(); text.isNotEmpty())
                    entry.tryThis.push_back (text);

    // Tags from the attribute come first, then tags from the child element. addTag removes
    // duplicates across both sources.
    addTags (entry.tags, element.getStringAttribute ("tags"));
    if (auto* tags = element.getChildByName ("tags"))
    {
        bool anyTag = false;
        for (auto* tag : tags->getChildIterator())
        {
            if (! tag->hasTagName ("tag"))
                continue;
            anyTag = true;
            // A name attribute takes priority over the tag's inner text.
            addTag (entry.tags, tag->hasAttribute ("name") ? tag->getStringAttribute ("name") : tag->getAllSubText());
        }
        // A tags element with no tag children is read as a separated list, e.g. "<tags>warm;
        // pad</tags>" adds "warm" and "pad".
        if (! anyTag)
            addTags (entry.tags, tags->getAllSubText());
    }

    if (auto* signature = element.getChildByName ("signature"))
    {
        for (auto* pair : signature->getChildIterator())
            if (pair->hasTagName ("pair"))
                entry.signature.emplace_back (pair->getStringAttribute ("label"), pair->getStringAttribute ("value"));
        const auto count = (int) entry.signature.size();
        // Example: 4 pairs gives a log line ("has 4 … expected 0 or 6"), but all 4 pairs remain on
        // the entry.
        if (count != 0 && count != kSignaturePairs)
            log ("preset manifest: '" + entry.displayName + "' has " + juce::String (count)
                 + " signature pairs (expected 0 or " + juce::String (kSignaturePairs) + ")");
    }

    if (auto* preview = element.getChildByName ("preview"))
        entry.preview = preview->getStringAttribute ("src");

    // An entry is available only if its xml name is non-empty and resourceNameFor maps it to a
    // present, non-empty resource. Unavailable entries stay in their category.
    entry.available = entry.xml.isNotEmpty() && resourceExists (resources, resourceNameFor (entry.xml));
    if (! entry.available)
        log ("preset manifest: referenced xml '" + entry.xml + "' not available " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"))
             + " entry '" + entry.displayName + "' marked unavailable");
    return entry;
}

std::vector<const Catalogue::Entry*> Catalogue::flatten() const
{
    std::vector<const Entry*> all;
    // size() counts every entry, so the reserve avoids any reallocation during the fill.
    all.reserve ((size_t) size());
    for (const auto& category : categoryList)
        for (const auto& entry : category.entries)
            all.push_back (&entry);
    return all;
}

// The match is exact and case-sensitive. If two entries share a file name, the first in category
// order wins.
const Catalogue::Entry* Catalogue::findByXml (const juce::String& fileName) const
{
    for (const auto& category : categoryList)
        for (const auto& entry : category.entries)
            if (entry.xml == fileName)
                return &entry;
    return nullptr;
}

int Catalogue::size() const noexcept
{
    size_t total = 0;
    for (const auto& category : categoryList)
        total += category.entries.size();
    return (int) total;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> loadFactoryPresetXml (const juce::String& fileName)
{
    return loadFactoryPresetXml (fileName, embeddedResources());
}

std::unique_ptr<juce::XmlElement> loadFactoryPresetXml (const juce::String& fileName, const ResourceLookup& resources)
{
    // An empty name returns null without consulting the resources.
    if (fileName.isEmpty())
        return {};
    bool found = false;
    const auto text = resourceText (resources, resourceNameFor (fileName), found);
    if (! found)
        return {};
    return selvane::parseStateText (text);
}
} // namespace selvane::presets
