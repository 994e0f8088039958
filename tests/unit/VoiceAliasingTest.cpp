// Aliasing of every wave at full DCW through the whole oversampled voice.
#include "VoiceHarness.h"

namespace
{
using selvane::testing::VoiceRig;

struct AliasCase
{
    int wave;
    const char* name;
    double limitDbc;
    int note = 69;
};

// A 440 Hz note at 48 kHz: the worst component off the harmonic series between 20 Hz and 20 kHz.
TEST (VoiceAliasing, EveryWaveAtFullDcwStaysBelowItsAliasingLimit)
{
    const AliasCase cases[] {
        { 0, "saw", -80.0 }, { 1, "square", -80.0 }, { 2, "pulse", -80.0 }, { 3, "sinepulse", -80.0 },
        { 4, "halfsine", -80.0 }, { 5, "ressaw", -80.0 }, { 6, "restriangle", -80.0 },
        { 7, "restrapezoid", -80.0 }, { 9, "respulse", -80.0 }, { 8, "pwm", -80.0 },
        // The pulse-width wave is band-limited by its edge corrections alone, so it is also
        // held to limits high up, where a naive pulse aliases worst: 3520 Hz and 4978 Hz.
        { 8, "pwm", -80.0, 105 }, { 8, "pwm", -80.0, 111 },
    };
    constexpr int order = 16;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " at note " + std::to_string (c.note));
        VoiceRig rig (48000.0, 512);
        rig.set ("osc1Wave", (float) c.wave);
        rig.set ("osc1DcwDepth", 1.0f);
        rig.set ("osc1DcwSustain", 1.0f);
        rig.voice.prepare (48000.0, 512);
        rig.voice.noteOn (c.note, 1.0f, false);
        const auto out = rig.render (12000 + (1 << order));
        const auto spectrum = selvane::testing::magnitudeSpectrum (out.left, 12000, order);
        const auto report = selvane::testing::worstNonHarmonic (spectrum, 48000.0, order, 440.0 * std::pow (2.0, (c.note - 69) / 12.0));
        EXPECT_LE (report.worstDbc, c.limitDbc) << "at " << report.worstHz << " Hz";
    }
}
// Osc 1 a fifth above and reset by osc 2 (silent) at the note's pitch: the reset's step is
// corrected like any other edge.
TEST (VoiceAliasing, HardSyncStaysBelowItsAliasingLimit)
{
    struct SyncCase { int wave, note; double limitDbc; };
    const SyncCase cases[] {
        { 0, 57, -57.0 }, { 0, 69, -50.0 }, { 0, 81, -42.0 }, { 1, 57, -57.0 }, { 1, 69, -50.0 },
        { 1, 81, -42.0 }, { 8, 57, -60.0 }, { 8, 69, -55.0 }, { 8, 81, -49.0 },
    };
    constexpr int order = 16;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("wave " + std::to_string (c.wave) + " at note " + std::to_string (c.note));
        VoiceRig rig (48000.0, 512);
        rig.set ("osc1Wave", (float) c.wave);
        rig.set ("osc1DcwDepth", 1.0f);
        rig.set ("osc1DcwSustain", 1.0f);
        rig.set ("osc1Semitone", 7.0f);
        rig.set ("osc2Level", -90.0f);
        rig.set ("syncOsc1", 1.0f);
        rig.voice.prepare (48000.0, 512);
        rig.voice.noteOn (c.note, 1.0f, false);
        const auto out = rig.render (12000 + (1 << order));
        const auto spectrum = selvane::testing::magnitudeSpectrum (out.left, 12000, order);
        const auto report = selvane::testing::worstNonHarmonic (spectrum, 48000.0, order, 440.0 * std::pow (2.0, (c.note - 69) / 12.0));
        EXPECT_LE (report.worstDbc, c.limitDbc) << "at " << report.worstHz << " Hz";
    }
}
// Every wave at every DCW, at fundamentals of 1, 2.5 and 5 kHz and three host rates, filter off:
// nothing off the harmonic series comes within 80 dB of the strongest partial. At 1 kHz the
// resonant waves and the pulse still keep some of their edges (their corners, respulse's jump,
// the pulse's steps), whose images fold back from above the core's rate.
TEST (VoiceAliasing, EveryWaveAtEveryDcwStaysEightyDbCleanAtEveryRate)
{
    const char* names[] { "saw", "square", "pulse", "sinepulse", "halfsine", "ressaw", "restriangle", "restrapezoid", "pwm", "respulse" };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int note : { 84, 99, 111 }) // 1047, 2489 and 4978 Hz
            for (int wave = 0; wave < 10; ++wave)
                for (const float dcw : { 0.0f, 0.35f, 0.7f, 1.0f })
                {
                    VoiceRig rig (rate, 512);
                    rig.set ("osc1Wave", (float) wave);
                    rig.set ("osc1DcwDepth", dcw);
                    rig.set ("osc1DcwSustain", 1.0f);
                    rig.set ("osc1DcwDecay", 0.001f);
                    rig.set ("filterEnabled", 0.0f);
                    rig.voice.prepare (rate, 512);
                    rig.voice.noteOn (note, 1.0f, false);
                    const int order = rate > 50000.0 ? 15 : 14; // about 0.35 s
                    const auto settle = (size_t) (0.03 * rate);
                    const auto out = rig.render ((int) settle + (1 << order));
                    const auto spectrum = selvane::testing::magnitudeSpectrum (out.left, settle, order);
                    const auto report = selvane::testing::worstNonHarmonic (spectrum, rate, order, 440.0 * std::pow (2.0, (note - 69) / 12.0));
                    EXPECT_LE (report.worstDbc, -80.0) << names[wave] << " at note " << note << ", DCW " << dcw << ", " << rate
                                                       << " Hz: at " << report.worstHz << " Hz";
                }
}

