// Perform macros: values as host gestures, names, and the targets the perform page shows.
#include "processor/PluginProcessor.h"
#include "processor/SwapAction.h"
#include "processor/Vocabularies.h"

#include <cmath>

namespace
{
// A macro at or below this counts as at rest. Randomising it then draws fresh between 0 and the
// amount instead of moving around the old value.
constexpr float kRandomiseFromZeroThreshold = 0.001f;

bool isMacroIndex (int index) noexcept
{
    return index >= 0 && index < selvane::kNumPerformMacros;
}

// For example, index 0, target 1 and "Depth" give "macro1Target2Depth": both numbers become
// one-based in the id.
juce::String macroTargetId (int index, int target, const char* suffix)
{
    return "macro" + juce::String (index + 1) + "Target" + juce::String (target + 1) + suffix;
}
} // namespace

// Phase 0 opens a host gesture and phase 2 closes it; any other phase only sets the value. The
// value is always stored in macroValues, even when the macro has no host parameter. For example,
// 1.4 is stored as 1 and NaN as 0.
void SelvaneAudioProcessor::setPerformMacroValue (int index, float value, int phase)
{
    if (! isMacroIndex (index))
        return;

    const float v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    macroValues[(size_t) index].store (v, std::memory_order_relaxed);

    auto* parameter = macroValueParameter[(size_t) index];
    if (parameter == nullptr)
        return;

    if (phase == 0)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (v);
    // The value above may equal the cell's, which then hears of no change.
    engine.noteParameterValuesWritten();
    if (phase == 2)
        parameter->endChangeGesture();
}

juce::String SelvaneAudioProcessor::getPerformMacroName (int index) const
{
    if (! isMacroIndex (index))
        return {};
    const juce::ScopedLock lock (macroLock);
    return performMacros[(size_t) index].name;
}

void SelvaneAudioProcessor::setPerformMacroName (int index, const juce::String& name)
{
    if (! isMacroIndex (index))
        return;
    // The old name is read before it changes so that the undo step can put it back. Renaming to
    // the same name records no step.
    const auto before = getPerformMacroName (index);
    {
        const juce::ScopedLock lock (macroLock);
        performMacros[(size_t) index].name = name;
    }
    // Counts every write, including one that leaves the name unchanged.
    macroNameWrites.fetch_add (1, std::memory_order_release);
    // A renamed macro is an edit of the preset.
    presetDirty.store (true, std::memory_order_relaxed);
    macroBroadcaster.sendChangeMessage();

    // A rename confirmed in the editor is one undo step of its own, between the parameter
    // gestures around it. The step's perform and undo come back here with the name in place or
    // during the undo, and record nothing.
    if (before != name && juce::MessageManager::existsAndIsCurrentThread() && ! undoManager.isPerformingUndoRedo())
    {
        startUndoTransaction();
        undoManager.perform (
            new selvane::SwapAction<juce::String> ([this, index] (const juce::String& n) { setPerformMacroName (index, n); }, before, name, 1));
        startUndoTransaction();
    }
}

juce::String SelvaneAudioProcessor::getPerformMacroDest (int index) const
{
    if (! isMacroIndex (index))
        return {};
    // The first target's parameter: what the voice plays and the perform page edits, whatever a
    // table read from a document named.
    const auto* raw = parameters.getRawParameterValue (macroTargetId (index, 0, "Dest"));
    const float value = raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
    // A missing or non-finite cell reads as destination 0.
    const int dest = std::isfinite (value) ? juce::roundToInt (value) : 0;
    auto id = selvane::modDestinationParameterId (dest);
    // "amp" and "pitch" stand for no parameter: their word keeps the macro assigned.
    if (id.isEmpty() && dest > 0 && dest < selvane::kModDestinationChoices.size())
        id = selvane::kModDestinationChoices[dest];
    return id;
}

// Names are copied under macroLock. After the lock is released, each entry's dest and depth are
// overwritten from the first target's live parameters, so the table follows the parameters rather
// than the stored table.
selvane::MacroTable SelvaneAudioProcessor::getPerformMacroTable() const
{
    selvane::MacroTable table;
    {
        const juce::ScopedLock lock (macroLock);
        table = performMacros;
    }
    for (int m = 0; m < selvane::kNumPerformMacros; ++m)
    {
        auto& entry = table[(size_t) m];
        entry.dest = getPerformMacroDest (m);
        const auto* depth = parameters.getRawParameterValue (macroTargetId (m, 0, "Depth"));
        entry.depth = selvane::sanitiseMacroDepth (depth != nullptr ? depth->load (std::memory_order_relaxed) : 0.0f, 0.0f);
    }
    return table;
}

