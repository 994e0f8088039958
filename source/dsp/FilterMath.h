// Shared pieces of the filters: the prewarped one-pole gain, the four-pole cascade and cookbook biquads.
#pragma once

#include "dsp/FastMath.h"
#include "dsp/FloatLanes.h"
#include "dsp/SampleGuards.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Every cutoff a block is given stays below this share of the rate it runs at.
constexpr float kMaxCutoffRatio = 0.45f;

// tan(pi fc / rate) for the trapezoidal one-pole sections, with fc kept in 20..0.45 x rate.
inline float prewarp (float cutoffHz, double sampleRate) noexcept
{
    const auto rate = static_cast<float> (sampleRate);
    const float fc = std::clamp (cutoffHz, 20.0f, kMaxCutoffRatio * rate);
    return fastTan (kPi * fc / rate);
}

// Four trapezoidal one-pole low-pass stages in series: the body of the ladder, diode and state
// filters, which differ only in what they feed back and how they shape the output. `T` is a float,
// or FloatLanes for one cascade in each lane.
template <typename T>
struct FourPoleStages
{
    // G = g / (1 + g) with g the prewarped gain, and the one-pole's two weights on its state.
    T G {}, oneMinusG {}, twoG {}, oneMinusTwoG {}, inverseOnePlusG {}, s1 {}, s2 {}, s3 {}, s4 {};

    // The output the stages would give for a zero input.
    T predictedOutput() const noexcept { return (G * G * G * s1 + G * G * s2 + G * s3 + s4) * inverseOnePlusG; }

    // One trapezoidal stage: output G x + (1 - G) s, next state 2G x + (1 - 2G) s. Each is a
    // multiply of the input and an add to a product of the state made beforehand, so a sample
    // waits on one multiply and one add a stage (the form v = G (x - s), y = v + s, s = y + v
    // waited on a subtract, a multiply and two adds).
    static T stage (T x, T& s, T gain, T keep, T twiceGain, T keepTwice) noexcept
    {
        const T y = gain * x + keep * s;
        s = flushTiny (twiceGain * x + keepTwice * s);
        return y;
    }

    // One sample of `input` (feedback already taken off) through the four stages.
    T process (T input) noexcept
    {
        const T y1 = stage (input, s1, G, oneMinusG, twoG, oneMinusTwoG);
        const T y2 = stage (y1, s2, G, oneMinusG, twoG, oneMinusTwoG);
        const T y3 = stage (y2, s3, G, oneMinusG, twoG, oneMinusTwoG);
        return stage (y3, s4, G, oneMinusG, twoG, oneMinusTwoG);
    }
};

struct FourPoleCascade : FourPoleStages<float>
{
    FourPoleCascade() noexcept { oneMinusG = oneMinusTwoG = inverseOnePlusG = 1.0f; }
    void reset() noexcept { s1 = s2 = s3 = s4 = 0.0f; }
    void setGain (float prewarped) noexcept
    {
        g = prewarped;
        G = g / (1.0f + g);
        // Both rounded once from G, so that a stage's steady gain stays within a few parts in a
        // million of 1 down to the lowest cutoff.
        oneMinusG = 1.0f - G;
        twoG = 2.0f * G;
        oneMinusTwoG = 1.0f - twoG;
        inverseOnePlusG = 1.0f / (1.0f + g);
    }

    float g = 0.0f;
};

// Coefficients normalised by a0.
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // The audio-EQ cookbook shapes; w = 2 pi f / rate.
    static BiquadCoefficients lowPass (double rate, float hz, float q) noexcept;
    static BiquadCoefficients highPass (double rate, float hz, float q) noexcept;
    static BiquadCoefficients allPass (double rate, float hz, float q) noexcept;
    static BiquadCoefficients lowShelf (double rate, float hz, float gainDb) noexcept;  // slope 1
    static BiquadCoefficients highShelf (double rate, float hz, float gainDb) noexcept; // slope 1
    static BiquadCoefficients peaking (double rate, float hz, float gainDb, float q) noexcept;

    // The same low-, high- and allpass shapes from k = tan(pi f / rate): no sine or cosine,
    // for sections whose frequency moves every sample.
    static BiquadCoefficients lowPassFromTan (float k, float q) noexcept;
    static BiquadCoefficients highPassFromTan (float k, float q) noexcept;
    static BiquadCoefficients allPassFromTan (float k, float q) noexcept;
};

// k = tan(pi f / rate) with f kept in 20..0.45 x rate.
inline float tanOfFrequency (float hz, double sampleRate) noexcept
{
    return prewarp (hz, sampleRate);
}

// Direct form I state.
struct BiquadState
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    float process (const BiquadCoefficients& c, float x) noexcept
    {
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = flushTiny (y);
        return y;
    }

    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
};

// A biquad's coefficients in every lane, for BiquadLanes.
struct BiquadCoefficientLanes
{
    BiquadCoefficientLanes() noexcept = default;
    explicit BiquadCoefficientLanes (const BiquadCoefficients& c) noexcept
        : b0 (floatLanes (c.b0)), b1 (floatLanes (c.b1)), b2 (floatLanes (c.b2)), a1 (floatLanes (c.a1)), a2 (floatLanes (c.a2))
    {
    }

    FloatLanes b0 = floatLanes (1.0f), b1 {}, b2 {}, a1 {}, a2 {};

    // Two sections' pairs of lanes in one: lanes 0 and 1 of first's, then lanes 0 and 1 of second's.
    static BiquadCoefficientLanes joined (const BiquadCoefficientLanes& first, const BiquadCoefficientLanes& second) noexcept
    {
        const auto join = [] (FloatLanes a, FloatLanes b) { return __builtin_shufflevector (a, b, 0, 1, 4, 5); };
        BiquadCoefficientLanes c;
        c.b0 = join (first.b0, second.b0);
        c.b1 = join (first.b1, second.b1);
        c.b2 = join (first.b2, second.b2);
        c.a1 = join (first.a1, second.a1);
        c.a2 = join (first.a2, second.a2);
        return c;
    }
};

// BiquadState for the channels side by side: each lane gives what BiquadState gives.
struct BiquadLanes
{
    FloatLanes x1 {}, x2 {}, y1 {}, y2 {};

    FloatLanes process (const BiquadCoefficientLanes& c, FloatLanes x) noexcept
    {
        const FloatLanes y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = flushTiny (y);
        return y;
    }

    // Two sections' histories as BiquadCoefficientLanes::joined joins their coefficients.
    static BiquadLanes joined (const BiquadLanes& first, const BiquadLanes& second) noexcept
    {
        const auto join = [] (FloatLanes a, FloatLanes b) { return __builtin_shufflevector (a, b, 0, 1, 4, 5); };
        return { join (first.x1, second.x1), join (first.x2, second.x2), join (first.y1, second.y1), join (first.y2, second.y2) };
    }

    void clear() noexcept { x1 = x2 = y1 = y2 = FloatLanes {}; }
    // One lane takes up another's history.
    void copyLane (int from, int to) noexcept
    {
        for (auto* v : { &x1, &x2, &y1, &y2 })
            (*v)[to] = (*v)[from];
    }
};
} // namespace selvane::dsp
