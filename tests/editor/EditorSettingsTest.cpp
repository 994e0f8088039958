// The editor's settings: what a stored file opens with, what is written back, where the file
// lives, and that a damaged or hostile file, or one that cannot be saved, never stops the editor.
#include <cstring>
#include "EditorTestSupport.h"
#include "StandaloneApp.h"
#include "widgets/support/GuiTestSupport.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace selvane;
using selvane::test::EditorCase;
using selvane::test::settingsFile;
using selvane::test::settingsXml;
using selvane::test::storedSettings;
using selvane::test::writeSettings;

struct StoredCase
{
    const char* name;
    std::vector<std::pair<juce::String, juce::String>> stored; // empty: no file at all
    float scale;
    int width, height;
    bool tooltips;
    const char* theme;
    const char* appearance;
    ui::MainPage page;
    // Keys the file holds afterwards, and their values (empty: any value).
    std::vector<std::pair<juce::String, juce::String>> writtenBack;
};

class StoredSettings : public EditorCase, public ::testing::WithParamInterface<StoredCase>
{
};

// Each case sets the processor's page to Pattern, writes the stored keys only when the case has
// any, and then opens the editor. The editor's shown values and the keys found in the file
// afterwards are checked against the case.
TEST_P (StoredSettings, OpenWithWhatIsStoredAndWriteBackWhatTheyShow)
{
    const auto& c = GetParam();
    processor.setActiveView (2); // the processor's page: Pattern
    if (! c.stored.empty())
        writeSettings (settingsXml (c.stored));

    auto& e = openEditor();

    EXPECT_NEAR (e.getDisplayScale(), c.scale, 0.001f);
    EXPECT_EQ (e.getWidth(), c.width);
    EXPECT_EQ (e.getHeight(), c.height);
    EXPECT_EQ (e.isShowingTooltips(), c.tooltips);
    EXPECT_EQ (e.getThemeName(), c.theme);
    EXPECT_EQ (e.getAppearanceMode(), c.appearance);
    EXPECT_EQ (e.getActivePage(), c.page);
    // The page the editor shows is also handed to the processor, so its view index must equal the
    // page's enum value. For example, Matrix maps to 4.
    EXPECT_EQ (processor.getActiveView(), static_cast<int> (c.page));

    // The file is read after opening, so these checks only pass if opening writes the settings
    // back without any setter being called.
    const auto file = storedSettings();
    for (const auto& [key, value] : c.writtenBack)
    {
        EXPECT_TRUE (file.containsKey (key)) << key;
        if (value.isNotEmpty())
        {
            // An empty expected value only requires the key to be present. This is used where the
            // stored number is rounded and its exact text is not fixed.
            EXPECT_EQ (file[key], value) << key;
        }
    }
}

