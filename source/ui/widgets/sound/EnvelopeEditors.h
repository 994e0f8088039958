// The ADSR envelope editors of the Sound page: a row of knobs and a graph with draggable
// handles over one envelope group, the editor the cards embed, and the "AMP ENV" card.
#pragma once

#include "vimbrel/widgets/FineDrag.h"

#include "ui/widgets/common/ParameterDragGesture.h"
#include "ui/widgets/common/ShowingCheck.h"
#include "ui/widgets/common/SourceChip.h"

#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/KnobRow.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// Four knobs, an envelope graph, or both, over one ADSR group (IDs in the order attack, decay,
// sustain, release). Handles 1..4 are the attack peak, decay end, sustain end and release end;
// 5..8 the segments leading to them. A drag on a handle is one gesture per moved parameter.
class AdsrRow : public juce::Component,
                private vimbrel::widgets::SharedTimer
{
public:
    struct Points
    {
        std::array<juce::Point<float>, 4> p;
    };

    AdsrRow (juce::AudioProcessorValueTreeState&, const juce::StringArray& ids);
    ~AdsrRow() override;

    void setLabels (const juce::StringArray& labels);
    void setGraphHeightRange (int minimum, int maximum);
    void setGraphOnly (bool);
    void setShowGraph (bool);
    void setColourVariant (int);

    vimbrel::widgets::Knob& knob (int index) { return *knobs[static_cast<size_t> (juce::jlimit (0, 3, index))]; }
    juce::RangedAudioParameter* parameter (int index) const { return parameters[static_cast<size_t> (juce::jlimit (0, 3, index))]; }

    // Where the graph is drawn in the row's coordinates; empty when there is no room.
    juce::Rectangle<float> graphArea() const;
    // The four envelope points for normalised values (-1 or less: the default) in an area. The
    // attack, decay, sustain and release each own a quarter of the width: a time stage runs
    // across its quarter in proportion to its value, the sustain holds a whole quarter. A point
    // therefore moves only with its own stage.
    static Points envelopePoints (std::array<float, 4> values, juce::Rectangle<float> area);
    // The handle (1..8) at a position in an area, 0 for none: points before segments.
    static int handleAt (std::array<float, 4> values, juce::Rectangle<float> area, juce::Point<float> position);
    // The normalised values a drag of a handle by (dx, dy) fractions of the graph (up positive)
    // gives from the start values: in a graph of that size the dragged point stays under the
    // pointer. The decay end moves the decay and the sustain level, the sustain end the level
    // only. A mouse drag moves by its pixels at one rate for every graph size (rangePixels).
    static std::array<float, 4> dragValues (int handle, std::array<float, 4> start, float dx, float dy);
    // A mouse drag's rate, as a knob's: a stage's whole range (or the sustain's) per this many
    // pixels in every editor, however small its graph; Shift a tenth.
    static constexpr float rangePixels = 200.0f;

    int getHoverHandle() const noexcept { return hoverHandle; }
    int getDragHandle() const noexcept { return dragHandle; }
    std::array<float, 4> getShownValues() const noexcept { return shown; }
    int getGraphMinimum() const noexcept { return graphMinimum; }
    int getGraphMaximum() const noexcept { return graphMaximum; }
    // Reads the parameters now, as the 20 Hz timer does.
    void refreshFromParameters();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    static constexpr int kTimerHz = 20;
    void timerCallback() override;
    bool graphDrawn() const;
    void updateHover (juce::Point<float>);
    void repaintGraph();
    // Ends the open drag's gestures; nothing without one.
    void endDrag();
    static std::array<bool, 4> movedBy (int handle);

    juce::AudioProcessorValueTreeState& tree;
    std::array<juce::RangedAudioParameter*, 4> parameters {};
    std::array<std::unique_ptr<vimbrel::widgets::Knob>, 4> knobs;
    vimbrel::widgets::KnobRow knobRow { 0 };
    juce::StringArray labels { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    std::array<float, 4> shown { -1.0f, -1.0f, -1.0f, -1.0f };
    bool showGraph = true;
    bool graphOnly = false;
    int colourVariant = 0;
    int graphMinimum = 48, graphMaximum = 72;
    int dragHandle = 0;
    int hoverHandle = 0;
    juce::Point<float> dragStart;
    vimbrel::widgets::FineDragPointer dragPointer;
    std::array<float, 4> startValues {};
    std::array<bool, 4> gestureOpen {};
    std::array<vimbrel::widgets::HeldGesture, 4> gestures;
    StopShowingWatcher showingWatcher { *this, [this] { endDrag(); } };
    // Its poll serves the eye only: it stops behind a hidden page and catches up as the page shows.
    VisibleOnPageWatcher onPage { *this, [this] (bool visible) {
                                     if (! visible)
                                         return stopTimer();
                                     startTimerHz (kTimerHz);
                                     refreshFromParameters();
                                 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdsrRow)
};

// Knob texts of the envelope knobs: times in seconds (12ms, 1.5s), the sustain as a percentage.
juce::String formatEnvelopeTime (double seconds);
juce::String formatEnvelopeLevel (double level);

// A graph row above a knob row, both over the same group; an optional accessory at the left of
// the knobs. The visible knobs are the knob row's.
class AdsrEnvelopeEditor : public juce::Component
{
public:
    AdsrEnvelopeEditor (juce::AudioProcessorValueTreeState&, const juce::StringArray& ids);
    ~AdsrEnvelopeEditor() override;

    vimbrel::widgets::Knob& attackKnob() { return knobs.knob (0); }
    vimbrel::widgets::Knob& decayKnob() { return knobs.knob (1); }
    vimbrel::widgets::Knob& sustainKnob() { return knobs.knob (2); }
    vimbrel::widgets::Knob& releaseKnob() { return knobs.knob (3); }
    vimbrel::widgets::Knob& knob (int index) { return knobs.knob (index); }

    void setKnobLabels (const juce::StringArray&);
    // Not owned; null removes it.
    void setAccessory (juce::Component*);
    void setGraphHeightRange (int minimum, int maximum);
    void setColourVariant (int);

    AdsrRow& getGraphRow() noexcept { return graph; }
    AdsrRow& getKnobRow() noexcept { return knobs; }
    // The envelope as a modulation source, dragged from the graph's corner; null for a group
    // that is no source.
    SourceChip* getSourceHandle() noexcept { return sourceHandle.get(); }

    void resized() override;

private:
    AdsrRow graph;
    AdsrRow knobs;
    std::unique_ptr<SourceChip> sourceHandle;
    juce::Component::SafePointer<juce::Component> accessory;
    int gap = 8;
    int graphMinimum = 44, graphMaximum = 204;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdsrEnvelopeEditor)
};

// The "AMP ENV" card: a primary frame around an editor on the amp group, whose knobs are
// modulation destinations.
class AmpEnvelopePanel : public vimbrel::widgets::SectionFrame
{
public:
    AmpEnvelopePanel (juce::AudioProcessorValueTreeState&, SelvaneAudioProcessor&);
    ~AmpEnvelopePanel() override;

    AdsrEnvelopeEditor& getEditor() noexcept { return editor; }

    void resized() override;

private:
    vimbrel::widgets::SectionTitle title { "AMP ENV" };
    AdsrEnvelopeEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpEnvelopePanel)
};
} // namespace selvane::ui::widgets
