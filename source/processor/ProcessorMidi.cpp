// Host MIDI into the note stack and engine; MIDI learn and its host notifications.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int kModWheelController = 1;
constexpr int kFirstFineController = 32;
constexpr int kPairedControllers = 32;
// A 7-bit wheel's steps glide over the time between them, within these bounds.
constexpr double kShortestWheelGlide = 0.005;
constexpr double kLongestWheelGlide = 0.1;
constexpr int kPerformModeSlot = 2; // position of performMode among the sequencer's parameters
} // namespace

void SelvaneAudioProcessor::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    // The channel is not looked at: every channel plays the one voice.
    if (message.isNoteOn (false))
    {
        noteStackNoteOn (message.getNoteNumber(), message.getVelocity() / 127.0f);
    }
    else if (message.isNoteOff (true))
    {
        noteStackNoteOff (message.getNoteNumber());
    }
    else if (message.isController()
             && (message.getControllerNumber() == 123 || message.getControllerNumber() == 120))
    {
        resetPlayState();
    }
    else if (message.isPitchWheel())
    {
        engine.setPitchBend (message.getPitchWheelValue());
    }
    else if (message.isController())
    {
        const int controller = message.getControllerNumber();
        const int value = message.getControllerValue();
        // Controllers 0..31 pair with 32..63: a fine value refines the coarse one before it into
        // 14 bits (scaled so that a coarse value alone means what it always did). A fine value
        // with no coarse one before it changes nothing; a coarse one alone is used as it is.
        if (controller < kPairedControllers)
            controllerCoarse[(size_t) controller] = value;
        else if (controller < kFirstFineController + kPairedControllers)
        {
            const int coarse = controllerCoarse[(size_t) (controller - kFirstFineController)];
            if (coarse >= 0)
                applyControllerValue (controller - kFirstFineController,
                                      juce::jmin (1.0f, static_cast<float> (coarse * 128 + value) / (127.0f * 128.0f)), false);
        }
        const auto at = blockStartSample + static_cast<juce::int64> (message.getTimeStamp());
        if (controller == kModWheelController)
        {
            // 7 bits step 1/127 at a time: each step glides over the time since the one before.
            const double rate = juce::jmax (1.0, currentSampleRate.load (std::memory_order_relaxed));
            modWheelGlideSeconds = static_cast<float> (
                juce::jlimit (kShortestWheelGlide, kLongestWheelGlide, static_cast<double> (at - lastModWheelSample) / rate));
            lastModWheelSample = at;
        }
        applyControllerValue (controller, juce::jlimit (0.0f, 1.0f, value / 127.0f), true);
    }
    else if (message.isChannelPressure())
    {
        engine.setPressure (message.getChannelPressureValue() / 127.0f);
    }
    else if (message.isProgramChange() && takesMidiPrograms())
    {
        requestMidiProgram (message.getProgramChangeNumber());
    }
}

void SelvaneAudioProcessor::EditMarks::prepare (size_t parameters)
{
    size = parameters;
    counts = std::make_unique<std::atomic<juce::uint32>[]> (parameters);
    values = std::make_unique<std::atomic<float>[]> (parameters);
    for (size_t i = 0; i < parameters; ++i)
    {
        counts[i].store (0);
        values[i].store (0.0f);
    }
}

void SelvaneAudioProcessor::EditMarks::parameterValueChanged (int index, float newValue)
{
    // Any thread, the audio thread too: two stores.
    if (index < 0 || (size_t) index >= size || std::this_thread::get_id() == ownWriter.load (std::memory_order_acquire))
        return;
    values[(size_t) index].store (newValue, std::memory_order_relaxed);
    counts[(size_t) index].fetch_add (1, std::memory_order_release);
}

