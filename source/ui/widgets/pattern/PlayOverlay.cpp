// Builds and lays out the Pattern page's step grid, keyboard and performance controls.
#include "ui/widgets/pattern/PlayOverlay.h"

#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/Toast.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace selvane::ui::widgets
{
namespace
{
using Step = vimbrel::widgets::StepPhraseGrid::Step;

// The on-screen keyboard spans notes 36..59; stopNotePreview and updateKeyLighting touch keys only
// inside this span.
constexpr int kKeyboardLowest = 36, kKeyboardKeys = 24;
// Indexed by note modulo 12 in noteNameText.
const char* const kNoteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Wraps negative notes into 0..11 as well. For example, -1 gives ((-1 % 12) + 12) % 12 = 11.
int pitchClassOf (int note) noexcept { return ((note % 12) + 12) % 12; }

// Tests bit pitchClass of a 12-bit mask after wrapping, so callers may pass differences such as
// note - root that go negative.
bool inMask (int mask, int pitchClass) noexcept { return (mask >> pitchClassOf (pitchClass)) & 1; }

// An optional sign and one to four digits; anything else is no integer.
std::optional<int> strictInteger (const juce::String& text)
{
    // The sign is stripped only for the check; getIntValue then parses the original text with its
    // sign, so "-1" gives -1, while "", "+" and "12a" give nothing.
    auto body = text;
    if (body.startsWithChar ('+') || body.startsWithChar ('-'))
        body = body.substring (1);
    if (body.isEmpty() || body.length() > 4 || ! body.containsOnly ("0123456789"))
        return std::nullopt;
    return text.getIntValue();
}
} // namespace

// Accepts either a plain number in 0..127 or a letter name with an optional accidental and a
// signed octave. For example, "C#4" gives 12 * (4 + 1) + 1 = 61, "C-1" gives 0, and "A9" (129) is
// clamped to 127.
std::optional<double> parseNoteName (const juce::String& text)
{
    // Long texts and control characters are typing accidents, not notes.
    if (text.length() > 32)
        return std::nullopt;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            return std::nullopt;
    }

    // A plain number is tried first and rounded to a whole note.
    if (const auto number = selvane::parseValueText (text, 0.0, 127.0))
        return static_cast<double> (juce::roundToInt (*number));

    // Two multi-byte symbols are rewritten as '#' and 'B' so they reach the same accidental check
    // below; uppercasing also turns "bb4" into "BB4", a flat.
    auto t = text.trim().toUpperCase().replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaf")), "#").replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xad")), "B");
    // Inner spaces are removed as well, so "C 4" reads as C4.
    t = t.removeCharacters (" \t\r\n");
    // A name needs at least a letter and one octave character.
    if (t.length() < 2)
        return std::nullopt;

    int pitchClass = 0;
    switch (t[0])
    {
        case 'A': pitchClass = 9; break;
        case 'B': pitchClass = 11; break;
        case 'C': pitchClass = 0; break;
        case 'D': pitchClass = 2; break;
        case 'E': pitchClass = 4; break;
        case 'F': pitchClass = 5; break;
        case 'G': pitchClass = 7; break;
        default: return std::nullopt;
    }

    int octaveStart = 1;
    // An accidental counts only when at least one character follows it. So "BB4" is B flat 4,
    // while "B4" is plain B and "BB" is rejected.
    if (t.length() >= 3 && (t[1] == '#' || t[1] == 'B'))
    {
        pitchClass += t[1] == '#' ? 1 : -1;
        octaveStart = 2;
    }
    const auto octaveText = t.substring (octaveStart);
    if (octaveText.isEmpty() || octaveText == "+" || octaveText == "-")
        return std::nullopt;
    const auto octave = strictInteger (octaveText);
    if (! octave)
        return std::nullopt;

    // The octave belongs to the letter: Cb4 is the B just below C4, B#4 the C above B4.
    return static_cast<double> (juce::jlimit (0, 127, 12 * (*octave + 1) + pitchClass));
}

juce::String noteNameText (double value)
{
    // Non-finite input shows as 60. Integer division gives the octave, so 60 shows as C4 and 0 as
    // C-1.
    const int n = std::isfinite (value) ? juce::jlimit (0, 127, juce::roundToInt (value)) : 60;
    return juce::String (kNoteNames[n % 12]) + juce::String (n / 12 - 1);
}

int patternStepsPerBar (int rate)
{
    // Steps of 1/4, 1/4t, 1/8, 1/8t, 1/16, 1/16t and 1/32 in a 4/4 bar.
    static constexpr int perBar[] = { 4, 6, 8, 12, 16, 24, 32 };
    // Out-of-range rates are clamped to the table, so -1 reads as 1/4 and 9 as 1/32.
    return perBar[juce::jlimit (0, 6, rate)];
}

// Keeps only bar counts whose step total fits the grid's maxSteps; faster rates therefore offer
// fewer lengths.
juce::Array<int> patternBarChoices (int rate)
{
    juce::Array<int> choices;
    for (const int b : { 1, 2, 4, 8, 16, 32 })
        if (b * patternStepsPerBar (rate) <= vimbrel::widgets::StepPhraseGrid::maxSteps)
            choices.add (b);
    return choices;
}

// For example, 32 steps at rate 4 (16 per bar) reads "32 STEPS" plus a separator and "2 BARS". 24
// steps is no whole bar and gets no bar count, and 0 steps gets none either.
juce::String patternLengthText (int steps, int rate)
{
    const int perBar = patternStepsPerBar (rate);
    auto text = juce::String (steps) + " STEPS";
    if (steps > 0 && steps % perBar == 0)
        text << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << steps / perBar << (steps == perBar ? " BAR" : " BARS");
    return text;
}

// Checks run in order of precedence: an empty pattern first, then a running preview, then perform
// mode 1 or 2.
juce::String patternSubtitle (bool notes, bool previewing, int performMode)
{
    if (! notes)
        return "Click the grid to add notes";
    if (previewing)
        return "Previewing loop";
    if (performMode == 1)
        return "Seq enabled on Perform";
    if (performMode == 2)
        return "Arp enabled on Perform";
    return "Pattern ready - preview here or use Perform > Seq";
}

