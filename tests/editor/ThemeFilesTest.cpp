// Theme files: classification, the token-section reader, the library forms, the template, the
// themes folder, and imports through the editor (files, drops and the stored custom theme).
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/EditorActions.h"
#include "ui/shell/FolderReveal.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/theme/ThemeFiles.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/Toast.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvane::test
{
namespace
{
using namespace ui;

// Every case starts from the default palette and the library theme made from it.
class ThemeFileCase : public EditorCase
{
protected:
    // The base fixture's setup runs first, and the palette reset comes after it.
    void SetUp() override
    {
        EditorCase::SetUp();
        resetPalette();
    }
    // The palette is shared by every test in the process, so it is reset after each case too.
    // Without this, a theme one case applied would still be in place for the next case.
    void TearDown() override
    {
        EditorCase::TearDown();
        resetPalette();
    }
    // The palette is assigned before installPaletteTheme runs, so the library theme is built from
    // the default values rather than from whatever the last case left behind.
    static void resetPalette()
    {
        palette = Palette();
        installPaletteTheme();
    }
    // Only the base and derived colour sets are compared; any other Palette member is ignored.
    static bool sameColours (const Palette& a, const Palette& b) { return a.base == b.base && a.derived == b.derived; }
};

struct TextCase
{
    // Also used as the test name suffix by the naming lambda of the instantiation below.
    const char* name;
    std::string json;
    const char* error; // empty: accepted
    // A megabyte text is built when its test runs, not with the table: every process of the suite
    // builds every case's parameters, whichever test it runs.
    std::string (*build)() = nullptr;
};

class ThemeTexts : public ThemeFileCase, public ::testing::WithParamInterface<TextCase>
{
};

// Refused texts change nothing; accepted ones change the palette.
TEST_P (ThemeTexts, AreAcceptedOrRefusedWithTheirMessage)
{
    // When build is set it supplies the text and json is ignored. The megabyte cases leave json
    // empty for this reason.
    const auto& c = GetParam();
    const auto before = palette;
    const auto beforeTheme = vimbrel::theme::currentTheme().colours;
    const auto json = c.build != nullptr ? c.build() : c.json;
    // The explicit byte count passes the whole string, whatever it contains.
    const auto error = installThemeText (juce::String::fromUTF8 (json.data(), (int) json.size()));
    EXPECT_EQ (error, juce::String (c.error));
    // Only refusals are checked for leaving palette and theme alone. Accepted cases such as
    // EmptySection or DuplicateKeys only need an empty error.
    if (error.isNotEmpty())
    {
        EXPECT_TRUE (sameColours (palette, before));
        EXPECT_EQ (vimbrel::theme::currentTheme().colours, beforeTheme);
    }
}

// Writes depth opening brackets, then as many closing ones. For example, nested(3) is "[[[]]]", so
// the text is 2*depth bytes long.
std::string nested (int depth) { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); }

// The two megabyte cases fix the order of the limits. nested(1 << 19) is 1,048,576 bytes and is
// refused for depth, so that size is still allowed. nested((1 << 19) + 1) is 1,048,578 bytes and
// is refused for size, so size is judged before nesting. LongNumber puts a 1 before forty 9s,
// giving 41 digits.
INSTANTIATE_TEST_SUITE_P (
    ThemeFiles, ThemeTexts,
    ::testing::Values (
        TextCase { "Empty", " \n", "Theme file is empty." },
        TextCase { "Garbage", "}{ not json", "Theme file is not valid JSON (line 1)." },
        TextCase { "MissingComma", "{\n  \"bg\": {\n    \"ground\": \"#000000\"\n    \"surface\": \"#101010\"\n  }\n}",
                   "Theme file is not valid JSON (line 4)." },
        TextCase { "Unclosed", "{\n  \"text\": {\"primary\": \"#FFFFFF\"}\n", "Theme file is not valid JSON (line 3)." },
        TextCase { "BareNumber", "42", "Theme JSON must be an object." },
        TextCase { "Array", "[1, 2]", "Theme JSON must be an object." },
        TextCase { "BareString", "\"#\"", "Theme JSON must be an object." },
        TextCase { "SectionNotObject", R"({"bg": "dark"})", "Theme JSON must use Selvane token sections or Vimbrel theme roles." },
        TextCase { "WrongTypesEverywhere", R"({"bg": 1, "text": [], "accent": true, "name": {}})",
                   "Theme JSON must use Selvane token sections or Vimbrel theme roles." },
        TextCase { "EmptySection", R"({"bg": {}})", "" },
        TextCase { "V2WithoutColours", R"({"schema": "vimbrel.theme.v2"})", "Theme v2 requires a colors object." },
        TextCase { "ShortRole", R"({"colors": {"text.primary": "#123"}})", "Missing or invalid colour role: text.primary" },
        TextCase { "V3BadDigit", R"({"schema": "vimbrel.theme.v3", "colors": {"text.primary": "#12345g"}})",
                   "Invalid colour role: text.primary" },
        TextCase { "V3Contrast", R"({"schema": "vimbrel.theme.v3", "colors": {"text.muted": "#303030"}})",
                   "text.muted on surface.base contrast 1.49 below 4.5" },
        TextCase { "NestedMegabyte", {}, "Theme JSON is nested too deeply.", [] { return nested (1 << 19); } },
        TextCase { "OverAMegabyte", {}, "Theme JSON is too large.", [] { return nested ((1 << 19) + 1); } },
        TextCase { "NestedDeeply", nested (100), "Theme JSON is nested too deeply." },
        TextCase { "LongNumber", R"({"bg": {"ground": 1)" + std::string (40, '9') + "}}", "Theme JSON holds a number too long to read." },
        TextCase { "DuplicateKeys", R"({"text": {"primary": "#FF0000"}, "text": {"primary": "#00FF00"}})", "" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (ThemeFileCase, TokenSectionColoursAreAlphaFirstAndResetTheRestToTheDarkPalette)
{
    // A built-in theme plus a changed derived token come first, so the test can show that token
    // sections reset to a fresh dark Palette rather than build on the current one.
    applyBuiltInTheme ("candyShell", false);
    palette.derived[token::valueBg] = juce::Colours::orange;
    ASSERT_EQ (installThemeText (R"({"text": {"primary": "#80FF0000", "secondary": " 00ff00 ", "tertiary": "#12345g",
        "disabled": "#123"}, "control": {"valueBg": "#0000ff"}, "name": "ignored"})"),
               "");
    // Token colours put alpha first: "#80FF0000" keeps 0x80 as alpha. " 00ff00 ", with spaces and
    // no '#', is still read and becomes opaque.
    EXPECT_EQ (palette[token::textPrimary], juce::Colour (0x80FF0000));
    EXPECT_EQ (palette[token::textSecondary], juce::Colour (0xFF00FF00));
    const Palette fresh;
    // Both "#12345g" (bad digit) and "#123" (too short) are skipped without refusing the file.
    EXPECT_EQ (palette[token::textTertiary], fresh[token::textTertiary]) << "a bad digit keeps the reset value";
    EXPECT_EQ (palette[token::textDisabled], fresh[token::textDisabled]);
    EXPECT_EQ (palette[token::bgGround], fresh[token::bgGround]) << "reset to the dark palette, not the current theme";
    EXPECT_EQ (palette[token::valueBg], juce::Colour (0xFF0000FF));
    EXPECT_EQ (palette[token::toggleBg], fresh[token::toggleBg]) << "derived tokens not given keep their value";
}

TEST_F (ThemeFileCase, LibraryColoursAreAlphaLastAndVersionOneIsMigrated)
{
    juce::String error;
    // Both are read, and both fail a contrast rule: the caller treats that as a refusal.
    auto v3 = parseVimbrelThemeJson (R"({"schema": "vimbrel.theme.v3", "colors": {"text.primary": "#FF000080"}})", error);
    EXPECT_TRUE (error.contains (" contrast ")) << error;
    EXPECT_TRUE (v3.accepted);
    EXPECT_EQ (v3.theme.colour (vimbrel::theme::colour::textPrimary), juce::Colour (0x80FF0000));

    error.clear();
    // A flat text with no schema and no colors object is read as the first library form and
    // migrated under the id "migrated". The error out-parameter matches the result's message.
    auto v1 = parseVimbrelThemeJson (R"({"bgGround": "#101010"})", error);
    EXPECT_EQ (error, v1.message);
    EXPECT_EQ (v1.theme.id, "migrated");
    EXPECT_EQ (v1.theme.colour (vimbrel::theme::colour::surfaceBase), juce::Colour (0xFF101010));
    EXPECT_TRUE (isLibraryThemeForm (juce::JSON::parse (R"({"bgGround": "#101010"})"), R"({"bgGround": "#101010"})"));
}

TEST_F (ThemeFileCase, TemplateIsTheDefaultPaletteOnOneLine)
{
    const auto text = makeCustomThemeTemplateJson();
    // Prefixing the text that follows the first "ground" entry and comparing with the whole text
    // checks that the template starts with exactly the name and the ground colour.
    EXPECT_EQ (text,
               R"({"name": "Custom", "bg": {"ground": "#030d0a", )"
               + text.fromFirstOccurrenceOf (R"("ground": "#030d0a", )", false, false));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains (R"("valueBg": "#0d2a2f")"));
    // Every token round-trips through the token reader (the template is opaque, the palette's
    // derived tokens with alpha come back opaque).
    const Palette before;
    ASSERT_EQ (installThemeText (text), "");
    EXPECT_EQ (palette.base, before.base);
    // A derived token that has alpha in the palette is written opaque in the template, so after
    // the round trip it compares equal only once withAlpha(1.0f) is applied.
    EXPECT_EQ (palette[token::valueBg], before[token::valueBg].withAlpha (1.0f));
    // Section and key order as the form lists them.
    const auto keys = juce::JSON::parse (text).getDynamicObject()->getProperties();
    juce::StringArray names;
    for (const auto& p : keys)
        names.add (p.name.toString());
    // The property order of the parsed object shows the section order the template writes.
    EXPECT_EQ (names.joinIntoString (","), "name,bg,border,text,accent,semantic,source,control");
}

TEST_F (ThemeFileCase, ThemesFolderIsMadeOnceWithItsTemplate)
{
    // The expected location is read before VIMBREL_SETTINGS_HOME is pointed elsewhere, and the
    // call must still return that same folder.
    const auto folder = themesFolderLocation();
    folder.deleteRecursively();
    setenv ("VIMBREL_SETTINGS_HOME", configFolder().getChildFile ("elsewhere").getFullPathName().toRawUTF8(), 1);
    bool failed = true;
    EXPECT_EQ (EditorActions::themesFolder ("{\"name\": \"Custom\"}", &failed), folder);
    EXPECT_FALSE (failed);
    const auto templateFile = folder.getChildFile ("custom-theme-template.json");
    EXPECT_EQ (templateFile.loadFileAsString(), "{\"name\": \"Custom\"}");
    // Hidden files are not counted, so exactly one visible entry means only the template was
    // written.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);

    templateFile.deleteFile();
    // The folder already exists, so no template is written even though the old one was deleted.
    EditorActions::themesFolder ("{}", &failed);
    EXPECT_FALSE (templateFile.exists()) << "an existing folder is left as it is";
    folder.deleteRecursively();
}

TEST_F (ThemeFileCase, TemplateThatCannotBeWrittenIsReported)
{
    juce::StringArray revealed;
    // The revealer records each folder path in place of opening it, so the test can count reveal
    // attempts.
    ui::ScopedFolderRevealer recorder ([&revealed] (const juce::File& f) { revealed.add (f.getFullPathName()); });
    auto& e = openEditor();
    // A file where the product's folder belongs: neither the themes folder nor its template can
    // be made (file modes would not stop a test run as root).
    const auto parent = themesFolderLocation().getParentDirectory();
    parent.deleteRecursively();
    // A plain file at the parent's path makes creating the folder and writing the template both
    // fail, whatever the process's permissions.
    ASSERT_TRUE (parent.replaceWithText ("in the way"));
    e.openThemesFolder();
    // The blocking file is removed right after the call so later cases can create the folder.
    parent.deleteFile();
    // The folder is revealed once even though writing failed.
    EXPECT_EQ (revealed.size(), 1);
    bool toast = false;
    // A warning toast with that exact text must be among the editor content's children.
    for (auto* child : e.getContent().getChildren())
        if (auto* t = dynamic_cast<vimbrel::widgets::Toast*> (child))
            toast = toast || (t->getText() == "Could not write the theme template" && t->getTone() == vimbrel::widgets::Toast::warning);
    EXPECT_TRUE (toast);
}

//==============================================================================
// Imports through the editor: every refusal shows the error and leaves palette and settings alone.
class ThemeImport : public ThemeFileCase
{
protected:
    ui::Editor& open()
    {
        auto& e = openEditor();
        // Each import refusal is collected here, so the tests can count messages and read their
        // text.
        e.onThemeImportError = [this] (const juce::String& m) { errors.add (m); };
        return e;
    }
    juce::File scratch (const juce::String& name) const
    {
        // Scratch files live in an "import" folder under the config folder, created on demand.
        auto dir = configFolder().getChildFile ("import");
        dir.createDirectory();
        return dir.getChildFile (name);
    }
    juce::StringArray errors;
};

TEST_F (ThemeImport, UnreadableFilesShowTheAlertAndChangeNothing)
{
    auto& e = open();
    const auto before = palette;
    const auto storedBefore = storedSettings();

    const auto folder = scratch ("folder.json");
    // Seven inputs, each refused in its own way: a directory, a FIFO (reading it would wait for a
    // writer), a link to the endless /dev/zero, a file over the size limit, a non-UTF-8 file, a
    // missing file, and a file with an embedded NUL.
    folder.createDirectory();
    const auto fifo = scratch ("fifo.json");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = scratch ("zero.json");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    const auto big = scratch ("big.json");
    {
        juce::FileOutputStream out (big);
        // The big file holds 10 bytes of valid JSON followed by 32 blocks of 65,536 spaces,
        // 2,097,162 bytes in all, which is over the one-megabyte limit.
        const std::string block (1 << 16, ' ');
        out.write ("{\"bg\": {}}", 10);
        for (int i = 0; i < 32; ++i)
            out.write (block.data(), block.size());
    }
    const auto notUtf8 = scratch ("latin.json");
    // A lone 0xe9 byte is not valid UTF-8. The 14 is the exact byte count of the literal.
    notUtf8.replaceWithData ("{\"name\": \"\xe9\"}", 14);
    const auto missing = scratch ("missing.json");
    // A NUL byte ends the text for the checks but not for JUCE's JSON reader, which then
    // multiplies the digits after it past a 64-bit integer.
    const auto withNul = scratch ("nul.json");
    // The NUL is written as \000, with all three octal digits, so the '4' after it is not
    // swallowed into the escape.
    withNul.replaceWithData ("{\"a\":-\0004444488888888888888888}", 30);

    for (const auto& f : { folder, fifo, zero, big, notUtf8, missing, withNul })
        e.importThemeFile (f);
    EXPECT_EQ (errors.size(), 7) << errors.joinIntoString ("\n");
    // Index 3 is the big file, the fourth in the import order.
    EXPECT_TRUE (errors[3] == "Theme JSON is too large.");
    EXPECT_TRUE (sameColours (palette, before));
    EXPECT_EQ (e.getThemeName(), "dark");
    EXPECT_EQ (storedSettings(), storedBefore);
}

TEST_F (ThemeImport, AFileImportBecomesTheStoredCustomThemeAndComesBack)
{
    auto& e = open();
    const auto file = scratch ("mine.json");
    // The three leading bytes are the UTF-8 byte-order mark, which the import must skip before
    // reading the JSON.
    const std::string bytes = "\xef\xbb\xbf" R"({"accent": {"primary": "#ff8800"}})";
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << "with a byte-order mark, as some editors write";
    e.importThemeFile (file);
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (palette[token::accentPrimary], juce::Colour (0xFFFF8800));
    EXPECT_EQ (e.getThemeName(), "custom");
    EXPECT_EQ (e.getSettingsPanel().getThemeMenu().getText(), "Custom");
    EXPECT_EQ (storedSettings()["themeName"], "custom");

    // Closing the editor and resetting the palette means only the stored settings can bring the
    // accent colour back on reopening.
    editor.reset();
    resetPalette();
    open();
    EXPECT_EQ (palette[token::accentPrimary], juce::Colour (0xFFFF8800)) << "the stored text is applied again";
    EXPECT_EQ (editor->getSettingsPanel().getThemeMenu().getText(), "Custom");
}

TEST_F (ThemeImport, AnImportThatCannotBeSavedLastsOnlyWhileTheEditorIsOpen)
{
    auto& e = open();
    // A folder where the settings file must be: every save from now on fails.
    settingsFile().deleteFile();
    // A non-empty directory at the settings path cannot be replaced by a file, so every later save
    // fails.
    settingsFile().createDirectory();
    settingsFile().getChildFile ("inside").replaceWithText ("x");
    LogCatcher log;

    e.importThemeJson (R"({"accent": {"primary": "#ff8800"}})");
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (palette[token::accentPrimary], juce::Colour (0xFFFF8800)) << "applied";
    EXPECT_EQ (e.getThemeName(), "custom");
    EXPECT_EQ (e.getSettingsPanel().getThemeMenu().getText(), "Custom");
    EXPECT_GE (log.count ("could not be saved to"), 1) << "the failed save is reported";

    editor.reset();
    open();
    // The failed save left nothing behind, so reopening starts from the dark theme. The menu shows
    // that theme as "Selvane".
    EXPECT_EQ (editor->getThemeName(), "dark") << "not kept";
    EXPECT_EQ (palette[token::accentPrimary], Palette()[token::accentPrimary]);
    EXPECT_EQ (editor->getSettingsPanel().getThemeMenu().getText(), "Selvane");
}

TEST_F (ThemeImport, BadStoredCustomThemesFallBackToDarkSilently)
{
    // Stored texts that fail: empty, unbalanced, a section that is not an object, 200 levels deep,
    // a 31-digit number, and a v3 contrast failure.
    for (const auto& stored : { juce::String(), juce::String ("[[[["), juce::String (R"({"bg": "x"})"),
                                       juce::String (std::string (200, '[')), juce::String ("{\"bg\": {\"ground\": 1" + std::string (30, '9') + "}}"),
                                       juce::String (R"({"schema": "vimbrel.theme.v3", "colors": {"text.muted": "#303030"}})") })
    {
        SCOPED_TRACE (stored.substring (0, 40));
        editor.reset();
        // Red is set first so the test can show that opening resets the palette to the default,
        // instead of merely not touching it.
        palette.base[token::bgGround] = juce::Colours::red;
        writeSettings (settingsXml ({ { "themeName", "custom" }, { "themeJson", stored } }));
        open();
        EXPECT_EQ (palette[token::bgGround], Palette()[token::bgGround]);
        EXPECT_EQ (editor->getThemeName(), "dark");
        EXPECT_TRUE (errors.isEmpty());
        // The fallback changes only the live theme; the stored name "custom" is left unchanged in
        // the settings file.
        EXPECT_EQ (storedSettings()["themeName"], "custom") << "the file keeps the name";
    }
}

TEST_F (ThemeImport, AContrastWarningRefusesTheImport)
{
    auto& e = open();
    // A contrast message that parseVimbrelThemeJson still marks as accepted is a refusal here: it
    // reaches the error callback, and no theme text is stored.
    e.importThemeJson (R"({"schema": "vimbrel.theme.v3", "colors": {"text.muted": "#303030"}})");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("text.muted on surface.base contrast"));
    EXPECT_EQ (e.getThemeName(), "dark");
    EXPECT_FALSE (storedSettings().containsKey ("themeJson"));
}
} // namespace
} // namespace selvane::test
