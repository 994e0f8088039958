// The four oscillator units stepped as one in lanes play the scalar units' samples bit for bit.
#include "dsp/PdOscillatorLanes.h"

#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using selvane::dsp::Envelope;
using selvane::dsp::FloatLanes;
using selvane::dsp::IntLanes;
using selvane::dsp::PdOscillator;
using selvane::dsp::PdOscillatorLanes;
using selvane::dsp::pdWaveRmsGains;
using Units = PdOscillatorLanes::Units;

constexpr double kRate = 96000.0;
constexpr int kSamples = 6000;
constexpr int kStretch = 32; // core samples a stretch, as a control tick of 16 host samples gives

// Settings of the four units, lane by lane (oscillator 1 left, right; oscillator 2 left, right).
struct LaneCase
{
    const char* name;
    std::array<int, 4> waves;
    std::array<float, 4> startHz, endHz; // a straight ramp over the run
    std::array<float, 4> pulseWidths { 0.5f, 0.5f, 0.5f, 0.5f };
    std::array<float, 4> dcwDepths { 1.0f, 1.0f, 1.0f, 1.0f };
    float morphStart = 0.0f, morphEnd = 0.0f;
    bool sync1 = false, sync2 = false;
    Envelope::Parameters dcw { 0.0f, 0.0f, 1.0f, 0.1f };
    // Events fall on stretch edges (multiples of kStretch), as the voice's note events do.
    int envelopeLag = 0;    // samples by which units 1 and 3 start their DCW envelopes late
    int restartAt = -1;     // a retrigger with its fade at this sample
    int startAtSample = -1; // a silent start at this sample
    std::array<bool, 4> heard { true, true, true, true };
    int waveChangeAt = -1; // the waves change to laterWaves at this sample
    std::array<int, 4> laterWaves {};
};

