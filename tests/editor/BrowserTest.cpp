// The preset browser: scopes, search and tag filter, selection and keys, loading, favourites,
// the audition and the results list's painting.
#include "BrowserTestSupport.h"
#include "DrawnText.h"
#include "ui/browser/UserPresetScan.h"
#include "ui/matrix/DestinationNames.h"

#include "support/GuiTestSupport.h"
#include "ui/browser/BrowserDetailPanel.h"
#include "ui/theme/Palette.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/Toast.h"

#include <clocale>

namespace selvane::test
{
namespace
{
using namespace ui::views;
using State = PresetPreviewController::State;

const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

void setParameter (SelvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

class Browser : public EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        writeUserPreset ("uber.xml", presetText (juce::CharPointer_UTF8 ("displayName=\"\xc3\x9c" "ber Bass\" tags=\"SubBass\""),
                                                 "<PARAM id=\"outputGain\" value=\"-20\"/>"));
        writeUserPreset ("greek.xml", presetText (juce::CharPointer_UTF8 ("displayName=\"\xce\x86\xce\xbb\xcf\x86\xce\xb1 pad\" tags=\"pad\"")));
        writeUserPreset ("cyr.xml", presetText (juce::CharPointer_UTF8 ("displayName=\"\xd0\x91\xd0\xb0\xd1\x81 \xd0\xa2\xd1\x91\xd0\xbf\xd0\xbb\xd1\x8b\xd0\xb9\"")));
        writeUserPreset ("broken.xml", "not a preset");
    }

    void TearDown() override
    {
        view.reset();
        EditorCase::TearDown();
    }

    BrowseView& makeView()
    {
        view = std::make_unique<BrowseView> (host, catalogue);
        view->setSize (1284, 688);
        view->refresh();
        view->onClose = [this] { host.calls.add ("closed"); };
        view->onPresetLoaded = [this] (const LoadedPreset& loaded) { host.calls.add ("reported " + loaded.key + " " + loaded.displayName); };
        return *view;
    }

    juce::String user (const char* name) const { return userFolder().getChildFile (name).getFullPathName(); }

    void type (const juce::String& text)
    {
        auto* search = dynamic_cast<juce::TextEditor*> (findById (*view, "browserSearch"));
        ASSERT_NE (search, nullptr);
        search->setText (text, false);
        search->onTextChange();
    }

    void selectScope (const juce::String& label)
    {
        const auto scopes = view->getScopes();
        for (size_t i = 0; i < scopes.size(); ++i)
        {
            if (scopes[i].label == label)
            {
                auto* rail = findById (*view, "browserRail");
                rail->mouseDown (mouseAt (*rail, { 60, 84 + (int) i * 44 + 20 }));
                return;
            }
        }
        ADD_FAILURE() << "no scope " << label;
    }

    void clickRow (int row, int clicks = 1)
    {
        auto* list = findById (*view, "browserResults");
        list->mouseDown (mouseAt (*list, { 200, 84 + row * 76 + 38 }, clicks));
    }

    DetailPanel& panel() { return *dynamic_cast<DetailPanel*> (findById (*view, "browserDetail")); }
    bool press (int keyCode) { return view->keyPressed (juce::KeyPress (keyCode)); }

    RecordingHost host { processor };
    presets::Catalogue catalogue { fixtureLookup() };
    std::unique_ptr<BrowseView> view;
};

TEST_F (Browser, ScopesSearchAndTagsFindTheSameEntriesInEveryScript)
{
    makeView();
    const std::vector<juce::String> all { "init_clean.xml", "deep_sub.xml", "glass_lead.xml", "lost_pad.xml",
                                          user ("broken.xml"), user ("uber.xml"), user ("greek.xml"), user ("cyr.xml") };
    struct Case
    {
        const char* scope;
        juce::String search;
        std::vector<juce::String> keys;
        juce::String header;
    };
    const Case cases[] {
        { "ALL", "", all, "ALL" + dot + "8" },
        { "ALL", "   ", all, "ALL" + dot + "8" },
        { "ALL", juce::CharPointer_UTF8 ("\xc3\xbc" "ber"), { user ("uber.xml") }, "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", juce::CharPointer_UTF8 ("\xc3\x9c" "BER"), { user ("uber.xml") }, "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", juce::CharPointer_UTF8 ("\xce\x86\xce\x9b\xce\xa6\xce\x91"), { user ("greek.xml") }, "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", juce::CharPointer_UTF8 ("\xd1\x82\xd1\x91\xd0\xbf\xd0\xbb\xd1\x8b\xd0\xb9"), { user ("cyr.xml") }, "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", "quiet", { "deep_sub.xml" }, "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", "unavailable", { "lost_pad.xml", user ("broken.xml") }, "ALL" + dot + "2 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", "glass lead", { "glass_lead.xml" }, "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", "bright glass", {}, "ALL" + dot + "0 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d e\xcc\x81"), {}, "ALL" + dot + "0 MATCHES" + dot + "8 IN SCOPE" },
        { "ALL", juce::String::repeatedString ("pasted ", 15000), {}, "ALL" + dot + "0 MATCHES" + dot + "8 IN SCOPE" },
        { "LEAD", "", { "glass_lead.xml", "lost_pad.xml" }, "LEAD" + dot + "2" },
        { "USER", "BASS", { user ("uber.xml") }, "USER" + dot + "1 MATCHES" + dot + "4 IN SCOPE" },
        { "USER", "", { user ("broken.xml"), user ("uber.xml"), user ("greek.xml"), user ("cyr.xml") }, "USER" + dot + "4" },
        { "FAVOURITES", "", {}, "FAVOURITES" + dot + "0" },
    };
    for (const auto& c : cases)
    {
        selectScope (c.scope);
        type (c.search);
        EXPECT_EQ (view->getResultKeys(), c.keys) << c.scope << " / " << c.search.substring (0, 40);
        EXPECT_EQ (view->getResultsHeader(), c.header) << c.scope << " / " << c.search.substring (0, 40);
        EXPECT_EQ (view->getSelectedRow(), c.keys.empty() ? -1 : 0);
        EXPECT_EQ (panel().hasEntry(), ! c.keys.empty());
    }

