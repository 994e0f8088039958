// The voice's four oscillator units (oscillator 1 left and right, oscillator 2 left and right)
// stepped as one: phase, increment, DCW and wrap in the lanes of one register, each wave's formula
// run once for the lanes that play it (mostly by a step made for the pair of waves in play). Every
// lane does the scalar unit's operations in the same order: PdOscillator's samples bit for bit.
#pragma once

#include "dsp/Envelope.h"
#include "dsp/FastMath.h"
#include "dsp/FloatLanes.h"
#include "dsp/PdOscillator.h"

#include <array>

namespace selvane::dsp
{
// The uniform constants the lanes' arithmetic uses, held in memory: a literal would be built
// from a scalar with a shuffle at each use, where a load folds into the instruction using it.
struct LaneConstants
{
    FloatLanes half = floatLanes (0.5f), one = floatLanes (1.0f), two = floatLanes (2.0f);
    FloatLanes narrowest = floatLanes (0.01f), sineSawSpan = floatLanes (0.49f);
    FloatLanes sinePulseFloor = floatLanes (kSinePulseFloor);
    FloatLanes sinePulseFadeSlope = floatLanes (1.0f / kSinePulseFloor);
    FloatLanes topFadeSlope = floatLanes (1.0f / kPdTopFadeLimit);
    FloatLanes resonanceSpan = floatLanes (kPdResonanceRatio - 1.0f), resTriangleFloor = floatLanes (kResTriangleFloor);
    FloatLanes maxIncrement = floatLanes (PdOscillator::kMaxIncrement), minIncrement = -maxIncrement;
    FloatLanes allWhole = floatLanes (8388608.0f); // from 2^23 up every float is whole
    FloatLanes tableSize = floatLanes (static_cast<float> (fastmath::kCycleTableSize));
    IntLanes tableMask = IntLanes {} + (fastmath::kCycleTableSize - 1);
    IntLanes quarterCycle = IntLanes {} + fastmath::kCycleTableSize / 4;
    FloatLanes edgeReach = floatLanes (kEdgeReach);
};

// pdWavePlainAt (shape, phases[k]) * gain for k below n, four phases at a time: the same values.
// For any wave but 8, whose pulse the unit shapes itself.
void plainWaveLanes (const PdWaveShape& shape, float gain, const float* phases, float* out, int n) noexcept;
// The same with a shape for each pair of phases: phases 2j and 2j + 1 take shapes[j], all of one wave.
void plainWaveLanes (const PdWaveShape* shapes, float gain, const float* phases, float* out, int n) noexcept;

class PdOscillatorLanes
{
public:
    using Units = std::array<PdOscillator, 4>;

    // The shapes a wave takes from the DCW (a, b and how far toward its top form), for wave a in
    // lanes 0, 1 and b in 2, 3; and with them, those of the waves they morph toward.
    struct LaneShape
    {
        FloatLanes a, b, toward;
    };
    struct PairShape
    {
        LaneShape a, b;
    };
    struct PairShapes
    {
        PairShape main, morph;
    };

    // True when the four can run in lanes: no restart fading, and units 0 and 2, 1 and 3 each
    // other's sync masters (as the voice links them). With `twins` only units 0 and 2 count.
    static bool canRun (const Units& units, bool twins = false) noexcept;