void SelvaneAudioProcessor::requestMidiProgram (int program) noexcept
{
    // The host applied this block's own edits before the block: they count as before the change.
    for (size_t i = 0; i < parameterList.size(); ++i)
        editsAtMidiProgram[i].store (editMarks.count (i), std::memory_order_relaxed);
    replacementsAtMidiProgram.store (stateReplacements.load (std::memory_order_relaxed), std::memory_order_relaxed);
    requestedMidiProgram.store (program, std::memory_order_release);
}

void SelvaneAudioProcessor::applyRequestedMidiProgram()
{
    if (requestedMidiProgram.load (std::memory_order_relaxed) < 0)
        return;
    const int program = requestedMidiProgram.exchange (-1, std::memory_order_acq_rel);
    // A number past the list changes nothing, as the program entry refuses it.
    if (program < 0 || program >= getNumPrograms())
        return;
    if (stateReplacements.load (std::memory_order_relaxed) != replacementsAtMidiProgram.load (std::memory_order_relaxed))
        return;
    const EditMarks::OwnWrites programWrites (editMarks);
    setCurrentProgram (program);
    // Every edit made since the request is kept over the program, whenever it landed: before the
    // program was in place (it overwrote it) or while it was put in place. One landing while
    // they are put back is settled by the next audio block.
    putBackEditsSinceMidiProgram();
    replacementsWithMidiProgram.store (stateReplacements.load (std::memory_order_relaxed), std::memory_order_relaxed);
    midiProgramToSettle.store (true, std::memory_order_release);
}

void SelvaneAudioProcessor::settleMidiProgramEdits() noexcept
{
    if (! midiProgramToSettle.load (std::memory_order_relaxed) || ! midiProgramToSettle.exchange (false, std::memory_order_acq_rel))
        return;
    // A restore since the program went in is the host's newer word.
    if (stateReplacements.load (std::memory_order_relaxed) == replacementsWithMidiProgram.load (std::memory_order_relaxed))
        putBackEditsSinceMidiProgram();
}

void SelvaneAudioProcessor::putBackEditsSinceMidiProgram() noexcept
{
    bool anyPutBack = false;
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        auto* parameter = parameterList[i];
        if (parameter == nullptr || rawValues[i] == nullptr
            || editMarks.count (i) == editsAtMidiProgram[i].load (std::memory_order_relaxed))
            continue;
        const float value = juce::jlimit (0.0f, 1.0f, editMarks.value (i));
        if (std::isfinite (value) && rawValues[i]->load (std::memory_order_relaxed) != parameter->convertFrom0to1 (value))
        {
            parameter->setValueNotifyingHost (value);
            anyPutBack = true;
        }
    }
    if (anyPutBack)
        engine.noteParameterValuesWritten();
}

void SelvaneAudioProcessor::applyControllerValue (int controller, float x, bool coarse) noexcept
{
    // A fine half is never learned on its own behalf here: it speaks for its coarse controller.
    const int parameters = static_cast<int> (parameterList.size());
    const int index = coarse ? midiLearn.learnAndLookUp (controller, parameters) : midiLearn.lookUp (controller, parameters);
    if (index >= 0)
    {
        auto* parameter = parameterList[(size_t) index];
        auto* raw = rawValues[(size_t) index];
        if (parameter != nullptr && raw != nullptr)
        {
            // The engine hears the move from this sample on; the host hears it from the timer.
            const float value = parameter->convertFrom0to1 (x);
            raw->store (value, std::memory_order_relaxed);
            engine.noteParameterValuesWritten();
            if (pendingValues != nullptr && pendingFlags != nullptr && index < pendingCount)
            {
                pendingValues[(size_t) index].store (parameter->convertTo0to1 (value), std::memory_order_relaxed);
                pendingFlags[(size_t) index].store (true, std::memory_order_release);
            }
        }
    }
    // 14 bits need no glide beyond the usual smoothing.
    if (controller == kModWheelController)
        engine.setModWheel (x, coarse ? modWheelGlideSeconds : static_cast<float> (selvane::dsp::Voice::kSmoothingSeconds));
}

