// The Sound page's sub oscillator card: the knobs SHAPE (a sine or one of the ten phase-distortion
// waves), DCW (how far a phase-distortion wave bends) and LEVEL, the chips SEMI, FINE, OCT and DIRT,
// and where the sub goes (into the drive or clean past it). SHAPE is one control over two parameters, the sub's mode and its
// wave. The card dims itself and shows "OFF" while the level is at its floor.
#pragma once

#include "ui/widgets/common/ParameterDragGesture.h"

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/KnobRow.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SectionHeader.h"

#include <memory>
#include <optional>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// SHAPE 1 is the sine, 2..11 the waves 0..9; values up to 1 read "SINE", above 11 as 11.
juce::String formatSubShape (double shape);
// "OFF" at -120 dB and below, else the level with one decimal and a true minus sign.
juce::String formatSubLevel (double db);
// Typed text for LEVEL: "off" is the floor, anything else is read as a level in dB.
std::optional<double> parseSubLevel (const juce::String& text);
// The octave choice's index 0..4 as "-2" .. "+2" (rounded and clamped).
juce::String formatSubOctave (double index);

class SubCard : public vimbrel::widgets::SectionFrame
{
public:
    // The sub is silent from -90 dB (the engine skips it there), so it reads OFF as the
    // oscillators and noise do; typed levels still reach the range's floor.
    static constexpr double kOffDb = -90.0;
    static constexpr double kFloorDb = -120.0;

    explicit SubCard (SelvaneAudioProcessor&);
    ~SubCard() override;

    bool isOff() const noexcept { return off; }
    vimbrel::widgets::SectionTitle& getTitle() noexcept { return *title; }
    vimbrel::widgets::Knob& getShapeKnob() noexcept { return *shapeKnob; }
    vimbrel::widgets::Knob& getLevelKnob() noexcept { return *levelKnob; }
    vimbrel::widgets::Knob& getDcwKnob() noexcept { return *dcwKnob; }
    vimbrel::widgets::HeaderChoice& getRoutingChoice() noexcept { return *routingChoice; }
    vimbrel::widgets::InlineChipSlider& getSemitoneChip() noexcept { return semitoneChip; }
    vimbrel::widgets::InlineChipSlider& getFineChip() noexcept { return fineChip; }
    vimbrel::widgets::InlineChipSlider& getOctaveChip() noexcept { return octaveChip; }
    vimbrel::widgets::InlineChipSlider& getDirtChip() noexcept { return dirtChip; }
    vimbrel::widgets::KnobRow& getKnobRow() noexcept { return *knobRow; }

    void resized() override;

private:
    void applyShape();
    void syncShapeFromParameters();
    void updateLevelState();
    // A SHAPE drag is one host gesture on each of the two parameters.
    void beginShapeDrag();
    void endShapeDrag();
    void writeChoice (juce::RangedAudioParameter*, int index);

    juce::AudioProcessorValueTreeState& tree;
    juce::RangedAudioParameter* subMode;
    juce::RangedAudioParameter* subWave;
    std::unique_ptr<vimbrel::widgets::SectionTitle> title;
    std::unique_ptr<vimbrel::widgets::HeaderChoice> routingChoice;
    vimbrel::widgets::InlineChipSlider semitoneChip { "SEMI" }, fineChip { "FINE" }, octaveChip { "OCT" }, dirtChip { "DIRT" };
    std::unique_ptr<vimbrel::widgets::Knob> shapeKnob, levelKnob, dcwKnob;
    std::unique_ptr<vimbrel::widgets::KnobRow> knobRow;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> levelListener, shapeListener;
    bool updating = false;
    bool off = false;
    bool shapeDragging = false;
    vimbrel::widgets::HeldGesture modeGesture, waveGesture;
    StopShowingWatcher showingWatcher { *this, [this] { endShapeDrag(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubCard)
};
} // namespace selvane::ui::widgets
