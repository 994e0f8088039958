#include "processor/PluginProcessor.h"
#include "ui/Editor.h"

#include <chrono>
#include <cmath>

namespace
{
juce::int64 steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* const kSequencerParameterIds[12] {
    "keyRoot", "keyScale", "performMode", "holdReleaseMode", "seqRetrigger", "patternRoot",
    "patternSyncDiv", "arpMode", "arpRate", "arpOctaves", "arpGate", "arpSwing"
};

bool isCompleteChannelMessage (const juce::uint8* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 1 || numBytes > 3)
        return false;
    const auto status = data[0];
    if (status < 0x80 || status >= 0xf0)
        return false;
    for (int i = 1; i < numBytes; ++i)
        if (data[i] >= 0x80)
            return false;
    return juce::MidiMessage::getMessageLengthFromFirstByte (status) == numBytes;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SelvaneAudioProcessor::createParameterLayout()
{
    return selvane::createParameterLayout();
}

SelvaneAudioProcessor::SelvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMS", createParameterLayout()),
      engine (parameters, this)
{
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        parameterList.push_back (ranged);
        rawValues.push_back (ranged != nullptr ? parameters.getRawParameterValue (ranged->getParameterID()) : nullptr);
    }

    lfoSyncBpm = parameters.getRawParameterValue ("lfoSyncBpm");
    for (int m = 0; m < 4; ++m)
    {
        const auto id = "macro" + juce::String (m + 1) + "Value";
        macroValueParameter[(size_t) m] = parameters.getParameter (id);
        macroValueRaw[(size_t) m] = parameters.getRawParameterValue (id);
        macroChanged[(size_t) m].store (false);
    }

    engine.bindEffectsParameters();
    // The delay does not depend on the rate: a host that asks before preparing us hears it too.
    setLatencySamples (engine.getLatencySamples());

    for (size_t i = 0; i < sequencerParameters.size(); ++i)
        sequencerParameters[i] = parameters.getRawParameterValue (kSequencerParameterIds[i]);
    blockParameterWatch.follow (engine.getParameterSource());

    pendingCount = static_cast<int> (parameterList.size());
    pendingValues = std::make_unique<std::atomic<float>[]> ((size_t) pendingCount);
    pendingFlags = std::make_unique<std::atomic<bool>[]> ((size_t) pendingCount);
    for (int i = 0; i < pendingCount; ++i)
    {
        pendingValues[(size_t) i].store (0.0f);
        pendingFlags[(size_t) i].store (false);
    }
    legatoRaw = parameters.getRawParameterValue ("legato");
    editMarks.prepare (parameterList.size());
    editsAtMidiProgram = std::make_unique<std::atomic<juce::uint32>[]> (parameterList.size());
    unannounced = std::make_unique<std::atomic<bool>[]> (parameterList.size());
    for (size_t i = 0; i < parameterList.size(); ++i)
        unannounced[i].store (false);

    parameterSchema.assign (parameterList);
    parameterSchema.learnDocumentOrder (parameters.state);
    for (auto* p : parameterList)
    {
        if (p == nullptr)
            continue;
        parameters.addParameterListener (p->getParameterID(), &dirtyTracker);
        p->addListener (&gestureUndo);
        p->addListener (&editMarks);
    }

    // Nobody listens yet: the host learns the first sound when it first asks.
    runExclusively ([this] { applyFactoryPreset (kInitPresetFile, false); });
    // Started here whatever the state: its first tick stops it when nothing is learned. Taking
    // the timer list's lock after the parameter tree is built also orders that building before
    // a plug-in's own message thread reads the tree from its timer (the tree registers its timer
    // before it adds its parameters).
    startTimerHz (30);
}

SelvaneAudioProcessor::~SelvaneAudioProcessor()
{
    // A host may let go of us on its own thread while the message thread runs our timers and
    // the parameter tree's: they are stopped with the message thread held, so none is halfway
    // through a callback when the members go.
    runExclusively ([this] {
        stopTimer();
        // The tree's timer base is private; stopping it here is what its own destructor does.
        ((juce::Timer&) parameters).stopTimer();
        for (auto* p : parameterList)
        {
            if (p == nullptr)
                continue;
            parameters.removeParameterListener (p->getParameterID(), &dirtyTracker);
            p->removeListener (&gestureUndo);
        }
    });
}

void SelvaneAudioProcessor::runExclusively (const std::function<void()>& work)
{
    if (selvane::isMessageThreadOrHoldsIt() || selvane::isInsideHeldWork())
    {
        work();
        return;
    }
    const std::lock_guard<std::mutex> lock (hostCallLock);
    selvane::runWithMessageThreadHeld (work);
}

juce::AudioProcessorEditor* SelvaneAudioProcessor::createEditor()
{
    return new selvane::ui::Editor (*this);
}

bool SelvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

int SelvaneAudioProcessor::getParameterIndex (const juce::String& parameterId) const
{
    for (size_t i = 0; i < parameterList.size(); ++i)
        if (parameterList[i] != nullptr && parameterList[i]->getParameterID() == parameterId)
            return static_cast<int> (i);
    return -1;
}

