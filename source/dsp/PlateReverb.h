// Plate reverb: predelay, bandwidth low-pass, four input diffusers and two cross-coupled
// tanks with modulated allpasses, read by fourteen output taps. The delay lengths are the
// classic plate's, given at 29761 Hz and scaled to the running rate.
#pragma once

#include "dsp/FloatLanes.h"
#include "dsp/FourStepPhasor.h"
#include "dsp/LinearRamp.h"
#include "dsp/StateCensus.h"

#include <cstdint>
#include <vector>

namespace selvane::dsp
{
class PlateReverb
{
public:
    static constexpr double kReferenceRate = 29761.0;
    static constexpr double kMaxPredelaySeconds = 0.2;
    static constexpr double kPredelayGlideSeconds = 0.03;
    static constexpr double kSwitchFadeSeconds = 0.005;
    static constexpr float kMaxDecay = 0.95f;

    // Each tank: allpass, plain delay, modulated allpass, plain delay, with damping in between.
    enum TankStage { firstAllpass = 0, firstDelay = 1, modulatedAllpass = 2, secondDelay = 3 };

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
    // process over n samples of both channels in place.
    void processBlock (float* left, float* right, int n) noexcept;

    float getScale() const noexcept { return scale; }
    // One tank's line of one stage, oldest sample first (tests and diagnostics; allocates).
    std::vector<float> tankLine (int tank, TankStage stage) const;
    // Off, nothing fading and the tanks empty: process would leave every sample as it is.
    bool isResting() const noexcept
    {
        return predelayLine.empty() || (enableLevel.isAtRest (0.0f) && ! mixLevel.isRamping() && silentSamples >= silentThreshold);
    }
    // What the lines and filters still hold (diagnostics and tests; scans every line).
    StateCensus census() const noexcept;

private:
    // A line of the input diffusers, a power of two long.
    struct Diffuser
    {
        std::vector<float> samples;
        int mask = 0;
        int length = 1;
    };

    // One stage of both tanks in one line: each slot holds the left tank's sample, then the
    // right's, so the two tanks run side by side in two lanes. The line is as long as the
    // longer tank's would be alone; the modulated read counts from where each tank's own line
    // would stand, so that it interpolates at the very same fractions.
    struct TankLine
    {
        void prepare (int leftLength, int rightLength, int headroom);
        std::vector<float> pairs;
        int mask = 0;
        int length[2] { 1, 1 };
        IntLanes ownMask {};
        FloatLanes lengthLanes {};
    };

    // What one sample through the lines did: passed by (all silent), ran, or met a non-finite
    // value (the caller clears then).
    enum class Step { skipped, nonFinite, ran };
    static constexpr int kStretch = 64;
    // A stretch of samples through the lines, waiting for their output taps.
    struct Stretch
    {
        float wetShare[kStretch];
        int clockAfter[kStretch];
        bool ran[kStretch];
    };

    // One sample: the ramps, then the lines.
    Step step (float left, float right, float& wetShare) noexcept;
    Step runLines (float in) noexcept;
    float predelayAndBandwidth (float in, int now) noexcept;
    void diffuseStretch (float* x, float* activity, int count) noexcept;
    Step runTanks (float x, float activity) noexcept;
    // runTanks over a stretch no longer than tankReach, in passes: every tank read of the stretch
    // lies before its first write, so only the damping low-pass runs sample by sample. Returns
    // the first sample that met a non-finite value (its lines written up to it, as runTanks
    // leaves them), or count.
    // modulation holds each tank's swing a sample (as runTanks turns it), zero past count.
    using Swing = float[2][kStretch + 4];
    // A stretch's reads of the plain stages as pairs (a sample's left tank, then its right; zero
    // past count), and the damping low-pass's output over them: none waits for the stretch's input.
    struct TankReads
    {
        static constexpr int kPairs = 2 * kStretch + 8;
        alignas (16) float first[kPairs];
        alignas (16) float delayed[kPairs];
        alignas (16) float output[kPairs];
        alignas (16) float damped[kPairs];
    };
    void readTanks (TankReads& reads, int count) const noexcept;
    int runTanksStretch (const float* x, const float* activity, const TankReads& reads, const Swing& modulation, int count,
                         Stretch& stretch) noexcept;
    // The output taps summed, left and right, as they stand once the clock reached `after`.
    FloatLanes tapSum (int after) const noexcept;
    void addWet (float* left, float* right, const Stretch& stretch, int from, int to) const noexcept;
    void addWetAt (float& left, float& right, const Stretch& stretch, int i) const noexcept;
    // The groups of four samples of a stretch whose clock runs on from `after` (bit g for the
    // samples g * 4 to g * 4 + 3) where some tap's four slots do not lie in a row.
    std::uint32_t wrappingGroups (int after) const noexcept;
    // One tank's stage at four slots in a row from `slot`.
    FloatLanes readFourTaps (int tankIndex, int stage, int slot) const noexcept;
    int scaled (int referenceLength) const noexcept;
    void applyDecay() noexcept;
    FloatLanes readBack (const TankLine& line, int leftSlot, int rightSlot) const noexcept
    {
        return loadLeftRight (&line.pairs[static_cast<size_t> (2 * (leftSlot & line.mask))],
                              &line.pairs[static_cast<size_t> (2 * (rightSlot & line.mask) + 1)]);
    }
    // One tank's stage at a slot.
    float readTap (int tankIndex, int stage, int slot) const noexcept
    {
        const auto& line = tank[stage];
        return line.pairs[static_cast<size_t> (2 * (slot & line.mask) + tankIndex)];
    }

    double sampleRate = 44100.0;
    float scale = 1.0f;
    bool enabled = false;
    float bandwidth = 0.7f, bandwidthCoefficient = 0.7f;
    float damping = 0.4f, dampingCoefficient = 0.6f;
    float decay = 0.6f;
    float modulatedCoefficient = 0.55f;
    float mix = 0.25f;
    float predelaySeconds = 0.01f;
    float predelayTarget = 0.0f, predelayCurrent = 0.0f, predelayCoefficient = 0.001f;
    std::vector<float> predelayLine;
    int predelayMask = 0;
    Diffuser diffusers[4];
    int shortestDiffuser = 1;
    TankLine tank[4];
    // Every line writes once a sample, all at the same clock (its slot is the clock within its
    // length), counted within the longest line.
    int clock = 0;
    int clockMask = 0;
    float bandwidthState = 0.0f;
    FloatLanes dampingState {};
    // What each tank takes from the other's output: lane 0 goes to the left tank.
    FloatLanes cross {};
    // The tanks' 1 Hz modulation: a sample reads the phasor's next phase, which stands one step on
    // from the last sample's.
    FourStepPhasor lfo;
    float modulationDepth = 8.0f;
    // How far back tap k of the left output and tap k of the right read (they sum side by side).
    int tapsLeft[7] {};
    int tapsRight[7] {};
    LinearRamp enableLevel;
    LinearRamp mixLevel;
    int silentSamples = 0;
    int silentThreshold = 0;
    // The longest stretch whose tank reads all lie behind the stretch's writes.
    int tankReach = 0;
};
} // namespace selvane::dsp
