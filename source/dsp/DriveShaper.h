// Waveshaper with soft (tanh), diode and sine-fold curves, anti-aliased where the curve
// has a closed antiderivative, and a 5 ms slew-limited crossfade on mode changes.
#pragma once

#include "dsp/CompilerHints.h"
#include "dsp/FastMath.h"
#include "dsp/FloatLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace selvane::dsp
{
namespace diodetable
{
// Diode pair: y + Is (exp(y/Vt) - r exp(-y/Vt)) = y0 with a 26 mV thermal voltage Vt,
// Is = 0.1 and a weaker reverse side, r = 0.7. Around its centre yc = Vt ln(sqrt r) it reads
// z + K sinh(z/Vt) = y0 - yc with z = y - yc and K = 2 Is sqrt r: odd and monotonic in z, so
// the root is a smooth function of |y0 - yc| and is read from a table of it.
constexpr float kDiodeCentre = -0.0046367742f;  // Vt ln(sqrt r)
constexpr float kDiodeSinhScale = 0.16733201f; // 2 Is sqrt r
constexpr float kDiodeMaxTarget = 1.0e4f;

// The root tabulated over s = 1 + |w| / K, 256 points to an octave of s, so that the float's
// own exponent and mantissa bits give the index and the fraction: linear from the linear start
// to the logarithmic tail, where the root grows as the log of s. A linear read between points
// lands within 1e-7 V of the root (under a millionth of full scale at the output), so no solver
// step follows it. 16 octaves cover every target up to the clamp.
constexpr int kDiodeStepsPerOctaveBits = 8;
constexpr int kDiodeOctaves = 16;
constexpr int kDiodeTableSize = kDiodeOctaves << kDiodeStepsPerOctaveBits;
constexpr int kDiodeRootCount = kDiodeTableSize + 1;
constexpr std::int32_t kFloatOneBits = 0x3F800000;
constexpr int kDiodeFractionBits = 23 - kDiodeStepsPerOctaveBits;
constexpr float kDiodeTopS = 65535.0f;
// The table of roots, one more than kDiodeTableSize so that the last step reads its far end.
extern const float* const roots;
} // namespace diodetable

using DoubleLanes = double __attribute__ ((vector_size (16)));

namespace softtail
{
// ln cosh z = |z| - ln 2 + ln(1 + e^(-2|z|)). The last term, the tail, is read from polynomials
// over short spans of |z|: a table read and a dozen multiply-adds whose steps overlap, in place
// of an exponential and a logarithm that wait on each other. Past kTailEnd the tail is under
// 1e-17 and stays at its value there.
constexpr int kTailSpansPerUnit = 4;
constexpr int kTailSpans = 20 * kTailSpansPerUnit;
constexpr double kTailEnd = 20.0 - 1.0 / (1 << 20);
constexpr int kTailDegree = 11;
constexpr int kTailTerms = kTailDegree + 1;
// Each span's twelve terms in turn, built when the library loads.
extern const std::array<double, kTailSpans * kTailTerms> terms;

// Where a >= 0 falls in the tail's spans: the span, and s in [-1, 1] across it.
inline int tailSpan (double a, double& s) noexcept
{
    const double t = std::min (a, kTailEnd) * kTailSpansPerUnit;
    const auto span = static_cast<int> (t);
    s = (t - span) * 2.0 - 1.0;
    return span;
}

// The tail's polynomial at s, term m from c (m): one order of operations for one argument
// (double) or two side by side (DoubleLanes), so that both give the same values.
template <typename T, typename Terms>
inline T tailPolynomial (T s, Terms c) noexcept
{
    const T s2 = s * s;
    const T s4 = s2 * s2;
    const T s8 = s4 * s4;
    const T low = (c (0) + c (1) * s) + s2 * (c (2) + c (3) * s);
    const T middle = (c (4) + c (5) * s) + s2 * (c (6) + c (7) * s);
    const T high = (c (8) + c (9) * s) + s2 * (c (10) + c (11) * s);
    return low + (s4 * middle + s8 * high);
}
static_assert (kTailTerms == 12, "tailPolynomial takes twelve terms");

// log(cosh z) in a form that cannot overflow: the antiderivative of tanh.
inline double logCosh (double z) noexcept
{
    const double a = std::abs (z);
    double s;
    const double* c = terms.data() + tailSpan (a, s) * kTailTerms;
    return a + tailPolynomial (s, [c] (int m) { return c[m]; }) - 0.6931471805599453;
}

// logCosh() of each lane.
inline DoubleLanes logCoshLanes (DoubleLanes z) noexcept
{
    const DoubleLanes a { std::abs (z[0]), std::abs (z[1]) };
    // A lane of a vector is not an lvalue to every compiler: the spans' offsets come back in doubles.
    double s0 = 0.0, s1 = 0.0;
    const double* c0 = terms.data() + tailSpan (a[0], s0) * kTailTerms;
    const double* c1 = terms.data() + tailSpan (a[1], s1) * kTailTerms;
    const DoubleLanes s { s0, s1 };
    return a + tailPolynomial (s, [c0, c1] (int m) { return DoubleLanes { c0[m], c1[m] }; }) - 0.6931471805599453;
}
} // namespace softtail

class DriveShaper
{
public:
    enum Mode { soft = 0, diode = 1, fold = 2 };
    static constexpr int kNumModes = 3;
    static constexpr float kMaxDriveDb = 24.0f;
    static constexpr double kFadeSeconds = 0.005;
    // Below this drive the curve is blended with the dry input, reaching the pure curve
    // here and the pure input at 0 dB, so drive moving across 0 dB never steps the level.
    static constexpr float kBypassBlendDb = 3.0f;
    static constexpr float kFadeSlewLimit = 0.3f;
    // Scales the diode's compressed output so that, with its make-up slope, a full-scale
    // sine at high drive comes out about as loud as through the soft curve.
    static constexpr float kDiodeMakeup = 4.5f;
    static constexpr float kDiodeOutputLimit = 2.0f;

    // Auto make-up. Each shaper follows the mean square of its input and of its curve's output;
    // its owner turns those into a make-up target (matchingMakeup, once per control pass, both
    // channels together so the image stays put) and the shaper glides its output gain to it
    // sample by sample. A saturating curve's loss depends on how hot its input is, so a fixed
    // make-up cannot hold the level: the measured one keeps it whatever the drive, curve or source.
    static constexpr double kLevelSeconds = 0.03;  // the mean-square followers
    static constexpr double kMakeupSeconds = 0.02; // the output gain's glide
    static constexpr float kMinMakeup = 0.125f;
    static constexpr float kMaxMakeup = 31.6227766f; // 30 dB: more than the 24 dB drive takes away
    // The gain that brings `outEnergy` to `inEnergy`; `previous` while the input is silent.
    static float matchingMakeup (float inEnergy, float outEnergy, float previous) noexcept;
    void setMakeupTarget (float g) noexcept { makeupTarget = g; }
    // A low-pass filter after the shaper takes away what the curve adds above its cutoff: the
    // levels are then measured through a linear copy of that filter, `coefficient` g/(1+g) of its
    // prewarped cutoff g and `feedback` its resonance (coefficient 1: unweighted).
    void setLevelWeighting (float coefficient, float feedback) noexcept
    {
        weighting = coefficient;
        weightingFeedback = feedback;
    }
    float getMakeupTarget() const noexcept { return makeupTarget; }
    float getMakeup() const noexcept { return makeup; }
    float inputEnergy() const noexcept { return inEnergy; }
    float outputEnergy() const noexcept { return outEnergy; }

    // Sets the crossfade length for the rate the shaper runs at, then resets.
    void prepare (double rate) noexcept;
    // Clears the history and any crossfade; the mode stays.
    void reset() noexcept;

    // d = clamp(dB, 0, 24); applied when it moved by 0.001 dB or more.
    float setDriveDb (float db) noexcept
    {
        const float d = db > 0.0f ? (db < kMaxDriveDb ? db : kMaxDriveDb) : 0.0f; // NaN reads as 0
        return std::abs (d - driveDb) < 0.001f ? driveDb : applyDrive (d);
    }
    // Mode change with the crossfade rule: queued while a crossfade runs; asking for the
    // current mode drops a queued change.
    void requestMode (int newMode) noexcept;
    // Mode change without a crossfade.
    void setModeNow (int newMode) noexcept;

    // One curve at the current drive, with the dry blend below kBypassBlendDb.
    float shape (int curve, float x) noexcept;
    float process (float x) noexcept
    {
        if (fadeRemaining > 0)
            return processShaped (x);
        // At 0 dB with no crossfade or make-up the input passes untouched; the history still follows it.
        if (passesThrough())
        {
            lastInput = lastOutput = x;
            return x;
        }
        return processSteady (x);
    }

    // a.process (x[0]) and b.process (x[1]) at once: the same values. Two shapers with the same
    // settings, out of a crossfade, on the diode or fold curve run side by side in one register.
    static FloatLanes processPair (DriveShaper& a, DriveShaper& b, FloatLanes x) noexcept
    {
        if (! canRunPaired (a, b))
            return processApart (a, b, x);
        PairHistory history = takeHistory (a, b);
        const FloatLanes y = a.processHeld (history, x);
        giveHistory (a, b, history);
        return y;
    }

    // a.process (x[0]) and b.process (x[1]) where they cannot run in lanes: the same values. Two
    // shapers on the soft curve at the same drive, out of a crossfade, take their curves together.
    static FloatLanes processApart (DriveShaper& a, DriveShaper& b, FloatLanes x) noexcept
    {
        if (! (a.gain > kBypassGain && a.mode == soft && b.mode == soft && a.gain == b.gain && a.fadeRemaining <= 0
               && b.fadeRemaining <= 0))
            return floatLanes (a.process (x[0]), b.process (x[1]));
        const float xa = std::isfinite (x[0]) ? x[0] : 0.0f;
        const float xb = std::isfinite (x[1]) ? x[1] : 0.0f;
        float ya, yb;
        softCurves (a, b, xa, xb, ya, yb);
        return floatLanes (a.settle (xa, ya), b.settle (xb, yb));
    }

    // Two shapers' history side by side (the first in lane 0, the second in lane 1), for a block
    // that runs them over a stretch of samples without taking it in and out every sample.
    // A pair's level filters and energies use all four lanes of the in* fields: the inputs' in
    // lanes 0 and 1, the outputs' in 2 and 3, so that one pass of the filter hears both (the out*
    // fields stay unused). Two pairs in four lanes (processQuad) keep the inputs' in the in* fields
    // and the outputs' in the out* fields.
    struct PairHistory
    {
        FloatLanes lastInput {}, lastOutput {}, foldArgument {}, foldValue {};
        FloatLanes inEnergy {}, outEnergy {}, makeup {}, inLow {}, outLow {}, inLower {}, outLower {};
        FloatLanes inThird {}, outThird {}, inFourth {}, outFourth {};

        // Two pairs' history in four lanes (a's in lanes 0 and 1), for processQuad, and back.
        static PairHistory joined (const PairHistory& a, const PairHistory& b) noexcept
        {
            const auto join = [] (FloatLanes x, FloatLanes y) { return __builtin_shufflevector (x, y, 0, 1, 4, 5); };
            const auto outputs = [] (FloatLanes x, FloatLanes y) { return __builtin_shufflevector (x, y, 2, 3, 6, 7); };
            return { join (a.lastInput, b.lastInput),   join (a.lastOutput, b.lastOutput), join (a.foldArgument, b.foldArgument),
                     join (a.foldValue, b.foldValue),   join (a.inEnergy, b.inEnergy),     outputs (a.inEnergy, b.inEnergy),
                     join (a.makeup, b.makeup),         join (a.inLow, b.inLow),           outputs (a.inLow, b.inLow),
                     join (a.inLower, b.inLower),       outputs (a.inLower, b.inLower),    join (a.inThird, b.inThird),
                     outputs (a.inThird, b.inThird),    join (a.inFourth, b.inFourth),     outputs (a.inFourth, b.inFourth) };
        }
        PairHistory lowerPair() const noexcept
        {
            const auto lower = [] (FloatLanes x) { return __builtin_shufflevector (x, FloatLanes {}, 0, 1, 4, 5); };
            const auto levels = [] (FloatLanes in, FloatLanes out) { return __builtin_shufflevector (in, out, 0, 1, 4, 5); };
            return { lower (lastInput), lower (lastOutput), lower (foldArgument), lower (foldValue),
                     levels (inEnergy, outEnergy), FloatLanes {}, lower (makeup), levels (inLow, outLow), FloatLanes {},
                     levels (inLower, outLower), FloatLanes {}, levels (inThird, outThird), FloatLanes {}, levels (inFourth, outFourth), FloatLanes {} };
        }
        PairHistory upperPair() const noexcept
        {
            const auto upper = [] (FloatLanes x) { return __builtin_shufflevector (x, FloatLanes {}, 2, 3, 4, 5); };
            const auto levels = [] (FloatLanes in, FloatLanes out) { return __builtin_shufflevector (in, out, 2, 3, 6, 7); };
            return { upper (lastInput), upper (lastOutput), upper (foldArgument), upper (foldValue),
                     levels (inEnergy, outEnergy), FloatLanes {}, upper (makeup), levels (inLow, outLow), FloatLanes {},
                     levels (inLower, outLower), FloatLanes {}, levels (inThird, outThird), FloatLanes {}, levels (inFourth, outFourth), FloatLanes {} };
        }
        // A pair's mean squares of its input and of its curve's output, lane 0 or 1.
        float pairInputEnergy (int lane) const noexcept { return inEnergy[lane]; }
        float pairOutputEnergy (int lane) const noexcept { return inEnergy[lane + 2]; }
    };
    // Whether a and b can run side by side: the same settings, out of a crossfade, above 0 dB, on
    // the diode or fold curve. Their settings must then stay while they run so.
    static bool canRunPaired (const DriveShaper& a, const DriveShaper& b) noexcept
    {
        return a.fadeRemaining <= 0 && b.fadeRemaining <= 0 && a.mode == b.mode && a.gain == b.gain && a.dryBlend == b.dryBlend
               && a.gain > kBypassGain && (a.mode == fold || a.mode == diode) && a.diodeScale == b.diodeScale
               && a.makeupTarget == b.makeupTarget && a.weighting == b.weighting && a.weightingFeedback == b.weightingFeedback;
    }
    // Whether a and b can run side by side on the soft curve (processSoftHeld): as canRunPaired,
    // but for the soft curve, whose antiderivative each keeps apart (SoftHistory).
    static bool canRunSoftPaired (const DriveShaper& a, const DriveShaper& b) noexcept
    {
        return a.fadeRemaining <= 0 && b.fadeRemaining <= 0 && a.mode == soft && b.mode == soft && a.gain == b.gain
               && a.dryBlend == b.dryBlend && a.gain > kBypassGain && a.makeupTarget == b.makeupTarget
               && a.levelCoefficient == b.levelCoefficient && a.makeupCoefficient == b.makeupCoefficient && a.weighting == b.weighting
               && a.weightingFeedback == b.weightingFeedback;
    }
    // The soft curve's kept antiderivative of two shapers side by side (a's in lane 0).
    struct SoftHistory
    {
        DoubleLanes argument {}, value {};
    };
    static SoftHistory takeSoftHistory (const DriveShaper& a, const DriveShaper& b) noexcept
    {
        return { DoubleLanes { a.softCacheArgument, b.softCacheArgument }, DoubleLanes { a.softCacheValue, b.softCacheValue } };
    }
    static void giveSoftHistory (DriveShaper& a, DriveShaper& b, const SoftHistory& h) noexcept
    {
        a.softCacheArgument = h.argument[0];
        b.softCacheArgument = h.argument[1];
        a.softCacheValue = h.value[0];
        b.softCacheValue = h.value[1];
    }
    static PairHistory takeHistory (const DriveShaper& a, const DriveShaper& b) noexcept
    {
        const auto levels = [] (float inA, float inB, float outA, float outB) { return FloatLanes { inA, inB, outA, outB }; };
        return { floatLanes (a.lastInput, b.lastInput),
                 floatLanes (a.lastOutput, b.lastOutput),
                 floatLanes (a.foldCacheArgument, b.foldCacheArgument),
                 floatLanes (a.foldCacheValue, b.foldCacheValue),
                 levels (a.inEnergy, b.inEnergy, a.outEnergy, b.outEnergy),
                 FloatLanes {},
                 floatLanes (a.makeup, b.makeup),
                 levels (a.inLow, b.inLow, a.outLow, b.outLow),
                 FloatLanes {},
                 levels (a.inLower, b.inLower, a.outLower, b.outLower),
                 FloatLanes {},
                 levels (a.inThird, b.inThird, a.outThird, b.outThird),
                 FloatLanes {},
                 levels (a.inFourth, b.inFourth, a.outFourth, b.outFourth),
                 FloatLanes {} };
    }
    static void giveHistory (DriveShaper& a, DriveShaper& b, const PairHistory& h) noexcept
    {
        a.lastInput = h.lastInput[0];
        b.lastInput = h.lastInput[1];
        a.lastOutput = h.lastOutput[0];
        b.lastOutput = h.lastOutput[1];
        a.foldCacheArgument = h.foldArgument[0];
        b.foldCacheArgument = h.foldArgument[1];
        a.foldCacheValue = h.foldValue[0];
        b.foldCacheValue = h.foldValue[1];
        a.makeup = h.makeup[0];
        b.makeup = h.makeup[1];
        const auto giveLevels = [] (FloatLanes v, float& inA, float& inB, float& outA, float& outB) {
            inA = v[0];
            inB = v[1];
            outA = v[2];
            outB = v[3];
        };
        giveLevels (h.inEnergy, a.inEnergy, b.inEnergy, a.outEnergy, b.outEnergy);
        giveLevels (h.inLow, a.inLow, b.inLow, a.outLow, b.outLow);
        giveLevels (h.inLower, a.inLower, b.inLower, a.outLower, b.outLower);
        giveLevels (h.inThird, a.inThird, b.inThird, a.outThird, b.outThird);
        giveLevels (h.inFourth, a.inFourth, b.inFourth, a.outFourth, b.outFourth);
    }
    // process() of a pair that canRunPaired(), on its history in lanes, with this shaper's
    // settings: the same values.
    FloatLanes processHeld (PairHistory& history, FloatLanes x) const noexcept { return processHeld (pairSettings (*this), history, x); }
    // A pair's settings taken out, so that a loop over a stretch holds them in registers.
    struct PairSettings
    {
        int mode = fold;
        float foldGain = 1.0f, gain = 1.0f, diodeScale = 0.0f, dryBlend = 1.0f;
        float makeupTarget = 1.0f, levelCoefficient = 0.0f, makeupCoefficient = 1.0f, weighting = 1.0f, weightingFeedback = 0.0f;
    };
    static PairSettings pairSettings (const DriveShaper& s) noexcept
    {
        return { s.mode,           s.foldGain(),         s.gain,      s.diodeScale,       s.dryBlend, s.makeupTarget, s.levelCoefficient,
                 s.makeupCoefficient, s.weighting, s.weightingFeedback };
    }
    static FloatLanes processHeld (const PairSettings& settings, PairHistory& history, FloatLanes x) noexcept;
    // process() of a pair that canRunSoftPaired(), on its histories in lanes, with this shaper's
    // settings: the same values. Inline, so that a loop over a stretch keeps the pair in registers
    // rather than calling out and storing both shapers' state every sample.
    static FloatLanes processSoftHeld (const PairSettings& settings, PairHistory& history, SoftHistory& kept, FloatLanes x) noexcept;
    // processHeld() of two samples in a row, `first` then `second`, side by side in four lanes
    // (the first's pair in lanes 0 and 1): the same values, and the history the two leave.
    FloatLanes processHeldTwice (PairHistory& history, FloatLanes first, FloatLanes second) const noexcept;

    // Two pairs that each canRunPaired() on the same curve, side by side in four lanes: `first`'s
    // pair in lanes 0 and 1, `second`'s in 2 and 3, each lane with its own pair's settings.
    struct QuadSettings
    {
        int mode = fold;
        FloatLanes foldGain {}, gain {}, diodeScale {}, dryBlend {}, makeupTarget {};
        float levelCoefficient = 0.0f, makeupCoefficient = 1.0f, weighting = 1.0f, weightingFeedback = 0.0f;
        IntLanes blended {}; // lanes whose drive is below the pure curve
        bool anyBlended = false;
    };
    static bool canRunQuad (const DriveShaper& first, const DriveShaper& second) noexcept { return first.mode == second.mode; }
    static QuadSettings quadSettings (const DriveShaper& first, const DriveShaper& second) noexcept;
    // processHeld() of both pairs at once: the same values, lane for lane.
    static FloatLanes processQuad (const QuadSettings& settings, PairHistory& history, FloatLanes x) noexcept;

    int getMode() const noexcept { return mode; }
    float getDriveDb() const noexcept { return driveDb; }
    bool isFading() const noexcept { return fadeRemaining > 0; }
    // process() now passes its input untouched (0 dB, no crossfade, no make-up) and only keeps the history.
    bool passesThrough() const noexcept { return fadeRemaining <= 0 && gain <= kBypassGain && makeup == 1.0f && makeupTarget == 1.0f; }
    // The history process() leaves after passing `x` through.
    void passedThrough (float x) noexcept { lastInput = lastOutput = x; }

private:
    static constexpr float kBypassGain = 1.000001f;
    // Closer than this the difference quotient would cancel: tanh itself is taken there.
    static constexpr double kSoftNearEqual = 0.001;

    static constexpr float kFoldLevel = 0.7f;
    static constexpr float kFoldDriveScale = 6.0f;
    static constexpr float kFoldSeriesLimit = 0.5f; // below it the sinc series is exact to float precision
    static constexpr float kInverseTwoPi = 0.15915494f;

    float processShaped (float x) noexcept;
    // processShaped outside a crossfade and above 0 dB: the same values, fewer questions. Here,
    // with the fold, so that the multiband drive's three bands take them inline.
    float processSteady (float x) noexcept;
    // The fold and diode curves on the first `lanesUsed` lanes (2 or 4), under a setting shared
    // by all lanes (float) or one a lane (FloatLanes).
    template <int lanesUsed, typename Setting>
    static FloatLanes foldLanes (PairHistory& history, FloatLanes x, Setting foldGain) noexcept;
    template <int lanesUsed, typename Setting>
    static FloatLanes diodeLanes (FloatLanes x, Setting gain, Setting diodeScale) noexcept;
    template <int lanesUsed>
    static FloatLanes tableSineOfCyclesLanes (FloatLanes p) noexcept;
    // foldLanes<4> on two samples of one pair in a row (the first in lanes 0 and 1), `last` the
    // inputs before each: the second takes the first's input and cosine as foldLanes would keep them.
    static FloatLanes foldTwice (PairHistory& history, FloatLanes x, FloatLanes last, float g) noexcept;
    float foldGain() const noexcept { return (gain - 1.0f) * kFoldDriveScale + 1.0f; }
    // The filter after the shaper as the levels hear it: four trapezoidal one-poles of coefficient
    // g with the output fed back by k, solved without delay (stable for any k below 4), the
    // filter's own structure without its saturation, so its slope and resonant peak weigh the
    // curve's partials as the filter will.
    template <typename T>
    static T filtered (T x, T& s1, T& s2, T& s3, T& s4, float g, float k) noexcept
    {
        const float g2 = g * g;
        const float g4 = g2 * g2;
        const T rest = (((s1 * g + s2) * g + s3) * g + s4) * (1.0f - g); // the output with no input
        const T output = (g4 * x + rest) * (1.0f / (1.0f + k * g4));
        T v = (x - k * output - s1) * g;
        T y = v + s1;
        s1 = y + v;
        v = (y - s2) * g;
        y = v + s2;
        s2 = y + v;
        v = (y - s3) * g;
        y = v + s3;
        s3 = y + v;
        v = (y - s4) * g;
        y = v + s4;
        s4 = y + v;
        return y;
    }
    // Follows the levels with the curve's output y of input x and returns y with the make-up.
    float madeUp (float x, float y) noexcept
    {
        const float heardIn = weighting < 1.0f ? filtered (x, inLow, inLower, inThird, inFourth, weighting, weightingFeedback) : x;
        const float heardOut = weighting < 1.0f ? filtered (y, outLow, outLower, outThird, outFourth, weighting, weightingFeedback) : y;
        inEnergy += levelCoefficient * (heardIn * heardIn - inEnergy);
        outEnergy += levelCoefficient * (heardOut * heardOut - outEnergy);
        makeup += makeupCoefficient * (makeupTarget - makeup);
        // Settled within a millionth: exactly there, so that a shaper back at 0 dB passes its input.
        if (std::abs (makeupTarget - makeup) < 1.0e-6f)
            makeup = makeupTarget;
        return y * makeup;
    }
    // madeUp() of two pairs in four lanes (processQuad's layout).
    template <typename Target>
    static FloatLanes madeUp (PairHistory& h, FloatLanes x, FloatLanes y, Target target, float levelCoefficient,
                              float makeupCoefficient, float weighting, float weightingFeedback) noexcept
    {
        const FloatLanes heardIn = weighting < 1.0f ? filtered (x, h.inLow, h.inLower, h.inThird, h.inFourth, weighting, weightingFeedback) : x;
        const FloatLanes heardOut
            = weighting < 1.0f ? filtered (y, h.outLow, h.outLower, h.outThird, h.outFourth, weighting, weightingFeedback) : y;
        h.inEnergy += levelCoefficient * (heardIn * heardIn - h.inEnergy);
        h.outEnergy += levelCoefficient * (heardOut * heardOut - h.outEnergy);
        h.makeup += makeupCoefficient * (target - h.makeup);
        return y * h.makeup;
    }
    // madeUp() of one pair (lanes 0 and 1 of x and y) in a pair's layout: the input's and the
    // output's level filters side by side in one register, the same values lane for lane.
    // With `settles`, the make-up is set on its target once within a millionth of it, as madeUp() does.
    template <bool settles = false>
    static FloatLanes pairMadeUp (PairHistory& h, FloatLanes x, FloatLanes y, float target, float levelCoefficient,
                                  float makeupCoefficient, float weighting, float weightingFeedback) noexcept
    {
        const FloatLanes both = __builtin_shufflevector (x, y, 0, 1, 4, 5);
        const FloatLanes heard = weighting < 1.0f ? filtered (both, h.inLow, h.inLower, h.inThird, h.inFourth, weighting, weightingFeedback) : both;
        h.inEnergy += levelCoefficient * (heard * heard - h.inEnergy);
        h.makeup += makeupCoefficient * (target - h.makeup);
        if constexpr (settles)
        {
            const FloatLanes onTarget = floatLanes (target);
            h.makeup = absLanes (onTarget - h.makeup) < 1.0e-6f ? onTarget : h.makeup;
        }
        return y * h.makeup;
    }
    // sin(2 pi p) from the shared cycle table, flooring any p: precise for |p| below 2^18 cycles;
    // beyond that float holds no fraction of a cycle, and the clamp keeps the conversion defined.
    static float tableSineOfCycles (float p) noexcept;
    float applyDrive (float d) noexcept;
    float curveValue (int curve, float x) noexcept;
    float softCurve (float x) noexcept;
    // softCurve() of a at xa and of b at xb, at a's gain (b's is the same), side by side.
    static void softCurves (DriveShaper& a, DriveShaper& b, float xa, float xb, float& ya, float& yb) noexcept;
    // softCurve() of lanes 0 and 1 of x after `last` at `gain`, each lane's antiderivative kept in
    // `kept`: the same values, lane by lane.
    static FloatLanes softLanes (float gain, FloatLanes x, FloatLanes last, SoftHistory& kept) noexcept;
    // After the curve gave y for x: the dry blend, the history and the make-up.
    float settle (float x, float y) noexcept
    {
        if (dryBlend < 1.0f)
            y = x + dryBlend * (y - x);
        lastOutput = y;
        lastInput = x;
        return madeUp (x, y);
    }
    float diodeCurve (float x) const noexcept;
    float foldCurve (float x) noexcept;
    void setOneHot (int m) noexcept;

    int mode = soft;
    float fadeWeights[kNumModes] { 1.0f, 0.0f, 0.0f };
    float driveDb = 0.0f;
    float gain = 1.0f;
    float diodeScale = 2.0f * kDiodeMakeup; // the diode's output scale at this gain
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
    int fadeLength = 1;
    int fadeRemaining = 0;
    int pendingMode = soft;
    bool pendingChange = false;
    float dryBlend = 0.0f; // weight of the curve against the dry input, from the drive
    // The antiderivative at the previous sample's argument, reused while the drive holds.
    double softCacheArgument = 0.0, softCacheValue = 0.0;
    // cos of the fold's previous argument, likewise.
    float foldCacheArgument = 0.0f, foldCacheValue = 1.0f;
    // Auto make-up: mean squares of input and curve output, the output gain and where it glides.
    float inEnergy = 0.0f, outEnergy = 0.0f, makeup = 1.0f, makeupTarget = 1.0f;
    float levelCoefficient = 0.0f, makeupCoefficient = 1.0f, weighting = 1.0f, weightingFeedback = 0.0f;
    // The states of the filter copies the input and output levels are heard through.
    float inLow = 0.0f, outLow = 0.0f, inLower = 0.0f, outLower = 0.0f, inThird = 0.0f, outThird = 0.0f, inFourth = 0.0f, outFourth = 0.0f;
};

inline float DriveShaper::tableSineOfCycles (float p) noexcept
{
    constexpr int size = fastmath::kCycleTableSize;
    const float t = std::clamp (p * static_cast<float> (size), -1.0e9f, 1.0e9f);
    const auto truncated = static_cast<std::int32_t> (t);
    const std::int32_t whole = truncated - (t < static_cast<float> (truncated) ? 1 : 0);
    const float fraction = t - static_cast<float> (whole);
    const float* v = fastmath::cycleSineTable.data() + (whole & (size - 1));
    return v[0] + (v[1] - v[0]) * fraction;
}

inline float DriveShaper::foldCurve (float x) noexcept
{
    // Sine fold, anti-aliased: the difference quotient of -cos, (cos v - cos u) / (u - v).
    const float g = (gain - 1.0f) * kFoldDriveScale + 1.0f;
    const float u = g * x;
    const float v = g * lastInput;
    const float half = 0.5f * (u - v);
    if (std::abs (half) >= kFoldSeriesLimit)
    {
        // Far apart nothing cancels: one new cosine, the previous sample's reused.
        const float cosV = v == foldCacheArgument ? foldCacheValue : tableSineOfCycles (v * kInverseTwoPi + 0.25f);
        const float cosU = tableSineOfCycles (u * kInverseTwoPi + 0.25f);
        foldCacheArgument = u;
        foldCacheValue = cosU;
        return kFoldLevel * (cosV - cosU) / (u - v);
    }
    // Close together, as sin((u + v) / 2) sinc((u - v) / 2) so that nothing cancels in float;
    // within half a radian the sinc series to h^10 is exact to float precision.
    const float h2 = half * half;
    const float sinc = 1.0f - h2 * (1.0f / 6.0f - h2 * (1.0f / 120.0f - h2 * (1.0f / 5040.0f - h2 * (1.0f / 362880.0f - h2 * (1.0f / 39916800.0f)))));
    return kFoldLevel * tableSineOfCycles (0.5f * (u + v) * kInverseTwoPi) * sinc;
}

inline float DriveShaper::processSteady (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;
    float y;
    switch (mode)
    {
        case fold: y = foldCurve (x); break;
        case diode: y = diodeCurve (x); break;
        case soft: y = softCurve (x); break;
        default: y = x; break;
    }
    return settle (x, y);
}

inline float DriveShaper::diodeCurve (float x) const noexcept
{
    const float target = std::clamp (gain * x * 0.5f, -diodetable::kDiodeMaxTarget, diodetable::kDiodeMaxTarget);
    const float w = target - diodetable::kDiodeCentre;
    const float s = std::min (std::abs (w) * (1.0f / diodetable::kDiodeSinhScale) + 1.0f, diodetable::kDiodeTopS);
    std::int32_t bits;
    std::memcpy (&bits, &s, sizeof (bits));
    const std::int32_t offset = bits - diodetable::kFloatOneBits; // s >= 1: never negative
    const auto index = static_cast<size_t> (offset >> diodetable::kDiodeFractionBits);
    const float fraction = static_cast<float> (offset & ((1 << diodetable::kDiodeFractionBits) - 1)) * (1.0f / (1 << diodetable::kDiodeFractionBits));
    const float* roots = diodetable::roots;
    const float z = roots[index] + (roots[index + 1] - roots[index]) * fraction;
    const float y = std::copysign (z, w) + diodetable::kDiodeCentre;
    return std::clamp (diodeScale * y, -kDiodeOutputLimit, kDiodeOutputLimit);
}

namespace lanes
{
// std::clamp and std::min in each lane, NaN included.
inline FloatLanes clamp (FloatLanes v, float low, float high) noexcept
{
    const FloatLanes lo = floatLanes (low), hi = floatLanes (high);
#if defined(__SSE__)
    // maxps (a, b) is a > b ? a : b and minps (a, b) a < b ? a : b, the second operand on NaN:
    // the ternaries below exactly, without the masks the compiler builds for them.
    return _mm_min_ps (hi, _mm_max_ps (lo, v));
#else
    return v < lo ? lo : (hi < v ? hi : v);
#endif
}
inline FloatLanes min (FloatLanes a, float bound) noexcept
{
    const FloatLanes b = floatLanes (bound);
#if defined(__SSE__)
    return _mm_min_ps (b, a);
#else
    return b < a ? b : a;
#endif
}
inline FloatLanes abs (FloatLanes x) noexcept
{
    return reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & 0x7fffffff);
}
} // namespace lanes

