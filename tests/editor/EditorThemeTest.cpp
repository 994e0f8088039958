// The editor resolves its stored theme and appearance, follows the desktop's dark mode only in
// "auto", and a theme change in one editor recolours every open one.
#include "processor/PluginProcessor.h"
#include "support/GuiTestSupport.h"
#include "ui/Editor.h"
#include "ui/settings/SettingsStore.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeApplication.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/Knob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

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
        // The library's theme too: the tests after this one paint in it.
        palette = Palette();
        installPaletteTheme();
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

namespace
{
template <typename Wanted>
Wanted* findFirst (juce::Component& root)
{
    if (auto* found = dynamic_cast<Wanted*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findFirst<Wanted> (*child))
            return found;
    return nullptr;
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// The colour most pixels have.
juce::Colour groundOf (const juce::Image& image)
{
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    return juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
}

// Pixels much nearer the text colour than the ground: the body of the glyphs.
int textPixels (const juce::Image& image, juce::Colour text, juce::Colour ground)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += 3 * distance (image.getPixelAt (x, y), text) < distance (image.getPixelAt (x, y), ground) ? 1 : 0;
    return count;
}

juce::Component* shownMenu()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return vimbrel::test::pumpUntil ([&] { return modal.getNumModalComponents() == 1; }) ? modal.getModalComponent (0) : nullptr;
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
}
} // namespace

// The header's menu, a choice dropdown, a knob's context menu and tooltips show in the editor's
// look: the theme's surface, border and text, in both halves of every built-in theme; and a
// dropdown's text keeps the caption colour when the editor goes into a window (a combo box
// re-colours its text then).
TEST_F (EditorTheme, PopUpMenusAndDropdownTextsTakeTheColoursOfEveryTheme)
{
    Editor editor (processor);
    // The knob is right-clicked where it shows: on the Sound page, whichever page an earlier test
    // left in the stored settings.
    editor.setActivePage (MainPage::Sound);
    auto& view = *editor.getWorkspaceHost()->getSoundView();
    auto* dropdown = findFirst<vimbrel::widgets::ChoiceDropdown> (view);
    auto* knob = findFirst<vimbrel::widgets::Knob> (view);
    ASSERT_NE (dropdown, nullptr);
    ASSERT_NE (knob, nullptr);

    for (const auto& theme : kBuiltInThemes)
        for (const char* appearance : { "dark", "light" })
        {
            SCOPED_TRACE (juce::String (theme.id) + " " + appearance);
            editor.applyAppearanceMode (appearance);
            editor.selectTheme (theme.id);
            vimbrel::test::DesktopWindow window (editor, { 0, 0, editor.getWidth(), editor.getHeight() });
            vimbrel::test::pumpMessages (20);
            // Looked up afresh: a combo box rebuilds its text label when its hierarchy changes.
            auto* dropdownText = findFirst<juce::Label> (dropdown->getComboBox());
            ASSERT_NE (dropdownText, nullptr);
            EXPECT_EQ (dropdownText->findColour (juce::Label::textColourId), palette[token::textSecondary]);

            const auto knobCentre = editor.getLocalArea (knob, knob->getLocalBounds()).getCentre().toFloat();
            const std::pair<const char*, std::function<void()>> openers[] {
                { "header menu", [&] { editor.showGlobalMenu(); } },
                { "choice dropdown", [&] { dropdown->getComboBox().showPopup(); } },
                { "knob context menu", [&] { window.rightClick (knobCentre); } },
            };
            for (const auto& [name, open] : openers)
            {
                SCOPED_TRACE (name);
                open();
                auto* menu = shownMenu();
                ASSERT_NE (menu, nullptr);
                EXPECT_EQ (&menu->getLookAndFeel(), &editor.getLookAndFeel());
                const auto image = vimbrel::test::snapshot (*menu);
                ASSERT_GT (image.getWidth(), 8);
                EXPECT_TRUE (vimbrel::test::near (groundOf (image), palette[token::bgSurface], 2)) << "surface";
                EXPECT_GT (textPixels (image, palette[token::textPrimary], palette[token::bgSurface]), 20) << "item texts";
                closeMenus();
            }

            SCOPED_TRACE ("tooltip");
            juce::Image tip (juce::Image::ARGB, 220, 28, true);
            {
                juce::Graphics g (tip);
                editor.getLookAndFeel().drawTooltip (g, "Sets the cutoff of the filter", tip.getWidth(), tip.getHeight());
            }
            EXPECT_TRUE (vimbrel::test::near (groundOf (tip), palette[token::bgSurface], 2)) << "surface";
            EXPECT_GT (textPixels (tip, palette[token::textPrimary], palette[token::bgSurface]), 20) << "text";
        }
}

