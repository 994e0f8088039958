#include "dsp/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace selvane::dsp
{
namespace
{
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The ring's count entries from index from on, wrapping at its end, in two straight copies.
template <size_t size>
void readRing (const std::array<float, size>& ring, int from, float* to, int count) noexcept
{
    from &= static_cast<int> (size) - 1;
    const int first = std::min (count, static_cast<int> (size) - from);
    std::copy_n (ring.data() + from, first, to);
    std::copy_n (ring.data(), count - first, to + first);
}

template <size_t size>
void writeRing (std::array<float, size>& ring, int at, const float* from, int count) noexcept
{
    at &= static_cast<int> (size) - 1;
    const int first = std::min (count, static_cast<int> (size) - at);
    std::copy_n (from, first, ring.data() + at);
    std::copy_n (from + first, count - first, ring.data());
}
} // namespace

PeakLimiter::PeakLimiter()
{
    // Kaiser-windowed sinc, half-width kDetectDelay: reads the points a quarter, a half and three
    // quarters of the way from sample m to m + 1.
    constexpr double kBeta = 6.0;
    constexpr double kPi = 3.14159265358979323846;
    const double halfWidth = kDetectDelay;
    largestOvershoot = 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        const double offset = (k + 1) * 0.25;
        double sum = 0.0;
        std::array<double, kTaps> h {};
        for (int t = 0; t < kTaps; ++t)
        {
            const double x = offset - (t - (kDetectDelay - 1)); // distance from tap t's sample
            const double sinc = std::sin (kPi * x) / (kPi * x);
            const double r = x / halfWidth;
            const double window = std::abs (r) < 1.0 ? besselI0 (kBeta * std::sqrt (1.0 - r * r)) / besselI0 (kBeta) : 0.0;
            h[(size_t) t] = sinc * window;
            sum += h[(size_t) t];
        }
        double absolute = 0.0;
        for (int t = 0; t < kTaps; ++t)
        {
            phases[(size_t) k][(size_t) t] = static_cast<float> (h[(size_t) t] / sum);
            absolute += std::abs (h[(size_t) t] / sum);
        }
        largestOvershoot = std::max (largestOvershoot, static_cast<float> (absolute) * 1.001f);
    }
    reset();
}

void PeakLimiter::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    updateRelease();
    reset();
}

void PeakLimiter::reset() noexcept
{
    ringLeft.fill (0.0f);
    ringRight.fill (0.0f);
    write = 0;
    quietRun = kRing;
    delayCheckedBelow = std::numeric_limits<float>::infinity();
    restAtUnity();
}

void PeakLimiter::restAtUnity() noexcept
{
    reductions.fill (1.0f);
    smoothed.fill (1.0f);
    smoothedSum = kWindow;
    held = 1.0f;
    gain = 1.0f;
    atUnity = true;
}

void PeakLimiter::setCeilingDb (float db) noexcept
{
    const float d = std::clamp (std::isfinite (db) ? db : kDefaultCeilingDb, -12.0f, 0.0f);
    if (d == ceilingDb)
        return;
    ceilingDb = d;
    ceiling = std::pow (10.0f, d / 20.0f);
}

void PeakLimiter::setReleaseMs (float ms) noexcept
{
    const float r = std::clamp (std::isfinite (ms) ? ms : kDefaultReleaseMs, 10.0f, 500.0f);
    if (r == releaseMs)
        return;
    releaseMs = r;
    updateRelease();
}

void PeakLimiter::updateRelease() noexcept
{
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / std::max (sampleRate * releaseMs * 0.001, 1.0)));
}

float PeakLimiter::peakBetweenSamples() const noexcept
{
    // Sample m = write - kDetectDelay and the three points after it, on both sides.
    const int first = write - (kTaps - 1);
    const int m = (write - kDetectDelay) & kMask;
    float peak = std::max (std::abs (ringLeft[(size_t) m]), std::abs (ringRight[(size_t) m]));
    for (const auto& h : phases)
    {
        float l = 0.0f, r = 0.0f;
        for (int t = 0; t < kTaps; ++t)
        {
            const auto at = (size_t) ((first + t) & kMask);
            l += h[(size_t) t] * ringLeft[at];
            r += h[(size_t) t] * ringRight[at];
        }
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }
    return peak;
}

