// The factory preset catalogue: manifests of every shape, and the manifest that ships.
#include "presets/Catalogue.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
using selvane::presets::Catalogue;

// Collects log lines while it lives.
class LogCapture final : public juce::Logger
{
public:
    // Installs itself as JUCE's current logger for its lifetime and removes itself in the
    // destructor. Only one capture can be active at a time, since installing replaces the previous
    // logger.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    // Lines are kept in the order they were logged, so comparing with an expected list also checks
    // the order.
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

// Resources held in memory, by resource name.
struct FakeResources
{
    // The tests store a manifest entry's file "p.xml" under the resource name "p_xml".
    std::map<std::string, std::string> files;

    selvane::presets::ResourceLookup lookup() const
    {
        // The lambda captures this, so the FakeResources must outlive the returned lookup and any
        // Catalogue still calling it.
        return [this] (const char* name, int& size) -> const char* {
            // Zero is written before the search, so a miss reports both a null pointer and a zero
            // size.
            size = 0;
            // A null name is looked up under the empty key, which no test stores, so it misses.
            const auto it = files.find (name != nullptr ? name : "");
            if (it == files.end())
                return nullptr;
            // The pointer points into the map's string and stays valid only while that entry is
            // unchanged.
            size = (int) it->second.size();
            return it->second.data();
        };
    }
};

// The catalogue's log lines join their parts with this character. It is built from UTF-8 so the
// comparison sees the same juce::String text.
const juce::String emDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

TEST (PresetCatalogue, ManifestEdgeCasesGiveTheseCategoriesEntriesAndLogLines)
{
    struct Case
    {
        const char* what;
        const char* manifest; // null: no manifest resource
        std::vector<std::pair<juce::String, int>> categories; // id, entries
        std::vector<juce::String> log;
    };
    // The cases show the following. A zero-length manifest counts as not embedded. The root name
    // matches regardless of case, but an attribute spelled "XML" is not read as xml, so that entry
    // is kept and marked unavailable. An entry or category missing a name or id is logged but
    // kept. Unknown elements such as <other/> pass silently. displayCount does not limit the
    // entries read.
    const std::vector<Case> cases {
        { "no manifest", nullptr, {}, { "preset manifest: manifest_xml not embedded in BinaryData" } },
        { "empty manifest", "", {}, { "preset manifest: manifest_xml not embedded in BinaryData" } },
        { "not XML", "<<<not xml", {}, { "preset manifest: failed to parse embedded manifest_xml" } },
        { "wrong root", "<catalogue><category id=\"a\" name=\"A\"/></catalogue>", {},
          { "preset manifest: root element is 'catalogue', expected 'presetManifest'" } },
        { "root in capitals, attribute in capitals",
          "<PRESETMANIFEST><category id=\"a\" name=\"A\"><preset XML=\"a.xml\" displayName=\"a\"/></category></PRESETMANIFEST>",
          { { "a", 1 } },
          { "preset manifest: entry 'a' missing xml attribute",
            "preset manifest: referenced xml '' not available " + emDash + " entry 'a' marked unavailable" } },
        { "category without id or name",
          "<presetManifest><category><preset xml=\"p.xml\" displayName=\"p\"/></category><other/></presetManifest>",
          { { "", 1 } },
          { "preset manifest: category missing id", "preset manifest: category '' missing name" } },
        { "entry without display name",
          "<presetManifest><category id=\"c\" name=\"C\"><preset xml=\"p.xml\"/></category></presetManifest>",
          { { "c", 1 } }, { "preset manifest: entry with xml='p.xml' missing displayName attribute" } },
        { "missing preset file",
          "<presetManifest><category id=\"c\" name=\"C\" displayCount=\"2\"><preset xml=\"p.xml\" displayName=\"p\"/>"
          "<preset xml=\"gone.xml\" displayName=\"gone\"/></category></presetManifest>",
          { { "c", 2 } }, { "preset manifest: referenced xml 'gone.xml' not available " + emDash + " entry 'gone' marked unavailable" } },
        { "three signature pairs",
          "<presetManifest><category id=\"c\" name=\"C\"><preset xml=\"p.xml\" displayName=\"p\"><signature>"
          "<pair label=\"a\" value=\"1\"/><pair label=\"b\" value=\"2\"/><pair label=\"c\" value=\"3\"/>"
          "</signature></preset></category></presetManifest>",
          { { "c", 1 } }, { "preset manifest: 'p' has 3 signature pairs (expected 0 or 6)" } },
    };

    FakeResources resources;
    // Only p.xml is available, in every case.
    resources.files["p_xml"] = "<PARAMS/>";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case works on a copy, so one case's manifest never reaches the next. The lookup
        // captures the copy.
        auto files = resources;
        if (c.manifest != nullptr)
            files.files["manifest_xml"] = c.manifest;

        // Created before the Catalogue, so the construction's log lines are caught. It is removed
        // at the end of each iteration.
        LogCapture log;
        const Catalogue catalogue (files.lookup());
        // Asserted first, so the loop below never indexes past the categories that were read.
        ASSERT_EQ (catalogue.categories().size(), c.categories.size());
        int total = 0;
        for (size_t i = 0; i < c.categories.size(); ++i)
        {
            EXPECT_EQ (catalogue.categories()[i].id, c.categories[i].first);
            EXPECT_EQ ((int) catalogue.categories()[i].entries.size(), c.categories[i].second);
            total += c.categories[i].second;
        }
        // size and flatten both count every entry across categories, including unavailable ones.
        EXPECT_EQ (catalogue.size(), total);
        EXPECT_EQ ((int) catalogue.flatten().size(), total);
        EXPECT_EQ (log.lines, juce::StringArray (c.log.data(), (int) c.log.size()));
    }
}

