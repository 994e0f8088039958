// The Sound page's card for one phase-distortion oscillator: ten wave cells, the DCW display,
// SEMI, FINE, PW, SHAPE and OSC LVL, hard SYNC to the other oscillator, the DCW envelope, a copy
// button and a modulation badge.
// Card 2 also holds the oscillator relation; while it follows oscillator 1 the card is veiled
// and its controls are disabled.
#pragma once

#include "ui/matrix/ModulationRoutes.h"
#include "ui/widgets/common/SourceChip.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/WaveDisplays.h"

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <array>
#include <memory>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
class OscCard : public vimbrel::widgets::SectionFrame,
                private vimbrel::widgets::SharedTimer
{
public:
    enum KnobIndex : int
    {
        shapeKnob,
        levelKnob,
        semitoneKnob,
        fineKnob,
        pulseWidthKnob,
        knobCount
    };

    OscCard (SelvaneAudioProcessor&, int oscillator);
    ~OscCard() override;

    int getOscillator() const noexcept { return oscillator; }
    bool isFollowing() const noexcept { return following; }
    // The level is off (-90 dB or below): the card is dimmed, as nothing of it is heard.
    bool isSilent() const noexcept { return silent; }
    vimbrel::widgets::Knob& getKnob (int index) { return *knobs[static_cast<size_t> (juce::jlimit (0, knobCount - 1, index))]; }
    WaveCell& getWaveCell (int index) { return *cells[static_cast<size_t> (juce::jlimit (0, 9, index))]; }
    DcwVisualiser& getVisualiser() noexcept { return *visualiser; }
    AdsrEnvelopeEditor& getEnvelope() noexcept { return *envelope; }
    vimbrel::widgets::IconButton& getCopyButton() noexcept { return *copyButton; }
    SourceChip& getBadge() noexcept { return *badge; }
    vimbrel::widgets::InlineChipToggle& getSyncChip() noexcept { return *syncChip; }
    vimbrel::widgets::SectionTitle& getTitle() noexcept { return *title; }
    // Null on card 1.
    vimbrel::widgets::HeaderChoice* getRelationChoice() noexcept { return relation.get(); }
    // The veil and its pill in local coordinates (empty while not following). The veil covers
    // the whole card but the title row of the left column, where the relation choice stays live.
    juce::Rectangle<int> veilBounds() const;
    juce::Rectangle<int> veilPillBounds() const;
    // Where the title badge's "FROM OSC 1" (following) or "OFF" (silent) shows under the title
    // when the title row has no room for it (card 2, beside its relation choice); else empty.
    juce::Rectangle<int> followNoteBounds() const;

    // Writes the other oscillator's ten settings into this one: one undo step, each parameter
    // still seen by the host with its own begin and end.
    void copySettingsFromOtherOsc();
    // What the 15 Hz timer does.
    void updateModulationBadge();

    struct RouteInfo
    {
        juce::String label;
        float depth = 0.0f;
    };
    RouteInfo routeInfoFor (int destination) const;
    // The badge's source id for a source label ("lfo 1" -> "lfo1").
    static juce::String sourceIdForLabel (const juce::String& label);
    // "+35", "-20": the depth in percent, signed.
    static juce::String badgeTextFor (float depth);

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    // The modulation badge's width in the header when there is room for it.
    static constexpr int kBadgeWidth = 52;
    // The second header line under the title row, for what the row has no room for.
    static constexpr int kSecondLineY = 38, kSecondLineHeight = 18;

private:
    static constexpr int kBadgeHz = 15;
    void timerCallback() override;
    void updateFollowState();
    void setFollowing (bool);
    void updateSilent();
    // Tier, alphas and title badge for the following and silent states.
    void applyLook();
    void syncWaveCells();
    void selectWave (int index);
    void showBadge (bool);

    SelvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    int oscillator;
    juce::String prefix;
    matrix::MatrixParameters matrixParameters;
    std::unique_ptr<DcwVisualiser> visualiser;
    std::unique_ptr<vimbrel::widgets::SectionTitle> title;
    std::unique_ptr<vimbrel::widgets::HeaderChoice> relation;
    std::unique_ptr<SourceChip> badge;
    std::unique_ptr<vimbrel::widgets::IconButton> copyButton;
    juce::String badgeId, badgeLabel;
    std::array<std::unique_ptr<WaveCell>, 10> cells;
    int radioGroup;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> waveListener;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> relationListener;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> levelListener;
    bool following = false;
    bool silent = false;
    bool badgeOnSecondLine = false;
    std::array<std::unique_ptr<vimbrel::widgets::Knob>, knobCount> knobs;
    std::unique_ptr<vimbrel::widgets::InlineChipToggle> syncChip;
    std::unique_ptr<AdsrEnvelopeEditor> envelope;
    // Its poll serves the eye only: it stops behind a hidden page and catches up as the page shows.
    VisibleOnPageWatcher onPage { *this, [this] (bool visible) {
                                     if (! visible)
                                         return stopTimer();
                                     startTimerHz (kBadgeHz);
                                     updateModulationBadge();
                                 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscCard)
};
} // namespace selvane::ui::widgets
