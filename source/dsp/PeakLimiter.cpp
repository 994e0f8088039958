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

void PeakLimiter::process (float& left, float& right) noexcept
{
    if (! enabled)
    {
        // Recover while off, so that switching on again does not start from an old reduction.
        gain += (1.0f - gain) * releaseCoefficient;
        return;
    }
    if (! std::isfinite (left))
        left = 0.0f;
    if (! std::isfinite (right))
        right = 0.0f;
    const float peak = std::max (std::abs (left), std::abs (right));
    const float target = peak > ceiling ? ceiling / peak : 1.0f;
    if (target >= gain)
        gain += (target - gain) * releaseCoefficient;
    else
        gain = target;
    left = std::clamp (gain * left, -ceiling, ceiling);
    right = std::clamp (gain * right, -ceiling, ceiling);
}
} // namespace selvane::dsp
