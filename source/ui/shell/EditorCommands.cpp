// The editor's commands: the header's three menus, the unsaved-changes guard, factory stepping
// and the init preset, preset files, saving user presets and renaming.
#include "processor/PluginProcessor.h"
#include "ui/browser/UserPresetFile.h"
#include "ui/Editor.h"
#include "ui/shell/Notices.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/ContentDialog.h"
#include "vimbrel/widgets/NamePromptDialog.h"
#include "vimbrel/widgets/Toast.h"

namespace selvane::ui
{
namespace
{
// The factory key handed both to loadFactoryPreset and to syncPresetIndexFromKey for the init
// sound.
const juce::String kInitPresetKey { "init_clean.xml" };
// Display times of the brief notes, in milliseconds.
constexpr int kInfoToastMs = 1600;
constexpr int kCaptureToastMs = 1200;

using vimbrel::widgets::ConfirmDialog;
using vimbrel::widgets::NamePromptDialog;
using vimbrel::widgets::Toast;
using SafeEditor = juce::Component::SafePointer<Editor>;

// Runs the action on the editor when it still exists.
std::function<void()> onEditor (Editor* editor, std::function<void (Editor&)> action)
{
    // Menus and dialogs call back later, so the editor is held through a SafePointer. Once it is
    // deleted, the action does nothing.
    return [safe = SafeEditor (editor), action = std::move (action)] {
        if (auto* e = safe.getComponent())
            action (*e);
    };
}

// The name a preset file shows: its "displayName", else its file name, kept short.
juce::String presetFileDisplayName (const juce::XmlElement& xml, const juce::File& file)
{
    // Falls back to the file name without ".xml", and is cut to the same length saveUserPreset
    // keeps.
    auto name = xml.getStringAttribute ("displayName", file.getFileNameWithoutExtension());
    return name.substring (0, kMaxPresetDisplayNameLength);
}
} // namespace

//==============================================================================
MenuModel Editor::makeGlobalMenu()
{
    // While the matrix page shows in the workspace, the item reads "Matrix open" and is disabled.
    const bool matrixOpen = activePage == MainPage::Matrix && mode == EditorMode::Workspace;
    return {
        MenuEntry::item ("Undo", actions.canUndo(), onEditor (this, [] (Editor& e) {
                             if (e.actions.undo())
                                 e.refreshPresetDisplay();
                         })),
        MenuEntry::item ("Redo", actions.canRedo(), onEditor (this, [] (Editor& e) {
                             if (e.actions.redo())
                                 e.refreshPresetDisplay();
                         })),
        MenuEntry::separator(),
        MenuEntry::item (matrixOpen ? "Matrix open" : "Open matrix", ! matrixOpen, onEditor (this, [] (Editor& e) { e.openMatrixPage(); })),
        MenuEntry::item ("Help", true, onEditor (this, [] (Editor& e) { e.setMode (EditorMode::Help); })),
        MenuEntry::separator(),
        MenuEntry::item (juce::String::fromUTF8 ("Settings\xe2\x80\xa6"), true, onEditor (this, [] (Editor& e) { e.setMode (EditorMode::Settings); })),
    };
}

MenuModel Editor::makeCompareMenu()
{
    // Builds one recall action per snapshot, capturing the side by value so each item keeps its
    // own.
    const auto recall = [this] (bool a) {
        return onEditor (this, [a] (Editor& e) {
            if (e.actions.recall (a))
                e.refreshPresetDisplay();
        });
    };
    const auto morph = [this] (float t) {
        return onEditor (this, [t] (Editor& e) {
            if (e.actions.morph (t))
                e.refreshPresetDisplay();
        });
    };
    // Enabled states are read when the menu is built, and each show builds a new model, so they
    // match the moment the menu opens.
    const bool both = actions.hasBoth();
    return {
        MenuEntry::item ("Capture A", true, onEditor (this, [] (Editor& e) { e.captureSnapshot (true); })),
        MenuEntry::item ("Capture B", true, onEditor (this, [] (Editor& e) { e.captureSnapshot (false); })),
        MenuEntry::item ("Recall A", actions.has (true), recall (true)),
        MenuEntry::item ("Recall B", actions.has (false), recall (false)),
        MenuEntry::subMenu ("Morph A to B", { MenuEntry::item ("25%", both, morph (0.25f)), MenuEntry::item ("50%", both, morph (0.5f)),
                                              MenuEntry::item ("75%", both, morph (0.75f)) }),
    };
}

MenuModel Editor::makeSoundActionsMenu()
{
    // The group name is a string literal, so the captured pointer stays valid for as long as the
    // menu lives. An unknown name returns false and leaves the display alone.
    const auto randomise = [this] (const char* group) {
        return onEditor (this, [group] (Editor& e) {
            if (e.actions.randomiseGroup (group))
                e.refreshPresetDisplay();
        });
    };
    return {
        MenuEntry::item ("Browse presets", true, onEditor (this, [] (Editor& e) { e.setMode (EditorMode::Browser); })),
        MenuEntry::item ("Load init preset...", true, onEditor (this, [] (Editor& e) { e.confirmLoadInitPreset(); })),
        MenuEntry::subMenu ("Randomise", { MenuEntry::sectionHeader ("Undoable changes"), MenuEntry::item ("Oscillators", true, randomise ("osc")),
                                           MenuEntry::item ("Filter", true, randomise ("filter")),
                                           MenuEntry::item ("Drive", true, randomise ("drive")),
                                           MenuEntry::item ("Movement", true, randomise ("movement")),
                                           MenuEntry::item ("Full preset", true, randomise ("full")) }),
        MenuEntry::separator(),
        MenuEntry::item ("Save preset", true, onEditor (this, [] (Editor& e) { e.saveCurrentPreset (false); })),
        MenuEntry::item ("Save preset as...", true, onEditor (this, [] (Editor& e) { e.saveCurrentPreset (true); })),
        MenuEntry::item ("Load preset from file...", true, onEditor (this, [] (Editor& e) { e.loadPresetFromFile(); })),
        MenuEntry::separator(),
        MenuEntry::item ("Reveal user preset folder", true, onEditor (this, [] (Editor& e) { e.actions.revealUserPresetFolder(); })),
    };
}

void Editor::showGlobalMenu()
{
    // Each of the three menus stops an audition in the browser before opening.
    browser->stopAudition();
    // A click opens it at the mouse, which is on the button. Pressed from the keyboard, the button
    // is where the user looks and the pointer can be anywhere: the menu opens at the button.
    auto& button = header.getMenuButton();
    // `isMouseOver (true)` also counts the button's children, so a click on anything inside it
    // counts as a mouse opening.
    showMenu (makeGlobalMenu(), button.isShowing() && ! button.isMouseOver (true) ? &button : nullptr);
}

void Editor::showCompareMenu (juce::Component& anchor)
{
    browser->stopAudition();
    showMenu (makeCompareMenu(), &anchor);
}

void Editor::showSoundActionsMenu (juce::Component& anchor)
{
    browser->stopAudition();
    showMenu (makeSoundActionsMenu(), &anchor);
}

void Editor::showMenu (MenuModel model, juce::Component* anchor)
{
    // A menu without an anchor still opens at the mouse, but takes the editor's scaled content as
    // its target so that it follows the display scale like every other menu.
    auto options = anchor != nullptr ? juce::PopupMenu::Options().withTargetComponent (anchor)
                                     : juce::PopupMenu::Options().withTargetComponent (content).withMousePosition();
    // Counts menus that are open. The callback lowers the count only when the editor still exists.
    ++openMenus;
    // The model travels with the pop-up; its actions hold the editor weakly, and the count is
    // left alone once the editor is gone.
    auto menu = buildPopupMenu (model);
    menu.setLookAndFeel (&getLookAndFeel());
    // The model moves into the callback, so the chosen id is looked up in the same entries the
    // menu was built from.
    menu.showMenuAsync (options, [safe = SafeEditor (this), model = std::move (model)] (int chosen) {
        auto* editor = safe.getComponent();
        if (editor == nullptr)
            return;
        --editor->openMenus;
        if (auto action = menuActionFor (model, chosen))
            action();
    });
}

void Editor::openMatrixPage()
{
    closeOverlays();
    setActivePage (MainPage::Matrix);
}

//==============================================================================
void Editor::requestPresetReplacement (std::function<void()> continuation)
{
    // A null continuation is ignored, so no dialog opens for nothing.
    if (continuation == nullptr)
        return;
    // A clean preset, or a warning the user has turned off, runs the continuation at once with no
    // dialog.
    if (! processor.isPresetDirty() || settings->getFlag ("suppressUnsavedChangesWarning", false))
    {
        continuation();
        return;
    }

    auto name = processor.getPresetName();
    if (name.isEmpty())
        name = "current preset";

    ConfirmDialog::Config config;
    config.title = "Unsaved changes";
    config.message = "Unsaved changes to \"" + name + "\" will be lost.";
    config.confirmLabel = "Discard";
    config.secondaryLabel = "Save As";
    config.cancelLabel = "Cancel";
    config.kind = 1;
    config.checkboxLabel = "Don't show again";
    // Only ticking the box changes anything: it turns the warning off. Unticking does not turn it
    // back on.
    config.onCheckbox = [safe = SafeEditor (this)] (bool ticked) {
        if (ticked && safe != nullptr)
            safe->setSuppressUnsavedChangesWarning (true);
    };
    // Discard runs the continuation, and Cancel runs nothing. Save As runs the continuation only
    // after the preset was written, because writePresetThen returns early on a failed save.
    ConfirmDialog::show (
        content, std::move (config), onEditor (this, [continuation] (Editor&) { continuation(); }), nullptr,
        onEditor (this, [continuation] (Editor& e) { e.savePresetAsThen (continuation); }));
}

void Editor::loadPresetByIndex (int position)
{
    browser->stopAudition();
    const int count = (int) presetCatalogue.flatten().size();
    if (count == 0)
        return;
    // Positions are 1-based and clamped. With 10 entries, 0 becomes 1 and 12 becomes 10.
    const int n = juce::jlimit (1, count, position);
    requestPresetReplacement ([safe = SafeEditor (this), n] {
        if (safe != nullptr)
            safe->applyFactoryPresetAt (n);
    });
}

void Editor::applyFactoryPresetAt (int position)
{
    const auto entries = presetCatalogue.flatten();
    // The range is checked again here, because this runs after the unsaved-changes dialog.
    if (position < 1 || position > (int) entries.size())
        return;
    const auto& entry = *entries[(size_t) position - 1];

    // The position moves either way, so stepping goes on past a preset that is not installed;
    // the identity and the edited mark stay with the sound that is still playing.
    presetIndex = position;
    if (! entry.available)
        Toast::show (content, "\"" + entry.displayName + "\" is not installed", Toast::info, kInfoToastMs);
    else if (! processor.loadFactoryPreset (entry.xml, processor.isPatternLocked()))
        showError ("Could not load preset \"" + entry.displayName + "\"");
    refreshPresetDisplay();
}

void Editor::confirmLoadInitPreset()
{
    browser->stopAudition();
    // A dirty preset gets only the unsaved-changes question, so the user is never asked twice.
    if (processor.isPresetDirty())
    {
        requestPresetReplacement ([safe = SafeEditor (this)] {
            if (safe != nullptr)
                safe->applyInitPreset();
        });
        return;
    }

    ConfirmDialog::Config config;
    config.title = "Load init preset?";
    config.message = "This replaces the current preset and starts a fresh undo history.";
    config.confirmLabel = "Load Init";
    config.cancelLabel = "Cancel";
    config.kind = 1;
    ConfirmDialog::show (
        content, std::move (config), onEditor (this, [] (Editor& e) {
            // The guard runs again after the confirmation, in case the sound was changed while the
            // dialog was open.
            e.requestPresetReplacement ([safe = SafeEditor (&e)] {
                if (safe != nullptr)
                    safe->applyInitPreset();
            });
        }),
        nullptr, nullptr);
}

void Editor::applyInitPreset()
{
    // On failure, the index and the display are left as they were.
    if (! processor.loadFactoryPreset (kInitPresetKey, processor.isPatternLocked()))
    {
        showError ("Could not load the init preset");
        return;
    }
    syncPresetIndexFromKey (kInitPresetKey);
    refreshPresetDisplay();
}

//==============================================================================
void Editor::loadPresetFromFile()
{
    browser->stopAudition();
    // The unsaved-changes question comes before the file chooser, so a cancel there never opens
    // it.
    requestPresetReplacement ([safe = SafeEditor (this)] {
        if (safe != nullptr)
            safe->launchPresetFileChooser();
    });
}

void Editor::launchPresetFileChooser()
{
    const auto folder = actions.userPresetFolder();
    // The folder is created so the chooser can start inside it; a failure is not checked.
    folder.createDirectory();
    vimbrel::widgets::showFileOpenDialog (content, "Load Selvane preset", folder, "*.xml", [safe = SafeEditor (this)] (const juce::File& chosen) {
        if (safe != nullptr)
            safe->loadPresetFile (chosen);
    });
}

void Editor::loadPresetFile (const juce::File& file)
{
    // An empty File is ignored without any error shown.
    if (file == juce::File())
        return;
    const auto xml = readUserPresetFile (file);
    if (xml == nullptr)
    {
        showError ("Could not read preset file " + file.getFileName());
        return;
    }
    // The identity is set only after the XML was applied, so a rejected file leaves the old name
    // and source.
    if (! processor.applyPresetXml (*xml, processor.isPatternLocked()))
    {
        showError ("Not a Selvane preset");
        return;
    }
    processor.setPresetIdentity (presetFileDisplayName (*xml, file), "user:" + file.getFullPathName());
    refreshPresetDisplay();
}

void Editor::recordLoadedPreset (const views::LoadedPreset& loaded)
{
    // A user preset takes its display name and "user:" + key as its identity; any other kind only
    // moves the factory index to its key.
    if (loaded.kind == views::PresetKind::user)
        processor.setPresetIdentity (loaded.displayName.substring (0, kMaxPresetDisplayNameLength), "user:" + loaded.key);
    else
        syncPresetIndexFromKey (loaded.key);
    refreshPresetDisplay();
}

juce::String Editor::displayNameForPresetKey (const juce::String& key) const
{
    // A linear search of the flattened catalogue by key; returns an empty string when no entry
    // matches.
    for (const auto* entry : presetCatalogue.flatten())
        if (entry->xml == key)
            return entry->displayName;
    return {};
}

void Editor::renamePreset (const juce::String& name)
{
    browser->stopAudition();
    // The name is cut to the same length a saved preset's display name keeps.
    processor.setPresetName (name.substring (0, kMaxPresetDisplayNameLength));
    refreshPresetDisplay();
}

//==============================================================================
void Editor::promptPresetName (const juce::String& proposedName, std::function<void (juce::String)> onAccept)
{
    NamePromptDialog::Config config;
    config.title = "Save preset";
    config.message = "Name your preset";
    config.initialText = proposedName;
    config.acceptLabel = "Save";
    config.cancelLabel = "Cancel";
    config.accessibleTitle = "Save preset dialog";
    NamePromptDialog::show (content, std::move (config), std::move (onAccept), nullptr);
}

void Editor::saveCurrentPreset (bool promptForName)
{
    browser->stopAudition();
    auto proposed = processor.getPresetName();
    if (proposed.isEmpty())
        proposed = "untitled";
    if (! promptForName)
    {
        // A plain Save uses the current name with no prompt; saveUnderName decides whether to ask
        // about replacing.
        saveUnderName (proposed, false, nullptr);
        return;
    }
    promptPresetName (proposed, [safe = SafeEditor (this)] (juce::String name) {
        if (safe != nullptr)
            safe->saveUnderName (name, true, nullptr);
    });
}

void Editor::savePresetAsThen (std::function<void()> continuation)
{
    auto proposed = processor.getPresetName();
    if (proposed.isEmpty())
        proposed = "untitled";
    // The continuation moves into the prompt's callback and runs only after a save; cancelling the
    // prompt drops it.
    promptPresetName (proposed, [safe = SafeEditor (this), continuation = std::move (continuation)] (juce::String name) {
        if (safe != nullptr)
            safe->saveUnderName (name, true, continuation);
    });
}

void Editor::saveUnderName (const juce::String& name, bool named, std::function<void()> continuation)
{
    // A user preset is never replaced without a yes: a name typed in the prompt that finds a file
    // is asked about, whichever preset it holds; a plain Save replaces only the loaded preset's
    // own file without a question (that is what Save means). Anything else in the way (a folder)
    // makes the write fail and say so.
    const auto target = actions.userPresetFileFor (name);
    // Example: with "user:<folder>/Pad.xml" loaded, a plain Save of "Pad" writes at once, while
    // Save As "Pad" asks first. A path that is not a regular file never asks.
    if (statRegularFile (target).regular && (named || processor.getPresetSource() != "user:" + target.getFullPathName()))
    {
        const auto existing = readUserPresetFile (target);
        const auto existingName = existing != nullptr ? presetFileDisplayName (*existing, target) : target.getFileNameWithoutExtension();
        ConfirmDialog::Config config;
        config.title = "Replace preset?";
        // Two names can share one file because sanitising merges them. For example, "a/b" and
        // "a_b" both map to a_b.xml, which gets the second wording.
        config.message = existingName == name ? "A preset named " + existingName + " already exists. Replace it?"
                                              : "A preset named " + existingName + " already uses this file. Replace it?";
        config.confirmLabel = "Replace";
        config.cancelLabel = "Cancel";
        config.kind = 1;
        // Only Replace writes. Cancel drops the continuation too, so the pending replacement of
        // the sound never happens.
        ConfirmDialog::show (content, std::move (config),
                             onEditor (this, [name, continuation] (Editor& e) { e.writePresetThen (name, continuation); }),
                             nullptr, nullptr);
        return;
    }
    writePresetThen (name, std::move (continuation));
}

void Editor::writePresetThen (const juce::String& name, std::function<void()> continuation)
{
    const auto result = actions.saveUserPreset (name);
    // A failed write shows the error and skips the continuation, so the sound that was to replace
    // this one is not loaded.
    if (! result.ok())
    {
        showError ("Could not save preset: " + result.error);
        return;
    }
    // The browser is refreshed first so the new or replaced file is listed before the display and
    // the continuation run.
    browser->refresh();
    refreshPresetDisplay();
    if (continuation != nullptr)
        continuation();
}

// A capture changes nothing that shows: a brief note says it happened.
void Editor::captureSnapshot (bool a)
{
    actions.capture (a);
    Toast::show (content, a ? "Sound captured as A" : "Sound captured as B", Toast::success, kCaptureToastMs);
}

void Editor::showError (const juce::String& text) { showNotice (*this, text, NoticeTone::error); }

void Editor::resetDialogWarnings()
{
    // Clears the setting that requestPresetReplacement reads, so the unsaved-changes dialog shows
    // again.
    setSuppressUnsavedChangesWarning (false);
    Toast::show (content, "Dialog warnings reset", Toast::info, kInfoToastMs);
}
} // namespace selvane::ui
