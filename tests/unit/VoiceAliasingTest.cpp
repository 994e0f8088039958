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
};

// A 440 Hz note at 48 kHz: the worst component off the harmonic series between 20 Hz and 20 kHz.
TEST (VoiceAliasing, EveryWaveAtFullDcwStaysBelowItsAliasingLimit)
{
    const AliasCase cases[] {
        { 0, "saw", -80.0 }, { 1, "square", -80.0 }, { 2, "pulse", -80.0 }, { 3, "sinepulse", -80.0 },
        { 4, "halfsine", -80.0 }, { 5, "ressaw", -80.0 }, { 6, "restriangle", -80.0 },
        { 7, "restrapezoid", -70.0 }, { 9, "respulse", -50.0 }, { 8, "pwm", -40.0 },
    };
    constexpr int order = 16;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceRig rig (48000.0, 512);
        rig.set ("osc1Wave", (float) c.wave);
        rig.set ("osc1DcwDepth", 1.0f);
        rig.set ("osc1DcwSustain", 1.0f);
        rig.voice.prepare (48000.0, 512);
        rig.voice.noteOn (69, 1.0f, false);
        const auto out = rig.render (12000 + (1 << order));
        const auto spectrum = selvane::testing::magnitudeSpectrum (out.left, 12000, order);
        const auto report = selvane::testing::worstNonHarmonic (spectrum, 48000.0, order, 440.0);
        EXPECT_LE (report.worstDbc, c.limitDbc) << "at " << report.worstHz << " Hz";
    }
}
} // namespace
