// Older state documents come up to date; newer ones are read as they are; stored values are
// made legal whatever their text.
#include "StateTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>

namespace selvane::testing
{
namespace
{
struct Expected
{
    const char* id;
    float value;
};

TEST (StateMigration, FixturesOfEachVersionRestoreToTheseValues)
{
    struct Case
    {
        const char* fixture;
        std::vector<Expected> values;
    };
    const Case cases[] {
        // Mono and drive on: no width, full drive; the old slot 3 moves to its first target.
        { "version0_mono_drive_on.xml",
          { { "stereoWidth", 0.0f }, { "driveMix", 1.0f }, { "mod3Target1Dest", 5.0f }, { "mod3Target1Depth", -0.5f },
            { "filterCutoff", 1234.5f }, { "stereoMode", 1.0f } } },
        { "version0_wide_drive_off.xml", { { "stereoWidth", 1.0f }, { "driveMix", 0.0f }, { "stereoMode", 0.0f } } },
        // Version 1 migrates only the matrix; a target already there is not overwritten.
        { "version1_matrix.xml",
          { { "mod3Target1Dest", 5.0f }, { "mod3Target1Depth", -0.5f }, { "mod4Target1Dest", 7.0f },
            { "stereoWidth", 0.0f }, { "driveMix", 0.25f } } },
        // Version 3 is not migrated; values are still clamped and snapped.
        { "version3_future.xml",
          { { "mod3Target1Dest", 0.0f }, { "stereoWidth", 0.0f }, { "filterCutoff", 20000.0f }, { "osc1Semitone", 4.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        SelvaneAudioProcessor processor;
        setParameter (processor, "mod3Target1Dest", 11.0f); // must not survive a restore
        ASSERT_TRUE (restore (processor, fixtureBlock (c.fixture)));
        for (const auto& e : c.values)
            EXPECT_FLOAT_EQ (rawValue (processor, e.id), e.value) << e.id;
        EXPECT_FALSE (processor.isPresetDirty());
    }
}

TEST (StateMigration, MigratedDocumentsAreStampedCurrentAndNewerOnesKeepTheirVersion)
{
    struct Case
    {
        const char* fixture;
        int versionAfterSanitising;
    };
    const Case cases[] { { "version0_mono_drive_on.xml", 2 }, { "version1_matrix.xml", 2 }, { "version3_future.xml", 3 } };

    SelvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        const auto file = juce::File (SELVANE_TEST_FIXTURES).getChildFile ("state").getChildFile (c.fixture);
        auto tree = juce::ValueTree::fromXml (file.loadFileAsString());
        processor.sanitiseState (tree);
        EXPECT_EQ ((int) tree.getProperty ("selvaneStateVersion"), c.versionAfterSanitising);
        // Old elements stay in the document; only the migration reads them.
        if (c.versionAfterSanitising == 2)
        {
            EXPECT_TRUE (findParamChild (tree, "mod3Dest").isValid());
        }

        // Whatever was read, the next save is version 2.
        ASSERT_TRUE (restore (processor, fixtureBlock (c.fixture)));
        EXPECT_EQ (savedXml (processor)->getIntAttribute ("selvaneStateVersion"), 2);
    }
}

TEST (StateMigration, MacrosAndPatternOfAnOldDocumentAreRead)
{
    SelvaneAudioProcessor processor;
    ASSERT_TRUE (restore (processor, fixtureBlock ("version0_mono_drive_on.xml")));
    EXPECT_EQ (processor.getPerformMacroName (1), "SWEEP");
    // Its table names filterCutoff, but macro 2's targets are the parameters, here at their
    // defaults as ever: what plays and what a save now writes into the table.
    EXPECT_EQ (processor.getPerformMacroDest (1), "oscDrift");
    EXPECT_FLOAT_EQ (rawValue (processor, "macro2Target1Dest"), 16.0f);
    EXPECT_EQ (processor.getPerformMacroName (0), "GROW") << "macros the document lacks keep the defaults";
    EXPECT_EQ (processor.getPatternStepCount(), 8);
    EXPECT_EQ (processor.getPatternStepNote (0), 48);
    EXPECT_EQ (processor.getPatternStepFlags (0), PatternStep::kAccent);
    EXPECT_FLOAT_EQ (processor.getPatternStepVelocity (0), 0.9f);
}

// A table saved stale (it named "drive 0.35" while macro 1 played osc 1 pw at -0.1): the targets
// its document holds are restored, its name is kept, and the next save's table follows the targets.
TEST (StateMigration, AStaleMacroTableYieldsToTheTargetsOfItsDocument)
{
    struct Case
    {
        float dest, depth;
        const char* tableDest; // as the next save writes it
    };
    const Case cases[] { { 21.0f, -0.1f, "osc1PulseWidth" }, { 3.0f, 0.5f, "amp" }, { 0.0f, 0.2f, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tableDest);
        SelvaneAudioProcessor source;
        setParameter (source, "macro1Target1Dest", c.dest);
        setParameter (source, "macro1Target1Depth", c.depth);
        auto xml = savedXml (source);
        auto* stale = xml->getChildByName ("MACROS")->getChildByAttribute ("index", "0");
        ASSERT_NE (stale, nullptr);
        stale->setAttribute ("name", "BITE");
        stale->setAttribute ("dest", "drive");
        stale->setAttribute ("depth", 0.35);

        SelvaneAudioProcessor processor;
        ASSERT_TRUE (restore (processor, wrapStateText (xml->toString())));
        EXPECT_EQ (processor.getPerformMacroName (0), "BITE");
        EXPECT_FLOAT_EQ (rawValue (processor, "macro1Target1Dest"), c.dest);
        EXPECT_NEAR (rawValue (processor, "macro1Target1Depth"), c.depth, 1e-6f);
        EXPECT_EQ (processor.getPerformMacroDest (0), c.tableDest);
        const auto saved = savedXml (processor);
        const auto* table = saved->getChildByName ("MACROS")->getChildByAttribute ("index", "0");
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->getStringAttribute ("name"), "BITE");
        EXPECT_EQ (table->getStringAttribute ("dest"), c.tableDest);
        EXPECT_NEAR (table->getDoubleAttribute ("depth"), c.depth, 1e-6);
    }
}

TEST (StateMigration, StoredValueTextsBecomeLegalValues)
{
    // filterReso 0..1 (default 0), osc1Semitone -24..24 in steps of 1, osc1Wave a choice of 10,
    // outputGain -60..6 (default -6).
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const Case cases[] {
        { "filterReso", "0.25", 0.25f },   { "filterReso", " 0.5 ", 0.5f },   { "filterReso", "nan", 0.0f },
        { "filterReso", "inf", 0.0f },     { "filterReso", "-inf", 0.0f },    { "filterReso", "1e400", 0.0f },
        { "filterReso", "loud", 0.0f },    { "filterReso", "", 0.0f },        { "filterReso", "-3", 0.0f },
        { "filterReso", "7", 1.0f },       { "filterReso", "0x1", 0.0f },     { "filterReso", "1e-2", 0.01f },
        { "osc1Semitone", "3.4", 3.0f },   { "osc1Semitone", "3.6", 4.0f },   { "osc1Semitone", "99", 24.0f },
        { "osc1Wave", "2.6", 3.0f },       { "osc1Wave", "-1", 0.0f },        { "osc1Wave", "1e9", 9.0f },
        { "outputGain", "0.5", 0.5f },     { "outputGain", "NaN", -6.0f },    { "outputGain", "-1e39", -60.0f },
        // Exponents of many digits overflowed the number reader's counter.
        { "filterReso", "1e99999999999", 0.0f }, { "outputGain", "-1e-99999999999", -6.0f }, { "filterReso", "5e-0001", 0.5f },
    };

    SelvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = '" + c.text + "'");
        setParameter (processor, c.id, c.expected == 0.0f ? 0.5f : 0.0f); // something else first
        const auto doc = "<PARAMS selvaneStateVersion=\"2\"><PARAM id=\"" + juce::String (c.id) + "\" value=\""
                         + c.text + "\"/></PARAMS>";
        ASSERT_TRUE (restore (processor, wrapStateText (doc)));
        EXPECT_FLOAT_EQ (rawValue (processor, c.id), c.expected);
        const float normalised = processor.getParameterTree().getParameter (c.id)->getValue();
        EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f);
    }
}

TEST (StateMigration, ElementsNoReaderKnowsAreKeptThroughASave)
{
    SelvaneAudioProcessor processor;
    ASSERT_TRUE (restore (processor, fixtureBlock ("version3_future.xml")));
    const auto xml = savedXml (processor);
    ASSERT_NE (xml->getChildByName ("FUTURE_SECTION"), nullptr);
    EXPECT_EQ (xml->getChildByName ("FUTURE_SECTION")->getStringAttribute ("flavour"), "kept");
}

TEST (StateMigration, OnlyPlainDocumentsOfSaneDepthAreParsed)
{
    struct Case
    {
        const char* text;
        int maxDepth;
        bool within;
    };
    const Case cases[] {
        { "<a><b><c/></b></a>", 2, true },
        { "<a><b><c></c></b></a>", 2, false },
        { "<a><b/><b/><b/></a>", 2, true },
        { "<a x=\"/>\" y='<b><c>'><b/></a>", 2, true },      // quoted text is no markup
        { "<a><!-- <b><c><d> --><b/></a>", 2, true },         // nor are comments
        { "<a><![CDATA[<b><c><d>]]></a>", 1, true },          // nor character data
        { "<?xml version=\"1.0\"?><a><b></b></a>", 2, true },
        { "<a / ><b><c>", 2, false },                         // not self-closing to the reader either
        { "<a><b><c>", 2, false },
        { "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a>&x;</a>", 8, false }, // entities expand without limit
        { "<a><!ELEMENT b></a>", 8, false },
        { "<a><?xml version=\"1.0\"?><b/></a>", 8, false },  // the reader can spin on these
        { "<a x=\"<?\" y=\"?>\">t</a>", 8, false },         // also where the reader sees no quotes
        { "<a>&#x0A", 8, false },                             // the reader steps past the end of a cut reference
        { "<a>&#10", 8, false },
        { "<a x=\"&#", 8, false },
        { "<a>&<b>&#x;</a>", 8, false },                     // an unknown entity read again as markup, cut
        { "<a x=\"&<\"/>", 8, false },
        { "<a>&#10;</a>&amp", 8, true },                      // closed, and a named one (read safely)
        { "", 0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPlainDocumentText (c.text, std::strlen (c.text), c.maxDepth), c.within) << c.text;

    // Found by fuzzing: a quote still open at the end of the text had the scanner read the byte
    // after it (here a '/', which would have made the tag look self-closing).
    const char openQuote[] = "<a x=\"q/";
    EXPECT_FALSE (isPlainDocumentText (openQuote, std::strlen (openQuote) - 1, 0));

    // A quote still open at the end of a text with no terminator after it (the address sanitizer
    // run checks that nothing past the last byte is read).
    const std::string unclosed = "<a x=\"never closed";
    const std::vector<char> exact (unclosed.begin(), unclosed.end());
    EXPECT_TRUE (isPlainDocumentText (exact.data(), exact.size(), 8));

    EXPECT_NE (parseStateText ("<PARAMS><PARAM id=\"drive\" value=\"1\"/></PARAMS>"), nullptr);
    EXPECT_EQ (parseStateText (""), nullptr);
    EXPECT_EQ (parseStateText (juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100)), nullptr);
    // Text documents (presets, manifests) are refused for a repeated attribute as blocks are:
    // attribute lookups and the value tree would each read another copy.
    EXPECT_EQ (parseStateText ("<PARAMS><PARAM id=\"drive\" value=\"1\" value=\"2\"/></PARAMS>"), nullptr);
    std::string attributes ("<PARAMS"); // a juce::String would be copied whole at each append
    for (int i = 0; i < 20000; ++i)
        attributes += " a" + std::to_string (i) + "=\"1\"";
    const juce::String many (attributes);
    EXPECT_NE (parseStateText (many + "/>"), nullptr);
    EXPECT_EQ (parseStateText (many + " a7=\"2\"/>"), nullptr);
}

TEST (StateMigration, ParametersMissingFromADocumentTakeTheirDefaults)
{
    SelvaneAudioProcessor processor;
    setParameter (processor, "filterReso", 0.7f);
    setParameter (processor, "outputGain", -20.0f);
    ASSERT_TRUE (restore (processor, wrapStateText ("<PARAMS><PARAM id=\"drive\" value=\"6\"/></PARAMS>")));

    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 6.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "filterReso"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -6.0f);