    // A tag chip filters by the tag and writes it into the search field; typing clears the filter.
    selectScope ("ALL");
    type ("");
    panel().onTagClicked (" Sub ");
    EXPECT_EQ (view->getTagFilter(), "SUB");
    EXPECT_EQ (view->getResultKeys(), (std::vector<juce::String> { "deep_sub.xml" }));
    EXPECT_EQ (view->getResultsHeader(), "ALL" + dot + "1 MATCHES" + dot + "8 IN SCOPE");
    type ("b");
    EXPECT_EQ (view->getTagFilter(), "");

    // A click on a painted tag chip filters; a refresh keeps the scope, the search and the filter.
    selectScope ("INIT");
    type ("");
    clickRow (1); // deep sub: tags BASS, SUB
    auto& detail = panel();
    vimbrel::test::snapshot (detail);
    ASSERT_EQ (detail.getTagChipAreas().size(), 2u);
    detail.mouseDown (mouseAt (detail, detail.getTagChipAreas()[1].area.getCentre()));
    EXPECT_EQ (view->getTagFilter(), "SUB");
    writeUserPreset ("more.xml", presetText ("displayName=\"more sub\" tags=\"sub\""));
    view->refresh();
    EXPECT_EQ (view->getTagFilter(), "SUB");
    EXPECT_EQ (view->getResultKeys(), (std::vector<juce::String> { "deep_sub.xml" }));
    EXPECT_EQ (view->getResultsHeader(), "INIT" + dot + "1 MATCHES" + dot + "2 IN SCOPE");
    EXPECT_EQ (view->getScopes()[0].count, 9);

    const auto scopes = view->getScopes();
    ASSERT_EQ (scopes.size(), 5u);
    EXPECT_EQ (scopes[0].count, 9);
    EXPECT_EQ (scopes[3].label, "INIT");
    EXPECT_EQ (scopes[4].count, 2);
}

TEST_F (Browser, SearchIgnoresTheProcessLocale)
{
    const presets::Catalogue real;
    ProcessorPresetHost realHost (processor);
    BrowseView browser (realHost, real);
    browser.refresh();
    auto* search = dynamic_cast<juce::TextEditor*> (findById (browser, "browserSearch"));
    const auto previous = juce::String (std::setlocale (LC_ALL, nullptr));
    if (std::setlocale (LC_ALL, "tr_TR.UTF-8") == nullptr)
        GTEST_SKIP() << "the tr_TR.UTF-8 locale is not installed (locales-all)";
    // Under this locale the C library lowers "I" to a dotless i.
    const bool localeBites = juce::String ("INIT").toLowerCase() != "init";
    search->setText ("INIT", false);
    search->onTextChange();
    const auto keys = browser.getResultKeys();
    std::setlocale (LC_ALL, previous.toRawUTF8());
    EXPECT_TRUE (localeBites);
    EXPECT_NE (std::find (keys.begin(), keys.end(), "init_clean.xml"), keys.end());
    EXPECT_EQ (browser.getScopes()[0].count, real.size() + 4);
}

// A search longer than the field scrolls inside the space right of the magnifier, never under it.
TEST_F (Browser, LongSearchTextStaysClearOfTheMagnifier)
{
    makeView();
    auto* search = dynamic_cast<juce::TextEditor*> (findById (*view, "browserSearch"));
    ASSERT_NE (search, nullptr);
    constexpr int magnifierRight = 8 + 22; // the icon's inset and size in the field
    for (const auto& text : { juce::String(), juce::String::repeatedString ("x", 300) })
    {
        search->setText (text, false);
        search->moveCaretToEnd();
        auto* viewport = dynamic_cast<juce::Viewport*> (search->getChildComponent (0));
        ASSERT_NE (viewport, nullptr);
        EXPECT_GE (viewport->getX(), magnifierRight) << text.length() << " characters";
        // Typing still starts where it did, 41 px in.
        if (text.isEmpty())
            EXPECT_EQ (search->getCaretRectangleForCharIndex (0).getX(), 41);
    }

    // Empty and without the focus, "search presets" shows right of the magnifier too.
    search->setText ({}, false);
    search->giveAwayKeyboardFocus();
    const auto picture = vimbrel::test::snapshot (*search);
    const auto ground = vimbrel::test::pixel (picture, search->getWidth() / 2, 3);
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (picture, { 3, 3, magnifierRight + 4, search->getHeight() - 6 }, ground), 0);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (picture, { 40, 3, 100, search->getHeight() - 6 }, ground), 20);
}

