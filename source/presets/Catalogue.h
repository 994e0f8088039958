// The factory preset catalogue: categories and entries read from the embedded preset manifest.
#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace selvane::presets
{
// Finds a named resource: its bytes and byte count, or null and 0.
using ResourceLookup = std::function<const char* (const char* resourceName, int& size)>;

// The embedded resources (BinaryData::getNamedResource).
ResourceLookup embeddedResources();

class Catalogue
{
public:
    struct Entry
    {
        juce::String xml;         // file name of the embedded preset, or a user file's full path
        juce::String displayName;
        bool flagship = false;
        juce::String description;
        std::vector<juce::String> tryThis;
        std::vector<juce::String> tags; // no two equal ignoring case
        std::vector<std::pair<juce::String, juce::String>> signature; // label, value
        juce::String preview;
        bool available = true; // false when the preset file is not embedded
    };

    struct Category
    {
        juce::String id;
        juce::String name;
        int displayCount = 0;
        std::vector<Entry> entries;
    };

    // Reads the embedded manifest. Never fails: problems are logged and leave the catalogue
    // empty or partial.
    Catalogue();
    // Reads the manifest and checks the preset files through another resource source.
    explicit Catalogue (const ResourceLookup& resources);

    const std::vector<Category>& categories() const noexcept { return categoryList; }

    // Every entry, categories and entries in manifest order, unavailable ones included. The
    // pointers stay valid while the catalogue lives.
    std::vector<const Entry*> flatten() const;

    // The first entry whose file name is exactly this (case-sensitive), or null.
    const Entry* findByXml (const juce::String& fileName) const;

    int size() const noexcept;

private:
    void readRoot (const juce::XmlElement& root, const ResourceLookup& resources);
    static Category readCategory (const juce::XmlElement& element, const ResourceLookup& resources);
    static Entry readEntry (const juce::XmlElement& element, const ResourceLookup& resources);

    std::vector<Category> categoryList;
};

// Parses the embedded factory preset with this file name ("init_clean.xml"); null when the name
// is empty, has no resource or does not parse.
std::unique_ptr<juce::XmlElement> loadFactoryPresetXml (const juce::String& fileName);
std::unique_ptr<juce::XmlElement> loadFactoryPresetXml (const juce::String& fileName, const ResourceLookup& resources);
} // namespace selvane::presets