namespace lanes
{
// Whether any (all) of the first `used` lanes of a comparison's mask (0 or -1 a lane) is set.
template <int used>
inline bool any (IntLanes m) noexcept
{
#if defined(__SSE__)
    // The lanes' sign bits in one instruction, in place of taking the lanes out one by one.
    constexpr int lanesMask = (1 << used) - 1;
    return (_mm_movemask_ps (reinterpret_cast<__m128> (m)) & lanesMask) != 0;
#else
    if constexpr (used == 2)
        return (m[0] | m[1]) != 0;
    else
        return ((m[0] | m[1]) | (m[2] | m[3])) != 0;
#endif
}
template <int used>
inline bool all (IntLanes m) noexcept
{
#if defined(__SSE__)
    constexpr int lanesMask = (1 << used) - 1;
    return (_mm_movemask_ps (reinterpret_cast<__m128> (m)) & lanesMask) == lanesMask;
#else
    if constexpr (used == 2)
        return (m[0] & m[1]) != 0;
    else
        return ((m[0] & m[1]) & (m[2] & m[3])) != 0;
#endif
}
// table[index] and table[index + 1] in each of the first `used` lanes, the rest 0.
template <int used>
inline void readPoints (const float* table, IntLanes index, FloatLanes& v0, FloatLanes& v1) noexcept
{
#if defined(__SSE__)
    // Each lane's two neighbours in one 8-byte load, then dealt into the two registers: two
    // shuffles in place of a load and an insert for every value.
    const auto both = [table] (__m128 into, int i, bool high) {
        const auto* at = reinterpret_cast<const __m64*> (table + i);
        return high ? _mm_loadh_pi (into, at) : _mm_loadl_pi (into, at);
    };
    const __m128 zero = _mm_setzero_ps();
    const __m128 first = both (both (zero, index[0], false), index[1], true); // t[i0], t[i0 + 1], t[i1], t[i1 + 1]
    const __m128 second = used == 2 ? zero : both (both (zero, index[2], false), index[3], true);
    v0 = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    v1 = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
#else
    if constexpr (used == 2)
    {
        v0 = FloatLanes { table[index[0]], table[index[1]], 0.0f, 0.0f };
        v1 = FloatLanes { table[index[0] + 1], table[index[1] + 1], 0.0f, 0.0f };
    }
    else
    {
        v0 = FloatLanes { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
        v1 = FloatLanes { table[index[0] + 1], table[index[1] + 1], table[index[2] + 1], table[index[3] + 1] };
    }
#endif
}
} // namespace lanes

template <int lanesUsed>
inline FloatLanes DriveShaper::tableSineOfCyclesLanes (FloatLanes p) noexcept
{
    constexpr int size = fastmath::kCycleTableSize;
    const FloatLanes t = lanes::clamp (p * static_cast<float> (size), -1.0e9f, 1.0e9f);
    const IntLanes truncated = __builtin_convertvector (t, IntLanes);
    const IntLanes whole = truncated + (t < __builtin_convertvector (truncated, FloatLanes)); // a true lane is -1
    const FloatLanes fraction = t - __builtin_convertvector (whole, FloatLanes);
    const IntLanes index = whole & (size - 1);
    FloatLanes v0, v1;
    lanes::readPoints<lanesUsed> (fastmath::cycleSineTable.data(), index, v0, v1);
    return v0 + (v1 - v0) * fraction;
}

template <int lanesUsed, typename Setting>
inline FloatLanes DriveShaper::foldLanes (PairHistory& history, FloatLanes x, Setting g) noexcept
{
    const FloatLanes u = g * x;
    const FloatLanes v = g * history.lastInput;
    const FloatLanes half = 0.5f * (u - v);
    const IntLanes far = lanes::abs (half) >= kFoldSeriesLimit;
    // Far apart: the cosine of u (v's is the one kept from the last sample); close together: the
    // sine of the midpoint. One table read a lane either way.
    const FloatLanes sine = tableSineOfCyclesLanes<lanesUsed> (far ? u * kInverseTwoPi + 0.25f : 0.5f * (u + v) * kInverseTwoPi);

    FloatLanes y {};
    if (lanes::any<lanesUsed> (far))
    {
        FloatLanes cosV = history.foldValue;
        const IntLanes missed = far & (v != history.foldArgument);
        if (lanes::any<lanesUsed> (missed))
            for (int lane = 0; lane < lanesUsed; ++lane)
                if (missed[lane])
                    cosV[lane] = tableSineOfCycles (v[lane] * kInverseTwoPi + 0.25f);
        history.foldArgument = far ? u : history.foldArgument;
        history.foldValue = far ? sine : history.foldValue;
        y = kFoldLevel * (cosV - sine) / (u - v);
        if (lanes::all<lanesUsed> (far))
            return y;
    }
    const FloatLanes h2 = half * half;
    const FloatLanes sinc = 1.0f - h2 * (1.0f / 6.0f - h2 * (1.0f / 120.0f - h2 * (1.0f / 5040.0f - h2 * (1.0f / 362880.0f - h2 * (1.0f / 39916800.0f)))));
    const FloatLanes near = kFoldLevel * sine * sinc;
    return far ? y : near;
}

template <int lanesUsed, typename Setting>
inline FloatLanes DriveShaper::diodeLanes (FloatLanes x, Setting gain, Setting diodeScale) noexcept
{
    using namespace diodetable;
    const FloatLanes target = lanes::clamp (gain * x * 0.5f, -kDiodeMaxTarget, kDiodeMaxTarget);
    const FloatLanes w = target - kDiodeCentre;
    const FloatLanes s = lanes::min (lanes::abs (w) * (1.0f / kDiodeSinhScale) + 1.0f, kDiodeTopS);
    const IntLanes offset = reinterpret_cast<IntLanes> (s) - kFloatOneBits; // s >= 1: never negative
    const IntLanes index = offset >> kDiodeFractionBits;
    const FloatLanes fraction = __builtin_convertvector (offset & ((1 << kDiodeFractionBits) - 1), FloatLanes)
                                * (1.0f / (1 << kDiodeFractionBits));
    FloatLanes r0, r1;
    lanes::readPoints<lanesUsed> (roots, index, r0, r1);
    const FloatLanes z = r0 + (r1 - r0) * fraction;
    constexpr std::int32_t signBit = static_cast<std::int32_t> (0x80000000u);
    const FloatLanes signedZ = reinterpret_cast<FloatLanes> ((reinterpret_cast<IntLanes> (z) & ~signBit)
                                                             | (reinterpret_cast<IntLanes> (w) & signBit));
    return lanes::clamp (diodeScale * (signedZ + kDiodeCentre), -kDiodeOutputLimit, kDiodeOutputLimit);
}

inline FloatLanes DriveShaper::processHeld (const PairSettings& settings, PairHistory& history, FloatLanes x) noexcept
{
    // Non-finite input reads as 0.
    const IntLanes finite = lanes::abs (x) <= std::numeric_limits<float>::max();
    x = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & finite);
    FloatLanes y = settings.mode == fold ? foldLanes<2> (history, x, settings.foldGain)
                                         : diodeLanes<2> (x, settings.gain, settings.diodeScale);
    if (settings.dryBlend < 1.0f)
        y = x + settings.dryBlend * (y - x);
    history.lastOutput = y;
    history.lastInput = x;
    return pairMadeUp (history, x, y, settings.makeupTarget, settings.levelCoefficient, settings.makeupCoefficient, settings.weighting,
                       settings.weightingFeedback);
}

