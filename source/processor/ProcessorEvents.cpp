// What the editor plays: the event ring's writers on the message thread and its drain on the audio thread.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float kAuditionMinVelocity = 0.05f;
// A velocity that arrives as no number at all plays at the pattern's default velocity.
constexpr float kFallbackVelocity = 0.72f;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// Bend -1..1 to the wheel's 14 bits: -1 gives 1, 0 gives 8192, 1 gives 16383; halves go to even.
int bendToWheel (float bend) noexcept
{
    const double x = (double) juce::jlimit (-1.0f, 1.0f, finiteOr (bend, 0.0f)) * 8191.0 + 8192.0;
    double r = std::floor (x + 0.5);
    if (r - x == 0.5 && std::fmod (r, 2.0) != 0.0)
        r -= 1.0;
    return juce::jlimit (0, 16383, (int) r);
}
} // namespace

bool SelvaneAudioProcessor::pushUiEvent (UiEventType type, int note, float value) noexcept
{
    return uiEvents.push ({ type, juce::jlimit (0, 127, note), value });
}

bool SelvaneAudioProcessor::queueNoteOn (int note, float velocity) noexcept
{
    return pushUiEvent (UiEventType::NoteOn, note, juce::jlimit (0.0f, 1.0f, finiteOr (velocity, kFallbackVelocity)));
}

bool SelvaneAudioProcessor::queueNoteOff (int note) noexcept
{
    return pushUiEvent (UiEventType::NoteOff, note, 0.0f);
}

bool SelvaneAudioProcessor::queueAuditionNoteOn (int note, float velocity) noexcept
{
    return pushUiEvent (UiEventType::AuditionNoteOn, note,
                        juce::jlimit (kAuditionMinVelocity, 1.0f, finiteOr (velocity, kFallbackVelocity)));
}

bool SelvaneAudioProcessor::queueAuditionNoteOff (int note) noexcept
{
    return pushUiEvent (UiEventType::AuditionNoteOff, note, 0.0f);
}

bool SelvaneAudioProcessor::queuePitchBend (float bend) noexcept
{
    return pushUiEvent (UiEventType::PitchBend, 0, juce::jlimit (-1.0f, 1.0f, finiteOr (bend, 0.0f)));
}

bool SelvaneAudioProcessor::queueModWheel (float value) noexcept
{
    return pushUiEvent (UiEventType::ModWheel, 0, juce::jlimit (0.0f, 1.0f, finiteOr (value, 0.0f)));
}

bool SelvaneAudioProcessor::queuePressure (float value) noexcept
{
    return pushUiEvent (UiEventType::Pressure, 0, juce::jlimit (0.0f, 1.0f, finiteOr (value, 0.0f)));
}

bool SelvaneAudioProcessor::queueAllNotesOff() noexcept
{
    if (pushUiEvent (UiEventType::AllNotesOff, 0, 0.0f))
        return true;
    panicRequested.store (true, std::memory_order_release);
    return true;
}

void SelvaneAudioProcessor::setLatch (bool shouldLatch) noexcept
{
    const bool was = noteStack.latch.exchange (shouldLatch, std::memory_order_acq_rel);
    if (was && ! shouldLatch)
        latchReleaseRequested.store (true, std::memory_order_release);
}

int SelvaneAudioProcessor::readScopeSamples (float* destination, int count) noexcept
{
    if (destination == nullptr || count <= 0)
        return 0;
    return engine.getScopeTap().read (destination, count);
}

void SelvaneAudioProcessor::discardScopeSamples() noexcept { engine.getScopeTap().skip(); }

//==============================================================================
void SelvaneAudioProcessor::drainUiEvents() noexcept
{
    uiEvents.drain ([this] (const UiEvent& e) { applyUiEvent (e); });

    // After the ring, so notes the editor queued before the panic are silenced by it.
    if (panicRequested.load (std::memory_order_relaxed) && panicRequested.exchange (false, std::memory_order_acq_rel))
        resetPlayState();
    if (latchReleaseRequested.load (std::memory_order_relaxed) && latchReleaseRequested.exchange (false, std::memory_order_acq_rel))
        releaseLatchedNotes();
}

void SelvaneAudioProcessor::applyUiEvent (const UiEvent& e) noexcept
{
    const int note = juce::jlimit (0, 127, (int) e.note);
    switch (e.type)
    {
        case UiEventType::NoteOn:
            noteStackNoteOn (note, juce::jlimit (0.0f, 1.0f, finiteOr (e.value, kFallbackVelocity)));
            break;
        case UiEventType::NoteOff:
            noteStackNoteOff (note);
            break;
        case UiEventType::AuditionNoteOn:
            // Past the note stack: an audition neither drives the sequencer nor retriggers held keys.
            engine.noteOn (note, juce::jlimit (kAuditionMinVelocity, 1.0f, finiteOr (e.value, kFallbackVelocity)), false);
            break;
        case UiEventType::AuditionNoteOff:
            engine.noteOff();
            break;
        case UiEventType::PitchBend:
            engine.setPitchBend (bendToWheel (e.value));
            break;
        case UiEventType::ModWheel:
            engine.setModWheel (finiteOr (e.value, 0.0f));
            break;
        case UiEventType::Pressure:
            engine.setPressure (finiteOr (e.value, 0.0f));
            break;
        case UiEventType::AllNotesOff:
        default:
            resetPlayState();
            break;
    }
}

// Turning the latch off lets go of the keys it held. The voice is released into its
// envelopes rather than reset, so the sound ends without a click.
void SelvaneAudioProcessor::releaseLatchedNotes() noexcept
{
    if (noteStack.latch.load (std::memory_order_acquire))
        return; // latched again before this block: the keys stay held
    const bool hadNotes = noteStack.size() > 0;
    noteStack.clear();
    if (hadNotes && ! isSequencerDriving())
        engine.noteOff();
}