//==============================================================================
PlayOverlay::PlayOverlay (SelvaneAudioProcessor& p)
    : processor (p),
      outbox ([&p] (const EventOutbox::Event& e) {
          // Each kind maps to the processor's matching queue call, whose result tells the outbox
          // whether the ring took the event.
          switch (e.kind)
          {
              case EventOutbox::Kind::noteOn: return p.queueNoteOn (e.note, e.value);
              case EventOutbox::Kind::noteOff: return p.queueNoteOff (e.note);
              case EventOutbox::Kind::auditionNoteOn: return p.queueAuditionNoteOn (e.note, e.value);
              case EventOutbox::Kind::auditionNoteOff: return p.queueAuditionNoteOff (e.note);
              case EventOutbox::Kind::pitchBend: return p.queuePitchBend (e.value);
              case EventOutbox::Kind::modWheel: return p.queueModWheel (e.value);
              case EventOutbox::Kind::pressure: return p.queuePressure (e.value);
          }
          // A kind outside the switch counts as taken, so it can never block the queue behind it.
          return true;
      })
{
    // -1 marks a step with no stored note.
    storedNotes.fill (-1);
    auto& tree = processor.getParameterTree();

    setContentInset (0);
    setWantsKeyboardFocus (true);
    getProperties().set ("selvaneHierarchyTier", "secondary");

    header.setTitle ("Pattern");
    header.setSubtitle ("Click the grid to add notes");
    header.setStatus ("64 STEPS");
    addAndMakeVisible (header);

    // Grid.
    grid.setNoteRange (36, 13);
    grid.setStepsPerBeat (4);
    grid.setBeatsPerBar (4);
    // Rate index 4 is also syncRate's fallback; syncRate later reads the real rate from the
    // parameter.
    grid.setNumSteps (bars * patternStepsPerBar (4));
    grid.setShowBeatHeader (true);
    grid.setSquareCells (false);
    grid.setTool (vimbrel::widgets::StepPhraseGrid::noteTool);
    // Programmatic updates run with syncing set, so only the user's edits are written back to the
    // processor.
    grid.onStepChanged = [this] (int index, Step step) {
        if (syncing)
            return;
        writeGridEdit (index, step);
        hasNotesCheck();
    };
    // A mouse release on the grid closes the edit group that writeGridEdit opened, so a whole drag
    // becomes one undo step.
    gridRelease.onRelease = [this] { endGridEdit(); };
    grid.addMouseListener (&gridRelease, false);
    // Previews run only while NOTE PREVIEW is on. A repeat of the sounding note is ignored, so
    // dragging along one row does not retrigger it; any other note stops the previous one first.
    grid.onNotePreviewStart = [this] (int note, float velocity) {
        if (! notePreviewTab.getToggleState())
            return;
        const int n = juce::jlimit (0, 127, note);
        if (n == previewNote)
            return;
        stopNotePreview();
        previewNote = n;
        keyboard.setNoteActive (n, true);
        send ({ EventOutbox::Kind::auditionNoteOn, n, playVelocity (velocity) });
    };
    // Only the note now previewing is stopped; stale stops for earlier notes are ignored.
    grid.onNotePreviewStop = [this] (int note) {
        if (note == previewNote)
            stopNotePreview();
    };
    // The reason is kept in lastRefusal and also shown as a toast for 2400 ms.
    grid.onEditRefused = [this] (const juce::String& reason) {
        lastRefusal = reason;
        vimbrel::widgets::Toast::show (*this, reason, vimbrel::widgets::Toast::info, 2400);
    };
    addAndMakeVisible (grid);
    addChildComponent (noOutputNotice);

    // Keyboard and performance controls.
    keyboard.setKeyRange (kKeyboardLowest, kKeyboardKeys);
    keyboard.onNoteOn = [this] (int note, float velocity) { onKeyDown (note, velocity); };
    keyboard.onNoteOff = [this] (int note) { onKeyUp (note); };
    addAndMakeVisible (keyboard);

    // Shows 0..1 as a 0..127 number. For example, 0.5 gives 63.5, which rounds to 64.
    const auto midiText = [] (float v) { return juce::String (juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * 127.0f)); };
    bendWheel.setLabel ("BEND");
    // The bend is shown in semitones as v * 2, rounded. For example, 0.5 shows "+1 st", -1 shows
    // "-2 st" and 0.2 shows "0".
    bendWheel.setValueFormatter ([] (float v) {
        const int c = juce::roundToInt (v * 2.0f);
        return c == 0 ? juce::String ("0") : (c > 0 ? "+" : "") + juce::String (c) + " st";
    });
    // Controller moves go through the outbox like notes do; while they wait, only each
    // controller's latest value is kept.
    bendWheel.onValueChange = [this] (float v) { send ({ EventOutbox::Kind::pitchBend, 0, v }); };
    modSlider.setLabel ("MOD");
    modSlider.setValueFormatter (midiText);
    modSlider.onValueChange = [this] (float v) { send ({ EventOutbox::Kind::modWheel, 0, v }); };
    velocitySlider.setLabel ("VEL");
    velocitySlider.setValueFormatter (midiText);
    velocitySlider.setValue (0.85f, false);
    pressurePad.setLabel ("PRESS");
    pressurePad.setValueFormatter (midiText);
    pressurePad.onValueChange = [this] (float v) { send ({ EventOutbox::Kind::pressure, 0, v }); };
    for (juce::Component* c : { static_cast<juce::Component*> (&bendWheel), static_cast<juce::Component*> (&modSlider),
                                static_cast<juce::Component*> (&velocitySlider), static_cast<juce::Component*> (&pressurePad) })
        addAndMakeVisible (c);

    // NOTE PREVIEW, PREVIEW LOOP, PATTERN LOCK.
    notePreviewTab.setTooltip ("Hear individual notes while editing the grid");
    notePreviewTab.setToggleState (true, juce::dontSendNotification);
    // Switching preview off silences any note still previewing.
    notePreviewTab.onClick = [this] {
        if (! notePreviewTab.getToggleState())
            stopNotePreview();
    };
    addAndMakeVisible (notePreviewTab);

    previewLoopTab.setTooltip ("Start or stop the written pattern here without changing Perform mode");
    previewLoopTab.onClick = [this] {
        // The button is refreshed from the processor's state rather than from the toggle, so it
        // shows whatever the processor accepted.
        processor.setPatternPreview (previewLoopTab.getToggleState());
        updatePreviewLoopButton();
        updateStatus();
        repaint();
    };
    addAndMakeVisible (previewLoopTab);

    lockTab.setTooltip ("Keep this pattern while loading presets");
    lastLocked = processor.isPatternLocked();
    lockTab.setToggleState (lastLocked, juce::dontSendNotification);
    lockTab.onClick = [this] {
        // The tab is reset to the lock state the processor reports after the call, not to the
        // click.
        processor.setPatternLocked (lockTab.getToggleState());
        lastLocked = processor.isPatternLocked();
        lockTab.setToggleState (lastLocked, juce::dontSendNotification);
    };
    addAndMakeVisible (lockTab);
    latched = processor.isLatched();

    // Tools.
    const char* const toolNames[] = { "NOTE", "TIE", "ACCENT", "ERASE" };
    const char* const toolTips[] = { "Click or drag cells to write notes", "Extend a note across steps",
                                     "Emphasise individual steps", "Remove notes from the grid" };
    // Tab index t is the tool index given to grid.setTool, in the order NOTE, TIE, ACCENT, ERASE.
    for (int t = 0; t < 4; ++t)
    {
        auto tab = std::make_unique<vimbrel::widgets::Tab> (toolNames[t]);
        tab->setTooltip (toolTips[t]);
        tab->onClick = [this, t] { selectTool (t); };
        addAndMakeVisible (*tab);
        toolTabs[static_cast<size_t> (t)] = std::move (tab);
    }
    selectTool (0);

    // Length and rate; the length box's bars are filled in by syncRate.
    lengthBox.setTooltip ("Pattern length");
    // Item IDs are bar counts, and 0 means nothing is selected.
    lengthBox.onChange = [this] {
        if (const int id = lengthBox.getSelectedId(); id > 0)
            setPatternLength (id);
    };
    addAndMakeVisible (lengthBox);

    rateBox.addItemList ({ "1/4", "1/4t", "1/8", "1/8t", "1/16", "1/16t", "1/32" }, 1);
    rateBox.setTooltip ("Pattern playback rate");
    // The library's binding, not JUCE's attachment: automation on the audio thread only raises a
    // flag, where JUCE's attachment would post a message from that thread.
    rateBox.attach (tree, "patternSyncDiv");
    addAndMakeVisible (rateBox);
    // Fills the length box with this rate's bar counts and selects the current length.
    syncRate();

    // Commands.
    clearTab.setClickingTogglesState (false);
    clearTab.setStyle (1);
    clearTab.setTooltip ("Clear every note in this pattern");
    // The toggle is reset before the dialog opens, so the tab never stays lit while the dialog
    // waits.
    clearTab.onClick = [this] {
        clearTab.setToggleState (false, juce::dontSendNotification);
        clearPatternWithConfirmation();
    };
    randomTab.setClickingTogglesState (false);
    randomTab.setTooltip ("Generate a new pattern in the visible pitch range");
    randomTab.onClick = [this] {
        randomisePattern();
        randomTab.setToggleState (false, juce::dontSendNotification);
    };
    header.setActions ({ { &randomTab, 96 }, { &clearTab, 96 } });

    allOffTab.setClickingTogglesState (false);
    allOffTab.setTooltip ("Stop playback and send all notes off");
    allOffTab.onClick = [this] {
        stopAll();
        allOffTab.setToggleState (false, juce::dontSendNotification);
    };
    addAndMakeVisible (allOffTab);

    // Each button shifts the grid's window by one octave.
    configureOctaveButton (octaveUp, "Octave up", 12);
    configureOctaveButton (octaveDown, "Octave down", -12);

    retriggerTab.setTooltip ("Seq retrigger");
    retriggerTab.onClick = [this] { setRetrigger (retriggerTab.getToggleState()); };
    addAndMakeVisible (retriggerTab);

    rootField.setLabel ("ROOT");
    rootField.setTooltipText ("Written pitch reference used when the pattern transposes");
    // The root field shows note names and accepts either names or numbers through parseNoteName.
    rootField.setValueFormatter ([] (double v) { return noteNameText (v); });
    rootField.setValueParser ([] (const juce::String& text) { return parseNoteName (text); });
    rootField.attachToParameter (tree, "patternRoot");
    addAndMakeVisible (rootField);

    syncScaleRows();
    syncPatternRoot();
    // Retrigger is synced only when the parameter exists; otherwise the tab keeps its default
    // state.
    if (tree.getParameter ("seqRetrigger") != nullptr)
        setRetrigger (rawParameter ("seqRetrigger", 0.0f) >= 0.5f);
    // Seeds the mode the timer compares against, so the first tick does not see a change.
    lastPerformMode = performModeIndex();
    refreshStepsFromProcessor();

    emptyState.setHeading ("No notes yet");
    emptyState.setMessage ("Click the grid to add a note.");
    emptyState.setInterceptsMouseClicks (false, false);
    addChildComponent (emptyState);
    lastHasNotes = ! hasNotes(); // so the first check places everything
    hasNotesCheck();

    // Every pattern broadcast from the processor reloads steps, scale rows and root, then updates
    // the empty state and header.
    changeListener = vimbrel::widgets::AsyncChangeListener::forComponent (processor.patternBroadcaster, *this, [] (PlayOverlay& page) {
        page.refreshStepsFromProcessor();
        page.syncScaleRows();
        page.syncPatternRoot();
        page.hasNotesCheck();
        page.updateStatus();
    });
    // Starts the timer only if the page is showing or events are waiting.
    updatePolling();
}