    // Takes the units' running state into lanes (canRun must hold); their waves and gains must
    // stay until store(). With `twins` (the voice's twin channels, whose right-hand units stand
    // idle) lanes 1 and 3 play copies of units 0 and 2, and store() gives back only those two.
    void load (const Units& units, bool twins = false) noexcept;
    // Reads the settings the voice moves sample by sample: frequency, DCW depth, pulse width, morph.
    void readControls (const Units& units) noexcept;
    // readControls() when only the frequencies moved since it last ran (a glide, vibrato).
    void readFrequencies (const Units& units) noexcept;
    // One sample of all four, in the units' order: 0 and 1 hear their masters' wrap of the
    // previous sample, 2 and 3 their masters' wrap of this one. A lane whose mask is clear moves
    // on unheard and gives 0, as PdOscillator::advance().
    FloatLanes step (IntLanes heard) noexcept { return pairSteps.one != nullptr ? pairSteps.one (*this, heard) : stepAny (heard); }
    // Two steps at the same controls into out[0] and out[1]: the same as two step() calls.
    void stepTwice (IntLanes heard, FloatLanes* out) noexcept
    {
        if (pairSteps.two != nullptr)
            pairSteps.two (*this, heard, out);
        else
            stepTwiceAny (heard, out);
    }
    // The DCW envelopes' next `steps` values worked out at once for the steps to come (each step
    // takes one), as the envelopes give them one by one; nothing for held envelopes or more than
    // kMaxStepsAhead steps. Steps past them take the envelopes one by one again.
    static constexpr int kMaxStepsAhead = 128;
    void renderEnvelopesAhead (int steps) noexcept;
    // Gives the running state back to the units. With `twinsToo`, after a load with `twins`, units
    // 1 and 3 take the state of 0 and 2 as well (they stood for copies of them through the stretch).
    void store (Units& units, bool twinsToo = false) const noexcept;

private:
    struct WaveSet
    {
        int count = 0;
        std::array<int, 4> waves {};
        std::array<IntLanes, 4> masks {};
        bool allResonant = true;
        IntLanes quarters {}; // where each lane reads the cycle table from, for a set of resonant waves
        void add (int wave, int lane) noexcept;
    };

    // `d` is the DCW the high-note limit leaves, `e` the DCW amount before it.
    FloatLanes evaluate (FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit, FloatLanes dt, IntLanes morphing) const noexcept;
    template <bool top>
    FloatLanes evaluate (FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit, FloatLanes dt, IntLanes morphing) const noexcept;
    // evaluate<true>, out of line: high notes are the rarer case.
    FloatLanes evaluateTop (FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit, FloatLanes dt, IntLanes morphing) const noexcept;
    template <bool top>
    FloatLanes waveSetValues (const WaveSet& set, FloatLanes p, FloatLanes warped, FloatLanes d, FloatLanes e, FloatLanes limit,
                              FloatLanes dt) const noexcept;
    // Which lanes sit near an edge a resonant wave would have: its start, or its middle at the width.
    IntLanes nearEdges (FloatLanes p, FloatLanes dt) const noexcept;
    // pdEdgeResidualNear() of resonant wave `wave` of resonance multiple a and top-form share
    // `toward` in the lanes of `lanes`, 0 in the others (out of line: most samples are near no edge).
    FloatLanes edgeResidual (int wave, FloatLanes a, FloatLanes toward, FloatLanes p, FloatLanes dt, IntLanes lanes) const noexcept;
    // A set's value v with its edges' residuals added in the `near` lanes, those of its resonant
    // waves near an edge (evaluate()).
    template <bool top>
    FloatLanes withEdges (const WaveSet& set, IntLanes near, FloatLanes v, FloatLanes p, FloatLanes d, FloatLanes e, FloatLanes limit,
                          FloatLanes dt) const noexcept;
    // The same for wave a in lanes 0 and 1 and b in 2 and 3, of the shapes s, in the lanes of `near` where they are resonant.
    template <int a, int b>
    FloatLanes pairWithEdges (FloatLanes v, const PairShape& s, FloatLanes p, FloatLanes dt, IntLanes near) const noexcept;

public:
    // step(), stepTwice() for wave a in lanes 0, 1 and b in 2, 3; public for their table's sake.
    struct PairSteps
    {
        FloatLanes (*one) (PdOscillatorLanes&, IntLanes heard) noexcept = nullptr;
        void (*two) (PdOscillatorLanes&, IntLanes heard, FloatLanes* out) noexcept = nullptr;
    };
    template <int a, int b>
    static FloatLanes stepPair (PdOscillatorLanes& o, IntLanes heard) noexcept;
    template <int a, int b>
    static void stepPairTwice (PdOscillatorLanes& o, IntLanes heard, FloatLanes* out) noexcept;

private:
    // step() for any waves.
    FloatLanes stepAny (IntLanes heard) noexcept;
    void stepTwiceAny (IntLanes heard, FloatLanes* out) noexcept;
    // The pair steps for waves a and b; none for a wave out of range.
    static PairSteps pairStepsFor (int a, int b) noexcept;
    // evaluate<false>() for wave a in lanes 0 and 1 and b in 2 and 3.
    template <int a, int b>
    static FloatLanes pairEvaluate (const PdOscillatorLanes& o, FloatLanes p, FloatLanes d, FloatLanes dt, IntLanes morphing) noexcept;
    template <int a, int b>
    static void pairEvaluateTwice (const PdOscillatorLanes& o, FloatLanes first, FloatLanes firstDcw, FloatLanes second,
                                   FloatLanes secondDcw, bool oneDcw, FloatLanes dt, IntLanes morphing, FloatLanes* out) noexcept;
    template <int a, int b>
    FloatLanes pairEvaluateWith (const PairShapes& s, FloatLanes p, FloatLanes dt, IntLanes morphing) const noexcept;
    template <int a, int b, bool readA, bool readB>
    FloatLanes pairValues (const PairShape& s, FloatLanes p, FloatLanes warped, FloatLanes dt, FloatLanes knownTable,
                           FloatLanes* table) const noexcept;

