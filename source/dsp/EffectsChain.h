// The master effects over each whole block: delay, reverb, crusher, output gain, limiter,
// then the fold to mono when the host gives one channel.
#pragma once

#include "dsp/BitCrusher.h"
#include "dsp/LinearRamp.h"
#include "dsp/PeakLimiter.h"
#include "dsp/PlateReverb.h"
#include "dsp/StereoDelay.h"
#include "dsp/VoiceParameterSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <vector>

namespace selvane::dsp
{
class EffectsChain
{
public:
    static constexpr float kSilenceDb = -90.0f;
    static constexpr float kUnboundOutputGainDb = -6.0f;
    static constexpr double kGainRampSeconds = 0.005;
    static constexpr double kMonoFoldFadeSeconds = 0.005;
    static constexpr float kMonoFoldGain = 0.70710678f;

    EffectsChain() = default;

    // Stores the live value cells of the 22 effect parameters; a missing one reads as its default.
    void bindParameters (const VoiceParameterSource& source);
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    // Reads and clamps the bound parameters; once per block, before process.
    void updateParameters() noexcept;
    // Channels 0 and 1 in place (channel 0 twice for a mono buffer).
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // A program switch: the settings in use are kept while held; the output fades to silence
    // over kSwitchFadeSeconds, and once it is silent the tails are cleared and the output
    // opens again for the new program.
    void holdSettings (bool held) noexcept { settingsHeld = held; }
    void fadeOutForSwitch() noexcept { switchFade.setTarget (0.0f); }
    bool isFadedOut() const noexcept { return switchFade.isAtRest (0.0f); }
    void clearTailsAfterSwitch() noexcept;
    static constexpr double kSwitchFadeSeconds = 0.004;

    // True when both values are the same sound: relative to the larger, with an absolute
    // floor for values near zero. Symmetric, and right for negative values too.
    static bool samplesMatch (float a, float b) noexcept;

    // What the delay and reverb still hold: all zero once their tails are over.
    StateCensus tailCensus() const noexcept;

private:
    struct Cells
    {
        std::atomic<float>* delayEnable = nullptr;
        std::atomic<float>* delayPingPong = nullptr;
        std::atomic<float>* delayTimeMs = nullptr;
        std::atomic<float>* delayFeedback = nullptr;
        std::atomic<float>* delayTone = nullptr;
        std::atomic<float>* delayMix = nullptr;
        std::atomic<float>* reverbEnable = nullptr;
        std::atomic<float>* reverbPredelayMs = nullptr;
        std::atomic<float>* reverbBandwidth = nullptr;
        std::atomic<float>* reverbDecay = nullptr;
        std::atomic<float>* reverbDamping = nullptr;
        std::atomic<float>* reverbMix = nullptr;
        std::atomic<float>* crushEnable = nullptr;
        std::atomic<float>* crushBits = nullptr;
        std::atomic<float>* crushRateHz = nullptr;
        std::atomic<float>* crushJitter = nullptr;
        std::atomic<float>* crushDither = nullptr;
        std::atomic<float>* crushMix = nullptr;
        std::atomic<float>* outputGain = nullptr;
        std::atomic<float>* limiterEnable = nullptr;
        std::atomic<float>* limiterCeilingDb = nullptr;
        std::atomic<float>* limiterReleaseMs = nullptr;
    };

    // The blocks that would change the sound this block; the others are passed by.
    struct Running
    {
        bool delay = true, reverb = true, crusher = true;
    };

    // Every block over n samples of both channels in place.
    void processBlock (float* left, float* right, int n, Running running) noexcept;
    void processMono (float* samples, int numSamples, Running running) noexcept;

    Cells cells;
    // The cells' values (in Cells' order, a missing one as 0) the blocks last took their settings from.
    static constexpr size_t kNumCells = 22;
    std::array<float, kNumCells> readCells() const noexcept;
    std::array<float, kNumCells> takenCells {};
    bool settingsTaken = false;
    // Whether a cell may have moved since the last block: with none, the cells are not read.
    ParameterChangeWatch parameterWatch;
    double sampleRate = 44100.0;
    StereoDelay delay;
    PlateReverb reverb;
    BitCrusher crusher;
    LinearRamp outputGain;
    LinearRamp switchFade; // 1 open, 0 silent for a program switch
    bool settingsHeld = false;
    PeakLimiter limiter;
    // Mono fold: 0 passes the left channel, 1 gives (L + R) x 0.7071; decided per block.
    LinearRamp monoFold;
    std::vector<float> monoLeft, monoRight; // one block of the mono path, sized in prepare
};
} // namespace selvane::dsp
