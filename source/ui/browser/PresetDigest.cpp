// Reads a preset document's tags, signal flow, first routes, macro snapshot and author into its digest.
#include "ui/browser/PresetDigest.h"

#include "processor/PerformMacros.h"
#include "processor/StateDocument.h"
#include "processor/Vocabularies.h"
#include "ui/browser/ModulationSourceLabels.h"
#include "ui/browser/XmlChildren.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/learning/TextFolding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace selvane::ui::views
{
namespace
{
// Default macro names, set by the constructor; a MACRO element without a name attribute keeps the
// name already in its snapshot, so these survive unless the file renames them.
constexpr const char* kDefaultMacroNames[4] { "GROW", "MOTION", "WEIGHT", "AIR" };
// Eight route slots of eight targets each: these sizes set the ParamValues positions and the loop
// bounds in readRoutes.
constexpr int kMaxRouteSlots = 8, kTargetsPerSlot = 8;

// Keeps what readNumber reads from the text only when it is finite, so NaN and infinities count as
// absent.
std::optional<double> finiteNumber (const juce::String& text)
{
    const auto number = readNumber (juce::var (text));
    if (! number || ! std::isfinite (*number))
        return std::nullopt;
    return number;
}

// A number that also fits a float: a larger finite double would become an infinity there.
std::optional<float> finiteFloat (const juce::String& text)
{
    // Example: "1e39" is a finite double but exceeds the float maximum of about 3.4e38, so it
    // reads as absent.
    const auto number = finiteNumber (text);
    if (! number || std::abs (*number) > (double) std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float> (*number);
}

// A whole number inside int range, else the fallback.
int wholeNumber (const juce::String& text, int fallback)
{
    // Rounds to the nearest whole number: "2.6" gives 3, while "3e10" is beyond int range and
    // gives the fallback.
    const auto number = finiteNumber (text);
    if (! number || std::abs (*number) > (double) std::numeric_limits<int>::max())
        return fallback;
    return (int) std::lround (*number);
}

// The attribute wins whenever it exists, even if empty, and is returned untrimmed; only the child
// element's text is trimmed.
juce::String textOf (const juce::XmlElement& root, const char* attribute, const char* element)
{
    if (root.hasAttribute (attribute))
        return root.getStringAttribute (attribute);
    if (auto* child = firstChildNamed (root, element))
        return child->getAllSubText().trim();
    return {};
}

juce::String childText (const juce::XmlElement& root, const char* element)
{
    auto* child = firstChildNamed (root, element);
    return child != nullptr ? child->getAllSubText().trim() : juce::String();
}

// The PARAM values the digest reads, found in one pass over the document (a preset has hundreds
// of PARAMs): the first of an id counts, and a value that is not a finite plain number counts as
// absent. Values are parsed only when asked for.
constexpr const char* kNamedIds[] { "osc1Level", "osc2Level",   "subLevel",     "noiseLevel",   "filterEnabled", "filterCutoff", "drive",
                                    "mbdEnable", "delayEnable", "reverbEnable", "crushEnable", "modFxEnable",   "postEqEnable",
                                    "macro1Target1Dest", "macro1Target1Depth", "macro2Target1Dest", "macro2Target1Depth",
                                    "macro3Target1Dest", "macro3Target1Depth", "macro4Target1Dest", "macro4Target1Depth" };
// Each slot takes one source position plus a destination and a depth per target: 1 + 2 × 8 = 17
// positions. With the 21 named ids, that gives 21 + 8 × 17 = 157 positions.
constexpr int kNamedCount = (int) std::size (kNamedIds), kSlotStride = 1 + 2 * kTargetsPerSlot;

class ParamValues
{
public:
    // Looks up each PARAM id as a view over its raw UTF-8 bytes, so no string is built per PARAM.
    // Only the first PARAM of an id is kept. The stored pointers point into the root, so this
    // object must not outlive the document.
    explicit ParamValues (const juce::XmlElement& root)
    {
        const auto& index = wantedIds();
        forEachChildNamed (root, "PARAM", [this, &index] (const juce::XmlElement& param) {
            const auto& id = param.getStringAttribute (idAttribute());
            const auto it = index.find (std::string_view (id.toRawUTF8(), id.getNumBytesAsUTF8()));
            if (it != index.end() && found[(size_t) it->second] == nullptr)
                found[(size_t) it->second] = &param;
        });
    }

    // Positions of the wanted ids: the named ones, then per route slot its source and its targets'
    // destination and depth.
    static int named (const char* id)
    {
        // A linear search over the named ids. An unknown id asserts in debug builds and falls back
        // to position 0 (osc1Level) otherwise.
        for (int i = 0; i < kNamedCount; ++i)
            if (std::strcmp (kNamedIds[i], id) == 0)
                return i;
        jassertfalse;
        return 0;
    }
    // Slots and targets count from 1. Slot 1's source is at 21, its first target's destination at
    // 22 and depth at 23, and slot 2's source at 38.
    static int slotSource (int n) { return kNamedCount + (n - 1) * kSlotStride; }
    static int targetDest (int n, int t) { return slotSource (n) + 1 + (t - 1) * 2; }
    static int targetDepth (int n, int t) { return targetDest (n, t) + 1; }

    // The value text is parsed on each call rather than cached. A missing PARAM and a value that
    // does not fit a finite float both give the fallback.
    float get (int position, float fallback) const
    {
        const auto* param = found[(size_t) position];
        if (param == nullptr)
            return fallback;
        return finiteFloat (param->getStringAttribute (valueAttribute())).value_or (fallback);
    }
    float get (const char* id, float fallback) const { return get (named (id), fallback); }

private:
    static const juce::Identifier& idAttribute()
    {
        static const juce::Identifier id { "id" };
        return id;
    }
    static const juce::Identifier& valueAttribute()
    {
        static const juce::Identifier id { "value" };
        return id;
    }

    // The texts must follow the order the position functions assume: the named ids, then for each
    // slot "modNSource" followed by each target's Dest and Depth. Both statics are built once, and
    // the map's keys are views into the vector.
    static const std::unordered_map<std::string_view, int>& wantedIds()
    {
        // The keys' texts live as long as the map.
        static const std::vector<std::string> texts = [] {
            std::vector<std::string> t (kNamedIds, kNamedIds + kNamedCount);
            for (int n = 1; n <= kMaxRouteSlots; ++n)
            {
                const auto slot = "mod" + std::to_string (n);
                t.push_back (slot + "Source");
                for (int k = 1; k <= kTargetsPerSlot; ++k)
                {
                    t.push_back (slot + "Target" + std::to_string (k) + "Dest");
                    t.push_back (slot + "Target" + std::to_string (k) + "Depth");
                }
            }
            return t;
        }();
        static const std::unordered_map<std::string_view, int> ids = [] {
            std::unordered_map<std::string_view, int> m;
            for (size_t i = 0; i < texts.size(); ++i)
                m.emplace (texts[i], (int) i);
            return m;
        }();
        return ids;
    }

    // One pointer per wanted id, null until the constructor finds its PARAM.
    static constexpr size_t kWanted = kNamedCount + kMaxRouteSlots * kSlotStride;
    std::array<const juce::XmlElement*, kWanted> found {};
};

// The entries are pushed in a fixed order, which keeps the flow in signal order. A missing
// osc1Level reads as 0, which is above -80, so OSC 1 shows. The other sources read as -90 when
// missing, so they stay hidden.
void readFlow (PresetDigest& d, const ParamValues& params)
{
    const auto above = [&params] (const char* id, float fallback, float threshold) { return params.get (id, fallback) > threshold; };
    if (above ("osc1Level", 0.0f, -80.0f))
        d.flow.push_back ("OSC 1");
    if (above ("osc2Level", -90.0f, -80.0f))
        d.flow.push_back ("OSC 2");
    if (above ("subLevel", -90.0f, -80.0f))
        d.flow.push_back ("SUB");
    if (above ("noiseLevel", -90.0f, -80.0f))
        d.flow.push_back ("NOISE");
    // A missing filterEnabled counts as on. A cutoff below 18000 also adds FILTER even when the
    // filter is switched off.
    if (above ("filterEnabled", 1.0f, 0.5f) || params.get ("filterCutoff", 20000.0f) < 18000.0f)
        d.flow.push_back ("FILTER");
    if (above ("drive", 0.0f, 0.05f) || above ("mbdEnable", 0.0f, 0.5f))
        d.flow.push_back ("DRIVE");
    // FX is added at most once, however many effects are enabled.
    for (const auto* id : { "delayEnable", "reverbEnable", "crushEnable", "modFxEnable", "postEqEnable" })
    {
        if (above (id, 0.0f, 0.5f))
        {
            d.flow.push_back ("FX");
            break;
        }
    }
}

// Route slot 1's first target at source 1, destination 3 and depth 0.5 is what readRoutes treats
// as the default route.
constexpr int kDefaultRouteSource = 1, kDefaultRouteDestination = 3;
constexpr float kDefaultRouteDepth = 0.5f;

void readRoutes (PresetDigest& d, const ParamValues& params)
{
    // A magnitude of 1e9 or more reads as 0, so the cast to int stays in range and the slot or
    // target counts as absent. A source of 0 or less also skips the whole slot.
    const auto whole = [] (float v) { return std::abs (v) < 1.0e9f ? (int) std::lround (v) : 0; };
    for (int n = 1; n <= kMaxRouteSlots; ++n)
    {
        const int source = whole (params.get (ParamValues::slotSource (n), 0.0f));
        if (source <= 0)
            continue;
        for (int t = 1; t <= kTargetsPerSlot; ++t)
        {
            const int destination = whole (params.get (ParamValues::targetDest (n, t), 0.0f));
            const float depth = params.get (ParamValues::targetDepth (n, t), 0.0f);
            // A depth whose magnitude is under 0.001 counts as no route.
            if (destination <= 0 || std::abs (depth) < 0.001f)
                continue;
            // The default route, as the parameters start: velocity to slot 1's first target.
            if (n == 1 && t == 1 && source == kDefaultRouteSource && destination == kDefaultRouteDestination
                && std::abs (depth - kDefaultRouteDepth) < 1.0e-4f)
            {
                d.carriesDefaultRoute = true;
                continue;
            }
            // A source inside the label table reads by its label, so source 5 gives "LFO1". Beyond
            // the table, source 20 gives "SRC 20". A destination with no name reads as "DEST n".
            DigestRoute route;
            route.sourceLabel = source < (int) kModSourceSummaryLabels.size() ? juce::String (kModSourceSummaryLabels[(size_t) source])
                                                                              : "SRC " + juce::String (source);
            route.destinationLabel = matrix::destinationName (destination);
            if (route.destinationLabel.isEmpty())
                route.destinationLabel = "DEST " + juce::String (destination);
            route.depth = depth;
            d.routes.push_back (route);
            // The limit of five routes covers all slots together, so later slots are not read once
            // it is reached.
            if (d.routes.size() >= PresetDigest::kMaxRoutes)
                return;
        }
    }
}

void readMacros (PresetDigest& d, const juce::XmlElement& root, const ParamValues& params)
{
    if (auto* section = firstChildNamed (root, "MACROS"))
    {
        // The counter is the MACRO's position among its siblings and is used when there is no
        // index attribute. Example: the third MACRO gets index 2. A MACRO whose index is out of
        // range, such as "7", is skipped but still advances the counter.
        int counter = 0;
        forEachChildNamed (*section, "MACRO", [&] (const juce::XmlElement& macroElement) {
            const auto* element = &macroElement;
            const int index = element->hasAttribute ("index") ? wholeNumber (element->getStringAttribute ("index"), counter) : counter;
            ++counter;
            if (index < 0 || index > 3)
                return;
            auto& macro = d.macros[(size_t) index];
            // A later MACRO with the same index overwrites the earlier one and inherits its name
            // as the fallback.
            const auto fallbackName = macro.name.isNotEmpty() ? macro.name : "MACRO " + juce::String (index + 1);
            macro.name = text::toUpper (element->getStringAttribute ("name", fallbackName));
            macro.destinationLabel = macroDestinationLabel (element->getStringAttribute ("dest").trim());
            // As the processor will apply it: -1..1.
            macro.depth = sanitiseMacroDepth (finiteFloat (element->getStringAttribute ("depth")).value_or (0.0f), 0.0f);
            // The value is clamped to 0..1, and a missing or non-finite value reads as 0.
            macro.value = (float) juce::jlimit (0.0, 1.0, finiteNumber (element->getStringAttribute ("value")).value_or (0.0));
            macro.assigned = macro.destinationLabel != "UNASSIGNED";
        });
    }
    // A macro's first target, where the file holds its parameters, is what the preset plays: it
    // wins over the table's copy, which older saves could leave naming another target.
    constexpr const char* firstTargets[4][2] { { "macro1Target1Dest", "macro1Target1Depth" }, { "macro2Target1Dest", "macro2Target1Depth" },
                                               { "macro3Target1Dest", "macro3Target1Depth" }, { "macro4Target1Dest", "macro4Target1Depth" } };
    for (size_t m = 0; m < d.macros.size(); ++m)
    {
        // A stored value of -1 is the fallback for a missing PARAM, and it leaves the MACROS
        // table's snapshot as it was. A stored 12.4 rounds to destination 12, and 0 marks the
        // macro unassigned.
        const float stored = params.get (firstTargets[m][0], -1.0f);
        if (stored < 0.0f || stored > 1.0e9f)
            continue;
        const int destination = (int) std::lround (stored);
        auto& macro = d.macros[m];
        macro.assigned = destination > 0;
        macro.destinationLabel = macro.assigned ? matrix::destinationName (destination) : juce::String ("UNASSIGNED");
        if (macro.destinationLabel.isEmpty())
            macro.destinationLabel = "DEST " + juce::String (destination);
        // The depth is replaced too, reading 0 when its PARAM is missing, even if the table gave
        // one.
        macro.depth = sanitiseMacroDepth (params.get (firstTargets[m][1], 0.0f), 0.0f);
    }
}
} // namespace

// Both arrays hold four entries, so each macro starts with its default name.
PresetDigest::PresetDigest()
{
    for (size_t i = 0; i < macros.size(); ++i)
        macros[i].name = kDefaultMacroNames[i];
}

// Scans every child on each call with no index. Prefer ParamValues when many ids are read from one
// document.
float findParamValue (const juce::XmlElement& root, const juce::String& id, float fallback)
{
    for (auto* param : root.getChildIterator())
        if (param->getTagName() == "PARAM" && param->getStringAttribute ("id") == id)
            return finiteFloat (param->getStringAttribute ("value")).value_or (fallback);
    return fallback;
}

// The duplicate check is a linear search over the tags already held.
void addDigestTag (PresetDigest& digest, const juce::String& tag)
{
    const auto upper = text::toUpper (tag.trim());
    if (upper.isNotEmpty() && std::find (digest.tags.begin(), digest.tags.end(), upper) == digest.tags.end())
        digest.tags.push_back (upper);
}

juce::String macroDestinationLabel (const juce::String& parameterId)
{
    if (parameterId.isEmpty())
        return "UNASSIGNED";
    // Otherwise an uppercase letter after the first character starts a new word. "abcDEF" reads
    // ABC D E F, and digits do not split, so "osc9Gain" reads OSC9 GAIN.
    if (const int destination = modDestinationIndexOf (parameterId); destination > 0)
        return matrix::destinationName (destination);
    // An id this version does not route to still reads as words.
    juce::String label;
    bool first = true;
    for (auto p = parameterId.getCharPointer(); ! p.isEmpty(); first = false)
    {
        const auto c = p.getAndAdvance();
        if (! first && c >= 'A' && c <= 'Z')
            label << ' ';
        label << juce::String::charToString (c);
    }
    return text::toUpper (label);
}

// A null entry yields the default digest without even the "UNAVAILABLE" tag. A null document keeps
// the entry's tags and leaves author, date, pack, flow and routes empty.
PresetDigest buildPresetDigest (const presets::Catalogue::Entry* entry, const juce::XmlElement* presetXml)
{
    PresetDigest d;
    if (entry == nullptr)
        return d;
    // As addDigestTag, with a set beside the list: a file may carry thousands of tags.
    std::unordered_set<juce::String> seen;
    for (const auto& tag : entry->tags)
    {
        auto upper = text::toUpper (tag.trim());
        if (upper.isNotEmpty() && seen.insert (upper).second)
            d.tags.push_back (std::move (upper));
    }
    if (presetXml == nullptr)
    {
        addDigestTag (d, "UNAVAILABLE");
        return d;
    }
    const auto& root = *presetXml;
    d.author = textOf (root, "author", "author");
    // The modified attribute is tried first, then the created attribute, then the modified and
    // created child elements.
    d.date = root.hasAttribute ("modified") ? root.getStringAttribute ("modified") : root.getStringAttribute ("created");
    if (d.date.isEmpty())
        d.date = childText (root, "modified");
    if (d.date.isEmpty())
        d.date = childText (root, "created");
    d.pack = textOf (root, "pack", "pack");
    // One pass over the PARAMs serves flow, routes and macros. The readers only append to or
    // overwrite separate parts of the digest.
    const ParamValues params (root);
    readFlow (d, params);
    readRoutes (d, params);
    readMacros (d, root, params);
    return d;
}
} // namespace selvane::ui::views
