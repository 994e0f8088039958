// Finds, makes, removes and counts matrix routes by reading and writing the processor's parameters.
#include "ui/matrix/ModulationRoutes.h"
#include "processor/PluginProcessor.h"
#include "ui/ParameterValues.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationSources.h"

#include <cmath>

namespace selvane::ui::matrix
{
namespace
{
// A depth read back through its normalised value is off by float rounding, so 0.001 written can
// read as 0.0010001: depths this close to the threshold count as on it.
constexpr float kDepthReadTolerance = 1.0e-6f;

// A depth counts as audible only above 0.001 plus the tolerance, which is 0.001001. A written
// 0.001 that reads back as 0.0010001 is below that, so the route stays silent.
bool isAudible (float depth) noexcept { return std::abs (depth) > kSilentDepth + kDepthReadTolerance; }

// Slots, targets and macros are numbered from 1. Zero, negatives and anything past the count are
// out of range.
bool inRange (int value, int count) noexcept { return value >= 1 && value <= count; }

int indexOf (const juce::AudioParameterChoice* choice) noexcept
{
    // A missing parameter, or one that is not a choice, reads as -1. Callers comparing with 0
    // ("off" or "unused") therefore never mistake it for a free target or an unused slot.
    return choice != nullptr ? choice->getIndex() : -1;
}

float realValueOf (const juce::RangedAudioParameter* parameter) noexcept
{
    if (parameter == nullptr)
        return 0.0f;
    // The normalised value is clamped to 0..1 before conversion, so the result never lands outside
    // the parameter's range. A non-finite result reads as 0, the same as a missing parameter.
    const auto value = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
    return std::isfinite (value) ? value : 0.0f;
}

juce::AudioParameterChoice* choiceNamed (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // The cast gives null for an unknown ID or a parameter of another type. The readers below turn
    // that null into -1 or 0.
    return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
}
} // namespace

juce::String sourceParamId (int slot) { return "mod" + juce::String (slot) + "Source"; }
juce::String targetDestParamId (int slot, int target) { return "mod" + juce::String (slot) + "Target" + juce::String (target) + "Dest"; }
// IDs take the 1-based numbers as they are: slot 3, target 2 gives "mod3Target2Depth".
juce::String targetDepthParamId (int slot, int target) { return "mod" + juce::String (slot) + "Target" + juce::String (target) + "Depth"; }
juce::String macroDestParamId (int macro, int target) { return "macro" + juce::String (macro) + "Target" + juce::String (target) + "Dest"; }
juce::String macroDepthParamId (int macro, int target) { return "macro" + juce::String (macro) + "Target" + juce::String (target) + "Depth"; }

//==============================================================================
MatrixParameters::MatrixParameters (SelvaneAudioProcessor& processor) : MatrixParameters (processor.getParameterTree()) {}

MatrixParameters::MatrixParameters (juce::AudioProcessorValueTreeState& t) : tree (t)
{
    // Every pointer is looked up once and stored 0-based, so slot n sits at n-1. A pointer stays
    // null where its ID is absent, and every reader goes through indexOf or realValueOf, which
    // handle null.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        const auto s = (size_t) slot - 1;
        sources[s] = choiceNamed (tree, sourceParamId (slot));
        for (int target = 1; target <= kTargetsPerSlot; ++target)
        {
            destinations[s][(size_t) target - 1] = choiceNamed (tree, targetDestParamId (slot, target));
            depths[s][(size_t) target - 1] = tree.getParameter (targetDepthParamId (slot, target));
        }
    }
    for (int macro = 1; macro <= kMacros; ++macro)
        for (int target = 1; target <= kTargetsPerMacro; ++target)
        {
            macroDestinations[(size_t) macro - 1][(size_t) target - 1] = choiceNamed (tree, macroDestParamId (macro, target));
            macroDepths[(size_t) macro - 1][(size_t) target - 1] = tree.getParameter (macroDepthParamId (macro, target));
        }
}

int MatrixParameters::sourceIndex (int slot) const noexcept
{
    return inRange (slot, kSlots) ? indexOf (sources[(size_t) slot - 1]) : -1;
}

