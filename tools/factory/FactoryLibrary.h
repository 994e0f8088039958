// The whole factory library from its recipes: documents, levels and preview pictures.
#pragma once

#include "FactoryDocument.h"
#include "PhraseRender.h"

#include <functional>
#include <set>

namespace selvane::factory
{
struct GeneratorOptions
{
    juce::File manifest;   // resources/manifest.xml
    juce::File recipes;    // tools/factory/recipes
    juce::File output;     // receives presets/*.xml and previews/*_preview.png
    bool previews = true;
    bool draft = false; // a level out of reach is reported and clamped instead of stopping
    std::function<void (const juce::String&)> log;
};

struct GeneratedPreset
{
    ManifestEntry entry;
    float outputGain = 0.0f;
    bool levelled = false; // the generator chose the output gain
    double loudness = 0.0, peakDb = 0.0, tailDb = 0.0, mean = 0.0;
};

// performMode a recipe's values hold: 0 off, 1 sequencer, 2 arp.
int performModeOf (const PresetValues& values, const RecipeResolver& resolver);

// The entries that get a preview: in each category every flagship and try-this entry, then
// the first four others in manifest order.
std::set<juce::String> previewedPresets (const std::vector<ManifestEntry>& manifest);

// Generates every preset of the manifest; throws FactoryError, writing nothing, when a recipe
// or the manifest is wrong.
std::vector<GeneratedPreset> generateLibrary (const GeneratorOptions& options);

// Writes bytes to a temporary file beside the target and renames it into place; a file that
// already holds them is left alone.
void writeFileSafely (const juce::File& target, const void* data, size_t size);
} // namespace selvane::factory
