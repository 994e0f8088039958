#include "dsp/DriveShaper.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace selvane::dsp
{
namespace
{

using namespace diodetable;
constexpr float kThermalVoltage = 0.026f;

struct DiodeTable
{
    std::array<float, kDiodeRootCount> roots {}; // z in volts
};

DiodeTable buildDiodeTable() noexcept
{
    {
        DiodeTable t;
        const double vt = kThermalVoltage, k = kDiodeSinhScale;
        constexpr int steps = 1 << kDiodeStepsPerOctaveBits;
        for (size_t i = 0; i < t.roots.size(); ++i)
        {
            const int octave = static_cast<int> (i) / steps;
            const double s = std::ldexp (1.0 + static_cast<double> (static_cast<int> (i) % steps) / steps, octave);
            const double w = k * (s - 1.0);
            // Newton in double from the tail's guess, bounded below by 0: h is convex for z >= 0.
            double z = std::min (vt * std::asinh (w / k), w);
            for (int step = 0; step < 100; ++step)
            {
                const double h = z + k * std::sinh (z / vt) - w;
                const double dz = h / (1.0 + k / vt * std::cosh (z / vt));
                z -= dz;
                if (std::abs (dz) < 1.0e-15)
                    break;
            }
            t.roots[i] = static_cast<float> (z);
        }
        return t;
    }
}

using namespace softtail;

// Each span's polynomial in s in [-1, 1] across it, interpolating the tail at the Chebyshev
// points of the span (in long double): within about 1e-16 of it everywhere and at the joins, so
// that the difference quotient, which divides by the step between samples, stays float-exact.
struct SoftTailTable
{
    std::array<double, kTailSpans * kTailTerms> terms {};
};

SoftTailTable buildSoftTailTable() noexcept
{
    SoftTailTable table;
    constexpr int n = kTailTerms;
    const long double pi = 3.141592653589793238462643383279503L;
    // The cosines are the same for every span: taken once, not once a span (long double cosines
    // were most of every process's start that loads the library).
    std::array<long double, n> points {};
    std::array<std::array<long double, n>, n> basis {};
    for (int j = 0; j < n; ++j)
    {
        points[static_cast<size_t> (j)] = std::cos (pi * (j + 0.5L) / n);
        for (int k = 0; k < n; ++k)
            basis[static_cast<size_t> (k)][static_cast<size_t> (j)] = std::cos (pi * k * (j + 0.5L) / n);
    }
    for (int span = 0; span < kTailSpans; ++span)
    {
        const long double centre = (span + 0.5L) / kTailSpansPerUnit, half = 0.5L / kTailSpansPerUnit;
        // Chebyshev coefficients from the values at the points cos(pi (j + 1/2) / n).
        std::array<long double, n> values {}, chebyshev {};
        for (int j = 0; j < n; ++j)
        {
            const long double a = centre + half * points[static_cast<size_t> (j)];
            values[static_cast<size_t> (j)] = std::log1p (std::exp (-2.0L * a));
        }
        for (int k = 0; k < n; ++k)
        {
            long double sum = 0.0L;
            for (int j = 0; j < n; ++j)
                sum += values[static_cast<size_t> (j)] * basis[static_cast<size_t> (k)][static_cast<size_t> (j)];
            chebyshev[static_cast<size_t> (k)] = (k == 0 ? 1.0L : 2.0L) * sum / n;
        }
        // Into powers of s: T(k+1) = 2 s T(k) - T(k-1), each T kept as its power coefficients.
        std::array<long double, n> power {}, previous {}, current {};
        previous[0] = 1.0L;     // T0
        current[1] = 1.0L;      // T1
        power[0] = chebyshev[0];
        power[1] = chebyshev[1];
        for (int k = 2; k < n; ++k)
        {
            std::array<long double, n> next {};
            for (int m = 0; m < n; ++m)
                next[static_cast<size_t> (m)] = (m > 0 ? 2.0L * current[static_cast<size_t> (m - 1)] : 0.0L) - previous[static_cast<size_t> (m)];
            for (int m = 0; m < n; ++m)
                power[static_cast<size_t> (m)] += chebyshev[static_cast<size_t> (k)] * next[static_cast<size_t> (m)];
            previous = current;
            current = next;
        }
        for (int m = 0; m < n; ++m)
            table.terms[static_cast<size_t> (span * n + m)] = static_cast<double> (power[static_cast<size_t> (m)]);
    }
    return table;
}

} // namespace

// Built when the library loads, never on the audio thread.
const std::array<double, kTailSpans * kTailTerms> softtail::terms = buildSoftTailTable().terms;

const float* const diodetable::roots = [] {
    static const DiodeTable table = buildDiodeTable();
    return table.roots.data();
}();

float DriveShaper::matchingMakeup (float in, float out, float previous) noexcept
{
    // Below -100 dBFS there is nothing to measure: keep the last make-up for the next sound.
    constexpr float silent = 1.0e-10f;
    if (! (in > silent) || ! std::isfinite (in) || ! std::isfinite (out))
        return previous;
    const float g = std::sqrt (in / std::max (out, silent));
    return std::clamp (g, kMinMakeup, kMaxMakeup);
}

void DriveShaper::prepare (double rate) noexcept
{
    const int length = static_cast<int> ((rate > 0.0 ? rate : 44100.0) * kFadeSeconds + 0.5);
    fadeLength = length < 2 ? 1 : length;
    const double r = rate > 0.0 ? rate : 44100.0;
    levelCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (kLevelSeconds * r)));
    makeupCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (kMakeupSeconds * r)));
    // A new stream: no level known yet, the make-up starts where it is aimed.
    inEnergy = outEnergy = inLow = outLow = inLower = outLower = inThird = outThird = inFourth = outFourth = 0.0f;
    makeup = makeupTarget;
    reset();
}