// The slot is one-based, so target 0 gives slot 1. An index or target out of range returns a
// default MacroTarget.
SelvaneAudioProcessor::MacroTarget SelvaneAudioProcessor::getMacroTarget (int index, int target) const
{
    if (! isMacroIndex (index) || target < 0 || target >= selvane::kMacroTargetsPerMacro)
        return {};

    MacroTarget result;
    result.slot = target + 1;

    if (auto* dest = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (macroTargetId (index, target, "Dest"))))
    {
        result.destinationIndex = dest->getIndex();
        // Choice 0 means no destination.
        result.assigned = result.destinationIndex > 0;
        // An index past the choice list leaves the name empty, so it falls back to "UNASSIGNED"
        // even though assigned is already true.
        if (result.destinationIndex > 0 && result.destinationIndex < dest->choices.size())
            result.destinationName = dest->choices[result.destinationIndex];
    }
    if (result.destinationName.isEmpty())
        result.destinationName = "UNASSIGNED";

    if (auto* depth = parameters.getRawParameterValue (macroTargetId (index, target, "Depth")))
    {
        const float d = depth->load (std::memory_order_relaxed);
        // A non-finite depth reads as 0.
        result.depth = std::isfinite (d) ? d : 0.0f;
    }
    return result;
}

// An out-of-range index fills the array with default targets, because each lookup refuses it.
std::array<SelvaneAudioProcessor::MacroTarget, selvane::kMacroTargetsPerMacro>
    SelvaneAudioProcessor::getMacroTargets (int index) const
{
    std::array<MacroTarget, selvane::kMacroTargetsPerMacro> targets;
    for (int t = 0; t < selvane::kMacroTargetsPerMacro; ++t)
        targets[(size_t) t] = getMacroTarget (index, t);
    return targets;
}

// True once any target has a destination choice above 0.
bool SelvaneAudioProcessor::hasMacroTargets (int index) const
{
    if (! isMacroIndex (index))
        return false;
    for (int t = 0; t < selvane::kMacroTargetsPerMacro; ++t)
        if (getMacroTarget (index, t).assigned)
            return true;
    return false;
}

//==============================================================================
void SelvaneAudioProcessor::randomiseMacroGesture (int index, float amount)
{
    // For example, old 0.5, amount 0.2 and r 0.75 give 0.5 + 0.5 × 0.2 = 0.6. With old 0, the same
    // draw gives r × a = 0.15. An amount of 0 leaves a resting macro at 0.
    const float a = std::isfinite (amount) ? juce::jlimit (0.0f, 1.0f, amount) : 0.0f;
    const float old = macroValues[(size_t) index].load (std::memory_order_relaxed);
    const float r = juce::Random::getSystemRandom().nextFloat();
    const float next = old <= kRandomiseFromZeroThreshold ? r * a
                                                          : juce::jlimit (0.0f, 1.0f, old + (2.0f * r - 1.0f) * a);
    // One gesture from the old value to the new one, so the host records a single move.
    setPerformMacroValue (index, old, 0);
    // Phases 1 and 2 both carry the new value, so the gesture closes on it.
    setPerformMacroValue (index, next, 1);
    setPerformMacroValue (index, next, 2);
    macroBroadcaster.sendChangeMessage();
}

// randomiseMacroGesture indexes macroValues directly, so the index is checked here before the
// call.
void SelvaneAudioProcessor::randomisePerformMacro (int index, float amount)
{
    if (isMacroIndex (index))
        randomiseMacroGesture (index, amount);
}

void SelvaneAudioProcessor::randomiseAllPerformMacros (float amount)
{
    for (int i = 0; i < selvane::kNumPerformMacros; ++i)
        randomiseMacroGesture (i, amount);
    // One more change message follows the per-macro ones, after every macro has moved.
    macroBroadcaster.sendChangeMessage();
}

// Each macro goes through a full gesture from its current value to 0, so the host records one move
// per macro.
void SelvaneAudioProcessor::resetPerformMacros()
{
    for (int i = 0; i < selvane::kNumPerformMacros; ++i)
    {
        setPerformMacroValue (i, macroValues[(size_t) i].load (std::memory_order_relaxed), 0);
        setPerformMacroValue (i, 0.0f, 1);
        setPerformMacroValue (i, 0.0f, 2);
        macroBroadcaster.sendChangeMessage();
    }
    macroBroadcaster.sendChangeMessage();
}