int MatrixParameters::destinationIndex (int slot, int target) const noexcept
{
    if (! inRange (slot, kSlots) || ! inRange (target, kTargetsPerSlot))
        return -1;
    return indexOf (destinations[(size_t) slot - 1][(size_t) target - 1]);
}

int MatrixParameters::macroDestinationIndex (int macro, int target) const noexcept
{
    if (! inRange (macro, kMacros) || ! inRange (target, kTargetsPerMacro))
        return -1;
    return indexOf (macroDestinations[(size_t) macro - 1][(size_t) target - 1]);
}

float MatrixParameters::depth (int slot, int target) const noexcept
{
    if (! inRange (slot, kSlots) || ! inRange (target, kTargetsPerSlot))
        return 0.0f;
    return realValueOf (depths[(size_t) slot - 1][(size_t) target - 1]);
}

float MatrixParameters::macroDepth (int macro, int target) const noexcept
{
    if (! inRange (macro, kMacros) || ! inRange (target, kTargetsPerMacro))
        return 0.0f;
    return realValueOf (macroDepths[(size_t) macro - 1][(size_t) target - 1]);
}

//==============================================================================
int firstFreeTarget (const MatrixParameters& m, int slot)
{
    // Only a destination of exactly 0 counts as free; unreadable targets (-1) are skipped. A slot
    // out of range reads -1 on every target, so it returns 0 just as a full slot does.
    for (int target = 1; target <= kTargetsPerSlot; ++target)
        if (m.destinationIndex (slot, target) == 0)
            return target;
    return 0;
}

int findTargetForDestination (const MatrixParameters& m, int slot, int destination)
{
    // A destination below 1 would match "off" targets (0) or unreadable ones (-1), so it never
    // counts as held.
    if (destination < 1)
        return 0;
    for (int target = 1; target <= kTargetsPerSlot; ++target)
        if (m.destinationIndex (slot, target) == destination)
            return target;
    return 0;
}

int findSlotForDestination (const MatrixParameters& m, int destination)
{
    // Slots with source 0 (unused) or -1 (unreadable) are skipped. When two slots route to the
    // same destination, the lower-numbered slot is the one found.
    for (int slot = 1; slot <= kSlots; ++slot)
        if (m.sourceIndex (slot) > 0 && findTargetForDestination (m, slot, destination) > 0)
            return slot;
    return 0;
}

int findRouteSlot (const MatrixParameters& m, int source, int destination)
{
    // Source 0 is refused so that unused slots never match as routes from "off".
    if (source < 1)
        return 0;
    for (int slot = 1; slot <= kSlots; ++slot)
        if (m.sourceIndex (slot) == source && findTargetForDestination (m, slot, destination) > 0)
            return slot;
    return 0;
}

juce::RangedAudioParameter* depthParameterForDestination (const MatrixParameters& m, int destination)
{
    const int slot = findSlotForDestination (m, destination);
    if (slot == 0)
        return nullptr;
    const int target = findTargetForDestination (m, slot, destination);
    if (target == 0)
        return nullptr;
    // Fetched from the tree by ID, so the result is null if that ID is absent.
    return m.getTree().getParameter (targetDepthParamId (slot, target));
}

//==============================================================================
bool assignRoute (const MatrixParameters& m, int source, int destination)
{
    // Rejected before the gesture group exists, so nothing is written.
    if (source < 1 || destination < 1)
        return false;

    auto& tree = m.getTree();
    GestureGroup oneUndoStep;

    // First pass: slots already using this source, in ascending order. Within a slot, a target
    // that already holds the destination wins over a free target. Because slots are tried in turn,
    // source 5 in slots 1 and 2 with slot 2 routing to destination 7 and slot 1 having a free
    // target puts a new route to 7 into slot 1.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        if (m.sourceIndex (slot) != source)
            continue;
        if (const int target = findTargetForDestination (m, slot, destination); target > 0)
        {
            // A silent existing route (magnitude below 0.001) gets the new-route depth again. An
            // audible one keeps its depth, nothing is written, and the call still returns true.
            if (std::abs (m.depth (slot, target)) < kSilentDepth)
                setParameterValue (tree, targetDepthParamId (slot, target), kNewRouteDepth, &oneUndoStep);
            return true;
        }
        if (const int target = firstFreeTarget (m, slot); target > 0)
        {
            setChoiceIndex (tree, targetDestParamId (slot, target), destination, &oneUndoStep);
            setParameterValue (tree, targetDepthParamId (slot, target), kNewRouteDepth, &oneUndoStep);
            return true;
        }
    }

    // A slot whose first target cannot be written could not carry the route: it is not "free".
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        // Second pass: the first slot whose source is exactly 0. It takes the source, target 1 and
        // the new depth.
        if (m.sourceIndex (slot) != 0 || m.destinationIndex (slot, 1) < 0)
            continue;
        setChoiceIndex (tree, sourceParamId (slot), source, &oneUndoStep);
        setChoiceIndex (tree, targetDestParamId (slot, 1), destination, &oneUndoStep);
        setParameterValue (tree, targetDepthParamId (slot, 1), kNewRouteDepth, &oneUndoStep);
        return true;
    }
    return false;
}

