/*
 * Turns held keys into timed note events within each audio block, either by stepping through a
 * written pattern transposed by the last held key or by arpeggiating the held keys. process picks
 * the mode (0 plays nothing, 1 the pattern, 2 the arpeggiator, with preview forcing 1). followHost
 * then lines the step clock up with the host's beat position, and the mode's step loop turns
 * sample offsets into events in the caller's array. Steps are kept in relaxed atomics and a write
 * counter, so they can be written from another thread while the audio thread reads them.
 * currentNote tracks the single sounding note, and each new note-on is preceded by the note-off of
 * the previous one.
 */
#include "processor/PatternSequencer.h"

#include <algorithm>
#include <limits>

namespace selvane
{
namespace
{
// Velocity a step gets when written with a non-finite velocity.
constexpr float kDefaultStepVelocity = 0.72f;
// Velocity of a pattern that plays on with no key held (latched release, preview).
constexpr float kKeylessVelocity = 0.85f;
// Accented steps multiply velocity by this before the final clamp to 1.
constexpr float kAccentGain = 1.5f;
// Floor for every emitted note-on velocity, so no note-on carries zero.
constexpr float kMinNoteVelocity = 0.05f;
// A host position this close to a step line (in samples) counts as on the line.
constexpr double kOnGridSamples = 0.5;
// A host position further than this share of a step from where the clock expected it is a jump.
constexpr double kJumpToleranceSteps = 0.5;

// Caps a sample count at half of the int maximum before truncating, leaving headroom for adding
// block offsets.
int truncatedSamples (double samples) noexcept
{
    return (int) std::min (samples, (double) std::numeric_limits<int>::max() / 2);
}
} // namespace

// Beats per step for a sync division index, e.g. index 2 gives half a beat; any unknown index
// falls back to one beat.
double syncDivisionBeats (int division) noexcept
{
    switch (division)
    {
        case 0: return 1.0;
        case 1: return 2.0 / 3.0;
        case 2: return 0.5;
        case 3: return 1.0 / 3.0;
        case 4: return 0.25;
        case 5: return 1.0 / 6.0;
        case 6: return 0.125;
        default: return 1.0;
    }
}

// Returns a twelve-bit pitch-class mask per scale index; out-of-range indices get 4095, whose
// twelve set bits leave every note unquantised.
int scaleMaskFor (int scaleIndex) noexcept
{
    static constexpr int masks[] { 4095, 2741, 1453, 2477, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257 };
    return (scaleIndex >= 0 && scaleIndex < (int) std::size (masks)) ? masks[scaleIndex] : 4095;
}

// Moves a note to the nearest allowed pitch class relative to keyRoot, trying below before above
// at each distance, so ties go down. Example: root 0, a mask with bits 0 and 2, note 61: pitch
// class 1 is out, and 60 is found first at distance 1.
int quantiseToScale (std::int64_t note, int keyRoot, int scaleMask) noexcept
{
    const auto clampNote = [] (std::int64_t n) { return (int) std::clamp<std::int64_t> (n, 0, 127); };
    if (scaleMask == 0 || scaleMask == 4095)
        return clampNote (note);
    // A negative note becomes 0 without being quantised.
    if (note < 0)
        return 0;

    const auto inScale = [scaleMask] (std::int64_t pitchClass) { return ((scaleMask >> (int) pitchClass) & 1) != 0; };
    // The double modulo keeps the pitch class in 0..11 for notes below keyRoot: note 2 with root 5
    // gives (-3 % 12 + 12) % 12 = 9.
    const auto pc = ((note - keyRoot) % 12 + 12) % 12;
    if (inScale (pc))
        return clampNote (note);

    for (int d = 1; d <= 6; ++d)
    {
        if (inScale ((pc - d + 12) % 12))
            return clampNote (note - d);
        if (inScale ((pc + d) % 12))
            return clampNote (note + d);
    }
    return clampNote (note);
}

//==============================================================================
// The caller's fixed array. A note-on is only written while a slot stays free behind it,
// so the note-off that ends a sounding note always finds room.
struct PatternSequencer::EventList
{
    SequencerEvent* events = nullptr;
    int capacity = 0;
    int count = 0;