PlayOverlay::~PlayOverlay()
{
    // Notes are silenced and the timer stopped before the children go.
    stopAll();
    stopTimer();
    // The keyboard and the grid release what they hold as they go; all notes are off already.
    keyboard.onNoteOn = nullptr;
    keyboard.onNoteOff = nullptr;
    grid.onNotePreviewStart = nullptr;
    grid.onNotePreviewStop = nullptr;
    grid.onStepChanged = nullptr;
    grid.onEditRefused = nullptr;
    grid.removeMouseListener (&gridRelease);
    // Closes an edit group left open by a drag still in progress.
    endGridEdit();
    changeListener.reset();
}

//==============================================================================
std::atomic<float>* PlayOverlay::rawPointer (const char* id) const
{
    // Ids are compared by content and the pointer to the id is stored, so ids must outlive the
    // cache; every caller here passes a string literal. A null result is cached too.
    for (const auto& [key, value] : rawCache)
        if (key != nullptr && std::strcmp (key, id) == 0)
            return value;
    auto* value = processor.getParameterTree().getRawParameterValue (id);
    // The first free entry takes the new id. When none is free, the pointer is still returned but
    // is looked up again on the next call.
    for (auto& entry : rawCache)
        if (entry.first == nullptr)
        {
            entry = { id, value };
            break;
        }
    return value;
}

