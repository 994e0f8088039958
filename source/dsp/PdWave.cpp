#include "dsp/PdWave.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace selvane::dsp
{
const float* pdWaveRmsGains() noexcept
{
    static const std::array<float, kNumPdWaves> gains = [] {
        constexpr int kPoints = 4096;
        const auto rmsOf = [] (auto&& valueAt) {
            double sum = 0.0;
            for (int k = 0; k < kPoints; ++k)
            {
                const double v = valueAt (static_cast<float> (k) / static_cast<float> (kPoints));
                sum += v * v;
            }
            return std::sqrt (static_cast<float> (sum) / static_cast<float> (kPoints));
        };

        // The full-DCW saw written out directly: w = 0.01.
        const float reference = rmsOf ([] (float x) {
            return std::cos (6.2831855f * (x + std::min ((1.0f - x) * 0.4949495f, x * 49.000004f)));
        });

        std::array<float, kNumPdWaves> table {};
        for (int j = 0; j < kNumPdWaves; ++j)
        {
            const float rms = rmsOf ([j] (float x) { return pdWave (j, x, 1.0f, kPdResonanceRatio); });
            table[static_cast<size_t> (j)] = rms > 1.0e-6f ? reference / rms : 1.0f;
        }
        return table;
    }();
    return gains.data();
}
} // namespace selvane::dsp
