// White, pink and brown noise from a seeded 32-bit xorshift generator.
#pragma once

#include <cstdint>

namespace selvane::dsp
{
struct NoiseSource
{
    enum Colour { white = 0, pink = 1, brown = 2 };

    static constexpr std::uint32_t kLeftSeed = 0xA1B2C3D4u;
    static constexpr std::uint32_t kRightSeed = 0xD4C3B2A1u;
    static constexpr double kBrownLeakHz = 16.0;

    // Sets the rate and the brown leak, reseeds and clears the colour filters.
    void prepare (double hostRate, std::uint32_t seed) noexcept;
    // Clears the colour filters; the generator carries on with its sequence.
    void reset() noexcept;
    void reseed (std::uint32_t seed) noexcept { state = seed != 0 ? seed : kLeftSeed; }

    // Advances the generator one step (whatever the colour) and returns one sample.
    float next() noexcept;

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
    float pinkState[7] {};
    float brownState = 0.0f; // always within -1..1
    float brownCoefficient = 0.0f;
};
} // namespace selvane::dsp