TEST (PresetCatalogue, EntriesReadTagsTextsSignatureAndPreview)
{
    FakeResources files;
    files.files["p_xml"] = "<PARAMS/>";
    // The tags attribute is split on ';' and ','. Parts are trimmed and empty ones dropped, and a
    // repeat differing only in case keeps its first spelling. The <tags> names or texts are then
    // appended with the same check, which is why "BASS" is not added again. For r, only the text
    // "u" counts and the child element is skipped.
    files.files["manifest_xml"] = R"(<presetManifest version="1">
      <category id="c" name="C" displayCount="7">
        <preset xml="p.xml" displayName="p" flagship="true" tags="Bass; bass, reese ,, Reese">
          <description>
             deep and wide   </description>
          <tryThis><action> one </action><action>   </action><action>two</action></tryThis>
          <tags><tag name="a"/><tag>b</tag><tag name="BASS"/></tags>
          <preview src="p_preview_png"/>
        </preset>
        <preset xml="q.xml" displayName="q" flagship="no"><tags>x, y;x</tags></preset>
        <preset xml="r.xml" displayName="r"><tags>u<other/></tags></preset>
      </category></presetManifest>)";

    LogCapture log;
    const Catalogue catalogue (files.lookup());
    // Three entries are read even though displayCount says 7.
    ASSERT_EQ (catalogue.size(), 3);
    const auto& c = catalogue.categories()[0];
    EXPECT_EQ (c.name, "C");
    EXPECT_EQ (c.displayCount, 7);

    const auto& p = c.entries[0];
    EXPECT_TRUE (p.flagship);
    EXPECT_TRUE (p.available);
    EXPECT_EQ (p.description, "deep and wide");
    EXPECT_EQ (p.tryThis, (std::vector<juce::String> { "one", "two" }));
    EXPECT_EQ (p.tags, (std::vector<juce::String> { "Bass", "reese", "a", "b" }));
    EXPECT_EQ (p.preview, "p_preview_png");
    // With no <signature> element, the signature is empty.
    EXPECT_TRUE (p.signature.empty());

    EXPECT_FALSE (c.entries[1].flagship);
    EXPECT_EQ (c.entries[1].tags, (std::vector<juce::String> { "x", "y" }));
    EXPECT_EQ (c.entries[2].tags, (std::vector<juce::String> { "u" }));
    EXPECT_FALSE (c.entries[1].available);
    // q.xml and r.xml have no resources, so they give the two lines.
    EXPECT_EQ (log.lines.size(), 2) << "one line per missing file";
}

TEST (PresetCatalogue, ADisplayCountThatIsNoWholeNumberReadsAsZero)
{
    struct Case { const char* text; int count; };
    // Only a whole number that fits an int after trimming is taken. A fraction, an overflowing
    // value, an exponent or text all give 0.
    for (const auto& c : { Case { "7", 7 }, Case { " 12 ", 12 }, Case { "2.5", 0 }, Case { "99999999999", 0 },
                           Case { "1e99999999999", 0 }, Case { "many", 0 } })
    {
        FakeResources files;
        files.files["manifest_xml"] = std::string ("<presetManifest><category id=\"c\" name=\"C\" displayCount=\"") + c.text
                                      + "\"/></presetManifest>";
        LogCapture log;
        const Catalogue catalogue (files.lookup());
        // A category with no entries is still listed.
        ASSERT_EQ (catalogue.categories().size(), 1u) << c.text;
        EXPECT_EQ (catalogue.categories()[0].displayCount, c.count) << c.text;
    }
}

