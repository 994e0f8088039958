// The editor resolves its stored theme and appearance, follows the desktop's dark mode only in
// "auto", and a theme change in one editor recolours every open one.
#include "processor/PluginProcessor.h"
#include "ui/Editor.h"
#include "ui/Palette.h"
#include "ui/SettingsStore.h"
#include "ui/ThemeApplication.h"

#include <gtest/gtest.h>

using namespace selvane::ui;

namespace
{
class EditorTheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setSystemDarkModeQuery ([this] { return systemDark; });
        store (juce::String ("dark"), juce::String ("dark"));
    }

    void TearDown() override
    {
        setSystemDarkModeQuery ({});
        store (juce::String ("dark"), juce::String ("dark"));
        palette = Palette();
    }

    static void store (const juce::String& themeName, const juce::String& appearance)
    {
        auto settings = openSettingsFile ("Selvane", "settings");
        settings->setValue ("themeName", themeName);
        settings->setValue ("appearanceMode", appearance);
    }

    static juce::uint32 ground() { return palette[token::bgGround].getARGB() & 0x00FFFFFFu; }

    bool systemDark = true;
    SelvaneAudioProcessor processor;
};
} // namespace

TEST_F (EditorTheme, StoredThemeAndAppearanceChooseThePalette)
{
    struct Case
    {
        juce::String theme, appearance;
        bool systemDark;
        juce::uint32 ground;
        juce::String keptName;
    };
    const Case cases[] {
        { "candyShell", "light", true, 0xFBF2E2, "candyShell" },
        { "candyShell", "dark", false, 0x180A02, "candyShell" },
        { "orrimatBox", "auto", true, 0xEAD9BE, "orrimatBox" },
        { "orrimatBox", "auto", false, 0xF5EDD6, "orrimatBox" },
        { "phaseMatrix", "Light", false, 0xF2F5FC, "phaseMatrix" }, // not "light": it follows the desktop
        { "untitled", "light", true, 0xF6FAF9, "untitled" },
        { "custom", "dark", false, 0x030D0A, "dark" },              // no stored JSON: falls back in memory
        { "Dark", "light", true, 0xF6FAF9, "dark" },
        { "", "", false, 0xF6FAF9, "dark" },
        { juce::String::repeatedString ("x", 10240), "dark", true, 0x030D0A, "dark" },
        { juce::String::fromUTF8 ("th\xc3\xa8me"), juce::String::fromUTF8 ("cl\xc3\xa4r"), false, 0xF6FAF9, "dark" },
    };
    for (const auto& c : cases)
    {
        systemDark = c.systemDark;
        store (c.theme, c.appearance);
        Editor editor (processor);
        EXPECT_EQ (ground(), c.ground) << c.theme.substring (0, 20) << " / " << c.appearance;
        EXPECT_EQ (editor.getThemeName(), c.keptName) << c.theme.substring (0, 20);
        EXPECT_EQ (openSettingsFile ("Selvane", "settings")->getValue ("themeName"), c.theme) << "the file keeps its name";
        EXPECT_EQ (vimbrel::theme::currentTheme().colour (vimbrel::theme::colour::surfaceBase).getARGB() & 0x00FFFFFFu, c.ground);
    }
}

TEST_F (EditorTheme, DesktopDarkModeChangesActOnlyInAuto)
{
    store ("graphiteBloom", "auto");
    Editor editor (processor);
    EXPECT_EQ (ground(), 0x080909u);

    systemDark = false;
    editor.darkModeSettingChanged();
    EXPECT_EQ (ground(), 0xF4F8F7u) << "auto follows the desktop at once";

    editor.applyAppearanceMode ("dark");
    EXPECT_EQ (ground(), 0x080909u);
    systemDark = true;
    editor.darkModeSettingChanged();
    systemDark = false;
    editor.darkModeSettingChanged();
    EXPECT_EQ (ground(), 0x080909u) << "in dark mode a desktop change changes nothing";
}

TEST_F (EditorTheme, AThemeChosenInOneEditorRecoloursEveryOpenEditor)
{
    SelvaneAudioProcessor otherProcessor;
    Editor first (processor), second (otherProcessor);
    juce::Label caption ({}, "CUTOFF");
    second.getContent().addAndMakeVisible (caption);
    ASSERT_EQ (second.getThemeName(), "dark");

    first.selectTheme ("puttyTerminal");
    EXPECT_EQ (second.getThemeName(), "puttyTerminal");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId).getARGB(), 0xFF66C888u) << "puttyTerminal D text.secondary";
    auto* frame = second.getWorkspaceHost()->getSoundView();
    EXPECT_EQ (frame->getFillColour().getARGB(), 0xFF031408u) << "the Sound page's frame in bg.surface";

    // The other editor's next dark-mode change must not bring back the theme it started with.
    second.applyAppearanceMode ("auto");
    systemDark = false;
    second.darkModeSettingChanged();
    EXPECT_EQ (ground(), 0xF2F9F4u) << "puttyTerminal L";
    EXPECT_EQ (first.getThemeName(), "puttyTerminal");
    EXPECT_EQ (first.getAppearanceMode(), "auto");

    first.selectTheme ("no such theme");
    EXPECT_EQ (second.getThemeName(), "dark");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId).getARGB(), 0xFF293738u) << "dark L text.secondary";
}
