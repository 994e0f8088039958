#include "dsp/PostEq.h"

namespace selvane::dsp
{
void PostEq::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const int length = static_cast<int> (sampleRate * kSwitchFadeSeconds + 0.5);
    blendStep = 1.0f / static_cast<float> (length < 1 ? 1 : length);
    blend = enabled ? 1.0f : 0.0f;
    clear();
    updateTilt();
    updateNotch();
}

void PostEq::clear() noexcept
{
    lowShelfState.clear();
    highShelfState.clear();
    notchState.clear();
}

void PostEq::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
}

FloatLanes PostEq::fade (FloatLanes dry, FloatLanes wet) noexcept
{
    if (enabled)
        blend = std::min (1.0f, blend + blendStep);
    else
    {
        blend -= blendStep;
        if (blend <= 0.0f)
        {
            blend = 0.0f;
            clear();
            return dry;
        }
    }
    return dry + blend * (wet - dry);
}

void PostEq::processPairBlock (float* left, float* right, int count) noexcept
{
    if (! enabled || blend < 1.0f)
    {
        // Fading (and perhaps clearing at its end): sample by sample.
        for (int i = 0; i < count; ++i)
            processPair (left[i], right[i]);
        return;
    }
    // Fully in: the sections' states live in locals for the block (the buffers might otherwise
    // alias them).
    const bool tilted = std::abs (tiltDb) > kTiltBypassDb;
    const bool notched = notchDepth > kNotchBypassDepth;
    const BiquadCoefficientLanes low = lowShelf, high = highShelf, cut = notch;
    BiquadLanes lowState = lowShelfState, highState = highShelfState, cutState = notchState;
    for (int i = 0; i < count; ++i)
    {
        FloatLanes y = floatLanes (left[i], right[i]);
        if (tilted)
            y = highState.process (high, lowState.process (low, y));
        if (notched)
            y = cutState.process (cut, y);
        left[i] = y[0];
        right[i] = y[1];
    }
    lowShelfState = lowState;
    highShelfState = highState;
    notchState = cutState;
}

void PostEq::setTilt (float db) noexcept
{
    const float t = std::isfinite (db) ? std::clamp (db, -12.0f, 12.0f) : 0.0f;
    if (std::abs (t - tiltDb) < 0.001f)
        return;
    tiltDb = t;
    updateTilt();
}

void PostEq::setNotchFrequency (float hz) noexcept
{
    const float f = std::isfinite (hz) ? std::clamp (hz, 50.0f, 12000.0f) : 800.0f;
    if (std::abs (f - notchHz) < 0.01f)
        return;
    notchHz = f;
    updateNotch();
}

void PostEq::setNotchDepth (float depth) noexcept
{
    const float d = std::isfinite (depth) ? std::clamp (depth, 0.0f, 1.0f) : 0.0f;
    if (std::abs (d - notchDepth) < 0.001f)
        return;
    notchDepth = d;
    updateNotch();
}

void PostEq::updateTilt() noexcept
{
    const float limit = kMaxCutoffRatio * static_cast<float> (sampleRate);
    lowShelf = BiquadCoefficientLanes (BiquadCoefficients::lowShelf (sampleRate, std::min (kLowShelfHz, limit), -tiltDb));
    highShelf = BiquadCoefficientLanes (BiquadCoefficients::highShelf (sampleRate, std::min (kHighShelfHz, limit), tiltDb));
}

void PostEq::updateNotch() noexcept
{
    const float f = std::clamp (notchHz, 10.0f, kMaxCutoffRatio * static_cast<float> (sampleRate));
    notch = BiquadCoefficientLanes (BiquadCoefficients::peaking (sampleRate, f, -kMaxNotchCutDb * notchDepth, kNotchQ));
}
} // namespace selvane::dsp
