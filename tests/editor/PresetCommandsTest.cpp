// The editor's preset commands: the unsaved-changes guard, factory stepping and the init preset,
// preset files, saving user presets, what the browser loaded, and the header's menus.
#include "EditorTestSupport.h"
#include "presets/Catalogue.h"
#include "support/GuiTestSupport.h"
#include "ui/browser/UserPresetFile.h"
#include "ui/shell/FolderReveal.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/Deferred.h"
#include "vimbrel/widgets/FloatingPanel.h"
#include "vimbrel/widgets/NamePromptDialog.h"
#include "vimbrel/widgets/Toast.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvane::test
{
namespace
{
using vimbrel::widgets::ConfirmDialog;
using vimbrel::widgets::NamePromptDialog;
using vimbrel::widgets::Toast;

// Walks the tree below root depth first, each child before its own children, and appends every
// component of Type that matches. Root itself is never tested, so a search from the editor never
// returns the editor.
template <typename Type>
void collect (juce::Component& root, std::vector<Type*>& found, const std::function<bool (Type&)>& matches)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            found.push_back (typed);
        collect (*child, found, matches);
    }
}

// Returns the first match in that depth-first order, or nullptr when nothing below root matches.
// With no predicate it takes any component of Type.
template <typename Type>
Type* find (juce::Component& root, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
{
    std::vector<Type*> found;
    collect (root, found, matches);
    return found.empty() ? nullptr : found.front();
}

// Every test here starts from the base case's setup with the editor already open. Tests work
// through the processor's parameters and the widgets the editor has placed inside itself.
class PresetCommands : public EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        openEditor();
    }

    void TearDown() override
    {
        // The editor goes first and messages are pumped, so panels and toasts deleted later on the
        // message loop are gone before the base teardown runs.
        editor.reset();
        vimbrel::test::pumpMessages (10);
        EditorCase::TearDown();
    }

    // Looks the id up in the processor's parameter tree; every id used in this file is expected to
    // be there.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.getParameterTree().getParameter (id); }
    // Reads the parameter in its own units: getValue is normalised to 0..1 and convertFrom0to1
    // maps it back, so set (id, 800) followed by value (id) gives 800 again, as the tests expect.
    float value (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    // Writes a value in the parameter's own units the way a knob move reaches the host: converted
    // to 0..1, notified, and bracketed by a begin and end gesture. The tests use such moves to
    // edit the sound and to make undo steps.
    void set (const juce::String& id, float v)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (v));
        p.endChangeGesture();
    }

    // Finds a button by its exact text, skipping hidden ones, and returns nullptr when none is
    // showing.
    juce::Button* button (const juce::String& text)
    {
        // The dialogs sit on the editor, which tests keep off screen: the newest one is last.
        std::vector<juce::Button*> found;
        collect<juce::Button> (*editor, found, [&] (juce::Button& b) { return b.getButtonText() == text && b.isVisible(); });
        return found.empty() ? nullptr : found.back();
    }

    // Clicks a dialog's button and waits until the dialog is gone and its callback has run.
    void choose (const juce::String& text)
    {
        auto* b = button (text);
        ASSERT_NE (b, nullptr) << text;
        // The button is deleted with its dialog, so a SafePointer to it turns null exactly when
        // the dialog is gone; waiting on that never touches a freed component.
        const juce::Component::SafePointer<juce::Button> clicked (b);
        b->triggerClick();
        vimbrel::test::pumpUntil ([&clicked] { return clicked == nullptr; });
        // The extra pumping lets whatever the dialog's closing posted run before the caller checks
        // its effects.
        vimbrel::test::pumpMessages (20);
    }

    // The message of the open dialog (its description), or empty.
    juce::String dialogMessage()
    {
        // Only the newest floating panel counts: panels are gathered in tree order and the last
        // one is taken, the same order button() relies on.
        std::vector<vimbrel::widgets::FloatingPanel*> panels;
        collect<vimbrel::widgets::FloatingPanel> (*editor, panels, [] (auto&) { return true; });
        if (panels.empty())
            return {};
        // The message is the first component inside that panel with a non-empty description; a
        // panel without one yields an empty string.
        auto* c = find<juce::Component> (*panels.back(), [] (juce::Component& d) { return d.getDescription().isNotEmpty(); });
        return c == nullptr ? juce::String() : c->getDescription();
    }

    void typeName (const juce::String& name)
    {
        std::vector<juce::TextEditor*> fields; // the prompt's is the newest
        collect<juce::TextEditor> (*editor, fields, [] (juce::TextEditor& t) { return t.isVisible(); });
        ASSERT_FALSE (fields.empty());
        auto* field = fields.back();
        // Passing true sends the text-change notification, so the prompt sees the name as if it
        // had been typed before Save is clicked.
        field->setText (name, true);
        choose ("Save");
    }

    // Each toast is reported as "tone:text", with the tone as its number, in tree order. In this
    // file captures show tone 1 and failures tone 3.
    juce::StringArray toasts()
    {
        juce::StringArray texts;
        std::vector<Toast*> found;
        collect<Toast> (*editor, found, [] (Toast&) { return true; });
        for (auto* t : found)
            texts.add (juce::String (t->getTone()) + ":" + t->getText());
        return texts;
    }

    // getValue is normalised, so this catches any parameter left NaN or infinite by a load,
    // whatever its range.
    bool everyValueFinite()
    {
        for (auto* p : processor.getParameters())
            if (! std::isfinite (p->getValue()))
                return false;
        return true;
    }

    // What the header shows after the next poll (it follows the processor through the poll).
    juce::String shownName()
    {
        // The header follows the processor only when polled, so the poll comes first; an edited
        // preset then shows its name followed by " *".
        editor->pollStatus();
        return editor->getHeader().getNavigator().getPresetName();
    }
    // A value the parameter does not hold yet, so the move always marks the sound edited.
    void nudge (const juce::String& id) { set (id, value (id) == 2.0f ? 3.0f : 2.0f); }
    // Reads the stored settings rather than the editor's flag, so it shows whether the choice was
    // persisted; only the string "1" counts.
    bool suppressionStored() { return storedSettings()["suppressUnsavedChangesWarning"] == "1"; }
    // Turns the unsaved-changes question off, so stepping and loading go ahead without dialogs in
    // the way.
    void suppressWarning() { editor->setSuppressUnsavedChangesWarning (true); }
};

