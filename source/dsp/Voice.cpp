/*
 * Runs one note at a time through four oscillator units (hard-synced in pairs), two channels with
 * their sub oscillators, four envelopes, an LFO, drift and random walkers and banks of smoothers.
 * The core runs at twice the host rate and is brought back down through the decimator. prepare()
 * sets the rates, sizes the buffers, binds the parameter cells, matrix and LFO range, snaps every
 * smoother to its target and ends with reset(), so it must come before any note. noteOn() and
 * noteOff() first split the running envelope tick and drop the rest state, then change the note
 * state. Parameters reach the sound as smoother targets, as discrete switches and as envelope
 * settings; the envelope settings are skipped when their inputs match the last ones bit for bit.
 */
#include "dsp/Voice.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvane::dsp
{
namespace
{
// Fixed seeds: every run after a prepare or reset draws the same random values.
constexpr juce::int64 kDriftSeed = 0x5A0D1234;
constexpr juce::int64 kNoteRandomSeed = 0x51A7E11;
constexpr juce::int64 kSmoothRandomSeed = 0x5A771CE;
constexpr juce::int64 kLfoSeed = 0x10F010F;

constexpr double kDriftHoldSeconds = 0.22, kDriftGlideSeconds = 0.035;
constexpr double kSmoothRandomHoldSeconds = 0.125, kSmoothRandomGlideSeconds = 0.05;
// Caps the glide time read in updateGlideCoefficient, whatever the parameter holds.
constexpr float kMaxGlideSeconds = 2.0f;
// Routes may stretch or shrink an envelope time by at most 2^8.
constexpr float kMaxTimeExponent = 8.0f;

// Routes and damaged states may lift a level by no more than this.
constexpr float kMaxLevelDb = 24.0f;
// Floors for gainOf: drive gain and noise fall silent at or below -90 dB, while the sub level has
// the lower -110 dB floor.
constexpr float kSilenceDb = -90.0f, kSubSilenceDb = -110.0f;
constexpr float kRightModFxPhase = 1.5707964f; // the right effect's LFO runs a quarter cycle ahead

// Linear gain of a level control; silence at or below the floor.
float gainOf (float db, float floorDb) noexcept
{
    // Example: -6 dB gives 10^-0.3 ≈ 0.501; 30 dB is cut to 24 dB, about 15.85; a NaN fails the
    // comparison and gives 0.
    return db > floorDb ? std::pow (10.0f, std::min (db, kMaxLevelDb) / 20.0f) : 0.0f;
}

float timeScale (float exponent) noexcept
{
    // A zero exponent skips exp2. Otherwise, exponent 1 doubles a time, -1 halves it, and 10 is
    // clamped to 8, a factor of 256.
    return exponent == 0.0f ? 1.0f : std::exp2 (std::clamp (exponent, -kMaxTimeExponent, kMaxTimeExponent));
}
} // namespace

// The source is kept as a pointer, so it must outlive the voice; macros may be null, which
// updateControllerTargets checks before reading it.
Voice::Voice (const VoiceParameterSource& s, const MacroSource* macros)
    : source (&s),
      macroSource (macros)
{
    snapshot.clear();
}

// Only the decimator's delay is counted: the core's output reaches the host rate through it.
int Voice::getLatencySamples() const noexcept { return HalfBandDecimator::kLatencySamples; }

//==============================================================================
void Voice::prepare (double sampleRate, int maximumBlockSize)
{
    // A zero, negative or non-finite rate falls back to 44100 Hz rather than leaving every derived
    // coefficient undefined.
    hostRate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 44100.0;
    coreRate = 2.0 * hostRate;
    inverseHostRate = static_cast<float> (1.0 / hostRate);

    pdWaveRmsGains(); // the table is built on its first call: here, not on the audio thread
    for (auto& u : units)
        u.prepare (coreRate);
    for (auto& c : channels)
        c.prepare (coreRate);
    // A new block rather than the old one prepared: one that kept its switch and settings from
    // before would start settled where a new voice fades in, and play a hair differently.
    multiband = MultibandDrive {};
    multiband.prepare (coreRate);
    // The switch fade is counted in core samples, rounded to the nearest sample and never shorter
    // than one.
    switchFadeLength = std::max (1, static_cast<int> (coreRate * kSwitchFadeSeconds + 0.5));
    // Each side of the noise gets its own seed, so left and right noise differ.
    noise[0].prepare (hostRate, NoiseSource::kLeftSeed);
    noise[1].prepare (hostRate, NoiseSource::kRightSeed);
    // New effects rather than the old ones prepared: blocks that kept their switches and
    // settings from before would start settled where a new voice fades them in, so a voice
    // would not play alike after every prepare.
    modFx = ModFx {};
    modFx.prepare (hostRate);
    modFx.setPhaseOffsets (0.0f, kRightModFxPhase);
    postEq = PostEq {};
    postEq.prepare (hostRate);
    for (auto& dc : outputDcBlockers)
        dc.prepare (hostRate, kOutputDcBlockHz);
    monoLowSide.prepare (hostRate, kMonoLowDefaultHz);
    // -1 lies outside the 80..12000 Hz range the feedback tone target is clamped to, so no target
    // can match it.
    appliedFeedbackTone = -1.0f;
    // Hard-sync partners, each the other's master.
    units[0].master = &units[2];
    units[2].master = &units[0];
    units[1].master = &units[3];
    units[3].master = &units[1];

    driftWalk.prepare (hostRate, kDriftHoldSeconds, kDriftGlideSeconds, kDriftSeed);
    noteRandom.setSeed (kNoteRandomSeed);
    smoothRandom.prepare (hostRate, kSmoothRandomHoldSeconds, kSmoothRandomGlideSeconds, kSmoothRandomSeed);
    note.random = 0.0f;
    beatPhase = 0.0f;

    for (auto* env : { &ampEnvelope, &filterEnvelope, &dcw1Envelope, &dcw2Envelope })
        env->setSampleRate (hostRate);

    lfo.prepare (hostRate, kLfoSeed);

    // Buffers are at least kMinimumChunk long, even when the host announces smaller blocks.
    const int blockSize = std::max (maximumBlockSize, kMinimumChunk);
    decimator.reset();

    // These per-block arrays are allocated here, sized to the block, outside the noexcept paths.
    ampGain.assign (static_cast<size_t> (blockSize), 0.0f);
    postNoiseLeft.assign (static_cast<size_t> (blockSize), 0.0f);
    postNoiseRight.assign (static_cast<size_t> (blockSize), 0.0f);
    postControls.assign (static_cast<size_t> (blockSize), PostControls {});
    // Counted in host samples and rounded; noteOn from silence loads fadeInCounter with it.
    fadeInLength = std::max (1, static_cast<int> (hostRate * kFadeInSeconds + 0.5));
    fadeInCounter = 0;

    // setSize runs only when the shape differs; the buffer is cleared either way, so no earlier
    // signal survives.
    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() != blockSize)
        workBuffer.setSize (2, blockSize);
    workBuffer.clear();
    // Twice the block length, because the core makes two samples for every host sample.
    if (coreBuffer.getNumChannels() != 2 || coreBuffer.getNumSamples() != 2 * blockSize)
        coreBuffer.setSize (2, 2 * blockSize);
    coreBuffer.clear();

    // Cells, matrix and LFO range are bound before the smoother and route code below reads them.
    bindParameters();
    bindMatrix();
    bindLfo();

    // One ramp length in host samples, shared by every smoother and stored as the mod wheel's
    // current step count.
    const int rampSteps = static_cast<int> (std::floor (hostRate * kSmoothingSeconds));
    for (auto& s : smoothers)
    {
        s.reset (rampSteps);
        // reset() sets the ramp length; the current value then jumps to the target so nothing
        // ramps from before the prepare.
        s.setCurrentAndTargetValue (s.getTargetValue());
    }
    modWheelRampSteps = rampSteps;
    for (auto& s : frequencySmoothers)
    {
        s.reset (rampSteps);
        // Frequency smoothers never start below 1 Hz, even when their target is lower.
        s.setCurrentAndTargetValue (std::max (s.getTargetValue(), 1.0f));
    }
    // Routes are cached and the targets recomputed, then snapped, so the first block starts at the
    // set values and does not glide toward them.
    modulation.clear();
    overrides.clear();
    matrix.noteTargetsTouched();
    cacheRoutes();
    updateSmootherTargets();
    snapSmoothers();
    updateLfo();

    // reset() clears note and signal state but leaves restingTicks, so prepare zeroes it here.
    reset();
    restingTicks = 0;
}

