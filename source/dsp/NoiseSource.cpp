/*
 * Derives the rate-dependent noise gains and brown leak, and produces two sources' noise side by
 * side in vector lanes. prepare sets the gains and the coefficient, then reseeds and clears the
 * filters. nextPairs runs one vector path when both sources are white or both are brown, and a
 * scalar fallback through next() when the colours differ or are not known. When both are pink it
 * runs a pink path with the terms in lanes. Every path writes the states back, so later next()
 * calls carry on the same sequences.
 */
#include "dsp/NoiseSource.h"
#include "dsp/CompilerHints.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
void NoiseSource::prepare (double hostRate, std::uint32_t seed) noexcept
{
    sampleRate = hostRate;
    // 2π x 16 Hz / rate: about 0.002094 at 48 kHz. A rate at or below 1 is taken as 1, and the
    // clamp then holds the coefficient at 1.
    const double leak = 2.0 * 3.141592653589793 * kBrownLeakHz / std::max (hostRate, 1.0);
    brownCoefficient = static_cast<float> (std::clamp (leak, 0.0, 1.0));
    const double rate = std::max (hostRate, 1.0);
    // The square root of rate / 48000: about 1.414 at 96 kHz and 0.9585 at 44.1 kHz.
    whiteGain = static_cast<float> (std::sqrt (rate / kReferenceRate));
    // The brown sum's input gain per step, (leak + 0.02), set to fall with the square root of the rate.
    const double referenceLeak = 2.0 * 3.141592653589793 * kBrownLeakHz / kReferenceRate;
    // At 48 kHz this is exactly 1. At 96 kHz it is 0.022094 x 0.7071 / 0.021047, about 0.742.
    brownGain = static_cast<float> ((referenceLeak + 0.02) * std::sqrt (kReferenceRate / rate) / (std::clamp (leak, 0.0, 1.0) + 0.02));
    // reseed comes first because reset leaves the generator's state untouched.
    reseed (seed);
    reset();
}

void NoiseSource::reset() noexcept
{
    pink03 = pink45 = FloatLanes {};
    pink6 = 0.0f;
    brownState = 0.0f;
}