// The sizes follow the scale from a base of 1332 by 926. At 1.5 this gives 1998 by 1389. At the
// smallest scale, 0.75, it gives 999 by 694.5, which is shown as 694. A stored 3 shows as 1.5 and
// is kept as 3. A stored 0.8 gives a rounded size of 1066 by 741, whose own ratio is what is
// shown. Values that are not finite fall back to 1.0, while below-range and negative values are
// clamped to 0.75. For pages, 0 is Sound, 2 is Pattern and 4 is Matrix. Out-of-range pages show
// Sound, and text that is not a number leaves the processor's page in place.
INSTANTIATE_TEST_SUITE_P (
    Editor, StoredSettings,
    ::testing::Values (
        StoredCase { "FirstRun", {}, 1.0f, 1332, 926, true, "dark", "dark", ui::MainPage::Pattern,
                     { { "showTooltips", "1" }, { "activePage", "2" } } },
        StoredCase { "ScaleThreeIsTheLargest", { { "displayScale", "3" } }, 1.5f, 1998, 1389, true, "dark", "dark",
                     ui::MainPage::Pattern, { { "displayScale", "3" } } },
        StoredCase { "ScaleOfARoundedSizeIsStored", { { "displayScale", "0.8" } }, 0.80024f, 1066, 741, true, "dark", "dark",
                     ui::MainPage::Pattern, { { "displayScale", "" } } },
        StoredCase { "ScaleBelowTheSmallest", { { "displayScale", "0.1" } }, 0.75f, 999, 694, true, "dark", "dark",
                     ui::MainPage::Pattern, {} },
        StoredCase { "NotANumber", { { "displayScale", "nan" } }, 1.0f, 1332, 926, true, "dark", "dark", ui::MainPage::Pattern, {} },
        StoredCase { "Infinity", { { "displayScale", "inf" } }, 1.0f, 1332, 926, true, "dark", "dark", ui::MainPage::Pattern, {} },
        StoredCase { "OverflowingNumber", { { "displayScale", "1e400" } }, 1.0f, 1332, 926, true, "dark", "dark",
                     ui::MainPage::Pattern, {} },
        StoredCase { "EndlessExponent", { { "displayScale", "1e99999999999" } }, 1.0f, 1332, 926, true, "dark", "dark",
                     ui::MainPage::Pattern, {} },
        StoredCase { "NegativeScale", { { "displayScale", "-1" } }, 0.75f, 999, 694, true, "dark", "dark", ui::MainPage::Pattern, {} },
        StoredCase { "StoredLooks",
                     { { "showTooltips", "0" }, { "themeName", "amber" }, { "appearanceMode", "Auto" }, { "activePage", "4" } },
                     // An unknown theme shows the first built-in one; the file keeps the stored name.
                     1.0f, 1332, 926, false, "dark", "Auto", ui::MainPage::Matrix, { { "showTooltips", "0" }, { "themeName", "amber" } } },
        StoredCase { "PageZero", { { "activePage", "0" } }, 1.0f, 1332, 926, true, "dark", "dark", ui::MainPage::Sound,
                     { { "activePage", "0" } } },
        StoredCase { "PageSevenIsSoundAndWrittenBack", { { "activePage", "7" } }, 1.0f, 1332, 926, true, "dark", "dark",
                     ui::MainPage::Sound, { { "activePage", "0" } } },
        StoredCase { "PageNine", { { "activePage", "9" } }, 1.0f, 1332, 926, true, "dark", "dark", ui::MainPage::Sound, {} },
        StoredCase { "TextInEveryKey",
                     { { "displayScale", "big" }, { "showTooltips", "maybe" }, { "activePage", "third" } },
                     1.0f, 1332, 926, true, "dark", "dark", ui::MainPage::Pattern, { { "activePage", "2" } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (EditorCase, EveryWriterSavesItsKeyAtOnce)
{
    // No settings are written first, so the editor opens with the defaults, which include tooltips
    // on.
    auto& e = openEditor();
    // This counts the content's direct children that are tooltip windows. Turning tooltips off is
    // expected to remove that layer, not just hide it.
    const auto tooltipLayers = [&] {
        int n = 0;
        for (auto* child : e.getContent().getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
        return n;
    };
    EXPECT_EQ (tooltipLayers(), 1);
    e.setDisplayScale (1.25f);
    e.setShowTooltips (false);
    EXPECT_EQ (tooltipLayers(), 0);
    // Saving a theme with JSON and then saving a second name with empty JSON must change the name
    // only. The stored JSON stays the one from the first call.
    e.saveThemeSettings ("custom", "{\"a\":1}");
    e.saveThemeSettings ("amber", {}); // keeps the imported JSON
    e.applyAppearanceMode ("sepia");   // unknown modes become "auto"
    e.setActivePage (ui::MainPage::Effects);
    e.setSuppressUnsavedChangesWarning (true);

    // Every setter above is expected to have written its key at once, since nothing else saves
    // before the file is read here.
    const auto file = storedSettings();
    EXPECT_NEAR (file["displayScale"].getDoubleValue(), 1.25, 0.001);
    EXPECT_EQ (file["showTooltips"], "0");
    EXPECT_EQ (file["themeName"], "amber");
    EXPECT_EQ (file["themeJson"], "{\"a\":1}");
    EXPECT_EQ (file["appearanceMode"], "auto");
    // Effects is stored as page 3, and the processor's view follows the same number.
    EXPECT_EQ (file["activePage"], "3");
    EXPECT_EQ (file["suppressUnsavedChangesWarning"], "1");
    EXPECT_EQ (processor.getActiveView(), 3);
}

//==============================================================================
// Files that are damaged, hostile or not ours: the editor opens with the defaults, and the file is
// kept beside the new one as Selvane.settings.bad before it is replaced.
struct BadFile
{
    const char* name;
    // The bytes are made on demand by a function, so the fifty-megabyte case only builds its block
    // when its own test runs.
    std::function<juce::MemoryBlock()> bytes;
};

// This copies the string's UTF-8 bytes without a terminating null, so the file holds exactly the
// text's bytes.
juce::MemoryBlock textBlock (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

class BadSettingsFiles : public EditorCase, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P (BadSettingsFiles, OpenWithTheDefaultsAndKeepTheFileAsBad)
{
    const auto bytes = GetParam().bytes();
    settingsFile().getParentDirectory().createDirectory();
    // An empty block is made into an empty file with create(), because JUCE's replaceWithData
    // deletes the file when given zero bytes.
    ASSERT_TRUE (bytes.isEmpty() ? settingsFile().create().wasOk() : settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));
    // Page 1 is Perform. The file that replaces the bad one must record this page, which shows it
    // was written from the running state and not from the damaged bytes.
    processor.setActiveView (1);

    auto& e = openEditor();

    EXPECT_FLOAT_EQ (e.getDisplayScale(), 1.0f);
    EXPECT_EQ (e.getActivePage(), ui::MainPage::Perform);
    EXPECT_TRUE (e.isShowingTooltips());
    // The bad file is expected to be kept byte for byte next to the new settings file, under a
    // fixed sibling name.
    const auto bad = settingsFile().getSiblingFile ("Selvane.settings.bad");
    ASSERT_TRUE (bad.existsAsFile());
    juce::MemoryBlock kept;
    bad.loadFileAsData (kept);
    // Compared by hand: JUCE's block comparison hands a null pointer to memcmp for empty blocks.
    ASSERT_EQ (kept.getSize(), bytes.getSize());
    EXPECT_TRUE (bytes.isEmpty() || std::memcmp (kept.getData(), bytes.getData(), bytes.getSize()) == 0);
    // After the replacement, the settings path must hold a document that reads back without error.
    EXPECT_EQ (ui::readSettingsDocument (settingsFile()).status, ui::SettingsDocument::Status::read);
    EXPECT_EQ (storedSettings()["activePage"], "1");
}

INSTANTIATE_TEST_SUITE_P (
    Editor, BadSettingsFiles,
    ::testing::Values (
        BadFile { "Empty", [] { return juce::MemoryBlock(); } },
        BadFile { "Truncated", [] { return textBlock (settingsXml ({ { "displayScale", "1.5" } }).dropLastCharacters (20)); } },
        BadFile { "JuceBinaryForm",
                  [] {
                      // This follows JUCE's binary PropertiesFile layout: a four-character magic
                      // number, a count of one, then one key string and one value string.
                      juce::MemoryOutputStream out;
                      out.writeInt (juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
                      out.writeInt (1);
                      out.writeString ("displayScale");
                      out.writeString ("1.5");
                      return out.getMemoryBlock();
                  } },
        BadFile { "FiftyMegabytes",
                  [] {
                      // The block is 50 << 20 bytes, which is 52,428,800. It opens with a
                      // twelve-character root tag that is never closed, and the rest is filled
                      // with 'a'.
                      juce::MemoryBlock block (50 << 20, true);
                      block.fillWith ('a');
                      block.copyFrom ("<PROPERTIES>", 0, 12);
                      return block;
                  } },
        BadFile { "WrongRoot", [] { return textBlock ("<SETTINGS><VALUE name=\"displayScale\" val=\"1.5\"/></SETTINGS>"); } },
        BadFile { "InstructionAmongTheElements",
                  [] { return textBlock ("<PROPERTIES><VALUE name=\"displayScale\" val=\"1.5\"/><?x y?></PROPERTIES>"); } },
        BadFile { "DocumentType",
                  [] { return textBlock ("<!DOCTYPE a [<!ENTITY b \"c\">]><PROPERTIES><VALUE name=\"x\" val=\"&b;\"/></PROPERTIES>"); } },
        BadFile { "NotUtf8",
                  [] {
                      // Byte 20 of otherwise valid XML is overwritten with 0xc0. That byte can
                      // never appear in well-formed UTF-8.
                      auto block = textBlock (settingsXml ({ { "displayScale", "1.5" } }));
                      static_cast<char*> (block.getData())[20] = (char) 0xc0;
                      return block;
                  } },
        BadFile { "DeepNesting",
                  [] { return textBlock ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 5000) + "</PROPERTIES>"); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Something at the settings path that is no regular file: a FIFO blocks an ordinary open until
// something writes to it, and a link to a device that never ends would be read without end.
TEST_F (EditorCase, APathThatIsNoRegularFileIsNeverReadAndIsKeptAsBad)
{
    // Each case makes a different kind of non-regular entry at the settings path. Its function
    // returns whether the system call succeeded.
    const std::pair<const char*, std::function<bool (const char*)>> cases[] {
        { "fifo", [] (const char* path) { return mkfifo (path, 0600) == 0; } },
        { "link to /dev/zero", [] (const char* path) { return symlink ("/dev/zero", path) == 0; } },
    };
    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        // Each case runs the fixture's setup again and drops the editor, so it starts from a fresh
        // environment.
        SetUp();
        editor.reset();
        const auto bad = settingsFile().getSiblingFile ("Selvane.settings.bad");
        // Any kept file from an earlier case is removed first, so the check after opening only
        // sees what this case produced.
        bad.deleteFile();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (make (settingsFile().getFullPathName().toRawUTF8()));

        // Read on another thread first, so a reader that blocks fails the case instead of hanging it.
        auto done = std::make_shared<std::promise<ui::SettingsDocument::Status>>();
        auto status = done->get_future();
        // The thread is detached and owns the promise through a shared pointer. If the read never
        // returns, the test still moves on after the wait, and the thread keeps the promise alive.
        std::thread ([done, file = settingsFile()] { done->set_value (ui::readSettingsDocument (file).status); }).detach();
        ASSERT_EQ (status.wait_for (std::chrono::seconds (10)), std::future_status::ready);
        // The reader must refuse the path rather than read it, and it must do so within ten
        // seconds.
        EXPECT_EQ (status.get(), ui::SettingsDocument::Status::refused);

        // Page 3 is Effects. It must both show and be written to the new file, which replaces the
        // refused entry.
        processor.setActiveView (3);
        auto& e = openEditor();
        EXPECT_FLOAT_EQ (e.getDisplayScale(), 1.0f);
        EXPECT_EQ (e.getActivePage(), ui::MainPage::Effects);
        // A moved link is checked with isSymbolicLink as well as exists(), so the check holds
        // whatever the link's target does.
        EXPECT_TRUE (bad.exists() || bad.isSymbolicLink());
        EXPECT_EQ (ui::readSettingsDocument (settingsFile()).status, ui::SettingsDocument::Status::read);
        EXPECT_EQ (storedSettings()["activePage"], "3");
        bad.deleteFile();
    }
}

TEST_F (EditorCase, RepeatedKeysCountOnceAndValuesThatWouldHangTheXmlReaderAreDropped)
{
    // The file holds a repeated key, a value whose escaped text contains a processing instruction,
    // and a value whose content is a child element.
    writeSettings ("<PROPERTIES><VALUE name=\"activePage\" val=\"3\"/><VALUE name=\"activePage\" val=\"4\"/>"
                   "<VALUE name=\"audioSetup\" val=\"&lt;a&gt;&lt;?x y?&gt;&lt;/a&gt;\"/>"
                   "<VALUE name=\"audioSetupOk\"><DEVICESETUP deviceType=\"ALSA\"/></VALUE></PROPERTIES>");
    const auto read = ui::readSettingsDocument (settingsFile());
    ASSERT_EQ (read.status, ui::SettingsDocument::Status::read);
    // When a key appears twice, the first occurrence is kept.
    EXPECT_EQ (read.values["activePage"], "3");
    EXPECT_FALSE (read.values.containsKey ("audioSetup"));
    // A value held as a child element is read as that element's XML text.
    EXPECT_EQ (read.values["audioSetupOk"], "<DEVICESETUP deviceType=\"ALSA\"/>");
    // The editor opens on Effects, matching the first stored page, 3.
    EXPECT_EQ (openEditor().getActivePage(), ui::MainPage::Effects);
}

TEST (SettingNumbers, OnlyPlainFiniteDecimalsAreNumbers)
{
    // Surrounding spaces are accepted and exponents are allowed. Infinities, overflowing
    // exponents, hexadecimal, empty text and trailing units all give no number.
    const std::vector<std::pair<const char*, std::optional<double>>> cases {
        { "1.25", 1.25 }, { " 0.8 ", 0.8 }, { "-1", -1.0 }, { "2e-1", 0.2 }, { "nan", std::nullopt }, { "inf", std::nullopt },
        { "-inf", std::nullopt }, { "1e400", std::nullopt }, { "1e99999999999", std::nullopt }, { "0x10", std::nullopt },
        { "", std::nullopt }, { "1.5px", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (ui::readSettingNumber (text), expected) << text;
}

//==============================================================================
// Saves that fail: a folder where the file must be, a file where a folder must be. The editor
// opens with the defaults; the first failure of the run is shown once, every one is logged.
struct UnsavableCase
{
    const char* name;
    std::function<void()> arrange;
};

class UnsavableSettings : public EditorCase, public ::testing::WithParamInterface<UnsavableCase>
{
};

TEST_P (UnsavableSettings, OpenWithTheDefaultsAndReportTheFirstFailureOnce)
{
    // The arrangement is done before the log catcher exists, so only lines written while opening
    // and saving are counted.
    GetParam().arrange();
    test::LogCatcher log;

    auto& e = openEditor();
    EXPECT_FLOAT_EQ (e.getDisplayScale(), 1.0f);
    // Both setters try to save into the broken location. Each failure must be logged, but only the
    // first one is shown as a notice.
    e.setShowTooltips (false);
    e.setActivePage (ui::MainPage::Matrix);

    EXPECT_EQ (log.count ("Notice (error): Settings could not be saved"), 1);
    // At least two failed saves are logged, from the opening and from the setters.
    EXPECT_GE (log.count ("could not be saved to"), 2);
    EXPECT_EQ (e.getActivePage(), ui::MainPage::Matrix); // the session goes on with its values
}

INSTANTIATE_TEST_SUITE_P (
    Editor, UnsavableSettings,
    ::testing::Values (
        UnsavableCase { "SettingsPathIsAFolder",
                        [] {
                            // A folder with a file in it stands at the settings path, so the
                            // settings file cannot be written there.
                            settingsFile().createDirectory();
                            settingsFile().getChildFile ("inside").replaceWithText ("x");
                        } },
        UnsavableCase { "SelvaneFolderIsAFile",
                        [] { test::configFolder().getChildFile ("Selvane").replaceWithText ("x"); } },
        UnsavableCase { "OverrideNamesAFile",
                        [] {
                            const auto plain = test::configFolder().getChildFile ("plain-file");
                            plain.replaceWithText ("x");
                            // The override is set to a path that is a regular file rather than a
                            // folder.
                            setenv ("VIMBREL_SETTINGS_HOME", plain.getFullPathName().toRawUTF8(), 1);
                        } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (EditorCase, TheFileLivesInTheUsersConfigFolderOrWhereTheOverrideSays)
{
    // The standard location is under the home folder, in .config/Selvane.
    const auto home = juce::File (juce::String::fromUTF8 (std::getenv ("HOME")));
    const auto standard = home.getChildFile (".config/Selvane/Selvane.settings");
    const auto elsewhere = home.getChildFile ("elsewhere");

    struct Placement
    {
        // The override text is set as given; a null pointer means the variable is unset. A
        // relative path and empty text are both expected to fall back to the standard file and to
        // log that the override is ignored.
        const char* override; // null: unset
        juce::File expected;
        bool ignoredWithLogLine;
    };
    const std::vector<Placement> cases {
        { nullptr, standard, false },
        { elsewhere.getFullPathName().toRawUTF8(), elsewhere.getChildFile ("Selvane.settings"), false },
        { "relative/folder", standard, true },
        { "", standard, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.override == nullptr ? "unset" : c.override);
        // Both candidate locations are cleared first, so the existence check proves that this
        // opening wrote the file.
        home.getChildFile (".config").deleteRecursively();
        elsewhere.deleteRecursively();
        if (c.override == nullptr)
            unsetenv ("VIMBREL_SETTINGS_HOME");
        else
            setenv ("VIMBREL_SETTINGS_HOME", c.override, 1);
        test::LogCatcher log;
        // The path is resolved from the environment as it is at this moment.
        EXPECT_EQ (ui::settingsFileFor ("Selvane", "settings"), c.expected);
        openEditor();
        // Closing the editor here makes the file check see what opening and closing left behind.
        editor.reset();
        EXPECT_TRUE (c.expected.existsAsFile());
        // showTooltips is "1" in a fresh file, which shows that the defaults were written to the
        // expected path.
        EXPECT_EQ (storedSettings (c.expected)["showTooltips"], "1");
        EXPECT_EQ (log.count ("VIMBREL_SETTINGS_HOME is ignored") > 0, c.ignoredWithLogLine);
    }
    // The override is read at every opening, never before.
    EXPECT_EQ (ui::defaultSettingsFileFor ("Selvane", "settings"), standard);
}

TEST_F (EditorCase, EditorsAndBrowsersOfOneProcessShareOneStore)
{
    // Two opens of the same name and suffix must return the same object. They must not be two
    // stores that could overwrite each other.
    auto first = ui::openSettingsFile ("Selvane", "settings");
    auto second = ui::openSettingsFile ("Selvane", "settings");
    EXPECT_EQ (first.get(), second.get());
    // A bool value is stored as "1". The editor's later save of its page must keep this key, which
    // proves it writes through the same store.
    first->setValue ("fav_a.xml", true);
    openEditor().setActivePage (ui::MainPage::Perform);
    const auto file = storedSettings();
    EXPECT_EQ (file["fav_a.xml"], "1");
    EXPECT_EQ (file["activePage"], "1");
}

TEST_F (EditorCase, TwoProcessesWritingAtOnceKeepEachOthersKeys)
{
    // The helper program writes keys from "b0" to "b59" while this process writes "a0" to "a59"
    // into the same file.
    constexpr int keys = 60;
    const auto file = settingsFile();
    auto store = ui::openSettingsStore (file);

    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { SELVANE_SETTINGS_WRITER, file.getFullPathName(), "b", juce::String (keys) }));
    for (int i = 0; i < keys; ++i)
    {
        store->setValue ("a" + juce::String (i), i);
        // The short pause spreads this process's saves out so they interleave with the helper's.
        juce::Thread::sleep (2);
    }
    ASSERT_TRUE (other.waitForProcessToFinish (30000));
    EXPECT_EQ (other.getExitCode(), 0u);
    // One more save after the helper has exited lets this store take in the helper's last keys.
    store->setValue ("last", 1); // merges the other process's final keys into this one

    const auto stored = storedSettings (file);
    for (int i = 0; i < keys; ++i)
    {
        EXPECT_EQ (stored["a" + juce::String (i)], juce::String (i));
        EXPECT_EQ (stored["b" + juce::String (i)], juce::String (i));
        // The merged keys must be in this store's memory too, not only in the file on disk.
        EXPECT_TRUE (store->containsKey ("b" + juce::String (i)));
    }
}

// The lock the writers of one file take in turn: in the session's runtime folder when there is
// one, beside the settings file otherwise; it keeps a second taker out while held, and neither it
// nor any other lock file is left behind once two processes have finished writing.
TEST_F (EditorCase, TheSaveLockExcludesWhileHeldAndLeavesNothingBehind)
{
    // A runtime folder is made next to the settings folder. XDG_RUNTIME_DIR is saved here and
    // restored after the loop.
    const auto runtime = settingsFile().getParentDirectory().getSiblingFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    const char* inherited = std::getenv ("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = inherited != nullptr ? std::optional<std::string> (inherited) : std::nullopt;
    for (const bool inRuntimeFolder : { true, false })
    {
        SCOPED_TRACE (inRuntimeFolder ? "with XDG_RUNTIME_DIR" : "without XDG_RUNTIME_DIR");
        if (inRuntimeFolder)
            ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
        // Each pass uses its own settings file name, so the two passes do not share a lock.
        const auto file = settingsFile().getSiblingFile (inRuntimeFolder ? "runtime.settings" : "beside.settings");

        ui::SettingsFileLock lock (file), other (file);
        // The lock file goes in the runtime folder when one is set, and otherwise beside the
        // settings file.
        EXPECT_EQ (lock.getFile().getParentDirectory(), inRuntimeFolder ? runtime : file.getParentDirectory());
        ASSERT_TRUE (lock.enter (100));
        EXPECT_TRUE (lock.getFile().existsAsFile());
        // A second lock on the same file must fail while the first one is held.
        EXPECT_FALSE (other.enter (50));
        lock.exit();
        // Releasing the lock removes its file, so a free lock leaves nothing on disk.
        EXPECT_FALSE (lock.getFile().exists());
        ASSERT_TRUE (other.enter (0));
        other.exit();

        // Two processes then write at once through the lock. Afterwards no lock file may remain in
        // either location.
        auto store = ui::openSettingsStore (file);
        juce::ChildProcess writer;
        ASSERT_TRUE (writer.start (juce::StringArray { SELVANE_SETTINGS_WRITER, file.getFullPathName(), "b", "30" }));
        for (int i = 0; i < 30; ++i)
            store->setValue ("a" + juce::String (i), i);
        ASSERT_TRUE (writer.waitForProcessToFinish (30000));
        store->setValue ("last", 1);
        EXPECT_EQ (storedSettings (file)["b29"], "29");
        // Only non-hidden entries are counted, so the runtime folder must be left with no visible
        // files or folders.
        EXPECT_EQ (runtime.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
        EXPECT_FALSE (lock.getFile().exists());
        // A fallback lock name in /var/tmp is built from the hex form of the path's 64-bit hash,
        // and it must not exist either.
        EXPECT_FALSE (juce::File ("/var/tmp").getChildFile ("Selvane-settings-" + juce::String::toHexString (file.getFullPathName().hashCode64())).exists());
    }
    if (saved.has_value())
        ::setenv ("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv ("XDG_RUNTIME_DIR");
}

//==============================================================================
// The standalone application: JUCE's client window and the editor inside it write one file; with
// the override set, the client's keys stay in the default file.
void runStandalone()
{
    // The application is started with an empty command line and must create its window.
    standalone::StandaloneApp app;
    app.initialise ({});
    ASSERT_NE (app.getWindow(), nullptr);
    // The window is moved only after it is showing. Messages are then pumped so the new position
    // is handled before shutdown writes the settings.
    vimbrel::test::pumpUntil ([&] { return app.getWindow()->isShowing(); });
    app.getWindow()->setTopLeftPosition (123, 45);
    vimbrel::test::pumpMessages (50);
    app.shutdown();
}

TEST_F (EditorCase, TheStandaloneClientAndTheEditorWriteOneFile)
{
    // The test is skipped when there is no primary display, since the standalone window cannot be
    // shown without one.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    runStandalone();
    const auto stored = storedSettings();
    for (const char* key : { "showTooltips", "activePage", "windowX", "windowY", "shouldMuteInput" })
        EXPECT_TRUE (stored.containsKey (key)) << key;
    // The moved window's x position, 123, must be what the client wrote.
    EXPECT_EQ (stored["windowX"], "123");
    EXPECT_FALSE (test::configFolder().getChildFile ("Selvane.settings").exists()); // JUCE's own client file
    // No dot-folder may be created in the home directory.
    EXPECT_FALSE (juce::File ("~/.Selvane").exists());
}

TEST_F (EditorCase, WithTheOverrideTheClientKeepsItsKeysInTheDefaultFile)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    const auto elsewhere = test::configFolder().getSiblingFile ("elsewhere");
    elsewhere.deleteRecursively();
    // The override points at a folder that was just removed, so the editor must create it when it
    // writes.
    setenv ("VIMBREL_SETTINGS_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    runStandalone();
    const auto client = storedSettings();
    const auto editorKeys = storedSettings (elsewhere.getChildFile ("Selvane.settings"));
    // The window keys stay in the default file and the editor's keys go to the override folder.
    // Neither file holds the other's keys.
    EXPECT_TRUE (client.containsKey ("windowX"));
    EXPECT_FALSE (client.containsKey ("activePage"));
    EXPECT_TRUE (editorKeys.containsKey ("activePage"));
    EXPECT_FALSE (editorKeys.containsKey ("windowX"));
}
} // namespace