void Voice::bindParameters()
{
    cells.bind (*source);
    parameterWatch.follow (*source);
    // Flags the discrete settings as settling, in the same way reset and noteOn do whenever they
    // rebind or clear state.
    discreteSettling = true;
}

void Voice::bindLfo()
{
    // The LFO's current range is passed as the fallback, so it stays as it is when the source
    // gives none.
    lfoRateRange = source->getRange ("lfo1Rate", lfoRateRange);
    lfo.setRateRange (lfoRateRange);
}

// Clears signal, note, random and routing state while keeping the rates, buffers and bindings from
// prepare; the seeded generators restart, so every run after a reset draws the same values.
void Voice::reset() noexcept
{
    for (auto& u : units)
        u.reset();
    for (auto* env : { &ampEnvelope, &filterEnvelope, &dcw1Envelope, &dcw2Envelope })
        env->reset();
    // A forced envelope update and an invalidated parameter watch make the next chunk apply every
    // setting again.
    envelopeCacheValid = false;
    parameterWatch.invalidate();
    discreteSettling = true;

    lfo.reset();
    decimator.reset();
    resetSignalPath();
    for (auto& c : channels)
        c.sub.reset();
    modFx.clear();

    fadeInCounter = 0;
    postResidue = false;
    postQuiet = 0;
    lfoRateOffset = lfoDepthOffset = 0.0f;
    oscillator2PhaseModulation = 0.0f;
    note = NoteState {};

    driftWalk.reset();
    noteRandom.setSeed (kNoteRandomSeed);
    smoothRandom.reset();
    beatPhase = 0.0f;
    beatIncrement = 0.0f;

    // Without a running tick (tickRemaining 0), splitTick has nothing to rewind, and snapRamps
    // lets the next tick start without ramping.
    clock = 0;
    tickRemaining = 0;
    snapRamps = true;
    dropRest();

    envelopeTimeOffsets.fill (0.0f);
    modulation.clear();
    overrides.clear();
    matrix.reset();
    sources.fill (0.0f);
    firstSources.fill (0.0f);
    snapshot.clear();
}

