// Each control of the voice's signal path does what its name says: sub, noise, drive, filter,
// multiband drive, modulation effect and post EQ, measured on the rendered sound.
#include "VoiceHarness.h"
#include "processor/PluginProcessor.h"

namespace
{
using selvane::testing::allFinite;
using selvane::testing::applyAll;
using selvane::testing::bandPower;
using selvane::testing::powerDb;
using selvane::testing::Setting;
using selvane::testing::magnitudeSpectrum;
using selvane::testing::peakOf;
using selvane::testing::rmsOf;
using selvane::testing::VoiceRig;
using selvane::testing::zeroCrossingFrequency;

// Amplitude of the component at hz, by correlation over whole cycles from `from`.
double toneAmplitude (const std::vector<float>& x, size_t from, double hz, double rate = 48000.0)
{
    // n is the longest span from `from` that holds a whole number of cycles of hz, so the
    // correlation with any other whole-cycle harmonic sums close to zero. For example, with 24000
    // samples, `from` 4800 and 110 Hz, 19200 × 110 / 48000 gives exactly 44 cycles, so n = 19200.
    // With a frequency that fits no whole count, the floor drops the partial cycle and the size_t
    // cast truncates the sample count. `from` must not exceed x.size(), because the subtraction is
    // unsigned.
    const auto n = (size_t) (std::floor ((double) (x.size() - from) * hz / rate) * rate / hz);
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // The reference phase starts at 0 on sample `from`, so re and im together give the
        // component's magnitude whatever its own phase.
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate;
        re += x[from + i] * std::cos (phase);
        im += x[from + i] * std::sin (phase);
    }
    // Over whole cycles a sine of peak A correlates to A·n/2, so scaling by 2/n returns A itself.
    // A full-level sine therefore reads 1.0.
    return 2.0 * std::sqrt (re * re + im * im) / (double) n;
}

// Equal-tempered pitch with note 69 at 440 Hz. Note 57 gives 220 Hz, note 45 gives 110 Hz and note
// 60 gives about 261.6 Hz.
double hzOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// The oscillators silent, so only the sub or the noise is heard.
const std::vector<Setting> kOscillatorsOff { { "osc1Level", -90.0f }, { "osc2Level", -90.0f } };

//==============================================================================
TEST (VoiceControls, SubPlaysAtItsOctaveSemitoneAndFine)
{
    // semitonesFromNote is the sub's expected offset from the played note. In these cases octave
    // index 0 is −24, 1 is −12, 2 is 0 and 4 is +24. The last two cases add semitone and fine (in
    // cents): −12 + 7 = −5, and 0 − 3 + 50/100 = −2.5.
    struct Case { float octaveIndex, semitone, fine; double semitonesFromNote; };
    const Case cases[] { { 0, 0, 0, -24.0 }, { 1, 0, 0, -12.0 }, { 2, 0, 0, 0.0 }, { 4, 0, 0, 24.0 }, { 1, 7, 0, -5.0 }, { 2, -3, 50, -2.5 } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        applyAll (rig, kOscillatorsOff);
        // subLevel 0 dB with both oscillators at −90 dB leaves the sub as the only audible source.
        applyAll (rig, { { "subLevel", 0.0f }, { "subOctave", c.octaveIndex }, { "subSemitone", c.semitone }, { "subFine", c.fine } });
        rig.voice.noteOn (57, 1.0f, false);
        const auto out = rig.render (48000);
        const double expected = hzOf (57.0 + c.semitonesFromNote);
        // The pitch error is expressed in cents (1200·log2 of measured over expected) and must
        // stay within half a cent.
        EXPECT_NEAR (1200.0 * std::log2 (zeroCrossingFrequency (out.left, 48000.0, 4800) / expected), 0.0, 0.5) << c.semitonesFromNote;
        // The amplitude is read from sample 4800 (0.1 s in), past the note's start.
        EXPECT_NEAR (toneAmplitude (out.left, 4800, expected), 1.0, 0.1) << "a full-level sine";
    }
}