float PeakLimiter::roughPeakBetweenSamples() const noexcept
{
    const auto at = [this] (int back) { return (size_t) ((write - kDetectDelay + back) & kMask); };
    const auto a = at (-1), b = at (0), c = at (1), d = at (2);
    const float midLeft = 0.5625f * (ringLeft[b] + ringLeft[c]) - 0.0625f * (ringLeft[a] + ringLeft[d]);
    const float midRight = 0.5625f * (ringRight[b] + ringRight[c]) - 0.0625f * (ringRight[a] + ringRight[d]);
    return std::max ({ std::abs (ringLeft[b]), std::abs (ringLeft[c]), std::abs (ringRight[b]), std::abs (ringRight[c]),
                       std::abs (midLeft), std::abs (midRight) });
}

inline void PeakLimiter::followLeast (float least) noexcept
{
    const float released = held + (least - held) * releaseCoefficient;
    // Near unity the release's step falls under a rounding step and would stall there for good
    // (about 1e-4 short at 80 ms, 7e-4 at 500 ms): once it no longer moves, it lands on unity,
    // and the window's average takes the last step over kWindow samples.
    held = least < held ? least : (least == 1.0f && (released > 0.99999f || released == held) ? 1.0f : released);
    smoothedSum += static_cast<double> (held) - smoothed[(size_t) windowIndex];
    smoothed[(size_t) windowIndex] = held;
    windowIndex = (windowIndex + 1) % kWindow;
    if (windowIndex == 0)
    {
        smoothedSum = 0.0;
        for (const float s : smoothed)
            smoothedSum += s;
    }
    gain = std::min (1.0f, static_cast<float> (smoothedSum / kWindow));
    if (least == 1.0f && held == 1.0f && smoothedSum >= kWindow - 1.0e-6)
        restAtUnity();
}

void PeakLimiter::process (float& left, float& right) noexcept
{
    const float inLeft = std::isfinite (left) ? left : 0.0f;
    const float inRight = std::isfinite (right) ? right : 0.0f;
    delayCheckedBelow = std::numeric_limits<float>::infinity();
    write = (write + 1) & kMask;
    ringLeft[(size_t) write] = inLeft;
    ringRight[(size_t) write] = inRight;
    quietRun = (inLeft == 0.0f && inRight == 0.0f) ? std::min (quietRun + 1, kRing) : 0;
    const auto out = (size_t) ((write - kLatencySamples) & kMask);

    if (! enabled)
    {
        if (! atUnity)
            restAtUnity();
        left = ringLeft[out];
        right = ringRight[out];
        return;
    }

    const float rough = roughPeakBetweenSamples();
    const float peak = rough < ceiling * kRoughMargin ? rough : peakBetweenSamples();
    const float reduction = peak > ceiling ? ceiling / peak : 1.0f;
    if (atUnity && reduction == 1.0f)
    {
        left = std::clamp (ringLeft[out], -ceiling, ceiling);
        right = std::clamp (ringRight[out], -ceiling, ceiling);
        return;
    }
    atUnity = false;

    // The least gain any interval in the window allows, released slowly, then averaged over the
    // window: the average reaches each interval's gain by the time its sample comes out.
    reductions[(size_t) holdIndex] = reduction;
    holdIndex = (holdIndex + 1) % kHold;
    float least = reductions[0];
    for (int i = 1; i < kHold; ++i)
        least = std::min (least, reductions[(size_t) i]);
    followLeast (least);

    left = std::clamp (ringLeft[out] * gain, -ceiling, ceiling);
    right = std::clamp (ringRight[out] * gain, -ceiling, ceiling);
}