//==============================================================================
int Voice::octaveShift() const noexcept
{
    // With no octave cell bound, notes are not shifted.
    if (! cells.isBound (VoiceParam::octave))
        return 0;
    // Truncated and clamped to 0..4, then centred: 2 gives 0, 0 gives -24, 4 gives +24 semitones,
    // and 3.7 gives +12.
    return std::clamp (static_cast<int> (param (VoiceParam::octave, 2.0f)), 0, 4) * 12 - 24;
}

void Voice::noteOn (int noteNumber, float velocity, bool legato) noexcept
{
    // Taken before any state changes, so that legato and every reset below see whether a note was
    // already sounding.
    const bool wasIdle = ! isSounding();
    // The envelopes are brought to this exact sample before noteOn changes them; otherwise the
    // rest of the tick would be computed with state from after the note.
    splitTick();
    dropRest();
    // The note resets state the settings were applied to: the next chunk applies them all again.
    parameterWatch.invalidate();
    discreteSettling = true;
    // A note can only be tied to one that still sounds; from silence it starts afresh.
    legato = legato && ! wasIdle;

    note.received = noteNumber;
    // Example: note 120 with an octave of +12 clamps to 127; the received number is kept apart, so
    // retargetHeldNote can shift it again later.
    note.target = static_cast<float> (std::clamp (noteNumber + octaveShift(), 0, 127));
    if (wasIdle)
    {
        note.current = note.target;
        // Whatever the core held when the last note died would otherwise resume as a burst.
        for (auto& c : channels)
            c.resetSignal();
        multiband.reset();
        twinCores = true;
        // The note starts a tick of its own where it falls, with nothing to ramp from.
        tickRemaining = 0;
        snapRamps = true;
    }

    // A non-finite velocity counts as full, 1.0.
    note.velocity = std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 1.0f;
    note.key = note.target / 127.0f;
    // Maps the generator's 0..1 draw onto -1..1 once per note.
    note.random = 2.0f * noteRandom.nextFloat() - 1.0f;
    // The velocity's weight on the envelope: velocity 0.5 with amount 1 gives 0.5, with amount 0.5
    // gives 0.75, and amount 0 leaves 1 at any velocity.
    note.filterEnvVelocityScale = (note.velocity - 1.0f) * std::clamp (param (VoiceParam::velToFilterEnv, 0.0f), 0.0f, 1.0f) + 1.0f;
    note.driveVelocityScale = (note.velocity - 1.0f) * std::clamp (param (VoiceParam::velToDrive, 0.0f), 0.0f, 1.0f) + 1.0f;
    // Over a sounding note these glide over 5 ms: a velocity step through its routes would click.
    smoothers[noteVelocity].setTargetValue (note.velocity);
    smoothers[filterEnvVelocity].setTargetValue (note.filterEnvVelocityScale);
    smoothers[driveVelocity].setTargetValue (note.driveVelocityScale);

    updateGlideCoefficient();

    if (! legato)
    {
        // Mode 1 restarts the phases only from silence, mode 2 on every non-legato note, and any
        // other value never.
        const int phaseMode = static_cast<int> (param (VoiceParam::phaseMode, 0.0f));
        if ((phaseMode == 1 && wasIdle) || phaseMode == 2)
            resetPhases ((param (VoiceParam::osc2PhaseOffset, 0.0f) + oscillator2PhaseModulation) / 360.0f, wasIdle);
        if (static_cast<int> (param (VoiceParam::lfo1Retrig, 0.0f)) == 1)
            lfo.restart();
    }

    // Waves, envelope settings and sync flags are written before the discrete switches, which read
    // the state they leave.
    applyParametersNow();
    // From silence the switches jump; while sounding they crossfade at the next chunk.
    if (wasIdle)
        applyDiscreteSignalSettings (true);

    // From silence, the smoothers jump to the new targets and the fade-in starts, so the note does
    // not open with a ramp from the old values.
    if (wasIdle)
    {
        updateSmootherTargets();
        snapSmoothers();
        fadeInCounter = fadeInLength;
    }

    // Under legato the envelopes keep running instead of restarting from attack.
    if (! legato)
    {
        for (auto& u : units)
            u.dcwEnvelope.noteOn();
        for (auto* env : { &ampEnvelope, &filterEnvelope, &dcw1Envelope, &dcw2Envelope })
            env->noteOn();
    }
}

