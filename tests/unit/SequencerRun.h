// Drives a PatternSequencer through a timeline of segments (keys, tempo, transport) in blocks
// of a chosen size and records its events at absolute sample times.
#pragma once

#include "processor/PatternSequencer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

namespace selvane::testing
{
struct TimedEvent
{
    long long at = 0;
    bool on = false;
    int note = 0;
    float velocity = 0.0f;

    bool operator== (const TimedEvent& o) const
    {
        return at == o.at && on == o.on && (! on || (note == o.note && std::abs (velocity - o.velocity) < 1e-5f));
    }
};

inline TimedEvent noteOn (long long at, int note, float velocity) { return { at, true, note, velocity }; }
inline TimedEvent noteOff (long long at) { return { at, false, 0, 0.0f }; }

inline std::ostream& operator<< (std::ostream& os, const TimedEvent& e)
{
    if (e.on)
        return os << "{on " << e.note << " v" << e.velocity << " @" << e.at << "}";
    return os << "{off @" << e.at << "}";
}

struct Segment
{
    long long samples = 0;
    std::vector<NoteStackEntry> held; // oldest first
    double bpm = 120.0;
    bool hostPlaying = false;
    double ppqAtStart = -1.0; // when playing: the host position at the start of the segment; -1 carries on
};

class SequencerRun
{
public:
    SequencerRun (double rate, SequencerSettings s, std::function<void (PatternSequencer&)> setUp = {})
        : sampleRate (rate)
    {
        sequencer.setSampleRate (rate);
        sequencer.setSettings (s);
        sequencer.setRandomSeed (1234);
        if (setUp)
            setUp (sequencer);
    }

    // Plays the segments in blocks of at most blockSize; a block never straddles two segments,
    // as a host's key changes always land on a block boundary for the sequencer.
    void play (const std::vector<Segment>& segments, int blockSize)
    {
        SequencerEvent events[PatternSequencer::kMaxEvents];
        for (const auto& seg : segments)
        {
            if (seg.hostPlaying && seg.ppqAtStart >= 0.0)
                hostPpq = seg.ppqAtStart;
            long long done = 0;
            while (done < seg.samples)
            {
                const int n = (int) std::min<long long> (blockSize, seg.samples - done);
                sequencer.setTransport (seg.bpm, seg.hostPlaying ? hostPpq : -1.0, seg.hostPlaying);
                const int count = sequencer.process (n, seg.held.data(), (int) seg.held.size(), events);
                maxEventsInABlock = std::max (maxEventsInABlock, count);
                for (int i = 0; i < count; ++i)
                {
                    const auto& e = events[i];
                    EXPECT_GE (e.offset, 0);
                    EXPECT_LT (e.offset, n);
                    recorded.push_back ({ now + e.offset, ! e.isNoteOff, e.isNoteOff ? 0 : e.note, e.velocity });
                }
                done += n;
                now += n;
                if (seg.hostPlaying)
                    hostPpq += n * seg.bpm / (60.0 * sampleRate);
            }
        }
    }

    // Note-ons only, as note numbers.
    std::vector<int> notesPlayed() const
    {
        std::vector<int> notes;
        for (const auto& e : recorded)
            if (e.on)
                notes.push_back (e.note);
        return notes;
    }

    // What a mono voice following the events would be sounding now.
    int soundingNote() const
    {
        int sounding = -1;
        for (const auto& e : recorded)
            sounding = e.on ? e.note : -1;
        return sounding;
    }

    PatternSequencer sequencer;
    std::vector<TimedEvent> recorded;
    double sampleRate;
    long long now = 0;
    double hostPpq = 0.0;
    int maxEventsInABlock = 0;
};

inline SequencerSettings arp (int mode, int rate = 4, float gate = 0.5f, int octaves = 1, float swing = 0.0f)
{
    SequencerSettings s;
    s.performMode = 2;
    s.arpMode = mode;
    s.arpRate = rate;
    s.arpGate = gate;
    s.arpOctaves = octaves;
    s.arpSwing = swing;
    return s;
}

inline SequencerSettings pattern (int division = 4, int release = 0, bool retrigger = false, int root = 60)
{
    SequencerSettings s;
    s.performMode = 1;
    s.patternSyncDiv = division;
    s.holdReleaseMode = release;
    s.seqRetrigger = retrigger;
    s.patternRoot = root;
    return s;
}

// Steps from notes (-1 rest); every step at velocity 0.72 unless given.
inline std::function<void (PatternSequencer&)> steps (std::vector<PatternStep> list)
{
    return [list] (PatternSequencer& s)
    {
        for (size_t i = 0; i < list.size(); ++i)
            s.setStep ((int) i, list[i]);
        s.setStepCount ((int) list.size());
    };
}
} // namespace selvane::testing
