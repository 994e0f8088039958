// User preset files as the browser reads them, and the digest of a preset document.
#include "BrowserTestSupport.h"

#include "ui/browser/PresetDigest.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/browser/UserPresetScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace selvane::test
{
namespace
{
using namespace ui::views;

class PresetFiles : public EditorCase
{
};

TEST_F (PresetFiles, UserPresetEntryReadsNameDescriptionTagsAndPreview)
{
    struct Case
    {
        const char* content;
        const char* displayName;
        const char* description;
        std::vector<juce::String> tags;
        const char* preview;
        bool available;
    };
    // Tags from the attribute and from a tags element are joined, then split on both ';' and ','.
    // Each piece is trimmed, and empty pieces are kept: " a ;; b, " splits into " a ", "", " b ",
    // "", giving "a", "", "b", "". A refused file yields no tags, an empty description and
    // available false.
    const Case cases[] {
        { R"(<PARAMS displayName="Warm One" tags="a;b,c"/>)", "Warm One", "", { "a", "b", "c" }, "", true },
        { R"(<PARAMS tags=" a ;; b, "/>)", "fixture", "", { "a", "", "b", "" }, "", true },
        { R"(<PARAMS tags="x"><tags><tag name="y"/><tag> z </tag></tags></PARAMS>)", "fixture", "", { "x", "y", "z" }, "", true },
        { R"(<PARAMS><tags>p, q;r</tags><description>  two words </description><preview src="img.png"/></PARAMS>)",
          "fixture", "two words", { "p", "q", "r" }, "img.png", true },
        { "not a preset at all", "fixture", "", {}, "", false },
        { R"(<PARAMS displayName="a" displayName="b"/>)", "fixture", "", {}, "", false }, // repeated attribute: refused
        { "", "fixture", "", {}, "", false },
    };
    for (const auto& c : cases)
    {
        const auto file = writeUserPreset ("fixture.xml", c.content);
        // Each case writes the same file name, so a missing displayName falls back to the stem
        // "fixture", and the entry is built from the file as the browser would read it.
        const auto entry = parseUserPresetEntry (file);
        // The path is recorded even when the file is refused, so an unavailable entry can still be
        // listed.
        EXPECT_EQ (entry.xml, file.getFullPathName());
        EXPECT_EQ (entry.displayName, juce::String (c.displayName)) << c.content;
        EXPECT_EQ (entry.description, juce::String (c.description)) << c.content;
        EXPECT_EQ (entry.tags, c.tags) << c.content;
        EXPECT_EQ (entry.preview, juce::String (c.preview)) << c.content;
        EXPECT_EQ (entry.available, c.available) << c.content;
    }
}

// Every refused kind of file is made under a .xml name, so the reader, not the scan, must turn
// each one away.
TEST_F (PresetFiles, TheReaderOpensOnlyBoundedRegularFilesOfCheckedText)
{
    userFolder().createDirectory();
    const auto path = [] (const char* name) { return userFolder().getChildFile (name); };

    // A named pipe is not a regular file, so the reader must refuse it rather than open it.
    ASSERT_EQ (::mkfifo (path ("fifo.xml").getFullPathName().toRawUTF8(), 0600), 0);
    // The link points at a device, not a regular file, and the reader returns null for it.
    ASSERT_EQ (::symlink ("/dev/zero", path ("zero.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (path ("folder.xml").createDirectory());
    // The tags push the text past kMaxStateBytes, so the size bound alone refuses it.
    writeUserPreset ("big.xml", "<PARAMS>" + juce::String::repeatedString (" ", kMaxStateBytes) + "</PARAMS>");
    // The text is well-formed but 100000 elements deep; refusing it shows that nesting depth is
    // bounded.
    writeUserPreset ("deep.xml", juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000));
    writeUserPreset ("root.xml", "<PROPERTIES/>");
    writeUserPreset ("good.xml", presetText ("displayName=\"Good\""));
    {
        // The attribute value holds bytes that are not valid UTF-8, so the text check refuses the
        // file, though the markup is well-formed.
        const char bad[] = { '<', 'P', 'A', 'R', 'A', 'M', 'S', ' ', 'x', '=', '"', (char) 0xc0, (char) 0x80, '"', '/', '>' };
        path ("badtext.xml").replaceWithData (bad, sizeof (bad));
    }
    // A name that is not UTF-8 is skipped by the scan, not turned into text.
    const auto rawName = userFolder().getFullPathName().toStdString() + "/bad\xff.xml";
    // The file is made with a raw POSIX call because the name cannot be carried as a juce::String.
    const int fd = ::open (rawName.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (fd, 0);
    ::close (fd);

    EXPECT_EQ (ui::readUserPresetFile (path ("fifo.xml")), nullptr);
    EXPECT_EQ (ui::readUserPresetFile (path ("zero.xml")), nullptr);
    EXPECT_EQ (ui::readUserPresetFile (path ("folder.xml")), nullptr);
    EXPECT_EQ (ui::readUserPresetFile (path ("big.xml")), nullptr);
    EXPECT_EQ (ui::readUserPresetFile (path ("deep.xml")), nullptr);
    EXPECT_EQ (ui::readUserPresetFile (path ("badtext.xml")), nullptr);
    EXPECT_EQ (ui::readUserPresetFile (path ("missing.xml")), nullptr);
    EXPECT_NE (ui::readUserPresetFile (path ("root.xml")), nullptr); // read; the processor refuses the root
    EXPECT_NE (ui::readUserPresetFile (path ("good.xml")), nullptr);

    juce::StringArray listed;
    // The listing is by name only. The pipe, link and folder are still listed, while the file with
    // the raw name and the missing file are not.
    for (const auto& file : listUserPresetFiles (userFolder()))
        listed.add (file.getFileName());
    // Sorting fixes the order so the joined string can be compared.
    listed.sort (false);
    EXPECT_EQ (listed.joinIntoString (","), "badtext.xml,big.xml,deep.xml,fifo.xml,good.xml,root.xml,zero.xml");
}

TEST_F (PresetFiles, OversizedNamesAndTagListsAreReadWhole)
{
    std::string tagList; // a juce::String would be copied whole at each append
    // Even i appends ';' and odd i appends ','. Since i = 9999 is odd, the list ends in ',', which
    // leaves one trailing empty piece.
    for (int i = 0; i < 10000; ++i)
        tagList += "tag" + std::to_string (i) + (i % 2 == 0 ? ";" : ",");
    const juce::String tags (tagList);
    const auto longName = juce::String::repeatedString ("N", 10000);
    const auto file = writeUserPreset ("large.xml", presetText ("displayName=\"" + longName + "\" tags=\"" + tags + "\""));
    const auto xml = ui::readUserPresetFile (file);
    const auto entry = userPresetEntryFromXml (file, xml.get());
    // A name of 10000 characters comes back whole, so neither the reader nor the entry cuts it
    // short.
    EXPECT_EQ (entry.displayName, longName);
    EXPECT_EQ (entry.tags.size(), 10001u); // the trailing separator leaves an empty piece
    const auto digest = buildPresetDigest (&entry, xml.get());
    // The digest drops the empty piece and upper-cases the rest, so the last tag "tag9999" becomes
    // "TAG9999".
    EXPECT_EQ (digest.tags.size(), 10000u);
    EXPECT_EQ (digest.tags.back(), "TAG9999");
}

TEST_F (PresetFiles, DigestReadsTagsFlowRoutesMacrosAndMetadata)
{
    presets::Catalogue::Entry entry;
    entry.xml = "x.xml";
    // These tags become BASS and SUB. They are trimmed and upper-cased, " bass " merges with
    // "Bass" once case is ignored, and the empty tag is dropped.
    entry.tags = { "Bass", " bass ", "sub", "" };

    const auto param = [] (const juce::String& id, const juce::String& value) { return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>"; };
    juce::String body;
    body << param ("osc1Level", "-90") << param ("osc2Level", "-6") << param ("noiseLevel", "nan") << param ("filterEnabled", "0")
         << param ("filterCutoff", "1e400") << param ("drive", "0.2") << param ("reverbEnable", "1")
         // slot 1: source 5 with three targets (one below the depth floor); slot 2: source 17;
         // slot 3: more than five routes in all.
         << param ("mod1Source", "5") << param ("mod1Target1Dest", "11") << param ("mod1Target1Depth", "0.5")
         << param ("mod1Target2Dest", "34") << param ("mod1Target2Depth", "1e300") // no float: no depth
         << param ("mod1Target3Dest", "60") << param ("mod1Target3Depth", "-0.25")
         << param ("mod2Source", "17") << param ("mod2Target1Dest", "35") << param ("mod2Target1Depth", "1")
         << param ("mod3Source", "1") << param ("mod3Target1Dest", "42") << param ("mod3Target1Depth", "0.1")
         << param ("mod3Target2Dest", "1") << param ("mod3Target2Depth", "0.2") << param ("mod3Target3Dest", "2")
         << param ("mod3Target3Depth", "0.3")
         << "<MACROS><MACRO index=\"0\" name=\"grow\" dest=\"osc2DetuneHz\" depth=\"0.5\" value=\"1.2\"/>"
            "<MACRO index=\"1\" value=\"-0.5\" depth=\"inf\"/>"
            "<MACRO index=\"1099511627776\" name=\"far\" dest=\"legacyWidth\" depth=\"1e300\"/>" // outside int range: the running count (2)
            "<MACRO index=\"3\" name=\"first\" dest=\"drive\" depth=\"inf\"/><MACRO index=\"3\" name=\"second\" depth=\"-1.5\"/>"
            "<MACRO index=\"7\" name=\"ignored\"/></MACROS>"
         << "<author> Ana </author>";
    const auto xml = juce::parseXML (presetText ("created=\"2024-01-02\" pack=\"Pack A\"", body));
    ASSERT_NE (xml, nullptr);
    const auto d = buildPresetDigest (&entry, xml.get());

    EXPECT_EQ (d.tags, (std::vector<juce::String> { "BASS", "SUB" }));
    // Oscillator 1 at -90 is left out, the disabled filter is left out, and oscillator 2, drive
    // and reverb appear in signal order.
    EXPECT_EQ (d.flow, (std::vector<juce::String> { "OSC 2", "DRIVE", "FX" })); // "nan" and "1e400" fall back
    // Six targets carry a float depth, since 1e300 is refused, and the sixth, mod3Target3, falls
    // past the cap of five. Routes keep slot order and then target order.
    ASSERT_EQ (d.routes.size(), 5u);
    // Source 5 reads LFO1 and source 1 reads VEL, while the unknown source 17 falls back to "SRC
    // 17" and destination 60 to "DEST 60". Destination 11 shares its label with the macro
    // destination osc2DetuneHz.
    const std::pair<const char*, const char*> routes[] { { "LFO1", "OSC LINK \xc2\xb7 DETUNE HZ" }, { "LFO1", "DEST 60" },
                                                         { "SRC 17", "OSC 1 \xc2\xb7 A" }, { "VEL", "OSC 2 \xc2\xb7 R" },
                                                         { "VEL", "FILTER \xc2\xb7 CUTOFF" } };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (d.routes[i].sourceLabel, routes[i].first) << i;
        EXPECT_EQ (d.routes[i].destinationLabel, juce::String (juce::CharPointer_UTF8 (routes[i].second))) << i;
    }
    EXPECT_FLOAT_EQ (d.routes[1].depth, -0.25f);

    EXPECT_EQ (d.macros[0].name, "GROW");
    EXPECT_EQ (d.macros[0].destinationLabel, juce::String (juce::CharPointer_UTF8 ("OSC LINK \xc2\xb7 DETUNE HZ")));
    // The value 1.2 is clamped to 1.
    EXPECT_FLOAT_EQ (d.macros[0].value, 1.0f);
    EXPECT_TRUE (d.macros[0].assigned);
    EXPECT_EQ (d.macros[1].name, "MOTION");
    EXPECT_EQ (d.macros[1].destinationLabel, "UNASSIGNED");
    // The value -0.5 is clamped to 0, the depth inf becomes 0, and a macro with no name takes the
    // default MOTION.
    EXPECT_FLOAT_EQ (d.macros[1].value, 0.0f);
    EXPECT_FALSE (d.macros[1].assigned);
    EXPECT_FLOAT_EQ (d.macros[1].depth, 0.0f);
    // The index does not fit an int, so the macro takes the running count 2 as its slot.
    EXPECT_EQ (d.macros[2].name, "FAR");
    EXPECT_FLOAT_EQ (d.macros[2].depth, 0.0f); // 1e300 fits no float
    EXPECT_EQ (d.macros[2].destinationLabel, "LEGACY WIDTH"); // no destination of ours: its id in words
    // The second MACRO with index 3 replaces the first whole: the first one's drive destination
    // does not survive.
    EXPECT_EQ (d.macros[3].name, "SECOND"); // a repeated index overwrites
    EXPECT_EQ (d.macros[3].destinationLabel, "UNASSIGNED");
    EXPECT_FLOAT_EQ (d.macros[3].depth, -1.0f); // as the processor applies it
    // The author element's text is trimmed, and date and pack come from the created and pack
    // attributes.
    EXPECT_EQ (d.author, "Ana");
    EXPECT_EQ (d.date, "2024-01-02");
    EXPECT_EQ (d.pack, "Pack A");

    // A null document still gives a digest. The entry's tags are kept, UNAVAILABLE is added, flow
    // is empty, and the macros keep their default names.
    const auto unreadable = buildPresetDigest (&entry, nullptr);
    EXPECT_EQ (unreadable.tags, (std::vector<juce::String> { "BASS", "SUB", "UNAVAILABLE" }));
    EXPECT_TRUE (unreadable.flow.empty());
    EXPECT_EQ (unreadable.macros[2].name, "WEIGHT");
    EXPECT_EQ (unreadable.macros[3].name, "AIR");
}

// A table an older save left stale names one target while the file's parameters play another:
// the digest shows what the preset plays, the table only where the file has no such parameters.
TEST_F (PresetFiles, DigestShowsEachMacrosFirstTargetAsItsParametersHoldIt)
{
    presets::Catalogue::Entry entry;
    entry.xml = "x.xml";
    const auto param = [] (const juce::String& id, const juce::String& value) { return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>"; };
    juce::String body;
    // Parameter macroN maps to table index N-1, so macro1 pairs with the "bite" entry at index 0.
    body << param ("macro1Target1Dest", "21") << param ("macro1Target1Depth", "-0.1")   // plays osc 1 pw
         << param ("macro2Target1Dest", "0") << param ("macro2Target1Depth", "0.4")     // cleared
         << param ("macro3Target1Dest", "3") << param ("macro3Target1Depth", "9")       // amp, a depth past 1
         << "<MACROS><MACRO index=\"0\" name=\"bite\" dest=\"drive\" depth=\"0.35\"/>"
            "<MACRO index=\"1\" dest=\"oscDrift\" depth=\"0.4\"/><MACRO index=\"3\" dest=\"noiseLevel\" depth=\"0.55\"/></MACROS>";
    const auto xml = juce::parseXML (presetText ("", body));
    ASSERT_NE (xml, nullptr);
    const auto d = buildPresetDigest (&entry, xml.get());

    struct Expected { const char* name; juce::String label; float depth; bool assigned; };
    // Names still come from the table, or from the defaults when the table has none. The
    // parameters decide destination and depth: 0 clears the target but keeps its depth, and 9 is
    // clamped to 1. The noiseLevel id in the table reads as destination 20.
    const Expected expected[] { { "BITE", ui::matrix::destinationName (21), -0.1f, true },
                                { "MOTION", "UNASSIGNED", 0.4f, false },
                                { "WEIGHT", ui::matrix::destinationName (3), 1.0f, true },
                                { "AIR", ui::matrix::destinationName (20), 0.55f, true } }; // no parameters: the table
    for (size_t m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (m);
        EXPECT_EQ (d.macros[m].name, expected[m].name);
        EXPECT_EQ (d.macros[m].destinationLabel, expected[m].label);
        EXPECT_FLOAT_EQ (d.macros[m].depth, expected[m].depth);
        EXPECT_EQ (d.macros[m].assigned, expected[m].assigned);
    }
}

TEST_F (PresetFiles, UserPresetsSortNaturallyIgnoringCaseInEveryScript)
{
    // Digit runs compare by value, so 2 < 10 and 007 equals 7. Case folds beyond ASCII, so Ü
    // matches ü and the shorter "Über" comes first. Latin sorts before Greek, and the empty string
    // sorts first.
    const std::tuple<const char*, const char*, int> cases[] {
        { "item 2", "item 10", -1 }, { "Item 10", "item 9", 1 }, { "item 007", "item 7", 0 }, { "ABC", "abc", 0 },
        { "broken", "\xc3\x9c" "ber", -1 }, { "\xc3\x9c" "ber", "\xc3\xbc" "bers", -1 }, { "zeta", "\xce\xb1", -1 }, { "", "a", -1 },
    };
    for (const auto& [a, b, order] : cases)
    {
        // The bytes are read as UTF-8 so the accented and Greek cases hold real letters.
        const juce::String x { juce::CharPointer_UTF8 (a) }, y { juce::CharPointer_UTF8 (b) };
        EXPECT_EQ (compareNaturalIgnoringCase (x, y), order) << a << " / " << b;
        // Swapping the arguments must negate the result, which pins the return to exactly -1, 0 or
        // 1.
        EXPECT_EQ (compareNaturalIgnoringCase (y, x), -order) << a << " / " << b;
    }
}
} // namespace
} // namespace selvane::test