inline FloatLanes DriveShaper::softLanes (float gain, FloatLanes x, FloatLanes last, SoftHistory& kept) noexcept
{
    // Difference quotient of log cosh (first-order antiderivative anti-aliasing), in double: at
    // high drive the antiderivative is large and float would cancel away the difference.
    using Mask = std::int64_t __attribute__ ((vector_size (16)));
    const double g = gain;
    const DoubleLanes u { g * x[0], g * x[1] };
    const DoubleLanes v { g * last[0], g * last[1] };
    const DoubleLanes fu = softtail::logCoshLanes (u);
    const DoubleLanes fv = v[0] == kept.argument[0] && v[1] == kept.argument[1] ? kept.value : softtail::logCoshLanes (v);
    const DoubleLanes d = u - v;
    const DoubleLanes quotient = (fu - fv) / (g * d);
    const DoubleLanes distance { std::abs (d[0]), std::abs (d[1]) };
    const Mask near = distance < kSoftNearEqual;
    // A lane whose quotient is taken keeps its antiderivative for the next sample.
    kept.argument = near ? kept.argument : u;
    kept.value = near ? kept.value : fu;
    FloatLanes y { static_cast<float> (quotient[0]), static_cast<float> (quotient[1]), 0.0f, 0.0f };
    if (SELVANE_UNLIKELY ((near[0] | near[1]) != 0))
        for (int lane = 0; lane < 2; ++lane)
            if (near[lane] != 0)
                y[lane] = static_cast<float> (std::tanh (u[lane]) / g);
    return y;
}

