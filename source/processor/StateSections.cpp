/*
 * Reads the four non-parameter sections of a state tree into plain values and builds fresh section
 * trees from them. Each reader starts from a default value and overwrites only the entries whose
 * index and fields pass its checks, so a missing or damaged section still yields a usable result.
 * Each writer builds a new section, and replaceSection swaps it in for every child of that type.
 * removeChildren serves both replaceSection and removeSections.
 */
#include "processor/StateSections.h"
#include "processor/StateDocument.h"

#include <cmath>
#include <vector>

namespace selvane
{
namespace
{
const juce::Identifier kMacro { "MACRO" }, kStep { "STEP" }, kMap { "MAP" };
const juce::Identifier kIndex { "index" }, kName { "name" }, kDest { "dest" }, kDepth { "depth" };
const juce::Identifier kStepCount { "stepCount" }, kNote { "note" }, kTie { "tie" }, kAccent { "accent" }, kVel { "vel" };
const juce::Identifier kCc { "cc" }, kParam { "param" };
const juce::Identifier kPresetName { "presetName" }, kPresetSource { "presetSource" }, kPresetDirty { "presetDirty" },
    kActiveView { "activeView" }, kCanvasDisclosure { "canvasDisclosure" };

constexpr float kDefaultStepVelocity = 0.72f;

// Gives the fallback for a missing or non-numeric property, NaN, an infinity, or a magnitude above
// 1e30. That bound lies well inside float range, so the cast below never overflows.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& name, float fallback)
{
    const auto number = readNumber (tree.getProperty (name));
    if (! number || ! std::isfinite (*number) || std::abs (*number) > 1.0e30)
        return fallback;
    return static_cast<float> (*number);
}

// Only an absent property gives the fallback. A number is true when it is finite and non-zero, so
// 0.5 is true and 0 is false. Any other text is true only if it is "true" in any letter case, with
// its surrounding spaces trimmed, so "yes" reads false.
bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
{
    if (! tree.hasProperty (name))
        return fallback;
    const auto& value = tree.getProperty (name);
    if (const auto number = readNumber (value))
        return std::isfinite (*number) && *number != 0.0;
    return value.toString().trim().equalsIgnoreCase ("true");
}

// This tests whether the property is present, not whether it is empty: a stored empty string is
// returned as it is, not replaced by the fallback.
juce::String readText (const juce::ValueTree& tree, const juce::Identifier& name, const juce::String& fallback)
{
    return tree.hasProperty (name) ? tree.getProperty (name).toString() : fallback;
}
} // namespace

MacroTable readMacros (const juce::ValueTree& state)
{
    auto table = defaultPerformMacros();
    // When the section is missing this iterates an invalid tree, which has no children, so the
    // default table comes back unchanged.
    for (const auto& macro : state.getChildWithName (kMacrosSection))
    {
        if (! macro.hasType (kMacro))
            continue;
        const int index = readInt (macro, kIndex, -1);
        if (index < 0 || index >= kNumPerformMacros)
            continue;
        // A repeated index overwrites the earlier entry. A field the entry leaves out keeps the
        // value it already had.
        auto& entry = table[(size_t) index];
        entry.name = readText (macro, kName, entry.name);
        entry.dest = readText (macro, kDest, entry.dest);
        entry.depth = sanitiseMacroDepth (readFloat (macro, kDepth, entry.depth), entry.depth);
    }
    return table;
}

juce::ValueTree writeMacros (const MacroTable& table)
{
    juce::ValueTree section (kMacrosSection);
    // Every entry is written with its index, so readMacros can place each one no matter where it
    // sits among the children.
    for (int i = 0; i < kNumPerformMacros; ++i)
    {
        const auto& entry = table[(size_t) i];
        juce::ValueTree macro (kMacro);
        macro.setProperty (kIndex, i, nullptr)
            .setProperty (kName, entry.name, nullptr)
            .setProperty (kDest, entry.dest, nullptr)
            .setProperty (kDepth, static_cast<double> (entry.depth), nullptr);
        section.appendChild (macro, nullptr);
    }
    return section;
}

// Compares every slot, including slots past stepCount, and compares velocities as exact floats.
bool samePattern (const PatternData& a, const PatternData& b) noexcept
{
    if (a.stepCount != b.stepCount)
        return false;
    for (size_t i = 0; i < a.steps.size(); ++i)
    {
        const auto& x = a.steps[i];
        const auto& y = b.steps[i];
        if (x.note != y.note || x.flags != y.flags || x.velocity != y.velocity)
            return false;
    }
    return true;
}

PatternData readPattern (const juce::ValueTree& state)
{
    PatternData pattern;
    const auto section = state.getChildWithName (kPatternSection);
    if (! section.isValid())
        return pattern;

    // A count outside the legal range is clamped, so 0 becomes 1 and 200 becomes kMaxSteps. 16 is
    // the fallback passed to readInt.
    pattern.stepCount = juce::jlimit (1, PatternSequencer::kMaxSteps, readInt (section, kStepCount, 16));
    for (const auto& step : section)
    {
        if (! step.hasType (kStep))
            continue;
        const int index = readInt (step, kIndex, -1);
        const int note = readInt (step, kNote, -1);
        // A negative note marks a rest, which writePattern never writes, so a step without a
        // usable note is skipped and its slot keeps its default.
        if (index < 0 || index >= PatternSequencer::kMaxSteps || note < 0)
            continue;
        // Accent and tie each set their own bit. A step with both gives kAccent | kTie.
        const int flags = (readBool (step, kAccent, false) ? PatternStep::kAccent : 0)
                          | (readBool (step, kTie, false) ? PatternStep::kTie : 0);
        pattern.steps[(size_t) index] = { note, flags,
                                          juce::jlimit (0.0f, 1.0f, readFloat (step, kVel, kDefaultStepVelocity)) };
    }
    return pattern;
}

juce::ValueTree writePattern (const PatternData& pattern)
{
    juce::ValueTree section (kPatternSection);
    section.setProperty (kStepCount, pattern.stepCount, nullptr);
    for (int i = 0; i < PatternSequencer::kMaxSteps; ++i)
    {
        const auto& s = pattern.steps[(size_t) i];
        if (s.note < 0)
            continue;
        juce::ValueTree step (kStep);
        step.setProperty (kIndex, i, nullptr)
            .setProperty (kNote, s.note, nullptr)
            .setProperty (kTie, (s.flags & PatternStep::kTie) != 0, nullptr)
            .setProperty (kAccent, (s.flags & PatternStep::kAccent) != 0, nullptr)
            .setProperty (kVel, static_cast<double> (s.velocity), nullptr);
        section.appendChild (step, nullptr);
    }
    return section;
}

ControllerMap readMidiLearn (const juce::ValueTree& state, const std::function<int (const juce::String&)>& indexOfParameter)
{
    ControllerMap map;
    // -1 marks a controller with no parameter.
    map.fill (-1);
    for (const auto& entry : state.getChildWithName (kMidiLearnSection))
    {
        if (! entry.hasType (kMap))
            continue;
        const int cc = readInt (entry, kCc, -1);
        const int index = indexOfParameter (readText (entry, kParam, {}));
        // A negative index means indexOfParameter did not know the id. A repeated controller
        // number lets the later entry win.
        if (cc >= 0 && cc < (int) map.size() && index >= 0)
            map[(size_t) cc] = index;
    }
    return map;
}

juce::ValueTree writeMidiLearn (const ControllerMap& map, const std::function<juce::String (int)>& idOfParameter)
{
    juce::ValueTree section (kMidiLearnSection);
    for (int cc = 0; cc < (int) map.size(); ++cc)
    {
        if (map[(size_t) cc] < 0)
            continue;
        const auto id = idOfParameter (map[(size_t) cc]);
        if (id.isEmpty())
            continue;
        juce::ValueTree entry (kMap);
        entry.setProperty (kCc, cc, nullptr).setProperty (kParam, id, nullptr);
        section.appendChild (entry, nullptr);
    }
    // An invalid tree here makes replaceSection drop the old MIDILEARN section without adding a
    // new one.
    return section.getNumChildren() > 0 ? section : juce::ValueTree();
}

UiStateData readUiState (const juce::ValueTree& state)
{
    UiStateData ui;
    // The section may be invalid. An invalid tree has no properties, so every field below then
    // takes its fallback.
    const auto section = state.getChildWithName (kUiStateSection);
    ui.presetName = readText (section, kPresetName, {});
    ui.presetSource = readText (section, kPresetSource, {});
    ui.presetDirty = readBool (section, kPresetDirty, false);
    ui.activeView = readInt (section, kActiveView, 0);
    ui.canvasDisclosure = readInt (section, kCanvasDisclosure, 0);
    return ui;
}

juce::ValueTree writeUiState (const UiStateData& ui)
{
    juce::ValueTree section (kUiStateSection);
    // Empty preset names are left out, and readUiState reads a missing name back as empty, so a
    // write followed by a read gives the same value.
    if (ui.presetName.isNotEmpty())
        section.setProperty (kPresetName, ui.presetName, nullptr);
    if (ui.presetSource.isNotEmpty())
        section.setProperty (kPresetSource, ui.presetSource, nullptr);
    section.setProperty (kPresetDirty, ui.presetDirty, nullptr)
        .setProperty (kActiveView, ui.activeView, nullptr)
        .setProperty (kCanvasDisclosure, ui.canvasDisclosure, nullptr);
    return section;
}

namespace
{
// Removes the children the predicate picks. A few are removed one by one (a state holds one
// of each section, at its end); many are removed by rebuilding the list in one pass, since
// removing them one at a time is quadratic in a hostile document.
template <typename Predicate>
void removeChildren (juce::ValueTree& state, Predicate&& isRemoved)
{
    constexpr size_t fewRemovals = 16;
    std::vector<int> removed;
    // The scan stops once 17 matches are found, one more than fewRemovals. That extra match is
    // enough to choose the rebuild path below.
    for (int i = 0; i < state.getNumChildren() && removed.size() <= fewRemovals; ++i)
        if (isRemoved (state.getChild (i)))
            removed.push_back (i);
    if (removed.empty())
        return;

    if (removed.size() <= fewRemovals)
    {
        // Removing from the highest index down keeps the indices still to be removed valid.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            state.removeChild (*it, nullptr);
        return;
    }

    // The predicate is asked again for every child. The survivors are appended back in their
    // original order.
    std::vector<juce::ValueTree> others;
    for (const auto& child : state)
        if (! isRemoved (child))
            others.push_back (child);
    state.removeAllChildren (nullptr);
    for (const auto& child : others)
        state.appendChild (child, nullptr);
}
} // namespace

void replaceSection (juce::ValueTree& state, const juce::Identifier& type, const juce::ValueTree& section)
{
    removeChildren (state, [&type] (const juce::ValueTree& child) { return child.hasType (type); });
    if (section.isValid())
        state.appendChild (section, nullptr);
}

bool isSectionNamed (const juce::ValueTree& child)
{
    const auto type = child.getType();
    // The exact identifier is checked first. The case-insensitive comparison also catches names
    // such as "macros" or "UiState".
    for (const auto* section : { &kMacrosSection, &kPatternSection, &kMidiLearnSection, &kUiStateSection })
        if (type == *section || type.toString().equalsIgnoreCase (section->toString()))
            return true;
    return false;
}

void removeSections (juce::ValueTree& state)
{
    removeChildren (state, isSectionNamed);
}
} // namespace selvane