    bool push (const SequencerEvent& e, int reserve) noexcept
    {
        // reserve slots must stay free after this event: note-ons pass 1, note-offs 0. With
        // capacity 4 and 3 events, a note-off still fits but a note-on is refused.
        if (count + reserve >= capacity)
            return false;
        events[count++] = e;
        return true;
    }
};

PatternSequencer::PatternSequencer()
{
    // Every step starts as a default PatternStep, stored through setStep's own limits.
    clearPattern();
}

PatternStep PatternSequencer::getStep (int index) const noexcept
{
    if (index < 0 || index >= kMaxSteps)
        return {};
    return { stepNotes[(size_t) index].load (std::memory_order_relaxed),
             stepFlags[(size_t) index].load (std::memory_order_relaxed),
             stepVelocities[(size_t) index].load (std::memory_order_relaxed) };
}

void PatternSequencer::setStep (int index, const PatternStep& step) noexcept
{
    if (index < 0 || index >= kMaxSteps)
        return;
    // The note is kept as written; it is only brought into 0..127 when it plays.
    stepNotes[(size_t) index].store (step.note, std::memory_order_relaxed);
    // Only the tie and accent bits are kept; any other flag bits are dropped.
    stepFlags[(size_t) index].store (step.flags & (PatternStep::kTie | PatternStep::kAccent), std::memory_order_relaxed);
    stepVelocities[(size_t) index].store (std::isfinite (step.velocity) ? juce::jlimit (0.0f, 1.0f, step.velocity)
                                                                        : kDefaultStepVelocity,
                                          std::memory_order_relaxed);
    // Release ordering means a thread that reads this counter with acquire also sees the step
    // values stored before it.
    writes.fetch_add (1, std::memory_order_release);
}

void PatternSequencer::clearPattern() noexcept
{
    for (int i = 0; i < kMaxSteps; ++i)
        setStep (i, {});
}

void PatternSequencer::setSampleRate (double newSampleRate) noexcept
{
    // The rate is always a finite value of at least 1.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 1.0) ? newSampleRate : 1.0;
}

void PatternSequencer::setTransport (double newBpm, double newPpq, bool isPlaying) noexcept
{
    // Tempo is floored at 20 bpm, and a non-finite tempo reads as 120; a negative or non-finite
    // position becomes -1, which followHost treats as unknown.
    bpm = std::isfinite (newBpm) ? std::max (newBpm, 20.0) : 120.0;
    ppq = (std::isfinite (newPpq) && newPpq >= 0.0) ? newPpq : -1.0;
    hostPlaying = isPlaying;
}

void PatternSequencer::setSettings (const SequencerSettings& s) noexcept
{
    const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
    // Each setting is clamped to the range the step loops expect; arpMode and holdReleaseMode pass
    // through as given, and the code reading them ignores or defaults other values.
    settings.performMode = juce::jlimit (0, 2, s.performMode);
    settings.patternSyncDiv = juce::jlimit (0, 6, s.patternSyncDiv);
    settings.arpRate = juce::jlimit (0, 6, s.arpRate);
    settings.arpMode = s.arpMode;
    settings.arpOctaves = juce::jlimit (1, 4, s.arpOctaves);
    settings.arpGate = juce::jlimit (0.05f, 1.0f, finiteOr (s.arpGate, 0.5f));
    settings.arpSwing = juce::jlimit (0.0f, 0.75f, finiteOr (s.arpSwing, 0.0f));
    settings.holdReleaseMode = s.holdReleaseMode;
    settings.seqRetrigger = s.seqRetrigger;
    settings.patternRoot = juce::jlimit (0, 127, s.patternRoot);
    // keyRoot wraps into 0..11 even when negative: -1 becomes 11.
    settings.keyRoot = ((s.keyRoot % 12) + 12) % 12;
    settings.scaleMask = s.scaleMask & 4095;
}

// Forgets the run, the clock and the arpeggio position, but emits no note-off, so callers end the
// sounding note first.
void PatternSequencer::resetRunState() noexcept
{
    running = false;
    stepIndex = -1;
    samplesToNext = 0.0;
    currentNote = -1;
    gateRemaining = -1;
    arpIndex = 0;
    arpDirection = 1;
    arpOctave = 0;
    arpSwingParity = 0;
    finishStepsLeft = 0;
    lastTopNote = -1;
    lastHeldCount = 0;
    playingStep.store (-1, std::memory_order_relaxed);
    publishedNote.store (-1, std::memory_order_relaxed);
}

//==============================================================================
int PatternSequencer::process (int numSamples, const NoteStackEntry* held, int heldCount, SequencerEvent* events) noexcept
{
    // Empty or negative blocks produce no events and change no state.
    if (numSamples < 1)
        return 0;

    // A null array gives capacity 0, so every push fails while the run still advances.
    EventList out { events, events != nullptr ? kMaxEvents : 0, 0 };
    // At most NoteStack::kCapacity entries are read; the last entry is the one runPattern
    // transposes by.
    const int h = held != nullptr ? juce::jlimit (0, NoteStack::kCapacity, heldCount) : 0;

    // The preview loop plays the written pattern whatever the playback mode, as the SEQ mode
    // would; the mode comes back when the loop stops.
    int mode = settings.performMode;
    if (isPreviewing())
        mode = 1;

    // A mode change ends the sounding note and starts the new mode from a clean run.
    if (mode != lastMode)
    {
        emitNoteOff (out, 0);
        resetRunState();
        lastMode = mode;
    }

    // Mode 0 plays nothing but still calls followHost, so hostWasPlaying and expectedPpq stay
    // current for when a mode resumes.
    if (mode == 0)
    {
        emitNoteOff (out, 0);
        playingStep.store (-1, std::memory_order_relaxed);
        publishedNote.store (-1, std::memory_order_relaxed);
        followHost (mode, numSamples);
        return out.count;
    }

    followHost (mode, numSamples);

    if (mode == 1)
        runPattern (numSamples, held, h, out);
    else
        runArpeggiator (numSamples, held, h, out);

    // publishedNote mirrors currentNote for other threads; it is -1 when silent.
    publishedNote.store (currentNote, std::memory_order_relaxed);
    return out.count;
}

void PatternSequencer::followHost (int mode, int numSamples) noexcept
{
    // Without a playing transport and a known position, expectedPpq becomes -1, which turns off
    // jump detection for the next block.
    const bool positionKnown = hostPlaying && ppq >= 0.0;
    const double beats = syncDivisionBeats (mode == 2 ? settings.arpRate : settings.patternSyncDiv);

    // The grid is taken when the transport starts, and again whenever the host jumps
    // (a loop back, a locate while playing), so the steps stay where the host's bars are.
    if (mode != 0 && positionKnown)
    {
        const bool started = ! hostWasPlaying;
        // Example: with one-beat steps, an expected 8.0 against a reported 8.7 is more than half a
        // step off, so the grid is taken again.
        const bool jumped = expectedPpq >= 0.0 && std::abs (ppq - expectedPpq) > kJumpToleranceSteps * beats;
        if (started || jumped)
            placeOnHostGrid (beats, mode == 2);
    }

    hostWasPlaying = hostPlaying;
    // Where the host should be at the next block if it plays straight on.
    expectedPpq = positionKnown ? ppq + (double) numSamples / samplesPerBeat() : -1.0;
}

void PatternSequencer::placeOnHostGrid (double beats, bool arpeggiator) noexcept
{
    // q counts grid steps since the host's zero; m is the current grid step and fraction how far
    // into it the position lies.
    const double stepSamples = samplesPerBeat() * beats;
    const double q = ppq / beats;
    const double m = std::floor (q);
    const double fraction = q - m;
    const double k = (double) std::max (getStepCount(), 1);

    double nextGridStep;
    if (fraction * stepSamples < kOnGridSamples)
    {
        // On a step line: that step starts now rather than being skipped.
        stepIndex = (int) std::fmod (m + k - 1.0, k);
        // With stepIndex set one behind and nothing to wait, the step loop advances at once onto
        // step m mod k: k = 16 and m = 17 give stepIndex 0, and step 1 plays.
        samplesToNext = 0.0;
        nextGridStep = m;
    }
    else
    {
        stepIndex = (int) std::fmod (m, k);
        // Off the line, step m counts as already under way, and the next one is due after the rest
        // of it: fraction 0.25 leaves three quarters of a step.
        samplesToNext = stepSamples * (1.0 - fraction);
        nextGridStep = m + 1.0;
    }

    // The parity of the next grid step decides whether the next arpeggio note is the delayed one,
    // matching the gap arithmetic in nextArpNote.
    arpSwingParity = (int) std::fmod (nextGridStep, 2.0);
    if (arpeggiator && arpSwingParity == 1 && settings.arpMode != 3)
        samplesToNext += stepSamples * settings.arpSwing * 0.5;
    playingStep.store (stepIndex, std::memory_order_relaxed);
}

//==============================================================================
void PatternSequencer::runPattern (int numSamples, const NoteStackEntry* held, int h, EventList& out) noexcept
{
    // The last held key sets the transpose and velocity; with no key held, the keyless velocity is
    // used.
    const int top = h > 0 ? held[h - 1].note : -1;
    const float topVelocity = h > 0 && std::isfinite (held[h - 1].velocity) ? juce::jlimit (0.0f, 1.0f, held[h - 1].velocity)
                                                                             : kKeylessVelocity;
    const bool wasRunning = running;
    const bool keysOrPreview = isPreviewing() || h > 0;

    // Keys or preview start or keep the run; with holdReleaseMode 2 a running pattern also carries
    // on after the keys are released.
    if (keysOrPreview || (settings.holdReleaseMode == 2 && running))
    {
        if (! running)
        {
            running = true;
            stepIndex = -1;
            samplesToNext = stepLength (settings.patternSyncDiv); // the first step sounds one step after the key
            finishStepsLeft = 0;
        }
        // Keys back during a finishing loop: the pattern plays on instead of stopping at the wrap.
        if (keysOrPreview)
            finishStepsLeft = 0;
    }
    else if (running)
    {
        // holdReleaseMode 1 lets the pattern finish: finishStepsLeft counts down at most one
        // pattern length, and the run ends sooner if it wraps to step 0.
        if (settings.holdReleaseMode == 1)
        {
            if (finishStepsLeft == 0)
                finishStepsLeft = std::max (getStepCount(), 1);
        }
        else
        {
            // In any other release mode the note is cut at the start of the block.
            emitNoteOff (out, 0);
            running = false;
        }
    }

    // Retrigger restarts the pattern at the block start when the top note changes without the held
    // count falling, so a release that uncovers an older key leaves the pattern running.
    if (settings.seqRetrigger && wasRunning && running && top >= 0 && top != lastTopNote && h >= lastHeldCount)
    {
        emitNoteOff (out, 0);
        stepIndex = -1;
        samplesToNext = 0.0;
        finishStepsLeft = 0;
        playingStep.store (-1, std::memory_order_relaxed);
    }

    // Steps play relative to patternRoot: with patternRoot 60 and key 64 held, every step sounds
    // four semitones up.
    if (running)
        nextPatternNote (numSamples, top >= 0 ? top - settings.patternRoot : 0, top >= 0 ? topVelocity : kKeylessVelocity, out);

    lastHeldCount = h;
    lastTopNote = top;
}

void PatternSequencer::nextPatternNote (int numSamples, int transpose, float keyVelocity, EventList& out) noexcept
{
    const double length = stepLength (settings.patternSyncDiv);
    // The negated test also rejects NaN; a step under one sample would fire many steps per sample.
    if (! (length >= 1.0))
        return;

    int pos = 0;
    for (;;)
    {
        const int remaining = numSamples - pos;
        // Nothing more is due in this block, and the remainder carries into the next one.
        if (samplesToNext >= remaining)
        {
            samplesToNext -= remaining;
            return;
        }

        // Events land on whole samples, while the fraction stays in samplesToNext; adding length
        // to that leftover keeps step lengths that are not whole numbers from drifting.
        const int t = (int) samplesToNext;
        pos += t;
        samplesToNext -= t;

        const int previous = stepIndex;
        // The step count is read at each advance, so a shorter pattern takes effect at once; the
        // max keeps a zero count from dividing by zero.
        stepIndex = (stepIndex + 1) % std::max (getStepCount(), 1);
        playingStep.store (stepIndex, std::memory_order_relaxed);

        if (finishStepsLeft > 0)
        {
            --finishStepsLeft;
            if (finishStepsLeft == 0 || (stepIndex == 0 && previous != -1))
            {
                emitNoteOff (out, pos);
                running = false;
                finishStepsLeft = 0;
                return;
            }
        }

        const auto step = getStep (stepIndex);
        // A negative note is a rest: it silences the sounding note.
        if (step.note < 0)
        {
            emitNoteOff (out, pos);
        }
        else
        {
            const int note = quantiseToScale ((std::int64_t) step.note + transpose, settings.keyRoot, settings.scaleMask);
            const float gain = (step.flags & PatternStep::kAccent) != 0 ? kAccentGain : 1.0f;
            // Example: an accented step of 0.8 under a key velocity of 0.9 gives 1.5 × 0.8 × 0.9 =
            // 1.08, clamped to 1.
            const float velocity = juce::jlimit (kMinNoteVelocity, 1.0f, gain * step.velocity * keyVelocity);
            // A tie holds the sounding note only when the new step quantises to the same pitch;
            // otherwise the step retriggers.
            const bool tiedOn = (step.flags & PatternStep::kTie) != 0 && currentNote == note;
            if (! tiedOn)
            {
                emitNoteOff (out, pos);
                emitNoteOn (out, pos, note, velocity);
            }
        }

        samplesToNext += length;
    }
}

//==============================================================================
void PatternSequencer::runArpeggiator (int numSamples, const NoteStackEntry* held, int h, EventList& out) noexcept
{
    // The arpeggiator runs only while keys are held; releasing them all ends the note at the block
    // start.
    if (h > 0)
    {
        if (! running)
        {
            running = true;
            stepIndex = -1;
            samplesToNext = 0.0; // the first note sounds at once
            arpIndex = 0;
            arpDirection = 1;
            arpOctave = 0;
            arpSwingParity = 0;
        }
        nextArpNote (numSamples, held, h, out);
    }
    else if (running)
    {
        emitNoteOff (out, 0);
        running = false;
    }
}

void PatternSequencer::nextArpNote (int numSamples, const NoteStackEntry* held, int h, EventList& out) noexcept
{
    // The oldest sixteen keys; up, down and up-down play them by pitch, the others as pressed.
    std::array<NoteStackEntry, kMaxArpNotes> notes;
    const int c = std::min (h, kMaxArpNotes);
    std::copy (held, held + c, notes.begin());
    if (settings.arpMode >= 0 && settings.arpMode <= 2)
    {
        // Insertion sort: stable, in place, and no scratch buffer on the audio thread.
        for (int i = 1; i < c; ++i)
            for (int j = i; j > 0 && notes[(size_t) j].note < notes[(size_t) j - 1].note; --j)
                std::swap (notes[(size_t) j], notes[(size_t) j - 1]);
    }

    const double length = stepLength (settings.arpRate);
    const bool stepsRun = length >= 1.0;
    // The gate is a share of the step, at least one sample: gate 0.5 of a 12000-sample step closes
    // after 6000 samples.
    const int gateLength = std::max (1, truncatedSamples (settings.arpGate * length));
    // Random mode (3) never swings.
    const bool swings = settings.arpMode != 3 && settings.arpSwing > 0.0f;

    int pos = 0;
    for (;;)
    {
        const int remaining = numSamples - pos;
        // When steps do not run, the loop only closes the gate and carries time over.
        const bool stepDue = stepsRun && samplesToNext < remaining;
        // stepAt is the offset from pos of the next step, or the block's end when none is due.
        const int stepAt = stepDue ? (int) samplesToNext : remaining;

        // With no sounding note there is no gate to close.
        if (currentNote < 0)
            gateRemaining = -1;

        // The gate closes at its own sample, whatever the block size, before a step at the same time.
        if (gateRemaining >= 0 && gateRemaining < remaining && gateRemaining <= stepAt)
        {
            pos += gateRemaining;
            // Both countdowns are measured from pos, so each shrinks by the samples skipped.
            if (stepsRun)
                samplesToNext -= gateRemaining;
            gateRemaining = -1;
            emitNoteOff (out, pos);
            continue;
        }

        if (! stepDue)
        {
            // The block ends with no step due, and both countdowns carry the remaining samples
            // over.
            if (stepsRun)
                samplesToNext -= remaining;
            if (gateRemaining >= 0)
                gateRemaining -= remaining;
            return;
        }

        pos += stepAt;
        samplesToNext -= stepAt;
        if (gateRemaining >= 0)
            gateRemaining -= stepAt;

        // arpOctaves may have shrunk since the last step, so the octave is wrapped back into
        // range.
        if (arpOctave >= settings.arpOctaves)
            arpOctave = 0;
        // A pass plays in the octave it started in; choosing the note moves on to the next one.
        const int octave = arpOctave;
        // The clamp guards against fewer held keys than at the last step: in up-down, arpIndex 5
        // with three keys plays index 2.
        const auto& entry = notes[(size_t) juce::jlimit (0, c - 1, chooseArpIndex (c))];
        // Each octave adds 12 semitones before quantising.
        const int note = quantiseToScale ((std::int64_t) entry.note + 12 * octave, settings.keyRoot, settings.scaleMask);
        const float velocity = std::isfinite (entry.velocity) ? juce::jlimit (kMinNoteVelocity, 1.0f, entry.velocity) : kMinNoteVelocity;

        emitNoteOff (out, pos);
        emitNoteOn (out, pos, note, velocity);
        // The gate is started only when the note-on fitted in the array.
        gateRemaining = currentNote >= 0 ? gateLength : -1;

        // Swing delays every second grid step and shortens the gap after it, so each pair
        // of steps still takes two steps and the arpeggio stays on the host's grid.
        double gap = length;
        // Example: swing 0.5 makes the gaps 1.25 and 0.75 steps in turn.
        if (swings)
            gap *= arpSwingParity == 0 ? 1.0 + settings.arpSwing * 0.5 : 1.0 - settings.arpSwing * 0.5;
        // The parity flips every step; placeOnHostGrid resets it when the clock is realigned.
        arpSwingParity ^= 1;
        samplesToNext += gap;
    }
}

// Returns the position to play in the sorted or pressed list, and advances arpIndex, arpDirection
// and arpOctave for the next call.
int PatternSequencer::chooseArpIndex (int c) noexcept
{
    const int octaves = settings.arpOctaves;
    const auto nextOctave = [this, octaves] { arpOctave = (arpOctave + 1) % octaves; };

    switch (settings.arpMode)
    {
        case 0:
        case 1:
        case 4:
        {
            // Up, down and as-pressed share one counter, with down reading it from the top; the
            // octave moves on after each full pass.
            const int position = arpIndex % c;
            if (++arpIndex >= c)
            {
                arpIndex = 0;
                nextOctave();
            }
            return settings.arpMode == 1 ? c - 1 - position : position;
        }
        case 2:
        {
            // Up-down bounces without repeating its ends, so three keys play 0, 1, 2, 1, 0, 1, 2;
            // the octave moves on only at the top.
            const int i = arpIndex;
            arpIndex += arpDirection;
            if (arpIndex >= c)
            {
                arpDirection = -1;
                arpIndex = std::max (c - 2, 0);
                nextOctave();
            }
            else if (arpIndex < 0)
            {
                arpDirection = 1;
                arpIndex = std::min (c - 1, 1);
            }
            return i;
        }
        case 3:
        {
            // A random key is picked, and with a chance of 1 in c the octave also jumps to a
            // random one.
            const int i = random.nextInt (c);
            if (random.nextInt (c * octaves) < octaves)
                arpOctave = random.nextInt (octaves);
            return i;
        }
        // Unknown modes play the first note.
        default:
            return 0;
    }
}

//==============================================================================
void PatternSequencer::emitNoteOff (EventList& out, int offset) noexcept
{
    if (currentNote < 0)
        return;
    // A note-off needs no reserved slot; currentNote is cleared whether or not it fitted.
    out.push ({ true, offset, currentNote, 0.0f }, 0);
    currentNote = -1;
}

void PatternSequencer::emitNoteOn (EventList& out, int offset, int note, float velocity) noexcept
{
    // A note that cannot be ended in this block is not started.
    if (out.push ({ false, offset, note, velocity }, 1))
        currentNote = note;
}
} // namespace selvane