//==============================================================================
TEST_F (PresetCommands, TheGuardAsksOnlyAboutUnsavedChangesAndKeepsDontShowAgainOnlyForDiscard)
{
    // One row of the guard table: dirty edits the sound first, suppressed is the warning setting,
    // choice and ticked are the answer, and ran, prompted and stored are the expected outcomes.
    struct Case
    {
        const char* label;
        bool dirty, suppressed;
        const char* choice; // the button, or null when no dialog is expected
        bool ticked;
        bool ran, prompted, stored;
    };
    // Reading the rows: a clean sound or a suppressed warning runs the replacement at once,
    // Discard runs it, and Save As and Cancel do not. Only Discard with the box ticked stores the
    // suppression; the "warning off" row expects it stored because
    // setSuppressUnsavedChangesWarning (true) set it for that row.
    const Case cases[] {
        { "clean", false, false, nullptr, false, true, false, false },
        { "dirty, warning off", true, true, nullptr, false, true, false, true },
        { "discard", true, false, "Discard", false, true, true, false },
        { "discard, ticked", true, false, "Discard", true, true, true, true },
        { "save as, ticked", true, false, "Save As", true, false, true, false },
        { "cancel, ticked", true, false, "Cancel", true, false, true, false },
    };
    // The cutoff grows by 10 on each dirty row (810, 820, and so on), so every set is a new value
    // and really edits the sound; reusing one value could leave later rows clean.
    float cutoff = 800.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each row sets the warning and the identity afresh, so a suppression stored by an earlier
        // row does not carry into the next.
        editor->setSuppressUnsavedChangesWarning (c.suppressed);
        processor.setPresetIdentity ("Pad", "factory:init_clean.xml");
        if (c.dirty)
            set ("filterCutoff", cutoff += 10.0f);

        bool ran = false;
        editor->requestPresetReplacement ([&ran] { ran = true; });
        // Exactly one open confirm dialog means the guard asked.
        EXPECT_EQ (ConfirmDialog::getNumOpen() == 1, c.prompted);
        if (c.choice != nullptr)
        {
            EXPECT_EQ (dialogMessage(), "Unsaved changes to \"Pad\" will be lost.");
            // The box is ticked before the choice, as a user would tick it first.
            if (c.ticked)
                button ("Don't show again")->setToggleState (true, juce::dontSendNotification);
            choose (c.choice);
        }
        EXPECT_EQ (ran, c.ran);
        EXPECT_EQ (suppressionStored(), c.stored);
        // Save As goes on to the name prompt; the load waits for the save.
        EXPECT_EQ (NamePromptDialog::getNumOpen(), juce::String (c.choice) == "Save As" ? 1 : 0);
        // The name prompt is cancelled so no dialog is left open for the next row.
        if (NamePromptDialog::getNumOpen() > 0)
            choose ("Cancel");
        // After Save As and a cancelled name prompt, the replacement must still not have run.
        EXPECT_FALSE (ran && juce::String (c.choice) == "Save As");
    }
}

// With neither name nor source, the question speaks of "current preset".
TEST_F (PresetCommands, AnEmptyPresetNameIsCalledCurrentPreset)
{
    processor.setPresetIdentity ({}, {});
    // The drive move edits the sound, so the guard asks at all.
    set ("drive", 4.0f);
    editor->requestPresetReplacement ([] {});
    EXPECT_EQ (dialogMessage(), "Unsaved changes to \"current preset\" will be lost.");
    choose ("Cancel");
}

TEST_F (PresetCommands, SaveAsFromTheGuardLoadsOnlyAfterTheSaveSucceeded)
{
    processor.setPresetIdentity ("Pad", "factory:init_clean.xml");
    set ("filterCutoff", 800.0f);
    // A counter rather than a flag, so a second run of the same callback would show as 2.
    int ran = 0;
    editor->requestPresetReplacement ([&ran] { ++ran; });
    choose ("Save As");
    typeName ("Kept Pad");
    // The successful save ran the replacement exactly once, after the file was written.
    EXPECT_EQ (ran, 1);
    EXPECT_TRUE (ui::userPresetFolder().getChildFile ("Kept Pad.xml").existsAsFile());

    // A save that fails runs nothing.
    ui::userPresetFolder().getChildFile ("Blocked.xml").createDirectory();
    set ("filterCutoff", 900.0f);
    editor->requestPresetReplacement ([&ran] { ++ran; });
    choose ("Save As");
    typeName ("Blocked");
    // Still 1: the failed save ran nothing, and the sound stays marked as unsaved.
    EXPECT_EQ (ran, 1);
    EXPECT_TRUE (processor.isPresetDirty());
}

//==============================================================================
// Four entries: the init preset, one the program does not hold, one whose document cannot be
// loaded, and an embedded factory preset.
const char* const kSteppingManifest = R"(<presetManifest version="1">
  <category id="a" name="A">
    <preset xml="init_clean.xml" displayName="init clean" tags="init"/>
    <preset xml="not_embedded.xml" displayName="not embedded" tags="x"/>
    <preset xml="broken_file.xml" displayName="broken file" tags="x"/>
    <preset xml="acid_diode_squelch.xml" displayName="acid diode squelch" tags="x"/>
  </category>
</presetManifest>)";

// Serves two resources from this file's own strings and hands every other name to the embedded
// resources. Those two are the manifest above and, as broken_file, "<PARAMS>", an unclosed element
// that cannot parse.
presets::ResourceLookup steppingLookup()
{
    return [] (const char* name, int& size) -> const char* {
        // Static, so the pointers handed back stay valid after each call returns.
        static const std::string manifest { kSteppingManifest }, broken { "<PARAMS>" };
        const std::string n { name };
        const auto* text = n == "manifest_xml" ? &manifest : n == "broken_file_xml" ? &broken : nullptr;
        if (text == nullptr)
            return presets::embeddedResources() (name, size);
        // The size is the byte count, without a terminator.
        size = (int) text->size();
        return text->data();
    };
}

TEST_F (PresetCommands, SteppingIsClampedAndOnlyALoadThatAppliedChangesTheIdentity)
{
    // A new editor replaces the fixture's so that its catalogue comes from this lookup.
    editor = std::make_unique<ui::Editor> (processor, steppingLookup());
    // flatten gives the four entries in manifest order. The vector counts from 0 while preset
    // indices here count from 1, so entries[1] is the entry not embedded, and entries[2] is the
    // broken one, listed as available though it will not load.
    const auto entries = editor->getCatalogue().flatten();
    ASSERT_EQ (entries.size(), 4u);
    ASSERT_FALSE (entries[1]->available);
    ASSERT_TRUE (entries[2]->available);
    // The init preset's cutoff is read once, by loading init in an immediately invoked lambda, so
    // stepping back onto entry 1 can be shown to reload it.
    const float initCutoff = [this] {
        processor.loadInitPreset();
        return value ("filterCutoff");
    }();

    // start is the index the step begins from, step is -1 or +1, and index is where the position
    // must end. loaded is the expected source, or null when name, source, sound and mark must stay
    // and one toast must appear.
    struct Case
    {
        const char* label;
        int start, step;
        bool dirty;
        int index;
        const char* loaded; // the source after the step, or null when the sound stays
    };
    // Worked rows: from 1, previous asks for 0, clamps to 1 and reloads init; from 4, next asks
    // for 5, clamps to 4 and reloads acid. From 1 onto 2 or from 2 onto 3 the position moves but
    // nothing loads; from 3 onto 4 a load succeeds.
    const Case cases[] {
        { "previous on the first reloads it", 1, -1, true, 1, "factory:init_clean.xml" },
        { "next onto an entry not embedded", 1, +1, true, 2, nullptr },
        { "the same, clean", 1, +1, false, 2, nullptr },
        { "next onto a preset that does not load", 2, +1, true, 3, nullptr },
        { "on past it to one that loads", 3, +1, true, 4, "factory:acid_diode_squelch.xml" },
        { "next on the last stays", 4, +1, true, 4, "factory:acid_diode_squelch.xml" },
        { "previous back onto the first", 2, -1, true, 1, "factory:init_clean.xml" },
    };
    // With the warning off every load goes ahead without a dialog.
    suppressWarning();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Going to entry 1 first gives every row the same loaded sound, whatever the last row
        // left; the position then moves to start, even onto an entry that does not load, as the
        // assertion shows.
        editor->applyFactoryPresetAt (1);
        editor->applyFactoryPresetAt (c.start);
        ASSERT_EQ (editor->getPresetIndex(), c.start);
        if (c.dirty)
            nudge ("filterCutoff");
        // Cutoff, name, source and toast count are taken before the step; a step that loads
        // nothing must keep the first three and add one toast.
        const float cutoff = value ("filterCutoff");
        const auto name = processor.getPresetName();
        const auto source = processor.getPresetSource();
        const auto shown = toasts().size();

        editor->loadPresetByIndex (editor->getPresetIndex() + c.step);
        EXPECT_EQ (editor->getPresetIndex(), c.index);
        if (c.loaded != nullptr)
        {
            EXPECT_EQ (processor.getPresetSource(), c.loaded);
            EXPECT_FALSE (processor.isPresetDirty());
            // Only entry 1 has a known target cutoff; the acid preset's values are not compared.
            if (c.index == 1)
            {
                EXPECT_FLOAT_EQ (value ("filterCutoff"), initCutoff);
            }
        }
        else
        {
            EXPECT_FLOAT_EQ (value ("filterCutoff"), cutoff);
            EXPECT_EQ (processor.getPresetName(), name);
            EXPECT_EQ (processor.getPresetSource(), source);
            EXPECT_EQ (processor.isPresetDirty(), c.dirty);
            // The header shows the kept name, with " *" after it when the kept sound was edited.
            EXPECT_EQ (shownName(), name + (c.dirty ? " *" : ""));
            EXPECT_EQ (toasts().size(), shown + 1) << "the user is told";
        }
    }
}

