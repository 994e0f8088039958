#include "dsp/HalfBandDecimator.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace selvane::dsp
{
namespace
{
constexpr float kTransitionWidth = 0.12f * 0.5f; // of the host rate, below its Nyquist
constexpr float kStopbandDb = -75.0f;
} // namespace

HalfBandDecimator::HalfBandDecimator()
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (kTransitionWidth, kStopbandDb);
    // The direct path's sections, then the delayed path's after its first (the pure delay).
    const auto add = [this] (float alpha) {
        jassert (numStages < kMaxStages);
        if (numStages < kMaxStages)
            coefficients[static_cast<size_t> (numStages++)] = alpha;
    };
    for (int i = 0; i < structure.directPath.size(); ++i)
        add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    directStages = numStages - numStages / 2;
    for (int k = 0; k < directStages; ++k)
    {
        const float direct = coefficients[static_cast<size_t> (k)];
        const float delayedPath = directStages + k < numStages ? coefficients[static_cast<size_t> (directStages + k)] : 0.0f;
        laneCoefficients[static_cast<size_t> (k)] = FloatLanes { direct, direct, delayedPath, delayedPath };
    }
}

void HalfBandDecimator::reset() noexcept
{
    states.fill (FloatLanes {});
    delayed.fill (0.0f);
}

void HalfBandDecimator::process (int channel, const float* core, float* host, int n) noexcept
{
    const auto directLane = channel;
    const auto delayedLane = channel + 2;
    float delay = delayed[static_cast<size_t> (channel)];
    for (int i = 0; i < n; ++i)
    {
        float input = core[2 * i];
        for (int k = 0; k < directStages; ++k)
        {
            const float alpha = coefficients[static_cast<size_t> (k)];
            // One lane read and written by value: clang binds no reference to a vector element.
            auto& lanes = states[static_cast<size_t> (k)];
            const float output = alpha * input + lanes[directLane];
            lanes[directLane] = input - alpha * output;
            input = output;
        }
        const float direct = input;

        input = core[2 * i + 1];
        for (int k = directStages; k < numStages; ++k)
        {
            const float alpha = coefficients[static_cast<size_t> (k)];
            // One lane read and written by value: clang binds no reference to a vector element.
            auto& lanes = states[static_cast<size_t> (k - directStages)];
            const float output = alpha * input + lanes[delayedLane];
            lanes[delayedLane] = input - alpha * output;
            input = output;
        }
        host[i] = (delay + direct) * 0.5f;
        delay = input;
    }
    delayed[static_cast<size_t> (channel)] = delay;
    snapStates();
}

namespace
{
// { left[0], right[0], left[1], right[1] }: two 8-byte loads and one interleave.
inline FloatLanes corePair (const float* left, const float* right) noexcept
{
#if defined(__SSE2__)
    const __m128 l = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (left)));
    const __m128 r = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (right)));
    return reinterpret_cast<FloatLanes> (_mm_unpacklo_ps (l, r));
#else
    return FloatLanes { left[0], right[0], left[1], right[1] };
#endif
}

// { p[0], p[1], hi[0], hi[1] }: one 8-byte load and one move.
inline FloatLanes pairBelow (const float* p, FloatLanes hi) noexcept
{
#if defined(__SSE2__)
    const __m128 lo = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
    return reinterpret_cast<FloatLanes> (_mm_movelh_ps (lo, reinterpret_cast<__m128> (hi)));
#else
    return FloatLanes { p[0], p[1], hi[0], hi[1] };
#endif
}

// { x[2], x[3], x[2], x[3] }.
inline FloatLanes upperHalf (FloatLanes x) noexcept
{
#if defined(__SSE2__)
    return reinterpret_cast<FloatLanes> (_mm_movehl_ps (reinterpret_cast<__m128> (x), reinterpret_cast<__m128> (x)));
#else
    return FloatLanes { x[2], x[3], x[2], x[3] };
#endif
}

