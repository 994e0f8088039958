// The Pattern page: writes the processor's phrase pattern with a step grid, and plays the synth
// from an on-screen keyboard with bend, mod wheel, velocity and pressure controls.
#pragma once

#include "ui/widgets/common/NoOutputNotice.h"

#include "ui/shell/PageHeader.h"
#include "ui/widgets/common/ShowingCheck.h"
#include "ui/widgets/pattern/EventOutbox.h"
#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/ComboBox.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/EmptyState.h"
#include "vimbrel/widgets/PerformanceControls.h"
#include "vimbrel/widgets/PianoKeyboard.h"
#include "vimbrel/widgets/ScrubField.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/StepPhraseGrid.h"
#include "vimbrel/widgets/Tab.h"

#include <array>
#include <memory>
#include <optional>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// A note name ("E4", "eb4", "F♯3", "B#4") or a number 0..127; octaves count from the letter, so
// Cb4 is 59 and B#4 is 72. No value for anything else.
std::optional<double> parseNoteName (const juce::String& text);
// 60 reads "C4", 0 "C-1".
juce::String noteNameText (double value);
// The header's subtitle for the page's state.
juce::String patternSubtitle (bool hasNotes, bool previewing, int performMode);
// Steps in a 4/4 bar at a pattern rate (the index of "patternSyncDiv", clamped).
int patternStepsPerBar (int rate);
// The bar counts the length box offers at a rate: whole bars that fit into the grid's steps.
juce::Array<int> patternBarChoices (int rate);
// The header's count: "32 STEPS · 4 BARS", the bars only when the steps fill whole bars.
juce::String patternLengthText (int steps, int rate);