TEST_F (PresetCommands, TheInitPresetKeepsALockedPatternAndAsksOnceOnly)
{
    suppressWarning();
    // Both rounds write step 0 and set the lock; with the lock on, the init preset keeps note 77,
    // and with it off, init replaces it.
    for (const bool locked : { true, false })
    {
        SCOPED_TRACE (locked ? "locked" : "unlocked");
        processor.setPatternStep (0, 77, false, true, 0.9f);
        processor.setPatternLocked (locked);
        // The cutoff move edits the sound; with the warning suppressed the init load still goes
        // ahead, leaving the init identity clean at position 1.
        set ("filterCutoff", 700.0f);
        editor->applyInitPreset();
        EXPECT_EQ (processor.getPatternStepNote (0) == 77, locked);
        EXPECT_EQ (processor.getPresetSource(), "factory:init_clean.xml");
        EXPECT_EQ (processor.getPresetName(), "init clean");
        EXPECT_FALSE (processor.isPresetDirty());
        EXPECT_EQ (editor->getPresetIndex(), 1);
    }
    // The lock is released so the dialog checks below start from an unlocked pattern.
    processor.setPatternLocked (false);

    // Clean: the init question alone; dirty with the warning on: the unsaved-changes one alone.
    editor->setSuppressUnsavedChangesWarning (false);
    // The sound is clean after the last init load, so only the init question opens.
    editor->confirmLoadInitPreset();
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 1);
    EXPECT_EQ (dialogMessage(), "This replaces the current preset and starts a fresh undo history.");
    set ("drive", 5.0f);
    choose ("Load Init"); // the sound changed under the open question: the guard asks now
    // Still one dialog: the init question closed and the unsaved-changes question took its place.
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 1);
    choose ("Cancel");
    // Cancel on that question keeps the edit, so drive still reads 5.
    EXPECT_FLOAT_EQ (value ("drive"), 5.0f);

    editor->confirmLoadInitPreset();
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 1);
    EXPECT_TRUE (dialogMessage().startsWith ("Unsaved changes to"));
    // Discard loads init at once, with no second question: the count drops to 0, the mark clears
    // and drive leaves 5.
    choose ("Discard");
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 0);
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_NE (value ("drive"), 5.0f);
}

//==============================================================================
TEST_F (PresetCommands, PresetNamesBecomeSafeFileNamesInEveryLocale)
{
    const auto latin = juce::String::repeatedString ("a", 300);
    // Each character takes 3 bytes in UTF-8, so 300 of them are 900 bytes.
    const auto cjk = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 300); // 3 bytes each
    struct Case
    {
        juce::String typed, file;
    };
    // The rows show what each name becomes. Spaces of several kinds are trimmed at both ends, and
    // inner spaces stay. Colons, slashes, backslashes, tabs and newlines become underscores, a
    // leading dot becomes an underscore, blank names become "preset", and letters outside ASCII
    // are kept. The last two rows fit a cap of 200 UTF-8 bytes that never splits a character: 200
    // Latin letters, and 66 three-byte characters (198 bytes, where a 67th would make 201).
    const Case cases[] {
        { "  Bass: Deep/1 ", "Bass_ Deep_1" },
        { "   ", "preset" },
        { juce::String::fromUTF8 ("\xe3\x80\x80Pad\xc2\xa0"), "Pad" }, // ideographic and no-break spaces
        { "", "preset" },
        { juce::String::fromUTF8 ("\xc3\x9c" "bergang"), juce::String::fromUTF8 ("\xc3\x9c" "bergang") },
        { ".hidden", "_hidden" },
        { "..", "_." },
        { ".", "_" },
        { "a/../../etc", "a_.._.._etc" },
        { "back\\slash", "back_slash" },
        { "tab\tnew\nline", "tab_new_line" },
        { juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 keys"), "_ keys" },
        { juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d") },
        { latin, latin.substring (0, 200) },
        { cjk, cjk.substring (0, 66) },
    };
    // The same expectations hold in each locale, so the result must not depend on the C library's
    // locale.
    for (const char* locale : { "C", "C.UTF-8", "de_DE.UTF-8" })
    {
        std::setlocale (LC_ALL, locale);
        for (const auto& c : cases)
            EXPECT_EQ (ui::sanitisePresetFileName (c.typed), c.file) << locale << ": " << c.typed.substring (0, 40);
    }
    // The locale goes back to "C" so later tests do not run under the German one.
    std::setlocale (LC_ALL, "C");
    // Both ':' and '?' become underscores, so both names give the same file name; the save tests
    // below rely on such collisions.
    EXPECT_EQ (ui::sanitisePresetFileName ("A:B"), ui::sanitisePresetFileName ("A?B")) << "two names that sanitise alike";
}

TEST_F (PresetCommands, ASavedPresetLoadsBackTheSameSound)
{
    // Gain, cutoff, a macro and a pattern step are all set, so the round trip covers parameters
    // and pattern alike.
    set ("outputGain", -20.0f);
    set ("filterCutoff", 640.0f);
    set ("macro2Value", 0.7f);
    processor.setPatternStep (1, 65, true, false, 0.5f);
    const juce::String typed { "  Bass: Deep/1 " };
    // The typed name stays the display name as typed; only the file name is sanitised, here to
    // "Bass_ Deep_1.xml".
    auto result = editor->getActions().saveUserPreset (typed);
    ASSERT_TRUE (result.ok()) << result.error;
    const auto file = ui::userPresetFolder().getChildFile ("Bass_ Deep_1.xml");
    EXPECT_EQ (result.file, file);
    EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
    EXPECT_FALSE (processor.isPresetDirty());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The bytes must start with the XML declaration and use CRLF throughout: once every CRLF is
    // removed, no bare LF may remain.
    EXPECT_TRUE (text.startsWith ("<?xml")) << "declaration first, no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto saved = juce::parseXML (text);
    ASSERT_NE (saved, nullptr);
    // The display name is stored exactly as typed, leading and trailing spaces included.
    EXPECT_EQ (saved->getStringAttribute ("displayName"), typed);

    // The factory's signature stays with the factory preset: the saved sound is the user's own.
    const auto withoutLoadResets = [] (std::unique_ptr<juce::XmlElement> xml) {
        // Strips what a load sets or resets by itself: the identity attributes and the four macro
        // values. A load returns the macros to 0, as the check on macro2Value below shows.
        xml->removeAttribute ("displayName");
        xml->removeAttribute ("author");
        xml->removeAttribute ("pack");
        for (int m = 1; m <= 4; ++m)
            for (auto* child : xml->getChildIterator())
                if (child->getStringAttribute ("id") == "macro" + juce::String (m) + "Value")
                {
                    // Removing the child ends this iteration, hence the break; each macro id is
                    // looked for afresh on the next pass of m.
                    xml->removeChildElement (child, true);
                    break;
                }
        return xml;
    };
    const auto before = withoutLoadResets (processor.createStateXml());

    // Loading init first means the file must itself bring back every value init changed.
    processor.loadInitPreset();
    editor->loadPresetFile (file);
    const auto after = withoutLoadResets (processor.createStateXml());
    // false keeps attribute order significant, so the reloaded state must match the saved one in
    // order too.
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false));
    // macro2 was 0.7 when saved and reads 0 after the load.
    EXPECT_FLOAT_EQ (value ("macro2Value"), 0.0f);
    EXPECT_EQ (processor.getPresetName(), typed);
    EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
    EXPECT_EQ (shownName(), typed);
    EXPECT_EQ (editor->getPresetIndex(), 1) << "a user file leaves the position";
}

