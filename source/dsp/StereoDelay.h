// Stereo feedback delay with ping-pong, a toned and saturated feedback path and glided time.
#pragma once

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

    // Interpolated read, time samples behind the write position (read before the write).
    float readDelay (const std::vector<float>& line, float time) const noexcept;

    float getTimeSamplesLeft() const noexcept { return timeL; }
    float getTargetTimeSamples() const noexcept { return targetTimeL; }
    int getLineSize() const noexcept { return static_cast<int> (lineL.size()); }
    // Off, nothing fading and the lines empty: process would leave every sample as it is.
    bool isResting() const noexcept
    {
        return lineL.empty() || (enableLevel.isAtRest (0.0f) && ! mixLevel.isRamping() && silentSamples > mask);
    }
    // What process does to a resting delay: the time lands on its target.
    void rest() noexcept
    {
        timeL = targetTimeL;
        timeR = targetTimeR;
    }
    // What the lines and filters still hold (message-thread diagnostics and tests; scans the lines).
    StateCensus census() const noexcept;

private:
    void updateCoefficients() noexcept;
    float feedbackPath (float d, float& toneState, float& highPassX1, float& highPassY1) const noexcept;

    double sampleRate = 44100.0;
    std::vector<float> lineL, lineR;
    int writeIndex = 0;
    int mask = 0;
    bool enabled = false;
    bool pingPong = false;
    float mix = 0.3f;
    float feedback = 0.4f;
    float timeSeconds = 0.25f;
    float timeL = 0.0f, timeR = 0.0f, targetTimeL = 0.0f, targetTimeR = 0.0f;
    float timeCoefficient = 0.001f;
    float tone = 6000.0f;
    float toneCoefficient = 0.5f;
    float highPassCoefficient = 0.99f;
    float toneStateL = 0.0f, toneStateR = 0.0f;
    float highPassX1L = 0.0f, highPassY1L = 0.0f, highPassX1R = 0.0f, highPassY1R = 0.0f;
    LinearRamp enableLevel;
    LinearRamp mixLevel;
    int silentSamples = 0; // consecutive samples that wrote only zeros
};
} // namespace selvane::dsp