TEST_F (Browser, KeysAndClicksSelectAndLoadOnlyWhatCanBeLoaded)
{
    makeView();
    int confirmations = 0;
    view->confirmBeforeLoad = [&confirmations] (std::function<void()> action) {
        ++confirmations;
        action();
    };

    // Up on the first row re-sends it: the running audition of that entry goes on, shown as Ready.
    auto& preview = view->getPreviewController();
    preview.start();
    ASSERT_EQ (preview.getState(), State::Playing);
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (view->getSelectedRow(), 0);
    EXPECT_EQ (preview.getState(), State::Ready);
    EXPECT_TRUE (preview.isAuditioning());
    // Another entry ends it.
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_FALSE (preview.isAuditioning());

    // Down on the last row re-sends it too.
    clickRow (7);
    preview.start();
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (view->getSelectedRow(), 7);
    EXPECT_TRUE (preview.isAuditioning());
    view->stopAudition();

    // A double click on an unavailable entry does nothing; a single click shows it.
    selectScope ("LEAD");
    clickRow (1, 2);
    EXPECT_EQ (view->getSelectedRow(), 1);
    EXPECT_TRUE (panel().hasEntry());
    EXPECT_FALSE (findById (*view, "browserLoad")->isEnabled());
    EXPECT_EQ (confirmations, 0);

    // Return on the loaded preset does nothing.
    ASSERT_TRUE (processor.loadFactoryPreset ("init_clean.xml", false));
    selectScope ("ALL");
    host.calls.clear();
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (confirmations, 0);
    EXPECT_TRUE (host.calls.isEmpty());

    // Escape asks to close.
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_EQ (host.calls.joinIntoString (","), "closed");

    // While typing, Up and Down move the selection and Escape closes.
    auto& search = *dynamic_cast<juce::TextEditor*> (findById (*view, "browserSearch"));
    EXPECT_TRUE (search.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (view->getSelectedRow(), 1);
    EXPECT_TRUE (search.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (view->getSelectedRow(), 0);
    EXPECT_TRUE (search.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (host.calls.joinIntoString (","), "closed,closed");
}

// A click on a row, a category, the detail panel's body or one of its buttons leaves the keyboard
// with the browser: the Return that follows loads the selection and never presses CLOSE.
TEST_F (Browser, ReturnAfterAClickAnywhereLoadsTheSelection)
{
    makeView();
    vimbrel::test::DesktopWindow window (*view, { 0, 0, 1284, 688 });
    view->confirmBeforeLoad = [] (std::function<void()> action) { action(); };
    auto* close = findById (*view, "browserClose");
    auto* search = findById (*view, "browserSearch");
    ASSERT_NE (close, nullptr);

    struct Click
    {
        const char* what;
        juce::Point<float> at;
        int expectedRow;
        const char* loads;
    };
    const Click clicks[] = {
        { "a result row", { 524.0f, 84.0f + 76.0f + 38.0f }, 1, "deep_sub.xml" },
        { "the detail panel's body", { 1080.0f, 400.0f }, 1, "deep_sub.xml" },
        { "the favourite button", {}, 1, "deep_sub.xml" },
        { "a category", { 60.0f, 84.0f + 3 * 44.0f + 20.0f }, 0, "init_clean.xml" },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.what);
        processor.setPresetIdentity ("other", "user:/elsewhere/other.xml");
        view->grabKeyboardFocus();
        search->grabKeyboardFocus(); // typing first, then the click
        auto at = c.at;
        if (at.isOrigin())
            at = findById (*view, "browserFavourite")->getScreenBounds().getCentre().toFloat() - view->getScreenPosition().toFloat();
        window.click (at);
        EXPECT_FALSE (close->hasKeyboardFocus (true));
        EXPECT_TRUE (view->hasKeyboardFocus (false));
        EXPECT_EQ (view->getSelectedRow(), c.expectedRow);
        host.calls.clear();
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (host.calls.joinIntoString (" | ").startsWith (juce::String ("factory ") + c.loads)) << host.calls.joinIntoString (" | ");
    }

    // A click in the search field keeps it for typing; its Return loads too.
    window.click (search->getBounds().getCentre().toFloat() + juce::Point<float> (60.0f, 0.0f));
    EXPECT_TRUE (search->hasKeyboardFocus (false));
}

// A player who opens the browser and types is searching: letters typed while the browser holds the
// keys (as it does once opened, and after a click on a row or a category) go into the search
// field, which keeps the focus, and Return loads the first match. They were lost.
TEST_F (Browser, LettersTypedWhileTheBrowserHoldsTheKeysSearch)
{
    makeView();
    vimbrel::test::DesktopWindow window (*view, { 0, 0, 1284, 688 });
    view->confirmBeforeLoad = [] (std::function<void()> action) { action(); };
    auto* search = dynamic_cast<juce::TextEditor*> (findById (*view, "browserSearch"));
    ASSERT_NE (search, nullptr);
    const std::pair<const char*, std::function<void()>> holders[] {
        { "the browser as opened", [&] { view->grabKeyboardFocus(); } },
        { "a result row clicked", [&] { window.click ({ 524.0f, 84.0f + 76.0f * 3 + 38.0f }); } },
        { "a category clicked", [&] { window.click ({ 60.0f, 84.0f + 20.0f }); } },
    };
    for (const auto& [name, holdKeys] : holders)
    {
        SCOPED_TRACE (name);
        type ({});
        holdKeys();
        ASSERT_FALSE (search->hasKeyboardFocus (false));
        // Keys with Ctrl or Alt are the editor's (undo, scale), never a search.
        EXPECT_FALSE (window.key (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')));
        window.type ("deep");
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return search->getText() == "deep" && view->getResultKeys().size() == 1; }))
            << "searched \"" << search->getText() << "\", " << view->getResultKeys().size() << " results";
        EXPECT_TRUE (search->hasKeyboardFocus (false));
        host.calls.clear();
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (host.calls.joinIntoString (" | ").startsWith ("factory deep_sub.xml")) << host.calls.joinIntoString (" | ");
    }
}

// Every category can be reached from the rail: at the browser's size the factory library's
// categories all fit, and a shorter rail scrolls to its last row.
TEST_F (Browser, TheRailReachesEveryCategory)
{
    const auto bottomMostScope = [] (BrowseView& v, juce::Component& rail) {
        // The lowest row in sight, found by clicking upwards from the rail's bottom edge.
        const auto before = v.getResultKeys();
        for (int y = rail.getHeight() - 25; y > 84; y -= 4)
        {
            rail.mouseDown (mouseAt (rail, { 120, y }));
            if (v.getResultKeys() != before)
                return (int) v.getResultKeys().size();
        }
        return -1;
    };

    presets::Catalogue factory { presets::embeddedResources() };
    BrowseView full (host, factory);
    full.setSize (1284, 688);
    full.refresh();
    const auto scopes = full.getScopes();
    ASSERT_GT (scopes.size(), 10u);
    auto* rail = findById (full, "browserRail");
    EXPECT_EQ (bottomMostScope (full, *rail), scopes.back().count) << "the last category, " << scopes.back().label << ", is in sight";

    // Squeezed, the rail scrolls: its bottom edge says so, and the wheel brings the last row up.
    makeView();
    view->setSize (1284, 230);
    auto* shortRail = findById (*view, "browserRail");
    const auto before = vimbrel::test::snapshot (*shortRail);
    shortRail->mouseWheelMove (mouseAt (*shortRail, { 120, 120 }), juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    const auto after = vimbrel::test::snapshot (*shortRail);
    const juce::Rectangle<int> bottomBand (120, 230 - 24 - 20, 60, 16);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (before, bottomBand, vimbrel::test::pixel (after, 130, 230 - 24 - 12), 24), 0)
        << "a chevron shows more rows below until the end is reached";
    EXPECT_EQ (bottomMostScope (*view, *shortRail), 2) << "LEAD, the last category";
}

TEST_F (Browser, ALoadStopsTheAuditionAppliesWithThePatternLockThenReportsAndCloses)
{
    makeView();
    setParameter (processor, "outputGain", -3.0f);
    type (juce::CharPointer_UTF8 ("\xc3\xbc" "ber"));
    view->getPreviewController().start();
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -20.0f);
    processor.setPatternLocked (true);
    host.calls.clear();

    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    const auto key = user ("uber.xml");
    EXPECT_EQ (host.calls.joinIntoString (" | "), "note off 36 at 1000 | restore | apply keep=1 | reported " + key
                                                      + juce::String (juce::CharPointer_UTF8 (" \xc3\x9c" "ber Bass | closed")));
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -20.0f);

    // A factory preset goes through the embedded presets only, never a file of that name.
    processor.setPresetIdentity ("user preset", "user:" + key); // what the editor records
    juce::File::getCurrentWorkingDirectory().getChildFile ("init_clean.xml").replaceWithText ("<PARAMS/>");
    type ("init clean");
    host.calls.clear();
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    juce::File::getCurrentWorkingDirectory().getChildFile ("init_clean.xml").deleteFile();
    EXPECT_EQ (host.calls.joinIntoString (" | "), "factory init_clean.xml keep=1 | reported init_clean.xml init clean | closed");
    EXPECT_EQ (processor.getPresetSource(), "factory:init_clean.xml");
}

