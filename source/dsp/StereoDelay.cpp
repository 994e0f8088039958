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
    lineL.assign (static_cast<size_t> (size), 0.0f);
    lineR.assign (static_cast<size_t> (size), 0.0f);
    mask = size - 1;
    writeIndex = 0;
    updateCoefficients();
    enableLevel.prepare (sampleRate, kSwitchFadeSeconds);
    enableLevel.snap (enabled ? 1.0f : 0.0f);
    mixLevel.prepare (sampleRate, kSwitchFadeSeconds);
    mixLevel.snap (mix);
    // The time in samples follows the new rate.
    targetTimeL = targetTimeR = -1.0f;
    setTimeSeconds (timeSeconds);
    clear();
}

void StereoDelay::clear() noexcept
{
    clearLine (lineL);
    clearLine (lineR);
    timeL = targetTimeL;
    timeR = targetTimeR;
    toneStateL = toneStateR = 0.0f;
    highPassX1L = highPassY1L = highPassX1R = highPassY1R = 0.0f;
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
    const double longest = std::min (kMaxSeconds, (static_cast<double> (lineL.size()) - 2.0) / sampleRate);
    const double t = std::clamp (static_cast<double> (seconds), kMinSeconds, std::max (kMinSeconds, longest));
    const auto samples = static_cast<float> (std::max (1.0, t * sampleRate));
    if (std::abs (samples - targetTimeL) >= 1.0e-6f)
        targetTimeL = targetTimeR = samples;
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

float StereoDelay::readDelay (const std::vector<float>& line, float time) const noexcept
{
    if (line.empty())
        return 0.0f;
    const float pos = static_cast<float> (writeIndex) - time;
    const float floorPos = std::floor (pos);
    const int j = static_cast<int> (floorPos) & mask; // two's complement: wraps negatives too
    const float a = line[static_cast<size_t> (j)];
    const float b = line[static_cast<size_t> ((j + 1) & mask)];
    return a + (b - a) * (pos - floorPos);
}

StateCensus StereoDelay::census() const noexcept
{
    StateCensus c;
    c.addAll (lineL);
    c.addAll (lineR);
    for (float v : { toneStateL, toneStateR, highPassX1L, highPassY1L, highPassX1R, highPassY1R })
        c.add (v);
    return c;
}

float StereoDelay::feedbackPath (float d, float& toneState, float& highPassX1, float& highPassY1) const noexcept
{
    toneState = flushTiny (toneState + (d - toneState) * toneCoefficient);
    const float h = flushTiny ((toneState + highPassY1 - highPassX1) * highPassCoefficient);
    highPassX1 = toneState;
    highPassY1 = h;
    return fastTanh (h);
}

SELVANE_FLATTEN void StereoDelay::process (float& left, float& right) noexcept
{
    if (lineL.empty())
        return;

    const float level = enableLevel.next();
    const float wetShare = mixLevel.next() * level;
    const bool inputSilent = level == 0.0f || (left == 0.0f && right == 0.0f);
    if (inputSilent && silentSamples > mask)
    {
        // Nothing but zeros in the lines and nothing coming in: the output is the input.
        timeL = targetTimeL;
        timeR = targetTimeR;
        toneStateL = toneStateR = highPassX1L = highPassY1L = highPassX1R = highPassY1R = 0.0f;
        return;
    }

    timeL += (targetTimeL - timeL) * timeCoefficient;
    timeR += (targetTimeR - timeR) * timeCoefficient;
    const float dL = readDelay (lineL, timeL);
    const float dR = readDelay (lineR, timeR);

    const float fL = feedbackPath (dL, toneStateL, highPassX1L, highPassY1L);
    const float fR = feedbackPath (dR, toneStateR, highPassX1R, highPassY1R);
    const float wL = flushTiny (feedback * fL + level * left);
    const float wR = flushTiny (feedback * fR + level * right);

    if (! isFiniteSample (wL + wR))
    {
        clear(); // a non-finite value would circulate forever
        return;
    }

    const auto w = static_cast<size_t> (writeIndex);
    lineL[w] = pingPong ? wR : wL;
    lineR[w] = pingPong ? wL : wR;
    writeIndex = (writeIndex + 1) & mask;
    silentSamples = (wL == 0.0f && wR == 0.0f) ? std::min (silentSamples + 1, mask + 1) : 0;

    if (wetShare > 0.0f)
    {
        left = dL * wetShare + left * (1.0f - wetShare);
        right = dR * wetShare + right * (1.0f - wetShare);
    }
}
} // namespace selvane::dsp
