// The parameters a state document may set, by ID, and the repair that makes a document legal.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace selvane
{
class ParameterSchema
{
public:
    void assign (const std::vector<juce::RangedAudioParameter*>& parameters);

    int indexOf (const juce::String& id) const;
    int size() const noexcept { return (int) list.size(); }

    // The legal value nearest to a stored one: clamped and snapped; the default when the
    // stored value is missing or not a finite number.
    float legalValue (int index, const juce::var& stored) const;
    float defaultValue (int index) const;

    // Every child naming a parameter gets a legal value; a second child naming the same
    // parameter is removed (the first one wins, as every reader takes the first); each
    // parameter the document lacks gets a child holding its default.
    void repair (juce::ValueTree& state) const;

private:
    std::vector<juce::RangedAudioParameter*> list;
    juce::HashMap<juce::String, int> indices;
};
} // namespace selvane