// processPair's loop for a filter of `Shared` sections in both paths (and the direct path's one
// more when `Odd`): the states in registers, each pair of core samples read as two loads.
template <size_t Shared, bool Odd>
void decimatePair (const FloatLanes* coefficients, FloatLanes* states, float* delayed, const float* coreLeft, const float* coreRight,
                   float* hostLeft, float* hostRight, int n) noexcept
{
    constexpr size_t sections = Shared + (Odd ? 1 : 0);
    std::array<FloatLanes, sections> alpha, s;
    for (size_t k = 0; k < sections; ++k)
    {
        alpha[k] = coefficients[k];
        s[k] = states[k];
    }
    FloatLanes delay { delayed[0], delayed[1], 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        // Lanes: left and right of the first core sample, then of the second.
        FloatLanes input = corePair (coreLeft + 2 * i, coreRight + 2 * i);
        for (size_t k = 0; k < Shared; ++k)
        {
            const FloatLanes output = alpha[k] * input + s[k];
            s[k] = input - alpha[k] * output;
            input = output;
        }
        if constexpr (Odd)
        {
            // The direct path's last section; the delayed lanes keep their value.
            const FloatLanes output = alpha[Shared] * input + s[Shared];
            s[Shared] = input - alpha[Shared] * output;
            input = FloatLanes { output[0], output[1], input[2], input[3] };
        }
        const FloatLanes host = (delay + input) * 0.5f;
        hostLeft[i] = host[0];
        hostRight[i] = host[1];
        delay = FloatLanes { input[2], input[3], 0.0f, 0.0f };
    }
    for (size_t k = 0; k < sections; ++k)
        states[k] = s[k];
    delayed[0] = delay[0];
    delayed[1] = delay[1];
}
} // namespace

void HalfBandDecimator::processPair (const float* coreLeft, const float* coreRight, float* hostLeft, float* hostRight, int n) noexcept
{
    const int sharedStages = numStages - directStages; // both paths have these
    const bool oddSection = directStages > sharedStages;
    // The design this voice uses has three sections in each path; other counts take the loop below.
    if (sharedStages == 3 && ! oddSection)
    {
        decimatePair<3, false> (laneCoefficients.data(), states.data(), delayed.data(), coreLeft, coreRight, hostLeft, hostRight, n);
        snapStates();
        return;
    }
    auto s = states;
    FloatLanes delay { delayed[0], delayed[1], 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        FloatLanes input { coreLeft[2 * i], coreRight[2 * i], coreLeft[2 * i + 1], coreRight[2 * i + 1] };
        for (size_t k = 0; k < static_cast<size_t> (sharedStages); ++k)
        {
            const FloatLanes alpha = laneCoefficients[k];
            const FloatLanes output = alpha * input + s[k];
            s[k] = input - alpha * output;
            input = output;
        }
        if (oddSection)
        {
            // The direct path's last section; the delayed lanes keep their value.
            const auto k = static_cast<size_t> (sharedStages);
            const FloatLanes alpha = laneCoefficients[k];
            const FloatLanes output = alpha * input + s[k];
            s[k] = input - alpha * output;
            input = FloatLanes { output[0], output[1], input[2], input[3] };
        }
        const FloatLanes host = (delay + input) * 0.5f;
        hostLeft[i] = host[0];
        hostRight[i] = host[1];
        delay = FloatLanes { input[2], input[3], 0.0f, 0.0f };
    }
    states = s;
    delayed[0] = delay[0];
    delayed[1] = delay[1];
    snapStates();
}

