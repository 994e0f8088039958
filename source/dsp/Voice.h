// The single monophonic voice: four phase-distortion units, sub, noise, drive, filter, feedback
// and multiband drive in a 2x oversampled core, then amp, modulation effect, post EQ, DC blocker
// and mono-low at the host rate; with the envelopes, LFO, random sources, glide and smoothed
// controls that move them.
#pragma once

#include "dsp/Envelope.h"
#include "dsp/FloatLanes.h"
#include "dsp/HalfBandDecimator.h"
#include "dsp/Lfo.h"
#include "dsp/ModulationMatrix.h"
#include "dsp/ModFx.h"
#include "dsp/MultibandDrive.h"
#include "dsp/ModulationSnapshot.h"
#include "dsp/ModulationTargets.h"
#include "dsp/NoiseSource.h"
#include "dsp/OnePoleHighPass.h"
#include "dsp/TwoStepHighPass.h"
#include "dsp/PdOscillator.h"
#include "dsp/PdOscillatorLanes.h"
#include "dsp/PostEq.h"
#include "dsp/ProgramSwitch.h"
#include "dsp/RandomWalk.h"
#include "dsp/VoiceChannel.h"
#include "dsp/VoiceParameterSource.h"
#include "dsp/VoiceParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace selvane::dsp
{
class Voice
{
public:
    // What the voice knows of the note it plays.
    struct NoteState
    {
        int received = -1;            // the last note-on before the octave shift; -1 when none
        float target = 0.0f;          // pitch after the octave shift
        // The gliding pitch that follows it, in double: a slow glide's step per sample is far
        // below a float's resolution at these note numbers and would stall short of the target.
        double current = 0.0;
        double glideCoefficient = 1.0; // share of the distance covered per host sample; 1 = no glide
        float velocity = 1.0f;
        float key = 0.5f;             // target / 127
        float filterEnvVelocityScale = 1.0f;
        float driveVelocityScale = 1.0f;
        float random = 0.0f;          // -1..1, drawn per note-on
    };

    Voice (const VoiceParameterSource& source, const MacroSource* macros);

    // Sizes every buffer, binds the parameters and puts every control at its parameter value.
    void prepare (double sampleRate, int maximumBlockSize);
    // Silent again, keeping the preparation and the bound parameters.
    void reset() noexcept;

    void noteOn (int note, float velocity, bool legato) noexcept;
    // Every envelope releases (or stops when its release time is 0); the sounding note becomes -1.
    void noteOff() noexcept;
    int getSoundingNote() const noexcept { return note.received; }

    // Adds the voice's output into samples [start, start + count) of the buffer.
    void render (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;

    // Whole samples of delay reported for the 2x core.
    int getLatencySamples() const noexcept;

    void setBpm (float bpm) noexcept { tempo = bpm; }
    void setPitchBendSemitones (float semitones) noexcept { pitchBend = semitones; }
    // The wheel glides to v over rampSeconds: a coarse controller's steps are spread over the
    // time between them, so a slow sweep moves without steps.
    void setModWheel (float v, float rampSeconds = static_cast<float> (kSmoothingSeconds)) noexcept
    {
        modWheelRampSeconds = rampSeconds;
        modWheel.exchange (v, std::memory_order_relaxed);
    }
    void setPressure (float v) noexcept { pressure.exchange (v, std::memory_order_relaxed); }
    float getPitchBendSemitones() const noexcept { return pitchBend; }
    float getModWheel() const noexcept { return modWheel.load (std::memory_order_relaxed); }
    float getPressure() const noexcept { return pressure.load (std::memory_order_relaxed); }

    const ModulationSnapshot& getModulationSnapshot() const noexcept { return snapshot; }
    const ModulationMatrix& getModulationMatrix() const noexcept { return matrix; }
    const NoteState& getNoteState() const noexcept { return note; }
    // The amp envelope runs, or the control tick under way still holds samples before its end.
    bool isSounding() const noexcept { return ampEnvelope.isActive() || (tickRemaining > 0 && tickPosition <= tickAmpEnd); }
    // Something still sounds: the amp, or a tail behind it.
    bool isAudible() const noexcept { return isSounding() || postTailSounding(); }
    // The engine's program switch: while one is pending the voice reads no settings.
    void followProgramSwitch (ProgramSwitch* s) noexcept { programSwitch = s; }
    // Most host samples rendered per chunk: the block size given to prepare, at least 64.
    int getChunkSize() const noexcept { return workBuffer.getNumSamples(); }

    static constexpr double kSmoothingSeconds = 0.005;
    static constexpr double kFadeInSeconds = 0.003;
    static constexpr int kMinimumChunk = 64;
    static constexpr double kSwitchFadeSeconds = 0.005; // drive position, sub routing, feedback position
    static constexpr float kEffectTailFloor = 1.0e-5f;
    // After the amp's end the stages behind it (modulation effect, post EQ, output DC blocker,
    // mono-low) play out what they hold until their output has stayed under this floor for
    // kPostQuietRun samples in a row; then their states are zeroed and the voice is silent.
    static constexpr float kPostTailFloor = 1.0e-6f;
    static constexpr int kPostQuietRun = 64;
    static constexpr float kOutputDcBlockHz = 10.0f;
    static constexpr float kMonoLowDefaultHz = 120.0f;
    static constexpr float kMaxFeedback = 0.35f;

    // Host samples per control tick. Ticks fall on multiples of it counted from the last prepare
    // or reset, so any block split renders the same; at 48 kHz the controls move 3000 times a second.
    static constexpr int kControlInterval = 16;
    static constexpr int kMaxControlInterval = 64;
    // The control pass every `samples` host samples (1..64); 1 gives the per-sample reference
    // render the control-rate one is measured against.
    void setControlInterval (int samples) noexcept;
    int getControlInterval() const noexcept { return controlInterval; }
    // Off: the control pass runs whole on every tick, the reference its resting ticks are held to.
    void setRestingPassAllowed (bool allowed) noexcept
    {
        restingPassAllowed = allowed;
        dropRest();
    }
    // Ticks whose control pass was passed by at rest, since the last prepare.
    juce::int64 getRestingTicks() const noexcept { return restingTicks; }

private:
    // Controls that follow their parameters over 5 ms.
    enum Smoothed
    {
        stereoWidth, osc1Gain, osc2Gain, osc2DetuneCents, osc2DetuneHz, osc1DcwDepth, osc2DcwDepth, driftAmount,
        lfoRate, lfoDepth, lfoPhase, osc1PulseWidth, osc2PulseWidth, osc1PitchOffset, osc2PitchOffset,
        reeseBeat, reeseSpread, pdMorph, filterAttack, filterDecay, filterSustain, filterRelease,
        bend, wheel, aftertouch, macro1, macro2, macro3, macro4,
        subGain, subSend, subDcw, driveDb, driveGain, driveMix, filterEnable, filterReso, filterEnvAmount,
        noiseGain, noiseRouting, phaseMix, phaseStereo, phaseNotch, feedbackAmount, feedbackTone,
        mbdMix, mbdLow, mbdMid, mbdHigh, modFxRate, modFxDepth, modFxFeedback, modFxMix,
        postEqTilt, postEqNotchDepth, monoLowEnable, monoLowFreq,
        // Set by note-ons, not parameters: the velocity and what it scales glide on a tied or
        // retriggered note instead of stepping.
        noteVelocity, filterEnvVelocity, driveVelocity, numSmoothed
    };

    // Frequencies, smoothed on a log scale.
    enum FrequencySmoothed { cutoffHz, lowCrossHz, highCrossHz, notchHz, numFrequencySmoothed };

    // A two-way switch that crossfades over 5 ms at 2x when it changes.
    struct Switch
    {
        int current = 0, previous = 0, counter = 0;
        void set (int value, int length) noexcept;
        void setNow (int value) noexcept
        {
            current = previous = value;
            counter = 0;
        }
        // Smoothstep weight of the current position; counts the crossfade down.
        float step (int length) noexcept;
    };

    // Host-rate settings of the modulation effects and post EQs, one set per host sample.
    struct PostControls
    {
        float modFxRate = 0.6f, modFxDepth = 0.5f, modFxFeedback = 0.0f, modFxMix = 0.5f;
        float tilt = 0.0f, notchHz = 800.0f, notchDepth = 0.0f;
        bool operator== (const PostControls& o) const noexcept
        {
            return modFxRate == o.modFxRate && modFxDepth == o.modFxDepth && modFxFeedback == o.modFxFeedback
                   && modFxMix == o.modFxMix && tilt == o.tilt && notchHz == o.notchHz && notchDepth == o.notchDepth;
        }
    };

    // Read once per chunk.
    struct ChunkSettings
    {
        bool ringMode = false, detuneInHz = false, follow = false, reeseLock = false, autoMakeup = false;
        float subRatio = 0.25f; // sub frequency over the note's
    };

    // Set by the control pass of a host sample for both of its core samples.
    struct CoreControls
    {
        float osc1Gain = 0.0f, osc2Gain = 0.0f;
        float preNoiseGain = 0.0f;
        float subSend = 1.0f; // "subDriveSend" as smoothed, whatever the routing
        ChannelControls channel;
    };

    // Controls a step would be heard in: each moves in a straight line across a control tick,
    // from where the last tick left it to the value the tick computed for its last sample.
    enum Ramped
    {
        rampOsc1Gain, rampOsc2Gain, rampPreNoise, rampPostNoise, rampSubSend, rampSubGain, rampPostDriveGain,
        rampDriveMix, rampFilterEnable, rampFeedback, rampAmp, rampDcw1, rampDcw2, rampPw1, rampPw2, rampMorph,
        rampFrequency1, rampFrequency2Left, rampFrequency2Right, rampSubIncrement, rampSubDcw, numRamped
    };

    struct ControlRamps
    {
        // Steps toward the targets over `length` samples; `snap` lands on them at once.
        void start (int length, bool snap) noexcept
        {
            if (snap)
                current = target;
            // Whether any control moves first, with no branch per control; the steps only then
            // (advance alone reads them, and only while something moves).
            int differ = 0;
            for (size_t k = 0; k < current.size(); ++k)
                differ |= static_cast<int> (current[k] != target[k]);
            moving = differ != 0;
            if (moving)
            {
                const auto samples = static_cast<float> (length);
                for (size_t k = 0; k < current.size(); ++k)
                    step[k] = (target[k] - current[k]) / samples;
            }
            // What a channel takes in once for a whole stretch, where it runs one: the levels, sends
            // and amounts of its own and of the pre-filter noise, and its sub's pitch and shape while
            // the sub sounds. The rest (the oscillator units' pitches and shapes, their levels, the
            // amp and the post-filter noise) every path reads sample by sample.
            const bool subSounds = current[rampSubGain] != 0.0f || target[rampSubGain] != 0.0f;
            channelsMoving = moving
                             && (moves ({ rampPreNoise, rampSubSend, rampSubGain, rampPostDriveGain, rampDriveMix, rampFilterEnable, rampFeedback })
                                 || (subSounds && moves ({ rampSubIncrement, rampSubDcw })));
            shapesMoving = moving && moves ({ rampDcw1, rampDcw2, rampPw1, rampPw2, rampMorph });
            // A glide moves the pitches alone. The others then step by 0, which leaves them as
            // they are bit for bit unless one is -0 (it would become +0) or NaN: those take the
            // general path.
            pitchesOnly = moving && moves ({ rampFrequency1, rampFrequency2Left, rampFrequency2Right, rampSubIncrement });
            if (pitchesOnly)
            {
                // Bit for bit: the same bits, neither -0 nor NaN; every control at once.
                std::array<std::uint32_t, numRamped> x, y;
                std::memcpy (x.data(), current.data(), sizeof x);
                std::memcpy (y.data(), target.data(), sizeof y);
                std::uint32_t apart = 0;
                for (size_t k = 0; k < x.size(); ++k)
                    apart |= kNotPitch[k] & apartBits (x[k], y[k]);
                pitchesOnly = apart == 0;
            }
        }
        // Zero only when a control of these bits stands on a target of those bits such that a step
        // of +0 leaves it as it is: the same bits, neither -0 (it would become +0) nor NaN.
        static std::uint32_t apartBits (std::uint32_t x, std::uint32_t y) noexcept
        {
            return (x ^ y) | static_cast<std::uint32_t> (x == 0x80000000u) | static_cast<std::uint32_t> ((x & 0x7fffffffu) > 0x7f800000u);
        }
        // The oscillator units' own controls stand on their targets with steps of +0, bit for bit:
        // while other controls move, what the units read of theirs stays as read.
        bool unitsStand() const noexcept
        {
            std::uint32_t apart = 0;
            for (const int r : { rampDcw1, rampDcw2, rampPw1, rampPw2, rampMorph, rampFrequency1, rampFrequency2Left, rampFrequency2Right })
            {
                const auto k = static_cast<size_t> (r);
                std::uint32_t x, y, s;
                std::memcpy (&x, &current[k], sizeof x);
                std::memcpy (&y, &target[k], sizeof y);
                std::memcpy (&s, &step[k], sizeof s);
                apart |= apartBits (x, y) | s;
            }
            return apart == 0;
        }
        // All ones for the controls a glide leaves as they are.
        static constexpr std::array<std::uint32_t, numRamped> kNotPitch = [] {
            std::array<std::uint32_t, numRamped> m {};
            for (int k = 0; k < numRamped; ++k)
                m[static_cast<size_t> (k)] = k == rampFrequency1 || k == rampFrequency2Left || k == rampFrequency2Right
                                                     || k == rampSubIncrement
                                                 ? 0u
                                                 : ~0u;
            return m;
        }();
        // advance (false) while pitchesOnly holds: the same values, the pitches alone stepped.
        void advancePitches() noexcept
        {
            for (const int k : { rampFrequency1, rampFrequency2Left, rampFrequency2Right, rampSubIncrement })
                current[static_cast<size_t> (k)] += step[static_cast<size_t> (k)];
        }
        // advancePitches n times, the four sums in registers.
        void advancePitches (int n) noexcept
        {
            static_assert (rampFrequency2Left == rampFrequency1 + 1 && rampFrequency2Right == rampFrequency1 + 2
                           && rampSubIncrement == rampFrequency1 + 3);
            constexpr auto at = static_cast<size_t> (rampFrequency1);
            FloatLanes p, s;
            std::memcpy (&p, current.data() + at, sizeof p);
            std::memcpy (&s, step.data() + at, sizeof s);
            for (int i = 0; i < n; ++i)
                p += s;
            std::memcpy (current.data() + at, &p, sizeof p);
        }
        // advance (true) while pitchesOnly holds: the rest already stand on their targets, bit for bit.
        void landPitches() noexcept
        {
            for (const int k : { rampFrequency1, rampFrequency2Left, rampFrequency2Right, rampSubIncrement })
                current[static_cast<size_t> (k)] = target[static_cast<size_t> (k)];
            moving = channelsMoving = shapesMoving = pitchesOnly = false;
        }
        bool moves (std::initializer_list<int> ks) const noexcept
        {
            for (const int k : ks)
                if (current[static_cast<size_t> (k)] != target[static_cast<size_t> (k)])
                    return true;
            return false;
        }
        // One host sample on; the last sample of a tick lands exactly on the targets.
        void advance (bool last) noexcept
        {
            if (last)
            {
                current = target;
                moving = channelsMoving = shapesMoving = pitchesOnly = false;
                return;
            }
            for (size_t k = 0; k < current.size(); ++k)
                current[k] += step[k];
        }
        // Lands on one target at once.
        void jump (int k) noexcept
        {
            current[static_cast<size_t> (k)] = target[static_cast<size_t> (k)];
            step[static_cast<size_t> (k)] = 0.0f;
        }
        std::array<float, numRamped> current {}, target {}, step {};
        bool moving = false, channelsMoving = false;
        bool shapesMoving = false; // the oscillators' DCW depths, pulse widths or morph
        bool pitchesOnly = false;  // nothing but the pitches moves (see start)
    };

    // exp2 that is recomputed only when its argument moved.
    struct CachedExp2
    {
        float operator() (float x) noexcept
        {
            if (x != input)
            {
                input = x;
                output = std::exp2 (x);
            }
            return output;
        }
        float input = 0.0f, output = 1.0f;
    };

    void bindParameters();
    void bindLfo();
    void bindMatrix() { matrix.bind (*source); }
    // Route changes act from the next chunk: the matrix reads its cells here, once per chunk
    // (when `cellsMayHaveMoved`: the parameters' change count moved).
    void cacheRoutes (bool cellsMayHaveMoved = true) noexcept { matrix.cacheRoutes (cellsMayHaveMoved); }
    void resetPhases (float oscillator2StartPhase, bool fromSilence) noexcept;
    void applyParametersNow() noexcept;
    void updateGlideCoefficient() noexcept;

    bool renderChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    void applyParameterChanges() noexcept;
    // The smoothers' targets: those of the parameters, then those of the controllers and macros.
    void updateSmootherTargets() noexcept
    {
        updateParameterTargets();
        updateControllerTargets();
    }
    void updateParameterTargets() noexcept;
    void updateControllerTargets() noexcept;
    // Passed by when nothing it reads moved: no cell (`cellsMayHaveMoved` false), no time route,
    // no filter envelope time on its way.
    void updateEnvelopeSettings (bool force, bool cellsMayHaveMoved = true) noexcept;
    // The shape and sync are read when `readSettings`; the tempo and rate every time.
    void updateLfo (bool readSettings = true) noexcept;
    void readChunkSettings() noexcept;
    void retargetHeldNote() noexcept;
    // The control pass of the tick that starts at host sample i of the chunk.
    void startTick (int i) noexcept;
    void controlTick (int length) noexcept;
    // Whether the control pass that just ran can stand for the next ones: nothing it reads moves
    // by itself (no smoother, glide, ramp, drift walk, level follower or switch on its way).
    bool controlPassRests() noexcept;
    // What a tick's first and last samples read from a source that moves every sample.
    void stepTickSources (int length) noexcept;
    void applyRamps() noexcept;
    // applyRamps() for what moves while the ramps' pitchesOnly holds.
    void applyPitchRamps() noexcept;
    // A note event inside a tick ends it there: the envelopes go back to where that sample
    // finds them, and the next render starts a tick of its own.
    void splitTick() noexcept;
    // One host sample's controls and, unless the core pointers are null, its two core samples.
    void renderTickSample (int i, int n, float* coreLeft, float* coreRight) noexcept;
    // renderTickSample for `count` host samples from `first` with no core pointers, while no ramp
    // moves and there is no post noise to draw: the same values, a stretch at a time.
    void renderTickStretch (int first, int count, int n) noexcept;
    // `count` host samples of the tick with no switch fading and every control the channels read
    // at rest (the voice takes it for twin channels): the oscillators sample by sample, then each
    // channel over the whole stretch.
    void renderSteadyStretch (int first, int count, int n, float* coreLeft, float* coreRight) noexcept;
    // `count` host samples of the tick with the channels apart and no switch fading, the controls
    // moving or not: the oscillators and subs sample by sample, then both channels side by side
    // and the multiband drive after them.
    void renderPairedStretch (int first, int count, int n, float* coreLeft, float* coreRight) noexcept;
    // The noise a paired stretch's host samples asked for, drawn in their order (each host
    // sample's post-filter noise, then its two core samples' pre-filter noise) for both
    // channels at once: the post-filter noise stored, the pre-filter noise added to `mix`.
    void addStretchNoise (int first, int count, const float* preGains, const float* postGains, FloatLanes* mix) noexcept;
    // The lanes for the stretch about to be rendered, loaded, or null: they take the oscillator
    // units when one the stretch runs would take the scalar general step (sync, warp, morph, the
    // pulse waves, a DCW envelope on the move) and no restart is fading, or `always` when that
    // is all. A resting oscillator 2 then steps unheard in its lanes instead of catching up after.
    // With `twinUnits` (unitsAlikeOnBothSides()) lanes 1 and 3 play copies of units 0 and 2.
    PdOscillatorLanes* loadLanes (bool always, bool twinUnits = false) noexcept;
    // Units 1 and 3 in the state of 0 and 2, and stepping alike through the stretch under way
    // (the channels may still part, by their noise, say): the lanes need step only one side.
    bool unitsAlikeOnBothSides() const noexcept;
    // One core sample of the oscillators' mix, with the pre-filter noise, for each channel.
    // With `lanes` the four units step as one, from the state loaded into it.
    void mixOscillators (const CoreControls& c, float& mixLeft, float& mixRight, PdOscillatorLanes* lanes = nullptr) noexcept;
    void updatePitch() noexcept;
    void renderCoreSamples (const CoreControls& c, float* left, float* right) noexcept;
    bool addPostStage (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    // The post stage when both channels are one and nothing but the amp, the DC blockers and a
    // resting mono-low touch them: one channel's work, copied. False when that does not hold.
    bool addTwinPostStage (int& n, bool& ended) noexcept;
    // The post stage of a chunk whose amp sounds to its end, in passes; returns the sum that is
    // not 0 when a sample came out NaN or infinite.
    float addPostStageInPasses (int n, bool postActive, bool modFxRunning, bool monoLowMoving) noexcept;
    // The post stage's last steps for one sample: the output DC blockers and the mono-low side
    // filter; returns the sum that is not 0 when the sample came out NaN or infinite.
    float finishPostSample (float x, float y, float& left, float& right, bool monoLowMoving) noexcept;
    // The amp gain with a starting note's fade-in applied, stepping the fade by one sample.
    float fadedAmp (float amp) noexcept
    {
        if (fadeInCounter > 0)
        {
            const float t = 1.0f - static_cast<float> (fadeInCounter) / static_cast<float> (fadeInLength);
            amp *= (3.0f - 2.0f * t) * t * t;
            --fadeInCounter;
        }
        return amp;
    }
    void updateSignalPath (float filterEnv) noexcept;
    void updateMultiband() noexcept;
    void updateDriveMakeup (bool bothSets, int activeChannels, float cutoff, float resonance) noexcept;
    void applyDiscreteSignalSettings (bool now) noexcept;
    bool discreteSettingsInMotion() noexcept;
    void fillTailControls (int n) noexcept;
    CoreShares nextCoreShares (const CoreControls& c) noexcept;
    bool effectTailSounding() const noexcept;
    // Something behind the amp still sounds: an effect's tail or the post stage's residue.
    bool postTailSounding() const noexcept { return postResidue || effectTailSounding(); }
    // Counts a post-stage output sample toward the quiet run after the amp's end.
    void notePostOutput (float left, float right) noexcept
    {
        postQuiet = std::abs (left) <= kPostTailFloor && std::abs (right) <= kPostTailFloor ? postQuiet + 1 : 0;
    }
    // The amp has ended and the post stage has been quiet long enough: it falls silent for good.
    bool postTailEnded() const noexcept { return postQuiet >= kPostQuietRun && ! effectTailSounding(); }
    void silencePostStage() noexcept;
    void resetSignalPath() noexcept;
    void publishSnapshot() noexcept;
    // Whether oscillator 2's right unit is steady beside a restart's fade: in a twin chunk, as the
    // chunk found it, with the shape controls that both units take alike.
    bool rightOscillator2SteadyBesideFade() const noexcept
    {
        if (! twinChannels)
            return units[3].isSteadyBesideFade();
        // A restart comes between chunks, so the fade's outgoing wave is the one the chunk found.
        return units[2].isSteadyBesideFadeGiven (twinRightFadeOver, twinRightEnvelopeHeld);
    }
    // Brings the right side up to the left one's state, when the two sides part.
    void splitTwinChannels() noexcept;
    // The right side's units, channel and multiband lane take the left ones' state.
    void copyLeftSideToRight() noexcept;
    // A level after its routes: the base gain moved by `routedDb`, silent at -90 dB or below.
    static float routedGain (float baseGain, float routedDb) noexcept;

    void setWaves() noexcept;
    void setSyncFlags() noexcept;
    void snapSmoothers() noexcept;
    float param (VoiceParam p, float absent) const noexcept { return cells.get (p, absent); }
    // A smoother's value at the last sample of the control tick under way.
    // A smoother at rest holds its target as its current value: skip would only store them again.
    float nextSmoothed (Smoothed s) noexcept
    {
        auto& smoother = smoothers[s];
        return smoother.isSmoothing() ? smoother.skip (tickLength) : smoother.getTargetValue();
    }
    float nextFrequency (FrequencySmoothed s) noexcept
    {
        auto& smoother = frequencySmoothers[s];
        return smoother.isSmoothing() ? smoother.skip (tickLength) : smoother.getTargetValue();
    }
    // Its value at the tick's first sample in `first`, and at its last.
    float spanSmoothed (Smoothed s, float& first) noexcept
    {
        auto& smoother = smoothers[s];
        if (! smoother.isSmoothing())
            return first = smoother.getTargetValue();
        first = smoother.getNextValue();
        return tickLength > 1 ? smoother.skip (tickLength - 1) : first;
    }
    int octaveShift() const noexcept;

    const VoiceParameterSource* source;
    const MacroSource* macroSource;

    double hostRate = 44100.0, coreRate = 88200.0;
    float inverseHostRate = 1.0f / 44100.0f;
    float noteFrequency = 440.0f; // the played pitch with bend and pitch routes, Hz

    std::array<PdOscillator, 4> units; // oscillator 1 left, right; oscillator 2 left, right
    PdOscillatorLanes unitLanes;       // the units' state through a paired stretch
    std::array<VoiceChannel, 2> channels; // left and right core after the oscillators
    MultibandDrive multiband;             // after both channels, side by side
    std::array<NoiseSource, 2> noise;
    ModFx modFx;   // both channels, side by side, each with its own LFO phase offset
    PostEq postEq; // both channels, side by side
    std::array<TwoStepHighPass, 2> outputDcBlockers;
    OnePoleHighPass monoLowSide;
    Switch drivePosition, subRouting, feedbackPosition;
    // A switch's crossfade runs: the core's shares move core sample by core sample.
    bool switchFading() const noexcept { return subRouting.counter > 0 || feedbackPosition.counter > 0 || drivePosition.counter > 0; }
    int switchFadeLength = 1;
    bool postEqOn = false, multibandOn = false;
    Envelope ampEnvelope, filterEnvelope, dcw1Envelope, dcw2Envelope;
    Lfo lfo;
    RandomWalk driftWalk, smoothRandom;
    juce::Random noteRandom;
    HalfBandDecimator decimator;

    VoiceParameterCells cells;
    // Whether a cell may have moved since the last chunk read them; prepare, reset and note-ons
    // make the next chunk read everything.
    ParameterChangeWatch parameterWatch;
    ProgramSwitch* programSwitch = nullptr;
    // A drive mode or position crossfade still runs: the discrete settings are applied again at
    // each chunk until it ends, as the multiband's "follow" takes the drive's mode when it lands.
    bool discreteSettling = true;
    // The bend, wheel, pressure and macro values the smoothers' targets were last set from;
    // NaN bits that no input holds until the first call.
    float modWheelRampSeconds = static_cast<float> (kSmoothingSeconds);
    int modWheelRampSteps = -1; // the wheel smoother's ramp in host samples as last set
    float controllerInputsWheel = -1.0f;
    std::array<float, 7> controllerInputsTaken { kUnsetInput, kUnsetInput, kUnsetInput, kUnsetInput, kUnsetInput, kUnsetInput, kUnsetInput };
    static constexpr float kUnsetInput = -std::numeric_limits<float>::quiet_NaN();
    // What the envelope settings were last formed from, besides the cells.
    std::array<float, 16> envelopeOffsetsTaken {};
    std::array<float, 4> filterTimesTaken {};
    std::array<juce::SmoothedValue<float>, numSmoothed> smoothers;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>, numFrequencySmoothed> frequencySmoothers;
    juce::NormalisableRange<float> lfoRateRange { 0.05f, 20.0f };

    ModulationMatrix matrix;
    ModulationTargets modulation;
    ModulationOverrides overrides; // absolute values routed this sample, -1 where none
    std::array<float, 16> envelopeTimeOffsets {}; // routes to the 16 envelope times, by destination order
    float oscillator2PhaseModulation = 0.0f;      // degrees, for the next note-on
    float lfoRateOffset = 0.0f, lfoDepthOffset = 0.0f;

    std::array<Envelope::Parameters, numEnvelopeGroups> envelopeCache {};
    bool envelopeCacheValid = false;

    NoteState note;
    float pitchBend = 0.0f, tempo = 120.0f;
    std::atomic<float> modWheel { 0.0f }, pressure { 0.0f };
    float beatPhase = 0.0f;
    float beatSourcePhase = 0.0f, beatSourceValue = 0.0f;
    CachedExp2 noteExp2, detuneLeftExp2, detuneRightExp2, driftExp2, osc1OffsetExp2, osc2OffsetExp2;
    CachedExp2 cutoffExp2, notchExp2;
    float appliedFeedbackTone = -1.0f, feedbackCoefficient = 1.0f; // coefficient follows the tone when it moves

    ChunkSettings chunk;

    // The control tick: its length, the samples of it rendered and left, and where the chunk
    // being rendered starts on the voice's clock of host samples.
    int controlInterval = kControlInterval;
    int tickLength = 1, tickPosition = 0, tickRemaining = 0;
    juce::int64 clock = 0, chunkPosition = 0;
    bool snapRamps = true; // the next tick starts a note from silence: nothing to ramp from
    ControlRamps ramps;
    CoreControls tickControls;
    PostControls tickPost;
    // The amp envelope at every sample of the tick, and the first sample it was idle (the length when none).
    std::array<float, kMaxControlInterval> tickAmp {};
    int tickAmpEnd = 0;
    std::array<Envelope, 4> tickStartEnvelopes; // amp, filter, DCW 1, DCW 2 as the tick found them
    float beatIncrement = 0.0f; // beat phase per host sample, as the last tick left it
    int chunkLength = 0;        // host samples of the chunk under way
    bool tickShown = true;      // the tick under way reaches the chunk's end: the snapshot shows it
    static constexpr int kLfoSource = 5;
    bool oscillator2Resting = false; // units 2 and 3 skip the stretch being rendered
    PdOscillatorLanes* sampleLanes = nullptr; // the lanes of a stretch rendered sample by sample
    bool chunkPostNoise = false;     // the chunk has post-filter noise
    bool noiseByStretch = false;     // the paired stretch draws the noise after its oscillators
    // The paired stretch's controls (a host sample) and shares (a core sample), kept here so no
    // stretch fills them first.
    std::array<ChannelControls, kMaxControlInterval> pairedControls;
    std::array<CoreShares, 2 * kMaxControlInterval> pairedShares;
    bool chunkTwin = false;          // both channels of the chunk's core came out the same
    double tickNote = -1.0;     // the note's pitch as the last tick played it
    // The control pass found itself at rest (controlPassRests) in its last full run: while the
    // matrix's sources, the filter envelope and the twin state stand as that run saw them, the
    // pass would write what it wrote, and a tick keeps it. Anything that sets a smoother's
    // target, a note, a parameter or a reset drops it.
    bool passResting = false;
    bool smoothersSettled = false; // no smoother moved since they were last found at rest
    bool restTwin = false;
    bool filterEnvHeard = true; // the filter envelope moves the cutoff
    float restFilterEnv = 0.0f;
    void dropRest() noexcept { passResting = smoothersSettled = false; }
    bool restingPassAllowed = true;
    juce::int64 restingTicks = 0;
    bool beatMoving = false;      // the two sides' pitches part: the beat phase runs
    bool driftMoving = false;     // the drift walk runs
    bool makeupFollowing = false; // AUTO make-up reads the drive's level followers
    // What the glide keeps of its distance over a tick, (1 - coefficient)^length, while neither moves.
    double glideDecay = 1.0, glideDecayBase = -1.0;
    int glideDecayLength = 0;
    // Right-channel units in exactly the left ones' state: only the left ones run, the right
    // channel copies them, until the two sides' pitches part.
    bool twinChannels = false;
    // Left and right core chains in the same state since their last reset; once a chunk runs
    // them apart it stays false until the next reset.
    bool twinCores = true;
    // Since the last twin chunk the right side stands for a copy of the left one: what reaches one
    // side between chunks reaches the other alike, so the copy is made only when the sides part.
    // Until then the right side's units, channel and multiband lane hold nothing to read.
    bool rightMirrorsLeft = false;
    // Oscillator 2's right unit in a twin chunk stands as the chunk found it (only the left units
    // run): whether its restart fade was over and its DCW envelope held then.
    bool twinRightFadeOver = true, twinRightEnvelopeHeld = true;
    int fadeInLength = 1, fadeInCounter = 0;
    int ampEndSample = 0; // first sample of the chunk after which the amp envelope was idle
    bool postResidue = false; // the post stage holds what the last note left in it
    int postQuiet = 0;        // post-stage output samples in a row under the tail floor

    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> coreBuffer; // the chunk at twice the rate
    std::vector<float> ampGain, postNoiseLeft, postNoiseRight;
    std::vector<PostControls> postControls;

    // Source values at the last and first sample of the tick under way; the snapshot shows the
    // line between them at the chunk's last sample.
    std::array<float, ModulationSnapshot::kNumSources> sources {}, firstSources {};
    ModulationSnapshot snapshot;
};
} // namespace selvane::dsp