inline FloatLanes DriveShaper::processSoftHeld (const PairSettings& settings, PairHistory& history, SoftHistory& kept, FloatLanes x) noexcept
{
    // Non-finite input reads as 0.
    const IntLanes finite = lanes::abs (x) <= std::numeric_limits<float>::max();
    x = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & finite);
    FloatLanes y = softLanes (settings.gain, x, history.lastInput, kept);
    if (settings.dryBlend < 1.0f)
        y = x + settings.dryBlend * (y - x);
    history.lastOutput = y;
    history.lastInput = x;
    return pairMadeUp<true> (history, x, y, settings.makeupTarget, settings.levelCoefficient, settings.makeupCoefficient,
                             settings.weighting, settings.weightingFeedback);
}

inline FloatLanes DriveShaper::foldTwice (PairHistory& history, FloatLanes x, FloatLanes last, float g) noexcept
{
    const auto join = [] (FloatLanes a, FloatLanes b) { return __builtin_shufflevector (a, b, 0, 1, 4, 5); };
    const auto upper = [] (FloatLanes v) { return __builtin_shufflevector (v, FloatLanes {}, 2, 3, 4, 5); };
    const FloatLanes u = g * x;
    const FloatLanes v = g * last;
    const FloatLanes half = 0.5f * (u - v);
    const IntLanes far = lanes::abs (half) >= kFoldSeriesLimit;
    const FloatLanes sine = tableSineOfCyclesLanes<4> (far ? u * kInverseTwoPi + 0.25f : 0.5f * (u + v) * kInverseTwoPi);

    FloatLanes y {};
    if (lanes::any<4> (far))
    {
        // What the first sample keeps for the second: its own argument and cosine where it was far.
        const FloatLanes keptArgument = join (history.foldArgument, far ? u : history.foldArgument);
        const FloatLanes keptValue = join (history.foldValue, far ? sine : history.foldValue);
        FloatLanes cosV = keptValue;
        const IntLanes missed = far & (v != keptArgument);
        if (lanes::any<4> (missed))
            for (int lane = 0; lane < 4; ++lane)
                if (missed[lane])
                    cosV[lane] = tableSineOfCycles (v[lane] * kInverseTwoPi + 0.25f);
        history.foldArgument = upper (far ? u : keptArgument);
        history.foldValue = upper (far ? sine : keptValue);
        y = kFoldLevel * (cosV - sine) / (u - v);
        if (lanes::all<4> (far))
            return y;
    }
    const FloatLanes h2 = half * half;
    const FloatLanes sinc = 1.0f - h2 * (1.0f / 6.0f - h2 * (1.0f / 120.0f - h2 * (1.0f / 5040.0f - h2 * (1.0f / 362880.0f - h2 * (1.0f / 39916800.0f)))));
    const FloatLanes near = kFoldLevel * sine * sinc;
    return far ? y : near;
}

