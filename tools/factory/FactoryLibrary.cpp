/*
 * Generates the factory preset library from a manifest and a recipe book. Every recipe is first
 * resolved over the "init_clean" base and checked for a performMode that suits its category,
 * before any file is touched. Then, for each entry in manifest order, the shared processor gets
 * the preset applied, and unless the recipe fixes outputGain, the category phrase is rendered and
 * the gain is levelled. The final document is written and the phrase is measured again. A preview
 * PNG may be written, and a log line is produced. Files are rewritten only when their bytes
 * change, and files outside the manifest are removed at the end.
 */
#include "FactoryLibrary.h"
#include "PreviewPainter.h"

#include <cmath>
#include <map>

namespace selvane::factory
{
namespace
{
constexpr double kDefaultLoudness = -10.0;   // LUFS of the category phrase
constexpr double kLevelPeakCeilingDb = -1.0; // leaves room below the limiter's default ceiling
// Levelled gains are rounded to tenths of a decibel.
constexpr double kGainStepDb = 0.1;
// How many entries per category are previewed besides the flagship and try-this ones.
constexpr int kPreviewsPerCategory = 4;

// Quieter targets where the phrase is mostly low end or a single short hit.
double categoryLoudness (const juce::String& categoryId)
{
    // Built once. Any category not listed here gets kDefaultLoudness.
    static const std::map<juce::String, double> targets { { "bass-sub", -11.0 }, { "percussion", -12.0 }, { "fx", -11.0 } };
    const auto found = targets.find (categoryId);
    return found == targets.end() ? kDefaultLoudness : found->second;
}

struct Measured
{
    Render render;
    double loudness, peakDb;
};

Measured measure (SelvaneAudioProcessor& processor, const ManifestEntry& entry, int performMode)
{
    const auto phrase = phraseFor (entry.categoryId, performMode);
    auto r = renderPhrase (processor, phrase);
    // Loudness is integrated only from the first note-on to the last note-off, so silence before
    // and after the notes does not pull it down.
    const double loudness = integratedLoudness (r, r.firstOn, r.lastOff);
    const double peak = toDb (samplePeak (r));
    return { std::move (r), loudness, peak };
}
} // namespace

int performModeOf (const PresetValues& values, const RecipeResolver& resolver)
{
    // The mode is stored as a float and truncated to an int; "performMode" must be a parameter the
    // resolver knows.
    return (int) values.values[(size_t) resolver.indexOf ("performMode")];
}

std::set<juce::String> previewedPresets (const std::vector<ManifestEntry>& manifest)
{
    // Flagship and try-this entries are always chosen. The others are taken in manifest order, and
    // the post-increment lets indices 0 to 3 through, so a category with six plain entries
    // previews its first four.
    std::set<juce::String> chosen;
    std::map<juce::String, int> others;
    for (const auto& e : manifest)
        if (e.flagship || e.hasTryThis)
            chosen.insert (e.name);
    for (const auto& e : manifest)
        if (! (e.flagship || e.hasTryThis) && others[e.categoryId]++ < kPreviewsPerCategory)
            chosen.insert (e.name);
    return chosen;
}

void writeFileSafely (const juce::File& target, const void* data, size_t size)
{
    // An unchanged file keeps its time, so the build embeds nothing anew.
    juce::MemoryBlock existing;
    // Returns before any write when the bytes already match, which leaves the file's time
    // untouched.
    if (target.existsAsFile() && target.loadFileAsData (existing) && existing.matches (data, size))
        return;
    if (! target.getParentDirectory().createDirectory())
        throw FactoryError (("cannot create " + target.getParentDirectory().getFullPathName()).toStdString());
    // The data goes to a temporary file next to the target, and only then is it moved over the
    // target, so a failed write leaves the old file in place.
    juce::TemporaryFile temporary (target);
    if (! temporary.getFile().replaceWithData (data, size) || ! temporary.overwriteTargetFileWithTemporary())
        throw FactoryError (("cannot write " + target.getFullPathName()).toStdString());
}

std::vector<GeneratedPreset> generateLibrary (const GeneratorOptions& options)
{
    const auto log = [&options] (const juce::String& line) {
        if (options.log)
            options.log (line);
    };
    const auto manifest = readManifest (options.manifest);
    const auto recipes = readRecipes (options.recipes);
    checkRecipeBook (manifest, recipes);

    SelvaneAudioProcessor processor;
    const RecipeResolver resolver (describeParameters (processor));
    // Every recipe resolves over this base rather than over the raw defaults.
    const auto base = resolver.resolve (recipes.at ("init_clean"), resolver.defaults());

    // Every recipe is resolved before anything is written, so a bad one changes no file.
    std::vector<PresetValues> resolved;
    for (const auto& e : manifest)
    {
        const auto& recipe = recipes.at (e.name);
        auto values = resolver.resolve (recipe, base);
        const int mode = performModeOf (values, resolver);
        const bool performance = e.categoryId == "performance";
        // A PERFORMANCE entry must have a non-zero mode, and every other entry must have mode 0.
        if (performance ? mode == 0 : mode != 0)
            throw FactoryError ((recipe.origin + " (" + e.name + ") performMode: "
                                 + (performance ? "a PERFORMANCE preset plays its pattern or arpeggio" : "must stay \"off\" outside PERFORMANCE"))
                                    .toStdString());
        resolved.push_back (std::move (values));
    }

    const auto previews = previewedPresets (manifest);
    const auto gainIndex = (size_t) resolver.indexOf ("outputGain");
    const auto presetsFolder = options.output.getChildFile ("presets");
    const auto previewsFolder = options.output.getChildFile ("previews");
    std::vector<GeneratedPreset> out;
    for (size_t k = 0; k < manifest.size(); ++k)
    {
        const auto& e = manifest[k];
        const auto& recipe = recipes.at (e.name);
        auto& values = resolved[k];
        const int mode = performModeOf (values, resolver);

        GeneratedPreset result;
        result.entry = e;
        // Levelling happens only when the recipe does not set outputGain itself; otherwise that
        // gain is kept and marked "(fixed)".
        const bool gainGiven = std::any_of (recipe.settings.begin(), recipe.settings.end(),
                                            [] (const auto& s) { return s.first == "outputGain"; });
        if (! gainGiven)
        {
            // This write only applies the preset so it can be measured; its document is discarded.
            writeFactoryDocument (processor, values, resolver.parameters(), e.name);
            const auto first = measure (processor, e, mode);
            const double target = recipe.loudness.value_or (categoryLoudness (e.categoryId));
            const double current = values.values[gainIndex];
            // The change is the smaller of the loudness shortfall and the headroom to -1 dB peak.
            // Starting from gain 0, a target of -10, -14 LUFS measured and a -4 dB peak give
            // min(4, 3) = 3 dB.
            double gain = current + std::min (target - first.loudness, kLevelPeakCeilingDb - first.peakDb);
            // Rounds to 0.1 dB steps, so 2.96 becomes 3.0.
            gain = std::round (gain / kGainStepDb) * kGainStepDb;
            // Draft runs report an out-of-range gain and clamp it to -60..6 rather than failing.
            if (options.draft && ! (gain >= -60.0 && gain <= 6.0))
            {
                log (e.name + ": NEEDS outputGain " + juce::String (gain, 1));
                gain = juce::jlimit (-60.0, 6.0, gain);
            }
            // The negated form also rejects a NaN gain, which fails both comparisons.
            if (! (gain >= -60.0 && gain <= 6.0))
                throw FactoryError ((recipe.origin + " (" + e.name + ") outputGain: the phrase needs " + juce::String (gain, 1)
                                     + " dB, outside -60..6: change the preset's levels")
                                        .toStdString());
            // Snapped to a value the parameter stores, so the following writeFactoryDocument
            // settles without moving it.
            values.values[gainIndex] = resolver.settled ((int) gainIndex, (float) gain);
            result.levelled = true;
        }
        result.outputGain = values.values[gainIndex];

        const auto document = writeFactoryDocument (processor, values, resolver.parameters(), e.name);
        const auto text = documentText (*document);
        writeFileSafely (presetsFolder.getChildFile (e.file), text.toRawUTF8(), text.getNumBytesAsUTF8());

        // Measured after the final document is applied, so the reported figures describe the
        // preset exactly as written.
        const auto final = measure (processor, e, mode);
        result.loudness = final.loudness;
        result.peakDb = final.peakDb;
        // The tail is the sample peak from lastOff + 8.0 onward in the final render.
        result.tailDb = toDb (samplePeak (final.render, final.render.lastOff + 8.0));
        result.mean = meanValue (final.render);
        if (options.previews && previews.count (e.name) != 0)
        {
            const auto png = encodePng (paintPreview (final.render));
            writeFileSafely (previewsFolder.getChildFile (e.name + "_preview.png"), png.getData(), png.getSize());
        }
        log (e.name.paddedRight (' ', 28) + juce::String (result.loudness, 1).paddedLeft (' ', 7) + " LUFS "
             + juce::String (result.peakDb, 1).paddedLeft (' ', 6) + " dBpk  tail " + juce::String (result.tailDb, 0).paddedLeft (' ', 5)
             + "  gain " + juce::String (result.outputGain, 1) + (result.levelled ? "" : " (fixed)"));
        out.push_back (result);
    }

    // The folders hold the manifest's files and nothing else.
    const auto removeOthers = [&log] (const juce::File& folder, const juce::String& pattern, const std::set<juce::String>& wanted) {
        // Searches only the folder itself, not subfolders, and deletes each file that matches the
        // pattern but is not wanted.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
            if (wanted.count (file.getFileName()) == 0)
            {
                log ("removing " + file.getFullPathName());
                file.deleteFile();
            }
    };
    std::set<juce::String> presetFiles, previewFiles;
    for (const auto& e : manifest)
        presetFiles.insert (e.file);
    for (const auto& name : previews)
        previewFiles.insert (name + "_preview.png");
    removeOthers (presetsFolder, "*.xml", presetFiles);
    // The previews folder is cleaned only when previews were generated, so a run without them
    // keeps the existing images.
    if (options.previews)
        removeOthers (previewsFolder, "*_preview.png", previewFiles);
    return out;
}
} // namespace selvane::factory