void Voice::noteOff() noexcept
{
    splitTick();
    dropRest();
    for (auto& u : units)
        u.dcwEnvelope.noteOff();
    for (auto* env : { &ampEnvelope, &filterEnvelope, &dcw1Envelope, &dcw2Envelope })
        env->noteOff();
    // -1 marks no held key, which retargetHeldNote checks before it moves a note.
    note.received = -1;
}

// The envelopes are restored to their copies from the tick's start and stepped tickPosition
// samples, e.g. three getNextSample calls for position 3. This puts them at the sample where the
// event falls before it changes them.
void Voice::splitTick() noexcept
{
    if (tickRemaining == 0)
        return;
    const std::array<Envelope*, 4> envelopes { &ampEnvelope, &filterEnvelope, &dcw1Envelope, &dcw2Envelope };
    for (size_t e = 0; e < envelopes.size(); ++e)
    {
        *envelopes[e] = tickStartEnvelopes[e];
        for (int j = 0; j < tickPosition; ++j)
            envelopes[e]->getNextSample();
    }
    tickRemaining = 0;
}

void Voice::resetPhases (float oscillator2StartPhase, bool fromSilence) noexcept
{
    // From silence there is nothing to fade out: the units stood still at the last note's
    // pitch and shape, and a fade from there would colour the new note's first 5 ms.
    for (size_t u = 0; u < units.size(); ++u)
    {
        // Units 0 and 1 (oscillator 1) always start at phase 0; units 2 and 3 take oscillator 2's
        // start phase.
        const float start = u < 2 ? 0.0f : oscillator2StartPhase;
        if (fromSilence)
            units[u].startAt (start);
        else
            units[u].restart (start);
    }
    for (auto& c : channels)
    {
        if (fromSilence)
            c.sub.restartSilently();
        else
            c.sub.resetPhase();
    }
    // The LFO restarts with the oscillators whenever phases reset, whatever lfo1Retrig says.
    lfo.restart();
}

void Voice::applyParametersNow() noexcept
{
    setWaves();
    updateEnvelopeSettings (true);
    setSyncFlags();
}

void Voice::updateGlideCoefficient() noexcept
{
    const float t = std::min (param (VoiceParam::glideTime, 0.0f), kMaxGlideSeconds);
    // A time of 0 or less gives 1, a jump to the target; 0.1 s at 48 kHz gives 1 - exp(-1/4800),
    // about 0.000208 per sample.
    note.glideCoefficient = t > 0.0f ? 1.0 - std::exp (-1.0 / (hostRate * static_cast<double> (t))) : 1.0;
}

//==============================================================================
void Voice::setWaves() noexcept
{
    // oscRelation at or above 1.5 counts as follow: oscillator 2 then takes oscillator 1's wave,
    // level, depth, pulse width and pitch.
    const bool follow = param (VoiceParam::oscRelation, 0.0f) >= 1.5f;
    const bool lock = param (VoiceParam::reeseLock, 0.0f) > 0.5f;
    const int wave1 = std::clamp (static_cast<int> (param (VoiceParam::osc1Wave, 0.0f)), 0, kNumPdWaves - 1);
    // Wave indices are truncated and clamped to the table, so out-of-range values pick the nearest
    // end wave.
    const int wave2 = (follow || lock) ? wave1 : std::clamp (static_cast<int> (param (VoiceParam::osc2Wave, 0.0f)), 0, kNumPdWaves - 1);
    const float* gains = pdWaveRmsGains();
    for (size_t u = 0; u < units.size(); ++u)
    {
        const int w = u < 2 ? wave1 : wave2;
        units[u].params.wave = w;
        // Each unit's gain is the table entry for its wave, so a change of wave changes the gain
        // as well.
        units[u].params.gain = gains[w];
    }

    const int subWave = std::clamp (static_cast<int> (param (VoiceParam::subWave, 0.0f)), 0, kNumPdWaves - 1);
    // Only a value of 1 chooses phase distortion; any other value gives the sine.
    const int subMode = static_cast<int> (param (VoiceParam::subMode, 0.0f)) == 1 ? SubOscillator::phaseDistortion
                                                                                   : SubOscillator::sine;
    for (auto& c : channels)
    {
        c.sub.setMode (subMode);
        c.sub.setWave (subWave, gains[subWave]);
    }
}

