#include "dsp/StereoDelay.h"
#include "dsp/CompilerHints.h"

#include "dsp/FastMath.h"
#include "dsp/SampleGuards.h"

#include <algorithm>

namespace selvane::dsp
{
void StereoDelay::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const int size = nextPowerOfTwo (static_cast<int> (std::ceil (kMaxSeconds * sampleRate)) + 4);
    pairs.assign (static_cast<size_t> (2 * size), 0.0f);
    mask = size - 1;
    writeIndex = 0;
    updateCoefficients();
    enableLevel.prepare (sampleRate, kSwitchFadeSeconds);
    enableLevel.snap (enabled ? 1.0f : 0.0f);
    mixLevel.prepare (sampleRate, kSwitchFadeSeconds);
    mixLevel.snap (mix);
    // The time in samples follows the new rate.
    targetTime = -1.0f;
    setTimeSeconds (timeSeconds);
    clear();
}

void StereoDelay::clear() noexcept
{
    // Lines that have taken a whole lap of zeros hold nothing to clear: every restored state
    // resets the delay, and emptying both lines (1.5 s each) was most of that reset.
    if (silentSamples <= mask)
        clearLine (pairs);
    time = targetTime;
    toneState = highPassX1 = highPassY1 = FloatLanes {};
    writeIndex = 0;
    // Both lines were just emptied: an idle delay costs nothing from here on.
    silentSamples = mask + 1;
}

void StereoDelay::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
    enableLevel.setTarget (shouldBeOn ? 1.0f : 0.0f);
}

void StereoDelay::setTimeSeconds (float seconds) noexcept
{
    if (! std::isfinite (seconds))
        return;
    timeSeconds = seconds;
    const double longest = std::min (kMaxSeconds, (static_cast<double> (pairs.size() / 2) - 2.0) / sampleRate);
    const double t = std::clamp (static_cast<double> (seconds), kMinSeconds, std::max (kMinSeconds, longest));
    const auto samples = static_cast<float> (std::max (1.0, t * sampleRate));
    if (std::abs (samples - targetTime) >= 1.0e-6f)
        targetTime = samples;
}

void StereoDelay::setFeedback (float amount) noexcept
{
    if (std::isfinite (amount))
        feedback = std::clamp (amount, 0.0f, kMaxFeedback);
}

void StereoDelay::setTone (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;
    const float t = std::clamp (hz, 200.0f, 20000.0f);
    if (std::abs (t - tone) < 0.001f)
        return;
    tone = t;
    updateCoefficients();
}

void StereoDelay::setMix (float amount) noexcept
{
    if (std::isfinite (amount))
    {
        mix = std::clamp (amount, 0.0f, 1.0f);
        mixLevel.setTarget (mix);
    }
}

void StereoDelay::updateCoefficients() noexcept
{
    const double r = sampleRate;
    constexpr double twoPi = 6.283185307179586;
    timeCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (kTimeGlideSeconds * r)));
    highPassCoefficient = static_cast<float> (std::exp (-twoPi * kFeedbackHighPassHz / r));
    // Above about a quarter of the rate the one-pole is simply fully open.
    toneCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * std::min (static_cast<double> (tone), 0.45 * r) / r));
}

float StereoDelay::readDelay (const std::vector<float>& line, float samplesBehind) const noexcept
{
    if (line.empty())
        return 0.0f;
    const float pos = static_cast<float> (writeIndex) - samplesBehind;
    const float floorPos = std::floor (pos);
    const int j = static_cast<int> (floorPos) & mask; // two's complement: wraps negatives too
    const float a = line[static_cast<size_t> (j)];
    const float b = line[static_cast<size_t> ((j + 1) & mask)];
    return a + (b - a) * (pos - floorPos);
}

StateCensus StereoDelay::census() const noexcept
{
    StateCensus c;
    c.addAll (pairs);
    for (int lane = 0; lane < 2; ++lane)
        for (float v : { toneState[lane], highPassX1[lane], highPassY1[lane] })
            c.add (v);
    return c;
}

void StereoDelay::process (float& left, float& right) noexcept
{
    processBlock (&left, &right, 1);
}

SELVANE_FLATTEN void StereoDelay::processBlock (float* left, float* right, int n) noexcept
{
    if (pairs.empty())
        return;

    // The state lives in locals across the block (stores to the buffers could otherwise alias it).
    float* const line = pairs.data();
    const int lineMask = mask;
    const float target = targetTime;
    const float toneK = toneCoefficient, highPassK = highPassCoefficient, timeK = timeCoefficient, gain = feedback;
    const bool swapped = pingPong;
    float delayTime = time;
    int write = writeIndex;
    int silent = silentSamples;
    FloatLanes lowPass = toneState, x1 = highPassX1, y1 = highPassY1;

    for (int i = 0; i < n; ++i)
    {
        const float level = enableLevel.next();
        const float wetShare = mixLevel.next() * level;
        const bool inputSilent = level == 0.0f || (left[i] == 0.0f && right[i] == 0.0f);
        if (inputSilent && silent > lineMask)
        {
            // Nothing but zeros in the lines and nothing coming in: the output is the input.
            delayTime = target;
            lowPass = x1 = y1 = FloatLanes {};
            continue;
        }

        // Both lines read at the same place, as readDelay reads one.
        delayTime += (target - delayTime) * timeK;
        const float pos = static_cast<float> (write) - delayTime;
        const float floorPos = std::floor (pos);
        const int j = static_cast<int> (floorPos) & lineMask;
        const float* older = line + 2 * j;
        const float* newer = line + 2 * ((j + 1) & lineMask);
        const FloatLanes a = loadLeftRight (older, older + 1);
        const FloatLanes b = loadLeftRight (newer, newer + 1);
        const FloatLanes d = a + (b - a) * (pos - floorPos);

        // The feedback path: tone low-pass, then a high-pass, then the saturator.
        lowPass = flushTiny (lowPass + (d - lowPass) * toneK);
        const FloatLanes h = flushTiny ((lowPass + y1 - x1) * highPassK);
        x1 = lowPass;
        y1 = h;
        const FloatLanes dry = floatLanes (left[i], right[i]);
        const FloatLanes w = flushTiny (gain * fastTanh (h) + level * dry);

        if (! isFiniteSample (w[0] + w[1]))
        {
            // A non-finite value would circulate forever: everything is cleared.
            std::fill (pairs.begin(), pairs.end(), 0.0f);
            delayTime = target;
            lowPass = x1 = y1 = FloatLanes {};
            write = 0;
            silent = lineMask + 1;
            continue;
        }

        storeLeftRight (line + 2 * write, swapped ? swapLeftRight (w) : w);
        write = (write + 1) & lineMask;
        silent = (w[0] == 0.0f && w[1] == 0.0f) ? std::min (silent + 1, lineMask + 1) : 0;

        if (wetShare > 0.0f)
        {
            const FloatLanes out = d * wetShare + dry * (1.0f - wetShare);
            left[i] = out[0];
            right[i] = out[1];
        }
    }

    time = delayTime;
    writeIndex = write;
    silentSamples = silent;
    toneState = lowPass;
    highPassX1 = x1;
    highPassY1 = y1;
}
} // namespace selvane::dsp