float SelvaneAudioProcessor::getPerformMacroValue (int index) const noexcept
{
    return (index >= 0 && index < 4) ? macroValues[(size_t) index].load (std::memory_order_relaxed) : 0.0f;
}

//==============================================================================
void SelvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 44100.0;
    const int block = juce::jmax (1, maximumBlockSize);
    currentSampleRate.store (rate, std::memory_order_relaxed);

    engine.prepare (rate, block);
    engine.reset();
    setLatencySamples (engine.getLatencySamples());
    blockParameterWatch.invalidate();

    noteStack.clear();
    sequencer.setSampleRate (juce::jmax (rate, 1.0));
    sequencer.resetRunState();
    heldPosition = {};
}

void SelvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi, false);
}

void SelvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi, true);
}

void SelvaneAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    // The load is taken from one block in every kLoadStride samples: a host's small blocks would
    // each pay for two clock reads that the footer (a few times a second) never sees apart.
    loadSamplesSince += juce::jmax (0, numSamples);
    const bool measureLoad = loadSamplesSince >= kLoadStride;
    // Nanoseconds: JUCE's high-resolution ticks are microseconds here, and a short idle block can
    // take less than one, which would read as no load at all.
    const auto startTicks = measureLoad ? steadyNanoseconds() : 0;

    buffer.clear();

    // Flags are looked at before they are taken: a locked exchange each block costs more than
    // a load at a small block size.
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acq_rel))
        resetPlayState();
    settleMidiProgramEdits();
    engine.beginBlock();
    // Only this thread counts: a plain store, not a locked add.
    blocksBegun.store (blocksBegun.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    // Values a host's program change put in place reach the host here, on its own thread, as
    // they are now: after any edit it sent with this block.
    announcePendingValues();
    if (controllersGoWithBlocks.load (std::memory_order_relaxed))
        deliverControllerMoves();

    drainUiEvents();
    const bool parametersMoved = blockParameterWatch.changed();
    takeMacroValues (parametersMoved);
    readTransport (parametersMoved, numSamples);
    if (parametersMoved)
        readSequencerParameters();

    // A key that played the voice directly would never be released once the sequencer takes over.
    const bool driving = isSequencerDriving();
    if (driving && ! sequencerWasDriving && engine.getSoundingNote() >= 0)
        engine.noteOff();
    sequencerWasDriving = driving;

    const int eventCount = juce::jlimit (0, selvane::PatternSequencer::kMaxEvents,
                                         sequencer.process (numSamples, noteStack.data(), noteStack.size(), sequencerEvents.data()));

    renderWithEvents (buffer, midi, sequencerEvents.data(), eventCount);
    // In real time an open editor's scope visits the tap 30 times a second, so the tap stores
    // only while visited (with no editor, nothing); a render faster than real time could outrun
    // the visits, and everything is stored.
    engine.getScopeTap().setStoreUnread (isNonRealtime());
    engine.processOutput (buffer, currentSampleRate.load (std::memory_order_relaxed));
    if (bypassed || bypassGain != 1.0f) // playing at full gain there is nothing to do
        applyBypassRamp (buffer, bypassed);
    if (measureLoad)
    {
        updateCpuLoad (startTicks, numSamples, loadSamplesSince);
        loadSamplesSince = 0;
    }
    blockStartSample += juce::jmax (0, numSamples);
    // The instrument makes no MIDI: what came in does not go back out (the LV2 client passes the
    // host whatever the buffer holds, at the times it came with).
    midi.clear();
}

