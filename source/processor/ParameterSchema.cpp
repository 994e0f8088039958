#include "processor/ParameterSchema.h"
#include "processor/StateDocument.h"

#include <cmath>

namespace selvane
{
namespace
{
const juce::Identifier kIdAttribute { "id" };
const juce::Identifier kValueAttribute { "value" };
} // namespace

void ParameterSchema::assign (const std::vector<juce::RangedAudioParameter*>& parameters)
{
    list = parameters;
    indices.clear();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != nullptr && ! indices.contains (list[i]->getParameterID()))
            indices.set (list[i]->getParameterID(), (int) i);
}

int ParameterSchema::indexOf (const juce::String& id) const
{
    return indices.contains (id) ? indices[id] : -1;
}

float ParameterSchema::defaultValue (int index) const
{
    const auto* p = list[(size_t) index];
    return p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getDefaultValue()));
}

float ParameterSchema::legalValue (int index, const juce::var& stored) const
{
    const auto number = readNumber (stored);
    if (! number || ! std::isfinite (*number))
        return defaultValue (index);

    const auto& range = list[(size_t) index]->getNormalisableRange();
    const auto clamped = static_cast<float> (juce::jlimit ((double) range.start, (double) range.end, *number));
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (clamped));
}

void ParameterSchema::repair (juce::ValueTree& state) const
{
    std::vector<bool> seen (list.size(), false);
    std::vector<juce::ValueTree> kept;
    kept.reserve ((size_t) state.getNumChildren());
    bool droppedAny = false;

    for (auto child : state)
    {
        const int index = child.hasProperty (kIdAttribute) ? indexOf (child.getProperty (kIdAttribute).toString()) : -1;
        if (index >= 0)
        {
            if (seen[(size_t) index])
            {
                droppedAny = true;
                continue;
            }
            seen[(size_t) index] = true;

            // The stored text stays when the parameter tree reads it as this very value, so
            // a saved block restores to the same bytes.
            const auto& stored = child.getProperty (kValueAttribute);
            const float legal = legalValue (index, stored);
            if (! readNumber (stored) || static_cast<float> (stored) != legal)
                child.setProperty (kValueAttribute, static_cast<double> (legal), nullptr);
        }
        kept.push_back (child);
    }

    // Rebuilt in one pass: removing children one at a time is quadratic in a hostile document.
    if (droppedAny)
    {
        state.removeAllChildren (nullptr);
        for (const auto& child : kept)
            state.appendChild (child, nullptr);
    }

    for (size_t index = 0; index < list.size(); ++index)
        if (! seen[index] && list[index] != nullptr)
            addParamChild (state, list[index]->getParameterID(), defaultValue ((int) index));
}
} // namespace selvane