void PeakLimiter::processBlock (float* left, float* right, int n) noexcept
{
    // At unity with no sample near the ceiling the gain stays at unity: the block only passes
    // through the delay.
    bool passThrough = ! enabled && atUnity;
    if (enabled && atUnity)
    {
        // Under this no measure can call for a reduction: the full one's largest overshoot, or
        // the rough one's gate (its midpoint is at most 1.25 times the largest of its samples).
        const float bound = std::max (ceiling / largestOvershoot, ceiling * kRoughMargin / 1.25f);
        // Whether the largest of each pair's max (std::max, which passes over a NaN on its right
        // and gives one on its left, which the running max then passes over) stays within the
        // bound: no pair has a left sample above it, or a left that is a number and a right above
        // it. Asked of every pair without a branch, so that the loop runs in vector lanes.
        const auto above = [bound] (float l, float r) {
            const float a = std::abs (l), b = std::abs (r);
            return (int) (a > bound) | ((int) (a == a) & (int) (b > bound));
        };
        int any = 0;
        // Every sample still in the delay, not only the measure's taps: one that came in loud
        // while the limiter was off or the ceiling higher would otherwise leave unclamped. Read
        // as the ring holds them, in at most two straight runs; not at all when the blocks let
        // through since the last sample step checked them against this bound or a lower one.
        if (! (delayCheckedBelow <= bound))
        {
            constexpr int kHeld = std::max (kTaps, kLatencySamples);
            const int newest = write & kMask;
            const int oldest = std::max (0, newest - (kHeld - 1));
            for (int at = oldest; at <= newest; ++at)
                any |= above (ringLeft[(size_t) at], ringRight[(size_t) at]);
            for (int at = kRing - (kHeld - 1 - (newest - oldest)); at < kRing; ++at)
                any |= above (ringLeft[(size_t) at], ringRight[(size_t) at]);
        }
        for (int i = 0; i < n; ++i)
            any |= above (left[i], right[i]);
        passThrough = any == 0;
        if (passThrough)
        {
            passThroughDelay (left, right, n);
            delayCheckedBelow = bound;
            return;
        }
    }
    if (! passThrough)
    {
        if (enabled)
        {
            processMeasured (left, right, n);
            return;
        }
        for (int i = 0; i < n; ++i)
            process (left[i], right[i]);
        return;
    }
    passThroughDelay (left, right, n);
    delayCheckedBelow = std::numeric_limits<float>::infinity();
}

