// The Sound page's drive card: an enable chip bound to the drive mix, the transfer-curve
// thumbnail (drag to set the amount, double-click to type it), where the drive sits (PRE or POST
// the filter), AUTO make-up gain, and the MODE, AMOUNT, VEL (how much a soft note lowers the
// drive) and GAIN (make-up) knobs.
#pragma once

#include "ui/widgets/common/ParameterDragGesture.h"

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SegmentedControl.h"

#include <array>
#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// The parameter's value in its own units; its default when the stored value is not finite.
float finiteParameterValue (const juce::RangedAudioParameter&);

// The drive's static transfer at input x, from the engine's own shaper at this amount (dB) and
// mode (0 soft, 1 diode, 2 fold; rounded and clamped).
float driveTransfer (float driveDb, float mode, float x);
// The transfer for inputs -1..1, evenly spaced: 96 points, more for the fold's many folds.
std::vector<float> driveTransferCurve (float driveDb, float mode);
// The thumbnail's picture of the curve in `plot`: scaled to its own peak, centred.
juce::Path driveCurvePath (juce::Rectangle<float> plot, float driveDb, float mode);
// How much a full-scale sine's level changes through the drive without make-up, in dB.
float driveLevelChangeDb (float driveDb, float mode);

class DriveThumbnail : public juce::Component
{
public:
    explicit DriveThumbnail (juce::AudioProcessorValueTreeState&);
    ~DriveThumbnail() override;

    juce::TextEditor* getInlineEditor() const noexcept { return editor.get(); }
    bool isDragging() const noexcept { return gesture.isDragging(); }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void commitText (const juce::String&);
    void closeEditor();

public:
    // "LEVEL -12.3 dB" without AUTO make-up, "LEVEL HELD" with it.
    juce::String levelReadout() const;

private:
    juce::AudioProcessorValueTreeState& tree;
    juce::RangedAudioParameter* drive;
    juce::RangedAudioParameter* mode;
    juce::RangedAudioParameter* makeup;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> listener;
    ParameterDragGesture gesture;
    std::unique_ptr<juce::TextEditor> editor;
    StopShowingWatcher showingWatcher { *this, [this] { gesture.end(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveThumbnail)
};

class DriveCard : public vimbrel::widgets::BypassablePanel
{
public:
    DriveCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
    ~DriveCard() override;

    DriveThumbnail& getThumbnail() noexcept { return *thumbnail; }
    vimbrel::widgets::BypassToggleChip& getEnableChip() noexcept { return *chip; }
    vimbrel::widgets::Knob& getAmountKnob() noexcept { return *amount; }
    vimbrel::widgets::Knob& getModeKnob() noexcept { return *mode; }
    vimbrel::widgets::Knob& getVelocityKnob() noexcept { return *velocity; }
    vimbrel::widgets::Knob& getGainKnob() noexcept { return *gain; }
    // Null when the layout has no drive position.
    vimbrel::widgets::SegmentedControl* getPositionControl() noexcept { return position.get(); }
    vimbrel::widgets::InlineChipToggle& getMakeupChip() noexcept { return *makeup; }

    void resized() override;

private:
    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<DriveThumbnail> thumbnail;
    std::unique_ptr<vimbrel::widgets::BypassToggleChip> chip;
    std::unique_ptr<vimbrel::widgets::Knob> mode;
    std::unique_ptr<vimbrel::widgets::Knob> amount;
    std::unique_ptr<vimbrel::widgets::Knob> velocity;
    std::unique_ptr<vimbrel::widgets::Knob> gain;
    std::unique_ptr<vimbrel::widgets::SegmentedControl> position;
    std::unique_ptr<vimbrel::widgets::InlineChipToggle> makeup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveCard)
};
} // namespace selvane::ui::widgets
