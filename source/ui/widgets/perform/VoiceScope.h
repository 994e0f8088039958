// The Perform page's oscilloscope with a bar spectrum behind the trace. While a note sounds (a
// held key, or the sequencer's note) it shows the voice's newest 1024 output samples under a
// slowly adapting gain; otherwise one triggered cycle of what the oscillators would play,
// predicted from the parameters, in the view the OSC 1 / OSC 2 / MIX selector picks. It paints
// the editor's ground colour at its corners, so it is opaque: its frames repaint nothing behind it.
#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>
#include "ui/widgets/common/NoOutputNotice.h"
#include "ui/widgets/common/ShowingCheck.h"
#include "ui/widgets/common/TraceRuns.h"
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
class VoiceScope : public juce::Component,
                   private vimbrel::widgets::SharedTimer
{
public:
    static constexpr int kSamples = 1024, kBins = 512, kTapCapacity = 4096, kMaxBars = 96;
    static constexpr int kTimerHz = 30;
    // Ticks without a sounding note before the scope shows the prediction again.
    static constexpr int kIdleTicksToPredicted = 3;

    enum View
    {
        osc1View = 0,
        osc2View = 1,
        mixView = 2
    };

    // What the prediction is computed from, read from the parameters.
    struct PredictionInputs
    {
        int wave1 = 0, wave2 = 0;
        float depth1 = 0.0f, depth2 = 0.0f;
        float level1 = 1.0f, level2 = 1.0f; // linear gains
        float phaseOffset = 0.0f;           // degrees
        int view = mixView;
        bool operator== (const PredictionInputs&) const noexcept;
    };

    explicit VoiceScope (SelvaneAudioProcessor&);
    ~VoiceScope() override;

    // One 30 Hz tick: fetch, trigger and gain, spectrum, repaint. Public so tests and benches can
    // step it. While the scope is not showing it only drains the tap.
    void timerCallback() override;

    // The prediction of these inputs into a 1024-sample buffer: two cycles.
    static void renderPrediction (const PredictionInputs&, float* destination) noexcept;
    PredictionInputs readPredictionInputs() const;

    void setView (int);
    int getView() const noexcept { return view; }
    bool isPredicted() const noexcept { return predicted; }
    float getDisplayGain() const noexcept { return displayGain; }
    int getTriggerIndex() const noexcept { return triggerIndex; }
    const std::array<float, kSamples>& getBuffer() const noexcept { return buffer; }
    const std::array<float, kBins>& getSpectrum() const noexcept { return spectrum; }

    juce::Rectangle<float> plotArea() const;
    juce::Rectangle<float> selectorBounds() const;
    juce::Rectangle<float> liveBadgeBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    // On, the trace is stroked as a 1.5 px path instead of filled as a run per pixel column; for
    // tests and benches that compare the two.
    void setTraceStroked (bool stroked) noexcept { traceStroked = stroked; }
    // Off, the badge and the selector are drawn afresh on every paint instead of kept as a
    // picture at 100 %; for tests that compare the two.
    void setOverlayKept (bool kept) noexcept { overlayKept = kept; }
    // Off, the well's rows and the trace are drawn through Graphics calls even where they can be
    // written as pixels; for tests that compare the two.
    void setDirectPixels (bool direct) noexcept { directPixels = direct; }
    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // Over the plot while no output device is open.
    NoOutputNotice& getNoOutputNotice() noexcept { return noOutputNotice; }

private:
    // Reads what the tap holds; returns whether the buffer changed.
    bool fetchLiveBuffer();
    // Renders the prediction when its inputs changed or the buffer holds something else.
    bool updatePrediction();
    void updateTriggerAndGain();
    void updateSpectrum();
    void paintBackground (juce::Graphics&);
    void findBackgroundRows();
    void paintLiveBadge (juce::Graphics&) const;
    void paintSelector (juce::Graphics&, bool live) const;
    // The trace as one filled shape: in each device pixel column the run between the highest and
    // lowest point of the line near the column, as tall as the 1.5 px line is at that slope.
    void buildTraceRuns (juce::Rectangle<float> plot, int start, int points, float scale, bool asPath = true);

    // Where the frame's changing parts lie: the trace's vertical extent in each of a row of
    // slices across the plot, and each bar's top.
    static constexpr int kMaxTraceSlices = 32;
    struct Ink
    {
        int slices = 0;
        std::array<float, kMaxTraceSlices> traceTops {}, traceBottoms {};
        int bars = 0;
        std::array<float, kMaxBars> barTops {};
    };
    int barCount() const;
    int traceSliceCount() const;
    float barLevel (int bar, int count) const noexcept;
    Ink measureInk() const;
    // From one live frame to the next only the trace's band and the bars that moved are
    // repainted; anything else repaints the whole scope.
    void repaintInk (bool onlyChanges);

    SelvaneAudioProcessor& processor;
    // The parameters the predicted wave is drawn from (null where missing).
    struct PredictionValues
    {
        const std::atomic<float>*wave1 = nullptr, *wave2 = nullptr, *depth1 = nullptr, *depth2 = nullptr, *level1 = nullptr,
                              *level2 = nullptr, *phaseOffset = nullptr;
    } predictionValues;
    juce::dsp::FFT fft { 10 };
    std::array<float, kSamples> window {};
    std::array<float, kSamples> buffer {};
    std::array<float, kSamples * 2> work {};
    std::array<float, kBins> spectrum {};
    // What one read of the tap delivers, newest last.
    std::array<float, kTapCapacity> scratch {};
    juce::Path trace;
    // The trace's points in the plot, and each device pixel column's run.
    std::array<float, kSamples> pointYs {};
    TraceRuns runs;
    bool traceStroked = false;
    // The live badge and the selector as drawn at 100 % over nothing, and what they show.
    juce::Image overlay;
    juce::uint64 overlayKey = 0;
    bool overlayKept = true;
    bool directPixels = true;
    juce::Image background;
    juce::uint64 backgroundKey = 0;
    // The picture's inside: columns [left, right) hold one colour per row, in these bands.
    struct BackgroundBand
    {
        juce::Colour colour;
        int top = 0, bottom = 0;
    };
    std::vector<BackgroundBand> backgroundBands;
    int backgroundLeft = 0, backgroundRight = 0;
    PredictionInputs shownInputs;
    Ink shownInk;
    bool inkShown = false;
    ShowingCheck showingCheck;
    bool bufferHoldsPrediction = false;
    int idleTicks = 0;
    bool predicted = true;
    bool showing = false;
    NoOutputNotice noOutputNotice { "the voice cannot sound, so the scope shows only the predicted wave" };
    int view = mixView;
    int triggerIndex = 0;
    float displayGain = 1.0f;
    float smoothedPeak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceScope)
};
} // namespace selvane::ui::widgets
