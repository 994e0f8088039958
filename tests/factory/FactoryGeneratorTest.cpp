// The generator: it reproduces the committed library from the recipes, and it refuses a bad
// recipe or manifest with a message naming the preset and the field, writing nothing.
#include "FactoryLibrary.h"
#include "PreviewPainter.h"
#include "FactoryTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <string>

namespace selvane::testing
{
namespace
{
const juce::File sourceRoot { SELVANE_SOURCE_DIR };

// A fresh folder under the temporary directory, removed with everything in it.
// Made by mkdtemp, so test processes running side by side never share one.
struct TemporaryFolder
{
    // Builds the full path of a child named selvane_factory_XXXXXX in the temporary directory;
    // mkdtemp replaces the six X characters in place and creates the folder, so the path must sit
    // in a writable std::string buffer.
    TemporaryFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("selvane_factory_XXXXXX").getFullPathName().toStdString();
        // When mkdtemp fails it returns null and folder stays a default juce::File, which the
        // destructor checks before deleting anything.
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));
    }
    ~TemporaryFolder()
    {
        // Only a folder that mkdtemp actually created is removed; a default File compares equal to
        // juce::File() and is left alone.
        if (folder != juce::File())
            folder.deleteRecursively();
    }
    juce::File getFile() const { return folder; }
    juce::File folder;
};

// Lists the bare file names (no paths) directly inside one folder that match a wildcard, without
// recursing. They are sorted case-sensitively, so two listings compare equal only when they hold
// exactly the same names.
juce::StringArray namesIn (const juce::File& folder, const juce::String& pattern)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, pattern))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Generates the whole library into a fresh folder from the committed manifest and recipes, then
// checks the output against the files committed under resources.
TEST (FactoryGenerator, RegeneratesTheCommittedLibrary)
{
    const TemporaryFolder output;
    factory::GeneratorOptions options;
    options.manifest = sourceRoot.getChildFile ("resources/manifest.xml");
    options.recipes = sourceRoot.getChildFile ("tools/factory/recipes");
    options.output = output.getFile();
    // ASSERT stops the test here if generation throws, since every comparison below would then
    // fail on missing files.
    ASSERT_NO_THROW (factory::generateLibrary (options));

    const auto committedPresets = sourceRoot.getChildFile ("resources/presets");
    const auto names = namesIn (committedPresets, "*.xml");
    // Pinning the count keeps an empty or partly deleted committed folder from passing, since an
    // empty listing would otherwise equal an empty output.
    EXPECT_EQ (names.size(), 128);
    // Equal name lists catch extra or missing generated presets; the byte loop below only visits
    // names found in the committed folder.
    EXPECT_EQ (namesIn (output.getFile().getChildFile ("presets"), "*.xml"), names);
    for (const auto& name : names)
    {
        juce::MemoryBlock committed, generated;
        committedPresets.getChildFile (name).loadFileAsData (committed);
        output.getFile().getChildFile ("presets").getChildFile (name).loadFileAsData (generated);
        // A byte-for-byte match, so any difference in whitespace, attribute order or number
        // formatting fails.
        EXPECT_TRUE (committed == generated) << name << " differs from what its recipe generates";
    }

    const auto committedPreviews = sourceRoot.getChildFile ("resources/previews");
    const auto previews = namesIn (committedPreviews, "*_preview.png");
    EXPECT_EQ (previews.size(), 64);
    EXPECT_EQ (namesIn (output.getFile().getChildFile ("previews"), "*_preview.png"), previews);
    for (const auto& name : previews)
    {
        SCOPED_TRACE (name);
        const auto a = juce::ImageFileFormat::loadFrom (committedPreviews.getChildFile (name));
        const auto b = juce::ImageFileFormat::loadFrom (output.getFile().getChildFile ("previews").getChildFile (name));
        // Both images must decode; SCOPED_TRACE attaches the file name to this and every later
        // failure in the iteration.
        ASSERT_TRUE (a.isValid() && b.isValid());
        ASSERT_EQ (a.getWidth(), factory::kPreviewWidth);
        ASSERT_EQ (a.getHeight(), factory::kPreviewHeight);
        // Matching bounds keep getPixelAt on b inside the image for every x and y the loop takes
        // from a.
        ASSERT_EQ (b.getBounds(), a.getBounds());
        // A column or two may move by a rounding step of the envelope; no more.
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // The largest of the four channel differences at this pixel, on the 0 to 255
                // scale.
                const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                differing += d > 24 ? 1 : 0;
            }
        // Allows at most half a percent of pixels to differ by more than 24. For example, a 400 by
        // 100 preview has 40000 pixels, so at most 200 may differ; the division is integer.
        EXPECT_LE (differing, a.getWidth() * a.getHeight() / 200);
    }
}

