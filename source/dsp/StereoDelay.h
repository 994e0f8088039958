// Stereo feedback delay with ping-pong, a toned and saturated feedback path and glided time.
#pragma once

#include "dsp/FloatLanes.h"
#include "dsp/LinearRamp.h"
#include "dsp/StateCensus.h"

#include <vector>

namespace selvane::dsp
{
class StereoDelay
{
public:
    static constexpr double kMaxSeconds = 1.5;
    static constexpr double kMinSeconds = 0.001;
    static constexpr double kTimeGlideSeconds = 0.03;
    static constexpr double kFeedbackHighPassHz = 120.0;
    static constexpr double kSwitchFadeSeconds = 0.005;
    static constexpr float kMaxFeedback = 0.95f;

    void prepare (double rate);
    // Empties the lines and filters; the time jumps to its target.
    void clear() noexcept;

    // Switching on or off fades the input to the lines and the wet share over 5 ms; the
    // lines keep circulating while off, so switching on again can bring back a tail.
    void setEnabled (bool shouldBeOn) noexcept;
    void setPingPong (bool shouldPingPong) noexcept { pingPong = shouldPingPong; }
    // Kept in 1 ms..min(1.5 s, line length); the heard time glides there over about 30 ms.
    void setTimeSeconds (float seconds) noexcept;
    void setFeedback (float amount) noexcept; // 0..0.95
    void setTone (float hz) noexcept;         // 200..20000, low-pass in the feedback path
    void setMix (float amount) noexcept;      // 0..1, ramped

    void process (float& left, float& right) noexcept;
    // process over n samples of both channels in place.
    void processBlock (float* left, float* right, int n) noexcept;

    // Interpolated read of one line, samplesBehind behind the write position (read before the
    // write); process reads both lines so, side by side.
    float readDelay (const std::vector<float>& line, float samplesBehind) const noexcept;

    float getTimeSamplesLeft() const noexcept { return time; }
    float getTargetTimeSamples() const noexcept { return targetTime; }
    int getLineSize() const noexcept { return mask + 1; }
    // Off, nothing fading and the lines empty: process would leave every sample as it is.
    bool isResting() const noexcept
    {
        return pairs.empty() || (enableLevel.isAtRest (0.0f) && ! mixLevel.isRamping() && silentSamples > mask);
    }
    // What process does to a resting delay: the time lands on its target.
    void rest() noexcept { time = targetTime; }
    // What the lines and filters still hold (message-thread diagnostics and tests; scans the lines).
    StateCensus census() const noexcept;

private:
    void updateCoefficients() noexcept;
    // A stretch of at most kStretch samples, sample by sample with every check (silence, a time
    // shorter than the stretch, a non-finite value).
    void runSamples (float* left, float* right, int n) noexcept;
    // The same stretch in passes (ramps and time, the reads, the feedback filters, then the
    // saturator, writes and mix a vector at a time), when no sample of it can be passed by and
    // none reads what the stretch writes. False, with nothing changed, when it cannot run so or
    // met a non-finite value: runSamples takes the stretch then.
    bool runStretch (float* left, float* right, int n) noexcept;
    static constexpr int kStretch = 64;

    double sampleRate = 44100.0;
    // Both lines in one: each slot holds the left line's sample, then the right's, so the two
    // channels run side by side in two lanes. Both sides always share one delay time.
    std::vector<float> pairs;
    int writeIndex = 0;
    int mask = 0;
    bool enabled = false;
    bool pingPong = false;
    float mix = 0.3f;
    float feedback = 0.4f;
    float timeSeconds = 0.25f;
    float time = 0.0f, targetTime = 0.0f;
    float timeCoefficient = 0.001f;
    float tone = 6000.0f;
    float toneCoefficient = 0.5f;
    float highPassCoefficient = 0.99f;
    // The feedback path's filters, left in lane 0 and right in lane 1.
    FloatLanes toneState {}, highPassX1 {}, highPassY1 {};
    LinearRamp enableLevel;
    LinearRamp mixLevel;
    int silentSamples = 0; // consecutive samples that wrote only zeros
};
} // namespace selvane::dsp
