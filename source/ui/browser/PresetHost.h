// What the preset browser asks of the processor, in one seam: reading, applying and auditioning
// presets, the state snapshot an audition restores, and the clock the audition runs on.
#pragma once

#include "presets/Catalogue.h"

#include <juce_core/juce_core.h>

#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui::views
{
// Factory presets are embedded and named by file name; user presets are files named by full path.
enum class PresetKind
{
    factory,
    user
};

class PresetHost
{
public:
    virtual ~PresetHost() = default;

    virtual juce::String presetSource() = 0;
    virtual bool isPatternLocked() = 0;
    // A user preset document applied; false (nothing changed) when it is not a preset.
    virtual bool applyPresetXml (const juce::XmlElement& xml, bool keepPattern) = 0;
    // An embedded preset applied with its identity; false (nothing changed) when there is none.
    virtual bool loadFactoryPreset (const juce::String& key, bool keepPattern) = 0;
    // The audition's load: the whole preset, pattern included, identity and undo history
    // untouched.
    virtual bool loadPresetXml (const juce::XmlElement& xml) = 0;
    virtual void getStateInformation (juce::MemoryBlock& destination) = 0;
    // The audition's restore: the state saved before it, undo history untouched.
    virtual bool restoreState (const juce::MemoryBlock& state) = 0;
    virtual juce::uint32 stateReplacementCount() = 0;
    virtual bool queueAllNotesOff() = 0;
    virtual bool queueNoteOn (int note, float velocity) = 0;
    virtual bool queueNoteOff (int note) = 0;

    // The document of a preset: a user file through the one user-preset reader, a factory preset
    // from the embedded resources only (never the file system). Null when it cannot be read.
    virtual std::unique_ptr<juce::XmlElement> readPreset (const juce::String& key, PresetKind kind) = 0;
    virtual double nowMs() = 0;
};

// The host over the processor, reading factory presets from the given resources.
class ProcessorPresetHost : public PresetHost
{
public:
    explicit ProcessorPresetHost (SelvaneAudioProcessor& processor,
                                  presets::ResourceLookup resources = presets::embeddedResources());

    juce::String presetSource() override;
    bool isPatternLocked() override;
    bool applyPresetXml (const juce::XmlElement& xml, bool keepPattern) override;
    bool loadFactoryPreset (const juce::String& key, bool keepPattern) override;
    bool loadPresetXml (const juce::XmlElement& xml) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    bool restoreState (const juce::MemoryBlock& state) override;
    juce::uint32 stateReplacementCount() override;
    bool queueAllNotesOff() override;
    bool queueNoteOn (int note, float velocity) override;
    bool queueNoteOff (int note) override;
    std::unique_ptr<juce::XmlElement> readPreset (const juce::String& key, PresetKind kind) override;
    double nowMs() override;

private:
    SelvaneAudioProcessor& processor;
    presets::ResourceLookup resources;
};
} // namespace selvane::ui::views
