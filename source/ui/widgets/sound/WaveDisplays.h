// The oscillator card's two small wave displays: the toggle cells that pick one of the ten
// waveforms, and the DCW visualiser that draws the wave plain and phase-distorted, with the
// voice's own waveform function so the picture matches the sound.
#pragma once

#include "ui/widgets/common/ParameterDragGesture.h"
#include "ui/widgets/common/ShowingCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/SharedTimer.h"

namespace selvane::ui::widgets
{
// The waveform's glyph in a 28 x 9 box; the saw for an index outside 0..9. Built once, shared.
const juce::Path& waveGlyph (int waveIndex);

// A toggle cell showing one waveform; the owner sets its radio group and click handler.
class WaveCell : public vimbrel::widgets::PrimaryButton
{
public:
    explicit WaveCell (int waveIndex);

    int getWaveIndex() const noexcept { return waveIndex; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    int waveIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCell)
};

// A samples-to-path mapping over +-20/17 (so +-1 fills 85 % of the half-height); empty for an
// empty area or fewer than two samples.
juce::Path makeTracePath (const std::vector<float>& samples, juce::Rectangle<float> area);

// One oscillator's wave at DCW depth 0 and at its current depth. Polls at 30 Hz and resamples
// only when the wave changed or the depth moved by 0.005 or more. A vertical drag edits the depth.
class DcwVisualiser : public juce::Component,
                      private vimbrel::widgets::SharedTimer
{
public:
    static constexpr int kSamples = 128;

    DcwVisualiser (juce::AudioProcessorValueTreeState&, int oscillator);
    ~DcwVisualiser() override;

    // Off: presses start no drag, and a running one ends (the card follows the other oscillator).
    void setDragEnabled (bool);
    bool isDragEnabled() const noexcept { return dragEnabled; }
    bool isDragging() const noexcept { return gesture.isDragging(); }

    // Reads the parameters and resamples when they moved enough; true when it did.
    bool resample();
    int getResampleCount() const noexcept { return resampleCount; }
    // The depth the distorted trace was last sampled at.
    float getShapedDepth() const noexcept { return shownDepth; }
    const std::vector<float>& getReference() const noexcept { return reference; }
    const std::vector<float>& getShaped() const noexcept { return shaped; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void timerCallback() override;

    juce::AudioProcessorValueTreeState& tree;
    int oscillator;
    juce::RangedAudioParameter* depthParameter;
    juce::RangedAudioParameter* waveParameter;
    ParameterDragGesture gesture;
    bool dragEnabled = true;
    int shownWave = -1;
    float shownDepth = -1.0f;
    int resampleCount = 0;
    std::vector<float> reference, shaped;
    StopShowingWatcher showingWatcher { *this, [this] { gesture.end(); } };
    // Its poll serves the eye only: it stops behind a hidden page and catches up as the page shows.
    VisibleOnPageWatcher onPage { *this, [this] (bool visible) {
                                     if (! visible)
                                         return stopTimer();
                                     startTimerHz (30);
                                     resample();
                                 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcwVisualiser)
};
} // namespace selvane::ui::widgets
