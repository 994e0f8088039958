#include "dsp/DriveShaper.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace selvane::dsp
{
namespace
{

// Diode pair: y + Is (exp(y/Vt) - r exp(-y/Vt)) = y0 with a 26 mV thermal voltage Vt,
// Is = 0.1 and a weaker reverse side, r = 0.7. Around its centre yc = Vt ln(sqrt r) it reads
// z + K sinh(z/Vt) = y0 - yc with z = y - yc and K = 2 Is sqrt r: odd and convex in z, so
// Halley steps from the log-domain start Vt asinh(|y0 - yc| / K) reach the root in one or two
// steps and never run away.
constexpr float kThermalVoltage = 0.026f;
constexpr float kDiodeCentre = -0.0046367742f;  // Vt ln(sqrt r)
constexpr float kDiodeSinhScale = 0.16733201f; // 2 Is sqrt r
constexpr int kDiodeMaxSteps = 6;
// Halley converges cubically: once a step is this small the error left is below 1e-6.
constexpr float kDiodeTolerance = 1.0e-3f;
constexpr float kDiodeMaxTarget = 1.0e4f;

// The solution as a function of u = asinh(|w| / K), tabulated in units of Vt: smooth from the
// linear start to the logarithmic tail, so a linear read lands within 1e-4 of the root and one
// Halley step takes it to float precision. u = 12 covers every target up to the clamp.
constexpr int kDiodeTableSize = 1024;
constexpr float kDiodeTableTop = 12.0f;

struct DiodeTable
{
    std::array<float, kDiodeTableSize + 2> roots {};
};

const DiodeTable& diodeTable() noexcept
{
    static const DiodeTable table = [] {
        DiodeTable t;
        const double vt = kThermalVoltage, k = kDiodeSinhScale;
        for (size_t i = 0; i < t.roots.size(); ++i)
        {
            const double u = static_cast<double> (i) * kDiodeTableTop / kDiodeTableSize;
            const double w = k * std::sinh (u);
            // Newton in double from the tail's guess, bounded below by 0: h is convex for z >= 0.
            double z = std::min (vt * u, w);
            for (int step = 0; step < 100; ++step)
            {
                const double h = z + k * std::sinh (z / vt) - w;
                const double dz = h / (1.0 + k / vt * std::cosh (z / vt));
                z -= dz;
                if (std::abs (dz) < 1.0e-15)
                    break;
            }
            t.roots[i] = static_cast<float> (z / vt);
        }
        return t;
    }();
    return table;
}

constexpr double kSoftNearEqual = 0.001;
constexpr float kFoldLevel = 0.7f;
constexpr float kFoldDriveScale = 6.0f;
constexpr float kFoldSeriesLimit = 0.5f; // below it the sinc series is exact to float precision
constexpr float kInverseTwoPi = 0.15915494f;

// log(cosh z) in a form that cannot overflow: the antiderivative of tanh.
double logCosh (double z) noexcept
{
    const double a = std::abs (z);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
}
} // namespace

float DriveShaper::makeupSlope (int m) noexcept
{
    switch (m)
    {
        case diode: return 0.55f;
        case fold: return 0.4f;
        default: return 0.5f;
    }
}

void DriveShaper::prepare (double rate) noexcept
{
    const int length = static_cast<int> ((rate > 0.0 ? rate : 44100.0) * kFadeSeconds + 0.5);
    fadeLength = length < 2 ? 1 : length;
    diodeTable(); // built here, not on the audio thread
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

float DriveShaper::diodeCurve (float x) const noexcept
{
    const float target = std::clamp (gain * x * 0.5f, -kDiodeMaxTarget, kDiodeMaxTarget);
    const float w = target - kDiodeCentre;
    const float inverseVt = 1.0f / kThermalVoltage;
    const float slope = kDiodeSinhScale * inverseVt;
    // Start from the table at u = asinh(|w| / K).
    const float a = std::abs (w) / kDiodeSinhScale;
    const float u = fastLog (a + std::sqrt (a * a + 1.0f));
    const float position = std::clamp (u * (kDiodeTableSize / kDiodeTableTop), 0.0f, kDiodeTableSize - 0.001f);
    const auto index = static_cast<size_t> (position);
    const auto& roots = diodeTable().roots;
    const float root = roots[index] + (roots[index + 1] - roots[index]) * (position - static_cast<float> (index));
    float z = std::copysign (kThermalVoltage * root, w);
    // Halley steps (Newton with the curvature): cubic convergence, so a step under the
    // tolerance leaves an error far below it; from the table one step is all it takes.
    for (int step = 0; step < kDiodeMaxSteps; ++step)
    {
        // Both exponentials side by side rather than a division in the chain.
        const float e = fastExp (z * inverseVt);
        const float ie = fastExp (-z * inverseVt);
        const float sinhZ = 0.5f * (e - ie);
        const float h = z + kDiodeSinhScale * sinhZ - w;
        const float slopeZ = 1.0f + slope * 0.5f * (e + ie);
        const float curve = slope * inverseVt * sinhZ;
        const float dz = 2.0f * h * slopeZ / (2.0f * slopeZ * slopeZ - h * curve);
        z -= dz;
        if (std::abs (dz) < kDiodeTolerance)
            break;
    }
    const float y = z + kDiodeCentre;
    const float out = 2.0f / std::max (gain, 1.0f) * y * kDiodeMakeup;
    return std::clamp (out, -kDiodeOutputLimit, kDiodeOutputLimit);
}

float DriveShaper::foldCurve (float x) noexcept
{
    // Sine fold, anti-aliased: the difference quotient of -cos, (cos v - cos u) / (u - v).
    const float g = (gain - 1.0f) * kFoldDriveScale + 1.0f;
    const float u = g * x;
    const float v = g * lastInput;
    const float half = 0.5f * (u - v);
    if (std::abs (half) >= kFoldSeriesLimit)
    {
        // Far apart nothing cancels: one new cosine, the previous sample's reused.
        const float cosV = v == foldCacheArgument ? foldCacheValue : sineOfCycles (v * kInverseTwoPi + 0.25f);
        const float cosU = sineOfCycles (u * kInverseTwoPi + 0.25f);
        foldCacheArgument = u;
        foldCacheValue = cosU;
        return kFoldLevel * (cosV - cosU) / (u - v);
    }
    // Close together, as sin((u + v) / 2) sinc((u - v) / 2) so that nothing cancels in float;
    // within half a radian the sinc series to h^10 is exact to float precision.
    const float h2 = half * half;
    const float sinc = 1.0f - h2 * (1.0f / 6.0f - h2 * (1.0f / 120.0f - h2 * (1.0f / 5040.0f - h2 * (1.0f / 362880.0f - h2 * (1.0f / 39916800.0f)))));
    return kFoldLevel * sineOfCycles (0.5f * (u + v) * kInverseTwoPi) * sinc;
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
        return y;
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
    return y;
}
} // namespace selvane::dsp
