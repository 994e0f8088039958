// The synthesizer's audio processor: parameters, MIDI, sequencer, state and the engine.
#pragma once

#include "dsp/SynthEngine.h"
#include "processor/MessageThreadPark.h"
#include "processor/MidiLearnMap.h"
#include "processor/NoteStack.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterSchema.h"
#include "processor/PatternSequencer.h"
#include "processor/PerformMacros.h"
#include "processor/StateDocument.h"
#include "processor/StateSections.h"
#include "processor/UiEventRing.h"
#include "presets/Catalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SelvaneAudioProcessor : public juce::AudioProcessor,
                              private juce::Timer,
                              public selvane::dsp::MacroSource
{
public:
    using NoteStack = selvane::NoteStack;
    using MidiLearnMap = selvane::MidiLearnMap;
    using UiEvent = selvane::UiEvent;
    using UiEventType = selvane::UiEventType;
    using UiEventRing = selvane::UiEventRing;
    using PerformMacro = selvane::PerformMacro;
    using MacroTarget = selvane::MacroTarget;

    SelvaneAudioProcessor();
    ~SelvaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Selvane"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: the voice plays on (notes, sequencer and tails stay in step) and the
    // output fades out over a few milliseconds, and back in when the bypass ends, instead of
    // being cut at a block edge.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    static constexpr double kBypassRampSeconds = 0.005;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    selvane::dsp::SynthEngine& getEngine() noexcept { return engine; }
    selvane::PatternSequencer& getSequencer() noexcept { return sequencer; }

    // Layout position (0-based) of the parameter with exactly this ID, or -1.
    int getParameterIndex (const juce::String& parameterId) const;
    const std::vector<juce::RangedAudioParameter*>& getParameterList() const noexcept { return parameterList; }

    float getCpuLoadPercent() const noexcept { return cpuLoad.load (std::memory_order_relaxed); }
    // What the audio thread last saw; the editor reads these instead of the play head.
    double getHostTempo() const noexcept { return hostTempo.load (std::memory_order_relaxed); }
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load (std::memory_order_relaxed); }

    // Asks the next audio block to reset the play state (notes, voice, sequencer).
    void requestPlayStateReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    //==============================================================================
    // MIDI input and the note stack (audio thread).
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;
    void noteStackNoteOn (int note, float velocity) noexcept;
    void noteStackNoteOff (int note) noexcept;
    void removeFromNoteStack (int note) noexcept;
    bool isSequencerDriving() const noexcept;
    // Panic: empties the stack, clears latch and preview, stops the sequencer, resets the voice.
    void resetPlayState() noexcept;

    // MIDI learn and note-stack reads (message thread).
    void armMidiLearn (const juce::String& parameterId);
    void cancelMidiLearn() noexcept;
    bool isMidiLearnArmed (const juce::String& parameterId) const;
    bool isLatched() const noexcept { return noteStack.latch.load (std::memory_order_relaxed); }
    bool isPatternLocked() const noexcept { return noteStack.patternLock.load (std::memory_order_relaxed); }
    void setPatternLocked (bool locked) noexcept { noteStack.patternLock.store (locked, std::memory_order_relaxed); }
    int getLastNote() const noexcept { return noteStack.getLastNote(); }
    bool isNoteHeld (int note) const noexcept { return noteStack.isHeld (note); }
    // 30 Hz: hands controller moves that MIDI learn applied on the audio thread to the host. It
    // runs only while a controller is learned or a learn is armed: with neither, no move can be
    // pending, and an idle instance is not woken 30 times a second for nothing. An LV2 keeps it
    // running: it also applies the program changes that come as MIDI.
    void timerCallback() override;
    // An LV2 host sends its program changes as MIDI, on the audio thread (a VST3 host calls the
    // program entry instead). The audio thread only notes the program and the values it heard
    // with it; the timer applies it as the host's program call does, then puts back every value
    // the host set after it. A state, preset or program put in place meanwhile wins over it.
    void requestMidiProgram (int program) noexcept;
    void applyRequestedMidiProgram();
    // Audio thread, at a block's start, once a MIDI program is in place: puts back any host edit
    // made since the change that the message thread's put-back raced with (a host's edit and ours
    // on the same parameter at once: the later write of the parameter wins, not the newer edit).
    // Here the host's edits and this run on the one thread, so the newest edit is the last word.
    void settleMidiProgramEdits() noexcept;
    // Each parameter edited since the MIDI program change back at its newest edit, where the
    // program left another value.
    void putBackEditsSinceMidiProgram() noexcept;
    bool takesMidiPrograms() const noexcept { return wrapperType == wrapperType_LV2; }
    bool isDeliveringControllers() const noexcept { return isTimerRunning(); }
    // Hands the learned controllers' pending moves to the host (the timer's thread, or the audio
    // thread when the timer runs on a thread the host does not own).
    void deliverControllerMoves() noexcept;
    // Starts the delivery when a controller is learned or a learn is armed (any thread).
    void followControllerDelivery() noexcept;

    //==============================================================================
    // Editor-to-audio events (message thread). Each returns false when the ring was full and
    // the event was dropped, so a caller can retry a note-off rather than leave a note hanging.
    bool queueNoteOn (int note, float velocity) noexcept;
    bool queueNoteOff (int note) noexcept;
    bool queueAuditionNoteOn (int note, float velocity) noexcept;
    bool queueAuditionNoteOff (int note) noexcept;
    bool queuePitchBend (float bend) noexcept;
    bool queueModWheel (float value) noexcept;
    bool queuePressure (float value) noexcept;
    // A panic that finds the ring full still happens: it falls back to a flag.
    bool queueAllNotesOff() noexcept;
    void setLatch (bool shouldLatch) noexcept;
    bool isPatternPreviewing() const noexcept { return sequencer.isPreviewing(); }
    void setPatternPreview (bool shouldPreview) noexcept { sequencer.setPreviewing (shouldPreview); }
    int readScopeSamples (float* destination, int count) noexcept;
    // Drops what the scope tap holds unread: the next read starts from the samples after this.
    void discardScopeSamples() noexcept;

    //==============================================================================
    // Pattern editing for the editor (message thread).
    int getPatternStepNote (int index) const noexcept;
    int getPatternStepFlags (int index) const noexcept;
    float getPatternStepVelocity (int index) const noexcept;
    void setPatternStep (int index, int note, bool tie, bool accent, float velocity) noexcept;
    void setPatternStepCount (int count) noexcept;
    int getPatternStepCount() const noexcept { return sequencer.getStepCount(); }
    // Goes up after any write of a step or the length (an edit, undo, a preset, a restore).
    juce::uint32 getPatternWriteCount() const noexcept { return sequencer.getWriteCount(); }
    void clearPattern() noexcept;
    // Pattern edits as undo steps, on the message thread (calls from any other thread record
    // nothing). The writes between the outermost begin and its end are one step; an edit that
    // changed nothing leaves none.
    void beginPatternEdit();
    void endPatternEdit();
    int getPlayingStep() const noexcept { return sequencer.getPlayingStep(); }
    int getSequencerNote() const noexcept { return sequencer.getPublishedNote(); }
    static int scaleMask (int scaleIndex) noexcept { return selvane::scaleMaskFor (scaleIndex); }

    //==============================================================================
    // Perform macros. Value changes reach the host as begin/set/end gestures.
    float getPerformMacroValue (int index) const noexcept override;
    void getPerformMacroValues (float* four) const noexcept override
    {
        for (size_t m = 0; m < 4; ++m)
            four[m] = macroValues[m].load (std::memory_order_relaxed);
    }
    // phase 0 begins a host gesture, 1 continues it, 2 ends it.
    void setPerformMacroValue (int index, float value, int phase);
    juce::String getPerformMacroName (int index) const;
    // Goes up after any macro's name is written (renamed, or a preset or state put in place),
    // whichever thread wrote it: a poll that sees it unchanged need not take the lock to read them.
    juce::uint32 getMacroNameWriteCount() const noexcept { return macroNameWrites.load (std::memory_order_acquire); }
    void setPerformMacroName (int index, const juce::String& name);
    // The parameter ID of the macro's first target: empty when that target is off.
    juce::String getPerformMacroDest (int index) const;
    // The table a save writes: each macro's name, and its first target's destination and depth
    // as its target parameters hold them, the ones that play and that the perform page shows.
    selvane::MacroTable getPerformMacroTable() const;
    MacroTarget getMacroTarget (int index, int target) const;
    std::array<MacroTarget, selvane::kMacroTargetsPerMacro> getMacroTargets (int index) const;
    bool hasMacroTargets (int index) const;
    void randomisePerformMacro (int index, float amount);
    void randomiseAllPerformMacros (float amount);
    void resetPerformMacros();

    //==============================================================================
    // State: the document the host saves, and the preset document (no MIDI map, no editor state).
    std::unique_ptr<juce::XmlElement> createStateXml();
    // Restores a state block; false (and nothing changed) when the bytes are not a state. With
    // keepUndoHistory the parameters are rewritten in place and the undo history stays usable:
    // for a temporary sound (an audition and the restore that ends it), not for a kept one.
    bool restoreState (const void* data, int sizeInBytes, bool keepUndoHistory = false);
    // The same for a document already read from a block (selvane::parseStateBlock, then
    // selvane::treeFromXml), which stays as it is: a caller that restores one state again and
    // again reads it once. False, changing nothing, when the tree is not a state document.
    bool restoreStateTree (const juce::ValueTree& document, bool keepUndoHistory = false);
    // The parameters alone (root "PARAMS", one "PARAM" child each) holding the values the engine
    // plays: what an A/B snapshot keeps.
    juce::ValueTree copyParameterTree();
    // Installs a copy of such a tree the way a state restore replaces the parameters (exact
    // values, pending controller moves dropped, open gestures forgotten, undo history cleared),
    // leaving the preset identity, the macros and the pattern alone. The preset counts as edited
    // when a value changed. False, changing nothing, for a tree of another type.
    bool installParameterTree (const juce::ValueTree& tree);
    void sanitiseState (juce::ValueTree& state) const;
    // Runs work that reads or replaces the parameter tree, its undo history or the preset
    // identity, from whatever thread a host calls on: on the message thread at once, from
    // elsewhere one call at a time with the message thread held still (MessageThreadPark.h).
    void runExclusively (const std::function<void()>& work);
    // Values a host's program change replaced and could not tell inside its call are told to
    // everyone who follows the parameters (the host included) by the next audio block. While no
    // block runs, the editor's timer calls this on the message thread, which is the host's own
    // while an editor is open: it tells them there once two calls in a row saw no block.
    void deliverReplacedValuesIfIdle();
    bool hasUnannouncedValues() const noexcept { return announcePending.load (std::memory_order_acquire); }
    void writeMacrosToState (juce::ValueTree& state) const;
    void writePatternToState (juce::ValueTree& state) const;
    void readMacrosFromState (const juce::ValueTree& state);
    void readPatternFromState (const juce::ValueTree& state);
    void syncParametersFromRawValues();
    int getActiveView() const noexcept { return activeView.load (std::memory_order_relaxed); }
    void setActiveView (int view) noexcept { activeView.store (view, std::memory_order_relaxed); }
    int getCanvasDisclosure() const noexcept { return canvasDisclosure.load (std::memory_order_relaxed); }

    //==============================================================================
    // Presets (message thread). Applying returns false, changing nothing, for a document that
    // is not a preset, so a failed load is never shown as a clean preset.
    bool applyPresetXml (const juce::XmlElement& xml, bool keepPattern, bool keepUndoHistory = false);
    bool loadPresetXml (const juce::XmlElement& xml) { return applyPresetXml (xml, false); }
    bool loadInitPreset();
    static constexpr const char* kInitPresetFile = "init_clean.xml";
    // Applies the embedded factory preset with this file name and takes its identity; false,
    // changing nothing, when there is no such preset.
    bool loadFactoryPreset (const juce::String& fileName, bool keepPattern);
    juce::String getPresetName() const;
    juce::String getPresetSource() const;
    void setPresetName (const juce::String& name);
    void setPresetIdentity (const juce::String& name, const juce::String& source);
    // Whether the sound differs from the preset as it was loaded or saved (the modified mark):
    // an edit undone, or a knob brought back by hand, leaves the preset unmodified. Not for the
    // audio thread.
    bool isPresetDirty() const;
    // Goes up by one each time the parameters are replaced whole (a preset applied, a state
    // restored, a program chosen), so a temporary load can tell whether something replaced it.
    juce::uint32 getStateReplacementCount() const noexcept { return stateReplacements.load (std::memory_order_relaxed); }
    // The factory presets that are embedded, in manifest order: the host's program list.
    std::vector<selvane::presets::Catalogue::Entry> getFactoryPrograms() const;

    juce::ChangeBroadcaster macroBroadcaster;
    juce::ChangeBroadcaster patternBroadcaster;