// The counter numbers the factory presets; a user preset has no place among them. Its word
// there is the browser's for user presets, and the arrows go on from the factory preset last
// loaded, whichever way the user preset came.
TEST_F (PresetCommands, TheCounterSaysUserWhileAUserPresetIsLoadedAndTheArrowsGoOnFromTheFactoryPlace)
{
    // Warning off so the factory steps and loads need no dialog.
    suppressWarning();
    const auto folder = ui::userPresetFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("Night Drive.xml");
    // A PARAMS root carrying only a display name is enough for a user file here.
    ASSERT_TRUE (file.replaceWithText ("<PARAMS displayName=\"Night Drive\"/>"));
    // The count comes from a catalogue built with its default resources, the same total the
    // counter shows.
    const auto count = (int) presets::Catalogue().flatten().size();
    const auto counter = [this] {
        editor->pollStatus();
        return editor->getHeader().getNavigator().getCounterText();
    };

    // Four ways of ending up with a user preset loaded, each run from factory place 5.
    struct Case { const char* way; std::function<void()> load; };
    const Case cases[] {
        { "file menu", [&] { editor->loadPresetFile (file); } },
        { "browser", [&] { editor->recordLoadedPreset ({ file.getFullPathName(), ui::views::PresetKind::user, "Night Drive" }); } },
        { "saved as", [&] { ASSERT_TRUE (editor->getActions().saveUserPreset ("Night Drive Two").ok()); } },
        { "host restore", [&] {
             // A second processor builds a state whose source names the user file; restoring it
             // into the editor's processor is how a host reopens a session.
             SelvaneAudioProcessor other;
             other.setPresetIdentity ("Night Drive", "user:" + file.getFullPathName());
             juce::MemoryBlock state;
             other.getStateInformation (state);
             processor.setStateInformation (state.getData(), (int) state.getSize());
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        editor->applyFactoryPresetAt (5);
        // "%02d" pads to two digits, so place 5 of 40 presets reads "05 / 40".
        ASSERT_EQ (counter(), juce::String::formatted ("05 / %02d", count));
        c.load();
        EXPECT_EQ (counter(), "USER");
        // From USER, next goes on from factory place 5 to 6, since no user load moves the
        // position.
        editor->loadPresetByIndex (editor->getPresetIndex() + 1);
        EXPECT_EQ (counter(), juce::String::formatted ("06 / %02d", count));
    }
}

TEST_F (PresetCommands, SaveThroughTheMenuClearsTheMarkAndSaveAsAsksBeforeReplacingAnotherPreset)
{
    processor.setPresetIdentity ("Lead", "factory:init_clean.xml");
    set ("drive", 3.0f);
    EXPECT_EQ (shownName(), "Lead *");
    // A plain save writes Lead.xml in the user folder and clears the mark.
    editor->saveCurrentPreset (false);
    EXPECT_EQ (shownName(), "Lead");
    const auto file = ui::userPresetFolder().getChildFile ("Lead.xml");
    ASSERT_TRUE (file.existsAsFile());

    // The preset's own file is replaced without a question.
    set ("drive", 4.0f);
    // This plain save targets the preset's own file, so no question opens.
    editor->saveCurrentPreset (false);
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 0);

    // "Lead?" maps to another file; "Lead/" ... to "Lead_", but "Lead:" and "Lead?" share one.
    processor.setPresetIdentity ("Lead:", {});
    // The plain save of "Lead:" writes Lead_.xml; no file stood there yet, so nothing is asked.
    editor->saveCurrentPreset (false);
    ASSERT_TRUE (ui::userPresetFolder().getChildFile ("Lead_.xml").existsAsFile());
    // A new name and a drive change give Save As an edit to save.
    processor.setPresetIdentity ("x", {});
    set ("drive", 6.0f);
    editor->saveCurrentPreset (true);
    typeName ("Lead?");
    ASSERT_EQ (ConfirmDialog::getNumOpen(), 1);
    // The question names the preset the file holds ("Lead:"), not the typed name.
    EXPECT_EQ (dialogMessage(), "A preset named Lead: already uses this file. Replace it?");
    choose ("Cancel");
    // Cancel left the file holding "Lead:" and the sound still unsaved.
    EXPECT_EQ (ui::readUserPresetFile (ui::userPresetFolder().getChildFile ("Lead_.xml"))->getStringAttribute ("displayName"), "Lead:");
    EXPECT_TRUE (processor.isPresetDirty());

    editor->saveCurrentPreset (true);
    typeName ("Lead?");
    choose ("Replace");
    // Replace rewrote the file under the new name and cleared the mark.
    EXPECT_EQ (ui::readUserPresetFile (ui::userPresetFolder().getChildFile ("Lead_.xml"))->getStringAttribute ("displayName"), "Lead?");
    EXPECT_FALSE (processor.isPresetDirty());
}

// Save As onto a file that holds another preset of the same name asks, and Cancel leaves the
// file as it was byte for byte; Save As onto the loaded user preset's own name asks the same way,
// while a plain Save of it does not ask.
TEST_F (PresetCommands, SaveAsOntoAnExistingFileAsksAndCancelLeavesItUnchanged)
{
    processor.setPresetIdentity ("Pad", {});
    set ("drive", 3.0f);
    editor->saveCurrentPreset (true);
    typeName ("Pad");
    // Pad.xml did not exist yet, so this first save writes it without asking.
    ASSERT_EQ (ConfirmDialog::getNumOpen(), 0) << "a new file needs no question";
    const auto file = ui::userPresetFolder().getChildFile ("Pad.xml");
    juce::MemoryBlock first;
    ASSERT_TRUE (file.loadFileAsData (first));

    // Another sound, from another preset, saved as the same name: asked, and Cancel keeps the file.
    struct Case
    {
        const char* what;
        const char* source; // the preset the sound came from
        bool plainSave;
    };
    // The third row is a plain Save of a factory preset also named Pad: its target, Pad.xml,
    // belongs to no loaded user preset, so it asks as Save As does.
    const Case cases[] = { { "Save As from a factory preset", "factory:init_clean.xml", false },
                           { "Save As from an unsaved sound", "", false },
                           { "plain Save of a factory preset of that name", "factory:init_clean.xml", true } };
    // Drive goes 8, 9 and 10 across the rows, a new value each time; the last, 10, is what Replace
    // writes below.
    float drive = 7.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setPresetIdentity ("Pad", c.source);
        set ("drive", drive += 1.0f);
        editor->saveCurrentPreset (! c.plainSave);
        if (! c.plainSave)
            typeName ("Pad");
        ASSERT_EQ (ConfirmDialog::getNumOpen(), 1);
        EXPECT_EQ (dialogMessage(), "A preset named Pad already exists. Replace it?");
        choose ("Cancel");
        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        // The file matches the first save byte for byte.
        EXPECT_TRUE (now == first);
        EXPECT_TRUE (processor.isPresetDirty());
        // The cancelled save left the source as the row set it.
        EXPECT_EQ (processor.getPresetSource(), juce::String (c.source));
    }

    // Yes replaces it; from then on it is the loaded preset, and its own plain Save doesn't ask.
    editor->saveCurrentPreset (true);
    typeName ("Pad");
    choose ("Replace");
    // After Replace the file becomes the loaded preset's source.
    EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
    // The file's drive equals the last row's value, 10.
    EXPECT_FLOAT_EQ ((float) ui::readUserPresetFile (file)->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), drive);
    set ("drive", 5.0f);
    // A plain save of the preset's own file asks nothing.
    editor->saveCurrentPreset (false);
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 0);
    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));

    // Save As onto its own name asks as for any other file: Cancel keeps the file, Replace writes.
    set ("drive", 4.0f);
    editor->saveCurrentPreset (true);
    typeName ("Pad");
    ASSERT_EQ (ConfirmDialog::getNumOpen(), 1);
    EXPECT_EQ (dialogMessage(), "A preset named Pad already exists. Replace it?");
    choose ("Cancel");
    juce::MemoryBlock afterCancel;
    ASSERT_TRUE (file.loadFileAsData (afterCancel));
    // Cancel left the bytes of the last plain save.
    EXPECT_TRUE (afterCancel == saved);
    EXPECT_TRUE (processor.isPresetDirty());
    editor->saveCurrentPreset (true);
    typeName ("Pad");
    choose ("Replace");
    EXPECT_FALSE (processor.isPresetDirty());
    // Replace wrote the drive of 4.
    EXPECT_FLOAT_EQ (ui::readUserPresetFile (file)->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 4.0);
}