inline FloatLanes DriveShaper::processHeldTwice (PairHistory& history, FloatLanes first, FloatLanes second) const noexcept
{
    const auto upper = [] (FloatLanes v) { return __builtin_shufflevector (v, FloatLanes {}, 2, 3, 4, 5); };
    FloatLanes x = __builtin_shufflevector (first, second, 0, 1, 4, 5);
    const IntLanes finite = lanes::abs (x) <= std::numeric_limits<float>::max();
    x = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & finite);
    FloatLanes y = mode == fold ? foldTwice (history, x, __builtin_shufflevector (history.lastInput, x, 0, 1, 4, 5), foldGain())
                                : diodeLanes<4> (x, gain, diodeScale);
    if (dryBlend < 1.0f)
        y = x + dryBlend * (y - x);
    history.lastOutput = upper (y);
    history.lastInput = upper (x);
    // The two samples' make-up in turn: the first's in lanes 0 and 1, the second's in 2 and 3.
    const FloatLanes earlier = pairMadeUp (history, x, y, makeupTarget, levelCoefficient, makeupCoefficient, weighting, weightingFeedback);
    const FloatLanes later
        = pairMadeUp (history, upper (x), upper (y), makeupTarget, levelCoefficient, makeupCoefficient, weighting, weightingFeedback);
    return __builtin_shufflevector (earlier, later, 0, 1, 4, 5);
}