private:
    // Marks the preset edited on any parameter change made outside a state or preset load.
    class DirtyTracker final : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit DirtyTracker (SelvaneAudioProcessor& p) : owner (p) {}
        void parameterChanged (const juce::String&, float) override;

    private:
        SelvaneAudioProcessor& owner;
    };

    // Makes each user gesture on a parameter (begin ... end) one step of the undo history.
    class GestureUndo final : public juce::AudioProcessorParameter::Listener
    {
    public:
        explicit GestureUndo (SelvaneAudioProcessor& p) : owner (p) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool gestureIsStarting) override;
        // A gesture cut short by a load (its end never comes) must not merge later steps.
        void forgetOpenGestures() noexcept { openGestures.store (0, std::memory_order_relaxed); }

    private:
        SelvaneAudioProcessor& owner;
        std::atomic<int> openGestures { 0 };
    };

    // The document a save writes, without the MIDI map and editor sections.
    juce::ValueTree createStateTree();
    // Returns whether the program changed with the restored identity.
    bool applyStateTree (juce::ValueTree state, bool keepUndoHistory);
    void installRepairedParameterTree (juce::ValueTree& state);
    // `quiet`: inside a host's own call, nobody is told of the new values there (see
    // replaceParameterTree).
    bool applyPreset (const juce::XmlElement& xml, bool keepPattern, bool keepUndoHistory, bool quiet = false);
    bool applyFactoryPreset (const juce::String& fileName, bool keepPattern);
    // Whether the host applies a VST3 plug-in's value edits to it again later (see setCurrentProgram).
    bool hostReplaysEdits() const;
    // The factory program whose preset the identity names, or -1 (a user preset, none).
    int programOfSource (const juce::String& source) const;
    // Tells the host once that many values changed at once (and the program, when it did), so
    // it reads them all again. Only on the message thread, after the change is made: from any
    // other thread the values reach the host with the next audio block instead.
    void tellHostOfReplacedValues (bool programChanged);
    // Tells every parameter's listeners (a wrapper, and through it the host; the editor) the
    // value each parameter a quiet replacement changed holds now. Any thread outside a host's
    // call; on the audio thread it neither allocates nor waits.
    void announceReplacedValues() noexcept;
    // announceReplacedValues when a quiet replacement left values to tell; nothing otherwise,
    // nor while a host's program call holds them to tell them itself. Never waits.
    void announcePendingValues() noexcept
    {
        if (! announcePending.load (std::memory_order_relaxed))
            return;
        bool held = false;
        if (! announcementsHeld.compare_exchange_strong (held, true, std::memory_order_acq_rel))
            return;
        announceOwnPendingValues();
        announcementsHeld.store (false, std::memory_order_release);
    }
    // For a host's program call that tells the values it replaces itself: false when another
    // holder did not let go in time, or this thread holds them already.
    bool holdAnnouncements() noexcept;
    void releaseAnnouncements() noexcept;
    void announceOwnPendingValues() noexcept
    {
        if (announcePending.exchange (false, std::memory_order_acq_rel))
            announceReplacedValues();
    }
    // Puts the document's values in place. Everyone following the parameters hears of the
    // changed ones at once, unless `quiet`: then nobody is called back here (the host may be
    // inside its own call into us, holding its locks) and they are told by the next audio block.
    void replaceParameterTree (juce::ValueTree& state, bool keepUndoHistory = false, bool quiet = false);
    // Writes the document's values into the current tree without undo steps; false (nothing
    // written) unless both hold the same parameters (in any order), each a plain element.
    bool rewriteParameterTree (const juce::ValueTree& state);
    // The layout index of the parameter a document child names, or -1; `next` walks the
    // document order (see ParameterSchema::indexOf), starting at its first parameter.
    int parameterIndexOf (const juce::ValueTree& child, int& next) const;
    void startUndoTransaction();
    void setMacroTable (const selvane::MacroTable& table);
    void setPattern (const selvane::PatternData& pattern) noexcept;
    selvane::PatternData currentPattern() const noexcept;
    selvane::UiStateData currentUiState() const;
    // The sound as the preset was loaded or saved becomes the one the modified mark compares
    // with, and the preset is clean.
    void markPresetClean();
    // Whether any value, the macro table or the pattern differs from that sound; true when
    // there is none (a state restored modified).
    bool soundDiffersFromClean() const;
    float rawValueOr (const juce::String& id, float fallback) const;

    void drainUiEvents() noexcept;
    void applyUiEvent (const UiEvent& e) noexcept;
    void applyNoteAction (const selvane::NoteAction& action) noexcept;
    void releaseLatchedNotes() noexcept;
    bool pushUiEvent (UiEventType type, int note, float value) noexcept;
    void randomiseMacroGesture (int index, float amount);
    float macroValueOfParameter (size_t index) const noexcept;
    void takeMacroValues (bool parametersMoved) noexcept;
    // The tempo parameter is read again when `parametersMoved`; the play head every block.
    void readTransport (bool parametersMoved, int numSamples) noexcept;
    double parameterTempo = 120.0; // audio thread: the tempo parameter as last read
    // Audio thread: the host's last reported position and the samples played since it. LV2 hosts
    // report the position only when it changes (a start, a locate, a new tempo); in between their
    // transport runs on from it, and so does ours.
    struct HeldPosition
    {
        bool known = false;
        double bpm = 0.0; // 0 when the host gave no usable tempo
        double ppq = -1.0;
        bool playing = false;
        double samplesSince = 0.0;
    } heldPosition;
    void readSequencerParameters() noexcept;
    // Whether a parameter was written since the last block read the sequencer's and macros' cells.
    selvane::dsp::ParameterChangeWatch blockParameterWatch; // audio thread
    // The sequencer's events of the block under way (audio thread): kept, not zeroed each block.
    std::array<selvane::SequencerEvent, selvane::PatternSequencer::kMaxEvents> sequencerEvents {};
    void renderWithEvents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                           const selvane::SequencerEvent* events, int eventCount) noexcept;
    void flushSequencerEventsUpTo (juce::AudioBuffer<float>& buffer, int position, int& rendered,
                                   const selvane::SequencerEvent* events, int eventCount, int& next) noexcept;
    // `coveredSamples`: the samples since the last measured block, this one's included.
    void updateCpuLoad (juce::int64 startTicks, int numSamples, int coveredSamples) noexcept;
    static constexpr int kLoadStride = 512; // about 94 measured blocks a second at 48 kHz
    int loadSamplesSince = 0; // audio thread
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;
    // A controller's value (0..1) to the parameter learned for it and, for the mod wheel, to the
    // engine: `coarse` for a 7-bit value as it came (it may be learned), else a pair's 14 bits.
    void applyControllerValue (int controller, float x, bool coarse) noexcept;
    // Controller pairs (audio thread): the coarse value (0..127) of controllers 0..31 last
    // received, -1 before any; the fine half (controller + 32) refines it.
    std::array<int, 32> controllerCoarse = [] {
        std::array<int, 32> none {};
        none.fill (-1);
        return none;
    }();
    juce::int64 blockStartSample = 0;           // samples rendered before this block
    juce::int64 lastModWheelSample = -(1 << 30); // when the last coarse mod wheel value came
    float modWheelGlideSeconds = 0.1f;
    void applyBypassRamp (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    //==============================================================================
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    selvane::dsp::SynthEngine engine;
    selvane::PatternSequencer sequencer;
    std::array<std::atomic<float>*, 12> sequencerParameters {};
    NoteStack noteStack;
    std::vector<juce::RangedAudioParameter*> parameterList;
    std::vector<std::atomic<float>*> rawValues;
    std::atomic<float>* lfoSyncBpm = nullptr;
    std::array<std::atomic<float>*, 4> macroValueRaw {};
    std::array<juce::RangedAudioParameter*, 4> macroValueParameter {};
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> requestedMidiProgram { -1 };
    // Every value edit that is not the MIDI program's own, counted per parameter where it lands
    // (whichever thread sets it), with the normalised value it set: the program is applied on
    // the message thread while the host's later edits keep arriving on the audio thread.
    class EditMarks final : public juce::AudioProcessorParameter::Listener
    {
    public:
        void prepare (size_t parameters);
        void parameterValueChanged (int index, float newValue) override;
        void parameterGestureChanged (int, bool) override {}
        juce::uint32 count (size_t index) const noexcept { return counts[index].load (std::memory_order_acquire); }
        float value (size_t index) const noexcept { return values[index].load (std::memory_order_relaxed); }
        // Edits made on the calling thread while this lives are the program's own, not counted.
        struct OwnWrites
        {
            explicit OwnWrites (EditMarks& m) : marks (m) { marks.ownWriter.store (std::this_thread::get_id(), std::memory_order_release); }
            ~OwnWrites() { marks.ownWriter.store (std::thread::id(), std::memory_order_release); }
            EditMarks& marks;
        };

    private:
        size_t size = 0;
        std::unique_ptr<std::atomic<juce::uint32>[]> counts;
        std::unique_ptr<std::atomic<float>[]> values;
        std::atomic<std::thread::id> ownWriter {};
    };
    EditMarks editMarks;
    std::unique_ptr<std::atomic<juce::uint32>[]> editsAtMidiProgram; // editMarks' counts when it was requested
    std::atomic<juce::uint32> replacementsAtMidiProgram { 0 };  // stateReplacements then
    std::atomic<bool> midiProgramToSettle { false };
    std::atomic<juce::uint32> replacementsWithMidiProgram { 0 }; // stateReplacements once it was in place
    MidiLearnMap midiLearn;
    std::unique_ptr<std::atomic<float>[]> pendingValues;
    std::unique_ptr<std::atomic<bool>[]> pendingFlags;
    int pendingCount = 0;
    // Set while a VST3's timer runs on the plug-in's own message thread (no host run loop yet):
    // a VST3 host takes edits on its UI thread only, so the moves go out with the next block, as
    // the processor's output parameter changes.
    std::atomic<bool> controllersGoWithBlocks { false };
    std::atomic<bool> controllerMovesPending { false }; // some pendingFlags may be set
    UiEventRing uiEvents;
    std::atomic<float> cpuLoad { 0.0f };
    juce::CriticalSection presetLock;
    juce::String presetName, presetSource;
    std::atomic<bool> presetDirty { false }; // an edit since the preset was loaded or saved
    struct CleanSound
    {
        std::vector<float> values; // by layout index
        selvane::MacroTable macros;
        selvane::PatternData pattern;
    };
    mutable juce::CriticalSection cleanSoundLock;
    std::unique_ptr<CleanSound> cleanSound; // guarded by cleanSoundLock
    std::atomic<juce::uint32> stateReplacements { 0 };
    std::atomic<int> activeView { 0 }, canvasDisclosure { 0 };
    juce::CriticalSection macroLock;
    std::array<PerformMacro, 4> performMacros = selvane::defaultPerformMacros();
    std::atomic<juce::uint32> macroNameWrites { 0 };
    std::array<std::atomic<float>, 4> macroValues {};
    std::array<std::atomic<bool>, 4> macroChanged {};
    std::atomic<bool> suppressDirty { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<float>* legatoRaw = nullptr;
    bool sequencerWasDriving = false; // audio thread
    float bypassGain = 1.0f;          // audio thread: 1 playing, 0 bypassed
    // Latch release and a panic that found the ring full travel as flags, which cannot be dropped.
    std::atomic<bool> latchReleaseRequested { false };
    // Values a quiet replacement changed, still to be told to the parameters' listeners.
    std::unique_ptr<std::atomic<bool>[]> unannounced;
    std::atomic<bool> announcePending { false };
    // Held by whoever tells pending values (a block, the editor's timer) and, from before it
    // replaces them until it has told them, by a host's program call that tells them inside
    // itself: a block that told them first would tell only the wrapper's queue for the audio
    // thread, and a JUCE-based VST3 host would go on showing the old values.
    std::atomic<bool> announcementsHeld { false };
    // Audio blocks begun; the idle delivery compares it between two of its calls.
    std::atomic<juce::uint32> blocksBegun { 0 };
    juce::uint32 blocksAtLastIdleCheck = 0; // message thread
    std::mutex hostCallLock;
    std::atomic<bool> panicRequested { false };
    std::atomic<double> hostTempo { 120.0 };
    std::atomic<double> currentSampleRate { 0.0 };
    selvane::ParameterSchema parameterSchema;
    DirtyTracker dirtyTracker { *this };
    GestureUndo gestureUndo { *this };
    // Message thread only: the open pattern edits and the pattern before the outermost one.
    int patternEditDepth = 0;
    selvane::PatternData patternBeforeEdit;
    void applyPatternFromUndo (const selvane::PatternData&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelvaneAudioProcessor)
};