TEST (VoiceControls, SubRoutingSendsTheSubThroughTheFilterOrAroundIt)
{
    // The sub two octaves above the note against a 150 Hz low-pass.
    struct Case { float routing, send; bool filtered; };
    // Routing 0 with send 1 must pass through the filter and be cut. Routing 0 with send 0, and
    // routing 1 even with send 1, must bypass it at full level.
    const Case cases[] { { 0, 1, true }, { 0, 0, false }, { 1, 1, false } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        applyAll (rig, kOscillatorsOff);
        // Octave index 4 puts the sub 24 semitones above note 57, at 880 Hz. That is about 2.5
        // octaves above the 150 Hz cutoff.
        applyAll (rig, { { "subLevel", 0.0f }, { "subOctave", 4.0f }, { "filterCutoff", 150.0f }, { "subRouting", c.routing }, { "subDriveSend", c.send } });
        rig.voice.noteOn (57, 1.0f, false);
        // 880 Hz is hzOf(57 + 24). The correlation is taken at the sub's own frequency, so nothing
        // else counts toward the level.
        const double level = toneAmplitude (rig.render (24000).left, 4800, 880.0);
        if (c.filtered)
            EXPECT_LT (level, 0.01) << "routing " << c.routing << ", send " << c.send;
        else
            EXPECT_NEAR (level, 1.0, 0.05) << "routing " << c.routing << ", send " << c.send;
    }
}

TEST (VoiceControls, SubInPhaseDistortionModeTakesItsWaveAndDcw)
{
    // Returns the second harmonic's amplitude over the fundamental's for the sub at the note
    // itself (220 Hz). The filter is off so only the wave's own shape sets the ratio.
    const auto harmonics = [] (float mode, float dcw) {
        VoiceRig rig;
        applyAll (rig, kOscillatorsOff);
        applyAll (rig, { { "subLevel", 0.0f }, { "subOctave", 2.0f }, { "subMode", mode }, { "subWave", 0.0f }, { "subDcwDepth", dcw }, { "filterEnabled", 0.0f } });
        rig.voice.noteOn (57, 1.0f, false);
        const auto out = rig.render (24000);
        return toneAmplitude (out.left, 4800, 440.0) / toneAmplitude (out.left, 4800, 220.0);
    };
    EXPECT_LT (harmonics (0.0f, 1.0f), 0.001) << "sine mode";
    EXPECT_LT (harmonics (1.0f, 0.0f), 0.001) << "pd mode at DCW 0 is a cosine";
    EXPECT_GT (harmonics (1.0f, 1.0f), 0.3) << "pd saw at full DCW";
}

TEST (VoiceControls, NoiseSoundsInItsColourUncorrelatedOnTheTwoChannels)
{
    // For each colour, the power in 4–16 kHz minus the power in 100–400 Hz, in dB.
    double highShareDb[3] {};
    for (int colour = 0; colour < 3; ++colour)
    {
        VoiceRig rig;
        applyAll (rig, kOscillatorsOff);
        applyAll (rig, { { "noiseLevel", 0.0f }, { "noiseColour", (float) colour }, { "filterEnabled", 0.0f } });
        rig.voice.noteOn (60, 1.0f, false);
        const auto out = rig.render (48000);
        // ASSERT stops the test here, so a silent colour is not measured further.
        ASSERT_GT (rmsOf (out.left, 4800), 0.01f) << colour;
        // For white noise, band power scales with bandwidth: 12000 Hz over 300 Hz is 40×, about 16
        // dB. That is the value checked for colour 0 below.
        highShareDb[colour] = powerDb (bandPower (out.left, 8192, 4000.0, 16000.0)) - powerDb (bandPower (out.left, 8192, 100.0, 400.0));
        if (colour != 0)
            continue; // the coloured noises hold too few independent samples in a second to tell
        // Normalised cross-correlation of the two channels from sample 4800 on. Independent white
        // noises give a value near 0, and identical ones give 1.
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (size_t i = 4800; i < out.left.size(); ++i)
        {
            lr += (double) out.left[i] * out.right[i];
            ll += (double) out.left[i] * out.left[i];
            rr += (double) out.right[i] * out.right[i];
        }
        EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.05) << "left and right uncorrelated";
    }
    // White is flat; pink falls 3 dB per octave (about 15 dB over these bands); brown 6.
    EXPECT_NEAR (highShareDb[0], 10.0 * std::log10 (12000.0 / 300.0), 2.0);
    // Pink must sit 11–19 dB below white's share, and brown must sit at least 10 dB below pink.
    EXPECT_NEAR (highShareDb[0] - highShareDb[1], 15.0, 4.0);
    EXPECT_LT (highShareDb[2], highShareDb[1] - 10.0);
}

