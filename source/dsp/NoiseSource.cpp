#include "dsp/NoiseSource.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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
    std::fill (std::begin (pinkState), std::end (pinkState), 0.0f);
    brownState = 0.0f;
}

float NoiseSource::next() noexcept
{
    state = step (state);
    const float w = static_cast<float> (static_cast<std::int32_t> (state)) * 4.656613e-10f;

    switch (colour)
    {
        case white:
            return w;

        case pink:
        {
            // Seven one-pole terms (Kellet's refined method); b6 enters one step late.
            float* b = pinkState;
            b[0] = 0.99886f * b[0] + 0.0555179f * w;
            b[1] = 0.99332f * b[1] + 0.0750759f * w;
            b[2] = 0.969f * b[2] + 0.153852f * w;
            b[3] = 0.8665f * b[3] + 0.3104856f * w;
            b[4] = 0.55f * b[4] + 0.5329522f * w;
            b[5] = -0.7616f * b[5] - 0.016898f * w;
            const float out = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w) * 0.11f;
            b[6] = 0.115926f * w;
            return out;
        }

        case brown:
        {
            const float y = (w - brownState) * brownCoefficient + 0.02f * w + brownState;
            brownState = std::clamp (y, -1.0f, 1.0f);
            return brownState;
        }

        default:
            return 0.0f;
    }
}
} // namespace selvane::dsp