    IntLanes wrapsOf (FloatLanes next, IntLanes& up, IntLanes& down) const noexcept;
    FloatLanes wrapFractionOf (FloatLanes next, IntLanes up, IntLanes down) const noexcept;
    void moveOn (FloatLanes next, IntLanes up, IntLanes down, IntLanes wraps) noexcept;
    FloatLanes nextDcwAmounts() noexcept;
    FloatLanes nextDcwAmountsOneByOne() noexcept;

    // The unit each lane plays.
    size_t unitOf (int lane) const noexcept { return static_cast<size_t> (twinUnits ? lane & 2 : lane); }

    // The increment and what follows from it into `controlled`, from the frequencies as read.
    void workOutPitch() noexcept;

    // Running state.
    bool twinUnits = false;
    FloatLanes phase {}, increment {}, wrapFraction {}, lastDcw {}, lastAmount {}, lastLimit {};
    IntLanes wrapped {};
    // The DCW envelopes of units 0 and 2, and of 1 and 3 unless they are twins of those.
    std::array<Envelope, 4> envelopes;
    bool twinEnvelopes01 = false, twinEnvelopes23 = false;
    bool envelopesHeld = false;
    FloatLanes heldEnvelopes {};
    // renderEnvelopesAhead()'s values in the lanes, the next one at aheadAt, and the envelopes
    // before them (so that a store after fewer steps gives back the envelopes those steps leave).
    std::array<FloatLanes, kMaxStepsAhead> envelopesAhead;
    int aheadAt = 0, aheadCount = 0;
    std::array<Envelope, 4> envelopesBeforeAhead;
    Envelope envelopeAfterSteps (size_t lane) const noexcept;

    // Settings for the stretch.
    FloatLanes inverseRate {}, dcwFadeSlope {}, gain {}, morphGain {};
    IntLanes syncEnabled {}, syncFirst {}, syncSecond {}, playsPwm {}, playsResonant {}, morphsResonant {};
    WaveSet mainWaves, morphTargets;
    PairSteps pairSteps; // where the units play in pairs
    std::array<int, 4> setWaves { -1, -1, -1, -1 }; // the waves the sets were made for

    LaneConstants k;

    // Settings per sample.
    FloatLanes frequency {}, dcwDepth {}, pulseWidth {}, morph {};
    FloatLanes warpWidth = floatLanes (0.5f), warpBelow = floatLanes (1.0f), warpAbove = floatLanes (1.0f);
    IntLanes warping {};
    bool anyWarp = false;
    // Worked out from the settings above by readControls(): the increment and its size, the
    // morphing lanes, the high-note limit, and with held envelopes the DCW amount and what the
    // limit leaves of it.
    struct Controlled
    {
        FloatLanes increment {}, dt {}, limit {}, amount {}, dcw {};
        IntLanes morphing {};
    } controlled;
    bool controlledTop = false; // some lane's limit lets a wave move toward its top form
};
} // namespace selvane::dsp
