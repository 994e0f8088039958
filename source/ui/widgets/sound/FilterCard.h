// The Sound page's filter card: the enable chip, a live plot of the filter's magnitude response
// (drag its handle for cutoff and resonance), the MODEL, CUTOFF and RESO knobs, the filter
// envelope with its ENV knob and VEL (how much a soft note lowers it), and while the phase model
// is chosen its MIX, NOTCH and STEREO above the envelope.
#pragma once

#include "vimbrel/widgets/FineDrag.h"

#include "ui/widgets/common/ParameterDragGesture.h"
#include "ui/widgets/sound/EnvelopeEditors.h"

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <array>
#include <memory>
#include <vector>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// The plot drawn from a closed-form model of each filter type, not from the engine's filters.
class FilterResponseStrip : public juce::Component,
                            private vimbrel::widgets::SharedTimer
{
public:
    explicit FilterResponseStrip (juce::AudioProcessorValueTreeState&);
    ~FilterResponseStrip() override;

    // The modelled magnitude (linear) at f for a cutoff fc, resonance q (0..1), model index, phase
    // mix and notch depth.
    static double magnitudeAt (double f, double fc, double q, int model, double mix, double depth) noexcept;

    void setShowEnvelopeCurve (bool);
    bool getShowEnvelopeCurve() const noexcept { return showEnvelopeCurve; }
    // Re-reads the parameters; recomputes the curves when one of them moved.
    void refresh();
    // Rebuilds the path over the plot: 96 points from 20 Hz to 20 kHz.
    void computeResponse (juce::Path&, double cutoffHz, double resonance, int model, double mix, double depth) const;
    juce::Point<float> cutoffHandlePosition() const;

    // A frequency label under the plot as it is drawn: its box and the part its text covers.
    struct FrequencyLabel
    {
        juce::String text;
        juce::Rectangle<float> box, ink;
        juce::Justification justification;
    };
    // The labels drawn, left to right. On a narrow plot a label whose text would run into one
    // already placed is left out; the ends (20 and 20k) are placed first and always kept. A
    // label the handle covers is lifted clear of it.
    std::vector<FrequencyLabel> frequencyLabels() const;
    // The level labels (+12, 0, -24) as drawn: at the plot's right edge, or at its left edge
    // when the cutoff handle would cover them there.
    std::vector<FrequencyLabel> levelLabels() const;
    juce::Rectangle<float> handleBounds() const;

    juce::Rectangle<int> getPlot() const noexcept { return plot; }
    const juce::Path& getResponsePath() const noexcept { return response; }
    const juce::Path& getEnvelopePath() const noexcept { return envelope; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    enum Index
    {
        cutoff, reso, envAmount, model, phaseMix, phaseNotch, attack, decay, sustain, release, count
    };
    void timerCallback() override { refresh(); }
    // The parameter in its own units; its default when missing values are not finite.
    float realValue (int index) const;
    float xOfFrequency (double hz) const;
    void endDrag();

    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> listener;
    std::array<juce::RangedAudioParameter*, count> parameters {};
    std::array<float, count> drawn;
    juce::Path response, envelope;
    bool showEnvelopeCurve = true;
    juce::Rectangle<int> plot;
    bool dragging = false;
    vimbrel::widgets::HeldGesture cutoffGesture, resoGesture;
    vimbrel::widgets::FineDragPointer dragPointer;
    juce::Point<float> dragStart;
    double dragStartCutoff = 0.0; // on the plot's log axis, 0..1
    float dragStartReso = 0.0f;
    static constexpr float kHandleRadius = 6.0f;
    StopShowingWatcher showingWatcher { *this, [this] { endDrag(); } };
    // Its poll serves the eye only: it stops behind a hidden page and catches up as the page shows.
    VisibleOnPageWatcher onPage { *this, [this] (bool visible) {
                                     if (! visible)
                                         return stopTimer();
                                     startTimerHz (15);
                                     refresh();
                                 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterResponseStrip)
};

juce::String formatFilterModel (double value);
juce::String formatFilterEnvelope (double semitones);

class VoiceFilterPanel : public vimbrel::widgets::BypassablePanel
{
public:
    VoiceFilterPanel (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
    ~VoiceFilterPanel() override;

    juce::Rectangle<int> getCutoffKnobBounds() const;

    FilterResponseStrip& getStrip() noexcept { return *strip; }
    AdsrEnvelopeEditor& getEnvelope() noexcept { return *envelopeEditor; }
    vimbrel::widgets::BypassToggleChip& getEnableChip() noexcept { return *chip; }
    vimbrel::widgets::Knob& getModelKnob() noexcept { return *modelKnob; }
    vimbrel::widgets::Knob& getCutoffKnob() noexcept { return *cutoffKnob; }
    vimbrel::widgets::Knob& getResoKnob() noexcept { return *resoKnob; }
    vimbrel::widgets::Knob& getEnvKnob() noexcept { return *envKnob; }
    vimbrel::widgets::InlineChipSlider& getVelocityChip() noexcept { return *velocityChip; }
    // The phase model's MIX, NOTCH and STEREO (0..2), shown while it is the model.
    vimbrel::widgets::Knob& getPhaseKnob (int index) noexcept { return *phaseKnobs[static_cast<size_t> (juce::jlimit (0, 2, index))]; }
    bool showsPhaseControls() const noexcept { return phaseShown; }

    void resized() override;

private:
    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<FilterResponseStrip> strip;
    std::unique_ptr<AdsrEnvelopeEditor> envelopeEditor;
    std::unique_ptr<vimbrel::widgets::BypassToggleChip> chip;
    std::unique_ptr<vimbrel::widgets::Knob> modelKnob, cutoffKnob, resoKnob;
    std::unique_ptr<vimbrel::widgets::Knob> envKnob;
    std::unique_ptr<vimbrel::widgets::InlineChipSlider> velocityChip;
    std::array<std::unique_ptr<vimbrel::widgets::Knob>, 3> phaseKnobs;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> modelListener;
    bool phaseShown = false;

    void updatePhaseControls();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceFilterPanel)
};
} // namespace selvane::ui::widgets