TEST (VoiceControls, NoiseRoutingPutsTheNoiseBeforeOrAfterTheFilter)
{
    // Share of 3–12 kHz power in all of 20 Hz–12 kHz, in dB. Unfiltered white noise gives about
    // 10·log10(9000/11980), roughly −1.2 dB, which is above the −2 dB bound. A 300 Hz low-pass
    // ahead of the noise must push it below −40 dB.
    const auto highShare = [] (float routing) {
        VoiceRig rig;
        applyAll (rig, kOscillatorsOff);
        applyAll (rig, { { "noiseLevel", 0.0f }, { "noiseRouting", routing }, { "filterCutoff", 300.0f } });
        rig.voice.noteOn (60, 1.0f, false);
        const auto out = rig.render (24000);
        return powerDb (bandPower (out.left, 4096, 3000.0, 12000.0)) - powerDb (bandPower (out.left, 4096, 20.0, 12000.0));
    };
    EXPECT_LT (highShare (0.0f), -40.0) << "before the filter";
    EXPECT_GT (highShare (1.0f), -2.0) << "after it";
}

TEST (VoiceControls, DriveGainMixAndMakeupSetTheLevel)
{
    // Every call switches the filter off and measures the 220 Hz fundamental of note 57, so only
    // the drive stage changes the level.
    const auto level = [] (std::vector<Setting> settings) {
        VoiceRig rig;
        settings.push_back ({ "filterEnabled", 0.0f });
        applyAll (rig, settings);
        rig.voice.noteOn (57, 1.0f, false);
        return toneAmplitude (rig.render (24000).left, 4800, 220.0);
    };
    const double plain = level ({});
    // With the default mix, driveGain alone shifts the level by its own decibels.
    EXPECT_NEAR (20.0 * std::log10 (level ({ { "driveGain", -12.0f } }) / plain), -12.0, 0.05);
    // Mix 0 leaves only the dry path, so the gain has no effect.
    EXPECT_NEAR (20.0 * std::log10 (level ({ { "driveGain", -12.0f }, { "driveMix", 0.0f } }) / plain), 0.0, 0.05);
    // Half dry plus half wet at −12 dB is 0.5 + 0.5 × 0.2512 = 0.6256, about −4.07 dB. This
    // assumes the dry and wet paths add in phase.
    EXPECT_NEAR (20.0 * std::log10 (level ({ { "driveGain", -12.0f }, { "driveMix", 0.5f } }) / plain), 20.0 * std::log10 (0.5 + 0.5 * 0.2512), 0.1);
    // Soft drive squashes a full-scale cosine; the make-up brings it back to the undriven level.
    const double squashed = level ({ { "drive", 12.0f } });
    const double madeUp = level ({ { "drive", 12.0f }, { "driveAutoMakeup", 1.0f } });
    // 12 dB of soft drive must more than halve the fundamental of a full-scale input.
    EXPECT_LT (squashed, 0.5 * plain);
    EXPECT_NEAR (20.0 * std::log10 (madeUp / plain), 0.0, 1.5);
}