// A capture shows nothing else, so a brief toast confirms it, above the footer's tabs and chips.
TEST_F (PresetCommands, ACaptureIsConfirmedByAToastClearOfTheFooter)
{
    // true captures slot A and false slot B, each with a toast of tone 1.
    editor->captureSnapshot (true);
    editor->captureSnapshot (false);
    EXPECT_EQ (toasts().joinIntoString (" | "), "1:Sound captured as A | 1:Sound captured as B");
    // Both slots hold a snapshot afterwards.
    EXPECT_TRUE (editor->getActions().has (true) && editor->getActions().has (false));
    std::vector<Toast*> shown;
    collect<Toast> (*editor, shown, [] (Toast&) { return true; });
    for (auto* t : shown)
    {
        // Toasts sit on the editor's content component, and none may cover the footer.
        EXPECT_EQ (t->getParentComponent(), &editor->getContent());
        EXPECT_FALSE (t->getBounds().intersects (editor->getFooter().getBounds())) << t->getText();
        // None lasts longer than 1600 ms.
        EXPECT_LE (t->getDurationMs(), 1600);
    }
    // The newest toast sits between the workspace's cards and the footer, covering neither.
    ASSERT_FALSE (shown.empty());
    // The greatest Y is the lowest on screen, taken as the newest toast.
    const auto* newest = *std::max_element (shown.begin(), shown.end(), [] (Toast* a, Toast* b) { return a->getY() < b->getY(); });
    EXPECT_FALSE (newest->getBounds().intersects (editor->getWorkspaceHost()->getBounds())) << newest->getBounds().toString();
}

// A host may close the editor over a toast and a dialog at any moment, and may unload the plug-in
// (JUCE shuts down) before its message loop runs again: either way both go, once, and the
// dialog answers nothing.
TEST_F (PresetCommands, ClosingTheEditorOverAToastAndADialogLeavesNeitherBehind)
{
    // The first round keeps the message loop running; the second forces pending deletions at once,
    // as when JUCE shuts down.
    for (const bool shutDownAtOnce : { false, true })
    {
        SCOPED_TRACE (shutDownAtOnce ? "JUCE shut down at once" : "the message loop goes on");
        // The first round's reset leaves no editor, so the second round opens one.
        if (editor == nullptr)
            openEditor();
        processor.setPresetIdentity ("Pad", "factory:init_clean.xml");
        // A different cutoff per round ensures the sound is really edited each time.
        set ("filterCutoff", shutDownAtOnce ? 820.0f : 810.0f);
        bool ran = false;
        editor->requestPresetReplacement ([&ran] { ran = true; });
        ASSERT_EQ (ConfirmDialog::getNumOpen(), 1);
        editor->captureSnapshot (true);
        const juce::Component::SafePointer<Toast> toast (find<Toast> (*editor));
        auto* panel = find<vimbrel::widgets::FloatingPanel> (*editor);
        ASSERT_NE (toast, nullptr);
        ASSERT_NE (panel, nullptr);
        // The dialog is the panel's parent, watched through a SafePointer like the toast.
        const juce::Component::SafePointer<juce::Component> dialog (panel->getParentComponent());

        editor.reset();
        // The open count drops with the editor itself, before any message is pumped.
        EXPECT_EQ (ConfirmDialog::getNumOpen(), 0);
        if (shutDownAtOnce)
        {
            // deleteWaitingNow carries out deletions still waiting on the message loop, so both
            // must be gone straight after.
            vimbrel::widgets::ComponentDeleter::deleteWaitingNow();
            EXPECT_EQ (toast, nullptr);
            EXPECT_EQ (dialog, nullptr);
        }
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return toast == nullptr && dialog == nullptr; }, 1000));
        vimbrel::test::pumpMessages (50);
        // The dialog closed unanswered, so the replacement never ran.
        EXPECT_FALSE (ran);
    }
}

