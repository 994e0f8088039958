/*
 * Saves and loads the processor's state as a file picked through the library's file dialogs, and
 * remembers the last file used in the client's settings. Both entry points get their start folder
 * from startFolder, which derives it from the stored path through lastFile. Their callbacks first
 * check that the parent component still exists, then do the file work and report any failure
 * through notice. Only on success do they store the file's full path under kLastFileKey. A null
 * settings pointer is accepted everywhere: nothing is remembered, and the dialogs start in the
 * documents or home folder.
 */
#include "StateFileDialogs.h"

#include "processor/PluginProcessor.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/ContentDialog.h"

namespace selvane::standalone
{
namespace state_files
{
// The key both callbacks write the chosen file's full path under and lastFile reads back.
const char* const kLastFileKey = "lastStateFile";

juce::File lastFile (juce::PropertySet* settings)
{
    const auto stored = settings != nullptr ? settings->getValue (kLastFileKey) : juce::String();
    // Only an absolute stored path counts; an empty or relative value, or null settings, gives the
    // default File, which callers compare with juce::File() to mean none remembered.
    return juce::File::isAbsolutePath (stored) ? juce::File (stored) : juce::File();
}

juce::File startFolder (juce::PropertySet* settings)
{
    // The remembered file's folder is used only when a file is remembered and that folder still
    // exists; a deleted folder falls through to the defaults.
    if (const auto folder = lastFile (settings).getParentDirectory(); lastFile (settings) != juce::File() && folder.isDirectory())
        return folder;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Documents first, and the home folder when documents is not a directory.
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void notice (juce::Component* parent, const juce::String& title, const juce::String& message)
{
    // With no parent there is nowhere to show the notice, so the message is dropped.
    if (parent == nullptr)
        return;
    vimbrel::widgets::ConfirmDialog::Config config;
    config.title = title;
    config.message = message;
    config.confirmLabel = "OK";
    config.cancelLabel = {};
    config.kind = 1;
    vimbrel::widgets::ConfirmDialog::show (*parent, std::move (config), nullptr, nullptr, nullptr);
}
} // namespace state_files

void saveStateWithDialog (juce::Component& parent, juce::AudioProcessor& processor, juce::PropertySet* settings)
{
    const auto last = state_files::lastFile (settings);
    // Proposes the remembered file's own name, so a last save to "Pad.state" offers "Pad.state"
    // again; with none remembered, the plugin name followed by " state".
    const auto name = last != juce::File() ? last.getFileName() : juce::String (JucePlugin_Name " state");
    // The callback checks this pointer to skip its work once the parent has been deleted;
    // processor and settings are captured as they are, so they must outlive the dialog.
    juce::Component::SafePointer<juce::Component> safe (&parent);
    vimbrel::widgets::showFileSaveDialog (parent, "Save current state", state_files::startFolder (settings), name, "*",
                                          [safe, &processor, settings] (const juce::File& file) {
                                              if (safe == nullptr)
                                                  return;
                                              // The state is taken when the user picks the file,
                                              // not when the dialog opened.
                                              juce::MemoryBlock data;
                                              processor.getStateInformation (data);
                                              // replaceWithData writes a temporary file and renames it over the old one.
                                              if (data.isEmpty() || ! file.replaceWithData (data.getData(), data.getSize()))
                                              {
                                                  // An empty state counts as a failure, so no empty
                                                  // file replaces an existing one.
                                                  state_files::notice (safe.getComponent(), "State not saved",
                                                                       "Could not write " + file.getFullPathName() + ".");
                                                  return;
                                              }
                                              // The path is remembered only after a successful
                                              // write, so a failed save leaves the previous start
                                              // folder in place.
                                              if (settings != nullptr)
                                                  settings->setValue (state_files::kLastFileKey, file.getFullPathName());
                                          });
}

void loadStateWithDialog (juce::Component& parent, juce::AudioProcessor& processor, juce::PropertySet* settings)
{
    juce::Component::SafePointer<juce::Component> safe (&parent);
    vimbrel::widgets::showFileOpenDialog (parent, "Load a saved state", state_files::startFolder (settings), "*",
                                          [safe, &processor, settings] (const juce::File& file) {
                                              if (safe == nullptr)
                                                  return;
                                              juce::MemoryBlock data;
                                              // An unreadable or empty file is reported before the
                                              // processor is touched.
                                              if (! file.loadFileAsData (data) || data.isEmpty())
                                              {
                                                  state_files::notice (safe.getComponent(), "State not loaded",
                                                                       "Could not read " + file.getFullPathName() + ".");
                                                  return;
                                              }
                                              auto* selvane = dynamic_cast<SelvaneAudioProcessor*> (&processor);
                                              // restoreState reports whether the data was a valid
                                              // state; a processor of any other type offers no
                                              // such check, so setStateInformation is taken to
                                              // succeed.
                                              const bool restored = selvane != nullptr ? selvane->restoreState (data.getData(), (int) data.getSize())
                                                                                       : (processor.setStateInformation (data.getData(), (int) data.getSize()), true);
                                              if (! restored)
                                              {
                                                  state_files::notice (safe.getComponent(), "State not loaded",
                                                                       file.getFileName() + " is not a saved " JucePlugin_Name " state.");
                                                  return;
                                              }
                                              // As with saving, only a successful restore updates
                                              // the remembered file.
                                              if (settings != nullptr)
                                                  settings->setValue (state_files::kLastFileKey, file.getFullPathName());
                                          });
}
} // namespace selvane::standalone
