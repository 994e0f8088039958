// The Sound page's LFO card: the mode dropdown (free or synced), RATE, DEPTH, SHAPE and PHASE, RETRIG
// (each note restarts the LFO), and an animated preview of two cycles that sets rate (across) and
// depth (up and down) when dragged.
#pragma once

#include "ui/widgets/common/ParameterDragGesture.h"
#include "ui/widgets/common/ShowingCheck.h"
#include "ui/widgets/common/SourceChip.h"
#include "ui/widgets/common/TraceRuns.h"
#include "ui/widgets/common/WindowActivity.h"

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/KnobRow.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SectionHeader.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// "1/1" .. "1/32": the label of the voice's sync division at this index (clamped).
juce::String lfoDivisionLabel (int index);

// The tempo a synced LFO plays at: the one the audio thread last used (the host's when it
// reports one), or the sync tempo parameter while the processor has not been prepared.
double lfoPreviewTempo (SelvaneAudioProcessor&);

// The RATE text for a rate in Hz: the division in sync mode, else Hz with two decimals below 10
// and one from 10. A value that is not finite reads as the rate's default.
juce::String lfoRateText (const juce::RangedAudioParameter* rate, const juce::RangedAudioParameter* sync, double hz);

class LfoPreviewStrip : public juce::Component,
                        private vimbrel::widgets::SharedTimer
{
public:
    static constexpr int kPoints = 256;
    static constexpr int kFrameHz = 30;
    // Left alone (no note sounding, nothing done in the window lately) the preview is shown on
    // every fourth tick, 7.5 frames a second, each where the LFO is then: a frame's trip to the
    // screen costs far more than the tick, and nobody is following the curve closely.
    static constexpr int kIdleFrameStride = 4;
    // How long the full rate lasts after the last note sounded or the window was last used.
    static constexpr double kWatchedForMs = 3000.0;

    explicit LfoPreviewStrip (juce::AudioProcessorValueTreeState&);
    ~LfoPreviewStrip() override;

    // Supplies the tempo of the synced preview; 120 BPM without one.
    void setTempoSource (std::function<double()>);

    // Whether a note or its tail sounds now; without one, none ever does.
    void setSoundingSource (std::function<bool()>);
    // Whether someone may be following the curve closely: a note sounds, or within kWatchedForMs
    // of one, of the pointer moving over the window, of a press, key or edit there, or of a
    // change of this LFO's settings; or a button is held or a text field typed into.
    bool isWatched();
    // One tick of the clock: the phase moves on by the tick, and the area to repaint is given on
    // every tick while watched (as nextFrame), else on every kIdleFrameStride-th.
    std::optional<juce::Rectangle<int>> tick();
    WindowActivity& getActivity() noexcept { return activity; }

    // Cycles per second the preview scrolls at now.
    double cyclesPerSecond() const;
    // One timer tick: the phase moves on by a 30th of a second, wrapping past 16 cycles.
    void advance();
    // One animation frame: advances, and returns the area to repaint, or nothing when nothing
    // visible changed (the curve moved less than a device pixel, the same shape and depth). The
    // area is the band the curve sweeps now and swept at the last frame, not the whole plot.
    std::optional<juce::Rectangle<int>> nextFrame();
    float getPhase() const noexcept { return phase; }
    void setPhase (float newPhase) noexcept { phase = std::isfinite (newPhase) ? newPhase : 0.0f; }
    // Rebuilds the curve in place for the current bounds, shape, depth and phase.
    void buildCurve();
    const juce::Path& getCurve() const noexcept { return curve; }
    bool isFlat() const noexcept { return flat; }
    bool isAnimating() const noexcept { return isTimerRunning(); }
    bool isDragging() const noexcept { return rateGesture.isDragging() || depthGesture.isDragging(); }
    // On, the curve is stroked as a path instead of filled as a run per device pixel column; for
    // tests that compare the two.
    void setCurveStroked (bool stroked) noexcept { curveStroked = stroked; }
    // Off, the well and the curve are drawn through Graphics calls even where they can be
    // written as pixels; for tests that compare the two.
    void setDirectPixels (bool direct) noexcept { directPixels = direct; }
    // Whether the last frame written as pixels came from the scroll picture.
    bool wasScrolled() const noexcept { return scrolled; }

    // The value of shape s at cycle position p (sine, triangle, square, sample and hold).
    static float shapeValue (int shape, double position) noexcept;
    // A pseudo-random -1..1 per cycle number: each cycle keeps its value while scrolling.
    static float heldValue (juce::uint32 cycle) noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override { showingChanged(); }
    void parentHierarchyChanged() override { showingChanged(); }

private:
    void timerCallback() override;
    void updateTimer();
    // Paints the well and its centre line (kept together as a picture), copied row by row into
    // the frame where its pixels can be written.
    // Where the sine is to come from the scroll picture, `leaveOut` (device pixels) is left to it.
    void paintBackground (juce::Graphics&, const std::optional<DirectPixels>&, juce::Rectangle<int> leaveOut = {});
    // Copies the picture of the well into the frame's pixels within `area` (device pixels).
    void copyBackground (const DirectPixels&, juce::Rectangle<int> area);
    // The curve's heights for the current bounds, shape, depth and phase; with `asPath`, the
    // path through them too. Given the device pixels a cycle spans, the phase is taken to the
    // nearest whole one of them: the curve scrolls by whole pixels, as the scroll picture does.
    // With `endPoints`, only that many heights at each end are worked out (the others keep what
    // they held), for a frame whose middle comes from the scroll picture.
    void computeCurve (bool asPath, float devicePixelsPerCycle = 0.0f, int endPoints = 0);
    // The sine written from the scroll picture: every column of the plot but the two at each end
    // (whose runs the plot's edge cuts) copied from the picture's column the phase reaches. False
    // where it cannot be (another shape, a well whose rows are not even across the plot).
    bool writeScrolledSine (const DirectPixels&, int left, int right, float centre, float height, float lineWidth, juce::Colour);
    // The columns of the plot (device pixels, between `left` and `right`) and the rows the
    // scroll picture gives a frame of the current shape; empty where it gives none.
    juce::Rectangle<int> scrollColumns (const DirectPixels&, int left, int right) const;
    juce::Colour centreLineColour() const;
    void paintCentreLine (juce::Graphics&) const;
    // Where the curve and its centre line can draw.
    juce::Rectangle<int> curveArea() const;
    // The part of it the curve and centre line can reach at the current shape and depth.
    juce::Rectangle<int> curveBand() const;
    // The curve's height (its amplitude times the plot's) and whether it is the flat look.
    std::pair<float, bool> amplitude() const;
    void endDrag();
    float normalisedOr (const juce::RangedAudioParameter*, float fallback) const;
    float realOr (const juce::RangedAudioParameter*, float fallback) const;

    juce::RangedAudioParameter* rate;
    juce::RangedAudioParameter* depth;
    juce::RangedAudioParameter* shape;
    juce::RangedAudioParameter* sync;
    juce::RangedAudioParameter* syncBpm;
    std::function<double()> tempoSource;
    std::function<bool()> soundingSource;
    // Ticks since the last frame while left alone.
    int idleTicks = 0;
    // This LFO's settings at the last tick (rate, depth, shape, mode), to see them edited.
    std::array<float, 4> lastSettings {};
    bool settingsSeen = false;
    float phase = 0.0f;
    bool flat = false;
    // What the last frame asked to repaint: the phase, look and band it showed.
    float framePhase = 0.0f;
    int frameShape = -1;
    float frameDepth = -1.0f;
    juce::Rectangle<int> frameBand;
    juce::Path curve; // cleared and refilled each frame: its storage stays
    std::array<float, kPoints> curveYs {}, deviceYs {};
    // The curve as drawn: a run per device pixel column and their outline, refilled in place.
    TraceRuns runs;
    juce::Path runOutline;
    bool curveStroked = false;
    bool directPixels = true;
    // The display well over what lies behind the strip, in device pixels: redrawn only for a new
    // size, scale, sub-pixel place, theme or backdrop.
    juce::Image background;
    uint64_t backgroundKey = 0;
    // Whether the picture covers the strip with opaque pixels: a copy then equals a blend.
    bool backgroundOpaque = false;
    bool canCopyBackground() const noexcept { return backgroundOpaque && background.getFormat() == juce::Image::ARGB; }
    juce::Point<int> backgroundOrigin; // its top left in the last frame's device pixels
    juce::Rectangle<int> backgroundInside; // the strip's own pixels of it, in those pixels
    juce::RectangleList<int> copyAreas;   // refilled in place each frame
    // The well's rows across the plot with a cycle more of the sine than the plot holds, at
    // phase 0, in device pixels: a frame copies the plot's columns from the column its phase
    // reaches. Redrawn only for a new look, size, scale or backdrop.
    std::vector<juce::PixelARGB> scroll;
    int scrollWidth = 0, scrollRows = 0;
    uint64_t scrollKey = 0;
    bool scrolled = false;
    TraceRuns scrollRuns;
    std::vector<float> scrollYs;
    ParameterDragGesture rateGesture, depthGesture;

    // An ancestor shown or hidden (the page switched, the window opened) tells only itself:
    // this follows every ancestor, so the animation starts and stops with what can be seen.
    class ShowingWatcher : private juce::ComponentMovementWatcher
    {
    public:
        explicit ShowingWatcher (LfoPreviewStrip& s) : juce::ComponentMovementWatcher (&s), strip (s) {}

    private:
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { strip.showingChanged(); }
        void componentVisibilityChanged() override { strip.showingChanged(); }
        LfoPreviewStrip& strip;
    };
    void showingChanged();
    WindowActivity activity { *this };
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPreviewStrip)
};

