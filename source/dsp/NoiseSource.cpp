#include "dsp/NoiseSource.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
void NoiseSource::prepare (double hostRate, std::uint32_t seed) noexcept
{
    sampleRate = hostRate;
    const double leak = 2.0 * 3.141592653589793 * kBrownLeakHz / std::max (hostRate, 1.0);
    brownCoefficient = static_cast<float> (std::clamp (leak, 0.0, 1.0));
    reseed (seed);
    reset();
}

void NoiseSource::reset() noexcept
{
    pink03 = pink45 = FloatLanes {};
    pink6 = 0.0f;
    brownState = 0.0f;
}

} // namespace selvane::dsp
