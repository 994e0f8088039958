/*
 * Computes, once, the gains that bring each wave's RMS at full DCW to the full-DCW saw's. It also
 * builds a resonant wave's edge constants from its shape and adds their band-limiting residuals
 * near phase 0 and near the pulse width. The shape-only pdEdgeResidualNear builds just the edges
 * it will use, then hands over to the overload that takes them.
 */
#include "dsp/PdWave.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace selvane::dsp
{
const float* pdWaveRmsGains() noexcept
{
    // A static local: built on the first call, and the language makes that build happen once even
    // across threads.
    static const std::array<float, kNumPdWaves> gains = [] {
        constexpr int kPoints = 4096;
        const auto rmsOf = [] (auto&& valueAt) {
            double sum = 0.0;
            for (int k = 0; k < kPoints; ++k)
            {
                const double v = valueAt (static_cast<float> (k) / static_cast<float> (kPoints));
                sum += v * v;
            }
            // Root of the mean square over 4096 evenly spaced phases, 0 up to 4095/4096.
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
            // A wave with next to no RMS keeps gain 1 rather than being divided by it.
            table[static_cast<size_t> (j)] = rms > 1.0e-6f ? reference / rms : 1.0f;
        }
        return table;
    }();
    return gains.data();
}
PdEdges PdEdges::of (const PdWaveShape& s, bool start, bool half) noexcept
{
    using fastmath::tableCos2Pi;
    using fastmath::tableSin2Pi;
    // Every edge constant is scaled by the share left to the plain wave.
    const float plain = 1.0f - s.toward;
    PdEdges e {};
    if (start)
        e.start = pdResonantStart (s.wave, s.a, tableCos2Pi (s.a), tableSin2Pi (s.a), plain);
    if (half)
    {
        // The middle's cosine and sine are of pi a, so the table takes half of a.
        const float middle = 0.5f * s.a;
        e.half = pdResonantHalf (s.wave, s.a, tableCos2Pi (middle), tableSin2Pi (middle), plain);
    }
    return e;
}

float pdEdgeResidualNear (const PdEdges& edges, const PdWaveShape& s, float p, float dt, float pw, float below, float above, bool nearStart,
                          bool nearHalf) noexcept
{
    const float dt2 = dt * dt;
    float r = 0.0f;
    if (nearStart)
    {
        const auto& e = edges.start;
        float step, ramp, bend;
        // Past the middle the phase counts as before the wrap. For example, p = 0.99 and dt = 0.01
        // give tau = -1, one sample before the edge.
        pdEdgeResiduals ((p < 0.5f ? p : p - 1.0f) / dt, step, ramp, bend);
        // Just after the start the phase lies under the width, so the after side takes the warp's
        // slope `below`. Just before it the phase lies above the width and takes `above`, squared
        // for the second derivatives.
        r += e.jump * step + (e.slopeAfter * below - e.slopeBefore * above) * dt * ramp
             + (e.bendAfter * below * below - e.bendBefore * above * above) * dt2 * bend;
    }
    // Ressaw's slope and bend are the same either side of its middle: unwarped, nothing to add there.
    if (nearHalf && (s.wave != 5 || below != above))
    {
        const auto& e = edges.half;
        float step, ramp, bend;
        pdEdgeResiduals ((p - pw) / dt, step, ramp, bend);
        r += (e.slopeAfter * above - e.slopeBefore * below) * dt * ramp
             + (e.bendAfter * above * above - e.bendBefore * below * below) * dt2 * bend;
    }
    return r;
}

float pdEdgeResidualNear (const PdWaveShape& s, float p, float dt, float pw, float below, float above, bool nearStart, bool nearHalf) noexcept
{
    // The half edge is built only under the same test the residual uses to read it.
    return pdEdgeResidualNear (PdEdges::of (s, nearStart, nearHalf && (s.wave != 5 || below != above)), s, p, dt, pw, below, above, nearStart,
                               nearHalf);
}
} // namespace selvane::dsp
