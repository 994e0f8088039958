// What a note-on does: pitch, octave, bend, glide, legato, phase restarts and velocity scaling.
#include "VoiceHarness.h"

#include <complex>

namespace
{
using selvane::testing::VoiceRig;
using selvane::testing::zeroCrossingFrequency;

// Equal temperament with note 69 at 440 Hz: note 57 gives 440 × 2^-1 = 220 Hz, and note 0 gives
// about 8.18 Hz. Fractional notes are allowed, which the fine-tune and bend cases rely on.
double noteHzOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
// Positive when a lies above b. A ratio of 2 gives 1200 cents, and equal inputs give 0.
double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }

// Gain at hz of the voice's one-pole DC blocker y = (x - x1 + y1) R at the given cutoff and rate.
double dcBlockerGain (double hz, double cutoff, double rate)
{
    // Pole radius for the cutoff. For example, 10 Hz at 48000 gives exp(-2π·10/48000) ≈ 0.99869.
    const double r = std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / rate);
    // The unit-circle point e^(-jω) at hz, used as z^-1 in the blocker's transfer function.
    const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
    // |R(1 - z^-1)/(1 - R z^-1)|. This is 0 at DC and rises toward 1 well above the cutoff. At
    // 27.5 Hz it is about 0.94 for the 10 Hz blocker at 48 kHz and about 0.88 for the 15 Hz one at
    // 96 kHz.
    return std::abs (r * (1.0 - z) / (1.0 - r * z));
}

