/*
 * Measures how loud each note of a preset is when played alone, over a range of keys and a hold
 * time chosen by category. measureNoteLevels renders each key through renderPhrase and scores it
 * with integratedLoudness. largestStep and largestHump then scan that list, which holds one entry
 * per key in rising note order.
 */
#include "NoteLevels.h"

#include <cmath>

namespace selvane::factory
{
namespace
{
// The tail rendered after each note-off and counted in its loudness. A 0.3 s note is measured over
// 0.4 s, which is exactly one 400 ms loudness block.
constexpr double kAfterRelease = 0.1;

void setParameter (SelvaneAudioProcessor& p, const char* id, float value)
{
    if (auto* parameter = p.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

NoteRange playingRange (const juce::String& categoryId)
{
    if (categoryId.startsWith ("bass-"))
        return { 24, 60 }; // C1..C4
    if (categoryId == "percussion")
        return { 36, 60 }; // C2..C4
    if (categoryId == "textures" || categoryId == "fx")
        return { 36, 72, 1.1 }; // C2..C5
    if (categoryId == "performance")
        return { 36, 72 };
    if (categoryId == "init")
        return { 24, 84 };
    return { 48, 84 }; // leads, plucks: C3..C6
}

std::vector<NoteLevel> measureNoteLevels (SelvaneAudioProcessor& processor, NoteRange range)
{
    // Glide between separate notes would move each note's start with its neighbour.
    setParameter (processor, "glideTime", 0.0f);
    RenderOptions options;
    options.delayAndReverbOff = true;
    options.performOff = true;
    options.tailSeconds = kAfterRelease;
    // Each note from silence (every render starts with a reset), so no tail of the one before
    // lifts it.
    std::vector<NoteLevel> out;
    for (int note = range.lowest; note <= range.highest; ++note)
    {
        Phrase phrase;
        phrase.notes.push_back ({ 0.0, range.seconds, note });
        const auto r = renderPhrase (processor, phrase, options);
        out.push_back ({ note, integratedLoudness (r, 0.0, range.seconds + kAfterRelease) });
    }
    return out;
}

NoteStep largestStep (const std::vector<NoteLevel>& levels)
{
    NoteStep worst;
    for (size_t i = 1; i < levels.size(); ++i)
    {
        // The step keeps its sign, so a positive value means the upper note is louder. The strict
        // > keeps the lowest pair on a tie, and fewer than two levels return the zero step.
        const double step = levels[i].loudness - levels[i - 1].loudness;
        if (std::abs (step) > std::abs (worst.db))
            worst = { levels[i - 1].note, levels[i].note, step };
    }
    return worst;
}

NoteStep largestHump (const std::vector<NoteLevel>& levels, int span)
{
    NoteStep worst;
    const auto n = static_cast<int> (levels.size());
    // Only notes with span entries on both sides are tried, so 2×span+1 levels (nine for
    // kHumpSpan) are needed. Example: neighbours at -20 and -24 LUFS give around = -22, so a note
    // at -18 is a +4 dB hump.
    for (int i = span; i + span < n; ++i)
    {
        const double around = 0.5 * (levels[(size_t) (i - span)].loudness + levels[(size_t) (i + span)].loudness);
        const double hump = levels[(size_t) i].loudness - around;
        if (std::abs (hump) > std::abs (worst.db))
            worst = { levels[(size_t) (i - span)].note, levels[(size_t) i].note, hump };
    }
    return worst;
}

juce::String noteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Wraps the pitch class into 0..11. Note 60 gives "C" and 60/12-1 = 4, so C4.
    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 1);
}
} // namespace selvane::factory