void SelvaneAudioProcessor::applyBypassRamp (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const float target = bypassed ? 0.0f : 1.0f;
    if (bypassGain == target)
    {
        if (bypassed)
            buffer.clear();
        return;
    }
    const double rate = currentSampleRate.load (std::memory_order_relaxed);
    const float step = static_cast<float> (1.0 / juce::jmax (1.0, (rate > 0.0 ? rate : 44100.0) * kBypassRampSeconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        bypassGain = bypassed ? juce::jmax (0.0f, bypassGain - step) : juce::jmin (1.0f, bypassGain + step);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.getWritePointer (ch)[i] *= bypassGain;
    }
}

float SelvaneAudioProcessor::macroValueOfParameter (size_t index) const noexcept
{
    // The raw value is the one a state restores exactly; the normalised form of the same
    // value can differ in its last bit between a host-set and a restored parameter.
    float v = 0.0f;
    if (macroValueRaw[index] != nullptr)
        v = macroValueRaw[index]->load (std::memory_order_relaxed);
    else if (macroValueParameter[index] != nullptr)
        v = macroValueParameter[index]->getValue();
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

void SelvaneAudioProcessor::takeMacroValues (bool parametersMoved) noexcept
{
    // Whoever raises a macro's flag raises the change count after it.
    if (! parametersMoved)
        return;
    for (size_t i = 0; i < 4; ++i)
    {
        if (macroValueRaw[i] == nullptr && macroValueParameter[i] == nullptr)
            continue;
        const bool forced = macroChanged[i].exchange (false, std::memory_order_acq_rel);
        const float v = macroValueOfParameter (i);
        // Taken exactly: a threshold would make the sound depend on the path the value took.
        if (forced || v != macroValues[i].load (std::memory_order_relaxed))
            macroValues[i].store (v, std::memory_order_relaxed);
    }
}

void SelvaneAudioProcessor::readTransport (bool parametersMoved, int numSamples) noexcept
{
    if (parametersMoved)
    {
        parameterTempo = 120.0;
        if (lfoSyncBpm != nullptr)
        {
            const float raw = lfoSyncBpm->load (std::memory_order_relaxed);
            parameterTempo = std::isfinite (raw) ? juce::jlimit (40.0, 240.0, (double) raw) : 120.0;
        }
    }
    double tempo = parameterTempo;
    double ppq = -1.0;
    bool playing = false;

    auto& held = heldPosition;
    const auto* head = getPlayHead();
    if (const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>())
    {
        // A host tempo that is not a usable number is ignored in favour of the parameter.
        const auto bpm = position->getBpm();
        const bool usableBpm = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0;
        if (usableBpm)
            tempo = *bpm;
        if (const auto p = position->getPpqPosition(); p.hasValue() && std::isfinite (*p))
            ppq = *p;
        playing = position->getIsPlaying();
        held = { true, usableBpm ? *bpm : 0.0, ppq, playing, 0.0 };
    }
    else if (held.known && wrapperType == wrapperType_LV2)
    {
        const double rate = currentSampleRate.load (std::memory_order_relaxed);
        if (held.bpm > 0.0)
            tempo = held.bpm;
        playing = held.playing;
        ppq = held.ppq;
        if (playing && ppq >= 0.0 && rate > 0.0)
            ppq += held.samplesSince * tempo / (60.0 * rate);
    }
    held.samplesSince += (double) juce::jmax (0, numSamples);

    hostTempo.store (tempo, std::memory_order_relaxed);
    engine.setBpm (static_cast<float> (tempo));
    sequencer.setTransport (juce::jmax (tempo, 20.0), ppq, playing);
}

void SelvaneAudioProcessor::renderWithEvents (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                              const selvane::SequencerEvent* events, int eventCount) noexcept
{
    const int numSamples = buffer.getNumSamples();
    int rendered = 0;
    int next = 0;

    for (const auto metadata : midi)
    {
        const int position = juce::jlimit (0, numSamples, metadata.samplePosition);
        flushSequencerEventsUpTo (buffer, position, rendered, events, eventCount, next);
        if (position > rendered)
        {
            engine.render (buffer, rendered, position - rendered);
            rendered = position;
        }
        // Only whole channel messages reach the handler. System exclusive and other long
        // messages carry nothing for the voice, and skipping them keeps the audio thread
        // from building a heap-backed message; a truncated message is not read past its end.
        if (isCompleteChannelMessage (metadata.data, metadata.numBytes))
            handleMidiMessage (juce::MidiMessage (metadata.data, metadata.numBytes, (double) position));
    }

    flushSequencerEventsUpTo (buffer, numSamples, rendered, events, eventCount, next);
    if (numSamples > rendered)
        engine.render (buffer, rendered, numSamples - rendered);
}

void SelvaneAudioProcessor::flushSequencerEventsUpTo (juce::AudioBuffer<float>& buffer, int position, int& rendered,
                                                      const selvane::SequencerEvent* events, int eventCount, int& next) noexcept
{
    const int numSamples = buffer.getNumSamples();
    while (next < eventCount)
    {
        const auto& e = events[next];
        const int offset = juce::jlimit (0, numSamples, e.offset);
        if (offset > position)
            break;
        if (offset > rendered)
        {
            engine.render (buffer, rendered, offset - rendered);
            rendered = offset;
        }
        if (e.isNoteOff)
            engine.noteOff();
        else
            engine.noteOn (juce::jlimit (0, 127, e.note), juce::jlimit (0.05f, 1.0f, e.velocity), false);
        ++next;
    }
}

void SelvaneAudioProcessor::updateCpuLoad (juce::int64 startTicks, int numSamples, int coveredSamples) noexcept
{
    const double sampleRate = currentSampleRate.load (std::memory_order_relaxed);
    if (sampleRate <= 0.0 || numSamples <= 0)
        return;
    const double elapsed = static_cast<double> (steadyNanoseconds() - startTicks) * 1.0e-9;
    const double blockSeconds = numSamples / sampleRate;
    if (blockSeconds <= 0.0)
        return;
    const double load = elapsed / blockSeconds * 100.0;
    // The smoothing follows the time the measured block stands for.
    const double k = juce::jlimit (0.005, 0.5, juce::jmax (numSamples, coveredSamples) / sampleRate);
    const float current = cpuLoad.load (std::memory_order_relaxed);
    cpuLoad.store (static_cast<float> (current + (load - current) * k), std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SelvaneAudioProcessor();
}
