/*
 * Sets up, clears and runs one channel's DC blocker, sub oscillator and its two drive-and-filter
 * sets. prepare() gives each part the core rate and then resets the channel. reset() also clears
 * the sub, while resetSignal() leaves the sub's phase alone. processApart() runs two channels one
 * after the other, with lane 0 going to `a` and lane 1 to `b`.
 */
#include "dsp/VoiceChannel.h"

#include "dsp/FastMath.h"
#include "dsp/PdWave.h"
#include "dsp/SampleGuards.h"

namespace selvane::dsp
{
void VoiceChannel::prepare (double coreRate) noexcept
{
    sub.prepare (coreRate);
    sub.setWaveFunction (&pdWave);
    dcBlocker.prepare (coreRate, kDcBlockHz);
    for (auto& s : shapers)
        s.prepare (coreRate);
    for (auto& f : filters)
        f.prepare (coreRate);
    reset();
}

void VoiceChannel::reset() noexcept
{
    sub.reset();
    resetSignal();
}

void VoiceChannel::resetSignal() noexcept
{
    dcBlocker.reset();
    for (auto& s : shapers)
        s.reset();
    for (auto& f : filters)
        f.reset();
    filtersResting = false;
    feedbackSignal = feedbackLow = 0.0f;
}

SELVANE_FLATTEN void VoiceChannel::processApart (VoiceChannel& a, VoiceChannel& b, const FloatLanes* in, const FloatLanes* subOut,
                                                 FloatLanes* out, FloatLanes* dry, const ChannelControls* controls,
                                                 const CoreShares* shares, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        // There are two core samples per host sample, so k = 0 and 1 both read controls[0], and k
        // = 2 reads controls[1].
        const auto& c = controls[k / 2];
        const auto& s = shares[k];
        float dryA, dryB;
        const float yA = a.process (in[k][0], subOut[k][0], c, s, dryA);
        const float yB = b.process (in[k][1], subOut[k][1], c, s, dryB);
        out[k] = floatLanes (yA, yB);
        dry[k] = floatLanes (dryA, dryB);
    }
}

void VoiceChannel::finishPositionFade() noexcept
{
    // The set that was active becomes set B, which now rests. Its shaper and filter are cleared so
    // that the next crossfade into it starts from rest.
    const auto resting = static_cast<size_t> (active);
    active ^= 1;
    shapers[resting].reset();
    filters[resting].reset();
}

} // namespace selvane::dsp
