// Phrase sequencer and arpeggiator driven by held notes, in time with the host.
#pragma once

#include "processor/NoteStack.h"

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <cmath>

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
    static constexpr int kTie = 1 << 0;
    static constexpr int kAccent = 1 << 1;

    int note = -1; // -1 = rest, otherwise the pitch the pattern was written at
    int flags = 0;
    float velocity = 0.72f;
};

class PatternSequencer
{
public:
    static constexpr int kMaxEvents = 64;
    static constexpr int kMaxSteps = 128;

    PatternSequencer() { clearPattern(); }

    // Pattern steps cross threads as single values written whole.
    PatternStep getStep (int index) const noexcept
    {
        if (index < 0 || index >= kMaxSteps)
            return {};
        return { stepNotes[(size_t) index].load (std::memory_order_relaxed),
                 stepFlags[(size_t) index].load (std::memory_order_relaxed),
                 stepVelocities[(size_t) index].load (std::memory_order_relaxed) };
    }
    void setStep (int index, const PatternStep& step) noexcept
    {
        if (index < 0 || index >= kMaxSteps)
            return;
        stepNotes[(size_t) index].store (juce::jlimit (-1, 127, step.note), std::memory_order_relaxed);
        stepFlags[(size_t) index].store (step.flags & (PatternStep::kTie | PatternStep::kAccent), std::memory_order_relaxed);
        stepVelocities[(size_t) index].store (std::isfinite (step.velocity) ? juce::jlimit (0.0f, 1.0f, step.velocity) : 0.72f,
                                              std::memory_order_relaxed);
    }
    int getStepCount() const noexcept { return stepCount.load (std::memory_order_relaxed); }
    void setStepCount (int count) noexcept { stepCount.store (juce::jlimit (1, kMaxSteps, count), std::memory_order_relaxed); }
    void clearPattern() noexcept
    {
        for (int i = 0; i < kMaxSteps; ++i)
            setStep (i, {});
        setStepCount (16);
    }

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
    std::array<std::atomic<int>, kMaxSteps> stepNotes {};
    std::array<std::atomic<int>, kMaxSteps> stepFlags {};
    std::array<std::atomic<float>, kMaxSteps> stepVelocities {};
    std::atomic<int> stepCount { 16 };
    double sampleRate = 44100.0;
    double bpm = 120.0;
    double ppq = -1.0;
    bool playing = false;
};
} // namespace selvane