SELVANE_FLATTEN void NoiseSource::nextPairs (NoiseSource& a, NoiseSource& b, FloatLanes* out, int count) noexcept
{
    using StateLanes = std::uint32_t __attribute__ ((vector_size (16)));
    const auto whiteOf = [] (StateLanes& lanes) {
        lanes ^= lanes << 13;
        lanes ^= lanes >> 17;
        lanes ^= lanes << 5;
        // The state is read as a signed 32-bit value and scaled to about -1..1, as next() does
        // with its cast.
        return __builtin_convertvector (reinterpret_cast<IntLanes> (lanes), FloatLanes) * 4.656613e-10f;
    };
    // White or brown in both: next()'s steps in lanes 0 and 1; lanes 2 and 3 hold a state of 0,
    // which stays 0 and gives 0.
    if (a.colour == b.colour && (a.colour == white || a.colour == brown))
    {
        // A zero state stays zero under xorshift, so lanes 2 and 3 give 0 throughout.
        StateLanes state { a.state, b.state, 0u, 0u };
        if (a.colour == white)
        {
            const FloatLanes gain = floatLanes (a.whiteGain, b.whiteGain);
            for (int k = 0; k < count; ++k)
                out[k] = whiteOf (state) * gain;
        }
        else
        {
            const FloatLanes gain = floatLanes (a.brownGain, b.brownGain);
            const FloatLanes coefficient = floatLanes (a.brownCoefficient, b.brownCoefficient);
            FloatLanes level = floatLanes (a.brownState, b.brownState);
            for (int k = 0; k < count; ++k)
            {
                const FloatLanes w = whiteOf (state) * gain;
                level = clampLanes ((w - level) * coefficient + 0.02f * w + level, -1.0f, 1.0f);
                out[k] = level;
            }
            a.brownState = level[0];
            b.brownState = level[1];
        }
        a.state = state[0];
        b.state = state[1];
        return;
    }
    if (a.colour != pink || b.colour != pink)
    {
        for (int k = 0; k < count; ++k)
        {
            // a.next() gets its own statement so that a steps before b. The order in which
            // function arguments are evaluated is unspecified.
            const float fromA = a.next();
            out[k] = floatLanes (fromA, b.next());
        }
        return;
    }

    // Each term of both sources: terms 0 and 1 in one register, 2 and 3 in the next, 4 and 5 in
    // the third, source a in lanes 0 and 2, b in lanes 1 and 3. Every lane does next()'s
    // operations, and the sum adds the terms in next()'s order.
    const auto pairOf = [] (float a0, float b0, float a1, float b1) { return FloatLanes { a0, b0, a1, b1 }; };
    const auto lowHalf = [] (FloatLanes v) { return __builtin_shufflevector (v, v, 2, 3, 2, 3); };
    constexpr FloatLanes poles01 { 0.99886f, 0.99886f, 0.99332f, 0.99332f };
    constexpr FloatLanes gains01 { 0.0555179f, 0.0555179f, 0.0750759f, 0.0750759f };
    constexpr FloatLanes poles23 { 0.969f, 0.969f, 0.8665f, 0.8665f };
    constexpr FloatLanes gains23 { 0.153852f, 0.153852f, 0.3104856f, 0.3104856f };
    constexpr FloatLanes poles45 { 0.55f, 0.55f, -0.7616f, -0.7616f };
    constexpr FloatLanes gains45 { 0.5329522f, 0.5329522f, -0.016898f, -0.016898f };
    // Each source's state appears twice, so the lanes for its odd-numbered terms see the same
    // white sample as the lanes for its even ones.
    StateLanes state { a.state, b.state, a.state, b.state };
    FloatLanes terms01 = pairOf (a.pink03[0], b.pink03[0], a.pink03[1], b.pink03[1]);
    FloatLanes terms23 = pairOf (a.pink03[2], b.pink03[2], a.pink03[3], b.pink03[3]);
    FloatLanes terms45 = pairOf (a.pink45[0], b.pink45[0], a.pink45[1], b.pink45[1]);
    FloatLanes term6 = pairOf (a.pink6, b.pink6, a.pink6, b.pink6);
    for (int k = 0; k < count; ++k)
    {
        const FloatLanes w = whiteOf (state);
        terms01 = poles01 * terms01 + gains01 * w;
        terms23 = poles23 * terms23 + gains23 * w;
        terms45 = poles45 * terms45 + gains45 * w;
        // lowHalf brings term 1 into lane 0 (and b's into lane 1), so the lane sums read
        // t0+t1+t2+t3+t4+t5+t6, matching next().
        FloatLanes sum = terms01 + lowHalf (terms01);
        sum = sum + terms23;
        sum = sum + lowHalf (terms23);
        sum = sum + terms45;
        sum = sum + lowHalf (terms45);
        sum = sum + term6;
        sum = (sum + 0.5362f * w) * 0.11f;
        // term6 is set after the sum is taken, so it enters one step late, as in next().
        term6 = 0.115926f * w;
        // Only lanes 0 and 1 hold the two sources' outputs. Lanes 2 and 3 are duplicates, so they
        // are zeroed.
        out[k] = __builtin_shufflevector (sum, FloatLanes {}, 0, 1, 4, 5);
    }
    a.state = state[0];
    b.state = state[1];
    // The terms are regrouped from the paired layout back into each source's own pink03 and pink45
    // order.
    a.pink03 = FloatLanes { terms01[0], terms01[2], terms23[0], terms23[2] };
    b.pink03 = FloatLanes { terms01[1], terms01[3], terms23[1], terms23[3] };
    a.pink45 = FloatLanes { terms45[0], terms45[2], 0.0f, 0.0f };
    b.pink45 = FloatLanes { terms45[1], terms45[3], 0.0f, 0.0f };
    a.pink6 = term6[0];
    b.pink6 = term6[1];
}

} // namespace selvane::dsp
