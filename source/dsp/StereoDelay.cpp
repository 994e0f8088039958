#include "dsp/StereoDelay.h"
#include "dsp/CompilerHints.h"

#include "dsp/FastMath.h"
#include "dsp/SampleGuards.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

    for (int start = 0; start < n; start += kStretch)
    {
        const int count = std::min (kStretch, n - start);
        // The passes run four samples at a time; what is left over goes sample by sample.
        const int grouped = count & ~3;
        if (grouped == 0 || ! runStretch (left + start, right + start, grouped))
            runSamples (left + start, right + start, grouped);
        runSamples (left + start + grouped, right + start + grouped, count - grouped);
    }
}

bool StereoDelay::runStretch (float* left, float* right, int n) noexcept
{
    const int lineMask = mask;
    // A sample is passed by only once the lines hold a whole lap of zeros; and a time of at
    // least n + 1 samples reads only slots written before this stretch (the time glides
    // between its value and its target, so neither end may be shorter).
    if (silentSamples + n - 1 > lineMask || std::min (time, targetTime) < static_cast<float> (n + 1))
        return false;

    const LinearRamp enableBefore = enableLevel, mixBefore = mixLevel;
    const float target = targetTime, timeK = timeCoefficient;
    const int write = writeIndex;
    float delayTime = time;

    // The ramps and the glided time, then where each sample reads.
    alignas (16) float level[kStretch], share[kStretch], position[kStretch];
    for (int i = 0; i < n; ++i)
    {
        level[i] = enableLevel.next();
        share[i] = mixLevel.next() * level[i];
        delayTime += (target - delayTime) * timeK;
        position[i] = static_cast<float> ((write + i) & lineMask) - delayTime;
    }

    // Both lines read at the same place, as readDelay reads one.
    const float* const line = pairs.data();
    alignas (16) float readLeft[kStretch], readRight[kStretch];
    for (int i = 0; i < n; i += 4)
    {
        FloatLanes pos;
        std::memcpy (&pos, position + i, sizeof pos);
        const FloatLanes floorPos = floorLanes (pos);
        const FloatLanes fraction = pos - floorPos;
        const IntLanes slot = __builtin_convertvector (floorPos, IntLanes) & lineMask;
        // A time at rest or gliding moves far less than a sample a sample: the four reads mostly
        // start one slot apart, so their pairs lie in a row, read as two runs of vectors.
        if (slot[0] <= lineMask - 4 && slotsInARow (slot))
        {
            const PairsInARow p = readPairsInARow (line + 2 * slot[0]);
            const FloatLanes outLeft = p.olderLeft + (p.newerLeft - p.olderLeft) * fraction;
            const FloatLanes outRight = p.olderRight + (p.newerRight - p.olderRight) * fraction;
            std::memcpy (readLeft + i, &outLeft, sizeof outLeft);
            std::memcpy (readRight + i, &outRight, sizeof outRight);
            continue;
        }
        for (int k = 0; k < 4; ++k)
        {
            const float* older = line + 2 * slot[k];
            const float* newer = line + 2 * ((slot[k] + 1) & lineMask);
            readLeft[i + k] = older[0] + (newer[0] - older[0]) * fraction[k];
            readRight[i + k] = older[1] + (newer[1] - older[1]) * fraction[k];
        }
    }

    // The feedback path's filters, each line's its own chain: tone low-pass, then a high-pass.
    const float toneK = toneCoefficient, highPassK = highPassCoefficient;
    float lowPassLeft = toneState[0], lowPassRight = toneState[1];
    float x1Left = highPassX1[0], x1Right = highPassX1[1];
    float y1Left = highPassY1[0], y1Right = highPassY1[1];
    alignas (16) float filteredLeft[kStretch], filteredRight[kStretch];
    for (int i = 0; i < n; ++i)
    {
        lowPassLeft = flushTiny (lowPassLeft + (readLeft[i] - lowPassLeft) * toneK);
        lowPassRight = flushTiny (lowPassRight + (readRight[i] - lowPassRight) * toneK);
        y1Left = flushTiny ((lowPassLeft + y1Left - x1Left) * highPassK);
        y1Right = flushTiny ((lowPassRight + y1Right - x1Right) * highPassK);
        x1Left = lowPassLeft;
        x1Right = lowPassRight;
        filteredLeft[i] = y1Left;
        filteredRight[i] = y1Right;
    }

    // The saturator and the input: what goes into the lines. A non-finite value would circulate
    // for ever; the stretch is then left to the sample-by-sample path, which clears there.
    const float gain = feedback;
    constexpr float kLargest = std::numeric_limits<float>::max();
    alignas (16) float intoLeft[kStretch], intoRight[kStretch];
    IntLanes nonFinite {};
    for (int i = 0; i < n; i += 4)
    {
        FloatLanes hl, hr, lv, dryLeft, dryRight;
        std::memcpy (&hl, filteredLeft + i, sizeof hl);
        std::memcpy (&hr, filteredRight + i, sizeof hr);
        std::memcpy (&lv, level + i, sizeof lv);
        std::memcpy (&dryLeft, left + i, sizeof dryLeft);
        std::memcpy (&dryRight, right + i, sizeof dryRight);
        const FloatLanes wl = flushTiny (gain * fastTanh (hl) + lv * dryLeft);
        const FloatLanes wr = flushTiny (gain * fastTanh (hr) + lv * dryRight);
        nonFinite |= ~(absLanes (wl + wr) <= floatLanes (kLargest));
        std::memcpy (intoLeft + i, &wl, sizeof wl);
        std::memcpy (intoRight + i, &wr, sizeof wr);
    }
    if ((nonFinite[0] | nonFinite[1] | nonFinite[2] | nonFinite[3]) != 0)
    {
        enableLevel = enableBefore;
        mixLevel = mixBefore;
        return false;
    }

    // The writes, ping-pong crossing the lines, and the wet share mixed in.
    const float* const first = pingPong ? intoRight : intoLeft;
    const float* const second = pingPong ? intoLeft : intoRight;
    float* const out = pairs.data();
    if (write + n <= lineMask + 1)
    {
        for (int i = 0; i < n; i += 4)
        {
            FloatLanes a, b;
            std::memcpy (&a, first + i, sizeof a);
            std::memcpy (&b, second + i, sizeof b);
            const FloatLanes low = __builtin_shufflevector (a, b, 0, 4, 1, 5);
            const FloatLanes high = __builtin_shufflevector (a, b, 2, 6, 3, 7);
            std::memcpy (out + 2 * (write + i), &low, sizeof low);
            std::memcpy (out + 2 * (write + i) + 4, &high, sizeof high);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const int slot = (write + i) & lineMask;
            out[2 * slot] = first[i];
            out[2 * slot + 1] = second[i];
        }
    }
    for (int i = 0; i < n; i += 4)
    {
        FloatLanes wet, dl, dr, dryLeft, dryRight;
        std::memcpy (&wet, share + i, sizeof wet);
        std::memcpy (&dl, readLeft + i, sizeof dl);
        std::memcpy (&dr, readRight + i, sizeof dr);
        std::memcpy (&dryLeft, left + i, sizeof dryLeft);
        std::memcpy (&dryRight, right + i, sizeof dryRight);
        const IntLanes heard = wet > 0.0f;
        const FloatLanes outLeft = heard ? dl * wet + dryLeft * (1.0f - wet) : dryLeft;
        const FloatLanes outRight = heard ? dr * wet + dryRight * (1.0f - wet) : dryRight;
        std::memcpy (left + i, &outLeft, sizeof outLeft);
        std::memcpy (right + i, &outRight, sizeof outRight);
    }

    // Samples that wrote only zeros, counted on from the last that wrote something.
    int zeros = 0;
    while (zeros < n && intoLeft[n - 1 - zeros] == 0.0f && intoRight[n - 1 - zeros] == 0.0f)
        ++zeros;
    silentSamples = zeros == n ? std::min (silentSamples + n, lineMask + 1) : zeros;
    time = delayTime;
    writeIndex = (write + n) & lineMask;
    toneState = floatLanes (lowPassLeft, lowPassRight);
    highPassX1 = floatLanes (x1Left, x1Right);
    highPassY1 = floatLanes (y1Left, y1Right);
    return true;
}

void StereoDelay::runSamples (float* left, float* right, int n) noexcept
{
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
