// The voice's 2x core back down to the host rate: two polyphase paths of first-order allpass
// sections, a half-band low-pass of 75 dB stopband. The core renders its samples directly at
// twice the rate, so there is no upsampling filter to run on a block of zeros.
#pragma once

#include "dsp/FloatLanes.h"

#include <array>

namespace selvane::dsp
{
class HalfBandDecimator
{
public:
    static constexpr int kChannels = 2;
    static constexpr int kMaxStages = 16;
    // What the voice reports to hosts: the filter's delay at low frequencies, 1.49 host samples
    // at every rate (the filter is fixed in normalised frequency), to the nearest sample. There
    // is no upsampling filter whose delay would add to it.
    static constexpr int kLatencySamples = 1;

    // Designs the filter: on the message thread (the design allocates).
    HalfBandDecimator();

    void reset() noexcept;
    // 2 n core samples of `channel` into n host samples.
    void process (int channel, const float* core, float* host, int n) noexcept;
    // Both channels at once, both paths of each side by side: the same samples as two process calls.
    void processPair (const float* coreLeft, const float* coreRight, float* hostLeft, float* hostRight, int n) noexcept;
    // processPair for a right channel that is the left's copy (the same core samples, the same
    // states). False, with nothing done, when the states differ or the design is not the voice's.
    bool processTwin (const float* core, float* hostLeft, float* hostRight, int n) noexcept;

private:
    // Flushes what a block left tiny, so a decaying tail ends in true zeros.
    void snapStates() noexcept;

    // Each section: output alpha x + s, next state (1 - alpha^2) x - alpha s. The state waits on
    // one multiply and one subtract a sample (x - alpha (alpha x + s) waited on an add too).
    std::array<float, kMaxStages> coefficients {};
    std::array<float, kMaxStages> stateGains {}; // 1 - alpha^2, rounded once
    int numStages = 0;
    int directStages = 0;
    // Section k of both paths in lanes: left direct, right direct, left delayed, right delayed.
    // The delayed path has one section fewer when the count is odd; its lanes then pass through.
    std::array<FloatLanes, kMaxStages> laneCoefficients {}, laneStateGains {};
    std::array<FloatLanes, kMaxStages> states {};
    std::array<float, kChannels> delayed {};
};
} // namespace selvane::dsp
