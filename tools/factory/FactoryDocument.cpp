/*
 * Builds a preset's factory document by putting it through the processor. makeInputDocument turns
 * values, macros and an optional pattern into a state tree. writeFactoryDocument applies that tree
 * again and again, feeding back whatever values the processor stores, until nothing moves. It then
 * takes the processor's own state XML, removes the version attribute, adds author and pack, drops
 * pattern sections the preset lacks, orders PARAM children by layout and checks every written
 * value. Each call leaves the preset applied to the processor. documentText fixes the text form.
 */
#include "FactoryDocument.h"
#include "ui/browser/PresetDigest.h"

#include <algorithm>
#include <cmath>

namespace selvane::factory
{
namespace
{
// The tag of each parameter child. The sort and the final check below compare against the same
// "PARAM" text.
const juce::Identifier kParam { "PARAM" };
} // namespace

// preset.values must run parallel to parameters: values[i] belongs to parameters[i].id.
std::unique_ptr<juce::XmlElement> makeInputDocument (const PresetValues& preset, const std::vector<ParameterInfo>& parameters)
{
    juce::ValueTree state (kStateRootType);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        juce::ValueTree child (kParam);
        child.setProperty ("id", parameters[i].id, nullptr).setProperty ("value", (double) preset.values[i], nullptr);
        state.appendChild (child, nullptr);
    }
    // The macro section is always written, while a pattern section goes in only when the preset
    // has one.
    replaceSection (state, kMacrosSection, writeMacros (preset.macros));
    if (preset.hasPattern)
        replaceSection (state, kPatternSection, writePattern (preset.pattern));
    writeStateVersion (state);
    return state.createXml();
}

std::unique_ptr<juce::XmlElement> writeFactoryDocument (SelvaneAudioProcessor& processor, const PresetValues& asked,
                                                        const std::vector<ParameterInfo>& parameters, const juce::String& name)
{
    // A value can come back from a load moved by the rounding of its parameter's normalised
    // form. The file holds the values a load gives back, so loading it changes nothing, and the
    // macro table holds the first target's depth exactly as stored.
    auto preset = asked;
    // pass counts from 0, so if the stored values still move after nine applies, the loop gives
    // up.
    constexpr int kMaxPasses = 8;
    for (int pass = 0;; ++pass)
    {
        const auto input = makeInputDocument (preset, parameters);
        if (! processor.applyPresetXml (*input, false))
            throw FactoryError ((name + ": the processor refused the preset document").toStdString());

        bool settled = true;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const float stored = processor.getParameterTree().getRawParameterValue (parameters[i].id)->load();
            // Checked against the originally asked value, not the fed-back one, so drift across
            // passes cannot exceed the tolerance. The limit is 1e-5 times the magnitude, with at
            // least 1e-5: asked 1000 allows 0.01 and asked 0.5 allows 0.00001.
            if (std::abs (stored - asked.values[i]) > 1.0e-5f * std::max (1.0f, std::abs (asked.values[i])))
                throw FactoryError ((name + ": " + parameters[i].id + " was stored as " + juce::String (stored) + ", not "
                                     + juce::String (asked.values[i]))
                                        .toStdString());
            // An exact comparison: any change, however small, goes into the next input and forces
            // another pass.
            if (stored != preset.values[i])
            {
                preset.values[i] = stored;
                settled = false;
            }
        }
        // Each macro's table depth follows the parameter "macro<N>Target1Depth" (N from 1), which
        // may itself have moved above.
        for (int m = 0; m < kNumPerformMacros; ++m)
        {
            const auto id = "macro" + juce::String (m + 1) + "Target1Depth";
            const auto it = std::find_if (parameters.begin(), parameters.end(), [&id] (const ParameterInfo& p) { return p.id == id; });
            const float depth = preset.values[(size_t) (it - parameters.begin())];
            if (preset.macros[(size_t) m].depth != depth)
            {
                preset.macros[(size_t) m].depth = depth;
                settled = false;
            }
        }
        // Settled means the last input equals what the processor holds, so loading the written
        // file reproduces it.
        if (settled)
            break;
        if (pass == kMaxPasses)
            throw FactoryError ((name + ": the stored values do not settle").toStdString());
    }

    auto xml = processor.createStateXml();
    if (xml == nullptr)
        throw FactoryError ((name + ": the processor wrote no document").toStdString());

    // Version 0: the factory files carry no version attribute.
    xml->removeAttribute (kStateVersionAttribute.toString());
    // Who made it, as the browser's metadata shows it.
    xml->setAttribute ("author", ui::views::kFactoryAuthor);
    xml->setAttribute ("pack", ui::views::kFactoryPack);
    // The loop removes every pattern child, not just the first.
    if (! preset.hasPattern)
        while (auto* pattern = xml->getChildByName (kPatternSection.toString()))
            xml->removeChildElement (pattern, true);

    std::map<juce::String, int> order;
    for (size_t i = 0; i < parameters.size(); ++i)
        order[parameters[i].id] = (int) i;
    struct LayoutOrder
    {
        const std::map<juce::String, int>* order;
        // PARAMs with a layout id rank by their layout index. Unknown PARAMs rank 524288, after
        // those, and any other element ranks 1048576, last. These magnitudes keep the subtraction
        // below from overflowing.
        int rank (const juce::XmlElement* e) const
        {
            if (e->getTagName() != "PARAM")
                return 1 << 20;
            const auto found = order->find (e->getStringAttribute ("id"));
            return found == order->end() ? (1 << 19) : found->second;
        }
        int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const { return rank (a) - rank (b); }
    } comparator { &order };
    // true keeps equal-ranked elements in their existing order, so non-PARAM sections keep their
    // relative order.
    xml->sortChildElements (comparator, true);

    // The document must hold exactly what was asked for, parameter by parameter.
    size_t i = 0;
    // i follows the layout position. An extra or misplaced PARAM fails the id test, and a missing
    // one fails the count after the loop.
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (i >= parameters.size() || child->getStringAttribute ("id") != parameters[i].id)
            throw FactoryError ((name + ": the written parameters are not the layout's").toStdString());
        // Read as double and narrowed to float, then compared exactly with the settled value the
        // input carried.
        const auto written = (float) child->getDoubleAttribute ("value");
        if (written != preset.values[i])
            throw FactoryError ((name + ": " + parameters[i].id + " was written as " + juce::String (written) + ", not "
                                 + juce::String (preset.values[i]))
                                    .toStdString());
        ++i;
    }
    if (i != parameters.size())
        throw FactoryError ((name + ": the document lacks parameters").toStdString());
    return xml;
}

// The newline and wrap length are fixed here rather than taken from the defaults, so every file
// uses the same text form.
juce::String documentText (const juce::XmlElement& document)
{
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    format.lineWrapLength = 200;
    return document.toString (format);
}
} // namespace selvane::factory
