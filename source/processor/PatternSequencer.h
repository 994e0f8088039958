// Phrase sequencer and arpeggiator driven by held notes, in time with the host.
#pragma once

#include "processor/NoteStack.h"

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace selvane
{
struct SequencerEvent
{
    bool isNoteOff = false;
    int offset = 0; // sample position in the block
    int note = 0;
    float velocity = 0.0f; // 0 for note-offs
};

struct PatternStep
{
    static constexpr int kTie = 1 << 0;
    static constexpr int kAccent = 1 << 1;

    int note = -1; // -1 (any negative) = rest, otherwise the pitch the pattern was written at
    int flags = 0;
    float velocity = 0.72f;
};

// What the perform parameters ask of the sequencer, copied in once per block.
struct SequencerSettings
{
    int performMode = 0;     // 0 off, 1 sequencer, 2 arp
    int patternSyncDiv = 4;  // division index of a pattern step
    int arpRate = 4;         // division index of an arpeggiator step
    int arpMode = 0;         // 0 up, 1 down, 2 up-down, 3 random, 4 as played
    int arpOctaves = 1;      // 1..4
    float arpGate = 0.5f;    // 0.05..1 of a step
    float arpSwing = 0.0f;   // 0..0.75
    int holdReleaseMode = 0; // 0 stop, 1 finish loop, 2 latch
    bool seqRetrigger = false;
    int patternRoot = 60; // 0..127
    int keyRoot = 0;      // 0..11
    int scaleMask = 4095; // bit p = pitch class p above the key root
};

// Length in quarter notes of division 0..6 (1/4, 1/4t, 1/8, 1/8t, 1/16, 1/16t, 1/32); 1/4 otherwise.
double syncDivisionBeats (int division) noexcept;

// Pitch-class mask of scale 0..11 (chromatic, major, minor, ...); chromatic otherwise.
int scaleMaskFor (int scaleIndex) noexcept;

// The note moved to the nearest pitch of the scale (down on a tie) and kept inside 0..127.
int quantiseToScale (std::int64_t note, int keyRoot, int scaleMask) noexcept;

class PatternSequencer
{
public:
    static constexpr int kMaxEvents = 64;
    static constexpr int kMaxSteps = 128;
    static constexpr int kMaxArpNotes = 16;

    PatternSequencer();

    //==============================================================================
    // Pattern, edited from the message thread while the audio thread plays it. Each step
    // field is its own atomic, so an edit mid-block can mix old and new fields of that step.
    PatternStep getStep (int index) const noexcept;
    void setStep (int index, const PatternStep& step) noexcept;
    int getStepCount() const noexcept { return stepCount.load (std::memory_order_relaxed); }
    void setStepCount (int count) noexcept
    {
        stepCount.store (juce::jlimit (1, kMaxSteps, count), std::memory_order_relaxed);
        writes.fetch_add (1, std::memory_order_release);
    }
    // Goes up after every write of a step or the length, whichever thread made it: a reader that
    // saw it unchanged need not read the steps again.
    std::uint32_t getWriteCount() const noexcept { return writes.load (std::memory_order_acquire); }
    // Every step becomes a rest; the length stays.
    void clearPattern() noexcept;

    bool isPreviewing() const noexcept { return previewing.load (std::memory_order_relaxed); }
    void setPreviewing (bool shouldPreview) noexcept { previewing.store (shouldPreview, std::memory_order_relaxed); }
    int getPlayingStep() const noexcept { return playingStep.load (std::memory_order_relaxed); }
    int getPublishedNote() const noexcept { return publishedNote.load (std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread.
    void setSampleRate (double newSampleRate) noexcept;
    // Tempo in BPM (at least 20), host position in quarter notes (-1 when unknown), transport.
    void setTransport (double newBpm, double newPpq, bool isPlaying) noexcept;
    void setSettings (const SequencerSettings& newSettings) noexcept;
    const SequencerSettings& getSettings() const noexcept { return settings; }

    // Stops the pattern and arpeggiator; the preview flag and host tracking are left alone.
    void resetRunState() noexcept;

    // Fills up to kMaxEvents note events for a block of numSamples from the held notes
    // (oldest first); returns how many. Offsets lie in 0..numSamples-1.
    int process (int numSamples, const NoteStackEntry* held, int heldCount, SequencerEvent* events) noexcept;

    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

private:
    struct EventList;

    double samplesPerBeat() const noexcept { return sampleRate * 60.0 / bpm; }
    double stepLength (int division) const noexcept { return syncDivisionBeats (division) * samplesPerBeat(); }

    void followHost (int mode, int numSamples) noexcept;
    void placeOnHostGrid (double beats, bool arpeggiator) noexcept;
    void runPattern (int numSamples, const NoteStackEntry* held, int heldCount, EventList& out) noexcept;
    void runArpeggiator (int numSamples, const NoteStackEntry* held, int heldCount, EventList& out) noexcept;
    void nextPatternNote (int numSamples, int transpose, float keyVelocity, EventList& out) noexcept;
    void nextArpNote (int numSamples, const NoteStackEntry* held, int heldCount, EventList& out) noexcept;
    int chooseArpIndex (int noteCount) noexcept;

    void emitNoteOff (EventList& out, int offset) noexcept;
    void emitNoteOn (EventList& out, int offset, int note, float velocity) noexcept;

    //==============================================================================
    std::array<std::atomic<int>, kMaxSteps> stepNotes {};
    std::array<std::atomic<int>, kMaxSteps> stepFlags {};
    std::array<std::atomic<float>, kMaxSteps> stepVelocities {};
    std::atomic<int> stepCount { 16 };
    std::atomic<std::uint32_t> writes { 0 };
    std::atomic<bool> previewing { false };
    std::atomic<int> playingStep { -1 };
    std::atomic<int> publishedNote { -1 };

    SequencerSettings settings;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    double ppq = -1.0;
    bool hostPlaying = false;
    bool hostWasPlaying = false;
    double expectedPpq = -1.0; // where the host should be next block if it does not jump

    int lastMode = 0;
    bool running = false;
    int stepIndex = -1;
    double samplesToNext = 0.0;
    int currentNote = -1;
    int gateRemaining = -1;
    int arpIndex = 0;
    int arpDirection = 1;
    int arpOctave = 0;
    int arpSwingParity = 0; // grid parity of the next arpeggiator note: even notes get the long gap
    int finishStepsLeft = 0;
    int lastTopNote = -1;
    int lastHeldCount = 0;
    juce::Random random;
};
} // namespace selvane
