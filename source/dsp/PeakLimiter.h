// Peak limiter: instant attack, exponential release, and a hard ceiling.
#pragma once

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
class PeakLimiter
{
public:
    static constexpr float kDefaultCeilingDb = -0.3f;
    static constexpr float kDefaultReleaseMs = 80.0f;

    void prepare (double rate) noexcept;
    void reset() noexcept { gain = 1.0f; }

    void setEnabled (bool on) noexcept { enabled = on; }
    void setCeilingDb (float db) noexcept;   // -12..0; non-finite counts as -0.3
    void setReleaseMs (float ms) noexcept;   // 10..500; non-finite counts as 80

    // Here, so that the effects chain's output loop takes it inline.
    void process (float& left, float& right) noexcept;

    float getCeiling() const noexcept { return ceiling; }
    float getGain() const noexcept { return gain; }
    bool isEnabled() const noexcept { return enabled; }

private:
    void updateRelease() noexcept;

    double sampleRate = 44100.0;
    bool enabled = true;
    float ceilingDb = kDefaultCeilingDb;
    float ceiling = 0.9660509f;
    float releaseMs = kDefaultReleaseMs;
    float releaseCoefficient = 0.00028341f;
    float gain = 1.0f;
};

inline void PeakLimiter::process (float& left, float& right) noexcept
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