TEST (PresetCatalogue, FindByXmlIsExactAndTakesTheFirst)
{
    FakeResources files;
    files.files["manifest_xml"] = "<presetManifest><category id=\"a\" name=\"A\"><preset xml=\"p.xml\" displayName=\"first\"/>"
                                  "</category><category id=\"b\" name=\"B\"><preset xml=\"p.xml\" displayName=\"second\"/>"
                                  "</category></presetManifest>";
    LogCapture log;
    const Catalogue catalogue (files.lookup());
    // Categories are searched in order, so the entry in "a" wins over the same file in "b". The
    // match is case-sensitive, and the empty name finds nothing.
    ASSERT_NE (catalogue.findByXml ("p.xml"), nullptr);
    EXPECT_EQ (catalogue.findByXml ("p.xml")->displayName, "first");
    EXPECT_EQ (catalogue.findByXml ("P.XML"), nullptr);
    EXPECT_EQ (catalogue.findByXml (""), nullptr);
}

//==============================================================================
TEST (PresetCatalogue, TheShippedManifestListsTwelveCategoriesOf128Presets)
{
    struct Expected
    {
        const char* id;
        const char* name;
        int count;
        const char* first;
        // A null last means the last entry's file is not checked here. For bass-reese, 624 checks
        // its display name instead.
        const char* last;
    };
    const Expected expected[] {
        { "init", "INIT", 6, "init_clean.xml", "init_performance_canvas.xml" },
        { "bass-reese", "BASS \xc2\xb7 REESE", 8, "reese_classic.xml", nullptr },
        { "bass-sub", "BASS \xc2\xb7 SUB", 8, "dub_glacier.xml", "ambient_pressure_sub.xml" },
        { "bass-mid", "BASS \xc2\xb7 MID", 9, "rave_supersaw.xml", "idm_square_elastic.xml" },
        { "bass-motion", "BASS \xc2\xb7 MOTION", 9, "wobble_lfo.xml", "industrial_piston.xml" },
        { "bass-resonant", "BASS \xc2\xb7 RESONANT", 7, "acid_diode_squelch.xml", "resonant_broken_speaker.xml" },
        { "leads", "LEADS", 16, "widescreen_lead.xml", "acid_reed_runner.xml" },
        { "plucks", "PLUCKS", 14, "tine_ep.xml", "dub_stab_key.xml" },
        { "textures", "TEXTURES \xc2\xb7 PADS", 18, "pwm_sequencer.xml", "idm_micro_cloud.xml" },
        { "percussion", "PERCUSSION", 8, "snare_pd.xml", "dub_echo_tick.xml" },
        { "fx", "FX", 12, "riser_tension.xml", "circuit_bent_alarm.xml" },
        { "performance", "PERFORMANCE", 13, "acid_seq_303.xml", "industrial_gate_ritual.xml" },
    };

    LogCapture log;
    // With no lookup given, the catalogue reads the embedded resources.
    const Catalogue catalogue;
    ASSERT_EQ (catalogue.categories().size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        const auto& c = catalogue.categories()[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (c.id, e.id);
        // The expected names are UTF-8 bytes and are converted before comparing.
        EXPECT_EQ (c.name, juce::String (juce::CharPointer_UTF8 (e.name)));
        EXPECT_EQ (c.displayCount, e.count);
        // Asserted so that front and back below never read an empty list.
        ASSERT_EQ ((int) c.entries.size(), e.count);
        EXPECT_EQ (c.entries.front().xml, e.first);
        if (e.last != nullptr)
        {
            EXPECT_EQ (c.entries.back().xml, e.last);
        }
    }

    const auto all = catalogue.flatten();
    // The counts sum to 128: 6+8+8+9+9+7+16+14+18+8+12+13.
    ASSERT_EQ (all.size(), 128u);
    // flatten keeps category order and then entry order. So its ends are the first entry of "init"
    // and the last entry of "performance".
    EXPECT_EQ (all.front()->xml, "init_clean.xml");
    EXPECT_EQ (all.back()->xml, "industrial_gate_ritual.xml");

    int flagships = 0, withTryThis = 0, available = 0;
    std::set<juce::String> files;
    for (const auto* entry : all)
    {
        SCOPED_TRACE (entry->xml);
        flagships += entry->flagship ? 1 : 0;
        if (! entry->tryThis.empty())
        {
            ++withTryThis;
            // tryThis is either empty or holds exactly two actions.
            EXPECT_EQ (entry->tryThis.size(), 2u);
        }
        EXPECT_TRUE (entry->xml.endsWith (".xml"));
        EXPECT_TRUE (entry->displayName.isNotEmpty());
        EXPECT_TRUE (entry->description.isNotEmpty());
        EXPECT_FALSE (entry->tags.empty());
        EXPECT_TRUE (entry->signature.empty());
        files.insert (entry->xml);
        // An entry is available exactly when its file is embedded.
        EXPECT_EQ (entry->available, selvane::presets::loadFactoryPresetXml (entry->xml) != nullptr);
        available += entry->available ? 1 : 0;
    }
    EXPECT_EQ (flagships, 15);
    EXPECT_EQ (withTryThis, 9);
    // 128 distinct names, so no file is listed twice.
    EXPECT_EQ (files.size(), 128u);
    // Each unavailable entry logs one line. For example, 120 available entries would give 8 lines.
    EXPECT_EQ (log.lines.size(), 128 - available) << "one line per preset file still to come";

    // The first entry, as the browser shows it.
    const auto* init = catalogue.findByXml ("init_clean.xml");
    // findByXml returns a pointer to the same entry flatten lists, not to a copy.
    ASSERT_EQ (init, all.front());
    EXPECT_EQ (init->displayName, "init clean");
    EXPECT_FALSE (init->flagship);
    EXPECT_EQ (init->tags, (std::vector<juce::String> { "init", "clean", "neutral" }));
    EXPECT_EQ (init->description, juce::String (juce::CharPointer_UTF8 ("single saw, open filter, fast amp \xc2\xb7 neutral starting point")));
    EXPECT_EQ (init->tryThis, (std::vector<juce::String> {
                                  "Raise Shape until the saw starts to bite, then pull the filter down to place it.",
                                  "Add a little drive after the filter if the bass needs more midrange weight." }));
    EXPECT_TRUE (init->available);
    EXPECT_EQ (catalogue.findByXml ("INIT_CLEAN.XML"), nullptr);

    // Display names the table gives where they differ from the file name.
    const std::pair<const char*, const char*> names[] {
        { "reese_classic.xml", "warm twin drift" }, { "hoover_classic.xml", "stacked siren low" },
        { "acid_shadow_slide.xml", "303 shadow slide" }, { "acid_seq_303.xml", "acid sequence 303" },
        { "wind_atmos.xml", "wind atmosphere" }, { "dub_glacier.xml", "dub glacier" },
    };
    for (const auto& [file, name] : names)
        EXPECT_EQ (catalogue.findByXml (file)->displayName, name) << file;
    // Index 1 is bass-reese, whose last file is not listed in the table above.
    EXPECT_EQ (catalogue.categories()[1].entries.back().displayName, "concrete mouth");
}

TEST (PresetCatalogue, FactoryPresetFilesLoadByFileName)
{
    // Returns the parsed document for an embedded factory file, or null.
    auto init = selvane::presets::loadFactoryPresetXml ("init_clean.xml");
    ASSERT_NE (init, nullptr);
    EXPECT_EQ (init->getTagName(), "PARAMS");
    EXPECT_FALSE (init->hasAttribute ("selvaneStateVersion")) << "factory files are written as version 0";
    EXPECT_NE (init->getChildByName ("MACROS"), nullptr);

    EXPECT_EQ (selvane::presets::loadFactoryPresetXml (""), nullptr);
    EXPECT_EQ (selvane::presets::loadFactoryPresetXml ("nope.xml"), nullptr);

    // With a given lookup, the file "bad.xml" is read from the resource "bad_xml". Unparsable or
    // empty data gives null, not a partial element.
    FakeResources broken;
    broken.files["bad_xml"] = "<PARAMS><unclosed>";
    broken.files["empty_xml"] = "";
    EXPECT_EQ (selvane::presets::loadFactoryPresetXml ("bad.xml", broken.lookup()), nullptr);
    EXPECT_EQ (selvane::presets::loadFactoryPresetXml ("empty.xml", broken.lookup()), nullptr);
}
} // namespace
