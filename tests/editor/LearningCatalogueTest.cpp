// The learning catalogue read through a resource source of the test's own, and the shipped
// document's structure; the help panel's layout, buttons and the fit of every shipped text.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/learning/HelpPanel.h"
#include "ui/learning/LearningCatalogue.h"

#include <gtest/gtest.h>

namespace selvane::test
{
namespace
{
using learning::Catalogue;

// A resource source that holds only "learning_xml" with these bytes.
presets::ResourceLookup documentLookup (std::string bytes)
{
    // The bytes live in a shared_ptr captured by value, so every copy of the returned lookup keeps
    // them alive and the pointer it hands out stays valid after documentLookup returns.
    auto held = std::make_shared<std::string> (std::move (bytes));
    // Any name but "learning_xml" answers size 0 and a null pointer. An empty document still
    // answers with size 0, and the "Empty" case expects the catalogue to log "not embedded" for
    // it.
    return [held] (const char* name, int& size) -> const char* {
        if (juce::String (name) != "learning_xml")
            return size = 0, nullptr;
        size = (int) held->size();
        return held->data();
    };
}

// One document and what the catalogue should hold after reading it: a record count per kind and at
// most one log line.
struct ReadCase
{
    // Becomes the gtest parameter name through the lambda at the end of INSTANTIATE_TEST_SUITE_P,
    // so each case's name must be unique and usable as a test name.
    const char* name;
    std::string document;
    // Expected sizes of pages(), topics() and tutorials() after reading; 0 for every count where
    // the document is refused.
    int pages, topics, tutorials;
    const char* logLine; // expected in the log; empty: nothing logged
    // A large document is built when its test runs, not with the table: every process of the suite
    // builds every case's parameters, whichever test it runs.
    std::string (*build)() = nullptr;
};

// Parameterised fixture with no state of its own; each case builds its own Catalogue inside the
// test body.
class CatalogueReading : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (CatalogueReading, DocumentGivesRecordsOrOneLogLine)
{
    // LogCatcher is created before the Catalogue, so anything the catalogue logs while reading is
    // in log.lines when the checks run.
    const auto& c = GetParam();
    LogCatcher log;
    // build, when set, replaces the document field; the large cases leave document empty and
    // generate their text here.
    const Catalogue catalogue (documentLookup (c.build != nullptr ? c.build() : c.document));
    EXPECT_EQ ((int) catalogue.pages().size(), c.pages);
    EXPECT_EQ ((int) catalogue.topics().size(), c.topics);
    EXPECT_EQ ((int) catalogue.tutorials().size(), c.tutorials);
    // An empty logLine means a silent read: no line at all may be logged. Otherwise log.count of
    // that exact text must be 1, so a message repeated or paired with another line fails.
    if (juce::String (c.logLine).isEmpty())
    {
        EXPECT_EQ (log.lines.size(), 0) << log.lines.joinIntoString ("\n");
    }
    else
    {
        EXPECT_EQ (log.count (c.logLine), 1) << log.lines.joinIntoString ("\n");
    }
}

// Builds a catalogue document of count pages with ids "p0", "p1", … and a summary of textBytes
// 'a's each. For example, manyPages (2, 3) gives "<learning><pages><page
// id="p0"><summary>aaa</summary></page><page
// id="p1"><summary>aaa</summary></page></pages></learning>".
std::string manyPages (int count, size_t textBytes)
{
    std::string doc = "<learning><pages>";
    const std::string text (textBytes, 'a');
    for (int i = 0; i < count; ++i)
        doc += "<page id=\"p" + std::to_string (i) + "\"><summary>" + text + "</summary></page>";
    return doc + "</pages></learning>";
}

// The cases show the reader's rules. A parse failure or a wrong root gives no records and one
// line. Element names match without case. Only the first pages section is read. Records whose id
// is missing or blank are dropped. TenThousandPages builds 10000 pages of 8 bytes, and
// MegabyteText one summary of 1 << 20 = 1048576 bytes.
INSTANTIATE_TEST_SUITE_P (
    Learning, CatalogueReading,
    ::testing::Values (
        ReadCase { "Empty", "", 0, 0, 0, "learning catalogue: learning_xml not embedded in BinaryData" },
        ReadCase { "NotXml", "<learning><pages>", 0, 0, 0, "learning catalogue: failed to parse embedded learning_xml" },
        ReadCase { "NotUtf8", "<learning><pages><page id=\"a\"><summary>\xff\xfe</summary></page></pages></learning>", 0, 0, 0,
                   "learning catalogue: failed to parse embedded learning_xml" },
        ReadCase { "DocumentType", "<!DOCTYPE learning [<!ENTITY a \"b\">]><learning/>", 0, 0, 0,
                   "learning catalogue: failed to parse embedded learning_xml" },
        ReadCase { "RootHelp", "<help><pages><page id=\"a\"/></pages></help>", 0, 0, 0,
                   "learning catalogue: root element is 'help', expected 'learning'" },
        ReadCase { "RootCaseIgnored", "<Learning><PAGES><Page id=\"a\"/></PAGES><topics><topic id=\"t\"/></topics></Learning>", 1, 1, 0, "" },
        ReadCase { "FirstPagesOnly", "<learning><pages><page id=\"a\"/></pages><pages><page id=\"b\"/></pages></learning>", 1, 0, 0, "" },
        ReadCase { "RecordsWithoutIdDropped",
                   "<learning><pages><page id=\"  \"/><page/></pages><topics><topic title=\"x\"/></topics>"
                   "<tutorials><tutorial id=\"\"/><tutorial id=\"t\"/></tutorials></learning>",
                   0, 0, 1, "" },
        ReadCase { "TenThousandPages", {}, 10000, 0, 0, "", [] { return manyPages (10000, 8); } },
        ReadCase { "MegabyteText", {}, 1, 0, 0, "", [] { return manyPages (1, 1 << 20); } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Reads a page whose attributes and texts carry extra spaces, plus one tutorial. The checks show
// what trimming, dropping and lookup do to each field.
TEST (Learning, IdsAreTrimmedAndLookedUpExactly)
{
    const Catalogue catalogue (documentLookup (
        "<learning><pages><page id=\" sound \" title=\" Sound \" tutorial=\"missing\">"
        "<summary>  Two\n lines  </summary><summary>second</summary>"
        "<tryThis><action>  </action><action> One </action><action>Two</action></tryThis>"
        "<related><topic id=\"a\">Label</topic><topic id=\"b\" title=\"Bee\">ignored</topic><topic>no id</topic></related>"
        "</page></pages>"
        "<tutorials><tutorial id=\"t\" title=\"T\"><steps><step>First</step><step> </step><step>Second</step></steps></tutorial></tutorials>"
        "</learning>"));
    // The stored id is " sound " trimmed to "sound". findPage compares exactly, so a different
    // case or the untrimmed id finds nothing.
    ASSERT_NE (catalogue.findPage ("sound"), nullptr);
    EXPECT_EQ (catalogue.findPage ("Sound"), nullptr);
    EXPECT_EQ (catalogue.findPage (" sound "), nullptr);
    const auto& page = *catalogue.findPage ("sound");
    EXPECT_EQ (page.title, "Sound");
    // Only the first of two summary elements is kept. Trimming removes the outer spaces only, so
    // the inner newline and space stay.
    EXPECT_EQ (page.summary, "Two\n lines") << "the first summary, trimmed";
    EXPECT_EQ (page.tryThis, (std::vector<juce::String> { "One", "Two" })) << "a blank action adds nothing";
    // The related topic without an id is dropped. The first keeps its element text as title, and
    // the second keeps its title attribute over its text.
    ASSERT_EQ (page.related.size(), 2u);
    EXPECT_EQ (page.related[0].title, "Label") << "an untitled topic takes its text";
    EXPECT_EQ (page.related[1].title, "Bee");
    EXPECT_EQ (page.tutorial, "missing") << "kept, though no tutorial has it";
    EXPECT_EQ (catalogue.findTutorial ("missing"), nullptr);
    ASSERT_NE (catalogue.findTutorial ("t"), nullptr);
    // The blank step " " is dropped as blank actions are, leaving two steps in document order.
    EXPECT_EQ (catalogue.findTutorial ("t")->steps, (std::vector<juce::String> { "First", "Second" }));
}

// The shipped document, as one table.
TEST (Learning, ShippedDocumentHasItsPagesTopicsAndTutorials)
{
    // The default Catalogue reads the shipped document, which must load without a single log line.
    LogCatcher log;
    const Catalogue catalogue;
    EXPECT_EQ (log.lines.size(), 0) << log.lines.joinIntoString ("\n");

    // One expected page: its related topics are (id, title) pairs in order, and an empty tutorial
    // means the page names none.
    struct PageRow
    {
        const char* id;
        const char* title;
        const char* tutorial;
        std::vector<std::pair<juce::String, juce::String>> related;
    };
    const std::vector<PageRow> pages {
        { "sound", "Sound", "modulate-filter-cutoff", { { "phase-distortion", "Phase distortion" }, { "shape-dcw", "Shape and DCW" } } },
        { "macros", "Perform", "", { { "macros", "Macros" }, { "modulation", "Modulation" } } },
        { "pattern", "Pattern", "", { { "performance", "Performance" } } },
        { "fx", "Effects", "", { { "preset-tweaking", "Tweaking presets" } } },
        { "matrix", "Matrix", "modulate-filter-cutoff", { { "modulation", "Modulation" }, { "shape-dcw", "Shape and DCW" } } },
    };
    // Compared by index, so the shipped pages must also keep this order: sound, macros, pattern,
    // fx, matrix.
    ASSERT_EQ (catalogue.pages().size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
    {
        const auto& p = catalogue.pages()[i];
        SCOPED_TRACE (p.id);
        EXPECT_EQ (p.id, pages[i].id);
        EXPECT_EQ (p.title, pages[i].title);
        EXPECT_EQ (p.tutorial, pages[i].tutorial);
        // Every shipped page has exactly two try-this actions; the help panel layout test relies
        // on two items per page.
        EXPECT_EQ (p.tryThis.size(), 2u);
        EXPECT_TRUE (p.summary.isNotEmpty());
        ASSERT_EQ (p.related.size(), pages[i].related.size());
        for (size_t r = 0; r < p.related.size(); ++r)
        {
            EXPECT_EQ (p.related[r].id, pages[i].related[r].first);
            EXPECT_EQ (p.related[r].title, pages[i].related[r].second);
        }
    }

    const std::vector<std::pair<juce::String, juce::String>> topics {
        { "phase-distortion", "Phase distortion" }, { "shape-dcw", "Shape and DCW" }, { "modulation", "Modulation" },
        { "macros", "Macros" }, { "performance", "Performance" }, { "preset-tweaking", "Tweaking presets" },
    };
    ASSERT_EQ (catalogue.topics().size(), topics.size());
    for (size_t i = 0; i < topics.size(); ++i)
    {
        EXPECT_EQ (catalogue.topics()[i].id, topics[i].first);
        EXPECT_EQ (catalogue.topics()[i].title, topics[i].second);
        EXPECT_TRUE (catalogue.topics()[i].body.isNotEmpty());
    }

    // Tutorials are in document order: index 0 is the preset tutorial and index 1 is the one the
    // sound and matrix pages refer to.
    ASSERT_EQ (catalogue.tutorials().size(), 2u);
    const auto& yours = catalogue.tutorials()[0];
    EXPECT_EQ (yours.id, "make-this-preset-yours");
    EXPECT_EQ (yours.title, "Make This Preset Yours");
    EXPECT_EQ (yours.steps.size(), 5u);
    const auto& cutoff = catalogue.tutorials()[1];
    EXPECT_EQ (cutoff.id, "modulate-filter-cutoff");
    EXPECT_EQ (cutoff.title, "Create a modulation route");
    EXPECT_EQ (cutoff.summary, "Connect LFO 1 to Filter Cutoff so the sound moves on its own.");
    EXPECT_EQ (cutoff.steps, (std::vector<juce::String> { "Start with LFO 1.", "Drag LFO 1 onto Filter Cutoff." }));
}

// Every written text fits its place in the help panel at the panel's width, measured as the
// panel measures, and reads as the rest of the product does.
TEST (Learning, ShippedTextsFitTheHelpPanel)
{
    using ui::widgets::HelpPanel;
    // Width 420 − 48 = 372 is the panel width minus its two 24 px margins, the same width as the
    // content rectangle in the layout test.
    const Catalogue catalogue;
    const int width = 420 - 48;
    const auto font = HelpPanel::bodyFont();
    // Measures one line as the height of "Ag" at width w. The whole text, measured with a 100-line
    // cap, must fit lines × line + 1 px. With a 20 px line, a four-line budget allows 81 px. A
    // zero line height fails the check instead of passing everything.
    const auto fits = [&font] (const juce::String& text, int w, int lines) {
        // The whole text, uncapped, against that many laid-out lines.
        const int line = HelpPanel::measureTextHeight ("Ag", w, font, 1);
        return line > 0 && HelpPanel::measureTextHeight (text, w, font, 100) <= lines * line + 1;
    };
    // Each text must begin with an upper-case letter or a digit, end with a full stop and not
    // contain "color" in any case.
    const auto wellWritten = [] (const juce::String& text) {
        SCOPED_TRACE (text);
        EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (text[0]) || juce::CharacterFunctions::isDigit (text[0]));
        EXPECT_TRUE (text.endsWithChar ('.'));
        EXPECT_FALSE (text.containsIgnoreCase ("color")) << "British spelling";
    };
    for (const auto& page : catalogue.pages())
    {
        EXPECT_TRUE (fits (page.summary, width, 4)) << page.summary;
        wellWritten (page.summary);
        for (const auto& action : page.tryThis)
        {
            // Actions are measured 38 px narrower than the panel (334 px) and get three lines
            // each.
            EXPECT_TRUE (fits (action, width - 38, 3)) << action;
            wellWritten (action);
        }
    }
    for (const auto& tutorial : catalogue.tutorials())
    {
        // A tutorial summary gets only two lines at full width. Steps and topic bodies are checked
        // for wording alone, not for fit.
        EXPECT_TRUE (fits (tutorial.summary, width, 2)) << tutorial.summary;
        wellWritten (tutorial.summary);
        for (const auto& step : tutorial.steps)
            wellWritten (step);
    }
    for (const auto& topic : catalogue.topics())
        wellWritten (topic.body);
}

//==============================================================================
class HelpPanelCase : public ::testing::Test
{
protected:
    // Declared before panel, so it is built first and destroyed last; the panel is handed this
    // catalogue when it is constructed.
    Catalogue catalogue;
    ui::widgets::HelpPanel panel { catalogue };

    // At 420 × 708, the 24 px margins leave a content area of 372 × 660 at (24, 24), as the layout
    // test expects.
    void SetUp() override { panel.setBounds (0, 0, 420, 708); }
};

TEST_F (HelpPanelCase, LaysOutEachShippedPageInsideTheContentWithoutOverlaps)
{
    // Page indices 0..4 are the five shipped pages. Only 0 (sound) and 4 (matrix) name a tutorial,
    // so only they get the guided block.
    for (int page = 0; page < 5; ++page)
    {
        SCOPED_TRACE (page);
        panel.setPage (page);
        const auto l = panel.computeLayout();
        EXPECT_EQ (l.content, juce::Rectangle<int> (24, 24, 372, 660));
        // The 44 px close button sits at the content's top right: 352 + 44 = 396 = 24 + 372. The
        // overline and title stop at 336, 16 px before it.
        EXPECT_EQ (l.close, juce::Rectangle<int> (352, 24, 44, 44));
        EXPECT_EQ (l.overline, juce::Rectangle<int> (24, 24, 312, 22));
        EXPECT_EQ (l.title, juce::Rectangle<int> (24, 50, 312, 38));
        EXPECT_EQ (l.summary.getY(), 96);
        EXPECT_EQ (l.tryThisCount, 2);
        // Boxes in top-to-bottom order. Each must be non-empty, lie inside the content and start
        // at or below the previous box's bottom, so none overlap.
        std::vector<juce::Rectangle<int>> stacked { l.summary, l.tryThisHeading, l.tryThisItems[0], l.tryThisItems[1] };
        const bool guided = page == 0 || page == 4;
        // The guide button's layout box is empty on unguided pages, and the component is hidden
        // there too.
        EXPECT_EQ (l.guideButton.isEmpty(), ! guided);
        EXPECT_EQ (panel.getGuideButton().isVisible(), guided);
        if (guided)
            for (auto r : { l.guidedHeading, l.tutorialTitle, l.tutorialSummary, l.guideButton })
                stacked.push_back (r);
        stacked.push_back (l.relatedHeading);
        stacked.push_back (l.relatedText);
        for (size_t i = 0; i < stacked.size(); ++i)
        {
            EXPECT_FALSE (stacked[i].isEmpty()) << i;
            EXPECT_TRUE (l.content.contains (stacked[i])) << i;
            if (i > 0)
            {
                EXPECT_GE (stacked[i].getY(), stacked[i - 1].getBottom()) << i;
            }
        }
    }
}

// Widths of 48 or less leave nothing between the two 24 px margins, and a height of 48 leaves no
// height. For every such size, no text box may be laid out.
TEST_F (HelpPanelCase, NarrowOrLowPanelsLayOutNoText)
{
    for (auto size : { juce::Point<int> (48, 708), juce::Point<int> (30, 708), juce::Point<int> (420, 48), juce::Point<int> (0, 0) })
    {
        panel.setSize (size.x, size.y);
        const auto l = panel.computeLayout();
        for (auto r : { l.overline, l.title, l.summary, l.tryThisHeading, l.tryThisItems[0], l.guidedHeading, l.tutorialSummary,
                        l.guideButton, l.relatedText })
            EXPECT_TRUE (r.isEmpty()) << size.toString();
    }
}

// Clicks the guide button on each of the five pages. Only the two guided pages report a tutorial,
// and the test expects exactly two calls.
TEST_F (HelpPanelCase, GuideMePassesThePageTutorialOnSoundAndMatrixOnly)
{
    juce::StringArray started;
    panel.onStartTutorial = [&started] (const juce::String& id) { started.add (id); };
    for (int page = 0; page < 5; ++page)
    {
        panel.setPage (page);
        panel.getGuideButton().triggerClick();
        // Button::triggerClick delivers the click through the message queue, so messages are
        // pumped before moving to the next page.
        vimbrel::test::pumpMessages();
    }
    EXPECT_EQ (started.joinIntoString ("|"), "modulate-filter-cutoff|modulate-filter-cutoff");
}

TEST_F (HelpPanelCase, TitlesComeFromThePageAndContentFromItsCatalogueId)
{
    panel.setPage (1);
    EXPECT_EQ (panel.getTitle(), "Perform Help");
    const auto* page = catalogue.findPage (ui::widgets::HelpPanel::pageId (1));
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->id, "macros");
    panel.setPage (3);
    EXPECT_EQ (panel.getTitle(), "Effects Help");
    // An index outside 1..4 falls back to Sound rather than failing.
    panel.setPage (9);
    EXPECT_EQ (panel.getTitle(), "Sound Help") << "anything but 1..4 is Sound";
    // The related line joins the page's related titles in order with " / ".
    EXPECT_EQ (ui::widgets::HelpPanel::relatedLine (*catalogue.findPage ("sound")), "Phase distortion / Shape and DCW");
}

// A catalogue of one "sound" page with five actions and no tutorial; page 0 shows it, and page 2
// has no record at all.
TEST (HelpPanel, FiveActionsShowThreeAndAMissingPageShowsOnlyTheNotice)
{
    juce::String doc = "<learning><pages><page id=\"sound\"><summary>S.</summary><tryThis>";
    for (int i = 0; i < 5; ++i)
        doc << "<action>Action " << i << ".</action>";
    doc << "</tryThis></page></pages></learning>";
    const Catalogue catalogue (documentLookup (doc.toStdString()));
    ui::widgets::HelpPanel panel (catalogue);
    panel.setBounds (0, 0, 420, 708);
    auto l = panel.computeLayout();
    // Five actions are read, but the layout gives slots to three only.
    EXPECT_EQ (l.tryThisCount, 3);
    EXPECT_FALSE (l.tryThisItems[2].isEmpty());
    // The page names no tutorial, so the guide button is hidden even on page 0.
    EXPECT_FALSE (panel.getGuideButton().isVisible());

    panel.setPage (2); // no "pattern" page in this catalogue
    l = panel.computeLayout();
    // A page missing from the catalogue gets a single notice line in the summary slot, at most 22
    // px tall, and no other sections.
    EXPECT_GT (l.summary.getHeight(), 0) << "the not-available line";
    EXPECT_LE (l.summary.getHeight(), 22);
    EXPECT_TRUE (l.tryThisHeading.isEmpty());
    EXPECT_TRUE (l.relatedHeading.isEmpty());
    const auto image = vimbrel::test::snapshot (panel);
    // More than 20 pixels of the summary area differ from the pixel at (5, 5), inside the margin,
    // so the notice is actually drawn and not just laid out.
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, l.summary, vimbrel::test::pixel (image, 5, 5)), 20);
}

TEST_F (HelpPanelCase, EscapeClosesOnlyWithACallback)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // Without onClose, Escape is not consumed and keyPressed returns false. Once the callback is
    // set, Escape returns true and calls it.
    EXPECT_FALSE (panel.keyPressed (escape));
    int closes = 0;
    panel.onClose = [&closes] { ++closes; };
    EXPECT_TRUE (panel.keyPressed (escape));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    // The close button calls the same onClose. With the earlier Escape, the count reaches 2; the
    // 'a' key added nothing.
    panel.getCloseButton().triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_EQ (closes, 2);
}
} // namespace
} // namespace selvane::test
