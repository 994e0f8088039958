// The Sound page's "Osc Link" card: oscillator 2's detune (in cents or Hz), drift, oscillator 2's
// phase offset and when a note resets the phases, stereo width, morph and the combine mode, and the
// reese pair: BEAT (hertz added to oscillator 2), SPREAD (its detune across the stereo field) and
// LOCK (oscillator 2 takes oscillator 1's shape). It also carries out the "edit" relation: a
// user's change of one oscillator's setting is copied to the other oscillator.
#pragma once

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SectionHeader.h"

#include <array>
#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// The detune that keeps the offset at 440 Hz: cents to Hz and Hz to cents (0 when the ratio
// is not positive). Neither clamps: the target parameter's range does.
double detuneCentsToHz (double cents);
double detuneHzToCents (double hz);

juce::String formatDetuneCents (double cents); // +12 ct, 0 ct, -5 ct
juce::String formatDetuneHz (double hz);       // +1.5 Hz, 0.0 Hz, -2.0 Hz
juce::String formatPhaseOffset (double degrees); // +90°, 0°, -45°
juce::String formatPhaseReset (double index);    // FREE, 1ST, EACH
juce::String formatReeseBeat (double hz);        // 0.00 Hz, 1.50 Hz

// The ten settings that "edit" keeps equal on both oscillators, for oscillator n.
juce::StringArray linkedOscillatorIds (int oscillator);

class DetuneBar : public vimbrel::widgets::SectionFrame,
                  private juce::AudioProcessorParameter::Listener
{
public:
    enum KnobIndex : int
    {
        detuneKnob,
        driftKnob,
        phaseKnob,
        stereoKnob,
        morphKnob,
        modeKnob,
        resetKnob,
        beatKnob,
        spreadKnob,
        knobCount
    };

    explicit DetuneBar (SelvaneAudioProcessor&);
    ~DetuneBar() override;

    bool isLinkedEdit() const;
    bool isFollowing() const;
    // The parameter DETUNE is bound to now ("osc2Detune" or "osc2DetuneHz").
    const juce::String& getBoundDetuneId() const noexcept { return boundDetuneId; }

    vimbrel::widgets::Knob& getKnob (int index) { return *knobs[static_cast<size_t> (juce::jlimit (0, knobCount - 1, index))]; }
    vimbrel::widgets::HeaderChoice* getUnitChoice() noexcept { return unitChoice.get(); }
    vimbrel::widgets::InlineChipToggle& getLockChip() noexcept { return *lockChip; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // Binds DETUNE to the unit's parameter; converts the old detune into it when asked.
    void syncDetuneBinding (bool convert);
    void convertDetune (const juce::String& fromId, const juce::String& toId);

    // Parameter listener on the twenty linked parameters and the unit. Only a change made on the
    // message thread inside an open gesture on that parameter (a user's) is acted on: preset
    // loads, undo and automation arrive without one and are never mirrored or converted.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    int watchedIndexOf (int parameterIndex) const noexcept;
    void mirror (int watched, float normalisedValue);

    SelvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<vimbrel::widgets::SectionTitle> title;
    std::unique_ptr<vimbrel::widgets::HeaderChoice> unitChoice;
    std::array<std::unique_ptr<vimbrel::widgets::Knob>, knobCount> knobs;
    std::unique_ptr<vimbrel::widgets::InlineChipToggle> lockChip;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> unitListener, relationListener;
    juce::String boundDetuneId;

    struct Watched
    {
        juce::RangedAudioParameter* parameter = nullptr;
        juce::RangedAudioParameter* partner = nullptr; // the other oscillator's; null for the unit
        int openGestures = 0;
    };
    std::vector<Watched> watched;
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    bool writing = false; // set around this card's own writes, which are never acted on
    bool rebindAfterDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetuneBar)
};
} // namespace selvane::ui::widgets