TEST_F (Browser, AFailedLoadReportsNothingAndSaysSo)
{
    makeView();
    processor.setPresetIdentity ("mine", "user:/somewhere/mine.xml");
    type (juce::CharPointer_UTF8 ("\xc3\xbc" "ber"));
    // The file went bad after the scan.
    writeUserPreset ("uber.xml", "<PROPERTIES/>");
    LogCatcher log;
    host.calls.clear();
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (host.calls.joinIntoString (" | "), "apply keep=0 refused");
    EXPECT_EQ (log.count (juce::CharPointer_UTF8 ("Could not load \xc3\x9c" "ber Bass")), 1);
    EXPECT_EQ (processor.getPresetSource(), "user:/somewhere/mine.xml");
    EXPECT_EQ (processor.getPresetName(), "mine");
}

TEST_F (Browser, AConfirmedLoadLoadsTheEntryChosenEvenAfterARescanMovedIt)
{
    makeView();
    std::function<void()> pending;
    view->confirmBeforeLoad = [&pending] (std::function<void()> action) { pending = std::move (action); };
    selectScope ("USER");
    clickRow (2); // the Greek pad
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    ASSERT_TRUE (pending != nullptr);

    // A Save As in the confirmation writes a file that sorts first and rescans.
    writeUserPreset ("aaa.xml", presetText ("displayName=\"aaa\""));
    view->refresh();
    EXPECT_EQ (view->getResultKeys().front(), user ("aaa.xml"));
    host.calls.clear();
    pending();
    EXPECT_EQ (host.calls.joinIntoString (" | "), "apply keep=0 | reported " + user ("greek.xml")
                                                      + juce::String (juce::CharPointer_UTF8 (" \xce\x86\xce\xbb\xcf\x86\xce\xb1 pad | closed")));

    // An entry gone by then loads nothing.
    clickRow (2);
    pending = nullptr;
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    ASSERT_TRUE (pending != nullptr);
    userFolder().getChildFile ("uber.xml").deleteFile();
    view->refresh();
    host.calls.clear();
    pending();
    EXPECT_TRUE (host.calls.isEmpty());
}

TEST_F (Browser, FavouritesLiveInTheSharedStoreAndFollowTheScope)
{
    makeView();
    auto& favourite = *dynamic_cast<juce::Button*> (findById (*view, "browserFavourite"));
    type ("deep");
    favourite.onClick();
    type ("glass");
    favourite.onClick();
    type ("");
    selectScope ("FAVOURITES");
    EXPECT_EQ (view->getResultKeys(), (std::vector<juce::String> { "deep_sub.xml", "glass_lead.xml" }));
    EXPECT_EQ (view->getScopes()[1].count, 2);

    clickRow (1);
    favourite.onClick();
    EXPECT_EQ (view->getResultKeys(), (std::vector<juce::String> { "deep_sub.xml" }));
    EXPECT_EQ (view->getSelectedRow(), 0);
    EXPECT_EQ (view->getScopes()[1].count, 1);

    // Another key written through the same store keeps them.
    ui::openSettingsFile ("Selvane", "settings")->setValue ("showTooltips", "0");
    const auto stored = storedSettings();
    EXPECT_EQ (stored["fav_deep_sub.xml"], "1");
    EXPECT_EQ (stored["fav_glass_lead.xml"], "0");
    EXPECT_EQ (stored["showTooltips"], "0");
    view.reset();
    makeView();
    EXPECT_EQ (view->getScopes()[1].count, 1);
}

TEST_F (Browser, AuditionPlaysTheTagNoteThenBringsBackTheSoundOnTime)
{
    setParameter (processor, "outputGain", -3.0f);
    PresetPreviewController preview (host);
    const PreviewSubject subject { user ("uber.xml"), PresetKind::user, true, { "warm", "SubBass" } };
    preview.setSubject (&subject);
    preview.start();
    EXPECT_EQ (host.calls.joinIntoString (" | "), "snapshot | all notes off | audition load | note on 36 0.86");
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -20.0f);

    struct Step
    {
        double at;
        const char* lastCall;
        float gain;
    };
    const Step steps[] { { 899, "note on 36 0.86", -20.0f }, { 900, "note off 36 at 1900", -20.0f },
                         { 1699, "note off 36 at 1900", -20.0f }, { 1700, "restore", -3.0f } };
    for (const auto& step : steps)
    {
        host.now = 1000.0 + step.at;
        preview.tick();
        EXPECT_EQ (host.calls[host.calls.size() - 1], step.lastCall) << step.at;
        EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), step.gain) << step.at;
    }
    EXPECT_EQ (preview.getState(), State::Ready);

    const std::pair<std::vector<juce::String>, int> notes[] { { { "pad", "lead" }, 48 }, { { "Bright LEAD", "sub" }, 60 },
                                                             { { "subtle pluck" }, 36 }, { { "noise" }, 48 }, { {}, 48 } };
    for (const auto& [tags, note] : notes)
        EXPECT_EQ (PresetPreviewController::noteForTags (tags), note) << tags.size();
}