TEST (VoiceControls, DriveModesAddTheirOwnHarmonics)
{
    // Returns the second and third harmonics of note 45 (220 and 330 Hz) relative to its 110 Hz
    // fundamental, in dB.
    const auto harmonicsDb = [] (float mode, float drive) {
        VoiceRig rig;
        applyAll (rig, { { "drive", drive }, { "driveMode", mode }, { "filterEnabled", 0.0f } });
        rig.voice.noteOn (45, 1.0f, false);
        const auto out = rig.render (24000);
        const double fundamental = toneAmplitude (out.left, 4800, 110.0);
        return std::array<double, 2> { 20.0 * std::log10 (toneAmplitude (out.left, 4800, 220.0) / fundamental),
                                       20.0 * std::log10 (toneAmplitude (out.left, 4800, 330.0) / fundamental) };
    };
    const auto clean = harmonicsDb (0.0f, 0.0f);
    // Undriven, the third harmonic stays more than 80 dB down.
    EXPECT_LT (clean[1], -80.0);
    const auto soft = harmonicsDb (0.0f, 18.0f);
    EXPECT_GT (soft[1], -20.0) << "soft: odd harmonics";
    // A symmetric curve makes odd harmonics only, so the second stays below −60 dB.
    EXPECT_LT (soft[0], -60.0) << "soft is symmetric";
    const auto diode = harmonicsDb (1.0f, 18.0f);
    EXPECT_GT (diode[1], -30.0) << "diode";
    // The diode's third harmonic must differ from the soft curve's by more than 1 dB.
    EXPECT_GT (std::abs (diode[1] - soft[1]), 1.0) << "diode is not the soft curve";
    EXPECT_GT (harmonicsDb (2.0f, 12.0f)[1], -20.0) << "fold";
}

TEST (VoiceControls, CutoffResonanceAndEnvelopeShapeTheSpectrum)
{
    // The saw at full DCW is placed ahead of the caller's settings, so a case can still override
    // either one.
    const auto play = [] (std::vector<Setting> settings, int samples = 24000) {
        VoiceRig rig;
        settings.insert (settings.begin(), { { "osc1Wave", 0.0f }, { "osc1DcwDepth", 1.0f } });
        applyAll (rig, settings);
        rig.voice.noteOn (45, 1.0f, false);
        return rig.render (samples).left;
    };
    // Share of 2–20 kHz in 20 Hz–20 kHz, in dB, measured from `from`. A darker sound gives a more
    // negative value.
    const auto highDb = [] (const std::vector<float>& x, size_t from = 4096) {
        return powerDb (bandPower (x, from, 2000.0, 20000.0, 48000.0, 12)) - powerDb (bandPower (x, from, 20.0, 20000.0, 48000.0, 12));
    };
    const double open = highDb (play ({}));
    const double closed = highDb (play ({ { "filterCutoff", 500.0f } }));
    // A 500 Hz cutoff must remove at least 40 dB of that share compared with the default cutoff.
    EXPECT_LT (closed, open - 40.0);
    EXPECT_NEAR (highDb (play ({ { "filterCutoff", 500.0f }, { "filterEnabled", 0.0f } })), open, 1.0) << "switched off";

    // Resonance lifts the harmonic nearest the cutoff (the 9th of 110 Hz).
    const auto atCutoff = [&] (float resonance) {
        // 990 Hz is the 9th harmonic of note 45's 110 Hz. Placing the cutoff on it lets resonance
        // lift a component that is really present.
        return toneAmplitude (play ({ { "filterCutoff", 990.0f }, { "filterReso", resonance } }), 4800, 990.0);
    };
    EXPECT_GT (atCutoff (0.9f), 4.0 * atCutoff (0.0f));

    // The envelope opens the filter at the attack and closes it as it decays to sustain 0.
    const auto swept = play ({ { "filterCutoff", 200.0f }, { "filterEnvAmount", 48.0f }, { "filterSustain", 0.0f }, { "filterDecay", 0.3f } }, 48000);
    // Over one second, the whole render (which includes the opening) must be at least 20 dB
    // brighter than its tail from sample 40000 (about 0.83 s). By then the envelope has decayed to
    // sustain 0.
    EXPECT_GT (highDb (swept, 0), highDb (swept, 40000) + 20.0);
}

