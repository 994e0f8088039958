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

void VoiceChannel::finishPositionFade() noexcept
{
    const auto resting = static_cast<size_t> (active);
    active ^= 1;
    shapers[resting].reset();
    filters[resting].reset();
}

} // namespace selvane::dsp
