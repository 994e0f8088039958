// Editor events, perform macros and the sequencer's parameters.
#include "processor/PluginProcessor.h"

void SelvaneAudioProcessor::drainUiEvents() noexcept
{
    UiEvent e;
    while (uiEvents.pop (e))
    {
        switch (e.type)
        {
            case UiEvent::Type::NoteOn:
            case UiEvent::Type::AuditionNoteOn:
                engine.noteOn (juce::jlimit (0, 127, e.note), juce::jlimit (0.05f, 1.0f, e.value), false);
                break;
            case UiEvent::Type::NoteOff:
            case UiEvent::Type::AuditionNoteOff:
                if (e.note == engine.getSoundingNote())
                    engine.noteOff();
                break;
            case UiEvent::Type::PitchBend: engine.setPitchBend ((int) e.value); break;
            case UiEvent::Type::ModWheel: engine.setModWheel (e.value); break;
            case UiEvent::Type::Pressure: engine.setPressure (e.value); break;
            case UiEvent::Type::AllNotesOff: resetPlayState(); break;
        }
    }
}

void SelvaneAudioProcessor::readSequencerParameters() noexcept {}
