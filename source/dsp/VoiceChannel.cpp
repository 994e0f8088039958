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
    // A new block rather than the old one prepared: one that kept its switch and settings from
    // before would start settled where a new voice fades in, and play a hair differently.
    multiband = MultibandDrive {};
    multiband.prepare (coreRate);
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
    multiband.reset();
    filtersResting = false;
    feedbackSignal = feedbackLow = 0.0f;
}

void VoiceChannel::finishPositionFade() noexcept
{
    const auto resting = static_cast<size_t> (active);
    active ^= 1;
    shapers[resting].reset();
    filters[resting].reset();
}

float VoiceChannel::drive (DriveShaper& shaper, float x, const ChannelControls& c) noexcept
{
    if (c.driveMix <= 0.0f)
        return x;
    return (shaper.process (x) * c.postDriveGain - x) * c.driveMix + x;
}

float VoiceChannel::filterStage (VoiceFilter& f, float x, const ChannelControls& c) noexcept
{
    if (c.filterEnable <= 0.0f)
        return x;
    return (f.process (x) - x) * c.filterEnable + x;
}

float VoiceChannel::runChain (int set, int order, float x, const ChannelControls& c) noexcept
{
    auto& s = shaper (set);
    auto& f = filter (set);
    if (order == driveThenFilter)
        return filterStage (f, drive (s, x, c), c);
    return drive (s, filterStage (f, x, c), c);
}

float VoiceChannel::process (float oscillators, const ChannelControls& c, const CoreShares& s) noexcept
{
    const float subOut = c.subGain != 0.0f ? c.subGain * sub.process() : 0.0f;
    const float blocked = dcBlocker.process (oscillators);

    // A switched-off filter is cleared once, so switching it on again starts from rest
    // instead of from whatever it held.
    if (c.filterEnable <= 0.0f)
    {
        if (! filtersResting)
        {
            for (auto& f : filters)
                f.reset();
            filtersResting = true;
        }
    }
    else
        filtersResting = false;

    const float fed = c.feedbackAmount * feedbackSignal;
    const float x = fed * (1.0f - s.post) + s.send * subOut + blocked;

    float y = runChain (0, s.fadeIn < 1.0f ? s.previousOrder : s.order, x, c);
    if (s.fadeIn < 1.0f)
        y += (runChain (1, s.order, x, c) - y) * s.fadeIn;

    y += fed * s.post;
    feedbackLow = flushTiny (feedbackLow + (y - feedbackLow) * c.feedbackCoefficient);
    feedbackSignal = c.feedbackAmount > 0.0f ? kFeedbackLimit * fastTanh (feedbackLow * (1.0f / kFeedbackLimit)) : 0.0f;

    if (multiband.isRunning())
        y = multiband.process (y);

    return y + subOut * s.dry;
}
} // namespace selvane::dsp