// Every built-in theme, dark and light, holds the contrast rules a theme file is held to: the
// library's (text 4.5:1 on every surface, marks 3:1), and the product's own text tokens on the
// grounds and control fills they are drawn on, disabled text at 3:1. The control wells and marks
// derive from the theme shown, not from the first one loaded.
TEST_F (EditorTheme, EveryBuiltInThemeKeepsItsTextsLegible)
{
    const auto ratio = [] (juce::Colour a, juce::Colour b) { return vimbrel::theme::contrastRatio (a, b); };
    struct Pair
    {
        token::Base text;
        int ground; // a base token, or baseCount + a derived token
        float minimum;
    };
    const Pair pairs[] {
        { token::textPrimary, token::bgGround, 4.5f },    { token::textSecondary, token::bgGround, 4.5f },
        { token::textTertiary, token::bgGround, 4.5f },   { token::textPrimary, token::bgSurface, 4.5f },
        { token::textSecondary, token::bgSurface, 4.5f }, { token::textTertiary, token::bgSurface, 4.5f },
        { token::textSecondary, token::bgPanel, 4.5f },   { token::textTertiary, token::bgSurface2, 4.5f },
        { token::textDisabled, token::bgSurface, 3.0f },  { token::controlText, token::controlFill, 4.5f },
        { token::controlText, token::controlFillActive, 4.5f },
        { token::accentPrimaryText, token::bgSurface, 4.5f },
    };
    juce::StringArray failures;
    for (const auto& theme : kBuiltInThemes)
        for (const bool dark : { true, false })
        {
            const auto name = juce::String (theme.id) + (dark ? " dark" : " light");
            ASSERT_TRUE (applyBuiltInTheme (theme.id, dark));
            EXPECT_EQ (palette.derived, deriveControlTokens (palette.base)) << name;
            installPaletteTheme();
            juce::String message;
            if (! vimbrel::theme::currentTheme().validateContrast (message))
                failures.add (name + ": " + message);
            for (const auto& p : pairs)
            {
                const auto ground = palette.base[(size_t) p.ground];
                const float r = ratio (ground.overlaidWith (palette.base[(size_t) p.text]), ground);
                if (r < p.minimum)
                    failures.add (name + ": " + token::baseName (p.text) + " on " + token::baseName (p.ground) + " " + juce::String (r, 2));
            }
            // A switched-off card's texts (its title, labels and values, dimmed) on the card.
            // A bypassed effect card's, likewise.
            for (const float alpha : { hierarchyStyle (0).offAlpha, hierarchyStyle (1).offAlpha, hierarchyStyle (2).offAlpha,
                                       vimbrel::widgets::BypassablePanel::bypassedAlpha })
            {
                const auto card = palette[token::bgSurface];
                const auto dimmed = card.overlaidWith (palette[token::textSecondary].withMultipliedAlpha (alpha));
                if (ratio (dimmed, card) < 3.0f)
                    failures.add (name + ": text dimmed to " + juce::String (alpha, 2) + " " + juce::String (ratio (dimmed, card), 2));
            }
            // A dropdown's chevron on its well, over the card it sits on.
            const auto well = palette[token::bgSurface].overlaidWith (palette.derived[token::dropdownBgActive].withMultipliedAlpha (0.72f));
            if (ratio (palette.derived[token::dropdownMark], well) < 3.0f)
                failures.add (name + ": dropdown mark on its well " + juce::String (ratio (palette.derived[token::dropdownMark], well), 2));
        }
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// A menu that brings no look-and-feel of its own (the standalone's Options menu, a host-side
// helper) still wears the editor's theme while an editor is open, in a dark and a light theme.
TEST_F (EditorTheme, MenusWithoutALookOfTheirOwnWearTheTheme)
{
    Editor editor (processor);
    vimbrel::test::DesktopWindow window (editor, { 0, 0, editor.getWidth(), editor.getHeight() });
    for (const auto& [theme, appearance] : { std::pair<const char*, const char*> { "dark", "dark" }, { "candyShell", "light" } })
    {
        SCOPED_TRACE (juce::String (theme) + " " + appearance);
        editor.applyAppearanceMode (appearance);
        editor.selectTheme (theme);
        juce::PopupMenu menu;
        menu.addItem (1, "Audio/MIDI Settings...");
        menu.addItem (2, "Save current state...");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor.getHeader()));
        auto* shown = shownMenu();
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (&shown->getLookAndFeel(), &editor.getLookAndFeel());
        const auto image = vimbrel::test::snapshot (*shown);
        EXPECT_TRUE (vimbrel::test::near (groundOf (image), palette[token::bgSurface], 2)) << "surface";
        EXPECT_GT (textPixels (image, palette[token::textPrimary], palette[token::bgSurface]), 20) << "item texts";
        closeMenus();
    }
}