TEST_F (PresetCommands, AFailedSaveSaysWhyAndKeepsTheSoundUnsaved)
{
    struct Case
    {
        const char* label;
        std::function<void()> obstruct;
    };
    // Two obstructions: a directory named Mine.xml, and a plain file where the User folder should
    // be.
    const Case cases[] {
        { "a folder where the file goes", [] { ui::userPresetFolder().getChildFile ("Mine.xml").createDirectory(); } },
        { "the User path is a file", [] {
             // The folder is removed, its parent ensured, and a text file written at its path.
             ui::userPresetFolder().deleteRecursively();
             ui::userPresetFolder().getParentDirectory().createDirectory();
             ui::userPresetFolder().replaceWithText ("not a folder");
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // deleteRecursively removes a folder and deleteFile a file standing in its place, so each
        // row starts from one empty folder.
        ui::userPresetFolder().deleteRecursively();
        ui::userPresetFolder().deleteFile();
        ui::userPresetFolder().createDirectory();
        c.obstruct();
        processor.setPresetIdentity ("Mine", "factory:init_clean.xml");
        nudge ("drive");

        const auto before = toasts().size();
        // A plain save to Mine.xml, which the obstruction makes fail.
        editor->saveCurrentPreset (false);
        EXPECT_TRUE (processor.isPresetDirty());
        EXPECT_EQ (processor.getPresetSource(), "factory:init_clean.xml");
        EXPECT_EQ (shownName(), "Mine *");
        ASSERT_EQ (toasts().size(), before + 1);
        // The error toast has tone 3 and a fixed prefix before the reason.
        EXPECT_TRUE (toasts()[before].startsWith ("3:Could not save preset: ")) << toasts()[before];
    }
    // The second row leaves a file at the folder's path; it is removed here.
    ui::userPresetFolder().deleteFile();
}

//==============================================================================
TEST_F (PresetCommands, BadPresetFilesLeaveTheProcessorValidAndTheUserTold)
{
    const auto folder = ui::userPresetFolder();
    folder.createDirectory();
    // Writes plain 8-bit text with no byte-order mark and no line-ending conversion.
    const auto write = [&] (const char* name, const juce::String& text) {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    };
    // Built in one piece: appended tag by tag, a juce::String is copied whole at each step.
    const auto nested = "<PARAMS>" + juce::String::repeatedString ("<a>", 100000) + "</PARAMS>";
    // Eight bytes of an opening tag; truncate then extends the file to 100 MiB (104,857,600 bytes)
    // of zeros without writing them.
    const auto huge = folder.getChildFile ("huge.xml");
    {
        juce::FileOutputStream out (huge);
        out.write ("<PARAMS>", 8);
    }
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
    const auto fifo = folder.getChildFile ("fifo.xml");
    // A named pipe with no writer; reading it would wait for one, so the row passes only if the
    // load returns, refused.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto notUtf8 = folder.getChildFile ("latin1.xml");
    // Written as raw bytes so the name's high bytes reach the file unconverted.
    notUtf8.replaceWithData ("<PARAMS displayName=\"\xe9t\xe9\"/>", 26);

    struct Case
    {
        const char* label;
        juce::File file;
        // refused means the load must fail, keeping name and mark and adding one error toast;
        // otherwise it must load and clear the mark.
        bool refused;
    };
    // /dev/zero is an endless stream of zero bytes, the folder is a directory, and THEME is a
    // different root. The last two rows load, but everyValueFinite must still hold.
    const Case cases[] {
        { "not XML", write ("text.xml", "hello there"), true },
        { "empty", write ("empty.xml", ""), true },
        { "100 MB", huge, true },
        { "nested 100,000 levels", write ("nested.xml", nested), true },
        { "not UTF-8", notUtf8, true },
        { "a FIFO", fifo, true },
        { "/dev/zero", juce::File ("/dev/zero"), true },
        { "a folder", folder, true },
        { "another root", write ("other.xml", "<THEME displayName=\"x\"/>"), true },
        { "bad numbers", write ("numbers.xml", "<PARAMS><PARAM id=\"filterCutoff\" value=\"nan\"/><PARAM id=\"drive\" value=\"inf\"/>"
                                               "<PARAM id=\"driveMix\" value=\"1e400\"/><PARAM id=\"filterReso\" value=\"loud\"/></PARAMS>"), false },
        { "duplicate and unknown ids", write ("ids.xml", "<PARAMS><PARAM id=\"drive\" value=\"3\"/><PARAM id=\"drive\" value=\"9\"/>"
                                                         "<PARAM id=\"nothing\" value=\"1\"/></PARAMS>"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each row starts edited under the name "Before", so a refusal can be seen to change
        // nothing.
        processor.setPresetIdentity ("Before", "factory:init_clean.xml");
        nudge ("drive");
        const auto shown = toasts().size();
        editor->loadPresetFile (c.file);
        // Checked on every row, refused or loaded.
        EXPECT_TRUE (everyValueFinite());
        if (c.refused)
        {
            EXPECT_EQ (processor.getPresetName(), "Before");
            EXPECT_TRUE (processor.isPresetDirty());
            ASSERT_EQ (toasts().size(), shown + 1);
            EXPECT_TRUE (toasts()[shown].startsWith ("3:"));
        }
        else
        {
            EXPECT_EQ (processor.getPresetSource(), "user:" + c.file.getFullPathName());
            EXPECT_FALSE (processor.isPresetDirty());
        }
    }
    // At least one refusal carried exactly this text.
    EXPECT_TRUE (toasts().contains ("3:Not a Selvane preset"));

    // A huge display name is cut before it travels in every saved state.
    const auto longName = juce::String::repeatedString ("n", 100000);
    editor->loadPresetFile (write ("long.xml", "<PARAMS displayName=\"" + longName + "\"/>"));
    // The 100,000-character name is cut to the limit exactly.
    EXPECT_EQ (processor.getPresetName().length(), ui::kMaxPresetDisplayNameLength);
}

TEST_F (PresetCommands, TheBrowsersLoadsAreRecordedByKindWithoutReadingFilesAgain)
{
    suppressWarning();
    // Starting at position 3 makes the move to 1 visible.
    editor->applyFactoryPresetAt (3);
    // A factory load has taken its identity already: only the position follows it.
    processor.loadFactoryPreset ("init_clean.xml", false);
    // The record's name "ignored" is not used: the name stays the catalogue's "init clean", and
    // only the position follows, to 1.
    editor->recordLoadedPreset ({ "init_clean.xml", ui::views::PresetKind::factory, "ignored" });
    EXPECT_EQ (editor->getPresetIndex(), 1);
    EXPECT_EQ (processor.getPresetName(), "init clean");

    // A user key is never probed as a file: the reported name is the name.
    editor->recordLoadedPreset ({ "/no/such/file.xml", ui::views::PresetKind::user, juce::String::repeatedString ("u", 1000) });
    // The source is "user:" followed by the key as given.
    EXPECT_EQ (processor.getPresetSource(), "user:/no/such/file.xml");
    // A 1000-character reported name is cut to the same limit.
    EXPECT_EQ (processor.getPresetName().length(), ui::kMaxPresetDisplayNameLength);
    // Recording a user preset leaves the factory position at 1.
    EXPECT_EQ (editor->getPresetIndex(), 1);

    EXPECT_EQ (editor->displayNameForPresetKey ("init_clean.xml"), "init clean");
    // A path outside the catalogue maps to no name at all.
    EXPECT_EQ (editor->displayNameForPresetKey ("/etc/passwd"), "");
}

TEST_F (PresetCommands, RenamingKeepsTheSourceAndTheEditedMark)
{
    processor.setPresetIdentity ("Old", "factory:init_clean.xml");
    set ("drive", 2.0f);
    // The rename replaces the name but keeps the source and the edited mark.
    editor->renamePreset ("New name");
    EXPECT_EQ (processor.getPresetSource(), "factory:init_clean.xml");
    EXPECT_EQ (shownName(), "New name *");
}

// The " *" of a modified preset is shown after the name, never typed into it: a rename of a
// modified preset starts from its name, and Return on it keeps the name as it was.
TEST_F (PresetCommands, RenamingAModifiedPresetStartsFromItsNameWithoutTheMark)
{
    // A real desktop window is needed, so the test is skipped without a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    processor.setPresetIdentity ("Old", "factory:init_clean.xml");
    set ("drive", 2.0f);
    ASSERT_EQ (shownName(), "Old *");
    // The editor goes into a 1332 by 926 window at the origin.
    vimbrel::test::DesktopWindow window (*editor, { 0, 0, 1332, 926 });
    auto& nav = editor->getHeader().getNavigator();
    // Two rounds, so the second rename must again start from "Old" and not "Old *".
    for (int round = 0; round < 2; ++round)
    {
        // The centre of the name area, converted from navigator to editor coordinates, is clicked.
        window.click (editor->getLocalPoint (&nav, nav.getNameArea().getCentre()).toFloat());
        ASSERT_NE (nav.getNameEditor(), nullptr);
        EXPECT_EQ (nav.getNameEditor()->getText(), "Old");
        // Return commits the unchanged text and ends the rename.
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_FALSE (nav.isRenaming());
        EXPECT_EQ (processor.getPresetName(), "Old");
        EXPECT_EQ (shownName(), "Old *");
    }
}

//==============================================================================
juce::StringArray describe (const ui::MenuModel& model)
{
    // Flattens a menu model into one line per entry: "---" for a separator, brackets for a section
    // header, "text > a|b|c" for a submenu (described recursively), and " (off)" after a disabled
    // item; the Morph submenu reads "Morph A to B > 25%|50%|75%".
    juce::StringArray lines;
    for (const auto& e : model)
    {
        switch (e.kind)
        {
            case ui::MenuEntry::Kind::separator: lines.add ("---"); break;
            case ui::MenuEntry::Kind::sectionHeader: lines.add ("[" + e.text + "]"); break;
            case ui::MenuEntry::Kind::subMenu: lines.add (e.text + " > " + describe (e.subEntries).joinIntoString ("|")); break;
            case ui::MenuEntry::Kind::item: lines.add (e.text + (e.enabled ? "" : " (off)")); break;
        }
    }
    return lines;
}

TEST_F (PresetCommands, TheMenusShowTheirItemsAndEnabledStatesWhenTheyOpen)
{
    // A fresh editor has no history, so Undo and Redo show off.
    EXPECT_EQ (describe (editor->makeGlobalMenu()).joinIntoString ("\n"),
               juce::String::fromUTF8 ("Undo (off)\nRedo (off)\n---\nOpen matrix\nHelp\n---\nSettings\xe2\x80\xa6"));
    EXPECT_EQ (describe (editor->makeCompareMenu()).joinIntoString ("\n"),
               "Capture A\nCapture B\nRecall A\nRecall B\nMorph A to B > 25%|50%|75%");
    EXPECT_EQ (describe (editor->makeSoundActionsMenu()).joinIntoString ("\n"),
               "Browse presets\nLoad init preset...\n"
               "Randomise > [Undoable changes]|Oscillators|Filter|Drive|Movement|Full preset\n---\n"
               "Save preset\nSave preset as...\nLoad preset from file...\n---\nReveal user preset folder");

    // Undo follows the history; choosing it takes the step back.
    set ("drive", 9.0f);
    // A menu built after the edit, with Undo enabled.
    auto global = editor->makeGlobalMenu();
    ASSERT_TRUE (ui::findMenuEntry (global, "Undo")->enabled);
    ui::findMenuEntry (global, "Undo")->action();
    EXPECT_NE (value ("drive"), 9.0f);
    // A freshly built menu shows Redo enabled, since each menu reflects the states at the time it
    // is made.
    EXPECT_TRUE (ui::findMenuEntry (editor->makeGlobalMenu(), "Redo")->enabled);

    // The earlier menu's Open matrix entry still acts.
    ui::findMenuEntry (global, "Open matrix")->action();
    EXPECT_EQ (editor->getActivePage(), ui::MainPage::Matrix);
    // While the matrix page shows, the entry reads "Matrix open" and is disabled.
    EXPECT_FALSE (ui::findMenuEntry (editor->makeGlobalMenu(), "Matrix open")->enabled);

    // Randomise from the menu marks the sound edited, and the header shows it.
    processor.setPresetIdentity ("Pad", "factory:init_clean.xml");
    // Randomising the full preset edits it, so the header adds " *".
    ui::findMenuEntry (editor->makeSoundActionsMenu(), "Full preset")->action();
    EXPECT_EQ (shownName(), "Pad *");
}

TEST_F (PresetCommands, RevealingTheUserFolderCreatesItAndStartsNothing)
{
    juce::Array<juce::File> revealed;
    // While in scope the recorder takes the reveal call instead, so no file manager starts.
    const ui::ScopedFolderRevealer recorder ([&] (const juce::File& f) { revealed.add (f); });
    ASSERT_FALSE (ui::userPresetFolder().exists());
    ui::findMenuEntry (editor->makeSoundActionsMenu(), "Reveal user preset folder")->action();
    // Exactly one reveal, of the user folder.
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], ui::userPresetFolder());
    EXPECT_TRUE (ui::userPresetFolder().isDirectory());
}

//==============================================================================
class PresetMenusInAWindow : public PresetCommands
{
protected:
    void SetUp() override
    {
        PresetCommands::SetUp();
        // A window the editor's size at the origin, so menus can pop up on a real desktop.
        window = std::make_unique<vimbrel::test::DesktopWindow> (*editor, juce::Rectangle<int> (0, 0, editor->getWidth(), editor->getHeight()));
    }
    void TearDown() override
    {
        // The window goes before the editor it shows.
        window.reset();
        PresetCommands::TearDown();
    }

    // The open pop-up, once it is showing.
    static juce::Component* openMenu()
    {
        // The pop-up is taken to be the modal component; nullptr comes back if none appears within
        // the wait.
        vimbrel::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
        return juce::Component::getCurrentlyModalComponent();
    }

    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (PresetMenusInAWindow, EachMenuPopsUpAndTakesItsChoiceFromTheKeyboard)
{
    struct Case
    {
        const char* label;
        std::function<void()> open;
        int downs; // disabled items are stepped over
        std::function<bool()> chosen;
    };
    auto& header = editor->getHeader();
    const float opening = value ("filterCutoff");
    // Undo and Redo are off in the global menu, so one Down reaches Open matrix. Three Downs pass
    // Capture A and Capture B to reach Recall A, and one Down reaches Browse presets.
    const Case cases[] {
        { "global: Open matrix (Undo and Redo are off)", [&] { header.getMenuButton().triggerClick(); }, 1,
          [this] { return editor->getActivePage() == ui::MainPage::Matrix; } },
        { "A/B: Recall A", [&] {
             // The nudge comes before the menu opens, so Recall A shows by restoring the opening
             // cutoff.
             nudge ("filterCutoff");
             header.getCompareButton().triggerClick();
         }, 3,
          [this, opening] { return value ("filterCutoff") == opening; } },
        { "sound: Browse presets", [&] { header.getSoundButton().triggerClick(); }, 1,
          [this] { return editor->getMode() == ui::EditorMode::Browser; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        c.open();
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        for (int i = 0; i < c.downs; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Waits for the chosen item's effect, then for the menu to close before the next row.
        EXPECT_TRUE (vimbrel::test::pumpUntil (c.chosen));
        vimbrel::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }
}

TEST_F (PresetMenusInAWindow, TheWorkflowMenuOpensAtTheButtonFromTheKeyboardAndAtTheMouseFromAClick)
{
    // Pressed from the keyboard, the pointer is wherever the hand left it: the menu must open at
    // the button the user is looking at, not across the window at the pointer.
    auto& button = editor->getHeader().getMenuButton();
    // The button's screen bounds, which the keyboard rows measure against.
    const auto buttonArea = button.getScreenBounds();
    // A point 6 px inside the button's bottom-right corner, in editor coordinates, is where the
    // click row clicks.
    const auto onButton = editor->getLocalPoint (&button, juce::Point<int> (button.getWidth() - 6, button.getHeight() - 6));
    struct Case
    {
        const char* label;
        juce::Point<int> pointer; // in the editor
        bool keyboard;
    };
    const Case cases[] {
        { "Return, the pointer at the window's far corner", { 1250, 860 }, true },
        { "Return, the pointer on the page", { 640, 420 }, true },
        { "a click: at the pointer", onButton, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The pointer moves on the desktop and in the test window alike, so both agree where it
        // is.
        const auto pointer = editor->localPointToGlobal (c.pointer);
        juce::Desktop::setMousePosition (pointer);
        window->moveTo (c.pointer.toFloat());
        vimbrel::test::pumpMessages (40);
        if (c.keyboard)
        {
            // With focus on the button, Return presses it.
            button.grabKeyboardFocus();
            window->key (juce::KeyPress (juce::KeyPress::returnKey));
        }
        else
        {
            window->click (c.pointer.toFloat());
        }
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        const auto menuArea = menu->getScreenBounds();
        if (c.keyboard)
        {
            // From the keyboard the menu's left edge must be within 24 px of the button's left,
            // and its top within 24 px of the button's bottom.
            EXPECT_LT (std::abs (menuArea.getX() - buttonArea.getX()), 24) << menuArea.toString() << " for the button at " << buttonArea.toString();
            EXPECT_LT (std::abs (menuArea.getY() - buttonArea.getBottom()), 24) << menuArea.toString() << " for the button at " << buttonArea.toString();
        }
        else
        {
            // From a click the menu's top-left must be within 16 px of the pointer.
            EXPECT_LT (menuArea.getTopLeft().getDistanceFrom (pointer), 16) << menuArea.toString() << " for the pointer at " << pointer.toString();
        }
        // Every menu is dismissed and the wait lasts until nothing modal remains.
        juce::PopupMenu::dismissAllActiveMenus();
        vimbrel::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }
}

TEST_F (PresetMenusInAWindow, UndoKeysLeaveTheSoundBehindAnOpenDialogAlone)
{
    // The keys reach the editor from the dialog's focused button, as a user's do. The sound has
    // a step to undo and one to redo; the question is about that sound and must not see it move.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
    const auto ctrlShift = ctrl | juce::ModifierKeys::shiftModifier;
    struct Case
    {
        const char* label;
        std::function<void()> open;
        juce::KeyPress key;
        float afterClose; // what the key does once the dialog is gone
    };
    // Opens the unsaved-changes question; the gestures below leave it something to ask about.
    const auto unsavedChanges = [this] { editor->requestPresetReplacement ([] {}); };
    const auto namePrompt = [this] {
        editor->promptPresetName ("mine", [] (juce::String) {});
        button ("Cancel")->grabKeyboardFocus(); // the name field would take the key as its own undo
    };
    // Once the dialog is gone, undo takes 0.4 back to 0.2 and redo takes it forward to 0.6.
    const Case cases[] {
        { "unsaved changes, undo", unsavedChanges, juce::KeyPress ('z', ctrl, 0), 0.2f },
        { "unsaved changes, redo with Shift", unsavedChanges, juce::KeyPress ('Z', ctrlShift, 0), 0.6f },
        { "unsaved changes, redo with Y", unsavedChanges, juce::KeyPress ('y', ctrl, 0), 0.6f },
        { "name prompt, undo", namePrompt, juce::KeyPress ('z', ctrl, 0), 0.2f },
        { "name prompt, redo", namePrompt, juce::KeyPress ('Z', ctrlShift, 0), 0.6f },
    };
    auto& level = parameter ("osc1Level");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Three gestures then one undo leave 0.4 with both an undo and a redo step available.
        for (const float v : { 0.2f, 0.4f, 0.6f })
        {
            level.beginChangeGesture();
            level.setValueNotifyingHost (v);
            level.endChangeGesture();
        }
        processor.getUndoManager().undo();
        ASSERT_NEAR (level.getValue(), 0.4f, 1e-6f);
        ASSERT_TRUE (processor.getUndoManager().canUndo() && processor.getUndoManager().canRedo());

        c.open();
        ASSERT_EQ (ConfirmDialog::getNumOpen() + NamePromptDialog::getNumOpen(), 1);
        // The key goes through the window, so it reaches the dialog's focused button first.
        window->key (c.key);
        // The level has not moved and the dialog is still open.
        EXPECT_NEAR (level.getValue(), 0.4f, 1e-6f);
        EXPECT_EQ (ConfirmDialog::getNumOpen() + NamePromptDialog::getNumOpen(), 1);

        choose ("Cancel");
        ASSERT_EQ (ConfirmDialog::getNumOpen() + NamePromptDialog::getNumOpen(), 0);
        // Once the dialog is closed, the editor handles the key itself and reports it used.
        EXPECT_TRUE (editor->keyPressed (c.key));
        EXPECT_NEAR (level.getValue(), c.afterClose, 1e-6f);
    }
}

TEST_F (PresetMenusInAWindow, ClosingTheEditorWithAMenuOpenLeavesTheAnswerWithNothingToDo)
{
    editor->showCompareMenu (editor->getHeader().getCompareButton());
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    const juce::Component::SafePointer<juce::Component> safeMenu (menu);
    // Down highlights the first item, Capture A, so a later Return would choose it.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // Window and editor are destroyed while the menu is up.
    window.reset();
    editor.reset();
    // If the menu outlived the editor, Return is pressed on it; its choice must then do nothing.
    if (safeMenu != nullptr)
        safeMenu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    vimbrel::test::pumpMessages (100);
    // Nothing modal remains once the pending messages have run.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
} // namespace
} // namespace selvane::test