class PlayOverlay : public vimbrel::widgets::SectionFrame,
                    private vimbrel::widgets::SharedTimer
{
public:
    explicit PlayOverlay (SelvaneAudioProcessor&);
    // Stops everything first, so closing the editor leaves no note or loop running.
    ~PlayOverlay() override;

    void clearPatternWithConfirmation();
    void clearPattern();
    void randomisePattern();
    void setPatternLength (int bars);
    void syncPatternLength();
    void refreshStepsFromProcessor();
    void syncRate();
    void syncPatternRoot();
    void syncScaleRows();
    void setRetrigger (bool);
    void updatePreviewLoopButton();
    void updateStatus();
    bool hasNotes() const;
    int performModeIndex() const;

    // The playing side.
    void stopNotePreview();
    void releaseHeldKeys();
    void stopAll();

    // The 30 Hz poll; public so tests can step it. It runs while the page is visible, and behind
    // it only until the outbox has handed over what waits in it.
    void timerCallback() override;
    bool isPolling() const noexcept { return isTimerRunning(); }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    // The focus ring comes and goes with the keyboard focus.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;

    // Parts, for tests and benchmarks.
    primitives::PageHeader& getHeader() noexcept { return header; }
    vimbrel::widgets::StepPhraseGrid& getGrid() noexcept { return grid; }
    vimbrel::widgets::PianoKeyboard& getKeyboard() noexcept { return keyboard; }
    vimbrel::widgets::PerformanceWheel& getBendWheel() noexcept { return bendWheel; }
    vimbrel::widgets::PerformanceSlider& getModSlider() noexcept { return modSlider; }
    vimbrel::widgets::PerformanceSlider& getVelocitySlider() noexcept { return velocitySlider; }
    vimbrel::widgets::PressurePad& getPressurePad() noexcept { return pressurePad; }
    vimbrel::widgets::EmptyState& getEmptyState() noexcept { return emptyState; }
    vimbrel::widgets::Tab& getNotePreviewTab() noexcept { return notePreviewTab; }
    vimbrel::widgets::Tab& getPreviewLoopTab() noexcept { return previewLoopTab; }
    vimbrel::widgets::Tab& getLockTab() noexcept { return lockTab; }
    vimbrel::widgets::Tab& getToolTab (int tool) noexcept { return *toolTabs[static_cast<size_t> (juce::jlimit (0, 3, tool))]; }
    vimbrel::widgets::Tab& getClearTab() noexcept { return clearTab; }
    vimbrel::widgets::Tab& getRandomTab() noexcept { return randomTab; }
    vimbrel::widgets::Tab& getAllOffTab() noexcept { return allOffTab; }
    vimbrel::widgets::Tab& getRetriggerTab() noexcept { return retriggerTab; }
    vimbrel::widgets::CommandButton& getOctaveUpButton() noexcept { return octaveUp; }
    vimbrel::widgets::CommandButton& getOctaveDownButton() noexcept { return octaveDown; }
    vimbrel::widgets::ComboBox& getLengthBox() noexcept { return lengthBox; }
    vimbrel::widgets::ComboBox& getRateBox() noexcept { return rateBox; }
    vimbrel::widgets::ScrubField& getRootField() noexcept { return rootField; }
    EventOutbox& getOutbox() noexcept { return outbox; }
    // Over the keys and the performance controls while no output device is open.
    NoOutputNotice& getNoOutputNotice() noexcept { return noOutputNotice; }
    int getBars() const noexcept { return bars; }
    bool isKeyHeld (int note) const noexcept { return note >= 0 && note < 128 && held[static_cast<size_t> (note)]; }
    int getPreviewNote() const noexcept { return previewNote; }
    // Why the grid last refused an edit (also shown as a toast).
    const juce::String& getLastRefusal() const noexcept { return lastRefusal; }

    // Caption areas: PREVIEW, EDIT MODE, PHRASE, ROOT, RESTART.
    enum Caption
    {
        previewCaption,
        editModeCaption,
        phraseCaption,
        rootCaption,
        restartCaption,
        captionCount
    };
    juce::Rectangle<int> getCaptionArea (Caption c) const noexcept { return captions[static_cast<size_t> (c)]; }

private:
    void hasNotesCheck();
    void configureOctaveButton (vimbrel::widgets::CommandButton&, const juce::String& tooltip, int shift);
    void selectTool (int tool);
    void writeGridEdit (int index, vimbrel::widgets::StepPhraseGrid::Step);
    // A press on the grid and every write until its release are one undo step.
    void endGridEdit();
    void placeWindowOverNotes();
    float playVelocity (float widgetVelocity) const;
    float rawParameter (const char* id, float fallback) const;
    // A parameter's value in the tree, looked up there once (the poll reads a few 30 times a
    // second, and the tree finds one by comparing strings); null when there is none.
    std::atomic<float>* rawPointer (const char* id) const;
    mutable std::array<std::pair<const char*, std::atomic<float>*>, 8> rawCache {};
    void onKeyDown (int note, float velocity);
    void onKeyUp (int note);
    void updateKeyLighting();
    void resetBendAndPressure();
    // Posts through the outbox, keeping the poll alive while anything waits in it.
    void send (EventOutbox::Event);
    void updatePolling();

    SelvaneAudioProcessor& processor;
    // Every event to the audio thread goes through here.
    EventOutbox outbox;
    primitives::PageHeader header;
    vimbrel::widgets::StepPhraseGrid grid;
    vimbrel::widgets::PianoKeyboard keyboard;
    vimbrel::widgets::PerformanceWheel bendWheel;
    vimbrel::widgets::PerformanceSlider modSlider, velocitySlider;
    vimbrel::widgets::PressurePad pressurePad;
    vimbrel::widgets::Tab notePreviewTab { "NOTE PREVIEW" }, previewLoopTab { "PREVIEW LOOP" }, lockTab { "PATTERN LOCK" };
    std::array<std::unique_ptr<vimbrel::widgets::Tab>, 4> toolTabs;
    vimbrel::widgets::Tab clearTab { "CLEAR" }, randomTab { "RANDOM" }, allOffTab { "ALL OFF" };
    vimbrel::widgets::EmptyState emptyState;
    NoOutputNotice noOutputNotice { "the keys and the preview loop cannot sound" };
    vimbrel::widgets::CommandButton octaveUp { "+ OCT", 0 }, octaveDown { "- OCT", 0 };
    vimbrel::widgets::Tab retriggerTab { "RETRIG" };
    vimbrel::widgets::ComboBox lengthBox, rateBox;
    vimbrel::widgets::ScrubField rootField { 3 };
    std::unique_ptr<vimbrel::widgets::AsyncChangeListener> changeListener;
    std::array<juce::Rectangle<int>, captionCount> captions;
    juce::Rectangle<int> performanceArea;

    std::array<bool, 128> held {};
    // Keys released while the latch held them: they go dark when the latch goes off.
    std::array<bool, 128> releasedWhileLatched {};
    bool latched = false;
    int previewNote = -1;
    int bars = 8;
    int lastPlayhead = -2;
    int lastKeyRoot = -1, lastKeyScale = -1, lastRoot = -1, lastRate = -1, lastRetrigger = -1, lastSequencerNote = -1,
        lastPerformMode = -1;
    bool lastPreviewing = false, lastLocked = false, lastHasNotes = false;
    bool syncing = false;
    bool gridEditOpen = false;
    bool outputOpen = true;
    juce::String lastRefusal;
    // Hears the grid's mouse-up after the grid's own (which may still write a step).
    struct GridRelease : juce::MouseListener
    {
        std::function<void()> onRelease;
        void mouseUp (const juce::MouseEvent&) override
        {
            if (onRelease)
                onRelease();
        }
    } gridRelease;
    // What the processor stores for each step, as last pushed to the grid (notes may lie outside
    // 0..127, which the grid cannot hold).
    std::array<int, vimbrel::widgets::StepPhraseGrid::maxSteps> storedNotes {};
    // Behind another page the poll serves nobody's eye; shown again, the page catches up at once.
    VisibleOnPageWatcher onPage { *this, [this] (bool visible) {
                                     if (visible)
                                         timerCallback();
                                     updatePolling();
                                 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayOverlay)
};
} // namespace selvane::ui::widgets
