// Three-band drive: two Linkwitz-Riley splits, one shaper per band, wet/dry against the
// recombined bands so that an undriven setting stays flat. It holds both channels of the voice's
// core, whose splits run side by side in one vector register; the settings are the same for both.
#pragma once

#include <algorithm>

#include "dsp/DriveShaper.h"
#include "dsp/MultibandSplitter.h"

namespace selvane::dsp
{
class MultibandDrive
{
public:
    enum Band { low = 0, mid = 1, high = 2 };
    static constexpr double kFadeSeconds = 0.005;

    void prepare (double rate) noexcept;
    // Clears the splitters and the band shapers' history.
    void reset() noexcept;

    // Switching on or off (or the mix reaching 0) fades over 5 ms; once faded out the
    // block is reset and no longer runs.
    void setEnabled (bool shouldBeOn) noexcept;
    void setMix (float mix) noexcept;
    void setLowCrossover (float hz) noexcept;  // 20..2000
    void setHighCrossover (float hz) noexcept; // 200..20000
    void setBandDriveDb (int band, float db) noexcept;
    // Shaper mode with the shaper's crossfade rule.
    void setBandMode (int band, int mode) noexcept;
    void setBandModeNow (int band, int mode) noexcept;

    // One channel alone (the left one's state).
    float process (float x) noexcept;
    // Both channels, each through its own history: the same samples as two single-channel blocks.
    void processPair (float& left, float& right) noexcept;
    // processPair on the channels in lanes 0 and 1.
    FloatLanes processPair (FloatLanes x) noexcept;
    // processPair on `count` samples in place, the band shapers' history held in lanes throughout.
    void processPair (FloatLanes* x, int count) noexcept;
    // The right channel takes up the left's history, when twin channels part.
    void copyLeftToRight() noexcept;

    bool isEnabled() const noexcept { return enabled; }
    bool isRunning() const noexcept { return activeLevel > 0.0f || isTargetOn(); }
    float getMix() const noexcept { return mix; }
    float getLowCrossover() const noexcept { return lowCross; }
    float getHighCrossover() const noexcept { return highCross; }
    const DriveShaper& getShaper (int band) const noexcept { return shapers[clampBand (band)][0]; }

private:
    static int clampBand (int band) noexcept { return band < low ? low : (band > high ? high : band); }
    bool isTargetOn() const noexcept { return enabled && mix > 0.0f; }
    void updateAlignment() noexcept;
    template <int channels> FloatLanes processLanes (FloatLanes x) noexcept;
    static constexpr int kPassLength = 64;
    // processPair over at most kPassLength samples, switched on, with the held pairs of bands
    // `first` and `second` on the same curve: the splits, the shapers and the mix in passes.
    void runPasses (FloatLanes* x, int count, const bool* held, DriveShaper::PairHistory* history, int first, int second) noexcept;
    template <typename Fn> void forEachShaper (int band, Fn&& fn) noexcept
    {
        for (auto& s : shapers[band])
            fn (s);
    }

    double sampleRate = 44100.0;
    bool enabled = false;
    float mix = 1.0f;
    float lowCross = 200.0f;
    float highCross = 2200.0f;
    float bandDb[3] {};
    int bandMode[3] {};
    MultibandSplitter lowSplit;
    MultibandSplitter highSplit;
    // The low band passes the high split's allpass too, so the three bands sum to an allpass.
    BiquadCoefficientLanes lowAlignment;
    BiquadLanes lowAlignmentState;
    DriveShaper shapers[3][2]; // band, channel
    float activeLevel = 0.0f; // 0 = bypassed, 1 = fully in
    float levelStep = 1.0f;

    // One sample of the switch fade; true once it has faded all the way out.
    bool fadedOutAfterStep (bool on) noexcept
    {
        if (on)
        {
            activeLevel = std::min (1.0f, activeLevel + levelStep);
            return false;
        }
        activeLevel = std::max (0.0f, activeLevel - levelStep);
        return activeLevel <= 0.0f;
    }
};
} // namespace selvane::dsp
