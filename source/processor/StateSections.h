// The non-parameter sections of the state document (macro table, pattern, MIDI-learn map,
// editor state): each read into a plain value that is always legal, and written back.
#pragma once

#include "processor/PatternSequencer.h"
#include "processor/PerformMacros.h"

#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <functional>

namespace selvane
{
inline const juce::Identifier kMacrosSection { "MACROS" };
inline const juce::Identifier kPatternSection { "PATTERN" };
inline const juce::Identifier kMidiLearnSection { "MIDILEARN" };
inline const juce::Identifier kUiStateSection { "UISTATE" };

using MacroTable = std::array<PerformMacro, kNumPerformMacros>;

struct PatternData
{
    std::array<PatternStep, PatternSequencer::kMaxSteps> steps {};
    int stepCount = 16;
};

struct UiStateData
{
    juce::String presetName, presetSource;
    bool presetDirty = false;
    int activeView = 0;
    int canvasDisclosure = 0;
};

using ControllerMap = std::array<int, 128>; // layout index per controller, -1 = unmapped

// MACROS over the default table; entries with a bad index are skipped, later ones win.
MacroTable readMacros (const juce::ValueTree& state);
juce::ValueTree writeMacros (const MacroTable& table);

// PATTERN: all rests and 16 steps when absent; steps with a bad index or a rest note are skipped.
PatternData readPattern (const juce::ValueTree& state);
// Every step and the length alike.
bool samePattern (const PatternData& a, const PatternData& b) noexcept;
juce::ValueTree writePattern (const PatternData& pattern);

// MIDILEARN: maps whose controller is outside 0..127 or whose parameter is unknown are skipped.
ControllerMap readMidiLearn (const juce::ValueTree& state, const std::function<int (const juce::String&)>& indexOfParameter);
// Null tree when nothing is mapped (the section is then left out).
juce::ValueTree writeMidiLearn (const ControllerMap& map, const std::function<juce::String (int)>& idOfParameter);

// UISTATE: all defaults when absent.
UiStateData readUiState (const juce::ValueTree& state);
juce::ValueTree writeUiState (const UiStateData& ui);

// Replaces every child of this type with the given section (left out when it is invalid).
void replaceSection (juce::ValueTree& state, const juce::Identifier& type, const juce::ValueTree& section);
// True for a child named as one of the four sections above, in any letter case: a save writes
// each section once and leaves out every other child an XML lookup would take for it.
bool isSectionNamed (const juce::ValueTree& child);
// Removes every child named as one of the four sections above, in any letter case, leaving the
// parameters.
void removeSections (juce::ValueTree& state);
} // namespace selvane