void Voice::setSyncFlags() noexcept
{
    const bool sync1 = param (VoiceParam::syncOsc1, 0.0f) > 0.5f;
    const bool sync2 = param (VoiceParam::syncOsc2, 0.0f) > 0.5f;
    // The flags are set in pairs because units 0/1 belong to oscillator 1 and units 2/3 to
    // oscillator 2.
    units[0].syncEnabled = units[1].syncEnabled = sync1;
    units[2].syncEnabled = units[3].syncEnabled = sync2;
}

// Runs while a note is held; unlike applyParametersNow, it lets the discrete switches crossfade
// (false) instead of jumping.
void Voice::applyParameterChanges() noexcept
{
    setWaves();
    // Sync switches take effect while a note is held, not only at the next note.
    setSyncFlags();
    applyDiscreteSignalSettings (false);
}

void Voice::updateParameterTargets() noexcept
{
    const bool follow = param (VoiceParam::oscRelation, 0.0f) >= 1.5f;
    // Only targets are set here; the smoothers ramp to them over their set step count, and nothing
    // jumps unless snapSmoothers runs.
    const auto set = [this] (Smoothed s, float v) { smoothers[s].setTargetValue (v); };
    const auto clamped = [this] (VoiceParam p, float absent, float lo, float hi) { return std::clamp (param (p, absent), lo, hi); };

    set (stereoWidth, clamped (VoiceParam::stereoWidth, 0.0f, 0.0f, 1.0f));
    set (osc1Gain, gainOf (param (VoiceParam::osc1Level, 0.0f), -90.0f));
    // Under follow, oscillator 2's level, DCW depth and pulse width read oscillator 1's
    // parameters.
    set (osc2Gain, gainOf (param (follow ? VoiceParam::osc1Level : VoiceParam::osc2Level, 0.0f), -90.0f));
    set (osc2DetuneCents, param (VoiceParam::osc2Detune, 0.0f));
    set (osc2DetuneHz, param (VoiceParam::osc2DetuneHz, 0.0f));
    set (osc1DcwDepth, clamped (VoiceParam::osc1DcwDepth, 0.0f, 0.0f, 1.0f));
    set (osc2DcwDepth, clamped (follow ? VoiceParam::osc1DcwDepth : VoiceParam::osc2DcwDepth, 0.0f, 0.0f, 1.0f));
    set (driftAmount, clamped (VoiceParam::oscDrift, 0.0f, 0.0f, 1.0f));
    set (lfoRate, clamped (VoiceParam::lfo1Rate, 0.0f, 0.05f, 20.0f));
    set (lfoDepth, clamped (VoiceParam::lfo1Depth, 0.0f, 0.0f, 1.0f));
    set (lfoPhase, clamped (VoiceParam::lfo1Phase, 0.0f, -180.0f, 180.0f));
    set (osc1PulseWidth, clamped (VoiceParam::osc1PulseWidth, 0.0f, 0.05f, 0.95f));
    set (osc2PulseWidth, clamped (follow ? VoiceParam::osc1PulseWidth : VoiceParam::osc2PulseWidth, 0.0f, 0.05f, 0.95f));
    // Fine tuning is in cents: semitone 7 with fine 50 gives 7.5 semitones.
    const float pitch1 = param (VoiceParam::osc1Semitone, 0.0f) + param (VoiceParam::osc1Fine, 0.0f) / 100.0f;
    set (osc1PitchOffset, pitch1);
    set (osc2PitchOffset, follow ? pitch1 : param (VoiceParam::osc2Semitone, 0.0f) + param (VoiceParam::osc2Fine, 0.0f) / 100.0f);
    set (reeseBeat, clamped (VoiceParam::reeseBeat, 0.0f, 0.0f, 20.0f));
    set (reeseSpread, clamped (VoiceParam::reeseSpread, 0.0f, 0.0f, 1.0f));
    set (pdMorph, clamped (VoiceParam::pdMorphAmount, 0.0f, 0.0f, 1.0f));

    // Switches become exactly 0 or 1, with the threshold at 0.5, so their smoothers ramp between
    // off and on.
    const auto onOff = [this] (VoiceParam p, float absent) { return param (p, absent) > 0.5f ? 1.0f : 0.0f; };
    set (subGain, gainOf (param (VoiceParam::subLevel, 0.0f), kSubSilenceDb));
    // The second argument is the value used when the parameter is absent: a missing sub send is
    // full.
    set (subSend, clamped (VoiceParam::subDriveSend, 1.0f, 0.0f, 1.0f));
    set (subDcw, clamped (VoiceParam::subDcwDepth, 0.0f, 0.0f, 1.0f));
    set (driveDb, clamped (VoiceParam::drive, 0.0f, 0.0f, DriveShaper::kMaxDriveDb));
    set (driveGain, gainOf (param (VoiceParam::driveGain, 0.0f), kSilenceDb));
    set (driveMix, clamped (VoiceParam::driveMix, 0.0f, 0.0f, 1.0f));
    set (filterEnable, onOff (VoiceParam::filterEnabled, 0.0f));
    set (filterReso, clamped (VoiceParam::filterReso, 0.0f, 0.0f, 1.0f));
    set (filterEnvAmount, clamped (VoiceParam::filterEnvAmount, 0.0f, -96.0f, 96.0f));
    set (noiseGain, gainOf (param (VoiceParam::noiseLevel, 0.0f), kSilenceDb));
    set (noiseRouting, clamped (VoiceParam::noiseRouting, 0.0f, 0.0f, 1.0f));
    set (phaseMix, clamped (VoiceParam::phaseMix, 0.5f, 0.0f, 1.0f));
    set (phaseStereo, clamped (VoiceParam::phaseStereo, 0.0f, 0.0f, 1.0f));
    set (phaseNotch, clamped (VoiceParam::phaseNotch, 1.0f, 0.0f, 1.0f));
    set (feedbackAmount, clamped (VoiceParam::feedbackAmount, 0.0f, 0.0f, 1.0f));
    set (feedbackTone, clamped (VoiceParam::feedbackTone, 2500.0f, 80.0f, 12000.0f));
    set (mbdMix, clamped (VoiceParam::mbdMix, 1.0f, 0.0f, 1.0f));
    set (mbdLow, clamped (VoiceParam::mbdLowAmount, 0.0f, 0.0f, DriveShaper::kMaxDriveDb));
    set (mbdMid, clamped (VoiceParam::mbdMidAmount, 0.0f, 0.0f, DriveShaper::kMaxDriveDb));
    set (mbdHigh, clamped (VoiceParam::mbdHighAmount, 0.0f, 0.0f, DriveShaper::kMaxDriveDb));
    set (modFxRate, clamped (VoiceParam::modFxRate, 0.6f, 0.05f, 8.0f));
    set (modFxDepth, clamped (VoiceParam::modFxDepth, 0.5f, 0.0f, 1.0f));
    set (modFxFeedback, clamped (VoiceParam::modFxFeedback, 0.0f, 0.0f, 0.95f));
    set (modFxMix, clamped (VoiceParam::modFxMix, 0.5f, 0.0f, 1.0f));
    set (postEqTilt, clamped (VoiceParam::postEqTilt, 0.0f, -12.0f, 12.0f));
    set (postEqNotchDepth, clamped (VoiceParam::postEqNotchDepth, 0.0f, 0.0f, 1.0f));
    set (monoLowEnable, onOff (VoiceParam::monoLowEnabled, 1.0f));
    set (monoLowFreq, clamped (VoiceParam::monoLowFreq, kMonoLowDefaultHz, 40.0f, 300.0f));

    const auto setFrequency = [this] (FrequencySmoothed s, float hz) { frequencySmoothers[s].setTargetValue (hz); };
    // Cutoff, crossovers and notch ramp on the separate frequency smoothers.
    setFrequency (cutoffHz, clamped (VoiceParam::filterCutoff, 20.0f, 20.0f, 20000.0f));
    setFrequency (lowCrossHz, clamped (VoiceParam::mbdLowCross, 200.0f, 60.0f, 600.0f));
    setFrequency (highCrossHz, clamped (VoiceParam::mbdHighCross, 2200.0f, 800.0f, 8000.0f));
    setFrequency (notchHz, clamped (VoiceParam::postEqNotchHz, 800.0f, 80.0f, 8000.0f));

    // Only the filter envelope's times go through smoothers; updateEnvelopeSettings reads the
    // other envelopes' cells directly.
    const auto& fe = cells.envelopes[filterGroup];
    set (filterAttack, std::clamp (readCell (fe.attack, 0.005f), 0.001f, 8.0f));
    set (filterDecay, std::clamp (readCell (fe.decay, 0.5f), 0.001f, 8.0f));
    set (filterSustain, std::clamp (readCell (fe.sustain, 0.6f), 0.0f, 1.0f));
    set (filterRelease, std::clamp (readCell (fe.release, 0.3f), 0.001f, 8.0f));
}