const LaneCase kCases[] {
    // Every wave, plain and morphing toward the next, the two oscillators on different waves.
    { "saw and square", { 0, 0, 1, 1 }, { 110, 110, 165, 166 }, { 110, 110, 165, 166 } },
    { "pulse and sinepulse morphing", { 2, 2, 3, 3 }, { 220, 221, 330, 331 }, { 220, 221, 330, 331 }, {}, {}, 0.4f, 0.4f },
    { "halfsine and ressaw morphing", { 4, 4, 5, 5 }, { 97, 97, 146, 144 }, { 97, 97, 146, 144 }, {}, {}, 0.7f, 0.7f },
    { "restriangle and restrapezoid morphing into the pulse", { 6, 6, 7, 7 }, { 440, 440, 660, 661 }, { 440, 440, 660, 661 }, {}, {}, 0.5f, 0.5f },
    { "pwm and respulse morphing into the saw", { 8, 8, 9, 9 }, { 300, 300, 75, 76 }, { 300, 300, 75, 76 }, { 0.3f, 0.3f, 0.5f, 0.5f }, {}, 0.3f, 0.3f },
    { "one wave on all four", { 5, 5, 5, 5 }, { 110, 111, 112, 113 }, { 110, 111, 112, 113 } },
    { "ressaw on all four morphing, its target's table read shared on both sides", { 5, 5, 5, 5 }, { 110, 111, 112, 113 }, { 110, 111, 112, 113 }, {}, {}, 0.6f, 0.6f },
    // Sides of an oscillator on different waves: the sets no pair of units plays alike.
    { "four waves apart, morphing", { 0, 3, 8, 6 }, { 110, 111, 165, 166 }, { 110, 111, 165, 166 }, { 0.5f, 0.5f, 0.3f, 0.5f }, {}, 0.5f, 0.5f, true, true },
    { "resonant waves apart", { 9, 5, 7, 7 }, { 97, 98, 146, 144 }, { 97, 98, 146, 144 }, {}, {}, 0.4f, 0.4f },
    // Morph switching on and off along the way, and hard sync at several ratios.
    { "morph ramps through zero", { 9, 9, 5, 5 }, { 110, 110, 220, 222 }, { 110, 110, 220, 222 }, {}, {}, -0.3f, 0.6f },
    { "oscillator 1 synced to 2 at 1.37", { 0, 0, 3, 3 }, { 301, 301, 220, 220 }, { 301, 301, 220, 220 }, {}, {}, 0.0f, 0.0f, true, false },
    { "oscillator 2 synced to 1 at 2.71", { 9, 9, 5, 5 }, { 110, 110, 298, 300 }, { 110, 110, 298, 300 }, {}, {}, 0.5f, 0.5f, false, true },
    { "both synced, the worst case", { 9, 9, 5, 5 }, { 110, 110, 171, 169 }, { 110, 110, 171, 169 }, {}, {}, 0.5f, 0.5f, true, true },
    { "both synced near unison", { 8, 8, 7, 7 }, { 200, 200, 201, 199 }, { 200, 200, 201, 199 }, { 0.2f, 0.2f, 0.8f, 0.8f }, {}, 0.5f, 0.5f, true, true },
    // Pitch ramps: up through the DCW fade, down through zero into backwards phases, past the limit.
    { "pitch sweeps up through the DCW fade", { 0, 0, 6, 6 }, { 50, 50, 60, 61 }, { 4000, 4000, 6000, 6100 }, {}, {}, 0.3f, 0.3f, true, true },
    { "pitch ramps through zero", { 1, 1, 2, 2 }, { 300, 300, 200, 200 }, { -300, -300, -150, -160 }, {}, {}, 0.2f, 0.2f, true, true },
    { "high up at low DCW, the resonant triangle beside the other resonant waves", { 6, 5, 9, 6 }, { 700, 700, 900, 900 }, { 3000, 3100, 2500, 2600 }, {}, { 0.03f, 0.2f, 0.5f, 0.05f } },
    { "sinepulse high up at low DCW, its envelope moving", { 3, 3, 3, 3 }, { 700, 710, 900, 905 }, { 3000, 3100, 2500, 2600 }, {}, { 0.05f, 0.1f, 0.35f, 0.6f }, 0.0f, 0.0f, false, false, { 0.01f, 0.02f, 0.3f, 0.1f } },
    { "morphing into the resonant triangle and sinepulse high up", { 5, 5, 2, 2 }, { 500, 505, 600, 610 }, { 3000, 2900, 2500, 2600 }, {}, { 0.04f, 0.5f, 0.3f, 0.9f }, 0.5f, 0.5f },
    { "past the fastest increment", { 4, 4, 9, 9 }, { 1000, 1000, 30000, 30000 }, { 60000, 61000, 50000, 49000 }, {}, {}, 0.5f, 0.5f, false, true },
    // The DCW envelope moving, per-lane pulse width and depth, lanes heard or not.
    { "DCW envelope moving", { 3, 3, 7, 7 }, { 130, 130, 190, 190 }, { 140, 140, 180, 180 }, {}, { 1.0f, 1.0f, 0.6f, 0.6f }, 0.5f, 0.5f, false, false, { 0.01f, 0.02f, 0.3f, 0.1f } },
    { "DCW envelopes out of step", { 5, 5, 0, 0 }, { 130, 131, 190, 192 }, { 130, 131, 190, 192 }, {}, { 0.9f, 0.4f, 1.0f, 0.2f }, 0.5f, 0.5f, true, true, { 0.01f, 0.02f, 0.3f, 0.1f }, 96 },
    { "pulse widths apart", { 0, 0, 8, 8 }, { 150, 150, 151, 152 }, { 150, 150, 151, 152 }, { 0.1f, 0.9f, 0.35f, 0.65f }, {}, 0.6f, 0.6f, true, true },
    { "oscillator 2 unheard", { 9, 9, 5, 5 }, { 110, 110, 171, 169 }, { 110, 110, 171, 169 }, {}, {}, 0.5f, 0.5f, true, true, {}, 0, -1, -1, { true, true, false, false } },
    { "nothing heard", { 2, 2, 6, 6 }, { 110, 110, 171, 169 }, { 110, 110, 171, 169 }, {}, {}, 0.5f, 0.5f, true, true, {}, 0, -1, -1, { false, false, false, false } },
    // A retrigger fading its old phase out (the lanes hand over to the scalar units), a silent start.
    { "retrigger mid-run", { 9, 9, 5, 5 }, { 110, 110, 171, 169 }, { 110, 110, 171, 169 }, {}, {}, 0.5f, 0.5f, true, true, { 0.005f, 0.05f, 0.5f, 0.1f }, 0, 2016 },
    { "waves changing mid-run", { 9, 9, 5, 5 }, { 110, 110, 171, 169 }, { 110, 110, 171, 169 }, {}, {}, 0.5f, 0.5f, true, true, {}, 0, -1, -1, { true, true, true, true }, 2016, { 7, 7, 1, 1 } },
    { "silent start mid-run", { 0, 0, 4, 4 }, { 110, 110, 171, 169 }, { 110, 110, 171, 169 }, {}, {}, 0.5f, 0.5f, true, true, { 0.005f, 0.05f, 0.5f, 0.1f }, 0, -1, 3008 },
};

// Four units at 96 kHz linked for sync as the voice links them.
void prepareUnits (Units& units, const LaneCase& c)
{
    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = units[u];
        unit.prepare (kRate);
        unit.master = &units[u ^ 2];
        unit.params.wave = c.waves[u];
        unit.params.gain = pdWaveRmsGains()[c.waves[u]];
        unit.syncEnabled = u < 2 ? c.sync1 : c.sync2;
        unit.dcwEnvelope.setParameters (c.dcw);
        if (c.envelopeLag == 0 || u % 2 == 0)
            unit.dcwEnvelope.noteOn();
    }
}

