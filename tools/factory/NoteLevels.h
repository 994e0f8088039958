// The level of each note across a preset's playing range: short notes, one at a time, each
// measured as its K-weighted loudness, so a note that jumps out of its neighbours shows.
#pragma once

#include "PhraseRender.h"

#include <vector>

namespace selvane::factory
{
// The keys a category's presets are played on (MIDI notes, both ends included), and how long
// each note is held: pads that swell and beat are heard over a longer note.
struct NoteRange
{
    int lowest = 48, highest = 84;
    double seconds = 0.3;
};
NoteRange playingRange (const juce::String& categoryId);

struct NoteLevel
{
    int note = 0;
    double loudness = 0.0; // LUFS from the note-on to 100 ms after its note-off (400 ms at least)
};

// Plays every note of the range alone (delay, reverb and the sequencer off, the limiter off as
// in renderPhrase) and measures each one.
std::vector<NoteLevel> measureNoteLevels (SelvaneAudioProcessor& processor, NoteRange range);

struct NoteStep
{
    int from = 0, to = 0; // neighbouring notes (a hump: `to` against the notes around it)
    double db = 0.0;      // level of `to` minus level of `from` (or of the notes around it)
};
// The largest level difference between neighbouring notes.
NoteStep largestStep (const std::vector<NoteLevel>& levels);

// The note that stands out most from its neighbours `span` semitones either side (their mean),
// up or down: a hump a few notes wide that rises in small steps, which a steady slope is not.
constexpr int kHumpSpan = 4; // a major third
NoteStep largestHump (const std::vector<NoteLevel>& levels, int span = kHumpSpan);

juce::String noteName (int note);
} // namespace selvane::factory
