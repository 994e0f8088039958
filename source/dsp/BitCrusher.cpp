/*
 * Reduces the sample rate and bit depth of a stereo signal. Each process call advances a hold
 * phase by rateHz / sampleRate. On the first sample and whenever the phase wraps, the input is
 * quantised and held, and the held value is blended with the dry input by mix times the enable
 * level. prepare sets sampleRate and the smoothers and then resets. reset clears the held samples,
 * the dither history and the noise generator, so output after a reset starts again from the same
 * seed. Dither applies only while the tracked input level is above a floor.
 */
#include "dsp/BitCrusher.h"
#include "dsp/CompilerHints.h"

#include "dsp/NoiseSource.h"
#include "dsp/SampleGuards.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
namespace
{
constexpr float kUnitScale = 1.0f / 16777216.0f; // 2^-24
constexpr float kJitterSpread = 1.5f;
} // namespace

void BitCrusher::prepare (double rate) noexcept
{
    // A rate of zero or below falls back to 44100.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    enableLevel.prepare (sampleRate, kSwitchFadeSeconds);
    // Snapping, rather than setting a target, starts at the current settings with no fade.
    enableLevel.snap (enabled ? 1.0f : 0.0f);
    mixLevel.prepare (sampleRate, kSwitchFadeSeconds);
    mixLevel.snap (mix);
    // This is a one-pole release: the tracked level falls by a factor of e every
    // kLevelReleaseSeconds.
    levelRelease = static_cast<float> (std::exp (-1.0 / (kLevelReleaseSeconds * sampleRate)));
    updateStep();
    reset();
}

void BitCrusher::reset() noexcept
{
    heldL = heldR = holdPhase = ditherPrevL = ditherPrevR = inputLevel = 0.0f;
    holding = false;
    random = kSeed;
}

void BitCrusher::setEnabled (bool shouldBeOn) noexcept
{
    if (shouldBeOn == enabled)
        return;
    enabled = shouldBeOn;
    // This resets only when fully faded out, so stale held samples are not faded back in.
    if (shouldBeOn && enableLevel.getCurrent() <= 0.0f)
        reset();
    enableLevel.setTarget (shouldBeOn ? 1.0f : 0.0f);
}

void BitCrusher::setBits (float value) noexcept
{
    if (! std::isfinite (value))
        return;
    // For example, 20 becomes 16. NaN or infinity leaves the previous depth in place.
    const float b = std::clamp (value, 4.0f, 16.0f);
    if (b != bits)
    {
        bits = b;
        updateStep();
    }
}

void BitCrusher::updateStep() noexcept
{
    // For example, 8 bits gives levels 128 and step 1/128, so −1..1 spans 256 steps.
    levels = std::exp2 (bits - 1.0f);
    step = 1.0f / levels;
}

void BitCrusher::setRateHz (float value) noexcept
{
    if (std::isfinite (value))
        rateHz = std::clamp (value, 100.0f, 96000.0f);
}

void BitCrusher::setJitter (float value) noexcept
{
    if (std::isfinite (value))
        jitter = std::clamp (value, 0.0f, 1.0f);
}

void BitCrusher::setMix (float value) noexcept
{
    if (! std::isfinite (value))
        return;
    mix = std::clamp (value, 0.0f, 1.0f);
    mixLevel.setTarget (mix);
}

float BitCrusher::nextUniform() noexcept
{
    random = NoiseSource::step (random);
    // The low 24 bits are scaled into [0, 1).
    return static_cast<float> (random & 0xFFFFFFu) * kUnitScale;
}

float BitCrusher::quantise (float x, float& ditherPrevious) noexcept
{
    if (levels < 1.0f)
        return 0.0f;
    const float q = step;
    if (dither && inputLevel > kDitherFloor)
    {
        // Triangular (+-q/2), first-differenced so that its noise sits high in the spectrum.
        const float a = nextUniform();
        const float b = nextUniform();
        // a + b − 1 is triangular in (−1, 1). Scaled by q/2, for example with q = 1/128, it stays
        // within ±1/256.
        const float e = (b + a - 1.0f) * q * 0.5f;
        // Subtracting the previous dither value first-differences the noise.
        x = x + e - ditherPrevious;
        ditherPrevious = e;
    }
    else
    {
        ditherPrevious = 0.0f;
    }
    // For example, with 4 bits (q = 0.125), 0.3 rounds to 2 × 0.125 = 0.25.
    return std::clamp (std::round (x / q) * q, -1.0f, 1.0f);
}

SELVANE_FLATTEN void BitCrusher::process (float& left, float& right) noexcept
{
    const float level = enableLevel.next();
    const float share = mixLevel.next() * level;
    // share is zero when the effect is disabled, when mix is 0, or once the fade-out has finished.
    if (share <= 0.0f)
        return; // bypassed: the generator does not advance either

    // This is a peak follower: it jumps up at once and decays by levelRelease per sample.
    inputLevel = flushTiny (std::max (std::max (std::abs (left), std::abs (right)), inputLevel * levelRelease));

    float advance = 1.0f;
    if (jitter > 0.0f)
        advance = (nextUniform() - 0.5f) * kJitterSpread * jitter + 1.0f;
    holdPhase += advance * rateHz / static_cast<float> (sampleRate);
    // For example, 11025 Hz at 44100 adds 0.25 per sample, so a new value is held every 4 samples.
    // After a reset, holding is false, so the first sample is taken at once.
    if (holdPhase >= 1.0f || ! holding)
    {
        // Only the fraction is kept, so an advance past 1 does not build up.
        holdPhase -= std::floor (holdPhase);
        heldL = quantise (left, ditherPrevL);
        heldR = quantise (right, ditherPrevR);
        holding = true;
    }
    // Written as a blend so that a full share gives the held value exactly.
    left = heldL * share + left * (1.0f - share);
    right = heldR * share + right * (1.0f - share);
}

SELVANE_FLATTEN void BitCrusher::processBlock (float* left, float* right, int n) noexcept
{
    // An n of zero or below processes nothing.
    for (int i = 0; i < n; ++i)
        process (left[i], right[i]);
}
} // namespace selvane::dsp