// The selection must hold exactly 64 presets, the same number of committed preview images. The
// listed names must be in it and the second list must be left out.
TEST (FactoryGenerator, PreviewsAreChosenPerCategory)
{
    const auto manifest = factory::readManifest (sourceRoot.getChildFile ("resources/manifest.xml"));
    const auto chosen = factory::previewedPresets (manifest);
    EXPECT_EQ (chosen.size(), 64u);
    for (const char* name : { "init_clean", "init_morph_lab", "reese_classic", "jungle_razor_reese", "cinema_sub_bloom",
                              "rubber_funk_mid", "swarm_wobble", "detroit_reso_pulse", "pd_resonant", "bell_cosmic", "choir_pd",
                              "phase_kick_snap", "wind_atmos", "arp_choir_drift" })
        EXPECT_EQ (chosen.count (name), 1u) << name;
    for (const char* name : { "init_performance_canvas", "concrete_mouth_reese", "acid_shadow_slide", "industrial_gate_ritual" })
        EXPECT_EQ (chosen.count (name), 0u) << name;
}

//==============================================================================
struct BadRecipe
{
    // Label for the case; the test name is built from it.
    const char* what;
    const char* lines;       // recipe lines of the preset "probe_patch"
    const char* expected;    // the field the message names
    // The xml file named by the probe's manifest entry; rows that change it make the manifest and
    // recipes disagree, or put a malformed name into the manifest.
    const char* file = "probe_patch.xml";
    // Recipe text inserted between init_clean and probe_patch, used to add a preset that has no
    // entry or a second recipe for probe_patch.
    const char* extraRecipe = "";
};

// Rows with three fields break a value in probe_patch's single body line. Rows that also set file
// or extraRecipe keep the line empty and break how manifest entries and recipes pair up. In
// "parameter set twice", the embedded newline and two-space indent make a second body line.
const BadRecipe badRecipes[] {
    { "unknown parameter", "osc9Level 0", "osc9Level" },
    { "value above its range", "filterCutoff 30000", "filterCutoff" },
    { "value that is not a number", "drive nan", "drive" },
    { "value between steps", "osc1Semitone 1.5", "osc1Semitone" },
    { "choice given by number", "filterModel 1", "filterModel" },
    { "unknown choice text", "filterModel moog", "filterModel" },
    { "unknown destination", "route lfo 1 : nowhere 0.5", "nowhere" },
    { "unknown source", "route lfo 9 : cutoff 0.5", "lfo 9" },
    { "unknown route mode", "route lfo 1 mode sideways : cutoff 0.5", "sideways" },
    { "route depth out of range", "route lfo 1 : cutoff 1.5", "cutoff" },
    { "macro table on the amp", "macro 1 LOUD : amp 0.5", "macro 1" },
    { "macro table on a macro", "macro 1 SELF : macro1Value 0.5", "macro 1" },
    { "macro name too long", "macro 2 LONGNAMES : drive 0.5", "LONGNAMES" },
    { "pattern note too low", "pattern 8 : 60 60 12 60 60 60 60 60", "note 12" },
    { "pattern too short", "pattern 4 : 60 60 60 60", "stepCount" },
    { "latched release", "holdReleaseMode latch", "holdReleaseMode" },
    { "macro value set", "macro3Value 0.5", "macro3Value" },
    { "recipe without an entry", "", "orphan_patch", "probe_patch.xml", "preset orphan_patch\n" },
    { "entry without a recipe", "", "missing_patch", "missing_patch.xml" },
    { "second recipe", "", "probe_patch", "probe_patch.xml", "preset probe_patch\n" },
    { "file name with a hyphen", "", "Probe-Patch.xml", "Probe-Patch.xml" },
    { "file name starting with a digit", "", "303_patch.xml", "303_patch.xml" }, // embedded with a leading "_" the lookup does not add
    { "parameter set twice", "drive 3\n  drive 4", "drive" },
    { "value too large to be finite", "drive 1e999", "drive" },
    { "macro target outside its macro line", "macro2Target1Dest cutoff", "macro2Target1Dest" },
    { "macro target on the amp outside its macro line", "macro4Target1Dest amp", "macro4Target1Dest" },
    { "loudness that is not a number", "loudness loud", "loudness" },
    { "loudness out of reach", "loudness 12", "loudness" },
};