float PlayOverlay::rawParameter (const char* id, float fallback) const
{
    if (auto* value = rawPointer (id))
    {
        const float v = value->load();
        // A NaN that reached the tree (a host's normalised NaN passes JUCE's snapping) counts as
        // missing.
        return std::isfinite (v) ? v : fallback;
    }
    return fallback;
}

int PlayOverlay::performModeIndex() const
{
    // Truncates before clamping, so a raw 1.7 counts as mode 1.
    return juce::jlimit (0, 2, static_cast<int> (rawParameter ("performMode", 0.0f)));
}

bool PlayOverlay::hasNotes() const
{
    // Only steps within the current length count.
    for (int i = 0; i < grid.getNumSteps(); ++i)
        if (grid.getStep (i).note >= 0)
            return true;
    return false;
}

void PlayOverlay::hasNotesCheck()
{
    const bool notes = hasNotes();
    // The empty-state notice follows every check; the status and repaint happen only when the
    // answer flips.
    emptyState.setVisible (! notes);
    if (notes == lastHasNotes)
        return;
    lastHasNotes = notes;
    updateStatus();
    repaint();
}

void PlayOverlay::updateStatus()
{
    // A loop or a key that cannot sound says so first.
    header.setSubtitle (outputOpen ? patternSubtitle (hasNotes(), processor.isPatternPreviewing(), performModeIndex())
                                   : juce::String (processor.isPatternPreviewing() ? "Loop running - no output device, nothing sounds"
                                                                                    : "No output device - nothing sounds"));
    header.setStatus (patternLengthText (grid.getNumSteps(), lastRate));
}

void PlayOverlay::selectTool (int tool)
{
    grid.setTool (tool);
    for (int t = 0; t < 4; ++t)
        toolTabs[static_cast<size_t> (t)]->setToggleState (t == tool, juce::dontSendNotification);
}

void PlayOverlay::configureOctaveButton (vimbrel::widgets::CommandButton& button, const juce::String& tooltip, int shift)
{
    button.setTooltip (tooltip);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.onClick = [this, shift] {
        const int rows = grid.getRows();
        // The window moves 12 notes but stays inside 0..127. For example, with 13 rows the lowest
        // note is capped at 115, so pressing up from 110 moves only 5.
        const int lowest = juce::jlimit (0, 128 - rows, grid.getLowestNote() + shift);
        if (lowest != grid.getLowestNote())
            grid.setNoteRange (lowest, rows);
    };
    addAndMakeVisible (button);
}

// The grid holds notes in 0..127 only; the processor keeps what it was given (a state may carry
// 300). An edit that sets no pitch (tie, accent, velocity) reports the grid's clamped note:
// the stored note is kept then, so the edit never transposes the step.
void PlayOverlay::writeGridEdit (int index, Step step)
{
    // Edits outside the grid's step range are dropped.
    if (index < 0 || index >= vimbrel::widgets::StepPhraseGrid::maxSteps)
        return;
    int note = step.note;
    const int stored = storedNotes[static_cast<size_t> (index)];
    // Worked case: a step storing 300 shows in the grid as 127. A tie or accent edit reports 127,
    // and the write keeps 300.
    if (note >= 0 && stored >= 0 && note == juce::jmin (stored, 127))
        note = stored;
    // The first write opens a processor edit group, which stays open for the rest of a drag.
    if (! gridEditOpen)
    {
        gridEditOpen = true;
        processor.beginPatternEdit();
    }
    processor.setPatternStep (index, note, step.tie, step.accent, step.velocity);
    storedNotes[static_cast<size_t> (index)] = note < 0 ? -1 : note;
    // A write with no button held (not part of a drag) is a step of its own.
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        endGridEdit();
}

void PlayOverlay::endGridEdit()
{
    // exchange makes sure endPatternEdit runs once per opened group, however many releases arrive.
    if (std::exchange (gridEditOpen, false))
        processor.endPatternEdit();
}

//==============================================================================
void PlayOverlay::setPatternLength (int b)
{
    const auto choices = patternBarChoices (lastRate);
    // A bar count this rate does not offer falls back to the longest one it does.
    if (! choices.contains (b))
        b = choices.getLast();
    const int steps = b * patternStepsPerBar (lastRate);
    if (steps != grid.getNumSteps())
    {
        const juce::ScopedValueSetter<bool> quiet (syncing, true);
        grid.setNumSteps (steps);
    }
    // The step-count change is its own undo step.
    processor.beginPatternEdit();
    processor.setPatternStepCount (steps);
    processor.endPatternEdit();
    // Re-reads the processor's count, so the box and bars show what the processor kept.
    syncPatternLength();
    hasNotesCheck();
    updateStatus();
    repaint();
}

void PlayOverlay::syncPatternLength()
{
    const int n = processor.getPatternStepCount();
    if (n != grid.getNumSteps())
    {
        const juce::ScopedValueSetter<bool> quiet (syncing, true);
        grid.setNumSteps (n);
    }
    const int perBar = patternStepsPerBar (lastRate);
    // A length that is no whole number of bars gives 0. For example, 40 steps at 16 per bar gives
    // 0, and 48 gives 3, which is not among the offered choices, so the box shows no item.
    bars = n % perBar == 0 ? n / perBar : 0;
    lengthBox.setSelectedId (patternBarChoices (lastRate).contains (bars) ? bars : 0, juce::dontSendNotification);
    updateStatus();
    repaint();
}