bool HalfBandDecimator::processTwin (const float* core, float* hostLeft, float* hostRight, int n) noexcept
{
    if (numStages != 6 || directStages != 3 || n < 2)
        return false;
    // The right's lanes (1 and 3) must hold what the left's (0 and 2) hold, bit for bit.
    std::uint32_t differ = 0;
    for (size_t k = 0; k < 3; ++k)
    {
        const auto bits = reinterpret_cast<const IntLanes&> (states[k]);
        differ |= static_cast<std::uint32_t> ((bits[0] ^ bits[1]) | (bits[2] ^ bits[3]));
    }
    if (differ != 0 || std::memcmp (&delayed[0], &delayed[1], sizeof (float)) != 0)
        return false;

    // The left's two paths, their sections side by side: the first two sections of both paths in
    // one register { direct 0, delayed 0, direct 1, delayed 1 }, the first on core pair t and
    // the second on pair t - 1; the third sections in another, on pair t - 2. Each lane does the
    // pair loop's operations in its order.
    const FloatLanes alphaA { laneCoefficients[0][0], laneCoefficients[0][2], laneCoefficients[1][0], laneCoefficients[1][2] };
    const FloatLanes alphaB { laneCoefficients[2][0], laneCoefficients[2][2], 0.0f, 0.0f };
    FloatLanes a { states[0][0], states[0][2], states[1][0], states[1][2] };
    FloatLanes b { states[2][0], states[2][2], 0.0f, 0.0f };
    FloatLanes outA {}, outB {};
    float delay = delayed[0];
    // Step t: pair t into the first sections, what they gave at t - 1 into the next.
    const auto stepA = [&] (int t) {
        const FloatLanes input = pairBelow (core + 2 * t, outA);
        const FloatLanes output = alphaA * input + a;
        const FloatLanes next = input - alphaA * output;
        outA = output;
        return next;
    };
    // (Its lanes 2 and 3 carry no section: their coefficient is 0 and nothing reads them.)
    const auto stepB = [&] {
        const FloatLanes input = upperHalf (outA);
        const FloatLanes output = alphaB * input + b;
        b = input - alphaB * output;
        outB = output;
    };
    const auto emit = [&] (int i) {
        hostLeft[i] = (delay + outB[0]) * 0.5f;
        delay = outB[1];
    };
    // Pair 0: only the first sections have a sample.
    {
        const FloatLanes next = stepA (0);
        a = FloatLanes { next[0], next[1], a[2], a[3] };
    }
    // Pair 1: the first two sections; the third waits.
    a = stepA (1);
    for (int t = 2; t < n; ++t)
    {
        // The third sections take what the second gave at t - 1 before the first two step on.
        stepB();
        a = stepA (t);
        emit (t - 2);
    }
    // The last two pairs through the sections behind.
    stepB();
    emit (n - 2);
    {
        const FloatLanes input { 0.0f, 0.0f, outA[0], outA[1] };
        const FloatLanes output = alphaA * input + a;
        const FloatLanes next = input - alphaA * output;
        a = FloatLanes { a[0], a[1], next[2], next[3] };
        outA = output;
    }
    stepB();
    emit (n - 1);

    states[0] = FloatLanes { a[0], a[0], a[1], a[1] };
    states[1] = FloatLanes { a[2], a[2], a[3], a[3] };
    states[2] = FloatLanes { b[0], b[0], b[1], b[1] };
    delayed[0] = delayed[1] = delay;
    std::copy_n (hostLeft, n, hostRight);
    snapStates();
    return true;
}

void HalfBandDecimator::snapStates() noexcept
{
    // Only the direct path's sections hold states (the delayed path's share their lanes); the rest
    // stay 0 from reset. Each lane as juce::dsp::util::snapToZero takes it: within 1e-8 of 0, or
    // NaN, becomes 0.
    const FloatLanes above = floatLanes (1.0e-8f), below = floatLanes (-1.0e-8f);
    for (size_t k = 0; k < static_cast<size_t> (directStages); ++k)
    {
        const FloatLanes v = states[k];
        const IntLanes keep = (v < below) | (v > above);
        states[k] = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (v) & keep);
    }
}
} // namespace selvane::dsp
