// The Effects page's cards: one per switchable effect stage, each with its enable chip in the
// header, its choices as compact dropdowns and its continuous parameters as knobs (while the stage
// is off the controls are dimmed but keep working); the voice's feedback path, which has no switch
// (no AMOUNT is off); and the voice's mono-low stage on the post EQ card.
#pragma once

#include "ui/widgets/common/CardKit.h"

#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// Everything that tells one effect card from another.
struct EffectCardRecipe
{
    enum class Layout
    {
        choiceRow,    // a choice over the full width, then four knobs
        twoKnobs,     // the knob row at the height of a choice-row card's
        threeChoices, // three choices in a 304 px band, then six knobs
        knobsOnly     // the knob row straight under the header
    };

    struct Choice
    {
        const char* label;
        const char* parameterId;
        const char* spokenName;
        const char* tooltip;
    };

    struct Knob
    {
        const char* label;
        const char* parameterId;
        ValueFormatter formatter;
        const char* tooltip;
        bool detent = false;
        bool modulationTarget = false;
        bool bipolar = false;
    };

    const char* title;
    const char* enableId;
    const char* chipTitle;
    const char* helpText;
    Layout layout;
    std::vector<Choice> choices;
    std::vector<Knob> knobs;
};

class EffectCard : public vimbrel::widgets::BypassablePanel
{
public:
    EffectCard (const EffectCardRecipe&, juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
    ~EffectCard() override;

    // Every card but the feedback card has one.
    vimbrel::widgets::BypassToggleChip& getEnableChip() noexcept { return *chip; }
    int getNumKnobs() const noexcept { return static_cast<int> (knobs.size()); }
    vimbrel::widgets::Knob& getKnob (int index) const { return *knobs[static_cast<size_t> (index)]; }
    // The knob bound to this parameter, or null.
    vimbrel::widgets::Knob* findKnob (const juce::String& parameterId) const;
    int getNumChoices() const noexcept { return static_cast<int> (dropdowns.size()); }
    vimbrel::widgets::ChoiceDropdown& getChoice (int index) const { return *dropdowns[static_cast<size_t> (index)]; }
    vimbrel::widgets::FieldBox& getFieldBox (int index) const { return *fieldBoxes[static_cast<size_t> (index)]; }

    void resized() override;

    static constexpr int kKnobWidth = 44;
    static constexpr int kKnobRowHeight = 96;
    static constexpr int kKnobGap = 8;

protected:
    // Height a subclass keeps free at the bottom of the inner area for controls of its own; a
    // knob row without a choice row above it is centred in what is left under the header.
    int bottomReserve = 0;

private:
    EffectCardRecipe::Layout layout;
    juce::StringArray knobIds;
    std::unique_ptr<vimbrel::widgets::BypassToggleChip> chip;
    std::vector<std::unique_ptr<vimbrel::widgets::ChoiceDropdown>> dropdowns;
    std::vector<std::unique_ptr<vimbrel::widgets::FieldBox>> fieldBoxes;
    std::vector<std::unique_ptr<vimbrel::widgets::Knob>> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectCard)
};

// The voice rack's cards.
class MultibandDriveCard : public EffectCard
{
public:
    MultibandDriveCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
};

class ModFxCard : public EffectCard
{
public:
    ModFxCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
};

// The post EQ and, under its knobs, the voice's last stage: MONO LOW folds the stereo side below
// its frequency into the middle. It has its own switch, so the post EQ's bypass leaves it lit.
class PostEqCard : public EffectCard
{
public:
    PostEqCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
    ~PostEqCard() override;

    vimbrel::widgets::InlineChipToggle& getMonoLowChip() noexcept { return monoLowChip; }
    vimbrel::widgets::InlineChipSlider& getMonoLowFrequencyChip() noexcept { return monoLowFrequency; }

    void resized() override;

private:
    vimbrel::widgets::InlineChipToggle monoLowChip { "MONO LOW" };
    vimbrel::widgets::InlineChipSlider monoLowFrequency { "BELOW" };
};

// The feedback path in the voice's core: where it taps (POSITION), how much returns (AMOUNT) and
// its low-pass (TONE). It is a loop inside the voice, not a stage the sound passes through on its
// way to the multiband drive: its header says "LOOP" and the rack draws no flow arrow out of it.
class FeedbackCard : public EffectCard
{
public:
    FeedbackCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);

    static constexpr int kWidth = 196;
};

// The master rack's cards.
class DelayCard : public EffectCard
{
public:
    DelayCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
};

class ReverbCard : public EffectCard
{
public:
    ReverbCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
};

class BitCrushCard : public EffectCard
{
public:
    BitCrushCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
};

class LimiterCard : public EffectCard
{
public:
    LimiterCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
};
} // namespace selvane::ui::widgets