TEST_F (Browser, AuditionKeepsTheFirstSnapshotAndWhatAHostRestoredMeanwhile)
{
    setParameter (processor, "outputGain", -3.0f);
    PresetPreviewController preview (host);
    const PreviewSubject subject { user ("uber.xml"), PresetKind::user, true, {} };
    preview.setSubject (&subject);

    // A second start during the first keeps the sound from before the first.
    preview.start();
    host.now += 300;
    preview.start();
    EXPECT_EQ (host.count ("snapshot"), 1);
    host.now += 1700;
    preview.tick();
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -3.0f);

    // A state the host restores mid-audition stays.
    preview.start();
    setParameter (processor, "outputGain", -30.0f);
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    setParameter (processor, "outputGain", -20.0f);
    ASSERT_TRUE (processor.restoreState (hostState.getData(), (int) hostState.getSize()));
    host.calls.clear();
    host.now += 1700;
    preview.tick();
    EXPECT_EQ (host.count ("restore"), 0);
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -30.0f);

    // A dropped note-off goes again at the next tick.
    preview.start();
    host.dropNoteOffs = 1;
    host.calls.clear();
    host.now += 900;
    preview.tick();
    host.now += 33;
    preview.tick();
    EXPECT_EQ (host.calls.joinIntoString (" | "), "note off 48 dropped | note off 48 at " + juce::String (host.now));
}

TEST_F (Browser, AnAuditionLeavesTheUndoHistoryAsItWasAndAKeptLoadClearsIt)
{
    auto& undo = processor.getUndoManager();
    auto* cutoff = processor.getParameterTree().getParameter ("filterCutoff");
    const auto gesture = [cutoff] (float value) {
        cutoff->beginChangeGesture();
        cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (value));
        cutoff->endChangeGesture();
    };
    undo.clearUndoHistory();
    gesture (5000.0f);
    gesture (1000.0f);

    // Values between the parameters' steps, which the parameters round.
    writeUserPreset ("steps.xml", presetText ("", "<PARAM id=\"outputGain\" value=\"-20\"/><PARAM id=\"filterCutoff\" value=\"1234.5678\"/>"
                                                  "<PARAM id=\"lfo1Shape\" value=\"2.4\"/><PARAM id=\"drive\" value=\"0.123456789\"/>"));
    PresetPreviewController preview (host);
    const PreviewSubject subject { user ("steps.xml"), PresetKind::user, true, {} };
    preview.setSubject (&subject);
    const int actionsBefore = undo.getNumActionsInCurrentTransaction();
    preview.start();
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), actionsBefore);
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -20.0f);
    host.now += 1700;
    preview.tick();
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), actionsBefore);
    EXPECT_NEAR (rawValue (processor, "filterCutoff"), 1000.0f, 0.1f);
    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (rawValue (processor, "filterCutoff"), 5000.0f, 0.5f);
    ASSERT_TRUE (undo.redo());
    EXPECT_NEAR (rawValue (processor, "filterCutoff"), 1000.0f, 0.1f);

    makeView();
    type (juce::CharPointer_UTF8 ("\xc3\xbc" "ber"));
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (Browser, ClosingTheEditorMidAuditionBringsBackTheSound)
{
    setParameter (processor, "outputGain", -3.0f);
    auto& opened = openEditor();
    opened.setMode (ui::EditorMode::Browser);
    auto& preview = opened.getBrowser().getPreviewController();
    preview.start(); // the first result: init clean
    ASSERT_EQ (preview.getState(), State::Playing);
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -6.0f);
    opened.setMode (ui::EditorMode::Workspace);
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -3.0f);

    opened.setMode (ui::EditorMode::Browser);
    preview.start();
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -6.0f);
    this->editor.reset();
    EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), -3.0f);
}

TEST_F (Browser, UndoKeysMidAuditionStepThroughTheSoundThatComesBack)
{
    // Two edits of the gain, then an audition of init clean (-6 dB) before each key: the step
    // must land on the user's sound, not on the auditioned one that the restore replaces.
    auto* gain = processor.getParameterTree().getParameter ("outputGain");
    for (const float db : { -3.0f, -9.0f })
    {
        gain->beginChangeGesture();
        gain->setValueNotifyingHost (gain->convertTo0to1 (db));
        gain->endChangeGesture();
    }
    auto& opened = openEditor();
    auto& preview = opened.getBrowser().getPreviewController();
    const auto ctrl = juce::ModifierKeys::commandModifier;
    struct Step
    {
        juce::KeyPress key;
        float gainAfter;
    };
    const Step steps[] {
        { juce::KeyPress ('z', ctrl, 0), -3.0f },
        { juce::KeyPress ('Z', ctrl | juce::ModifierKeys::shiftModifier, 0), -9.0f },
        { juce::KeyPress ('z', ctrl, 0), -3.0f },
        { juce::KeyPress ('y', ctrl, 0), -9.0f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.key.getTextDescription());
        opened.setMode (ui::EditorMode::Browser);
        preview.start();
        ASSERT_EQ (preview.getState(), State::Playing);
        ASSERT_FLOAT_EQ (rawValue (processor, "outputGain"), -6.0f);
        EXPECT_TRUE (opened.keyPressed (s.key));
        opened.setMode (ui::EditorMode::Workspace); // ends an audition still running
        EXPECT_FLOAT_EQ (rawValue (processor, "outputGain"), s.gainAfter);
    }
}

TEST_F (Browser, BrowseInTheHeaderOpensTheBrowserAndAFailedLoadSaysSoThere)
{
    auto& opened = openEditor();
    auto& browse = opened.getHeader().getNavigator().getBrowseButton();
    browse.onClick();
    ASSERT_EQ (opened.getMode(), ui::EditorMode::Browser);
    browse.onClick();
    EXPECT_EQ (opened.getMode(), ui::EditorMode::Workspace);

    browse.onClick();
    auto* search = dynamic_cast<juce::TextEditor*> (findById (opened, "browserSearch"));
    search->setText (juce::CharPointer_UTF8 ("\xce\x86\xce\xbb\xcf\x86\xce\xb1"), false);
    search->onTextChange();
    writeUserPreset ("greek.xml", "<PROPERTIES/>"); // went bad after the scan
    EXPECT_TRUE (opened.getBrowser().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (opened.getMode(), ui::EditorMode::Browser);
    juce::StringArray toasts;
    for (auto* child : opened.getContent().getChildren())
        if (auto* toast = dynamic_cast<vimbrel::widgets::Toast*> (child))
            toasts.add (juce::String (toast->getTone()) + " " + toast->getText());
    EXPECT_EQ (toasts.joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 ("3 Could not load \xce\x86\xce\xbb\xcf\x86\xce\xb1 pad")));
}

