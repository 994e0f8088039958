// Every dialog the editor opens, as a player sees it at 150 %: drawn inside the editor at the
// display scale, in the theme's colours (none of JUCE's own), with paths, versions and messages
// as they are written, not in capitals.
#include "DrawnText.h"
#include "EditorTestSupport.h"
#include "StateFileDialogs.h"
#include "support/GuiTestSupport.h"

#include "ui/shell/AudioOutput.h"
#include "ui/shell/StatusFooter.h"
#include "ui/settings/SettingsPanel.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/ContentDialog.h"
#include "vimbrel/widgets/FloatingPanel.h"

#include <gtest/gtest.h>

namespace selvane::test
{
namespace
{
vimbrel::widgets::FloatingPanel* shownPanel (juce::Component& root)
{
    if (auto* panel = dynamic_cast<vimbrel::widgets::FloatingPanel*> (&root); panel != nullptr && panel->isShown())
        return panel;
    for (auto* child : root.getChildren())
        if (auto* found = shownPanel (*child))
            return found;
    return nullptr;
}

juce::String drawnText (const drawn::Picture& picture, juce::Rectangle<int> area)
{
    juce::String text;
    for (const auto& run : drawn::runsOf (picture.glyphs))
        if (area.contains (run.box.getCentre()))
            text << run.text << "|";
    return text;
}

// JUCE's own scheme colours, which a stock dialog shows.
bool isJuceDefaultColour (juce::Colour c)
{
    static const juce::uint32 stock[] { 0xff323e44, 0xff263238, 0xff8e989b, 0xff42a2c8, 0xff181f22, 0xffe8e8e8, 0xffededed, 0xffd4d4d4 };
    for (auto argb : stock)
        if (c.getARGB() == argb)
            return true;
    return false;
}

struct DialogCase
{
    const char* name;
    std::function<void (ui::Editor&)> open;
    const char* title;
    const char* asWritten; // text that must be drawn as it is written
};

class DialogLook : public EditorCase, public ::testing::WithParamInterface<DialogCase>
{
protected:
    void TearDown() override
    {
        ui::setAudioOutputQuery ({});
        EditorCase::TearDown();
        vimbrel::test::pumpMessages (50);
    }
};

TEST_P (DialogLook, IsDrawnInTheEditorAtItsScaleInTheThemeWithTextAsWritten)
{
    const auto& c = GetParam();
    for (const auto* theme : { "dark", "candyShell" })
    {
        SCOPED_TRACE (theme);
        openEditor();
        editor->setDisplayScale (1.5f);
        editor->selectTheme (theme);
        c.open (*editor);
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return shownPanel (*editor) != nullptr; }, 5000)) << "no dialog inside the editor";
        vimbrel::test::pumpMessages (400); // the panel's entry fade
        auto* panel = shownPanel (*editor);
        ASSERT_NE (panel, nullptr);
        const auto card = editor->getLocalArea (panel, panel->getCardBounds());
        // The card is 1.5 times its size at 100 % and lies inside the editor.
        EXPECT_NEAR ((float) card.getWidth(), 1.5f * (float) panel->getCardBounds().getWidth(), 2.0f);
        EXPECT_TRUE (editor->getLocalBounds().contains (card)) << card.toString();

        const auto picture = drawn::render (*editor, 1.0f, true);
        int stock = 0;
        for (int y = card.getY(); y < card.getBottom(); ++y)
            for (int x = card.getX(); x < card.getRight(); ++x)
                stock += isJuceDefaultColour (picture.image.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_EQ (stock, 0) << "pixels in JUCE's own colours";

        const auto text = drawnText (picture, card);
        // Glyphs are noted without the spaces between them.
        EXPECT_TRUE (text.contains (juce::String (c.title).removeCharacters (" "))) << text;
        EXPECT_TRUE (text.contains (juce::String (c.asWritten).removeCharacters (" "))) << text;
        editor.reset();
        vimbrel::test::pumpMessages (50);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Dialogs, DialogLook,
    ::testing::Values (DialogCase { "PresetFile", [] (ui::Editor& e) { e.loadPresetFromFile(); }, "Load Selvane preset", "/Selvane/User" },
                       DialogCase { "ThemeFile", [] (ui::Editor& e) { e.chooseThemeJson(); }, "Import Selvane theme", "/Selvane/Themes" },
                       DialogCase { "ThemeImportFailed", [] (ui::Editor& e) { e.importThemeJson ("{\n  \"bg\": {}\n  \"text\": {}\n}"); },
                                    "Theme import failed", "Theme file is not valid JSON (line 3)." },
                       DialogCase { "AudioSettings",
                                    [] (ui::Editor& e) {
                                        ui::AudioOutputQuery query;
                                        query.isOutputOpen = [] { return false; };
                                        query.makeAudioSettings = [] {
                                            auto device = std::make_unique<juce::Label> ("device", "hw:0,0 on /dev/snd");
                                            device->setSize (480, 360);
                                            return std::unique_ptr<juce::Component> (std::move (device));
                                        };
                                        ui::setAudioOutputQuery (query);
                                        e.pollStatus();
                                        auto& button = e.getFooter().getAudioSettingsButton();
                                        ASSERT_TRUE (button.isVisible());
                                        button.onClick();
                                    },
                                    "Audio settings", "hw:0,0 on /dev/snd" },
                       // The standalone's state files: the name field shows the name as it is.
                       DialogCase { "SaveState",
                                    [] (ui::Editor& e) { standalone::saveStateWithDialog (e.getContent(), *e.getAudioProcessor(), nullptr); },
                                    "Save current state", "Selvane state" },
                       DialogCase { "LoadState",
                                    [] (ui::Editor& e) { standalone::loadStateWithDialog (e.getContent(), *e.getAudioProcessor(), nullptr); },
                                    "Load a saved state", "Load a saved state" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The settings panel's about lines name the versions as they are written.
TEST_F (EditorCase, TheAboutLinesShowVersionsAsWritten)
{
    auto& panel = openEditor().getSettingsPanel();
    panel.setSize (420, 2000);
    const auto text = drawnText (drawn::render (panel, 1.0f, true), panel.getLocalBounds());
    EXPECT_TRUE (text.contains ("JUCEv7")) << text;
}
} // namespace
} // namespace selvane::test

namespace selvane::test
{
namespace
{
// Each page's help panel is as tall as its help: its last line near its bottom, no empty half.
TEST_F (EditorCase, EachHelpPanelIsAsTallAsItsHelp)
{
    auto& e = openEditor();
    for (const auto page : { ui::MainPage::Sound, ui::MainPage::Perform, ui::MainPage::Pattern, ui::MainPage::Effects, ui::MainPage::Matrix })
    {
        SCOPED_TRACE ((int) page);
        e.setActivePage (page);
        e.setMode (ui::EditorMode::Help);
        auto& help = e.getHelpPanel();
        EXPECT_EQ (help.getHeight(), juce::jmin (708, help.preferredHeight()));
        EXPECT_LT (help.getHeight(), 708) << "the help of this page fills less than the side panel's height";
        // The last text sits within 72 px of the bottom edge.
        const auto picture = drawn::render (help, 1.0f, true);
        int lowest = 0;
        for (const auto& g : picture.glyphs)
            lowest = juce::jmax (lowest, g.box.getBottom());
        EXPECT_GT (lowest, help.getHeight() - 72);
        e.setMode (ui::EditorMode::Workspace);
    }
}
} // namespace
} // namespace selvane::test