void Voice::updateControllerTargets() noexcept
{
    // Slots 0-2 are bend, wheel and pressure, and slots 3-6 the four macros; these stay 0 when
    // there is no macro source.
    std::array<float, 7> inputs { pitchBend, modWheel.load (std::memory_order_relaxed), pressure.load (std::memory_order_relaxed) };
    // Macros move once per host block; their smoothers turn each step into a ramp.
    if (macroSource != nullptr)
        macroSource->getPerformMacroValues (inputs.data() + 3);
    // Nothing else sets these targets: the same inputs, bit for bit, would set what they hold.
    if (std::memcmp (inputs.data(), controllerInputsTaken.data(), sizeof (inputs)) == 0)
        return;
    controllerInputsTaken = inputs;
    // A change of controller input ends the resting state before any target moves.
    dropRest();

    const auto set = [this] (Smoothed s, float v) { smoothers[s].setTargetValue (v); };
    const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
    set (bend, finiteOr (inputs[0], 0.0f));
    // The wheel's ramp length is recomputed only when the wheel input itself changed.
    if (inputs[1] != controllerInputsWheel)
    {
        // The ramp changes from where the wheel is now, never with a jump.
        const float seconds = std::isfinite (modWheelRampSeconds) ? std::clamp (modWheelRampSeconds, 0.001f, 0.5f)
                                                                    : static_cast<float> (kSmoothingSeconds);
        const int steps = std::max (1, static_cast<int> (std::floor (hostRate * seconds)));
        // reset() would drop the value in flight, so the current value is read first and put back,
        // and the new ramp starts from where the wheel stands.
        if (steps != modWheelRampSteps)
        {
            auto& s = smoothers[wheel];
            const float now = s.getCurrentValue();
            s.reset (steps);
            s.setCurrentAndTargetValue (now);
            modWheelRampSteps = steps;
        }
        controllerInputsWheel = inputs[1];
    }
    set (wheel, std::clamp (finiteOr (inputs[1], 0.0f), 0.0f, 1.0f));
    set (aftertouch, std::clamp (finiteOr (inputs[2], 0.0f), 0.0f, 1.0f));
    // Assumes macro1..macro4 are consecutive Smoothed values.
    for (int m = 0; m < 4; ++m)
        set (static_cast<Smoothed> (macro1 + m), std::clamp (finiteOr (inputs[static_cast<size_t> (3 + m)], 0.0f), 0.0f, 1.0f));
}

