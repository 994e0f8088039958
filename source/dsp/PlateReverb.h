// Plate reverb: predelay, bandwidth low-pass, four input diffusers and two cross-coupled
// tanks with modulated allpasses, read by fourteen output taps. The delay lengths are the
// classic plate's, given at 29761 Hz and scaled to the running rate.
#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/StateCensus.h"

#include <vector>

namespace selvane::dsp
{
// One delay line used as an allpass or a plain delay; every line is a power of two long.
struct AllpassStage
{
    void prepare (int delaySamples, int headroom);
    void clear() noexcept;

    // The sample n back from the write position (at least 1 back).
    float readBack (int n) const noexcept { return buffer[static_cast<size_t> ((writeIndex - (n < 1 ? 1 : n)) & mask)]; }

    void write (float v) noexcept
    {
        buffer[static_cast<size_t> (writeIndex)] = v;
        writeIndex = (writeIndex + 1) & mask;
    }

    std::vector<float> buffer;
    int mask = 0;
    int length = 1;
    int writeIndex = 0;
    float coefficient = 0.5f;
};

// One tank: allpass, plain delay, modulated allpass, plain delay, with damping in between.
struct AllpassChain
{
    enum { firstAllpass = 0, firstDelay = 1, modulatedAllpass = 2, secondDelay = 3 };

    void clear() noexcept;
    // Returns the tank's output; activity gathers the magnitude of everything written.
    float process (float x, float decay, float dampingCoefficient, float modulation, float& activity) noexcept;
    float processModulated (float x, float modulation, float& activity) noexcept;

    AllpassStage stages[4];
    float dampingState = 0.0f;
};

class PlateReverb
{
public:
    static constexpr double kReferenceRate = 29761.0;
    static constexpr double kMaxPredelaySeconds = 0.2;
    static constexpr double kPredelayGlideSeconds = 0.03;
    static constexpr double kSwitchFadeSeconds = 0.005;
    static constexpr float kMaxDecay = 0.95f;

    void prepare (double rate);
    void clear() noexcept;

    // Switching on or off fades the input and the wet share over 5 ms; the tanks keep
    // running on silence while off, so switching on again can bring back the tail.
    void setEnabled (bool shouldBeOn) noexcept;
    void setPredelaySeconds (float seconds) noexcept; // 0..0.2, glided
    void setBandwidth (float amount) noexcept;        // 0..1
    void setDecay (float amount) noexcept;            // 0..0.95
    void setDamping (float amount) noexcept;          // 0..1
    void setMix (float amount) noexcept;              // 0..1, ramped

    void process (float& left, float& right) noexcept;

    float getScale() const noexcept { return scale; }
    const AllpassChain& getTank (int index) const noexcept { return index == 0 ? leftTank : rightTank; }
    // Off, nothing fading and the tanks empty: process would leave every sample as it is.
    bool isResting() const noexcept
    {
        return predelayLine.empty() || (enableLevel.isAtRest (0.0f) && ! mixLevel.isRamping() && silentSamples >= silentThreshold);
    }
    // What the lines and filters still hold (diagnostics and tests; scans every line).
    StateCensus census() const noexcept;

private:
    int scaled (int referenceLength) const noexcept;
    void applyDecay() noexcept;

    double sampleRate = 44100.0;
    float scale = 1.0f;
    bool enabled = false;
    float bandwidth = 0.7f, bandwidthCoefficient = 0.7f;
    float damping = 0.4f, dampingCoefficient = 0.6f;
    float decay = 0.6f;
    float mix = 0.25f;
    float predelaySeconds = 0.01f;
    float predelayTarget = 0.0f, predelayCurrent = 0.0f, predelayCoefficient = 0.001f;
    std::vector<float> predelayLine;
    int predelayWrite = 0;
    int predelayMask = 0;
    AllpassStage diffusers[4];
    AllpassChain leftTank, rightTank;
    float bandwidthState = 0.0f;
    // The tanks' 1 Hz modulation as a rotating phasor: sin and cos of the LFO phase.
    float lfoSin = 0.0f, lfoCos = 1.0f, rotationSin = 0.0f, rotationCos = 1.0f;
    float modulationDepth = 8.0f;
    float crossToLeft = 0.0f, crossToRight = 0.0f;
    int tapsLeft[7] {};
    int tapsRight[7] {};
    LinearRamp enableLevel;
    LinearRamp mixLevel;
    int silentSamples = 0;
    int silentThreshold = 0;
};
} // namespace selvane::dsp
