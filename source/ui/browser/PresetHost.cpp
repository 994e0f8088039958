// The browser's requests passed on to the processor; the audition's loads keep the undo history.
#include "ui/browser/PresetHost.h"

#include "processor/PluginProcessor.h"
#include "ui/browser/UserPresetFile.h"

namespace selvane::ui::views
{
ProcessorPresetHost::ProcessorPresetHost (SelvaneAudioProcessor& p, presets::ResourceLookup r)
    : processor (p), resources (std::move (r))
{
}

juce::String ProcessorPresetHost::presetSource() { return processor.getPresetSource(); }
bool ProcessorPresetHost::isPatternLocked() { return processor.isPatternLocked(); }
bool ProcessorPresetHost::applyPresetXml (const juce::XmlElement& xml, bool keepPattern) { return processor.applyPresetXml (xml, keepPattern); }
bool ProcessorPresetHost::loadFactoryPreset (const juce::String& key, bool keepPattern) { return processor.loadFactoryPreset (key, keepPattern); }
// The audition's load and restore keep the undo history: the sound the user comes back to
// brings its undo steps with it.
bool ProcessorPresetHost::loadPresetXml (const juce::XmlElement& xml) { return processor.applyPresetXml (xml, false, true); }
void ProcessorPresetHost::getStateInformation (juce::MemoryBlock& destination) { processor.getStateInformation (destination); }
bool ProcessorPresetHost::restoreState (const juce::MemoryBlock& state) { return processor.restoreState (state.getData(), (int) state.getSize(), true); }
juce::uint32 ProcessorPresetHost::stateReplacementCount() { return processor.getStateReplacementCount(); }
bool ProcessorPresetHost::queueAllNotesOff() { return processor.queueAllNotesOff(); }
bool ProcessorPresetHost::queueNoteOn (int note, float velocity) { return processor.queueNoteOn (note, velocity); }
bool ProcessorPresetHost::queueNoteOff (int note) { return processor.queueNoteOff (note); }
double ProcessorPresetHost::nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

std::unique_ptr<juce::XmlElement> ProcessorPresetHost::readPreset (const juce::String& key, PresetKind kind)
{
    if (kind == PresetKind::user)
        return juce::File::isAbsolutePath (key) ? readUserPresetFile (juce::File (key)) : nullptr;
    return presets::loadFactoryPresetXml (key, resources);
}
} // namespace selvane::ui::views