// What band-limits the edges keeps the wave's own harmonics below where images could fold (18
// kHz): each within 60 dB of the strongest is within 0.75 dB of the unsmoothed wave's, worked out
// over one period at 65,536 points. A unit at the core's rate, at 1 kHz, where the edges are left.
TEST (VoiceAliasing, EdgeSmoothingKeepsTheHarmonicsBelowTheImages)
{
    using selvane::dsp::PdOscillator;
    constexpr double f0 = 1046.5022612023945; // note 84
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int wave : { 5, 6, 7, 8, 9 })
            for (const float dcw : { 0.0f, 1.0f })
            {
                SCOPED_TRACE ("wave " + std::to_string (wave) + ", DCW " + std::to_string ((int) dcw) + ", " + std::to_string ((int) rate) + " Hz");
                PdOscillator unit;
                unit.prepare (2.0 * rate);
                unit.params.wave = wave;
                unit.dcwDepth = dcw;
                unit.dcwEnvelope.setParameters ({ 0.0f, 0.0f, 1.0f, 0.1f });
                unit.dcwEnvelope.noteOn();
                unit.frequency = (float) f0;
                const int order = rate > 50000.0 ? 16 : 15;
                const size_t settle = 2048;
                std::vector<float> core (settle + ((size_t) 1 << order));
                for (auto& v : core)
                    v = unit.process();
                const auto spectrum = selvane::testing::magnitudeSpectrum (core, settle, order);
                const double binHz = 2.0 * rate / (double) ((size_t) 1 << order);

                // The wave itself: the pulse as its plain steps moved toward its top form, the rest
                // as the unit evaluates them with no edges smoothed.
                const float limit = unit.limitAt (unit.increment);
                const auto wave0 = [&] (float p) {
                    if (wave != 8)
                        return unit.evaluateWave (wave, p, dcw, 0.5f, 1.0f, 0, limit);
                    const float naive = p < 0.5f ? 1.0f : -1.0f;
                    return naive + (selvane::dsp::pdPulseTopFormAt (p, 0.5f) - naive) * selvane::dsp::pdTopFade (limit);
                };
                constexpr int points = 1 << 16;
                std::vector<float> period (points);
                for (int k = 0; k < points; ++k)
                    period[(size_t) k] = wave0 ((float) k / (float) points);

                std::vector<double> ideal, measured;
                for (int h = 1; h * f0 < 18000.0; ++h)
                {
                    double re = 0.0, im = 0.0;
                    for (int k = 0; k < points; ++k)
                    {
                        const double phase = 2.0 * selvane::testing::kTestPi * h * k / points;
                        re += period[(size_t) k] * std::cos (phase);
                        im += period[(size_t) k] * std::sin (phase);
                    }
                    ideal.push_back (std::sqrt (re * re + im * im));
                    // The window's whole main lobe, so where the harmonic falls between bins does not count.
                    const auto bin = (size_t) std::llround (h * f0 / binHz);
                    double power = 0.0;
                    for (size_t b = bin - 8; b <= bin + 8; ++b)
                        power += (double) spectrum[b] * spectrum[b];
                    measured.push_back (std::sqrt (power));
                }
                const double idealTop = *std::max_element (ideal.begin(), ideal.end());
                const double measuredTop = *std::max_element (measured.begin(), measured.end());
                for (size_t h = 0; h < ideal.size(); ++h)
                {
                    const double idealDbc = selvane::testing::toDb (ideal[h] / idealTop);
                    if (idealDbc > -60.0)
                        EXPECT_NEAR (selvane::testing::toDb (measured[h] / measuredTop), idealDbc, 0.75) << "harmonic " << h + 1;
                }
            }
}
} // namespace