void Voice::snapSmoothers() noexcept
{
    for (auto& s : smoothers)
        s.setCurrentAndTargetValue (s.getTargetValue());
    for (auto& s : frequencySmoothers)
        s.setCurrentAndTargetValue (s.getTargetValue());
}

// cellsMayHaveMoved forces a recompute when envelope cells may have changed outside the compared
// inputs; each group is still pushed only if its settings differ.
void Voice::updateEnvelopeSettings (bool force, bool cellsMayHaveMoved) noexcept
{
    const std::array<float, 4> filterTimes { smoothers[filterAttack].getCurrentValue(), smoothers[filterDecay].getCurrentValue(),
                                             smoothers[filterSustain].getCurrentValue(), smoothers[filterRelease].getCurrentValue() };
    // Bit for bit: the same inputs form the same settings, which the envelopes already hold.
    if (! force && ! cellsMayHaveMoved && envelopeCacheValid
        && std::memcmp (filterTimes.data(), filterTimesTaken.data(), sizeof (filterTimes)) == 0
        && std::memcmp (envelopeTimeOffsets.data(), envelopeOffsetsTaken.data(), sizeof (envelopeTimeOffsets)) == 0)
        return;
    filterTimesTaken = filterTimes;
    envelopeOffsetsTaken = envelopeTimeOffsets;

    const bool follow = param (VoiceParam::oscRelation, 0.0f) >= 1.5f;

    // Offsets by destination order: osc 1 DCW, osc 2 DCW, amp, filter; each attack, decay, sustain, release.
    const auto form = [this] (float a, float d, float s, float r, int offsetBase) {
        // Layout: offsets 0-3 go to the osc 1 DCW envelope, 4-7 to the osc 2 DCW envelope, 8-11 to
        // amp and 12-15 to filter.
        const auto* o = envelopeTimeOffsets.data() + offsetBase;
        // Example: attack 0.1 s with offset 1 becomes 0.2 s; sustain 0.6 with +0.5 is clamped to
        // 1.
        return Envelope::Parameters { timeScale (o[0]) * a, timeScale (o[1]) * d,
                                      std::clamp (s + o[2], 0.0f, 1.0f), timeScale (o[3]) * r };
    };
    const auto fromCells = [&form] (const EnvelopeCells& c, int offsetBase) {
        return form (readCell (c.attack, 0.0f), readCell (c.decay, 0.0f), readCell (c.sustain, 0.0f),
                     readCell (c.release, 0.0f), offsetBase);
    };

    std::array<Envelope::Parameters, numEnvelopeGroups> settings;
    settings[ampGroup] = fromCells (cells.envelopes[ampGroup], 8);
    settings[filterGroup] = form (filterTimes[0], filterTimes[1], filterTimes[2], filterTimes[3], 12);
    settings[dcw1Group] = fromCells (cells.envelopes[dcw1Group], 0);
    // Under follow, the second DCW envelope is given the first one's settings, offsets included.
    settings[dcw2Group] = follow ? settings[dcw1Group] : fromCells (cells.envelopes[dcw2Group], 4);

    for (int g = 0; g < numEnvelopeGroups; ++g)
    {
        const auto& p = settings[static_cast<size_t> (g)];
        auto& cached = envelopeCache[static_cast<size_t> (g)];
        // Unchanged groups are skipped, so an edit to one envelope leaves the others untouched.
        if (! force && envelopeCacheValid && p == cached)
            continue;
        cached = p;
        switch (g)
        {
            case ampGroup: ampEnvelope.setParameters (p); break;
            case filterGroup: filterEnvelope.setParameters (p); break;
            // The DCW settings go to the shared envelope and also to the per-unit envelopes of
            // that oscillator's two units.
            case dcw1Group:
                dcw1Envelope.setParameters (p);
                units[0].dcwEnvelope.setParameters (p);
                units[1].dcwEnvelope.setParameters (p);
                break;
            default:
                dcw2Envelope.setParameters (p);
                units[2].dcwEnvelope.setParameters (p);
                units[3].dcwEnvelope.setParameters (p);
                break;
        }
    }
    envelopeCacheValid = true;
}