void PlayOverlay::refreshStepsFromProcessor()
{
    {
        const juce::ScopedValueSetter<bool> quiet (syncing, true);
        grid.setNumSteps (processor.getPatternStepCount());
        // All maxSteps steps are loaded, not only those within the length, so steps beyond the end
        // keep their content in the grid.
        for (int i = 0; i < vimbrel::widgets::StepPhraseGrid::maxSteps; ++i)
        {
            const int note = processor.getPatternStepNote (i);
            const int stepFlags = processor.getPatternStepFlags (i);
            storedNotes[static_cast<size_t> (i)] = note < 0 ? -1 : note;
            // Flag bit 0 is tie and bit 1 is accent, in the Step order note, tie, accent,
            // velocity.
            grid.setStep (i, { note, (stepFlags & 1) != 0, (stepFlags & 2) != 0, processor.getPatternStepVelocity (i) });
        }
        // Runs inside the quiet scope, so moving the window triggers no writes.
        placeWindowOverNotes();
    }
    syncPatternLength();
    hasNotesCheck();
    updateStatus();
}

// When the pattern's notes fit into the grid's rows but some lie outside the window, the window
// moves over them, so a loaded pattern is seen where it is.
void PlayOverlay::placeWindowOverNotes()
{
    int lowestNote = 128, highestNote = -1;
    for (int i = 0; i < grid.getNumSteps(); ++i)
        if (const int n = grid.getStep (i).note; n >= 0)
        {
            lowestNote = juce::jmin (lowestNote, n);
            highestNote = juce::jmax (highestNote, n);
        }
    const int rows = grid.getRows();
    const int bottom = grid.getLowestNote();
    // Nothing moves when there are no notes or when their span does not fit in the rows.
    if (highestNote < 0 || highestNote - lowestNote >= rows)
        return;
    if (lowestNote >= bottom && highestNote < bottom + rows)
        return;
    // Worked case: with 13 rows from 36 (36..48) and notes 60..64, the new bottom is 64 - 13 + 1 =
    // 52, giving 52..64. Notes 30..35 would move the bottom to 30.
    const int newBottom = lowestNote < bottom ? lowestNote : highestNote - rows + 1;
    grid.setNoteRange (juce::jlimit (0, 128 - rows, newBottom), rows);
}

void PlayOverlay::syncRate()
{
    // Falls back to rate 4 when the parameter is missing or NaN.
    lastRate = juce::jlimit (0, 6, static_cast<int> (rawParameter ("patternSyncDiv", 4.0f)));
    static constexpr int stepsPerBeat[] = { 1, 3, 2, 3, 4, 6, 8 };
    grid.setStepsPerBeat (stepsPerBeat[lastRate]);
    // Beats per bar is steps per bar divided by steps per beat. For example, 1/8t gives 12 / 3 = 4
    // and 1/4t gives 6 / 3 = 2.
    grid.setBeatsPerBar (patternStepsPerBar (lastRate) / stepsPerBeat[lastRate]);

    // The length box counts the bars of this rate: the same bars the grid's ruler numbers and the
    // header counts. The pattern keeps its steps; a length that is no whole bar count selects none.
    lengthBox.clear (juce::dontSendNotification);
    for (const int b : patternBarChoices (lastRate))
        lengthBox.addItem (juce::String (b) + (b == 1 ? " BAR" : " BARS"), b);
    // Reselects the current length among the new items, or none.
    syncPatternLength();
}

void PlayOverlay::syncPatternRoot()
{
    // Falls back to 60 when the parameter is missing or NaN.
    lastRoot = juce::jlimit (0, 127, juce::roundToInt (rawParameter ("patternRoot", 60.0f)));
    grid.setRootNote (lastRoot);
}

void PlayOverlay::syncScaleRows()
{
    // The root is clamped to a pitch class. The scale index goes to scaleMask unclamped, and both
    // are stored for the timer's change checks.
    const int r = juce::jlimit (0, 11, static_cast<int> (rawParameter ("keyRoot", 0.0f)));
    const int s = static_cast<int> (rawParameter ("keyScale", 0.0f));
    const int mask = SelvaneAudioProcessor::scaleMask (s);
    grid.setScale (r, mask);
    keyboard.setScale (r, mask);
    lastKeyRoot = r;
    lastKeyScale = s;
}

void PlayOverlay::setRetrigger (bool on)
{
    // The parameter is written only when it differs, inside one gesture, so the host sees a single
    // change; the tab and lastRetrigger update even when the parameter is absent.
    if (auto* p = dynamic_cast<juce::AudioParameterBool*> (processor.getParameterTree().getParameter ("seqRetrigger")))
        if ((p->get()) != on)
        {
            p->beginChangeGesture();
            *p = on;
            p->endChangeGesture();
        }
    retriggerTab.setToggleState (on, juce::dontSendNotification);
    lastRetrigger = on ? 1 : 0;
}

void PlayOverlay::updatePreviewLoopButton()
{
    lastPreviewing = processor.isPatternPreviewing();
    previewLoopTab.setToggleState (lastPreviewing, juce::dontSendNotification);
    previewLoopTab.setButtonText (lastPreviewing ? "STOP LOOP" : "PREVIEW LOOP");
}