// A text field listens to the whole desktop's mouse while it exists (and JUCE polls the mouse
// for it): the browser's search field lives only while the browser shows, and its text survives.
TEST_F (Browser, TheSearchFieldExistsOnlyWhileTheBrowserShowsAndKeepsItsText)
{
    auto& opened = openEditor();
    const auto field = [&] { return dynamic_cast<juce::TextEditor*> (findById (opened, "browserSearch")); };
    EXPECT_EQ (field(), nullptr) << "never shown";
    opened.setMode (ui::EditorMode::Browser);
    ASSERT_NE (field(), nullptr);
    field()->setText ("bass", false);
    field()->onTextChange();
    const auto found = opened.getBrowser().getResultKeys();
    opened.setMode (ui::EditorMode::Workspace);
    EXPECT_EQ (field(), nullptr);
    opened.setMode (ui::EditorMode::Browser);
    ASSERT_NE (field(), nullptr);
    EXPECT_EQ (field()->getText(), "bass");
    EXPECT_EQ (opened.getBrowser().getResultKeys(), found);
}

TEST_F (Browser, RescansLeaveNothingPointingAtOldEntries)
{
    makeView();
    selectScope ("USER");
    clickRow (1);
    view->getPreviewController().start();
    view->refresh(); // closing and opening the browser rescan
    view->refresh();
    clickRow (2);
    EXPECT_FALSE (view->getPreviewController().isAuditioning());
    clickRow (1);
    view->refresh();
    EXPECT_EQ (view->getSelectedRow(), 0);
    EXPECT_EQ (view->getScopes()[2].count, 4);
}

TEST_F (Browser, TheListScrollsByWheelAndToTheSelectedRowWithinItsEnds)
{
    for (int i = 0; i < 20; ++i)
        writeUserPreset ("many" + juce::String (i) + ".xml", presetText ("displayName=\"many " + juce::String (i) + "\""));
    makeView();
    selectScope ("USER"); // 24 rows of 76 px in a 580 px view: the scroll ends at 1244
    auto& list = *findById (*view, "browserResults");
    const auto wheel = [&list] (float deltaY) {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        list.mouseWheelMove (mouseAt (list, { 200, 300 }), details);
    };
    const auto rowAtY = [&] (int y) {
        list.mouseDown (mouseAt (list, { 200, y }));
        return view->getSelectedRow();
    };
    struct Step
    {
        float wheel;
        int y;
        int row;
    };
    const Step steps[] { { -1.0f, 84 + 5, 2 },           // 160 px down
                         { -100.0f, 84 + 579, 23 },      // stops at the last row
                         { 100.0f, 84 + 5, 0 },          // and at the first
                         { 0.0f, 84 + 76 * 7 + 5, 7 } };
    for (const auto& step : steps)
    {
        wheel (step.wheel);
        EXPECT_EQ (rowAtY (step.y), step.row) << step.wheel;
    }
    // Down to a row below the view scrolls it into view at the bottom.
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (view->getSelectedRow(), 8);
    EXPECT_EQ (rowAtY (84 + 5), 1); // scrolled by 8 * 76 + 76 - 580 = 104
}

TEST_F (Browser, ResultRowsShowCurrentCandidateFavouriteAndUnavailable)
{
    ASSERT_TRUE (processor.loadFactoryPreset ("init_clean.xml", false));
    makeView();
    ui::openSettingsFile ("Selvane", "settings")->setValue ("fav_deep_sub.xml", "1");
    view->refresh();
    clickRow (1);
    auto& list = *findById (*view, "browserResults");
    const auto image = vimbrel::test::snapshot (list);
    const auto rowY = [] (int row) { return 84 + row * 76; };
    const auto near = [&image] (juce::Rectangle<int> area, juce::Colour colour) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += vimbrel::test::near (vimbrel::test::pixel (image, x, y), colour, 12) ? 1 : 0;
        return n;
    };
    const auto selection = vimbrel::theme::currentTheme().colour (vimbrel::theme::colour::accentSelection);
    const juce::Rectangle<int> badge (384, 0, 82, 76), name (76, 8, 300, 26);

    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 25, rowY (1) + 38), selection)); // selected bar
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (image, 25, rowY (2) + 38), selection));
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 483, rowY (1) + 38), ui::palette[ui::token::accentPrimary])); // filled star
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (image, 483, rowY (2) + 38), ui::palette[ui::token::accentPrimary]));
    EXPECT_GT (near (badge.translated (0, rowY (0)), ui::palette[ui::token::accentPrimaryText]), 5); // CURRENT
    EXPECT_GT (near (badge.translated (0, rowY (1)), ui::palette[ui::token::textSecondary]), 5);     // CANDIDATE
    EXPECT_EQ (near (badge.translated (0, rowY (2)), ui::palette[ui::token::textSecondary]), 0);
    EXPECT_GT (near (name.translated (0, rowY (3)), ui::palette[ui::token::textDisabled]), 5); // lost pad, unavailable
    EXPECT_EQ (near (name.translated (0, rowY (3)), ui::palette[ui::token::textPrimary]), 0);
    EXPECT_GT (near (name.translated (0, rowY (2)), ui::palette[ui::token::textPrimary]), 5);

    // A list under 109 px high paints and hits no row.
    view->setSize (1284, 108);
    view->getPreviewController().start();
    clickRow (0);
    EXPECT_TRUE (view->getPreviewController().getState() == State::Playing);
    const auto low = vimbrel::test::snapshot (list);
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (low, { 24, 84, 492, 24 }, vimbrel::test::pixel (low, 30, 100)), 0);
    view->stopAudition();
}