void DriveShaper::reset() noexcept
{
    lastInput = lastOutput = 0.0f;
    fadeRemaining = 0;
    pendingChange = false;
    setOneHot (mode);
    softCacheArgument = softCacheValue = 0.0;
    foldCacheArgument = 0.0f;
    foldCacheValue = 1.0f;
}

void DriveShaper::setOneHot (int m) noexcept
{
    for (int i = 0; i < kNumModes; ++i)
        fadeWeights[i] = i == m ? 1.0f : 0.0f;
}

float DriveShaper::applyDrive (float d) noexcept
{
    driveDb = d;
    gain = std::pow (10.0f, d / 20.0f);
    diodeScale = 2.0f / std::max (gain, 1.0f) * kDiodeMakeup;
    const float t = std::min (d / kBypassBlendDb, 1.0f);
    dryBlend = t * t * (3.0f - 2.0f * t);
    return driveDb;
}

void DriveShaper::requestMode (int newMode) noexcept
{
    if (newMode == mode)
    {
        pendingChange = false;
        return;
    }
    if (fadeRemaining < 1)
    {
        setOneHot (mode);
        mode = newMode;
        fadeRemaining = fadeLength;
        return;
    }
    pendingMode = newMode;
    pendingChange = true;
}

void DriveShaper::setModeNow (int newMode) noexcept
{
    mode = newMode;
    setOneHot (newMode);
    fadeRemaining = 0;
    pendingChange = false;
}

float DriveShaper::shape (int curve, float x) noexcept
{
    if (gain <= kBypassGain)
        return x;
    const float y = curveValue (curve, x);
    return dryBlend >= 1.0f ? y : x + dryBlend * (y - x);
}

float DriveShaper::curveValue (int curve, float x) noexcept
{
    switch (curve)
    {
        case soft: return softCurve (x);
        case diode: return diodeCurve (x);
        case fold: return foldCurve (x);
        default: return x;
    }
}

float DriveShaper::softCurve (float x) noexcept
{
    // Difference quotient of log cosh (first-order antiderivative anti-aliasing), in double:
    // at high drive the antiderivative is large and float would cancel away the difference.
    const double a = gain;
    const double u = a * x;
    const double v = a * lastInput;
    if (std::abs (u - v) < kSoftNearEqual)
        return static_cast<float> (std::tanh (u) / a);
    const double fv = v == softCacheArgument ? softCacheValue : logCosh (v);
    const double fu = logCosh (u);
    softCacheArgument = u;
    softCacheValue = fu;
    return static_cast<float> ((fu - fv) / (a * (u - v)));
}

void DriveShaper::softCurves (DriveShaper& a, DriveShaper& b, float xa, float xb, float& ya, float& yb) noexcept
{
    SoftHistory kept = takeSoftHistory (a, b);
    const FloatLanes y = softLanes (a.gain, floatLanes (xa, xb), floatLanes (a.lastInput, b.lastInput), kept);
    giveSoftHistory (a, b, kept);
    ya = y[0];
    yb = y[1];
}

float DriveShaper::processShaped (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    if (fadeRemaining <= 0)
    {
        const float y = shape (mode, x);
        lastOutput = y;
        lastInput = x;
        return madeUp (x, y);
    }

    const float incoming = shape (mode, x);
    float outgoing = 0.0f;
    for (int i = 0; i < kNumModes; ++i)
        if (fadeWeights[i] > 0.0f)
            outgoing += fadeWeights[i] * shape (i, x);
    const float m = 1.0f - static_cast<float> (fadeRemaining) / static_cast<float> (fadeLength);
    float y = (1.0f - m) * outgoing + m * incoming;
    y = std::clamp (y, lastOutput - kFadeSlewLimit, lastOutput + kFadeSlewLimit);
    lastOutput = y;
    lastInput = x;

    if (--fadeRemaining == 0 && pendingChange)
    {
        pendingChange = false;
        if (pendingMode != mode)
        {
            setOneHot (mode);
            mode = pendingMode;
            fadeRemaining = fadeLength;
        }
    }
    return madeUp (x, y);
}
} // namespace selvane::dsp
