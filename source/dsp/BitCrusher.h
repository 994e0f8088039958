// Bit crusher: sample-and-hold rate reduction with optional jitter, and a quantiser with
// optional first-differenced triangular dither.
#pragma once

#include "dsp/LinearRamp.h"

#include <cstdint>

namespace selvane::dsp
{
class BitCrusher
{
public:
    static constexpr std::uint32_t kSeed = 0xC0FFEEu;
    static constexpr double kSwitchFadeSeconds = 0.005;
    // Dither is added only while the input's level is above -90 dBFS, the silence floor: below
    // it a tail quantises to exact zeros instead of a noise floor that never ends. The level
    // is the input's peak, falling back over this time, so dither does not stop at every zero
    // crossing of a quiet sound.
    static constexpr float kDitherFloor = 3.1622777e-5f;
    static constexpr double kLevelReleaseSeconds = 0.05;

    void prepare (double rate) noexcept;
    // Zeroes the held values, hold phase and dither memory, and reseeds.
    void reset() noexcept;

    // Switching on clears the state and fades in over 5 ms; switching off fades out.
    void setEnabled (bool shouldBeOn) noexcept;
    void setBits (float value) noexcept;   // 4..16, fractional bits allowed
    void setRateHz (float value) noexcept; // 100..96000
    void setJitter (float value) noexcept; // 0..1
    void setDither (bool on) noexcept { dither = on; }
    void setMix (float value) noexcept;    // 0..1, ramped

    void process (float& left, float& right) noexcept;
    // process over n samples of both channels in place.
    void processBlock (float* left, float* right, int n) noexcept;
    // The quantiser; prev is the channel's dither memory. Dithers when dither is on and the
    // input's level is above the floor.
    float quantise (float x, float& ditherPrevious) noexcept;

    std::uint32_t getRandomState() const noexcept { return random; }
    // Off with nothing fading: process would leave every sample as it is.
    bool isResting() const noexcept { return enableLevel.isAtRest (0.0f) && ! mixLevel.isRamping(); }

private:
    float nextUniform() noexcept;
    void updateStep() noexcept;

    double sampleRate = 44100.0;
    bool enabled = false;
    bool dither = false;
    float bits = 12.0f;
    // The quantiser's levels each side of zero (2^(bits - 1)) and its step, kept with bits.
    float levels = 2048.0f, step = 1.0f / 2048.0f;
    float rateHz = 22050.0f;
    float jitter = 0.0f;
    float mix = 0.5f;
    float heldL = 0.0f, heldR = 0.0f;
    float holdPhase = 0.0f;
    float ditherPrevL = 0.0f, ditherPrevR = 0.0f;
    float inputLevel = 0.0f, levelRelease = 0.999f;
    bool holding = false;
    std::uint32_t random = kSeed;
    LinearRamp enableLevel;
    LinearRamp mixLevel;
};
} // namespace selvane::dsp