// A try-this action wider than its row wraps onto a second line inside the row instead of losing
// its end; a short one stays on one line. Upper-case words leave a blank band between two lines.
TEST_F (Browser, TryThisActionsWrapInsideTheirRows)
{
    DetailPanel detail (host);
    detail.setSize (408, 688);
    presets::Catalogue::Entry entry;
    entry.xml = "init_clean.xml";
    entry.displayName = "init clean";
    entry.description = "neutral";
    entry.tryThis = { "RAISE THE SHAPE KNOB UNTIL IT BITES THEN PULL THE FILTER DOWN TO PLACE THE WHOLE SOUND", "HOLD A NOTE" };
    detail.setEntry (&entry, PresetKind::factory, buildPresetDigest (&entry, nullptr), "INIT", false, false);
    const auto image = vimbrel::test::snapshot (detail);

    // Padding 24; header 92 + 16, preview strip 44 + 24, description 64 + 24, heading 22 + 4.
    const int firstRowY = 24 + 108 + 68 + 88 + 26;
    const auto ground = vimbrel::test::pixel (image, 30, firstRowY - 2);
    // The runs of pixel rows holding text in a column of the panel, from y over h rows.
    const auto inkBands = [&] (int x, int w, int y, int h) {
        std::vector<juce::Range<int>> bands;
        for (int row = y; row < y + h; ++row)
        {
            if (vimbrel::test::countPixelsUnlike (image, { x, row, w, 1 }, ground, 24) == 0)
                continue;
            if (! bands.empty() && bands.back().getEnd() == row)
                bands.back().setEnd (row + 1);
            else
                bands.push_back ({ row, row + 1 });
        }
        return bands;
    };
    const auto wrapped = inkBands (46, 338, firstRowY, 26);
    ASSERT_EQ (wrapped.size(), 2u);
    const auto number = inkBands (24, 22, firstRowY, 26);
    ASSERT_EQ (number.size(), 1u);
    EXPECT_TRUE (number[0].intersects (wrapped[0])) << "the number sits on the first line";
    EXPECT_FALSE (number[0].intersects (wrapped[1]));
    EXPECT_EQ (inkBands (46, 338, firstRowY + 26, 24).size(), 1u);
    EXPECT_EQ (inkBands (24, 360, firstRowY + 50, 24).size(), 0u) << "nothing spills under the section";
}

// An entry with nothing more to show still has room for METADATA at the bottom of the panel, and
// a user preset without a description shows none (never its file's path).
TEST_F (Browser, TheDetailPanelShowsMetadataAndAUserPresetsOwnDescription)
{
    DetailPanel detail (host);
    detail.setSize (408, 688);
    presets::Catalogue::Entry entry;
    entry.xml = userFolder().getChildFile ("a rather long file name for a pad.xml").getFullPathName();
    entry.displayName = "pad";
    entry.tags = { "PAD", "WIDE", "SOFT" };
    struct Case
    {
        const char* description;
        bool descriptionInk;
    };
    for (const auto& c : { Case { "", false }, Case { "A soft pad.", true } })
    {
        SCOPED_TRACE (c.description);
        entry.description = c.description;
        detail.setEntry (&entry, PresetKind::user, buildPresetDigest (&entry, nullptr), "USER", false, false);
        const auto image = vimbrel::test::snapshot (detail);
        const auto ground = vimbrel::test::pixel (image, 30, 286);
        const auto inkIn = [&] (juce::Rectangle<int> area) { return vimbrel::test::countPixelsUnlike (image, area, ground, 24); };
        // Header 24..116, preview 132..176, description 200..264 (its body from 226): a user
        // preset's category and date on its first line, its own description under it.
        EXPECT_GT (inkIn ({ 24, 226, 360, 22 }), 0) << "category and date";
        EXPECT_EQ (inkIn ({ 24, 250, 360, 14 }) > 0, c.descriptionInk);
        // METADATA at the bottom, 554 to 612, whatever the sections above take.
        EXPECT_GT (inkIn ({ 24, 554, 120, 22 }), 0) << "the METADATA heading";
        EXPECT_GT (inkIn ({ 24, 580, 200, 30 }), 0) << "author, date and pack lines";
    }
    // The tag chips fit the header above the preview strip.
    const auto image = vimbrel::test::snapshot (detail);
    const auto ground = vimbrel::test::pixel (image, 30, 120);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, { 24, 90, 200, 24 }, ground, 24), 0);
}

// The metadata of every factory preset, and of user files good and broken, as the detail panel
// tells it: the factory's author and pack on all 128, no route that every preset carries taking the
// MODULATION section, METADATA drawn for each; a user file is never signed as the factory's, and
// shows its category and date where a factory preset shows its description.
TEST_F (Browser, MetadataTableOfEveryPreset)
{
    const presets::Catalogue embedded;
    ui::views::ProcessorPresetHost embeddedHost (processor);
    DetailPanel detail (embeddedHost);
    detail.setSize (408, 688);
    const auto drawnText = [&detail] {
        juce::String text;
        for (const auto& run : drawn::runsOf (drawn::render (detail, 1.0f, true).glyphs))
            text << run.text << "|";
        return text;
    };
    int factory = 0, withDefaultRoute = 0;
    for (const auto& category : embedded.categories())
    {
        for (const auto& entry : category.entries)
        {
            SCOPED_TRACE (entry.xml.toStdString());
            const auto xml = embeddedHost.readPreset (entry.xml, PresetKind::factory);
            ASSERT_NE (xml, nullptr);
            const auto digest = buildPresetDigest (&entry, xml.get());
            EXPECT_EQ (digest.author, ui::views::kFactoryAuthor);
            EXPECT_EQ (digest.pack, ui::views::kFactoryPack);
            for (const auto& route : digest.routes)
                EXPECT_FALSE (route.sourceLabel.startsWith ("VEL") && route.depth == 0.5f && route.destinationLabel == ui::matrix::destinationName (3))
                    << "the default route is listed";
            withDefaultRoute += digest.carriesDefaultRoute ? 1 : 0;
            detail.setEntry (&entry, PresetKind::factory, digest, category.name, false, false);
            const auto text = drawnText();
            EXPECT_TRUE (text.contains ("METADATA|")) << text;
            EXPECT_TRUE (text.contains ("METADATA|" + juce::String (ui::views::kFactoryAuthor) + "|")) << text;
            EXPECT_TRUE (text.contains (juce::String (ui::views::kFactoryPack).removeCharacters (" ") + "|")) << text;
            EXPECT_TRUE (text.contains ("DESCRIPTION|")) << text;
            ++factory;
        }
    }
    EXPECT_EQ (factory, 128);
    EXPECT_EQ (withDefaultRoute, 128) << "every factory preset starts from the default velocity route";

    struct UserCase
    {
        const char* name;
        const char* text;
        const char* author; // as drawn
        const char* date;   // as drawn; empty: the file's own date
    };
    const UserCase users[] {
        { "signed", R"(<PARAMS displayName="signed" author="Ana" pack="Night Pack" created="2026-12-01"/>)", "Ana/2026-12-01|", "2026-12-01" },
        { "plain", R"(<PARAMS displayName="plain"><PARAM id="drive" value="0.4"/></PARAMS>)", "AUTHORUNKNOWN", "" },
        { "broken", "<PARAMS displayName=\"broken\"><PARAM id=", "AUTHORUNKNOWN", "" },
    };
    for (const auto& c : users)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeUserPreset (juce::String (c.name) + ".xml", c.text);
        const auto xml = ui::readUserPresetFile (file);
        auto entry = ui::views::userPresetEntryFromXml (file, xml.get());
        auto digest = buildPresetDigest (&entry, xml.get());
        if (digest.date.isEmpty())
            digest.date = file.getLastModificationTime().formatted ("%Y-%m-%d");
        detail.setEntry (&entry, PresetKind::user, digest, "USER", false, false);
        const auto text = drawnText();
        EXPECT_FALSE (text.containsIgnoreCase ("factory")) << text;
        EXPECT_TRUE (text.contains ("USERPRESET|USER/" + (juce::String (c.date).isNotEmpty() ? juce::String (c.date) : digest.date) + "|")) << text;
        EXPECT_TRUE (text.contains ("METADATA|" + juce::String (c.author))) << text;
        EXPECT_FALSE (text.contains ("DESCRIPTION|")) << text;
    }
}

