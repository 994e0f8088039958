// White, pink and brown noise from a seeded 32-bit xorshift generator.
#pragma once

#include "dsp/FloatLanes.h"

#include <algorithm>
#include <cstdint>

namespace selvane::dsp
{
struct NoiseSource
{
    enum Colour { white = 0, pink = 1, brown = 2 };

    static constexpr std::uint32_t kLeftSeed = 0xA1B2C3D4u;
    static constexpr std::uint32_t kRightSeed = 0xD4C3B2A1u;
    static constexpr double kBrownLeakHz = 16.0;
    // The rate whose noise sets the level: at any other, each colour is scaled to the same power
    // per hertz below 20 kHz, so the noise sounds as loud at 44.1 kHz as at 96 kHz.
    static constexpr double kReferenceRate = 48000.0;

    // Sets the rate and the brown leak, reseeds and clears the colour filters.
    void prepare (double hostRate, std::uint32_t seed) noexcept;
    // Clears the colour filters; the generator carries on with its sequence.
    void reset() noexcept;
    void reseed (std::uint32_t seed) noexcept { state = seed != 0 ? seed : kLeftSeed; }

    // Advances the generator one step (whatever the colour) and returns one sample. Here, so
    // that the voice's core loop takes it inline.
    float next() noexcept
    {
        state = step (state);
        const float w = static_cast<float> (static_cast<std::int32_t> (state)) * 4.656613e-10f;

        switch (colour)
        {
            case white:
                return w * whiteGain;

            case pink:
            {
                // Seven one-pole terms (Kellet's refined method); b6 enters one step late. The
                // first six move side by side in two registers; the sum keeps its order.
                constexpr FloatLanes poles03 { 0.99886f, 0.99332f, 0.969f, 0.8665f };
                constexpr FloatLanes gains03 { 0.0555179f, 0.0750759f, 0.153852f, 0.3104856f };
                constexpr FloatLanes poles45 { 0.55f, -0.7616f, 0.0f, 0.0f };
                constexpr FloatLanes gains45 { 0.5329522f, -0.016898f, 0.0f, 0.0f };
                pink03 = poles03 * pink03 + gains03 * w;
                pink45 = poles45 * pink45 + gains45 * w;
                const float out = (pink03[0] + pink03[1] + pink03[2] + pink03[3] + pink45[0] + pink45[1] + pink6 + 0.5362f * w) * 0.11f;
                pink6 = 0.115926f * w;
                return out;
            }

            case brown:
            {
                const float b = w * brownGain;
                const float y = (b - brownState) * brownCoefficient + 0.02f * b + brownState;
                brownState = std::clamp (y, -1.0f, 1.0f);
                return brownState;
            }

            default:
                return 0.0f;
        }
    }

    // `count` samples of `a` and of `b` side by side (a in lane 0, b in lane 1, lanes 2 and 3 at
    // 0): the same values as a.next() and b.next() called in turn. Two pink sources filter in
    // one pass, their terms in the lanes of three registers.
    static void nextPairs (NoiseSource& a, NoiseSource& b, FloatLanes* out, int count) noexcept;

    // One xorshift step of a 32-bit state; shared with the other seeded generators.
    static std::uint32_t step (std::uint32_t s) noexcept
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }

    double sampleRate = 44100.0;
    std::uint32_t state = kLeftSeed;
    int colour = white; // any other value is silent
    FloatLanes pink03 {}, pink45 {}; // the pink filter's terms b0..b3 and b4, b5
    float pink6 = 0.0f;
    float brownState = 0.0f; // always within -1..1
    float brownCoefficient = 0.0f;
    // White noise spreads its power up to half the rate, so at a higher rate less of it lies below
    // 20 kHz; brown noise's leaky sum gathers more the more steps it takes. Pink needs nothing: its
    // filter's poles move with the rate and keep its power per hertz where it is.
    float whiteGain = 1.0f, brownGain = 1.0f;
};
} // namespace selvane::dsp
