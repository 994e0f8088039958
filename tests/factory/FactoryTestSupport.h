// The factory presets as test cases: one per manifest entry, read from the embedded data.
#pragma once

#include "PhraseRender.h"
#include "presets/Catalogue.h"
#include "processor/PluginProcessor.h"
#include "processor/StateDocument.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace selvane::testing
{
struct FactoryCase
{
    // The manifest's xml attribute, that name without ".xml", the category id and the display
    // name.
    std::string file, name, category, displayName;
    bool flagship = false, tryThis = false;
    int performMode = 0; // what the file's name and category call for: 0 off, 1 sequencer, 2 arp
};

// GoogleTest calls this to print a parameter, so failures show the file name instead of raw bytes.
inline void PrintTo (const FactoryCase& c, std::ostream* os) { *os << c.file; }

inline std::vector<FactoryCase> factoryCases()
{
    // Built once, on the first call, from the catalogue, in category order and then entry order.
    // Each later call returns a copy of that vector.
    static const std::vector<FactoryCase> cases = [] {
        static const char* const sequences[] { "acid_seq_303", "dub_sub_pulse_seq", "bell_motif_seq", "jungle_amenshadow_seq",
                                               "dub_chord_machine", "acid_idm_triplet", "garage_minor_keys", "industrial_gate_ritual" };
        std::vector<FactoryCase> out;
        const presets::Catalogue catalogue;
        for (const auto& category : catalogue.categories())
            for (const auto& e : category.entries)
            {
                FactoryCase c;
                c.file = e.xml.toStdString();
                c.name = e.xml.upToLastOccurrenceOf (".xml", false, false).toStdString();
                c.category = category.id.toStdString();
                c.displayName = e.displayName.toStdString();
                c.flagship = e.flagship;
                // True whenever the entry's tryThis text is not empty.
                c.tryThis = ! e.tryThis.empty();
                if (c.category == "performance")
                    c.performMode = std::find (std::begin (sequences), std::end (sequences), c.name) != std::end (sequences) ? 1 : 2;
                out.push_back (c);
            }
        return out;
    }();
    return cases;
}

// Only consecutive duplicates are dropped, which is enough because factoryCases lists each
// category's entries together, in catalogue order.
inline std::vector<std::string> factoryCategories()
{
    std::vector<std::string> ids;
    for (const auto& c : factoryCases())
        if (ids.empty() || ids.back() != c.category)
            ids.push_back (c.category);
    return ids;
}

inline std::string caseName (const ::testing::TestParamInfo<FactoryCase>& info) { return info.param.name; }
// GoogleTest names cannot contain hyphens, so "bass-sub" becomes bass_sub.
inline std::string categoryName (const ::testing::TestParamInfo<std::string>& info)
{
    auto s = info.param;
    std::replace (s.begin(), s.end(), '-', '_');
    return s;
}

// A preset document with its values read by parameter ID and choice text.
class PresetView
{
public:
    // Copies every PARAM child's id and value into the map; if an id repeats, its last value wins.
    // The view keeps references, so the document and processor must outlive it.
    PresetView (const juce::XmlElement& document, SelvaneAudioProcessor& processor) : xml (document), p (processor)
    {
        for (const auto* child : xml.getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    }

    bool has (const juce::String& id) const { return values.count (id) != 0; }
    float value (const juce::String& id) const
    {
        const auto found = values.find (id);
        // An ID missing from the document gives NaN, which is never equal to any value; use has()
        // to test for presence.
        return found == values.end() ? std::numeric_limits<float>::quiet_NaN() : (float) found->second;
    }
    juce::String text (const juce::String& id) const
    {
        // For a choice parameter, the stored value rounded to the nearest integer indexes the
        // choice list. A bool gives "on" at 0.5 and above, and anything else gives the number as
        // text.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.getParameterTree().getParameter (id)))
            return choice->choices[juce::roundToInt (value (id))];
        if (dynamic_cast<juce::AudioParameterBool*> (p.getParameterTree().getParameter (id)) != nullptr)
            return value (id) >= 0.5f ? "on" : "off";
        return juce::String (value (id));
    }

    struct Route
    {
        juce::String source, destination;
        float depth;
    };
    // The matrix routes that do something: source set, destination set, depth not 0.
    std::vector<Route> routes() const
    {
        std::vector<Route> out;
        // Scans eight slots of eight targets each. A slot whose source reads "off" is skipped. A
        // target counts when its destination is not "off" and its depth is not zero.
        for (int n = 1; n <= 8; ++n)
        {
            const auto slot = juce::String (n);
            const auto source = text ("mod" + slot + "Source");
            if (source == "off")
                continue;
            for (int t = 1; t <= 8; ++t)
            {
                const auto target = "mod" + slot + "Target" + juce::String (t);
                const auto dest = text (target + "Dest");
                if (dest != "off" && value (target + "Depth") != 0.0f)
                    out.push_back ({ source, dest, value (target + "Depth") });
            }
        }
        return out;
    }
    bool routesFrom (const juce::String& source) const
    {
        for (const auto& r : routes())
            if (r.source == source)
                return true;
        return false;
    }
    // True when a live route from source reaches any one of the listed destinations.
    bool routes (const juce::String& source, std::initializer_list<const char*> destinations) const
    {
        for (const auto& r : routes())
            if (r.source == source)
                for (const auto* d : destinations)
                    if (r.destination == d)
                        return true;
        return false;
    }

    const juce::XmlElement& xml;

private:
    SelvaneAudioProcessor& p;
    std::map<juce::String, double> values;
};

// The embedded file's text, as the processor would read it.
inline std::unique_ptr<juce::XmlElement> embeddedDocument (const std::string& file)
{
    return presets::loadFactoryPresetXml (juce::String (file));
}

// The phrase depends only on the category and the perform mode, so presets sharing both are played
// identically.
inline factory::Phrase phraseOf (const FactoryCase& c) { return factory::phraseFor (c.category, c.performMode); }
} // namespace selvane::testing
