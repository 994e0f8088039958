// What the host suites measure in a render: whether every sample is a number, and its level.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace selvane::testing
{
inline bool allFinite (const std::vector<float>& samples)
{
    for (float s : samples)
        if (! std::isfinite (s))
            return false;
    return true;
}

inline double rms (const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, samples.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double (samples[i]) * samples[i];
    return std::sqrt (sum / double (to - from));
}
} // namespace selvane::testing
