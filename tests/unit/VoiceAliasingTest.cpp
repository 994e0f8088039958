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
        { 7, "restrapezoid", -70.0 }, { 9, "respulse", -50.0 }, { 8, "pwm", -75.0 },
        // The pulse-width wave is band-limited by its edge corrections alone, so it is also
        // held to limits high up, where a naive pulse aliases worst: 3520 Hz and 4978 Hz.
        { 8, "pwm", -58.0, 105 }, { 8, "pwm", -58.0, 111 },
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
// Every wave near the top of the range, with no DCW and with all of it, at three host rates:
// nothing off the harmonic series comes within 60 dB of the strongest partial.
TEST (VoiceAliasing, EveryWaveStaysCleanHighUpAtEveryRate)
{
    const char* names[] { "saw", "square", "pulse", "sinepulse", "halfsine", "ressaw", "restriangle", "restrapezoid", "pwm", "respulse" };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int note : { 84, 99, 111 }) // 1047, 2489 and 4978 Hz
            for (int wave = 0; wave < 10; ++wave)
                for (const float dcw : { 0.0f, 1.0f })
                {
                    SCOPED_TRACE (std::string (names[wave]) + " at note " + std::to_string (note) + ", DCW "
                                  + std::to_string ((int) dcw) + ", " + std::to_string ((int) rate) + " Hz");
                    VoiceRig rig (rate, 512);
                    rig.set ("osc1Wave", (float) wave);
                    rig.set ("osc1DcwDepth", dcw);
                    rig.set ("osc1DcwSustain", 1.0f);
                    rig.set ("osc1DcwDecay", 0.001f);
                    rig.voice.prepare (rate, 512);
                    rig.voice.noteOn (note, 1.0f, false);
                    const int order = rate > 50000.0 ? 14 : 13; // about 0.17 s
                    const auto settle = (size_t) (0.03 * rate);
                    const auto out = rig.render ((int) settle + (1 << order));
                    const auto spectrum = selvane::testing::magnitudeSpectrum (out.left, settle, order);
                    const auto report = selvane::testing::worstNonHarmonic (spectrum, rate, order, 440.0 * std::pow (2.0, (note - 69) / 12.0));
                    EXPECT_LE (report.worstDbc, -60.0) << "at " << report.worstHz << " Hz";
                }
}
} // namespace
