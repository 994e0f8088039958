// True-peak limiter: the peaks between samples are measured 4x oversampled (as loudness meters
// measure true peak), and the gain reaches its reduction before the peak arrives, with a fixed
// look-ahead of kLatencySamples at every rate so the delay the host is told never changes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace selvane::dsp
{
class PeakLimiter
{
public:
    static constexpr float kDefaultCeilingDb = -0.3f;
    static constexpr float kDefaultReleaseMs = 80.0f;

    // Taps per phase of the 4x interpolator; the points between samples m and m + 1 take
    // samples m - 15 .. m + 16.
    static constexpr int kTaps = 32;
    static constexpr int kDetectDelay = kTaps / 2;
    // The gain falls over kWindow samples ahead of a peak (a held minimum, then a moving average
    // over kWindow), and stays down over the interpolator's span either side of it: the least
    // gain is held over kHold samples.
    static constexpr int kWindow = 32;
    static constexpr int kHold = kWindow + kTaps;
    static constexpr int kLatencySamples = kDetectDelay + kWindow + kTaps / 2 - 1;

    PeakLimiter();

    void prepare (double rate) noexcept;
    void reset() noexcept;

    void setEnabled (bool on) noexcept { enabled = on; }
    void setCeilingDb (float db) noexcept;   // -12..0; non-finite counts as -0.3
    void setReleaseMs (float ms) noexcept;   // 10..500; non-finite counts as 80

    // One sample in, the one kLatencySamples earlier out, limited. On or off, the delay is the same.
    void process (float& left, float& right) noexcept;
    void processBlock (float* left, float* right, int n) noexcept;

    float getCeiling() const noexcept { return ceiling; }
    float getGain() const noexcept { return gain; }
    bool isEnabled() const noexcept { return enabled; }
    // Nothing but zeros in the delay and the gain at unity: silence in gives silence out.
    bool isSilent() const noexcept { return quietRun >= kRing && gain == 1.0f; }

private:
    static constexpr int kRing = 128; // power of two, > kLatencySamples + kTaps
    static constexpr int kMask = kRing - 1;

    void updateRelease() noexcept;
    float peakBetweenSamples() const noexcept;
    // A cheap look at the same interval (its two samples and a cubic midpoint): a signal this far
    // under the ceiling there cannot reach it between them, and the full measure is passed by.
    float roughPeakBetweenSamples() const noexcept;
    static constexpr float kRoughMargin = 0.7f; // -3 dB
    // One sample's step of the gain, given the least reduction over the hold window: the held
    // minimum released, then averaged over the window.
    void followLeast (float least) noexcept;
    // process() over a block, the limiter on: the same values. The measures between samples,
    // which hang on the input alone, run four samples to a register ahead of the gain.
    void processMeasured (float* left, float* right, int n) noexcept;
    // The block through the look-ahead delay alone, the gain at unity throughout.
    void passThroughDelay (float* left, float* right, int n) noexcept;
    // The gain history at unity: what a block that never came near the ceiling leaves.
    void restAtUnity() noexcept;

    double sampleRate = 44100.0;
    bool enabled = true;
    float ceilingDb = kDefaultCeilingDb;
    float ceiling = 0.9660509f;
    float releaseMs = kDefaultReleaseMs;
    float releaseCoefficient = 0.00028341f;
    float gain = 1.0f;

    // 4x interpolation: phases 1..3 (phase 0 is the sample itself), each with unity gain at DC.
    std::array<std::array<float, kTaps>, 3> phases {};
    float largestOvershoot = 1.0f; // the most any interpolated point can exceed the largest sample by

    std::array<float, kRing> ringLeft {}, ringRight {};
    int write = 0;
    int quietRun = kRing;
    // Every sample in the delay is known to be within this bound (a block let through checked
    // them against it), so the next block checks only its own; infinity when not known.
    float delayCheckedBelow = std::numeric_limits<float>::infinity();
    std::array<float, kHold> reductions {}; // per-sample gain each measured interval allows
    int holdIndex = 0;
    std::array<float, kWindow> smoothed {};   // the held minimum after the release
    int windowIndex = 0;
    float held = 1.0f;
    double smoothedSum = kWindow;
    bool atUnity = true; // reductions and smoothed all 1
};
} // namespace selvane::dsp