// The settings the voice moves each host sample (every two core samples).
void setControls (Units& units, const LaneCase& c, int sample)
{
    const float share = static_cast<float> (sample / 2 * 2) / static_cast<float> (kSamples);
    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = units[u];
        unit.frequency = c.startHz[u] + (c.endHz[u] - c.startHz[u]) * share;
        unit.dcwDepth = c.dcwDepths[u];
        unit.params.pulseWidth = c.pulseWidths[u];
        unit.params.morph = c.morphStart + (c.morphEnd - c.morphStart) * share;
    }
}

// What happens to both sets at a sample before it is stepped.
void applyEvents (Units& units, const LaneCase& c, int sample)
{
    if (c.envelopeLag > 0 && sample == c.envelopeLag)
    {
        units[1].dcwEnvelope.noteOn();
        units[3].dcwEnvelope.noteOn();
    }
    for (size_t u = 0; u < units.size(); ++u)
    {
        if (sample == c.waveChangeAt)
        {
            units[u].params.wave = c.laterWaves[u];
            units[u].params.gain = pdWaveRmsGains()[c.laterWaves[u]];
        }
        if (sample == c.restartAt)
            units[u].restart (u < 2 ? 0.0f : 0.25f);
        if (sample == c.startAtSample)
            units[u].startAt (u < 2 ? 0.0f : 0.25f);
    }
}

