// Chorus, flanger or phaser on one channel, with a peak follower that tells the voice
// when an effect tail is still sounding.
#pragma once

#include <vector>

namespace selvane::dsp
{
class ModFx
{
public:
    enum Mode { chorus = 0, flanger = 1, phaser = 2 };
    static constexpr int kPhaserStages = 4;
    static constexpr double kMaxDelaySeconds = 0.04;
    static constexpr float kPeakDecay = 0.995f;
    // The phaser's sweep is recomputed at this interval and ramped linearly in between.
    static constexpr int kPhaserControlInterval = 8;
    static constexpr double kSwitchFadeSeconds = 0.005;

    void prepare (double rate);
    // Empties the line, zeroes the states and restarts the LFO.
    void clear() noexcept;

    // Switching on or off fades the wet signal over 5 ms; once off, the effect is cleared.
    void setEnabled (bool shouldBeOn) noexcept;
    // A new mode fades the wet signal out, switches, and fades it back in.
    void setMode (int newMode) noexcept;
    // Each setter clamps and stores only a move of 1e-6 or more.
    void setRate (float hz) noexcept;        // 0.05..8
    void setDepth (float amount) noexcept;   // 0..1
    void setFeedback (float amount) noexcept; // 0..0.95
    void setMix (float amount) noexcept;     // 0..1
    void setPhaseOffset (float radians) noexcept;

    float process (float x) noexcept;

    // Fractional read, delaySamples behind the write position; 0 for an empty line.
    float readDelay (float delaySamples) const noexcept;

    float getPeak() const noexcept { return peak; }
    bool isEnabled() const noexcept { return enabled; }
    int getMode() const noexcept { return mode; }

private:
    float processPhaser (float x, float lfo) noexcept;
    void updatePhaserTargets (float lfo) noexcept;
    void updateLfoStep() noexcept;

    struct PhaserStage
    {
        float coefficient = 0.0f;
        float coefficientStep = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
    };

    double sampleRate = 44100.0;
    bool enabled = false;       // running, possibly fading out
    bool enabledTarget = false; // what the owner asked for
    int mode = chorus;
    int pendingMode = chorus;
    float wetGain = 0.0f;
    float wetStep = 1.0f;
    float rateHz = 0.6f;
    float depth = 0.5f;
    float feedback = 0.0f;
    float mix = 0.5f;
    float phaseOffset = 0.0f;
    // The LFO as a turning phasor (sin and cos of its phase), restarted at phase 0 by clear.
    float lfoSin = 0.0f, lfoCos = 1.0f;
    float stepSin = 0.0f, stepCos = 1.0f;
    float offsetSin = 0.0f, offsetCos = 1.0f;
    float lastOutput = 0.0f;
    float toneState = 0.0f;
    float peak = 0.0f;
    float toneCoefficient = 0.5f;
    std::vector<float> delayLine;
    int writeIndex = 0;
    int mask = 0;
    PhaserStage stages[kPhaserStages];
    int phaserCountdown = 0;
    bool phaserPrimed = false;
};
} // namespace selvane::dsp