    // And the next save says so, once per parameter.
    const auto xml = savedXml (processor);
    int resonance = 0;
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "filterReso")
        {
            ++resonance;
            EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), 0.0);
        }
    EXPECT_EQ (resonance, 1);
    EXPECT_EQ (countChildren (*xml, "PARAM"), kNumParameters);
}

TEST (StateMigration, TheFirstOfTwoElementsForOneParameterWins)
{
    SelvaneAudioProcessor processor;
    ASSERT_TRUE (restore (processor, wrapStateText ("<PARAMS selvaneStateVersion=\"2\">"
                                                    "<PARAM id=\"filterReso\" value=\"0.3\"/>"
                                                    "<PARAM id=\"drive\" value=\"2\"/>"
                                                    "<PARAM id=\"filterReso\" value=\"0.8\"/>"
                                                    "<OTHER id=\"filterReso\"/>"
                                                    "</PARAMS>")));
    EXPECT_FLOAT_EQ (rawValue (processor, "filterReso"), 0.3f);
    const auto xml = savedXml (processor);
    int count = 0;
    for (auto* child : xml->getChildIterator())
        count += child->getStringAttribute ("id") == "filterReso" ? 1 : 0;
    EXPECT_EQ (count, 1);
}
} // namespace
} // namespace selvane::testing