//==============================================================================
void PlayOverlay::randomisePattern()
{
    auto& random = juce::Random::getSystemRandom();
    // The key root comes from the parameter when it exists, otherwise from the last synced root,
    // never below 0.
    const int r = rawPointer ("keyRoot") != nullptr
                      ? juce::jlimit (0, 11, static_cast<int> (rawParameter ("keyRoot", static_cast<float> (lastKeyRoot))))
                      : juce::jmax (0, lastKeyRoot);
    const int s = static_cast<int> (rawParameter ("keyScale", static_cast<float> (juce::jmax (0, lastKeyScale))));
    const int mask = SelvaneAudioProcessor::scaleMask (s);
    const int low = grid.getLowestNote(), rows = grid.getRows(), count = grid.getNumSteps();
    // Scale membership is tested relative to the key root.
    const auto inScale = [mask, r] (int note) { return inMask (mask, note - r); };
    processor.beginPatternEdit(); // the whole new pattern is one undo step

    {
        const juce::ScopedValueSetter<bool> quiet (syncing, true);
        int prev = -1;
        for (int i = 0; i < count; ++i)
        {
            // About 18% of steps become rests; a rest also resets prev, so no tie can follow it.
            const float e = random.nextFloat();
            Step step;
            if (e < 0.18f)
            {
                step = { -1, false, false, 0.72f };
                prev = -1;
            }
            else if (e < 0.28f && prev >= 0)
            {
                step = { prev, true, false, 0.7f };
            }
            else
            {
                int h = low + random.nextInt (rows);
                // A mask of 0 or all twelve bits skips snapping. Otherwise the nearest scale note
                // within 6 semitones is taken, checking below before above, so a tie in distance
                // goes down.
                if (mask != 0 && mask != 4095 && ! inScale (h))
                {
                    for (int k = 1; k <= 6; ++k)
                    {
                        if (inScale (h - k))
                        {
                            h -= k;
                            break;
                        }
                        if (inScale (h + k))
                        {
                            h += k;
                            break;
                        }
                    }
                }
                // Clamping to the window can undo the snap, so the rows are scanned upward from h,
                // wrapping, for the first in-scale note. With no in-scale row, h stays as clamped.
                h = juce::jlimit (low, low + rows - 1, h);
                if (! inScale (h))
                    for (int j = 0; j < rows; ++j)
                        if (const int candidate = low + (h - low + j) % rows; inScale (candidate))
                        {
                            h = candidate;
                            break;
                        }
                const bool accent = random.nextFloat() < 0.18f;
                // Velocities fall in 0.55..0.95, inside the 0.4..1 clamp.
                const float velocity = juce::jlimit (0.4f, 1.0f, random.nextFloat() * 0.4f + 0.55f);
                step = { h, false, accent, velocity };
                prev = h;
            }
            grid.setStep (i, step);
            // The processor and storedNotes are written directly, because the grid's change
            // callback is muted here.
            processor.setPatternStep (i, step.note, step.tie, step.accent, step.velocity);
            storedNotes[static_cast<size_t> (i)] = step.note;
        }
    }
    processor.endPatternEdit();
    hasNotesCheck();
}

void PlayOverlay::clearPatternWithConfirmation()
{
    // Over the editor's content, which carries the display scale, so the dialog is drawn at the
    // editor's scale (the editor and a standalone window around it are not scaled); without an
    // editor, over the top-level component.
    juce::Component* top = getTopLevelComponent();
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
            if (c->getParentComponent() == editor)
            {
                top = c;
                break;
            }
    // An empty pattern, or a page with nothing above it to host the dialog, clears without asking.
    if (! hasNotes() || top == nullptr || top == this)
    {
        clearPattern();
        return;
    }
    vimbrel::widgets::ConfirmDialog::Config config;
    config.title = "Clear pattern?";
    config.message = "This removes every note in the current pattern.";
    config.confirmLabel = "Clear";
    config.cancelLabel = "Cancel";
    config.kind = 1;
    // The confirm callback clears only if the page still exists when it fires.
    juce::Component::SafePointer<PlayOverlay> safe (this);
    vimbrel::widgets::ConfirmDialog::show (
        *top, config,
        [safe] {
            if (safe != nullptr)
                safe->clearPattern();
        },
        {}, {});
}

void PlayOverlay::clearPattern()
{
    {
        const juce::ScopedValueSetter<bool> quiet (syncing, true);
        grid.clearSteps();
    }
    processor.beginPatternEdit();
    processor.clearPattern();
    processor.endPatternEdit();
    storedNotes.fill (-1);
    // Resets the remembered playhead, so the next tick resends the playing step unless that step
    // equals -2.
    lastPlayhead = -2;
    hasNotesCheck();
    updateStatus();
    repaint();
}

//==============================================================================
float PlayOverlay::playVelocity (float widgetVelocity) const
{
    // The VEL slider scales the widget's velocity, and a non-finite velocity counts as 1. For
    // example, 0.85 * 0.5 gives 0.425; the floor of 0.05 keeps even the softest touch audible.
    const float v = velocitySlider.getValue() * (std::isfinite (widgetVelocity) ? widgetVelocity : 1.0f);
    return juce::jlimit (0.05f, 1.0f, v);
}

void PlayOverlay::onKeyDown (int note, float velocity)
{
    // Key-downs are clamped into range, while onKeyUp drops out-of-range notes instead.
    const int n = juce::jlimit (0, 127, note);
    held[static_cast<size_t> (n)] = true;
    // Pressing a key again clears its released-while-latched mark; the mark is set again only on
    // the next release under latch.
    releasedWhileLatched[static_cast<size_t> (n)] = false;
    keyboard.setNoteActive (n, true);
    if (latched)
        keyboard.setNoteMarked (n, true);
    send ({ EventOutbox::Kind::noteOn, n, playVelocity (velocity) });
}

void PlayOverlay::onKeyUp (int note)
{
    if (note < 0 || note > 127)
        return;
    if (latched)
    {
        // The note stays held in the processor until the latch goes off.
        keyboard.setNoteActive (note, true);
        keyboard.setNoteMarked (note, true);
        // The timer uses this mark to unlight the key once the latch goes off; held stays true for
        // it.
        releasedWhileLatched[static_cast<size_t> (note)] = true;
        return;
    }
    held[static_cast<size_t> (note)] = false;
    keyboard.setNoteActive (note, false);
    keyboard.setNoteMarked (note, false);
    send ({ EventOutbox::Kind::noteOff, note, 0.0f });
}

void PlayOverlay::stopNotePreview()
{
    const int p = previewNote;
    // previewNote is cleared before sending, so the note-off cannot be issued twice.
    if (p < 0)
        return;
    previewNote = -1;
    send ({ EventOutbox::Kind::auditionNoteOff, p, 0.0f });
    // The key stays lit only if this page or the processor still holds it.
    if (p >= kKeyboardLowest && p < kKeyboardLowest + kKeyboardKeys)
        keyboard.setNoteActive (p, held[static_cast<size_t> (p)] || processor.isNoteHeld (p));
}