// SIGNAL FLOW keeps every chip of the longest flow, in order, at 100 % and 150 %: chips shrink and
// then wrap, each arrow leads into a chip, and the section below moves down to make room.
TEST_F (Browser, SignalFlowKeepsEveryChip)
{
    const std::vector<juce::String> flow { "OSC 1", "OSC 2", "SUB", "NOISE", "FILTER", "DRIVE", "FX" };
    for (const int width : { 360, 280, 160 })
    {
        SCOPED_TRACE (width);
        const juce::Rectangle<int> area (24, 300, width, 400);
        const auto chips = ui::views::layoutFlowChips (area, flow);
        ASSERT_EQ (chips.size(), flow.size());
        for (size_t i = 0; i < chips.size(); ++i)
        {
            EXPECT_TRUE (area.contains (chips[i])) << chips[i].toString();
            if (i > 0)
            {
                const bool sameLine = chips[i].getY() == chips[i - 1].getY();
                // Room for the arrow before each chip, after the previous one or at a line's start.
                EXPECT_GE (chips[i].getX() - (sameLine ? chips[i - 1].getRight() : area.getX()), 8);
                EXPECT_TRUE (sameLine || chips[i].getY() > chips[i - 1].getY());
            }
        }
    }

    DetailPanel detail (host);
    detail.setSize (408, 688);
    presets::Catalogue::Entry entry;
    entry.xml = "init_clean.xml";
    entry.displayName = "init performance canvas";
    entry.description = "everything on";
    auto digest = buildPresetDigest (&entry, nullptr);
    digest.flow = flow;
    detail.setEntry (&entry, PresetKind::factory, digest, "INIT", false, false);
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        juce::String text;
        for (const auto& run : drawn::runsOf (drawn::render (detail, scale, true).glyphs))
            text << run.text << "|";
        const auto section = text.fromFirstOccurrenceOf ("SIGNALFLOW|", false, false).upToFirstOccurrenceOf ("MODULATION|", false, false);
        // Chips of one line read as one run of glyphs: all of them, in order.
        juce::String expected;
        for (const auto& item : flow)
            expected << item.removeCharacters (" ");
        EXPECT_EQ (section.removeCharacters ("|"), expected) << text;
        EXPECT_TRUE (text.startsWith ("initperformancecanvas|")) << "the whole name beside CLOSE: " << text;
    }
}
} // namespace
} // namespace selvane::test

namespace selvane::test
{
namespace
{
// Developer tool: with SELVANE_BROWSER_SHOTS set to a folder, saves the editor in browser mode at
// 100 % and 150 %, searching for SELVANE_BROWSER_SEARCH ("routes", a user preset, by default).
TEST_F (Browser, SavesScreenshotsWhenAsked)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("SELVANE_BROWSER_SHOTS", {});
    if (folder.isEmpty())
        GTEST_SKIP() << "set SELVANE_BROWSER_SHOTS to a folder to save screenshots";
    writeUserPreset ("routes.xml", presetText ("displayName=\"Moving Routes\" author=\"Ana\" created=\"2026-12-01\" tags=\"lead; bright, wide\"",
                                               "<description>Two routes and a named macro, for the screenshot.</description>"
                                               "<PARAM id=\"osc2Level\" value=\"-6\"/><PARAM id=\"drive\" value=\"0.4\"/>"
                                               "<PARAM id=\"delayEnable\" value=\"1\"/><PARAM id=\"mod1Source\" value=\"5\"/>"
                                               "<PARAM id=\"mod1Target1Dest\" value=\"1\"/><PARAM id=\"mod1Target1Depth\" value=\"0.6\"/>"
                                               "<PARAM id=\"mod1Target2Dest\" value=\"23\"/><PARAM id=\"mod1Target2Depth\" value=\"-0.3\"/>"
                                               "<MACROS><MACRO index=\"0\" name=\"grow\" dest=\"filterCutoff\" depth=\"0.5\" value=\"0.7\"/></MACROS>"));
    for (const float scale : { 1.0f, 1.5f })
    {
        auto& opened = openEditor();
        opened.setDisplayScale (scale);
        opened.setMode (ui::EditorMode::Browser);
        auto* search = dynamic_cast<juce::TextEditor*> (findById (opened, "browserSearch"));
        search->setText (juce::SystemStats::getEnvironmentVariable ("SELVANE_BROWSER_SEARCH", "routes"), false);
        search->onTextChange();
        const auto image = opened.createComponentSnapshot (opened.getLocalBounds(), true, 1.0f);
        juce::File file (folder + "/browser-" + juce::String (juce::roundToInt (scale * 100)) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        this->editor.reset();
    }
}
} // namespace
} // namespace selvane::test
