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
    if (isBypassed())
        return; // as processPair, sample by sample
    if (! enabled || blend < 1.0f)
    {
        // Fading (and perhaps clearing at its end): sample by sample.
        for (int i = 0; i < count; ++i)
            processPair (left[i], right[i]);
        return;
    }
    const bool tilted = std::abs (tiltDb) > kTiltBypassDb;
    const bool notched = notchDepth > kNotchBypassDepth;
    if (tilted && count > 1)
    {
        runShelvesSideBySide (left, right, count, notched);
        return;
    }
    // Fully in: the sections' states live in locals for the block (the buffers might otherwise
    // alias them).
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

namespace
{
// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline FloatLanes join (FloatLanes a, FloatLanes b) noexcept
{
    return __builtin_shufflevector (a, b, 0, 1, 4, 5);
}
} // namespace

void PostEq::runShelvesSideBySide (float* left, float* right, int count, bool notched) noexcept
{
    // The two shelves in one vector: the low shelf takes sample i in lanes 0 and 1 while the high
    // shelf takes sample i - 1 (what the low shelf gave a step before) in lanes 2 and 3. Each lane
    // runs its own section's steps on its own history, so the values are those of the shelves one
    // after the other, for one section's work a sample in place of two.
    const FloatLanes zero {};
    const auto both = BiquadCoefficientLanes::joined (lowShelf, highShelf);
    const BiquadCoefficientLanes cut = notch;
    BiquadLanes cutState = notchState;

    // The first sample through the low shelf alone, then both shelves a step apart.
    FloatLanes lowOut = lowShelfState.process (lowShelf, floatLanes (left[0], right[0]));
    BiquadLanes shelves = BiquadLanes::joined (lowShelfState, highShelfState);
    for (int i = 1; i < count; ++i)
    {
        const FloatLanes y = shelves.process (both, join (floatLanes (left[i], right[i]), lowOut));
        FloatLanes out = __builtin_shufflevector (y, zero, 2, 3, 4, 5);
        if (notched)
            out = cutState.process (cut, out);
        left[i - 1] = out[0];
        right[i - 1] = out[1];
        lowOut = y;
    }
    // Lanes 2 and 3 of the sections alone carry nothing heard: they keep what they held.
    const auto split = [] (FloatLanes joined, FloatLanes& lowLanes, FloatLanes& highLanes) {
        highLanes = __builtin_shufflevector (joined, highLanes, 2, 3, 6, 7);
        lowLanes = __builtin_shufflevector (joined, lowLanes, 0, 1, 6, 7);
    };
    split (shelves.x1, lowShelfState.x1, highShelfState.x1);
    split (shelves.x2, lowShelfState.x2, highShelfState.x2);
    split (shelves.y1, lowShelfState.y1, highShelfState.y1);
    split (shelves.y2, lowShelfState.y2, highShelfState.y2);

    // The last sample through the high shelf alone.
    FloatLanes out = highShelfState.process (highShelf, join (lowOut, zero));
    if (notched)
        out = cutState.process (cut, out);
    left[count - 1] = out[0];
    right[count - 1] = out[1];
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