class FactoryGeneratorInput : public ::testing::TestWithParam<BadRecipe>
{
};

TEST_P (FactoryGeneratorInput, StopsWithAMessageNamingPresetAndField)
{
    const auto& bad = GetParam();
    // Each case gets its own folder, so the check that out does not exist cannot be affected by
    // another case's output.
    const TemporaryFolder folder;
    const auto root = folder.getFile();
    ASSERT_TRUE (root.getChildFile ("recipes").createDirectory());
    // A manifest with one INIT category holding a valid init_clean entry and the probe entry whose
    // xml attribute is bad.file.
    const juce::String manifest = juce::String ("<presetManifest version=\"1\"><category id=\"init\" name=\"INIT\" displayCount=\"2\">"
                                                "<preset xml=\"init_clean.xml\" displayName=\"init clean\" flagship=\"false\" tags=\"a, b, c\">"
                                                "<description>d</description></preset>"
                                                "<preset xml=\"")
                                  + bad.file + "\" displayName=\"probe\" flagship=\"false\" tags=\"a, b, c\"><description>d</description></preset>"
                                  + "</category></presetManifest>";
    ASSERT_TRUE (root.getChildFile ("manifest.xml").replaceWithText (manifest));
    // Recipes are "preset <name>" headers followed by body lines indented by two spaces;
    // init_clean stays valid, so the refusal can only come from the probe or the extra recipe.
    ASSERT_TRUE (root.getChildFile ("recipes/init.txt")
                     .replaceWithText (juce::String ("preset init_clean\n  outputGain -6\n") + bad.extraRecipe + "preset probe_patch\n  "
                                       + bad.lines + "\n"));

    factory::GeneratorOptions options;
    options.manifest = root.getChildFile ("manifest.xml");
    options.recipes = root.getChildFile ("recipes");
    options.output = root.getChildFile ("out");
    // Stays empty unless a FactoryError is caught. Any other exception type escapes and fails the
    // test as an error, and a run that throws nothing trips the ASSERT below.
    std::string message;
    try
    {
        factory::generateLibrary (options);
    }
    catch (const factory::FactoryError& e)
    {
        message = e.what();
    }
    ASSERT_FALSE (message.empty()) << bad.what << " was accepted";
    EXPECT_NE (message.find (bad.expected), std::string::npos) << message;
    // Any of the five preset names is accepted, because rows that rename the entry or add a recipe
    // may report that name instead of probe_patch.
    const bool namesPreset = message.find ("probe_patch") != std::string::npos || message.find ("orphan_patch") != std::string::npos
                             || message.find ("missing_patch") != std::string::npos || message.find ("Probe-Patch") != std::string::npos
                             || message.find ("303_patch") != std::string::npos;
    EXPECT_TRUE (namesPreset) << message;
    // The test never creates out itself, so its existence means the generator wrote something
    // before refusing.
    EXPECT_FALSE (options.output.exists()) << "a refused library wrote files";
}

// GoogleTest names may hold only letters, digits and underscores, so the spaces in each label
// become underscores: "value above its range" becomes value_above_its_range.
INSTANTIATE_TEST_SUITE_P (Recipes, FactoryGeneratorInput, ::testing::ValuesIn (badRecipes), [] (const auto& testCase) {
    return juce::String (testCase.param.what).replaceCharacter (' ', '_').toStdString();
});
} // namespace
} // namespace selvane::testing
