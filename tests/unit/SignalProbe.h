// What a listener would measure on a block's output: level at a frequency, steps, finite
// and subnormal samples. Shared by the DSP block tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace selvane::testing
{
constexpr double kTestPi = 3.141592653589793;

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

// Amplitude of the component at hz in the signal, by correlation over a whole number of cycles.
inline double amplitudeAt (const std::vector<float>& signal, size_t start, double hz, double rate)
{
    const size_t available = signal.size() - start;
    const double cycles = std::floor (static_cast<double> (available) * hz / rate);
    const auto n = static_cast<size_t> (cycles > 0.0 ? cycles * rate / hz : static_cast<double> (available));
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = 2.0 * kTestPi * hz * static_cast<double> (i) / rate;
        re += signal[start + i] * std::cos (phase);
        im += signal[start + i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (n);
}

// Gain in dB of a per-sample process at hz, for a sine of the given amplitude, after it settles.
inline double gainDbAt (const std::function<float (float)>& process, double hz, double rate,
                        double amplitude = 0.25, double settleSeconds = 0.2, double measureSeconds = 0.5)
{
    const auto settle = static_cast<size_t> (settleSeconds * rate);
    const auto total = settle + static_cast<size_t> (measureSeconds * rate);
    std::vector<float> out (total);
    for (size_t i = 0; i < total; ++i)
        out[i] = process (static_cast<float> (amplitude * std::sin (2.0 * kTestPi * hz * static_cast<double> (i) / rate)));
    return toDb (amplitudeAt (out, settle, hz, rate) / amplitude);
}

inline float largestStep (const std::vector<float>& s, size_t from = 1, size_t to = 0)
{
    float step = 0.0f;
    to = to == 0 ? s.size() : std::min (to, s.size());
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (s[i] - s[i - 1]));
    return step;
}

inline float peakOf (const std::vector<float>& s, size_t from = 0, size_t to = 0)
{
    float p = 0.0f;
    to = to == 0 ? s.size() : std::min (to, s.size());
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (s[i]));
    return p;
}

inline double rmsOf (const std::vector<float>& s, size_t from = 0, size_t to = 0)
{
    to = to == 0 ? s.size() : std::min (to, s.size());
    double acc = 0.0;
    for (size_t i = from; i < to; ++i)
        acc += static_cast<double> (s[i]) * s[i];
    return to > from ? std::sqrt (acc / static_cast<double> (to - from)) : 0.0;
}

inline bool allFinite (const std::vector<float>& s)
{
    return std::all_of (s.begin(), s.end(), [] (float x) { return std::isfinite (x); });
}

inline bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }

inline float sine (double hz, double rate, size_t i, double amplitude = 1.0)
{
    return static_cast<float> (amplitude * std::sin (2.0 * kTestPi * hz * static_cast<double> (i) / rate));
}
} // namespace selvane::testing