TEST (VoiceControls, PhaseModelFollowsItsMixNotchAndStereoControls)
{
    const auto play = [] (std::vector<Setting> settings) {
        VoiceRig rig;
        // These settings come first and the oscillators are silenced after the caller's settings,
        // so the noise at 0 dB is the only input to filter model 3.
        settings.insert (settings.begin(), { { "filterModel", 3.0f }, { "filterCutoff", 1000.0f }, { "noiseLevel", 0.0f } });
        applyAll (rig, settings);
        applyAll (rig, kOscillatorsOff);
        rig.voice.noteOn (60, 1.0f, false);
        return rig.render (24000);
    };
    // With mix 0 or notch 0 the phase model passes the input: the noise comes out unfiltered.
    const auto dry = play ({ { "filterEnabled", 0.0f } });
    // Each of mix 0 and notch 0, set alone, must reproduce the unfiltered render to within 1e-4 on
    // every 11th sample.
    for (const auto& s : std::vector<Setting> { { "phaseMix", 0.0f }, { "phaseNotch", 0.0f } })
    {
        const auto out = play ({ s });
        for (size_t i = 0; i < out.left.size(); i += 11)
            ASSERT_NEAR (out.left[i], dry.left[i], 1.0e-4f) << s.id;
    }
    // Notches at the default mix and notch: the band around the cutoff dips.
    const auto notched = play ({});
    // The 900–1100 Hz band around the cutoff must lie at least 6 dB below the dry render's.
    EXPECT_LT (powerDb (bandPower (notched.left, 4096, 900.0, 1100.0)), powerDb (bandPower (dry.left, 4096, 900.0, 1100.0)) - 6.0);
    // The stereo control moves the left and right notches apart: a mono saw comes out stereo.
    for (float stereo : { 0.0f, 1.0f })
    {
        VoiceRig rig;
        // A saw from oscillator 1 is used here rather than noise: a mono source is the same on
        // both channels, so any L−R difference comes from the filter.
        applyAll (rig, { { "filterModel", 3.0f }, { "filterCutoff", 1000.0f }, { "osc1DcwDepth", 1.0f }, { "phaseStereo", stereo } });
        rig.voice.noteOn (45, 1.0f, false);
        const auto out = rig.render (24000);
        double side = 0.0;
        for (size_t i = 4800; i < out.left.size(); ++i)
            side += std::abs (out.left[i] - out.right[i]) / 19200.0;
        if (stereo > 0.0f)
            EXPECT_GT (side, 0.05);
        else
            EXPECT_EQ (side, 0.0);
    }
}