juce::String routeRefusal (const MatrixParameters& m, int source, int destination)
{
    const auto* row = modulationSourceAt (source);
    // modulationSourceAt gives null outside 0..16. Source 0 has a row but is refused by the
    // "source < 1" test.
    if (row == nullptr || source < 1 || destination < 1)
        return "This source cannot modulate that control.";
    const juce::String name (row->name);
    bool sourceHasSlot = false;
    // The same search as assignRoute: the first slot of the source that holds or can take it.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        if (m.sourceIndex (slot) != source)
            continue;
        sourceHasSlot = true;
        if (const int target = findTargetForDestination (m, slot, destination); target > 0)
        {
            // A silent route would be revived by assignRoute, so there is no refusal. An audible
            // one is refused with the slot in two digits, for example slot 3 shows as "(slot 03)".
            if (std::abs (m.depth (slot, target)) < kSilentDepth)
                return {};
            return name + " already modulates " + destinationName (destination) + " (slot " + juce::String::formatted ("%02d", slot) + ")";
        }
        // A free target in this slot is what assignRoute's first pass would take.
        if (firstFreeTarget (m, slot) > 0)
            return {};
    }
    for (int slot = 1; slot <= kSlots; ++slot)
        if (m.sourceIndex (slot) == 0 && m.destinationIndex (slot, 1) >= 0)
            return {};
    // Short enough for one toast line.
    if (sourceHasSlot)
        return "Matrix full: no free target or slot for " + name;
    return "Matrix full: clear a slot to route " + name;
}

juce::String makeRoute (const MatrixParameters& m, int source, int destination)
{
    if (auto reason = routeRefusal (m, source, destination); reason.isNotEmpty())
        return reason;
    // Reached only if assignRoute still finds no slot after routeRefusal returned empty.
    if (! assignRoute (m, source, destination))
        return "Matrix full: clear a slot to add a route";
    return {};
}

void removeModulationTo (const MatrixParameters& m, int destination)
{
    // A destination of 0 would match every target that is off, clearing them all.
    if (destination < 1)
        return;
    auto& tree = m.getTree();
    GestureGroup oneUndoStep;
    // Every slot is scanned, used or not, and every matching target in it, not only the first. A
    // leftover target in an unused slot is cleared too.
    for (int slot = 1; slot <= kSlots; ++slot)
        for (int target = 1; target <= kTargetsPerSlot; ++target)
            if (m.destinationIndex (slot, target) == destination)
            {
                setChoiceIndex (tree, targetDestParamId (slot, target), 0, &oneUndoStep);
                setParameterValue (tree, targetDepthParamId (slot, target), 0.0f, &oneUndoStep);
            }
}

int countActiveRoutes (const MatrixParameters& m)
{
    int count = 0;
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        // Slots whose source is 0 or unreadable never count.
        if (m.sourceIndex (slot) <= 0)
            continue;
        for (int target = 1; target <= kTargetsPerSlot; ++target)
            if (m.destinationIndex (slot, target) >= 1 && isAudible (m.depth (slot, target)))
            {
                ++count;
                // Slots are counted, not targets. For example, slot 1 with two audible targets and
                // slot 2 with only silent ones gives 1.
                break;
            }
    }
    return count;
}
} // namespace selvane::ui::matrix
