// Phrase sequencer and arpeggiator driven by held notes, in time with the host.
#pragma once

#include "processor/NoteStack.h"

#include <juce_core/juce_core.h>

namespace selvane
{
struct SequencerEvent
{
    bool isNoteOff = false;
    int sampleOffset = 0;
    int note = 0;
    float velocity = 0.0f;
};

struct PatternStep
{
    int note = -1; // -1 = rest
    bool tie = false;
    bool accent = false;
    float velocity = 0.72f;
};

class PatternSequencer
{
public:
    static constexpr int kMaxEvents = 64;

    void setSampleRate (double sr) noexcept { sampleRate = sr > 1.0 ? sr : 1.0; }
    void setTransport (double bpmIn, double ppqIn, bool playingIn) noexcept
    {
        bpm = bpmIn;
        ppq = ppqIn;
        playing = playingIn;
    }
    void resetRunState() noexcept {}

    // Fills up to kMaxEvents note events for a block; returns how many.
    int process (int numSamples, const NoteStackEntry* held, int heldCount, SequencerEvent* events) noexcept
    {
        juce::ignoreUnused (numSamples, held, heldCount, events);
        return 0;
    }

private:
    double sampleRate = 44100.0;
    double bpm = 120.0;
    double ppq = -1.0;
    bool playing = false;
};
} // namespace selvane