TEST (VoiceControls, MultibandDriveAddsHarmonicsPerBandAndMixZeroIsTransparent)
{
    const auto play = [] (std::vector<Setting> settings) {
        VoiceRig rig;
        settings.push_back ({ "filterEnabled", 0.0f });
        applyAll (rig, settings);
        rig.voice.noteOn (45, 1.0f, false);
        return rig.render (24000).left;
    };
    const auto off = play ({});
    // Ratio of the 330 Hz third harmonic to the 110 Hz fundamental of note 45.
    const auto third = [] (const std::vector<float>& x) { return toneAmplitude (x, 4800, 330.0) / toneAmplitude (x, 4800, 110.0); };
    EXPECT_LT (third (off), 1.0e-4);
    // Driving only the low band must create a third harmonic above 5% of the fundamental.
    EXPECT_GT (third (play ({ { "mbdEnable", 1.0f }, { "mbdLowAmount", 24.0f } })), 0.05) << "the 110 Hz tone lies in the low band";
    // Driving only the high band must leave the ratio under 1e-3.
    EXPECT_LT (third (play ({ { "mbdEnable", 1.0f }, { "mbdHighAmount", 24.0f } })), 1.0e-3) << "the high band holds nothing to drive";
    const auto mixZero = play ({ { "mbdEnable", 1.0f }, { "mbdLowAmount", 24.0f }, { "mbdMix", 0.0f } });
    // With mix 0 the driven render must match the undriven one to 1e-6 on every 13th sample.
    for (size_t i = 0; i < off.size(); i += 13)
        ASSERT_NEAR (mixZero[i], off[i], 1.0e-6f);
    // Undriven bands recombine flat whatever the crossovers.
    const auto flat = play ({ { "mbdEnable", 1.0f }, { "mbdLowCross", 100.0f }, { "mbdHighCross", 1000.0f } });
    // With no band amounts set, splitting at 100 Hz and 1 kHz must leave the 110 Hz fundamental
    // within 0.01 of the unsplit level.
    EXPECT_NEAR (toneAmplitude (flat, 4800, 110.0), toneAmplitude (off, 4800, 110.0), 0.01);
}

TEST (VoiceControls, ModulationEffectIsStereoAndItsTailOutlivesTheNote)
{
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        VoiceRig rig;
        // Full depth, mix and feedback make the effect as audible as possible. Amp release 0 lets
        // the tail be heard after noteOff.
        applyAll (rig, { { "modFxEnable", 1.0f }, { "modFxMode", mode }, { "modFxDepth", 1.0f }, { "modFxMix", 1.0f },
                      { "modFxFeedback", 0.9f }, { "ampRelease", 0.0f }, { "monoLowEnabled", 0.0f } });
        rig.voice.noteOn (57, 1.0f, false);
        const auto held = rig.render (24000);
        double side = 0.0;
        for (size_t i = 4800; i < held.left.size(); ++i)
            side += std::abs (held.left[i] - held.right[i]);
        // The mean absolute L−R over the held part must exceed 0.01.
        EXPECT_GT (side / 19200.0, 0.01) << "mode " << mode << ": the right LFO runs a quarter cycle ahead";

        rig.voice.noteOff();
        const auto tail = rig.render (48000);
        ASSERT_TRUE (allFinite (tail.left) && allFinite (tail.right));
        // Only modes 0 and 1 must still sound shortly after noteOff. Mode 2 is checked only for
        // finite output and final silence.
        if (mode < 2.0f) // the delay lines ring on; the phaser has nothing to hold
        {
            EXPECT_GT (peakOf (tail.left, 64, 480), 1.0e-3f) << "mode " << mode << ": the tail sounds after the amp";
        }
        // From sample 36000 (0.75 s after noteOff) the left channel must be exactly zero.
        EXPECT_EQ (peakOf (tail.left, 36000), 0.0f) << "mode " << mode << ": and stops";
    }
}

