// The sequencer's side of the processor: pattern editing for the editor, parameters for the audio thread.
#include "processor/PluginProcessor.h"
#include "processor/SwapAction.h"

#include <cmath>

namespace
{
// Positions in sequencerParameters.
enum SequencerSlot
{
    keyRootSlot,
    keyScaleSlot,
    performModeSlot,
    holdReleaseModeSlot,
    seqRetriggerSlot,
    patternRootSlot,
    patternSyncDivSlot,
    arpModeSlot,
    arpRateSlot,
    arpOctavesSlot,
    arpGateSlot,
    arpSwingSlot
};

bool isStepIndex (int index) noexcept
{
    return index >= 0 && index < selvane::PatternSequencer::kMaxSteps;
}

// A choice index from a raw value: truncated, with the default when there is no usable number.
int truncated (float value, int fallback) noexcept
{
    if (! std::isfinite (value) || std::abs (value) > 1.0e6f)
        return fallback;
    return static_cast<int> (value);
}
} // namespace

int SelvaneAudioProcessor::getPatternStepNote (int index) const noexcept
{
    return isStepIndex (index) ? sequencer.getStep (index).note : -1;
}

int SelvaneAudioProcessor::getPatternStepFlags (int index) const noexcept
{
    return isStepIndex (index) ? sequencer.getStep (index).flags : 0;
}

float SelvaneAudioProcessor::getPatternStepVelocity (int index) const noexcept
{
    return isStepIndex (index) ? sequencer.getStep (index).velocity : 0.72f;
}

// Pattern edits are edits of the preset, even one aimed at a step that does not exist.
void SelvaneAudioProcessor::setPatternStep (int index, int note, bool tie, bool accent, float velocity) noexcept
{
    const int flags = (accent ? selvane::PatternStep::kAccent : 0) | (tie ? selvane::PatternStep::kTie : 0);
    sequencer.setStep (index, { note, flags, velocity });
    presetDirty.store (true, std::memory_order_relaxed);
}

void SelvaneAudioProcessor::setPatternStepCount (int count) noexcept
{
    sequencer.setStepCount (count);
    presetDirty.store (true, std::memory_order_relaxed);
}

void SelvaneAudioProcessor::clearPattern() noexcept
{
    sequencer.clearPattern();
    presetDirty.store (true, std::memory_order_relaxed);
}

void SelvaneAudioProcessor::readSequencerParameters() noexcept
{
    const auto raw = [this] (SequencerSlot slot, float fallback)
    {
        auto* value = sequencerParameters[(size_t) slot];
        if (value == nullptr)
            return fallback;
        const float v = value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    };

    selvane::SequencerSettings s;
    s.performMode = truncated (raw (performModeSlot, 0.0f), 0);
    s.holdReleaseMode = truncated (raw (holdReleaseModeSlot, 0.0f), 0);
    s.seqRetrigger = raw (seqRetriggerSlot, 0.0f) > 0.5f;
    s.patternRoot = truncated (raw (patternRootSlot, 60.0f), 60);
    s.patternSyncDiv = truncated (raw (patternSyncDivSlot, 4.0f), 4);
    s.arpRate = truncated (raw (arpRateSlot, 4.0f), 4);
    s.arpMode = truncated (raw (arpModeSlot, 0.0f), 0);
    s.arpOctaves = truncated (raw (arpOctavesSlot, 1.0f), 1);
    s.arpGate = raw (arpGateSlot, 0.5f);
    s.arpSwing = raw (arpSwingSlot, 0.0f);
    s.keyRoot = truncated (raw (keyRootSlot, 0.0f), 0);
    s.scaleMask = scaleMask (truncated (raw (keyScaleSlot, 0.0f), 0));
    sequencer.setSettings (s); // clamps each into its range
}

//==============================================================================
// Pattern edits in the undo history: each gesture on the pattern (a drag on the grid, a length,
// a clear) is one step, undone and redone with the parameter gestures around it.
namespace
{
bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }
} // namespace

void SelvaneAudioProcessor::beginPatternEdit()
{
    if (! onMessageThread())
        return;
    if (patternEditDepth++ == 0)
        patternBeforeEdit = currentPattern();
}

void SelvaneAudioProcessor::endPatternEdit()
{
    if (! onMessageThread() || patternEditDepth <= 0)
        return;
    if (--patternEditDepth > 0)
        return;
    const auto after = currentPattern();
    if (selvane::samePattern (patternBeforeEdit, after))
        return;
    // Its own step: parameter changes before it stay in theirs, later ones start a new one.
    startUndoTransaction();
    undoManager.perform (new selvane::SwapAction<selvane::PatternData> ([this] (const selvane::PatternData& p) { applyPatternFromUndo (p); },
                                                                     patternBeforeEdit, after, 16));
    startUndoTransaction();
}

void SelvaneAudioProcessor::applyPatternFromUndo (const selvane::PatternData& pattern)
{
    if (selvane::samePattern (pattern, currentPattern()))
        return; // the step being recorded: the pattern is already in place
    setPattern (pattern);
    presetDirty.store (true, std::memory_order_relaxed);
    patternBroadcaster.sendChangeMessage();
}