//==============================================================================
bool SelvaneAudioProcessor::isSequencerDriving() const noexcept
{
    if (sequencer.isPreviewing())
        return true;
    if (auto* mode = sequencerParameters[kPerformModeSlot])
    {
        const float v = mode->load (std::memory_order_relaxed);
        return std::isfinite (v) && static_cast<int> (v) != 0;
    }
    return false;
}

void SelvaneAudioProcessor::noteStackNoteOn (int note, float velocity) noexcept
{
    const bool legato = legatoRaw != nullptr && legatoRaw->load (std::memory_order_relaxed) > 0.5f;
    applyNoteAction (noteStack.press (note, velocity, legato, isSequencerDriving()));
}

void SelvaneAudioProcessor::noteStackNoteOff (int note) noexcept
{
    applyNoteAction (noteStack.release (note, isSequencerDriving(), engine.getSoundingNote()));
}

void SelvaneAudioProcessor::removeFromNoteStack (int note) noexcept
{
    noteStack.remove (note);
}

void SelvaneAudioProcessor::applyNoteAction (const selvane::NoteAction& action) noexcept
{
    using Kind = selvane::NoteAction::Kind;
    if (action.kind == Kind::NoteOn)
        engine.noteOn (juce::jlimit (0, 127, action.note), juce::jlimit (0.0f, 1.0f, action.velocity), action.legato);
    else if (action.kind == Kind::NoteOff)
        engine.noteOff();
}

void SelvaneAudioProcessor::resetPlayState() noexcept
{
    noteStack.clear();
    noteStack.latch.store (false, std::memory_order_release);
    latchReleaseRequested.store (false, std::memory_order_relaxed);
    sequencer.setPreviewing (false);
    sequencer.resetRunState();
    engine.reset();
    blockParameterWatch.invalidate(); // the block reads the sequencer's and macros' cells again
}

//==============================================================================
void SelvaneAudioProcessor::armMidiLearn (const juce::String& parameterId)
{
    midiLearn.armedParameter.store (getParameterIndex (parameterId), std::memory_order_release);
    followControllerDelivery();
}

void SelvaneAudioProcessor::followControllerDelivery() noexcept
{
    if (midiLearn.isInUse() && ! isTimerRunning())
        startTimerHz (30);
}

void SelvaneAudioProcessor::cancelMidiLearn() noexcept
{
    midiLearn.armedParameter.store (-1, std::memory_order_release);
}

bool SelvaneAudioProcessor::isMidiLearnArmed (const juce::String& parameterId) const
{
    const int index = getParameterIndex (parameterId);
    return index >= 0 && index == midiLearn.armedParameter.load (std::memory_order_acquire);
}

void SelvaneAudioProcessor::timerCallback()
{
    applyRequestedMidiProgram();
    if (pendingValues == nullptr || pendingFlags == nullptr)
        return;

    // Several moves of one controller between two ticks send only the newest value.
    for (int i = 0; i < pendingCount; ++i)
    {
        if (! pendingFlags[(size_t) i].exchange (false, std::memory_order_acquire))
            continue;
        if (auto* parameter = parameterList[(size_t) i])
        {
            const float v = pendingValues[(size_t) i].load (std::memory_order_relaxed);
            parameter->setValueNotifyingHost (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : parameter->getValue());
            // The raw value moved first, so the parameter tree may see no change to report:
            // a learned controller is an edit like any other.
            if (! suppressDirty.load (std::memory_order_relaxed))
                presetDirty.store (true, std::memory_order_relaxed);
        }
    }
    // A move is only ever pending for a learned controller, which keeps the map in use. Looked
    // at again once stopped: a restore on a host's thread may have learned controllers between
    // the first look and the stop, and then saw the timer still running and left it.
    if (! midiLearn.isInUse() && ! takesMidiPrograms())
    {
        stopTimer();
        if (midiLearn.isInUse())
            startTimerHz (30);
    }
}
