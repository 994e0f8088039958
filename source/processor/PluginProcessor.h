// The synthesizer's audio processor: parameters, MIDI, sequencer, state and the engine.
#pragma once

#include "dsp/SynthEngine.h"
#include "processor/MidiLearnMap.h"
#include "processor/NoteStack.h"
#include "processor/ParameterLayout.h"
#include "processor/PatternSequencer.h"
#include "processor/PerformMacros.h"
#include "processor/UiEventRing.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class SelvaneAudioProcessor : public juce::AudioProcessor,
                              private juce::Timer,
                              public selvane::dsp::MacroSource
{
public:
    using NoteStack = selvane::NoteStack;
    using MidiLearnMap = selvane::MidiLearnMap;
    using UiEvent = selvane::UiEvent;
    using UiEventRing = selvane::UiEventRing;
    using PerformMacro = selvane::PerformMacro;

    SelvaneAudioProcessor();
    ~SelvaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Selvane"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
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

    float getPerformMacroValue (int index) const noexcept override;

    // Asks the next audio block to reset the play state (notes, voice, sequencer).
    void requestPlayStateReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    // Pattern editing for the editor (message thread).
    int getPatternStepNote (int index) const noexcept { return sequencer.getStep (index).note; }
    int getPatternStepFlags (int index) const noexcept { return sequencer.getStep (index).flags; }
    float getPatternStepVelocity (int index) const noexcept { return sequencer.getStep (index).velocity; }
    void setPatternStep (int index, int note, int flags, float velocity) noexcept { sequencer.setStep (index, { note, flags, velocity }); }
    void setPatternStepCount (int count) noexcept { sequencer.setStepCount (count); }
    int getPatternStepCount() const noexcept { return sequencer.getStepCount(); }
    void clearPattern() noexcept { sequencer.clearPattern(); }

    juce::ChangeBroadcaster macroBroadcaster;
    juce::ChangeBroadcaster patternBroadcaster;

private:
    void timerCallback() override;

    void resetPlayState() noexcept;
    void drainUiEvents() noexcept;
    void takeMacroValues() noexcept;
    void readTransport (int numSamples) noexcept;
    void readSequencerParameters() noexcept;
    void renderWithEvents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                           const selvane::SequencerEvent* events, int eventCount) noexcept;
    void flushSequencerEventsUpTo (juce::AudioBuffer<float>& buffer, int position, int& rendered,
                                   const selvane::SequencerEvent* events, int eventCount, int& next) noexcept;
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;
    void updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept;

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
    int currentProgram = 0;
    MidiLearnMap midiLearn;
    std::unique_ptr<float[]> pendingValues;
    std::unique_ptr<std::atomic<bool>[]> pendingFlags;
    int pendingCount = 0;
    UiEventRing uiEvents;
    std::atomic<float> cpuLoad { 0.0f };
    juce::CriticalSection presetLock;
    juce::String presetName, presetSource;
    std::atomic<bool> presetDirty { false };
    std::atomic<int> activeView { 0 }, canvasDisclosure { 0 };
    juce::CriticalSection macroLock;
    std::array<PerformMacro, 4> performMacros;
    std::array<std::atomic<float>, 4> macroValues {};
    std::array<std::atomic<bool>, 4> macroChanged {};
    std::atomic<bool> suppressDirty { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<double> hostTempo { 120.0 };
    std::atomic<double> currentSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelvaneAudioProcessor)
};