std::array<float, 4> scalarStep (Units& units, const LaneCase& c)
{
    std::array<float, 4> out {};
    for (size_t u = 0; u < units.size(); ++u)
    {
        if (c.heard[u])
            out[u] = units[u].process();
        else
            units[u].advance();
    }
    return out;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Runs a case both ways; returns the first difference found, or an empty string. With `twins`
// the lanes run as for the voice's twin channels: lanes 1 and 3 copy units 0 and 2, which alone
// are compared (units 1 and 3 stand idle in the voice then). With `twice` the lanes take each
// host sample's two steps at once, as the voice's paired stretches do, their DCW envelopes
// rendered ahead. With both, each stretch
// ends by handing units 1 and 3 their twins' state, as a paired stretch of alike sides does.
std::string firstDifference (const LaneCase& c, int* laneSamples = nullptr, bool twins = false, bool twice = false)
{
    FloatLanes secondStep {};
    Units scalar, laned;
    prepareUnits (scalar, c);
    prepareUnits (laned, c);
    PdOscillatorLanes lanes;
    const auto heardAt = [&c, twins] (size_t u) { return c.heard[twins ? u & 2 : u] ? -1 : 0; };
    const IntLanes heard { heardAt (0), heardAt (1), heardAt (2), heardAt (3) };
    bool inLanes = false;
    int stepsInLanes = 0;
    for (int s = 0; s < kSamples; ++s)
    {
        // Stretches of 32 samples, and events only at their edges, as in the voice.
        if (s % kStretch == 0)
        {
            if (inLanes)
                lanes.store (laned, twins && twice);
            // What stepping moves (the controls are the voice's to set alike).
            const auto runsAlike = [] (const PdOscillator& a, const PdOscillator& b) {
                return sameBits (a.phase, b.phase) && sameBits (a.increment, b.increment) && sameBits (a.wrapFraction, b.wrapFraction)
                       && sameBits (a.lastDcw, b.lastDcw) && sameBits (a.lastAmount, b.lastAmount) && sameBits (a.lastLimit, b.lastLimit)
                       && a.wrapped == b.wrapped && a.dcwEnvelope.hasSameStateAs (b.dcwEnvelope);
            };
            if (inLanes && twins && twice && ! (runsAlike (laned[1], laned[0]) && runsAlike (laned[3], laned[2])))
                return "units 1 and 3 not given their twins' state at sample " + std::to_string (s);
            for (size_t u = 0; u < laned.size(); u += twins ? 2 : 1)
                if (! laned[u].hasSameStateAs (scalar[u]))
                    return "state of unit " + std::to_string (u) + " at sample " + std::to_string (s);
            applyEvents (scalar, c, s);
            applyEvents (laned, c, s);
            inLanes = PdOscillatorLanes::canRun (laned, twins);
            if (inLanes)
                lanes.load (laned, twins);
            // The DCW envelopes ahead for the stretch, as the voice's paired stretches take them;
            // here also short of its end and past it (the stretch then takes them one by one, or
            // gives back the envelopes as its own steps left them).
            constexpr std::array<int, 3> aheadOfStretch { kStretch, kStretch - 6, kStretch + 10 };
            if (inLanes && twice)
                lanes.renderEnvelopesAhead (aheadOfStretch[static_cast<size_t> (s / kStretch % 3)]);
        }
        setControls (scalar, c, s);
        setControls (laned, c, s);
        const auto expected = scalarStep (scalar, c);
        std::array<float, 4> got {};
        if (inLanes)
        {
            // Where the morph stands still only the pitches move after a stretch's first host
            // sample: the voice then reads the frequencies alone.
            if (s % 2 == 0 && s % kStretch != 0 && c.morphStart == c.morphEnd)
                lanes.readFrequencies (laned);
            else if (s % 2 == 0)
                lanes.readControls (laned);
            FloatLanes out;
            if (! twice)
                out = lanes.step (heard);
            else if (s % 2 == 0)
            {
                std::array<FloatLanes, 2> both;
                lanes.stepTwice (heard, both.data());
                out = both[0];
                secondStep = both[1];
            }
            else
                out = secondStep;
            for (int l = 0; l < 4; ++l)
                got[static_cast<size_t> (l)] = out[l];
            ++stepsInLanes;
        }
        else
            got = scalarStep (laned, c);
        for (size_t u = 0; u < 4; ++u)
        {
            if (twins && ! inLanes && (u & 1) != 0)
                continue; // left idle while the twins are in lanes, as in the voice
            const float want = expected[twins && inLanes ? u & 2 : u];
            if (! sameBits (got[u], want))
                return "unit " + std::to_string (u) + " at sample " + std::to_string (s) + ": " + std::to_string (got[u])
                       + " instead of " + std::to_string (want);
        }
    }
    if (laneSamples != nullptr)
        *laneSamples = stepsInLanes;
    return {};
}

TEST (OscillatorLanes, PlayTheScalarUnitsSamplesBitForBit)
{
    for (const auto& c : kCases)
    {
        int stepsInLanes = 0;
        EXPECT_EQ (firstDifference (c, &stepsInLanes), "") << c.name;
        // Only a fading retrigger hands the stretch back to the scalar units.
        EXPECT_GE (stepsInLanes, c.restartAt >= 0 ? kSamples - 1000 : kSamples) << c.name;
    }
}

TEST (OscillatorLanes, TwinLanesPlayUnitsZeroAndTwoBitForBitWhateverTheOtherTwoDo)
{
    // Units 1 and 3 differ from 0 and 2 in several cases (pitch, depth, width, envelope lag):
    // lanes that read them instead would fail.
    for (const auto& c : kCases)
    {
        int stepsInLanes = 0;
        EXPECT_EQ (firstDifference (c, &stepsInLanes, true), "") << c.name;
        EXPECT_GE (stepsInLanes, c.restartAt >= 0 ? kSamples - 1000 : kSamples) << c.name;
    }
}

TEST (OscillatorLanes, TwoStepsAtOncePlayWhatStepsOneByOnePlay)
{
    // Syncs, envelopes moving and high notes fall on either step of a pair in these cases.
    for (const auto& c : kCases)
    {
        int stepsInLanes = 0;
        EXPECT_EQ (firstDifference (c, &stepsInLanes, false, true), "") << c.name;
        EXPECT_GE (stepsInLanes, c.restartAt >= 0 ? kSamples - 1000 : kSamples) << c.name;
    }
}

TEST (OscillatorLanes, TwinLanesTakingTwoStepsAtOncePlayUnitsZeroAndTwoBitForBit)
{
    // One evaluation takes both steps of a pair of twins, the second step in lanes 1 and 3.
    for (const auto& c : kCases)
    {
        int stepsInLanes = 0;
        EXPECT_EQ (firstDifference (c, &stepsInLanes, true, true), "") << c.name;
        EXPECT_GE (stepsInLanes, c.restartAt >= 0 ? kSamples - 1000 : kSamples) << c.name;
    }
}

TEST (OscillatorLanes, TheSyncCasesAreHeardToSync)
{
    // A sync case that never reset its slaves would test nothing of the sync.
    for (const auto& c : kCases)
    {
        if (! c.sync1 && ! c.sync2)
            continue;
        LaneCase free = c;
        free.sync1 = free.sync2 = false;
        Units synced, unsynced;
        prepareUnits (synced, c);
        prepareUnits (unsynced, free);
        int differing = 0;
        for (int s = 0; s < kSamples; ++s)
        {
            setControls (synced, c, s);
            setControls (unsynced, free, s);
            scalarStep (synced, c);
            scalarStep (unsynced, free);
            bool apart = false;
            for (size_t u = 0; u < 4; ++u)
                apart = apart || synced[u].phase != unsynced[u].phase;
            differing += apart ? 1 : 0;
        }
        EXPECT_GT (differing, kSamples / 10) << c.name;
    }
}
} // namespace
