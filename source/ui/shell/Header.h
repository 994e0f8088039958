// The editor's top bar: brand, workflow menu, preset strip, compare and sound buttons, the tempo
// and master chips and the output meter. It holds no preset logic: clicks go to the editor
// through its callbacks, and the editor pushes the preset name, position and level back.
#pragma once

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/PeakLevelMeter.h"
#include "vimbrel/widgets/PresetNavigator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui
{
// The value with exactly `decimals` decimals. The sign is decided on the unrounded value, so
// -0.04 with one decimal reads "-0.0"; the minus is U+2212 when asked for; a plus is shown when
// asked for, at zero only with `plusAtZero`.
juce::String formatSignedNumber (double value, int decimals, bool showPlus, bool unicodeMinus, bool plusAtZero);

// Tempo: one decimal below 100 BPM, none from 100 up.
juce::String formatTempo (double bpm);
// Output gain: "OFF" at -59.5 dB and below, else "-3.5 dB".
juce::String formatMasterGain (double db);

class Header : public juce::Component
{
public:
    static constexpr int kRowHeight = 44;

    explicit Header (SelvaneAudioProcessor& processor);
    ~Header() override;

    std::function<void()> onPreviousPreset, onNextPreset, onBrowse, onMenu;
    std::function<void (juce::Component& anchor)> onCompare, onSoundActions;

    // Relabels the tempo chip for the sync switch and shows the tempo in force; repaints the chip
    // only when what it shows changed.
    void refreshBpm();
    // The poll's per-tick refresh: a synced chip follows the host tempo.
    void refresh() { refreshBpm(); }
    // The output peak in dB; values that are not finite count as silence.
    void setOutputLevel (float db);
    // `label`, when not empty, is shown in place of the position.
    void setPresetPosition (int position, int count, const juce::String& label = {});
    // The name, and whether the sound is modified since (shown as " *" after the name).
    void setPresetName (const juce::String& name, bool modified = false);

    vimbrel::widgets::PresetNavigator& getNavigator() noexcept { return navigator; }
    vimbrel::widgets::CommandButton& getCompareButton() noexcept { return compareButton; }
    vimbrel::widgets::CommandButton& getSoundButton() noexcept { return soundButton; }
    vimbrel::widgets::InlineChipSlider& getTempoChip() noexcept { return tempoChip; }
    vimbrel::widgets::InlineChipSlider& getMasterChip() noexcept { return masterChip; }
    vimbrel::widgets::PeakLevelMeter& getMeter() noexcept { return meter; }
    juce::Button& getMenuButton() noexcept { return menuButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

    class MenuButton : public vimbrel::widgets::IconButton
    {
    public:
        MenuButton();
    };

private:
    // The tempo a synced chip shows: the tempo the audio thread last read (the host's when it
    // gives one), or the modulation tempo before any audio block has run.
    double syncedTempo() const;
    int rowTop() const noexcept { return (getHeight() - kRowHeight) / 2; }

    SelvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    // Looked up once: the status poll asks for them 20 times a second on every page.
    juce::AudioParameterChoice* syncParameter = nullptr;
    juce::RangedAudioParameter* tempoParameter = nullptr;
    vimbrel::widgets::PresetNavigator navigator;
    vimbrel::widgets::CommandButton compareButton { "A/B", 0 };
    vimbrel::widgets::CommandButton soundButton { "SOUND", 0 };
    vimbrel::widgets::InlineChipSlider tempoChip { "BPM" };
    vimbrel::widgets::InlineChipSlider masterChip { "MASTER" };
    vimbrel::widgets::PeakLevelMeter meter;
    MenuButton menuButton;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> tempoListener;

    // What the tempo chip shows now, so a tick that changes nothing repaints nothing.
    struct TempoShown
    {
        bool synced = false;
        double tempo = 0.0;
        bool valid = false;
    } tempoShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};
} // namespace selvane::ui