// A dropdown's menu opens inside the editor's window; at every display scale it is at least as
// wide on screen as the box it drops from and grows with the scale like the rest of the editor.
// The header's menu (at its button while the pointer is elsewhere, at the mouse from a click on
// the button) grows with the scale too.
TEST_F (EditorTheme, MenusGrowWithTheDisplayScale)
{
    Editor editor (processor);
    vimbrel::test::DesktopWindow window (editor, { 0, 0, 1998, 1389 });
    auto* dropdown = findFirst<vimbrel::widgets::ChoiceDropdown> (*editor.getWorkspaceHost()->getSoundView());
    ASSERT_NE (dropdown, nullptr);
    auto& box = dropdown->getComboBox();
    auto& menuButton = editor.getHeader().getMenuButton();
    // The pointer on the button, wherever the scale puts it: a click's press.
    const auto pointAtMenuButton = [&] {
        const auto at = editor.getLocalPoint (&menuButton, menuButton.getLocalBounds().getCentre());
        juce::Desktop::setMousePosition (editor.localPointToGlobal (at));
        window.moveTo (at.toFloat());
        vimbrel::test::pumpMessages (40);
    };
    const std::tuple<const char*, std::function<void()>, juce::Component*> openers[] {
        { "choice dropdown", [&] { box.showPopup(); }, &box },
        { "header menu from its button", [&] {
             pointAtMenuButton();
             editor.showGlobalMenu();
         }, nullptr },
    };
    for (const auto& [name, open, anchor] : openers)
    {
        SCOPED_TRACE (name);
        juce::Rectangle<int> atFullSize;
        for (const float scale : { 1.0f, 1.5f, 1.25f })
        {
            SCOPED_TRACE (scale);
            editor.setDisplayScale (scale);
            vimbrel::test::pumpMessages (20);
            open();
            auto* menu = shownMenu();
            ASSERT_NE (menu, nullptr);
            const auto shown = menu->getScreenBounds();
            if (anchor != nullptr)
                EXPECT_GE (shown.getWidth(), anchor->getScreenBounds().getWidth() - 1);
            else
            {
                // JUCE puts the menu on whichever side of the mouse it fits: one corner is there.
                const auto mouse = juce::Desktop::getMousePosition();
                int nearest = std::numeric_limits<int>::max();
                for (const auto corner : { shown.getTopLeft(), shown.getTopRight(), shown.getBottomLeft(), shown.getBottomRight() })
                    nearest = std::min (nearest, corner.getDistanceFrom (mouse));
                EXPECT_LE (nearest, 4) << "at the mouse"; // rounding through the scale
            }
            if (atFullSize.isEmpty())
                atFullSize = shown;
            EXPECT_NEAR (shown.getWidth(), atFullSize.getWidth() * scale, 2.0f);
            EXPECT_NEAR (shown.getHeight(), atFullSize.getHeight() * scale, 2.0f);
            closeMenus();
        }
    }
    editor.setDisplayScale (1.0f);
}