void PlayOverlay::releaseHeldKeys()
{
    stopNotePreview();
    // Each key still marked held gets a note-off, including keys released under latch, since those
    // keep held set.
    for (int i = 0; i < 128; ++i)
        if (held[static_cast<size_t> (i)])
        {
            held[static_cast<size_t> (i)] = false;
            send ({ EventOutbox::Kind::noteOff, i, 0.0f });
        }
    releasedWhileLatched.fill (false);
    keyboard.clearKeyStates();
    lastSequencerNote = -1;
}

void PlayOverlay::resetBendAndPressure()
{
    // Bend and pressure go back to zero both in the processor, through the outbox, and on the
    // controls.
    send ({ EventOutbox::Kind::pitchBend, 0, 0.0f });
    send ({ EventOutbox::Kind::pressure, 0, 0.0f });
    bendWheel.setValue (0.0f, false);
    pressurePad.setValue (0.0f, false);
}

void PlayOverlay::stopAll()
{
    // The preview loop stops and the held and previewed notes queue their note-offs before
    // discardNotes drops every waiting note event. The all-notes-off then goes to the processor
    // directly, not through the outbox.
    processor.setPatternPreview (false);
    updatePreviewLoopButton();
    releaseHeldKeys();
    // All notes go off now: whatever note event still waits would only sound after the panic.
    outbox.discardNotes();
    processor.queueAllNotesOff();
    resetBendAndPressure();
}

//==============================================================================
void PlayOverlay::updateKeyLighting()
{
    // A key is lit when this page holds it, the processor holds it, or it is the preview note.
    for (int key = kKeyboardLowest; key < kKeyboardLowest + kKeyboardKeys; ++key)
        keyboard.setNoteActive (key, held[static_cast<size_t> (key)] || processor.isNoteHeld (key) || key == previewNote);

    const int s = processor.getSequencerNote();
    if (s != lastSequencerNote)
    {
        // The sequencer's previous note loses its mark unless it is a key released under latch,
        // which keeps its mark.
        if (lastSequencerNote >= 0 && ! releasedWhileLatched[static_cast<size_t> (lastSequencerNote)])
            keyboard.setNoteMarked (lastSequencerNote, false);
        if (s >= 0)
            keyboard.setNoteMarked (s, true);
        lastSequencerNote = s;
    }
}

void PlayOverlay::send (EventOutbox::Event event)
{
    // Anything left waiting keeps the timer running until it drains.
    outbox.post (event);
    if (! outbox.isEmpty())
        updatePolling();
}

void PlayOverlay::updatePolling()
{
    // Polls at 30 Hz while the page shows or while events wait; otherwise the timer stops.
    if (onPage.isVisible() || ! outbox.isEmpty())
    {
        if (! isTimerRunning())
            startTimerHz (30);
    }
    else
        stopTimer();
}

void PlayOverlay::timerCallback()
{
    // The outbox is flushed on every tick, even when the page is hidden.
    outbox.flush();
    if (! onPage.isVisible() || vimbrel::widgets::SharedTimer::isWindowHidden (*this))
    {
        // Behind another page or in a window out of sight only the outbox needs the poll; the
        // rest catches up as it shows.
        updatePolling();
        return;
    }

    // The playhead is pushed only when the playing step changes.
    if (const int s = processor.getPlayingStep(); s != lastPlayhead)
    {
        grid.setPlayheadStep (s);
        lastPlayhead = s;
    }
    if (const bool open = isAudioOutputOpen(); open != outputOpen)
    {
        outputOpen = open;
        // The notice and the header follow the output state, and only on a change.
        noOutputNotice.follow (open);
        noOutputNotice.toFront (false);
        updateStatus();
    }

    const bool nowLatched = processor.isLatched();
    if (latched && ! nowLatched)
    {
        // The processor released the latched notes (LATCH NOTES, ALL OFF or a panic): so do the keys.
        for (int n = 0; n < 128; ++n)
            if (releasedWhileLatched[static_cast<size_t> (n)])
            {
                releasedWhileLatched[static_cast<size_t> (n)] = false;
                held[static_cast<size_t> (n)] = false;
                keyboard.setNoteActive (n, false);
                // The key now playing in the sequencer keeps its mark.
                if (n != lastSequencerNote)
                    keyboard.setNoteMarked (n, false);
            }
    }
    latched = nowLatched;

    // Each remembered value below is compared with the processor or parameter, and the matching
    // control is updated only on a change.
    if (processor.isPatternPreviewing() != lastPreviewing)
    {
        updatePreviewLoopButton();
        updateStatus();
    }
    if (processor.isPatternLocked() != lastLocked)
    {
        lastLocked = processor.isPatternLocked();
        lockTab.setToggleState (lastLocked, juce::dontSendNotification);
    }
    if (const int mode = performModeIndex(); mode != lastPerformMode)
    {
        lastPerformMode = mode;
        updateStatus();
        repaint();
    }
    {
        const int r = juce::jlimit (0, 11, static_cast<int> (rawParameter ("keyRoot", static_cast<float> (lastKeyRoot))));
        const int s = static_cast<int> (rawParameter ("keyScale", static_cast<float> (lastKeyScale)));
        if (r != lastKeyRoot || s != lastKeyScale)
            syncScaleRows();
    }
    // The root is polled only when the parameter exists; otherwise the grid keeps lastRoot.
    if (rawPointer ("patternRoot") != nullptr)
        if (const int root = juce::jlimit (0, 127, juce::roundToInt (rawParameter ("patternRoot", static_cast<float> (lastRoot)))); root != lastRoot)
        {
            grid.setRootNote (root);
            lastRoot = root;
        }
    // A rate change rebuilds the grid's beats and the length box's bar list.
    if (juce::jlimit (0, 6, static_cast<int> (rawParameter ("patternSyncDiv", static_cast<float> (lastRate)))) != lastRate)
        syncRate();
    if (rawPointer ("seqRetrigger") != nullptr)
        if (const int retrigger = rawParameter ("seqRetrigger", 0.0f) > 0.5f ? 1 : 0; retrigger != lastRetrigger)
        {
            retriggerTab.setToggleState (retrigger == 1, juce::dontSendNotification);
            lastRetrigger = retrigger;
        }

    updateKeyLighting();
}

