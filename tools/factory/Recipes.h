// Factory recipes: the manifest's entries, the compact recipe of each preset, and the complete
// preset values a recipe stands for (every parameter, the macro table and the pattern).
//
// A recipe file, tools/factory/recipes/<category id>.txt, holds the recipes of one manifest
// category, each line one statement ("#" starts a comment):
//   preset <name>                          a recipe; the file name without ".xml"
//   <parameterId> <value>                  a number in the parameter's units, or a choice text
//                                          ("filterModel diode", "holdReleaseMode finish loop")
//   route <source> [mode m] [curve c] : <destination> <depth>, ...
//                                          the next free modulation slot (2..8); sources and
//                                          destinations as the matrix names them ("lfo 1", "osc2 detune")
//                                          or a destination's parameter ID
//   macro <1-4> <NAME> : <destination> <depth>, ...
//                                          the macro's targets; the first one is the macro
//                                          table's dest and depth, and must have a parameter
//   pattern <stepCount> : <step> ...       PERFORMANCE presets only; a step is "-" (rest) or a
//                                          note with "a" (accent), "t" (tie), "@v" (velocity)
//   loudness <LUFS>                        the phrase's loudness when the generator sets the level
//                                          (-40..0)
// Anything a recipe does not set keeps init clean's value; outputGain, unless given, is set by
// the generator from a render of the category's phrase. A macro's targets are given on its macro
// line only, so its table always names what its first target plays.
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace selvane::factory
{
// A recipe or manifest problem; the message names the preset and the field.
struct FactoryError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct ManifestEntry
{
    juce::String file;         // "reese_classic.xml"
    juce::String name;         // "reese_classic"
    juce::String displayName;
    juce::String categoryId;   // "bass-reese"
    juce::String categoryName; // "BASS · REESE"
    bool flagship = false;
    bool hasTryThis = false;
    int indexInCategory = 0;
};

// The entries of a manifest document, in order; throws on a malformed manifest.
std::vector<ManifestEntry> readManifest (const juce::File& manifestFile);

// One parameter as a recipe may set it.
struct ParameterInfo
{
    juce::String id;
    float start = 0.0f, end = 1.0f, interval = 0.0f, defaultValue = 0.0f;
    juce::StringArray choices; // texts of a choice or on/off parameter
    bool isChoice = false, isBool = false;
    juce::NormalisableRange<float> range;
};

// The 361 parameters in layout order, read from a processor's parameter list.
std::vector<ParameterInfo> describeParameters (SelvaneAudioProcessor& processor);

struct RecipeTarget
{
    int destination = 0;
    float depth = 0.0f;
};

struct RecipeRoute
{
    int source = 0;
    int mode = 0, curve = 0;
    std::vector<RecipeTarget> targets;
};

struct RecipeMacro
{
    juce::String name;
    std::vector<RecipeTarget> targets; // target 1 is the table's dest and depth
};

struct Recipe
{
    juce::String name, categoryId, origin; // origin: "file:line" for messages
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value text
    std::vector<std::pair<juce::String, juce::String>> settingOrigins;
    std::vector<RecipeRoute> routes;
    std::map<int, RecipeMacro> macros; // 1..4
    std::optional<PatternData> pattern;
    std::optional<double> loudness; // target LUFS of the phrase when the level is set by the generator
};

// Every recipe of the *.txt files in a folder, by preset name.
std::map<juce::String, Recipe> readRecipes (const juce::File& folder);

// What a preset holds: raw values in layout order, the macro table, the pattern.
struct PresetValues
{
    std::vector<float> values;
    MacroTable macros = defaultPerformMacros();
    PatternData pattern;
    bool hasPattern = false;
};

class RecipeResolver
{
public:
    explicit RecipeResolver (std::vector<ParameterInfo> parameters);

    // The layout defaults with the default macro table and no pattern.
    PresetValues defaults() const;
    // The base with the recipe applied; throws, naming the preset and field, on any bad value.
    PresetValues resolve (const Recipe& recipe, const PresetValues& base) const;

    int indexOf (const juce::String& id) const;
    // The value nearest to v that a load gives back unchanged: a parameter re-reads a stored
    // value through its normalised form, which can move it by a rounding step.
    float settled (int index, float v) const;
    const std::vector<ParameterInfo>& parameters() const noexcept { return list; }
    // The value a text stands for, checked against the parameter; throws on a bad one.
    float valueFor (int index, const juce::String& text, const juce::String& where) const;

private:
    std::vector<ParameterInfo> list;
    std::map<juce::String, int> indices;
};

// Destination index of a destination text ("cutoff") or parameter ID ("filterCutoff"); 0 if none.
int destinationFromText (const juce::String& text);
// The parameter ID a destination stands for, or empty (amp, pitch).
juce::String parameterOfDestination (int destination);

// Checks a manifest and a recipe book against each other and the naming rules; throws.
void checkRecipeBook (const std::vector<ManifestEntry>& manifest, const std::map<juce::String, Recipe>& recipes);
} // namespace selvane::factory