inline DriveShaper::QuadSettings DriveShaper::quadSettings (const DriveShaper& first, const DriveShaper& second) noexcept
{
    const auto quad = [] (float a, float b) { return FloatLanes { a, a, b, b }; };
    QuadSettings q;
    q.mode = first.mode;
    q.foldGain = quad (first.foldGain(), second.foldGain());
    q.gain = quad (first.gain, second.gain);
    q.diodeScale = quad (first.diodeScale, second.diodeScale);
    q.dryBlend = quad (first.dryBlend, second.dryBlend);
    q.makeupTarget = quad (first.makeupTarget, second.makeupTarget);
    q.levelCoefficient = first.levelCoefficient;
    q.makeupCoefficient = first.makeupCoefficient;
    q.weighting = first.weighting;
    q.weightingFeedback = first.weightingFeedback;
    q.blended = q.dryBlend < 1.0f;
    q.anyBlended = first.dryBlend < 1.0f || second.dryBlend < 1.0f;
    return q;
}

inline FloatLanes DriveShaper::processQuad (const QuadSettings& q, PairHistory& history, FloatLanes x) noexcept
{
    const IntLanes finite = lanes::abs (x) <= std::numeric_limits<float>::max();
    x = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (x) & finite);
    FloatLanes y = q.mode == fold ? foldLanes<4> (history, x, q.foldGain) : diodeLanes<4> (x, q.gain, q.diodeScale);
    if (q.anyBlended)
        y = q.blended ? x + q.dryBlend * (y - x) : y;
    history.lastOutput = y;
    history.lastInput = x;
    return madeUp (history, x, y, q.makeupTarget, q.levelCoefficient, q.makeupCoefficient, q.weighting, q.weightingFeedback);
}
} // namespace selvane::dsp