void PlayOverlay::visibilityChanged()
{
    if (isVisible())
    {
        // Coming into view reloads everything the timer skipped while the page was hidden.
        refreshStepsFromProcessor();
        syncScaleRows();
        syncPatternRoot();
        updatePreviewLoopButton();
        lastLocked = processor.isPatternLocked();
        lockTab.setToggleState (lastLocked, juce::dontSendNotification);
        hasNotesCheck();
        return;
    }
    // Hidden: nothing stays held from this page; the preview loop and latched notes keep going.
    releaseHeldKeys();
    resetBendAndPressure();
}

//==============================================================================
void PlayOverlay::paint (juce::Graphics& g)
{
    const auto colour = vimbrel::theme::currentTheme().colour (vimbrel::theme::colour::textDisabled);
    const char* const names[] = { "PREVIEW", "EDIT MODE", "PHRASE", "ROOT", "RESTART" };
    // Captions are drawn only where resized left them a non-empty area, so narrow layouts drop the
    // later ones.
    for (int c = 0; c < captionCount; ++c)
        if (! captions[static_cast<size_t> (c)].isEmpty())
            vimbrel::theme::drawText (g, vimbrel::theme::text::overline, names[c], captions[static_cast<size_t> (c)], colour,
                                      juce::Justification::centredLeft);
    // The page takes the keys of its shortcuts while it or any of its controls has the focus; it
    // holds the focus unseen, as every page does, and its controls show their own rings.
}

void PlayOverlay::resized()
{
    if (toolTabs.back() == nullptr) // still being built
        return;
    auto area = getContentBounds();
    const int width = area.getWidth();
    // Each take is capped at what is left, so narrow or short pages get empty rectangles, never
    // negative ones.
    const auto take = [] (juce::Rectangle<int>& r, int h) { return r.removeFromTop (juce::jmin (h, r.getHeight())); };
    const auto left = [] (juce::Rectangle<int>& r, int w) { return r.removeFromLeft (juce::jmin (juce::jmax (0, w), r.getWidth())); };
    const auto gapIf = [&left] (juce::Rectangle<int>& r, int w) {
        if (r.getWidth() > w)
            left (r, w);
    };

    header.setBounds (take (area, 44));
    if (area.getHeight() > 8)
        take (area, 8);

    auto captionRow = take (area, 22);
    if (area.getHeight() > 4)
        take (area, 4);
    // The 408 width covers the four buttons below it: 96 + 3 * (8 + 96). The later captions line
    // up the same way over the tools, the length and rate boxes, the root field and retrigger.
    captions[previewCaption] = left (captionRow, 408);
    gapIf (captionRow, 16);
    captions[editModeCaption] = left (captionRow, 200);
    gapIf (captionRow, 16);
    captions[phraseCaption] = left (captionRow, 200);
    gapIf (captionRow, 16);
    captions[rootCaption] = left (captionRow, 96);
    gapIf (captionRow, 8);
    captions[restartCaption] = left (captionRow, juce::jmin (captionRow.getWidth(), 96));

    auto row = take (area, 44);
    notePreviewTab.setBounds (left (row, 96));
    for (auto* tab : { &previewLoopTab, &allOffTab, &lockTab })
    {
        left (row, 8);
        tab->setBounds (left (row, 96));
    }
    left (row, 16);
    {
        auto tools = left (row, 200);
        // Each tab as wide as its word needs: ACCENT no longer fills its tab edge to edge.
        static constexpr int widths[] = { 42, 34, 58 };
        for (int t = 0; t < 4; ++t)
        {
            auto& tab = *toolTabs[static_cast<size_t> (t)];
            tab.setBounds (t < 3 ? left (tools, widths[t]) : tools);
            if (t < 3)
                left (tools, 6);
        }
    }
    left (row, 16);
    lengthBox.setBounds (left (row, 96));
    left (row, 8);
    rateBox.setBounds (left (row, 96));
    left (row, 16);
    rootField.setBounds (left (row, 96));
    left (row, 8);
    retriggerTab.setBounds (left (row, 96));

    take (area, 16);
    // The grid takes everything except 112, the 16 gap plus the 96 keyboard row below, but never
    // less than 200.
    auto gridArea = take (area, juce::jmax (area.getHeight() - 112, 200));
    take (area, 16);
    {
        const int buttonWidth = juce::jmin (width, 56);
        const int g = gridArea.getHeight();
        // The up button sits in the top 16 pixels and the down button in the bottom 16; in short
        // areas the down button shrinks first, and the grid fills the space between.
        octaveUp.setBounds (gridArea.getX(), gridArea.getY(), buttonWidth, juce::jmin (g, 16));
        const int downHeight = juce::jmax (0, juce::jmin (g - 16, 16));
        octaveDown.setBounds (gridArea.getX(), gridArea.getBottom() - downHeight, buttonWidth, downHeight);
        auto inner = gridArea;
        inner.removeFromTop (juce::jmin (g, 16));
        inner.removeFromBottom (juce::jmin (inner.getHeight(), downHeight));
        grid.setBounds (inner);
        emptyState.setBounds (gridArea.reduced (96, 44));
    }

    auto keyRow = take (area, 96);
    // 252 is exactly the four controls placed below: 44 + 8 + 44 + 8 + 44 + 8 + 96.
    performanceArea = keyRow.removeFromRight (juce::jmin (keyRow.getWidth(), 252));
    keyRow.removeFromRight (juce::jmin (keyRow.getWidth(), 16));
    keyboard.setBounds (keyRow);
    // The no-output notice covers both the keyboard and the performance controls.
    noOutputNotice.setBounds (keyRow.getUnion (performanceArea));
    auto perf = performanceArea;
    bendWheel.setBounds (left (perf, 44));
    left (perf, 8);
    modSlider.setBounds (left (perf, 44));
    left (perf, 8);
    velocitySlider.setBounds (left (perf, 44));
    left (perf, 8);
    pressurePad.setBounds (left (perf, 96));
}
} // namespace selvane::ui::widgets
