// The VOICE / PHRASE strip: octave, glide and legato; the pattern preview loop and the note
// latch; the playback mode with sequencer retrigger and release behaviour; key, scale and the
// arpeggiator's pattern, rate, octave range, gate and swing; a status line naming what plays.
#pragma once

#include "ui/widgets/common/ShowingCheck.h"
#include "vimbrel/widgets/ComboBox.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Tab.h"

#include <array>
#include <optional>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// "oct +1", "+1" or "1" to the octave choice index (0..4 for -2..+2); no value for other text.
std::optional<double> parseOctaveChoice (const juce::String& text);

class PerformControls : public juce::Component,
                        private vimbrel::widgets::SharedTimer
{
public:
    explicit PerformControls (SelvaneAudioProcessor&);
    ~PerformControls() override;

    // 0.25 s reads "250 ms", 1.5 s "1.50 s", anything below half a millisecond "0 ms".
    static juce::String glideTimeText (double seconds);
    // The arpeggiator's range: "1 oct", "2 oct" ..., a value that is not finite as 1.
    static juce::String arpOctavesText (double octaves);

    // Brings the tabs in line with the processor and the parameters.
    void updatePreviewLoopButton();
    // The octave chip's text: the choice text of "octave", "0" without one.
    juce::String octaveText() const;
    juce::String statusText() const;

    // The 24 Hz poll; public so tests can step it.
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool isPolling() const noexcept { return isTimerRunning(); }

    static constexpr int preferredHeight = 148;

    enum Caption
    {
        voiceCaption,
        phraseCaption,
        modeCaption,
        keyCaption,
        arpCaption,
        releaseCaption,
        statusLine,
        captionCount
    };
    juce::Rectangle<int> getCaptionArea (Caption c) const noexcept { return captions[static_cast<size_t> (c)]; }

    vimbrel::widgets::InlineChipSlider& getOctaveChip() noexcept { return octaveChip; }
    vimbrel::widgets::InlineChipSlider& getGlideChip() noexcept { return glideChip; }
    vimbrel::widgets::InlineChipToggle& getLegatoChip() noexcept { return legatoChip; }
    vimbrel::widgets::Tab& getPreviewTab() noexcept { return previewTab; }
    vimbrel::widgets::Tab& getLatchTab() noexcept { return latchTab; }
    // 0 OFF, 1 SEQ, 2 ARP.
    vimbrel::widgets::Tab& getModeTab (int mode) noexcept { return mode <= 0 ? offTab : (mode == 1 ? seqTab : arpTab); }
    vimbrel::widgets::Tab& getRetriggerTab() noexcept { return retriggerTab; }
    vimbrel::widgets::ComboBox& getKeyRootBox() noexcept { return keyRootBox; }
    vimbrel::widgets::ComboBox& getKeyScaleBox() noexcept { return keyScaleBox; }
    vimbrel::widgets::ComboBox& getArpModeBox() noexcept { return arpModeBox; }
    vimbrel::widgets::ComboBox& getArpRateBox() noexcept { return arpRateBox; }
    vimbrel::widgets::ComboBox& getReleaseBox() noexcept { return releaseBox; }
    vimbrel::widgets::InlineChipSlider& getArpOctavesChip() noexcept { return arpOctavesChip; }
    vimbrel::widgets::InlineChipSlider& getArpGateChip() noexcept { return arpGateChip; }
    vimbrel::widgets::InlineChipSlider& getArpSwingChip() noexcept { return arpSwingChip; }

private:
    // The poll runs while the strip and every ancestor are visible (its page shown): a hidden
    // page's strip has nothing to show, and is brought up to date when it shows again.
    void followShown();

    void configureVoiceControls();
    void configurePhraseControls();
    void configureArpChips();
    void setButtonTooltip (vimbrel::widgets::Tab&, const juce::String& tooltip, std::function<void()> onClick);
    void setPerformMode (int mode);
    void setRetrigger (bool);
    int performModeIndex() const;
    // The octave choice's index, or -1 where there is none to show.
    int octaveIndex() const;
    // What the status line says: 3 while the preview loop runs, else the playback mode.
    int statusIndex() const;

    SelvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    vimbrel::widgets::InlineChipSlider octaveChip { "OCT" }, glideChip { "GLIDE" };
    vimbrel::widgets::InlineChipToggle legatoChip { "LEGATO" };
    vimbrel::widgets::Tab previewTab { "PLAY" }, latchTab { "HOLD" };
    vimbrel::widgets::Tab offTab { "OFF" }, seqTab { "SEQ" }, arpTab { "ARP" };
    vimbrel::widgets::Tab retriggerTab { "RETRIG" };
    vimbrel::widgets::ComboBox keyRootBox, keyScaleBox, arpModeBox, arpRateBox, releaseBox;
    vimbrel::widgets::InlineChipSlider arpOctavesChip { "OCT" }, arpGateChip { "GATE" }, arpSwingChip { "SWING" };
    std::array<juce::Rectangle<int>, captionCount> captions;

    // Looked up once by ID: the poll reads them 24 times a second, and a lookup by name compares
    // strings through the tree's whole map.
    std::atomic<float>* performModeValue = nullptr;
    std::atomic<float>* retriggerValue = nullptr;
    std::atomic<float>* octaveValue = nullptr;
    juce::AudioParameterChoice* octaveChoice = nullptr;

    // What the poll last showed: the chip and the status line repaint only when their text changes,
    // and their text is built again only when what it is made from changed.
    juce::String lastOctaveText, lastStatusText;
    int shownOctaveIndex = -1, shownStatus = -1, shownPreviewText = -1;
    bool constructed = false;
    VisibleOnPageWatcher onPage { *this, [this] (bool) { followShown(); }, true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformControls)
};
} // namespace selvane::ui::widgets
