// The parameters a state document may set, by ID, and the repair that makes a document legal.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace selvane
{
class ParameterSchema
{
public:
    void assign (const std::vector<juce::RangedAudioParameter*>& parameters);

    int indexOf (const juce::String& id) const;
    // Documents list the parameters in the parameter tree's order. Learnt from the tree, it
    // lets the children of a document be looked up in turn: `likely` (start it at
    // firstInDocumentOrder()) is tried before the table and, when the ID is known, set to the
    // parameter that follows it.
    void learnDocumentOrder (const juce::ValueTree& tree);
    int firstInDocumentOrder() const noexcept { return first; }
    int indexOf (const juce::String& id, int& likely) const;
    int size() const noexcept { return (int) list.size(); }

    // The legal value nearest to a stored one: clamped and snapped; the default when the
    // stored value is missing or not a finite number.
    float legalValue (int index, const juce::var& stored) const;
    float legalValue (int index, std::optional<double> stored) const;
    float defaultValue (int index) const;

    // Every child naming a parameter gets a legal value; a second child naming the same
    // parameter is removed (the first one wins, as every reader takes the first); each
    // parameter the document lacks gets a child holding its default.
    void repair (juce::ValueTree& state) const;

    // The children naming parameters in document order, then the others as they came: the
    // order of a tree that took this document in place, so a save lists a restored document the
    // same way whichever way it was taken.
    void putInDocumentOrder (juce::ValueTree& state) const;

private:
    // The IDs as UTF-8 bytes, looked up and compared whole: a restore looks up every ID of a
    // document several times, and a character-by-character compare costs more than the rest.
    static std::string_view bytesOf (const juce::String& id) noexcept;
    bool isIdOf (int index, std::string_view id) const noexcept;
    int indexOfBytes (std::string_view id) const;

    std::vector<juce::RangedAudioParameter*> list;
    std::vector<std::string_view> ids;                 // per index: a view of the parameter's own ID
    std::unordered_map<std::string_view, int> indices; // the same views
    std::vector<int> following; // per index, the next one in document order (-1 for the last)
    int first = -1;
};
} // namespace selvane