class LfoCard : public vimbrel::widgets::SectionFrame,
                private vimbrel::widgets::SharedTimer
{
public:
    LfoCard (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
    ~LfoCard() override;

    juce::String rateText (double hz) const;

    LfoPreviewStrip& getPreview() noexcept { return *preview; }
    vimbrel::widgets::ChoiceDropdown& getModeDropdown() noexcept { return *modeDropdown; }
    vimbrel::widgets::Knob& getRateKnob() noexcept { return *rateKnob; }
    vimbrel::widgets::Knob& getDepthKnob() noexcept { return *depthKnob; }
    vimbrel::widgets::Knob& getShapeKnob() noexcept { return *shapeKnob; }
    vimbrel::widgets::InlineChipToggle& getRetriggerChip() noexcept { return *retriggerChip; }
    // LFO 1 as a modulation source, dragged from beside RETRIG.
    SourceChip& getSourceHandle() noexcept { return *sourceHandle; }
    vimbrel::widgets::Knob& getPhaseKnob() noexcept { return *phaseKnob; }

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    // LFO 1 reaches something through the matrix while DEPTH is 0: its routes are silent, and
    // the card says so over the preview.
    bool routesAreSilent() const noexcept { return silentRoutes; }
    static constexpr const char* kSilentNote = "DEPTH 0 - ROUTES SILENT";
    juce::Rectangle<int> silentNoteBounds() const;
    // What the poll does.
    void updateSilentRoutes();
    // While the oscillators' phase reset restarts the LFO on each note (RESET at EACH), RETRIG
    // reads as implied: on, disabled, its tooltip saying why.
    void updateRetriggerImplied();
    static constexpr const char* kRetriggerTooltip = "Restart the LFO on each note";
    static constexpr const char* kRetriggerImpliedTooltip
        = "Implied: OSC LINK RESET is EACH, so every note already restarts the LFO. Set RESET to FREE or 1ST to choose here.";

private:
    void timerCallback() override { updateSilentRoutes(); }

    juce::AudioProcessorValueTreeState& tree;
    bool silentRoutes = false;
    std::unique_ptr<vimbrel::widgets::SectionTitle> title;
    std::unique_ptr<LfoPreviewStrip> preview;
    std::unique_ptr<vimbrel::widgets::ChoiceDropdown> modeDropdown;
    std::unique_ptr<vimbrel::widgets::Knob> rateKnob, depthKnob, shapeKnob;
    std::unique_ptr<vimbrel::widgets::KnobRow> knobRow;
    std::unique_ptr<vimbrel::widgets::InlineChipToggle> retriggerChip;
    std::unique_ptr<SourceChip> sourceHandle;
    std::unique_ptr<vimbrel::widgets::Knob> phaseKnob;
    // The RATE text reads the mode: it is redrawn whenever the mode changes, from any source.
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> syncListener;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> phaseResetListener;
    // The routes live in many matrix parameters: a slow poll while the card can be seen.
    VisibleOnPageWatcher onPage { *this, [this] (bool visible) {
                                     if (! visible)
                                         return stopTimer();
                                     startTimerHz (4);
                                     updateSilentRoutes();
                                 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoCard)
};
} // namespace selvane::ui::widgets
