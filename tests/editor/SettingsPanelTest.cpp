// The settings panel: its setters, its callbacks, its layout and its drop target, alone and in
// the editor.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/learning/HelpPanel.h"
#include "ui/settings/SettingsPanel.h"
#include "ui/shell/FolderReveal.h"
#include "ui/theme/Palette.h"
#include "vimbrel/widgets/Toast.h"

#include <gtest/gtest.h>

namespace selvane::test
{
namespace
{
using ui::widgets::SettingsPanel;

// Every callback of a panel, recorded as one line each.
struct Recorder
{
    // Hooks every callback of the panel, each appending one line; the order of lines in calls is
    // the order in which the panel raised them.
    explicit Recorder (SettingsPanel& p)
    {
        p.onClose = [this] { calls.add ("close"); };
        p.onScaleChanged = [this] (float s) { calls.add ("scale " + juce::String (s)); };
        p.onTooltipsChanged = [this] (bool on) { calls.add (on ? "tooltips on" : "tooltips off"); };
        p.onAppearanceModeChanged = [this] (const juce::String& m) { calls.add ("mode " + m); };
        p.onThemeSelected = [this] (const juce::String& id) { calls.add ("theme " + id); };
        p.onImportTheme = [this] { calls.add ("import"); };
        p.onOpenThemesFolder = [this] { calls.add ("themes folder"); };
        p.onOpenUserPresetFolder = [this] { calls.add ("preset folder"); };
        p.onResetDialogWarnings = [this] { calls.add ("reset warnings"); };
        p.onThemeFileDropped = [this] (const juce::File& f) { calls.add ("dropped " + f.getFileName()); };
    }
    // Each entry is a short fixed word plus any argument, so a whole sequence can be compared as
    // one joined string.
    juce::StringArray calls;
};

TEST (SettingsPanel, SettersShowTheValuesGiven)
{
    SettingsPanel panel;
    // 0.9 matches none of the four scale tabs, so none is shown on.
    panel.setScale (0.9f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (panel.getScaleTab (i).getToggleState()) << i;
    // The panel's setter only shows a value: 1.25 turns on tab 2 without raising onScaleChanged,
    // as the next test relies on.
    panel.setScale (1.25f);
    EXPECT_TRUE (panel.getScaleTab (2).getToggleState());

    // The mode tabs are AUTO (0), then LIGHT (1); "Auto" with a capital counts as unknown here and
    // falls back to AUTO, while lowercase "light" is matched.
    panel.setAppearanceMode ("Auto");
    EXPECT_TRUE (panel.getModeTab (0).getToggleState()) << "anything unknown shows AUTO";
    panel.setAppearanceMode ("light");
    EXPECT_TRUE (panel.getModeTab (1).getToggleState());
    EXPECT_FALSE (panel.getModeTab (0).getToggleState());

    panel.setTooltipsEnabled (false);
    EXPECT_TRUE (panel.getTooltipTab (false).getToggleState());
    EXPECT_FALSE (panel.getTooltipTab (true).getToggleState());

    // Theme ids map to display names; "custom" shows the text "Custom" with no menu entry selected
    // (id 0), and an unknown id also leaves no entry selected.
    panel.setSelectedTheme ("candyShell");
    EXPECT_EQ (panel.getThemeMenu().getText(), "Candy Shell");
    panel.setSelectedTheme ("custom");
    EXPECT_EQ (panel.getThemeMenu().getText(), "Custom");
    EXPECT_EQ (panel.getThemeMenu().getSelectedId(), 0);
    panel.setSelectedTheme ("nonsense");
    EXPECT_EQ (panel.getThemeMenu().getSelectedId(), 0);
}

// The setters run first and raise nothing, which is why the recorded list starts with the first
// click; tab 1 is scale 1.0, tab 3 is 1.5, mode tab 2 is dark and mode tab 0 is auto.
TEST (SettingsPanel, EveryControlRaisesItsCallbackAndTabsThatAreOnRaiseItAgain)
{
    SettingsPanel panel;
    Recorder r (panel);
    panel.setScale (1.0f);
    panel.setAppearanceMode ("dark");
    // Tab 1 already holds 1.0 from the setter, yet the click still raises "scale 1": a tab that is
    // on reports itself again.
    panel.getScaleTab (1).triggerClick(); // already on
    panel.getScaleTab (3).triggerClick();
    panel.getTooltipTab (false).triggerClick();
    panel.getTooltipTab (true).triggerClick();
    panel.getModeTab (2).triggerClick(); // already on
    panel.getModeTab (0).triggerClick();
    panel.getImportButton().triggerClick();
    panel.getThemesFolderButton().triggerClick();
    panel.getPresetFolderButton().triggerClick();
    panel.getResetWarningsButton().triggerClick();
    panel.getCloseButton().triggerClick();
    // The queued messages are delivered before the theme menu is changed, so any callback the
    // clicks posted arrives ahead of "theme candyShell" in the list.
    vimbrel::test::pumpMessages();
    // Menu id 2 is the theme candyShell; the synchronous notification raises onThemeSelected at
    // once.
    panel.getThemeMenu().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (r.calls.joinIntoString ("|"), juce::StringArray ({ "scale 1", "scale 1.5", "tooltips off", "tooltips on", "mode dark", "mode auto", "import",
                                             "themes folder", "preset folder", "reset warnings", "close", "theme candyShell" }).joinIntoString ("|"));
    // The clicks raised callbacks but left the tab states alone: the scale tab that is on is still
    // the one the setter chose, since it is the owner's job to call setScale back.
    EXPECT_TRUE (panel.getScaleTab (1).getToggleState()) << "a click does not toggle a scale tab itself";
    EXPECT_FALSE (panel.getScaleTab (3).getToggleState());
}

TEST (SettingsPanel, SectionsSitAtTheirPlacesAndTheDropZoneClosesTheColumn)
{
    SettingsPanel panel;
    // With a 420 by 708 panel the viewport is inset 16 px on the left, right and bottom (16 + 388
    // + 16 = 420, 98 + 594 + 16 = 708), below a 98 px header.
    panel.setBounds (0, 0, 420, 708);
    EXPECT_EQ (panel.getViewport().getBounds(), juce::Rectangle<int> (16, 98, 388, 594));
    EXPECT_EQ (panel.getBody().getWidth(), 380);
    // The dividers are y positions within the scrolling body, not within the panel.
    EXPECT_EQ (panel.getDividers(), (std::vector<int> { 8, 202, 440, 626, 694 }));
    // The drop zone is 348 px wide from x 16, so it ends at x 364, where scale tab 3 ends: four 84
    // px tabs with 4 px gaps (4 × 84 + 3 × 4 = 348).
    EXPECT_EQ (panel.getDropZone(), juce::Rectangle<int> (16, 702, 348, 44));
    // The body is 702 + 44 + 16 = 762 px tall, more than the 594 px viewport, so it scrolls and
    // ends 16 px below the drop zone.
    EXPECT_EQ (panel.getBody().getHeight(), panel.getDropZone().getBottom() + 16) << "nothing empty under the drop zone";
    EXPECT_EQ (panel.getScaleTab (0).getBounds(), juce::Rectangle<int> (16, 68, 84, 44));
    EXPECT_EQ (panel.getScaleTab (3).getRight(), 364);
    EXPECT_EQ (panel.getImportButton().getWidth(), 229);
    EXPECT_EQ (panel.getProductLine().getText(), "Selvane 0.8.1");
    // The framework line shows the version of the JUCE build it was compiled against, read from
    // SystemStats.
    EXPECT_EQ (panel.getFrameworkLine().getText(), juce::SystemStats::getJUCEVersion());
}

TEST (SettingsPanel, DropsImportOnlyTheFirstJsonFile)
{
    SettingsPanel panel;
    Recorder r (panel);
    const juce::StringArray files { "/tmp/notes.txt", "/tmp/a.json", "/tmp/b.json" };
    // The panel wants a drag when any file in it ends in .json; a .jsonl file does not count.
    EXPECT_TRUE (panel.isInterestedInFileDrag (files));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/x.jsonl" }));
    panel.fileDragEnter (files, 10, 10);
    EXPECT_TRUE (panel.isDragOver());
    // The drop clears the drag-over state and raises onThemeFileDropped once, for a.json, the
    // first JSON file in the list; the text file before it and b.json after it are skipped.
    panel.filesDropped (files, 10, 10);
    EXPECT_FALSE (panel.isDragOver());
    juce::StringArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.add ("/tmp/t" + juce::String (i) + ".json");
    // Out of a hundred JSON files only t0.json, the first, is passed on.
    panel.filesDropped (hundred, 0, 0);
    EXPECT_EQ (r.calls.joinIntoString ("|"), "dropped a.json|dropped t0.json");
}

//==============================================================================
class SettingsInEditor : public EditorCase
{
};

TEST_F (SettingsInEditor, PanelControlsDriveTheEditor)
{
    auto& e = openEditor();
    // Settings mode shows the editor's own settings panel, whose callbacks the editor has wired
    // up.
    e.setMode (ui::EditorMode::Settings);
    auto& panel = e.getSettingsPanel();
    // Scale tab 2 is 1.25; the editor widens to 1665 px, which is 1332 px × 1.25.
    panel.getScaleTab (2).triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_FLOAT_EQ (e.getDisplayScale(), 1.25f);
    EXPECT_EQ (e.getWidth(), 1665);
    EXPECT_TRUE (panel.getScaleTab (2).getToggleState());

    panel.getTooltipTab (false).triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_FALSE (e.isShowingTooltips());

    // Menu id 2 both switches the editor's theme and writes themeName to the stored settings
    // straight away, without waiting for a message pump.
    panel.getThemeMenu().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.getThemeName(), "candyShell");
    EXPECT_EQ (storedSettings()["themeName"], "candyShell");

    juce::StringArray revealed;
    // While the revealer is in scope, folder reveals go to this recorder, which keeps only each
    // folder's name, instead of opening a file browser.
    ui::ScopedFolderRevealer recorder ([&revealed] (const juce::File& f) { revealed.add (f.getFileName()); });
    panel.getThemesFolderButton().triggerClick();
    panel.getPresetFolderButton().triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_EQ (revealed.joinIntoString ("|"), "Themes|User");
    // Opening the themes folder also writes a template theme file into it, under the config folder
    // the fixture provides.
    EXPECT_TRUE (configFolder().getChildFile ("Selvane/Themes/custom-theme-template.json").existsAsFile());

    // Reset dialog warnings: the unsaved-changes question is asked again, and the user is told.
    e.setSuppressUnsavedChangesWarning (true);
    ASSERT_EQ (storedSettings()["suppressUnsavedChangesWarning"], "1");
    panel.getResetWarningsButton().triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_EQ (storedSettings()["suppressUnsavedChangesWarning"], "0");
    // Declared as a std::function so the lambda can call itself through its own reference; it
    // searches the editor's component tree depth first for an info-toned toast with that text.
    std::function<bool (juce::Component&)> toldReset = [&toldReset] (juce::Component& c) {
        if (auto* t = dynamic_cast<vimbrel::widgets::Toast*> (&c); t != nullptr && t->getText() == "Dialog warnings reset")
            return t->getTone() == vimbrel::widgets::Toast::info;
        for (auto* child : c.getChildren())
            if (toldReset (*child))
                return true;
        return false;
    };
    EXPECT_TRUE (toldReset (e));

    // The close button returns the editor from Settings mode to the workspace.
    panel.getCloseButton().triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_EQ (e.getMode(), ui::EditorMode::Workspace);
}

TEST_F (SettingsInEditor, ChoosingABuiltInThemeAfterACustomOneStoresIt)
{
    auto& e = openEditor();
    e.onThemeImportError = [] (const juce::String& m) { ADD_FAILURE() << m; };
    // Importing a JSON theme that sets one colour makes the theme a custom one, which the menu
    // shows as "Custom".
    e.importThemeJson (R"({"text": {"primary": "#ffffff"}})");
    auto& menu = e.getSettingsPanel().getThemeMenu();
    EXPECT_EQ (menu.getText(), "Custom");
    // Entry id 1 is the built-in theme stored as "dark" and shown as "Selvane", so choosing it
    // after a custom theme stores and shows a real theme again.
    menu.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (storedSettings()["themeName"], "dark");
    EXPECT_EQ (menu.getText(), "Selvane");
}

// A fixture theme file imported as the settings panel's drop does it: the editor takes its
// colours and the panel shows "Custom". With SELVANE_PANEL_SHOTS set to a folder, saves the
// editor after the import, and the help panel of each page for reading its texts.
TEST_F (SettingsInEditor, AFixtureThemeFileShowsCustom)
{
    auto& e = openEditor();
    e.onThemeImportError = [] (const juce::String& m) { ADD_FAILURE() << m; };
    e.setDisplayScale (1.25f);
    e.setMode (ui::EditorMode::Settings);
    // SELVANE_TEST_FIXTURES is a path set when the tests are built; the drop lists a non-JSON file
    // first, so it also checks that the JSON file is the one taken.
    const juce::File fixture (juce::String (SELVANE_TEST_FIXTURES) + "/themes/ember.json");
    e.getSettingsPanel().filesDropped ({ "/nowhere/readme.txt", fixture.getFullPathName() }, 10, 10);
    EXPECT_EQ (e.getSettingsPanel().getThemeMenu().getText(), "Custom");
    EXPECT_EQ (ui::palette[ui::token::accentPrimary], juce::Colour (0xFFFF7A1A));
    // The stored theme is the file's text exactly as read, so the custom theme can be loaded again
    // from settings.
    EXPECT_EQ (storedSettings()["themeJson"], fixture.loadFileAsString());

    // Without the variable the test ends here; the saves below are only for people reading the
    // pictures.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("SELVANE_PANEL_SHOTS", {});
    if (folder.isEmpty())
        return;
    ASSERT_TRUE (juce::File (folder).createDirectory().wasOk()) << folder;
    const auto save = [&folder, &e] (const juce::String& name) {
        // The snapshot covers the whole editor at a scale factor of 1.0, with its children.
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        juce::File file (folder + "/" + name + ".png");
        // juce::FileOutputStream writes after any bytes already in an existing file, so an old
        // picture is deleted first or the new PNG would follow it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    save ("settings-custom-125");
    e.selectTheme ("dark");
    e.setDisplayScale (1.0f);
    // Pages 0 to 4 are cast to MainPage; each is shown with the help panel open and saved under
    // the help panel's lowercased page name.
    for (int page = 0; page < 5; ++page)
    {
        e.setActivePage (static_cast<ui::MainPage> (page));
        e.setMode (ui::EditorMode::Help);
        save ("help-" + ui::widgets::HelpPanel::pageName (page).toLowerCase());
    }
}
} // namespace
} // namespace selvane::test
