/*
 * Maps each parameter's ID bytes to its index and learns the order in which a parameter tree lists
 * its children. It uses both to look up, repair and reorder the children of a state document.
 * assign builds the ID table that every other method reads. learnDocumentOrder adds the chain of
 * likely next indices that repair and putInDocumentOrder walk; without it they still work, but
 * fall back to the table for every child. The stored ID views point into the parameters' own
 * strings, so lookups compare whole UTF-8 byte runs without copying them.
 */
#include "processor/ParameterSchema.h"
#include "processor/StateDocument.h"

#include <cmath>
#include <utility>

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
    // ids stays index-aligned with list; a null parameter keeps an empty view and gets no table
    // entry, so no lookup resolves to it.
    ids.assign (list.size(), {});
    indices.clear();
    // A parameter's ID never changes, and the parameters outlive the schema.
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == nullptr)
            continue;
        ids[i] = bytesOf (list[i]->paramID);
        // If two parameters share an ID, emplace keeps the first index.
        indices.emplace (ids[i], (int) i);
    }
}

std::string_view ParameterSchema::bytesOf (const juce::String& id) noexcept
{
    // The view borrows the String's buffer, so it is only valid while that String lives unchanged;
    // callers use it within that lifetime.
    return std::string_view (id.toRawUTF8());
}

bool ParameterSchema::isIdOf (int index, std::string_view id) const noexcept
{
    // Cheap check of a guessed index (bounds, a live parameter, one byte compare) before any
    // hashing.
    return index >= 0 && index < (int) ids.size() && list[(size_t) index] != nullptr && ids[(size_t) index] == id;
}

int ParameterSchema::indexOfBytes (std::string_view id) const
{
    const auto found = indices.find (id);
    return found != indices.end() ? found->second : -1;
}

int ParameterSchema::indexOf (const juce::String& id) const
{
    return indexOfBytes (bytesOf (id));
}

void ParameterSchema::learnDocumentOrder (const juce::ValueTree& tree)
{
    following.assign (list.size(), -1);
    first = -1;
    int previous = -1;
    // Each known child links the previous known one to itself, so following forms a chain from
    // first and unknown IDs are stepped over: children a, x, b with x unknown give first = a and
    // following[a] = b.
    for (const auto& child : tree)
    {
        const int index = indexOf (child.getProperty (kIdAttribute).toString());
        if (index < 0)
            continue;
        (previous < 0 ? first : following[(size_t) previous]) = index;
        previous = index;
    }
}

int ParameterSchema::indexOf (const juce::String& id, int& likely) const
{
    const auto bytes = bytesOf (id);
    // Example: after a child resolved to index 4, likely is following[4]; if the next child names
    // that parameter the table is never touched. An unknown ID (-1) leaves likely as it was.
    int index = likely;
    if (! isIdOf (index, bytes))
        index = indexOfBytes (bytes);
    if (index >= 0 && index < (int) following.size())
        likely = following[(size_t) index];
    return index;
}

float ParameterSchema::defaultValue (int index) const
{
    const auto* p = list[(size_t) index];
    // The default is held normalised; it is clamped to 0..1 before conversion into the range's own
    // units.
    return p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getDefaultValue()));
}

float ParameterSchema::legalValue (int index, const juce::var& stored) const
{
    return legalValue (index, readNumber (stored));
}

float ParameterSchema::legalValue (int index, std::optional<double> number) const
{
    if (! number || ! std::isfinite (*number))
        return defaultValue (index);

    const auto& range = list[(size_t) index]->getNormalisableRange();
    // Clamping in double first means the float cast only ever sees a value within the range; the
    // second clamp keeps whatever the snap returns inside start..end.
    const auto clamped = static_cast<float> (juce::jlimit ((double) range.start, (double) range.end, *number));
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (clamped));
}

void ParameterSchema::repair (juce::ValueTree& state) const
{
    // seen marks parameters that already have a child; kept holds every child except later
    // duplicates, in their original order.
    std::vector<bool> seen (list.size(), false);
    std::vector<juce::ValueTree> kept;
    kept.reserve ((size_t) state.getNumChildren());
    bool droppedAny = false;

    int likely = first;
    for (auto child : state)
    {
        // Children with no ID attribute or an unknown ID get index -1 and are kept untouched.
        const int index = child.hasProperty (kIdAttribute) ? indexOf (child.getProperty (kIdAttribute).toString(), likely) : -1;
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
            const auto number = readNumber (stored);
            const float legal = legalValue (index, number);
            // Rewritten only when no number could be read or its float differs from the legal
            // value, e.g. 1.7 in a 0..1 range becomes 1.0, while a legal 0.25 is left as stored.
            if (! number || static_cast<float> (*number) != legal)
                child.setProperty (kValueAttribute, static_cast<double> (legal), nullptr);
        }
        kept.push_back (child);
    }

    // Rebuilt in one pass: removing children one at a time is quadratic in a hostile document.
    if (droppedAny)
    {
        // The kept handles still refer to the same child trees, so re-appending them restores
        // everything but the dropped duplicates.
        state.removeAllChildren (nullptr);
        for (const auto& child : kept)
            state.appendChild (child, nullptr);
    }

    // Missing parameters are appended last, in index order, with their defaults;
    // putInDocumentOrder can then move them into place.
    for (size_t index = 0; index < list.size(); ++index)
        if (! seen[index] && list[index] != nullptr)
            addParamChild (state, list[index]->getParameterID(), defaultValue ((int) index));
}

void ParameterSchema::putInDocumentOrder (juce::ValueTree& state) const
{
    // byIndex takes the first child naming each parameter; duplicates and unknown children go to
    // others.
    std::vector<juce::ValueTree> byIndex (list.size());
    std::vector<juce::ValueTree> others;
    bool inOrder = true;
    int likely = first;
    for (const auto& child : state)
    {
        // The index the chain predicted, captured before indexOf advances likely.
        const int expected = likely;
        const int index = child.hasProperty (kIdAttribute) ? indexOf (child.getProperty (kIdAttribute).toString(), likely) : -1;
        if (index < 0 || byIndex[(size_t) index].isValid())
        {
            others.push_back (child);
            continue;
        }
        // Out of order once a parameter follows an element, or is not the one expected next.
        inOrder = inOrder && others.empty() && index == expected;
        byIndex[(size_t) index] = child;
    }
    // An ordered document is left alone, with no removal or re-append.
    if (inOrder)
        return;

    state.removeAllChildren (nullptr);
    // Walks the learnt chain from first; exchange empties each slot so the loop below does not
    // append that child a second time.
    for (int index = first; index >= 0; index = following[(size_t) index])
        if (auto& child = byIndex[(size_t) index]; child.isValid())
            state.appendChild (std::exchange (child, {}), nullptr);
    for (auto& child : byIndex) // none, while the order covers every parameter
        if (child.isValid())
            state.appendChild (child, nullptr);
    // Unknown and duplicate children go last, in the order they came.
    for (const auto& child : others)
        state.appendChild (child, nullptr);
}
} // namespace selvane
