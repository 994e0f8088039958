// Three-band drive: two Linkwitz-Riley splits, one shaper per band, wet/dry against the
// recombined bands so that an undriven setting stays flat. It holds both channels of the voice's
// core, whose splits run side by side in one vector register; the settings are the same for both.
#pragma once

#include <algorithm>
#include <optional>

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
    // Once a control pass: with `autoMakeup` each band's shapers aim at the gain that keeps the
    // band's measured level (both channels together, or the left alone while `channels` is 1);
    // without, at unity.
    void updateMakeup (bool autoMakeup, int channels) noexcept;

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

    // processPair (x, count) a host sample (one or two core samples) at a time, for a loop that
    // runs the drive beside other work: the same values. It runs where processPair's passes run
    // (switched on, two bands' pairs on one curve), with the drive's states taken out, in lanes;
    // elsewhere running() is false and the drive is left alone. finish() leaves the states in
    // lanes for the next stream on the same bands: only the drive's other work puts them back.
    class PairStream
    {
    public:
        explicit PairStream (MultibandDrive& drive) noexcept;
        bool running() const noexcept { return parts != nullptr; }
        // The next `count` (1 or 2) samples, to be changed in place by parts 0 to 7 of work() (a
        // pair) or by flush().
        void hold (FloatLanes* x, int count) noexcept
        {
            parts->held = x;
            parts->heldCount = count;
        }
        int holding() const noexcept { return parts->heldCount; }
        // One part of a held pair's work: 0 to 4 split and shape the two samples' paired bands,
        // 5 shapes the third band of both, 6 mixes both samples.
        template <int part> void work() noexcept;
        // Whatever of the held samples work() left undone, all of them or none: how many.
        int flush() noexcept
        {
            auto& r = *parts;
            const int count = r.heldCount;
            if (count > 0)
                r.process (r.held, count);
            r.heldCount = 0;
            return count;
        }
        // The stream's end: the level back to the drive, the states kept in lanes.
        void finish() noexcept;

    private:
        friend class MultibandDrive;
        // A stream's states, made in place when a stream starts on other bands than the last
        // (a drive that is off costs only the check).
        struct Parts
        {
            Parts (MultibandDrive& drive, int firstBand, int secondBand, bool otherBandHeld) noexcept;
            // What may have moved since the last stream: the settings, coefficients and level.
            void refresh (MultibandDrive& drive) noexcept;
            // The states back to `drive`'s splitters and shapers.
            void giveBack (MultibandDrive& drive) const noexcept;

            void split (int j) noexcept { bands3.split (held[j], bands[j][low], bands[j][mid], bands[j][high]); }
            void shapePair (int j) noexcept
            {
                using Bands = MultibandSplitter::ThreeBands;
                const FloatLanes y = DriveShaper::processQuad (quadSettings, quad, Bands::join (bands[j][first], bands[j][second]));
                shaped[j][first] = Bands::join (y, FloatLanes {});
                shaped[j][second] = Bands::upper (y);
            }
            void shapeOther (int count) noexcept;
            void mixIn (int j) noexcept
            {
                // Switched on, the level only rises; once at 1 it holds there.
                if (level < 1.0f)
                    level = std::min (1.0f, level + step);
                const FloatLanes bandSum = bands[j][low] + bands[j][mid] + bands[j][high];
                const FloatLanes shapedSum = shaped[j][low] + shaped[j][mid] + shaped[j][high];
                const FloatLanes wet = bandSum + (shapedSum - bandSum) * wetMix;
                held[j] = held[j] + level * (wet - held[j]);
            }
            void process (FloatLanes* x, int count) noexcept
            {
                held = x;
                for (int j = 0; j < count; ++j)
                {
                    split (j);
                    shapePair (j);
                }
                shapeOther (count);
                for (int j = 0; j < count; ++j)
                    mixIn (j);
            }

            int first, second, other;
            bool otherHeld;
            DriveShaper (*otherPair)[2];
            float level, step, wetMix;
            FloatLanes* held = nullptr;
            int heldCount = 0;
            MultibandSplitter::ThreeBands bands3;
            DriveShaper::QuadSettings quadSettings;
            DriveShaper::PairHistory quad, otherHistory;
            // Written before they are read.
            FloatLanes bands[2][3], shaped[2][3];
        };
        MultibandDrive& drive;
        Parts* parts = nullptr;
    };

    bool isEnabled() const noexcept { return enabled; }
    bool isRunning() const noexcept { return activeLevel > 0.0f || isTargetOn(); }
    float getMix() const noexcept { return mix; }
    float getLowCrossover() const noexcept { return lowCross; }
    float getHighCrossover() const noexcept { return highCross; }
    const DriveShaper& getShaper (int band) noexcept
    {
        unpark();
        return shapers[clampBand (band)][0];
    }