TEST (VoiceControls, PostEqTiltsAndNotches)
{
    const auto play = [] (std::vector<Setting> settings) {
        VoiceRig rig;
        // Noise routed after the filter, with the post EQ on and the oscillators silenced below,
        // gives a broadband input that shows the EQ curve directly.
        settings.insert (settings.begin(), { { "noiseLevel", 0.0f }, { "noiseRouting", 1.0f }, { "postEqEnable", 1.0f } });
        applyAll (rig, settings);
        applyAll (rig, kOscillatorsOff);
        rig.voice.noteOn (60, 1.0f, false);
        return rig.render (48000).left;
    };
    const auto flat = play ({});
    // Band power of x minus that of the flat render, in dB. This is the EQ's gain over the band.
    const auto relative = [&] (const std::vector<float>& x, double lo, double hi) {
        return powerDb (bandPower (x, 8192, lo, hi, 48000.0, 15)) - powerDb (bandPower (flat, 8192, lo, hi, 48000.0, 15));
    };
    for (float tilt : { -12.0f, 12.0f })
    {
        const auto tilted = play ({ { "postEqTilt", tilt } });
        // A tilt of t dB must move 30–60 Hz by −t and 10–16 kHz by +t, within 1 dB. For example,
        // −12 lifts the lows by 12 dB and cuts the highs by 12 dB.
        EXPECT_NEAR (relative (tilted, 30.0, 60.0), -tilt, 1.0) << "lows, tilt " << tilt;
        EXPECT_NEAR (relative (tilted, 10000.0, 16000.0), tilt, 1.0) << "highs, tilt " << tilt;
    }
    const auto notched = play ({ { "postEqNotchHz", 2000.0f }, { "postEqNotchDepth", 1.0f } });
    // A full-depth notch at 2 kHz must cut 1990–2010 Hz by 18 ± 1.5 dB, while 8–9 kHz stays within
    // 0.5 dB.
    EXPECT_NEAR (relative (notched, 1990.0, 2010.0), -18.0, 1.5);
    EXPECT_NEAR (relative (notched, 8000.0, 9000.0), 0.0, 0.5);
}