void PeakLimiter::processMeasured (float* left, float* right, int n) noexcept
{
    using Lanes = float __attribute__ ((vector_size (16)));
    constexpr int kChunk = 64;
    // The ring's last kHistory samples, oldest first, then the chunk's inputs: sample j of the
    // chunk, once written, stands at kHistory + j, and what process() reads `back` slots behind
    // the write position at kHistory + j - back.
    constexpr int kHistory = 64;
    static_assert (kHistory >= kLatencySamples && kHistory >= kTaps + 1);
    const auto loadLanes = [] (const float* p) {
        Lanes v;
        std::memcpy (&v, p, sizeof v);
        return v;
    };
    const auto maxLanes = [] (Lanes a, Lanes b) { return a < b ? b : a; }; // std::max in each lane
    const auto absLanes = [] (Lanes v) {
        using Bits = std::int32_t __attribute__ ((vector_size (16)));
        return reinterpret_cast<Lanes> (reinterpret_cast<Bits> (v) & 0x7fffffff);
    };
    // Each tap's weight in every lane, spread once a call when first needed: the measure's loop
    // then multiplies by them as they lie.
    alignas (16) Lanes weights[3][kTaps];
    bool weightsSpread = false;
    for (int start = 0; start < n; start += kChunk)
    {
        const int count = std::min (kChunk, n - start);
        float* const outLeft = left + start;
        float* const outRight = right + start;
        alignas (16) float lineLeft[kHistory + kChunk + 4], lineRight[kHistory + kChunk + 4];
        readRing (ringLeft, write - (kHistory - 1), lineLeft, kHistory);
        readRing (ringRight, write - (kHistory - 1), lineRight, kHistory);
        for (int j = 0; j < count; ++j)
        {
            lineLeft[kHistory + j] = std::isfinite (outLeft[j]) ? outLeft[j] : 0.0f;
            lineRight[kHistory + j] = std::isfinite (outRight[j]) ? outRight[j] : 0.0f;
        }
        for (int j = count; j < count + 4; ++j)
            lineLeft[kHistory + j] = lineRight[kHistory + j] = 0.0f;

        // roughPeakBetweenSamples() at each sample; the full measure for each group of four
        // where one needs it, four samples side by side, each lane summing its taps in order.
        alignas (16) float rough[kChunk + 4], full[kChunk + 4];
        const float gate = ceiling * kRoughMargin;
        bool anyFull = false;
        // Four samples to a register, each lane as the scalar look: the same sums, and the same
        // order of comparisons (a NaN midpoint loses each, as std::max's does).
        for (int j = 0; j < count; j += 4)
        {
            const float* l = lineLeft + kHistory + j - kDetectDelay;
            const float* r = lineRight + kHistory + j - kDetectDelay;
            const Lanes l0 = loadLanes (l), l1 = loadLanes (l + 1), r0 = loadLanes (r), r1 = loadLanes (r + 1);
            const Lanes midLeft = 0.5625f * (l0 + l1) - 0.0625f * (loadLanes (l - 1) + loadLanes (l + 2));
            const Lanes midRight = 0.5625f * (r0 + r1) - 0.0625f * (loadLanes (r - 1) + loadLanes (r + 2));
            Lanes peak = absLanes (l0);
            for (const Lanes next : { absLanes (l1), absLanes (r0), absLanes (r1), absLanes (midLeft), absLanes (midRight) })
                peak = maxLanes (peak, next);
            std::memcpy (rough + j, &peak, sizeof peak);
        }
        for (int j = 0; j < count; ++j)
            anyFull = anyFull || ! (rough[j] < gate);
        if (anyFull && ! weightsSpread)
        {
            for (size_t k = 0; k < 3; ++k)
                for (size_t t = 0; t < (size_t) kTaps; ++t)
                {
                    const float w = phases[k][t];
                    weights[k][t] = Lanes { w, w, w, w };
                }
            weightsSpread = true;
        }
        if (anyFull)
            for (int j = 0; j < count; j += 4)
            {
                bool needed = false;
                for (int k = j; k < std::min (count, j + 4); ++k)
                    needed = needed || ! (rough[k] < gate);
                if (! needed)
                    continue;
                // peakBetweenSamples() for samples j .. j + 3.
                const int first = kHistory + j - (kTaps - 1);
                Lanes peak = maxLanes (absLanes (loadLanes (lineLeft + kHistory + j - kDetectDelay)),
                                       absLanes (loadLanes (lineRight + kHistory + j - kDetectDelay)));
                // The three phases' sums side by side: six chains of adds at once, not two.
                Lanes sumLeft[3] {}, sumRight[3] {};
                for (int t = 0; t < kTaps; ++t)
                {
                    const Lanes inLeft = loadLanes (lineLeft + first + t), inRight = loadLanes (lineRight + first + t);
                    for (size_t k = 0; k < 3; ++k)
                    {
                        sumLeft[k] += weights[k][t] * inLeft;
                        sumRight[k] += weights[k][t] * inRight;
                    }
                }
                for (size_t k = 0; k < 3; ++k)
                    peak = maxLanes (peak, maxLanes (absLanes (sumLeft[k]), absLanes (sumRight[k])));
                std::memcpy (full + j, &peak, sizeof peak);
            }

        // Each sample's reduction, and the least over the hold window at each: the ring's last
        // kHold - 1 in the order they came, then the chunk's, one a sample. A sample process()
        // does not store (at unity, nothing to reduce) finds the window all at unity, as it
        // would have stored, so the least is the same. Every reduction is a number: the order of
        // the comparisons changes nothing. The least over each window is the least of its part in
        // the first kHold values (their minima from the right) and its part after (from the left).
        alignas (16) float window[kHold + kChunk], least[kChunk];
        // reductions from holdIndex + 1 on, round the ring: two runs.
        const int oldest = (holdIndex + 1) % kHold;
        std::memcpy (window, reductions.data() + oldest, sizeof (float) * (size_t) (kHold - oldest));
        std::memcpy (window + (kHold - oldest), reductions.data(), sizeof (float) * (size_t) oldest);
        for (int j = 0; j < count; ++j)
        {
            const float peak = rough[j] < gate ? rough[j] : full[j];
            window[kHold - 1 + j] = peak > ceiling ? ceiling / peak : 1.0f;
        }
        {
            float fromRight[kHold];
            fromRight[kHold - 1] = window[kHold - 1];
            for (int k = kHold - 2; k >= 0; --k)
                fromRight[k] = std::min (fromRight[k + 1], window[k]);
            float fromLeft = 1.0f;
            least[0] = fromRight[0];
            for (int j = 1; j < count; ++j)
            {
                fromLeft = j == 1 ? window[kHold] : std::min (fromLeft, window[kHold - 1 + j]);
                least[j] = std::min (fromRight[j], fromLeft);
            }
        }

        // The gain, sample by sample, as process() runs it.
        for (int j = 0; j < count; ++j)
        {
            const float delayedLeft = lineLeft[kHistory + j - kLatencySamples];
            const float delayedRight = lineRight[kHistory + j - kLatencySamples];
            const float reduction = window[kHold - 1 + j];
            if (atUnity && reduction == 1.0f)
            {
                outLeft[j] = std::clamp (delayedLeft, -ceiling, ceiling);
                outRight[j] = std::clamp (delayedRight, -ceiling, ceiling);
                continue;
            }
            atUnity = false;
            reductions[(size_t) holdIndex] = reduction;
            holdIndex = (holdIndex + 1) % kHold;
            followLeast (least[j]);
            outLeft[j] = std::clamp (delayedLeft * gain, -ceiling, ceiling);
            outRight[j] = std::clamp (delayedRight * gain, -ceiling, ceiling);
        }
        // The quiet count as a sample at a time leaves it: the chunk's trailing silent samples.
        int zeros = 0;
        while (zeros < count && lineLeft[kHistory + count - 1 - zeros] == 0.0f && lineRight[kHistory + count - 1 - zeros] == 0.0f)
            ++zeros;
        quietRun = zeros == count ? std::min (quietRun + count, kRing) : std::min (zeros, kRing);
        writeRing (ringLeft, write + 1, lineLeft + kHistory, count);
        writeRing (ringRight, write + 1, lineRight + kHistory, count);
        write = (write + count) & kMask;
    }
    delayCheckedBelow = std::numeric_limits<float>::infinity();
}