private:
    static int clampBand (int band) noexcept { return band < low ? low : (band > high ? high : band); }
    bool isTargetOn() const noexcept { return enabled && mix > 0.0f; }
    void updateAlignment() noexcept;
    // The lanes that hold band `b`'s history while a finished stream's states are kept, or null.
    const DriveShaper::PairHistory* parkedHistory (int b) const noexcept
    {
        if (! parked)
            return nullptr;
        if (b == parked->first || b == parked->second)
            return &parked->quad;
        return b == parked->other && parked->otherHeld ? &parked->otherHistory : nullptr;
    }
    // The states a finished stream left in lanes back where the drive's other work reads them.
    void unpark() noexcept
    {
        if (parked)
        {
            parked->giveBack (*this);
            parked.reset();
        }
    }
    template <int channels> FloatLanes processLanes (FloatLanes x) noexcept;
    static constexpr int kPassLength = 64;
    // processPair over at most kPassLength samples, switched on, with the held pairs of bands
    // `first` and `second` on the same curve: the splits, the shapers and the mix in passes.
    void runPasses (FloatLanes* x, int count, const bool* held, DriveShaper::PairHistory* history, int first, int second) noexcept;
    // The first two bands, of those whose pairs are held, that can share four lanes in the passes.
    bool choosePassBands (const bool* held, int& first, int& second) const noexcept;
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
    // The last stream's states, between streams on the same bands.
    std::optional<PairStream::Parts> parked;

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

inline void MultibandDrive::PairStream::Parts::shapeOther (int count) noexcept
{
    // Two samples at a time in the four lanes.
    using Bands = MultibandSplitter::ThreeBands;
    auto& pair = *otherPair;
    if (otherHeld && count == 2)
    {
        const FloatLanes y = pair[0].processHeldTwice (otherHistory, bands[0][other], bands[1][other]);
        shaped[0][other] = Bands::join (y, FloatLanes {});
        shaped[1][other] = Bands::upper (y);
    }
    else
        for (int j = 0; j < count; ++j)
        {
            const FloatLanes band = bands[j][other];
            shaped[j][other] = otherHeld ? pair[0].processHeld (otherHistory, band)
                                         : FloatLanes { pair[0].process (band[0]), pair[1].process (band[1]), 0.0f, 0.0f };
        }
}

template <int part>
inline void MultibandDrive::PairStream::work() noexcept
{
    auto& r = *parts;
    if (r.heldCount != 2)
        return;
    // Parts 0 to 2 sit in the first core sample's chain, 4 to 6 in the second's (3 and 7 end
    // them, close to the next start).
    if constexpr (part == 0 || part == 2)
        r.split (part / 2);
    else if constexpr (part == 1 || part == 4)
        r.shapePair (part == 1 ? 0 : 1);
    else if constexpr (part == 5)
        r.shapeOther (2);
    else if constexpr (part == 6)
    {
        r.mixIn (0);
        r.mixIn (1);
    }
    else if constexpr (part == 7)
        r.heldCount = 0;
}
} // namespace selvane::dsp
