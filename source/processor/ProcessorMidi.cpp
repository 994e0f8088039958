// Host MIDI into the note stack and engine; MIDI learn and its host notifications.
#include "processor/PluginProcessor.h"

void SelvaneAudioProcessor::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    if (message.isNoteOn())
        engine.noteOn (juce::jlimit (0, 127, message.getNoteNumber()),
                       juce::jlimit (0.05f, 1.0f, message.getFloatVelocity()), false);
    else if (message.isNoteOff())
    {
        if (message.getNoteNumber() == engine.getSoundingNote())
            engine.noteOff();
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
        resetPlayState();
    else if (message.isPitchWheel())
        engine.setPitchBend (message.getPitchWheelValue());
    else if (message.isControllerOfType (1))
        engine.setModWheel (message.getControllerValue() / 127.0f);
    else if (message.isChannelPressure())
        engine.setPressure (message.getChannelPressureValue() / 127.0f);
}

void SelvaneAudioProcessor::resetPlayState() noexcept
{
    noteStack.clearHeld();
    engine.noteOff();
    engine.reset();
    sequencer.resetRunState();
}

void SelvaneAudioProcessor::timerCallback() {}
