// Tilt equaliser (a low and a high shelf pivoting around the mids) plus one notch, on one
// channel or on two side by side (left in lane 0, right in lane 1, each lane doing what one
// channel alone would).
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
class PostEq
{
public:
    static constexpr float kLowShelfHz = 200.0f;
    static constexpr float kHighShelfHz = 2500.0f;
    static constexpr float kMaxNotchCutDb = 18.0f;
    static constexpr float kNotchQ = 4.0f;
    static constexpr float kTiltBypassDb = 0.01f;
    static constexpr float kNotchBypassDepth = 0.001f;
    static constexpr double kSwitchFadeSeconds = 0.005;

    void prepare (double rate) noexcept;
    void clear() noexcept;

    // Switching on or off crossfades with the dry signal over 5 ms; once off, the sections
    // are zeroed, so switching on again starts from silence.
    void setEnabled (bool shouldBeOn) noexcept;
    void setTilt (float db) noexcept;           // -12..12, shelves follow a move of 0.001 dB
    void setNotchFrequency (float hz) noexcept; // 50..12000, notch follows a move of 0.01 Hz
    void setNotchDepth (float depth) noexcept;  // 0..1, notch follows a move of 0.001

    // Positive tilt lowers the lows and raises the highs, 2 x tilt dB apart.
    void updateTilt() noexcept;
    void updateNotch() noexcept;

    float process (float x) noexcept
    {
        if (! enabled && blend <= 0.0f)
            return x;
        return run (floatLanes (x, 0.0f))[0];
    }
    // Two channels side by side, each as process would do it.
    void processPair (float& left, float& right) noexcept
    {
        if (! enabled && blend <= 0.0f)
            return;
        const FloatLanes out = run (floatLanes (left, right));
        left = out[0];
        right = out[1];
    }

    // processPair over `count` samples in place: the same values.
    void processPairBlock (float* left, float* right, int count) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    // Off and faded out: process passes its input.
    bool isBypassed() const noexcept { return ! enabled && blend <= 0.0f; }

private:
    FloatLanes run (FloatLanes x) noexcept
    {
        FloatLanes y = x;
        if (std::abs (tiltDb) > kTiltBypassDb)
            y = highShelfState.process (highShelf, lowShelfState.process (lowShelf, y));
        if (notchDepth > kNotchBypassDepth)
            y = notchState.process (notch, y);
        if (enabled && blend >= 1.0f)
            return y;
        return fade (x, y);
    }
    FloatLanes fade (FloatLanes dry, FloatLanes wet) noexcept;
    // The fully-in block with the tilt on, over at least two samples.
    void runShelvesSideBySide (float* left, float* right, int count, bool notched) noexcept;

    double sampleRate = 44100.0;
    float blend = 0.0f; // 0 = dry, 1 = equalised
    float blendStep = 1.0f;
    bool enabled = false;
    float tiltDb = 0.0f;
    float notchHz = 800.0f;
    float notchDepth = 0.0f;
    BiquadCoefficientLanes lowShelf, highShelf, notch;
    BiquadLanes lowShelfState, highShelfState, notchState;
};
} // namespace selvane::dsp