void Voice::updateLfo (bool readSettings) noexcept
{
    if (readSettings)
    {
        lfo.setShape (static_cast<int> (param (VoiceParam::lfo1Shape, 0.0f)));
        lfo.setSync (static_cast<int> (param (VoiceParam::lfo1Sync, 0.0f)) == 1);
    }
    // A zero, negative or non-finite tempo falls back to 120 BPM.
    lfo.setTempo (tempo > 0.0f && std::isfinite (tempo) ? tempo : 120.0f);
    const float rate = smoothers[lfoRate].getCurrentValue();
    // The LFO is given the smoothed rate and phase as they stand now, not their targets.
    lfo.update (rate, rate, smoothers[lfoPhase].getCurrentValue());
}

void Voice::readChunkSettings() noexcept
{
    chunk.ringMode = static_cast<int> (param (VoiceParam::mode, 0.0f)) == 1;
    chunk.detuneInHz = static_cast<int> (param (VoiceParam::detuneMode, 0.0f)) == 1;
    chunk.follow = param (VoiceParam::oscRelation, 0.0f) >= 1.5f;
    chunk.reeseLock = param (VoiceParam::reeseLock, 0.0f) > 0.5f;
    chunk.autoMakeup = param (VoiceParam::driveAutoMakeup, 0.0f) > 0.5f;

    // The sub follows the note (with bend and pitch routes) but neither drift nor the oscillator offsets.
    const int octave = std::clamp (static_cast<int> (param (VoiceParam::subOctave, 0.0f)), 0, 4) - 2;
    const float semitones = std::clamp (param (VoiceParam::subSemitone, 0.0f), -24.0f, 24.0f);
    const float cents = std::clamp (param (VoiceParam::subFine, 0.0f), -100.0f, 100.0f);
    // Example: octave index 1 (-1), +7 semitones and 0 cents give 2^(7/12 - 1), about 0.749 times
    // the note's frequency.
    chunk.subRatio = std::exp2 (semitones / 12.0f + static_cast<float> (octave) + cents / 1200.0f);
}

void Voice::retargetHeldNote() noexcept
{
    // With no held key, a note in release keeps its pitch.
    if (note.received < 0)
        return;
    // An octave change moves a held note at the next chunk.
    note.target = static_cast<float> (std::clamp (note.received + octaveShift(), 0, 127));
    note.key = note.target / 127.0f;
    updateGlideCoefficient();
}
} // namespace selvane::dsp