TEST (VoiceNote, InitPatchPlaysTheNoteInTuneAtEveryRate)
{
    struct Case { double rate; int note; };
    // Rates and notes from 21 (27.5 Hz) up to 127 (about 12.5 kHz), so both DC-blocker loss and
    // high-pitch accuracy are exercised.
    const Case cases[] {
        { 44100.0, 69 }, { 48000.0, 69 }, { 96000.0, 69 }, { 48000.0, 21 }, { 48000.0, 60 }, { 44100.0, 108 }, { 96000.0, 127 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, note " + juce::String (c.note));
        VoiceRig rig (c.rate, 512);
        // With the filter off, the level expected below holds no filter term.
        rig.set ("filterEnabled", 0.0f);
        rig.voice.noteOn (c.note, 0.8f, false);
        // One second of audio at each rate.
        const auto out = rig.render ((int) c.rate);
        // ASSERT ends this case at once, since pitch and level measured on non-finite samples
        // would mean nothing.
        ASSERT_TRUE (selvane::testing::allFinite (out.left));
        EXPECT_NEAR (centsBetween (zeroCrossingFrequency (out.left, c.rate, 2000), noteHzOf (c.note)), 0.0, 0.05);
        // A plain cosine at 0 dB under a sustain of 1, through the init patch's velocity route
        // to the amp (depth 0.5): at velocity 0.8 a factor of 1 - 0.4 + 0.4 x 0.8 = 0.92; less
        // what the core (15 Hz at 2x) and output (10 Hz) DC blockers take from the lowest notes.
        const double blockers = dcBlockerGain (noteHzOf (c.note), 15.0, 2.0 * c.rate) * dcBlockerGain (noteHzOf (c.note), 10.0, c.rate);
        // For note 21 at 48 kHz the two blockers give about 0.88 × 0.94 ≈ 0.82, so the expected
        // RMS is about 0.7071 × 0.92 × 0.82 ≈ 0.54. For the higher notes the blockers give nearly
        // 1.
        EXPECT_NEAR (selvane::testing::rmsOf (out.left, 2000), 0.7071 * 0.92 * blockers, 0.01);
        // Vector equality compares every sample exactly, so any difference between channels fails.
        EXPECT_EQ (out.left, out.right); // no spread: both channels alike
    }
}

TEST (VoiceNote, SemitoneAndFineOffsetsMoveEachOscillator)
{
    struct Case { const char* semitoneId; const char* fineId; float semitones, cents; bool second; };
    const Case cases[] {
        { "osc1Semitone", "osc1Fine", 7.0f, 0.0f, false }, { "osc1Semitone", "osc1Fine", -12.0f, 50.0f, false },
        { "osc2Semitone", "osc2Fine", 5.0f, -25.0f, true }, { "osc2Semitone", "osc2Fine", 24.0f, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set (c.semitoneId, c.semitones);
        rig.set (c.fineId, c.cents);
        // Oscillator 1 at -90 dB leaves the zero crossings to oscillator 2 alone.
        if (c.second)
        {
            rig.set ("osc1Level", -90.0f);
            rig.set ("osc2Level", 0.0f);
        }
        rig.voice.noteOn (57, 1.0f, false);
        const auto out = rig.render (48000);
        // The expected note adds semitones and cents/100. For example, -12 and +50 gives 45.5,
        // about 113.2 Hz.
        EXPECT_NEAR (centsBetween (zeroCrossingFrequency (out.left, 48000.0, 2000), noteHzOf (57.0 + c.semitones + c.cents / 100.0)), 0.0, 0.1)
            << c.semitoneId << " " << c.semitones << ", " << c.fineId << " " << c.cents;
    }
}

TEST (VoiceNote, SecondOscillatorStartsAtItsPhaseOffset)
{
    // Two equal cosines: in phase they add up, half a cycle apart they cancel.
    struct Case { float degrees, expectedRms; };
    // Two unit cosines φ apart sum to an RMS of √2·cos(φ/2): 1.4142 at 0°, 1.0 at 90°, 0 at ±180°.
    // The -180 case checks that a negative offset lands at the same phase.
    const Case cases[] { { 0.0f, 1.4142f }, { 180.0f, 0.0f }, { -180.0f, 0.0f }, { 90.0f, 1.0f } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("osc2Level", 0.0f);
        rig.set ("osc2PhaseOffset", c.degrees);
        rig.voice.noteOn (57, 1.0f, false);
        EXPECT_NEAR (selvane::testing::rmsOf (rig.render (9600).left, 2000), c.expectedRms, 0.01f) << c.degrees;
    }
}

TEST (VoiceNote, OctaveShiftsThePlayedNoteAndClampsToTheMidiRange)
{
    struct Case { int octaveIndex, note; float sounding; };
    // Index 2 leaves the note as is, and each step away shifts by 12. So index 4 takes 60 to 84
    // and 120 to 144, which clamps to 127. Index 1 takes 50 to 38, and index 0 takes 3 to -21,
    // which clamps to 0.
    const Case cases[] { { 4, 60, 84.0f }, { 4, 120, 127.0f }, { 0, 3, 0.0f }, { 2, 64, 64.0f }, { 1, 50, 38.0f } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("octave", (float) c.octaveIndex);
        rig.voice.noteOn (c.note, 1.0f, false);
        // target holds the shifted and clamped note, while getSoundingNote keeps the note as
        // received.
        EXPECT_EQ (rig.voice.getNoteState().target, c.sounding) << c.note;
        EXPECT_EQ (rig.voice.getSoundingNote(), c.note) << "the received note, before the shift";
        const auto out = rig.render (48000);
        // Note 0 is 8 Hz: a second holds too few cycles for a finer estimate, and the DC
        // blockers' start-up takes a few cycles to die away.
        EXPECT_NEAR (centsBetween (zeroCrossingFrequency (out.left, 48000.0, 9600), noteHzOf (c.sounding)), 0.0,
                     c.sounding < 12.0f ? 0.5 : 0.1) << c.note;
        // The key source follows the sounding note scaled to 0..1. For example, 84/127 ≈ 0.661, so
        // the clamp shows up here too.
        EXPECT_FLOAT_EQ (rig.voice.getModulationSnapshot().get (2), c.sounding / 127.0f) << "key source";
    }
}

TEST (VoiceNote, OctaveChangeMovesAHeldNoteAtTheNextChunk)
{
    VoiceRig rig;
    rig.voice.noteOn (57, 1.0f, false);
    rig.render (4800);
    // Index 3 is one octave up from the neutral index 2, so the held 57 should sound as 69.
    rig.set ("octave", 3.0f);
    const auto out = rig.render (48000);
    EXPECT_NEAR (centsBetween (zeroCrossingFrequency (out.left, 48000.0, 1000), noteHzOf (69)), 0.0, 0.1);
}

TEST (VoiceNote, PitchBendMovesThePitchWithinItsRange)
{
    struct Case { float bend; double expectedNote; };
    // The bend adds semitones directly. The 1000 case would ask for note 1069 (165 after the +96
    // cap the expected value assumes), beyond the MIDI range, so only finiteness is checked for
    // it.
    const Case cases[] { { 2.0f, 71.0 }, { -2.0f, 67.0 }, { 0.5f, 69.5 }, { 1000.0f, 69.0 + 96.0 } };
    for (const auto& c : cases)
    {
        VoiceRig rig (96000.0, 256);
        // The bend is set before the note starts, so the note begins already bent.
        rig.voice.setPitchBendSemitones (c.bend);
        rig.voice.noteOn (69, 1.0f, false);
        const auto out = rig.render (96000);
        if (c.expectedNote > 127.0)
        {
            // Far past any sensible bend the units stop at their speed limit and stay finite.
            EXPECT_TRUE (selvane::testing::allFinite (out.left));
            continue;
        }
        EXPECT_NEAR (centsBetween (zeroCrossingFrequency (out.left, 96000.0, 2000), noteHzOf (c.expectedNote)), 0.0, 0.1) << c.bend;
    }
}

TEST (VoiceNote, BendGlidesOver5msInsteadOfStepping)
{
    VoiceRig rig;
    rig.voice.noteOn (69, 1.0f, false);
    rig.render (4800);
    rig.voice.setPitchBendSemitones (2.0f);
    // A stretch of 1 renders sample by sample, so the bend glide is seen at the finest step.
    const auto out = rig.render (4800, 1);
    // Skips 480 samples (10 ms), twice the 5 ms glide, before measuring the settled pitch.
    const std::vector<float> late (out.left.begin() + 480, out.left.end());
    EXPECT_NEAR (centsBetween (zeroCrossingFrequency (late, 48000.0), noteHzOf (71)), 0.0, 0.5);
    // A unit cosine at note 71 (493.9 Hz) moves at most about 2π·493.9/48000 ≈ 0.065 per sample. A
    // bound of 0.07 allows that slope but not a jump.
    EXPECT_LT (selvane::testing::largestStep (out.left), 0.07f);
}

TEST (VoiceNote, GlideMovesFromTheSoundingPitchOnlyWhileANoteSounds)
{
    VoiceRig rig;
    rig.set ("glideTime", 0.1f);
    rig.voice.noteOn (57, 1.0f, false);
    // With nothing sounding, current is set straight to the target instead of gliding.
    EXPECT_EQ (rig.voice.getNoteState().current, 57.0f) << "from silence the pitch jumps";
    rig.render (4800);
    rig.voice.noteOn (69, 1.0f, false);
    // 480 samples into a 0.1 s time constant leaves exp(-0.1) ≈ 0.9 of the 12-semitone gap. That
    // puts current near 58, well inside the bounds below.
    rig.render (480);
    const float current = rig.voice.getNoteState().current;
    EXPECT_GT (current, 57.5f);
    EXPECT_LT (current, 68.5f);
    // Ten time constants leave 12 × exp(-10) ≈ 5e-4 semitones, inside the 1e-3 tolerance.
    rig.render (48000);
    EXPECT_NEAR (rig.voice.getNoteState().current, 69.0f, 1e-3f);

    // Once the amp envelope has gone idle the next note starts at its own pitch.
    rig.voice.noteOff();
    // One second is taken to be enough for the amp envelope's release to reach idle.
    rig.render (48000);
    ASSERT_FALSE (rig.voice.isSounding());
    rig.voice.noteOn (45, 1.0f, false);
    EXPECT_EQ (rig.voice.getNoteState().current, 45.0f);
}

TEST (VoiceNote, LongGlideArrivesAtItsNote)
{
    VoiceRig rig;
    rig.set ("glideTime", 2.0f);
    rig.voice.noteOn (40, 1.0f, false);
    // The legato note follows at once, without rendering, so the glide starts from note 40's
    // pitch.
    rig.voice.noteOn (52, 1.0f, true);
    // A residue of 12 × exp(-20) ≈ 2.5e-8 semitones is far below the 1e-5 tolerance.
    rig.render (48000 * 40); // 20 time constants
    EXPECT_NEAR (rig.voice.getNoteState().current, 52.0, 1e-5);
}

TEST (VoiceNote, GlideTimeIsCappedAtTwoSecondsAndZeroJumps)
{
    struct Case { float seconds; double coefficient; };
    // The per-sample coefficient is 1 - exp(-1/(rate × seconds)). Times above 2 s are held at 2 s,
    // and a zero or negative time gives 1, an immediate jump. For example, 0.5 s gives 1 -
    // exp(-1/24000).
    const Case cases[] {
        { 0.0f, 1.0 }, { 2.0f, 1.0 - std::exp (-1.0 / (48000.0 * 2.0)) }, { 5.0f, 1.0 - std::exp (-1.0 / (48000.0 * 2.0)) },
        { 0.5f, 1.0 - std::exp (-1.0 / 24000.0) }, { -1.0f, 1.0 },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        // store bypasses the knob's range, so the voice itself must clamp the value.
        rig.store ("glideTime", c.seconds); // past the knob's range, as a corrupt state could
        rig.voice.noteOn (60, 1.0f, false);
        EXPECT_DOUBLE_EQ (rig.voice.getNoteState().glideCoefficient, c.coefficient) << c.seconds;
    }
}

TEST (VoiceNote, LegatoChangesPitchAndNoteValuesButRestartsNothing)
{
    VoiceRig rig;
    rig.set ("phaseMode", 2.0f); // restart phases on every note
    rig.set ("ampAttack", 0.05f);
    rig.voice.noteOn (60, 0.5f, false);
    rig.render (480); // a fifth of the way up the attack
    // Snapshot slot 9 is read here as the amp envelope's level, partway up its attack.
    const float ampBefore = rig.voice.getModulationSnapshot().get (9);
    const float randomBefore = rig.voice.getNoteState().random;

    rig.voice.noteOn (67, 0.9f, true);
    // One sample is rendered so the legato note's values are in place before they are read.
    rig.render (1);
    const auto& n = rig.voice.getNoteState();
    EXPECT_EQ (n.target, 67.0f);
    EXPECT_FLOAT_EQ (n.velocity, 0.9f);
    // The key value is the note over 127: 67/127 ≈ 0.528.
    EXPECT_FLOAT_EQ (n.key, 67.0f / 127.0f);
    // The random value is drawn again even on a legato note.
    EXPECT_NE (n.random, randomBefore);
    // The attack carries on from where it was instead of starting again.
    EXPECT_GT (rig.voice.getModulationSnapshot().get (9), ampBefore);
}

TEST (VoiceNote, LegatoNoteIntoSilenceStillSounds)
{
    VoiceRig rig;
    // Legato with nothing sounding must still start the envelopes, or the note would stay silent.
    rig.voice.noteOn (60, 1.0f, true);
    EXPECT_TRUE (rig.voice.isSounding());
    EXPECT_GT (selvane::testing::rmsOf (rig.render (4800).left, 480), 0.5f);
}

// Correlation of two stretches: near 1 when they are the same wave in the same phase.
double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    // Sums are kept in double so that 1920 squared samples lose no precision. An all-zero stretch
    // makes the denominator 0, and the result is then not a number, which fails both checks where
    // it is used.
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    // The result is normalised to -1..1, so amplitude differences do not matter, only wave shape
    // and phase.
    return ab / std::sqrt (aa * bb);
}

TEST (VoiceNote, PhaseModeDecidesWhichNoteOnsRestartTheOscillators)
{
    // Note 60 for 1000 samples leaves the oscillator at a phase of about 0.45 when note 67 comes.
    const auto secondNote = [] (int phaseMode, bool fromSilence, bool legato) {
        VoiceRig rig;
        rig.set ("phaseMode", (float) phaseMode);
        rig.voice.noteOn (60, 1.0f, false);
        rig.render (1000);
        if (fromSilence)
        {
            rig.voice.noteOff();
            // Half a second after note-off the voice is expected to have gone idle, so the next
            // note counts as coming from silence.
            rig.render (24000);
        }
        rig.voice.noteOn (67, 1.0f, legato);
        return rig.render (2400).left;
    };
    VoiceRig fresh;
    fresh.voice.noteOn (67, 1.0f, false);
    const auto reference = fresh.render (2400).left; // starts at phase 0

    struct Case { int phaseMode; bool fromSilence, legato, restarts; };
    // Mode 2 restarts on every non-legato note, mode 1 only from silence, and mode 0 never.
    const Case cases[] {
        { 2, false, false, true }, { 2, false, true, false }, { 1, false, false, false }, { 1, true, false, true },
        { 0, false, false, false },
    };
    for (const auto& c : cases)
    {
        // Comparison starts 10 ms in, past the onset.
        const double r = correlation (secondNote (c.phaseMode, c.fromSilence, c.legato), reference, 480, 2400);
        if (c.restarts)
            EXPECT_GT (r, 0.999) << "phase mode " << c.phaseMode;
        else
            EXPECT_LT (r, 0.9) << "phase mode " << c.phaseMode;
    }
}

TEST (VoiceNote, VelocityScalesFilterEnvelopeAndDriveByTheirAmounts)
{
    struct Case { float toFilter, toDrive, velocity, filterScale, driveScale; };
    // The scale is 1 - amount + amount × velocity. For example, drive amount 1 at velocity 0.25
    // gives 0.25, and amount 0.5 at velocity 0 gives 0.5.
    const Case cases[] {
        { 0.0f, 1.0f, 0.25f, 1.0f, 0.25f }, { 1.0f, 0.0f, 0.25f, 0.25f, 1.0f }, { 0.5f, 0.5f, 0.0f, 0.5f, 0.5f },
        { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("velToFilterEnv", c.toFilter);
        rig.set ("velToDrive", c.toDrive);
        rig.voice.noteOn (60, c.velocity, false);
        EXPECT_FLOAT_EQ (rig.voice.getNoteState().filterEnvVelocityScale, c.filterScale);
        EXPECT_FLOAT_EQ (rig.voice.getNoteState().driveVelocityScale, c.driveScale);
    }
    VoiceRig rig;
    // A NaN velocity and a velocity above 1 both end up as 1.
    rig.voice.noteOn (60, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (rig.voice.getNoteState().velocity, 1.0f);
    rig.voice.noteOn (60, 7.0f, false);
    EXPECT_EQ (rig.voice.getNoteState().velocity, 1.0f);
}

TEST (VoiceNote, FollowMakesOscillatorTwoCopyOscillatorOne)
{
    const auto renderWith = [] (float osc2Wave, float osc2Level) {
        VoiceRig rig;
        rig.set ("oscRelation", 2.0f);
        rig.set ("osc1Wave", 3.0f);
        rig.set ("osc1DcwDepth", 0.6f);
        rig.set ("osc2Detune", 7.0f);
        rig.set ("osc2Wave", osc2Wave);
        rig.set ("osc2Level", osc2Level);
        rig.voice.noteOn (48, 1.0f, false);
        return rig.render (9600).left;
    };
    const auto a = renderWith (0.0f, -90.0f);
    // Oscillator 2's own wave and level differ between the two renders, yet the output is
    // identical, so they are ignored under this relation.
    EXPECT_EQ (a, renderWith (9.0f, 6.0f));
    EXPECT_GT (selvane::testing::rmsOf (a, 2000), 0.9f) << "both oscillators at 0 dB";
}

TEST (VoiceNote, HzDetuneSpreadsTheSecondOscillatorAcrossTheChannels)
{
    struct Case { float spread; double leftHz, rightHz; };
    // With full spread the right channel's copy of oscillator 2 takes the opposite offset, -5 Hz.
    const Case cases[] { { 0.0f, 5.0, 5.0 }, { 1.0f, 5.0, -5.0 } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("detuneMode", 1.0f);
        rig.set ("osc2DetuneHz", 5.0f);
        rig.set ("reeseSpread", c.spread);
        rig.set ("osc1Level", -90.0f);
        rig.set ("osc2Level", 0.0f);
        rig.set ("monoLowEnabled", 0.0f); // it would fold some of each side into the other
        rig.voice.noteOn (69, 1.0f, false);
        const auto out = rig.render (48000);
        EXPECT_NEAR (zeroCrossingFrequency (out.left, 48000.0, 2000), 440.0 + c.leftHz, 0.02);
        EXPECT_NEAR (zeroCrossingFrequency (out.right, 48000.0, 2000), 440.0 + c.rightHz, 0.02);
    }
}

TEST (VoiceNote, BeatPhaseSourceCyclesAtTheDifferenceOfTheSpreadCopies)
{
    struct Case { float spread; int expectedCycles; };
    // The copies at +5 and -5 Hz differ by 10 Hz, so 10 cycles in a second. With no spread they
    // coincide and the source never cycles.
    const Case cases[] { { 0.0f, 0 }, { 1.0f, 10 } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set ("detuneMode", 1.0f);
        rig.set ("osc2DetuneHz", 5.0f);
        rig.set ("reeseSpread", c.spread);
        rig.voice.noteOn (69, 1.0f, false);
        std::vector<float> beat;
        juce::AudioBuffer<float> buffer (2, 48);
        // 1000 blocks of 48 samples, reading snapshot slot 12 after each, sample the source at 1
        // kHz.
        for (int block = 0; block < 1000; ++block) // one second, read every millisecond
        {
            rig.voice.render (buffer, 0, 48);
            beat.push_back (rig.voice.getModulationSnapshot().get (12));
        }
        int upward = 0;
        // Counts rising zero crossings, one per cycle, allowing ±1 for where the second starts and
        // ends.
        for (size_t i = 1; i < beat.size(); ++i)
            upward += (beat[i - 1] < 0.0f && beat[i] >= 0.0f) ? 1 : 0;
        EXPECT_NEAR (upward, c.expectedCycles, 1) << "spread " << c.spread;
    }
}

TEST (VoiceNote, WithoutDriftTheOscillatorsStayExactlyInTune)
{
    VoiceRig rig (96000.0, 512);
    rig.set ("osc2Level", 0.0f);
    rig.voice.noteOn (69, 1.0f, false);
    const auto out = rig.render (96000 * 2);
    // With no drift set, a 0.01-cent bound over two seconds allows practically no wander.
    EXPECT_NEAR (centsBetween (zeroCrossingFrequency (out.left, 96000.0, 4000), 440.0), 0.0, 0.01);

    VoiceRig drifting (96000.0, 512);
    drifting.set ("oscDrift", 1.0f);
    drifting.set ("osc1Level", -90.0f);
    drifting.set ("osc2Level", 0.0f);
    drifting.voice.noteOn (69, 1.0f, false);
    const auto moved = drifting.render (96000 * 2);
    const double cents = centsBetween (zeroCrossingFrequency (moved.left, 96000.0, 4000), 440.0);
    // Drift must move the average pitch noticeably, by more than 0.5 cents, but stay under 60
    // cents.
    EXPECT_GT (std::abs (cents), 0.5);
    EXPECT_LT (std::abs (cents), 60.0);
}
} // namespace
