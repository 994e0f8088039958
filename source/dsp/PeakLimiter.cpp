#include "dsp/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
void PeakLimiter::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    updateRelease();
    gain = 1.0f;
}

void PeakLimiter::setCeilingDb (float db) noexcept
{
    const float d = std::clamp (std::isfinite (db) ? db : kDefaultCeilingDb, -12.0f, 0.0f);
    if (d == ceilingDb)
        return;
    ceilingDb = d;
    ceiling = std::pow (10.0f, d / 20.0f);
}

void PeakLimiter::setReleaseMs (float ms) noexcept
{
    const float r = std::clamp (std::isfinite (ms) ? ms : kDefaultReleaseMs, 10.0f, 500.0f);
    if (r == releaseMs)
        return;
    releaseMs = r;
    updateRelease();
}

void PeakLimiter::updateRelease() noexcept
{
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / std::max (sampleRate * releaseMs * 0.001, 1.0)));
}

} // namespace selvane::dsp