void PeakLimiter::passThroughDelay (float* left, float* right, int n) noexcept
{
    // What a sample at a time through the ring gives, in runs: the first kLatencySamples outputs
    // come from the ring, the rest are the block's own samples moved along; the ring then keeps
    // the block's last kRing samples, and the quiet count goes by the block's trailing zeros.
    // Copied as runs, not sample by sample: at a small block these copies are most of its cost.
    const int fromRing = std::min (n, kLatencySamples);
    const int readFrom = write + 1 - kLatencySamples;
    const int kept = std::min (n, kRing);
    const int writeTo = write + 1 + n - kept;
    write = (write + n) & kMask;
    int zeros = 0;
    while (zeros < n && left[n - 1 - zeros] == 0.0f && right[n - 1 - zeros] == 0.0f)
        ++zeros;
    quietRun = zeros == n ? std::min (quietRun + n, kRing) : std::min (zeros, kRing);
    const auto moveAlong = [&] {
        if (n > kLatencySamples)
        {
            std::memmove (left + kLatencySamples, left, (size_t) (n - kLatencySamples) * sizeof (float));
            std::memmove (right + kLatencySamples, right, (size_t) (n - kLatencySamples) * sizeof (float));
        }
    };
    if (n + kLatencySamples <= kRing)
    {
        // The slots read and the slots written are apart: the block goes in first, and the
        // ring's samples come straight out into it.
        writeRing (ringLeft, writeTo, left + n - kept, kept);
        writeRing (ringRight, writeTo, right + n - kept, kept);
        moveAlong();
        readRing (ringLeft, readFrom, left, fromRing);
        readRing (ringRight, readFrom, right, fromRing);
        return;
    }
    std::array<float, kLatencySamples> headLeft, headRight;
    readRing (ringLeft, readFrom, headLeft.data(), fromRing);
    readRing (ringRight, readFrom, headRight.data(), fromRing);
    writeRing (ringLeft, writeTo, left + n - kept, kept);
    writeRing (ringRight, writeTo, right + n - kept, kept);
    moveAlong();
    std::copy_n (headLeft.begin(), fromRing, left);
    std::copy_n (headRight.begin(), fromRing, right);
}

} // namespace selvane::dsp
