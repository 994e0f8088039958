// The sound actions behind the header's menus: A/B snapshots with recall and morph, grouped
// randomisation, undo and redo, and the user preset files.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>
#include <random>

class SelvaneAudioProcessor;

namespace selvane::ui
{
// A display name read from a preset file travels in every saved state: it is kept short.
constexpr int kMaxPresetDisplayNameLength = 256;
// Room for the file name before ".xml" (file names take 255 bytes).
constexpr int kMaxPresetFileNameBytes = 200;

// The file name (without ".xml") a preset name is saved under: the trimmed name with every
// character that is not a letter, digit, space, "-", "." or "_" as "_", a leading "." as "_",
// at most kMaxPresetFileNameBytes of UTF-8; "preset" when nothing is left. The same in every
// process locale.
juce::String sanitisePresetFileName (const juce::String& name);

// What a save did: the file written, or why nothing was.
struct PresetSaveResult
{
    juce::File file;
    juce::String error;
    bool ok() const noexcept { return error.isEmpty(); }
};

class EditorActions
{
public:
    // Seeded from the system's random source; a given seed makes the draws repeatable.
    explicit EditorActions (SelvaneAudioProcessor& processor, std::optional<std::uint32_t> seed = std::nullopt);

    void capture (bool a);
    bool has (bool a) const;
    bool hasBoth() const { return has (true) && has (false); }
    // Installs the snapshot through the processor (clears the undo history); false without one.
    bool recall (bool a);
    // Every parameter in both snapshots moves to the point t (0..1) between them, as one undo step.
    bool morph (float t);
    // One group ("osc", "filter", "drive", "movement" or "full") as one undo step; false, with
    // nothing changed, for any other name.
    bool randomiseGroup (const juce::String& group);
    void randomChoice (const juce::String& parameterId);

    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();

    // ~/.config/Selvane/User; not created here.
    juce::File userPresetFolder() const;
    // Creates the folder when needed and shows it in the file manager.
    void revealUserPresetFolder();
    // ~/.config/Selvane/Themes. A folder that does not exist yet is created with the template
    // written into it; an existing one is left as it is, template or not. templateFailed (may be
    // null) tells a template that could not be written.
    static juce::File themesFolder (const juce::String& templateText, bool* templateFailed = nullptr);
    // The file a preset name is saved as (it may not exist).
    juce::File userPresetFileFor (const juce::String& name) const;
    // Writes the current sound as a user preset named exactly `name` and, only when the file was
    // written, takes it as the preset's identity (which marks it saved).
    PresetSaveResult saveUserPreset (const juce::String& name);

private:
    // Values set as one gesture per parameter, all begun before the first value and ended after
    // the last, so the whole action is one undo step.
    struct PendingValue
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalised = 0.0f;
    };
    void addValue (std::vector<PendingValue>& values, const juce::String& id, float value);
    void addChoice (std::vector<PendingValue>& values, const juce::String& id);
    void randomiseInto (std::vector<PendingValue>& values, const juce::String& group);
    static void applyAsOneStep (const std::vector<PendingValue>& values);
    float drawUnit();

    SelvaneAudioProcessor& processor;
    juce::ValueTree snapshotA, snapshotB;
    std::mt19937 random;
};
} // namespace selvane::ui