//==============================================================================
// Through the whole processor: every control of the signal path changes what is heard.
TEST (VoiceControls, EveryControlOfTheSignalPathChangesTheSoundThroughTheProcessor)
{
    // Each case renders the context alone, then the context plus the change, and compares the two
    // renders.
    struct Case { std::vector<Setting> context; Setting change; };
    const std::vector<Setting> sub { { "subLevel", -6.0f } }, pdSub { { "subLevel", -6.0f }, { "subMode", 1.0f }, { "subDcwDepth", 0.5f } };
    const std::vector<Setting> noise { { "noiseLevel", -12.0f } }, phase { { "filterModel", 3.0f } };
    const std::vector<Setting> feedback { { "feedbackAmount", 0.8f } };
    const std::vector<Setting> bands { { "mbdEnable", 1.0f }, { "mbdLowAmount", 18.0f }, { "mbdMidAmount", 18.0f }, { "mbdHighAmount", 18.0f } };
    const std::vector<Setting> fx { { "modFxEnable", 1.0f } }, flanger { { "modFxEnable", 1.0f }, { "modFxMode", 1.0f } };
    const std::vector<Setting> eq { { "postEqEnable", 1.0f } }, env { { "filterEnvAmount", 36.0f }, { "filterCutoff", 300.0f } };
    // Each context switches on the stage the change acts on. For example, subMode is tried only
    // with the sub audible, and the crossovers only with every band driven.
    const Case cases[] {
        { {}, { "subLevel", -6.0f } }, { sub, { "subMode", 1.0f } }, { pdSub, { "subWave", 5.0f } }, { pdSub, { "subDcwDepth", 1.0f } },
        { sub, { "subOctave", 3.0f } }, { sub, { "subSemitone", 5.0f } }, { sub, { "subFine", 40.0f } },
        { sub, { "subDriveSend", 0.0f } }, { sub, { "subRouting", 1.0f } },
        { {}, { "noiseLevel", -12.0f } }, { noise, { "noiseColour", 2.0f } }, { noise, { "noiseRouting", 1.0f } },
        { {}, { "mode", 1.0f } },
        { {}, { "drive", 18.0f } }, { {}, { "driveMode", 2.0f } }, { {}, { "drivePosition", 1.0f } }, { {}, { "driveGain", -6.0f } },
        { {}, { "driveMix", 0.3f } }, { {}, { "driveAutoMakeup", 1.0f } }, { {}, { "velToDrive", 1.0f } },
        { {}, { "filterEnabled", 0.0f } }, { {}, { "filterCutoff", 500.0f } }, { {}, { "filterReso", 0.9f } },
        { {}, { "filterEnvAmount", 24.0f } }, { env, { "velToFilterEnv", 1.0f } }, { env, { "filterDecay", 0.05f } },
        { {}, { "filterModel", 1.0f } }, { {}, { "filterModel", 2.0f } }, { {}, { "filterModel", 3.0f } },
        { phase, { "phaseMix", 1.0f } }, { phase, { "phaseNotch", 0.5f } }, { phase, { "phaseStereo", 1.0f } },
        { {}, { "feedbackAmount", 0.8f } }, { feedback, { "feedbackTone", 200.0f } }, { feedback, { "feedbackPosition", 1.0f } },
        { {}, { "mbdEnable", 1.0f } }, { bands, { "mbdMix", 0.4f } }, { bands, { "mbdMidAmount", 6.0f } },
        { bands, { "mbdLowCross", 500.0f } }, { bands, { "mbdHighCross", 5000.0f } }, { bands, { "mbdLowMode", 3.0f } },
        { bands, { "mbdMidMode", 2.0f } }, { bands, { "mbdHighMode", 3.0f } },
        { {}, { "modFxEnable", 1.0f } }, { fx, { "modFxMode", 1.0f } }, { fx, { "modFxRate", 5.0f } }, { fx, { "modFxDepth", 1.0f } },
        { flanger, { "modFxFeedback", 0.9f } }, { fx, { "modFxMix", 1.0f } },
        { {}, { "postEqEnable", 1.0f } }, { eq, { "postEqTilt", -9.0f } }, { eq, { "postEqNotchDepth", 1.0f } },
        { { { "postEqEnable", 1.0f }, { "postEqNotchDepth", 1.0f } }, { "postEqNotchHz", 3000.0f } },
        { {}, { "monoLowEnabled", 0.0f } }, { {}, { "monoLowFreq", 300.0f } },
    };

    const auto render = [] (const std::vector<Setting>& settings) {
        // A fresh processor per render means no parameter or voice state carries over from an
        // earlier case.
        SelvaneAudioProcessor processor;
        auto& tree = processor.getParameterTree();
        // A bright, stereo, moderately driven base: every stage has something to act on.
        const std::vector<Setting> base { { "osc1Wave", 0.0f }, { "osc1DcwDepth", 0.6f }, { "osc2Level", -6.0f }, { "osc2Detune", 9.0f },
                                          { "reeseSpread", 0.5f }, { "filterCutoff", 2500.0f }, { "filterReso", 0.3f }, { "drive", 6.0f },
                                          { "postEqTilt", 6.0f } };
        for (const auto* list : { &base, &settings })
            for (const auto& s : *list)
            {
                // An unknown id is reported as a failure and skipped, and the render goes on.
                auto* p = tree.getParameter (s.id);
                if (p == nullptr)
                    ADD_FAILURE() << "no parameter " << s.id;
                else
                    p->setValueNotifyingHost (p->convertTo0to1 (s.value));
            }
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // A single note-on (channel 1, note 40, velocity 0.6) at the first sample. The buffer is
        // cleared after the first block, so it is sent only once.
        midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.6f), 0);
        std::vector<float> out;
        // Forty blocks of 512 samples make 20480 samples, about 0.43 s. Each block appends its
        // left channel, then its right.
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 512);
        }
        return out;
    };

    for (const auto& c : cases)
    {
        const auto before = render (c.context);
        auto withChange = c.context;
        withChange.push_back (c.change);
        const auto after = render (withChange);
        ASSERT_TRUE (allFinite (after)) << c.change.id;
        double difference = 0.0;
        for (size_t i = 0; i < after.size(); ++i)
            difference += (double) (after[i] - before[i]) * (after[i] - before[i]);
        // The RMS of the sample-by-sample difference must exceed 2% of the unchanged render's RMS.
        EXPECT_GT (std::sqrt (difference / (double) after.size()), 0.02 * rmsOf (before)) << c.change.id << " = " << c.change.value;
    }
}
} // namespace
