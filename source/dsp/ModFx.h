// Chorus, flanger or phaser on one channel or on two side by side (left in lane 0, right in
// lane 1, each lane doing what one channel alone would), with a peak follower that tells the
// voice when an effect tail is still sounding.
#pragma once

#include "dsp/FloatLanes.h"
#include "dsp/FourStepPhasor.h"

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
    // Where the LFO stands against its phase: the channel's own offset (the left one's for one channel).
    void setPhaseOffset (float radians) noexcept { setPhaseOffsets (radians, phaseOffset[1]); }
    void setPhaseOffsets (float leftRadians, float rightRadians) noexcept;

    // One channel.
    float process (float x) noexcept { return run<false> (floatLanes (x, 0.0f))[0]; }
    // Two channels side by side, each as process would do it with its own phase offset.
    void processPair (float& left, float& right) noexcept
    {
        const FloatLanes out = run<true> (floatLanes (left, right));
        left = out[0];
        right = out[1];
    }

    // processPair over `count` samples in place: the same values.
    void processPairBlock (float* left, float* right, int count) noexcept;

    // Fractional read of one channel's line, delaySamples behind the write position; 0 for an empty line.
    float readDelay (float delaySamples, int channel = 0) const noexcept;

    float getPeak (int channel = 0) const noexcept { return peak[channel == 0 ? 0 : 1]; }
    bool isEnabled() const noexcept { return enabled; }
    int getMode() const noexcept { return mode; }

private:
    template <bool pair>
    FloatLanes run (FloatLanes x) noexcept;
    FloatLanes readDelayLanes (FloatLanes delaySamples) const noexcept;
    template <bool pair>
    FloatLanes processPhaser (FloatLanes x, FloatLanes sweep) noexcept;
    void updateLfoStep() noexcept;

    // One allpass stage of the phaser, a lane per channel.
    struct PhaserStage
    {
        FloatLanes coefficient {};
        FloatLanes coefficientStep {};
        FloatLanes x1 {};
        FloatLanes y1 {};
    };
    template <bool pair>
    void updatePhaserTargets (FloatLanes sweep, PhaserStage* target) noexcept;
    // processPairBlock for a phaser fully in with nothing switching: the same values, the state
    // in locals.
    void runSteadyPhaser (float* left, float* right, int count) noexcept;
    // The steady loops' steps round each sample's wet signal, with the peaks in a local.
    struct SteadyFrame;
    // The same for a chorus.
    void runSteadyChorus (float* left, float* right, int count) noexcept;

    double sampleRate = 44100.0;
    float msToSamples = 44.1f;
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
    float phaseOffset[2] {};
    // Restarted at phase 0 by clear.
    FourStepPhasor lfo;
    FloatLanes offsetSin {}, offsetCos = floatLanes (1.0f);
    FloatLanes lastOutput {};
    FloatLanes toneState {};
    FloatLanes peak {};
    float toneCoefficient = 0.5f;
    // Both channels' lines in one: each slot holds the left sample, then the right.
    std::vector<float> pairs;
    int writeIndex = 0;
    int mask = 0;
    PhaserStage stages[kPhaserStages];
    int phaserCountdown = 0;
    bool phaserPrimed = false;
};
} // namespace selvane::dsp
