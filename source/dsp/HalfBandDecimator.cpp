#include "dsp/HalfBandDecimator.h"

#include <juce_dsp/juce_dsp.h>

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
    for (int k = 0; k < numStages; ++k)
    {
        const float alpha = coefficients[static_cast<size_t> (k)];
        stateGains[static_cast<size_t> (k)] = 1.0f - alpha * alpha;
    }
    directStages = numStages - numStages / 2;
    for (int k = 0; k < directStages; ++k)
    {
        const auto lanes = [this, k] (const std::array<float, kMaxStages>& of, float passing) {
            const float direct = of[static_cast<size_t> (k)];
            const float delayedPath = directStages + k < numStages ? of[static_cast<size_t> (directStages + k)] : passing;
            return FloatLanes { direct, direct, delayedPath, delayedPath };
        };
        laneCoefficients[static_cast<size_t> (k)] = lanes (coefficients, 0.0f);
        laneStateGains[static_cast<size_t> (k)] = lanes (stateGains, 1.0f);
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
            const float state = lanes[directLane];
            lanes[directLane] = stateGains[static_cast<size_t> (k)] * input - alpha * state;
            input = alpha * input + state;
        }
        const float direct = input;

        input = core[2 * i + 1];
        for (int k = directStages; k < numStages; ++k)
        {
            const float alpha = coefficients[static_cast<size_t> (k)];
            // One lane read and written by value: clang binds no reference to a vector element.
            auto& lanes = states[static_cast<size_t> (k - directStages)];
            const float state = lanes[delayedLane];
            lanes[delayedLane] = stateGains[static_cast<size_t> (k)] * input - alpha * state;
            input = alpha * input + state;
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

// One section in every lane: gives alpha x + s and steps s to gain x - alpha s (gain = 1 - alpha^2).
inline FloatLanes section (FloatLanes alpha, FloatLanes gain, FloatLanes& s, FloatLanes x) noexcept
{
    const FloatLanes output = alpha * x + s;
    s = gain * x - alpha * s;
    return output;
}

// processPair's loop for a filter of `Shared` sections in both paths (and the direct path's one
// more when `Odd`): the states in registers, each pair of core samples read as two loads.
template <size_t Shared, bool Odd>
void decimatePair (const FloatLanes* coefficients, const FloatLanes* gains, FloatLanes* states, float* delayed, const float* coreLeft,
                   const float* coreRight, float* hostLeft, float* hostRight, int n) noexcept
{
    constexpr size_t sections = Shared + (Odd ? 1 : 0);
    std::array<FloatLanes, sections> alpha, gain, s;
    for (size_t k = 0; k < sections; ++k)
    {
        alpha[k] = coefficients[k];
        gain[k] = gains[k];
        s[k] = states[k];
    }
    FloatLanes delay { delayed[0], delayed[1], 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        // Lanes: left and right of the first core sample, then of the second.
        FloatLanes input = corePair (coreLeft + 2 * i, coreRight + 2 * i);
        for (size_t k = 0; k < Shared; ++k)
            input = section (alpha[k], gain[k], s[k], input);
        if constexpr (Odd)
        {
            // The direct path's last section; the delayed lanes keep their value.
            const FloatLanes output = section (alpha[Shared], gain[Shared], s[Shared], input);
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
        decimatePair<3, false> (laneCoefficients.data(), laneStateGains.data(), states.data(), delayed.data(), coreLeft, coreRight,
                                hostLeft, hostRight, n);
        snapStates();
        return;
    }
    auto s = states;
    FloatLanes delay { delayed[0], delayed[1], 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        FloatLanes input { coreLeft[2 * i], coreRight[2 * i], coreLeft[2 * i + 1], coreRight[2 * i + 1] };
        for (size_t k = 0; k < static_cast<size_t> (sharedStages); ++k)
            input = section (laneCoefficients[k], laneStateGains[k], s[k], input);
        if (oddSection)
        {
            // The direct path's last section; the delayed lanes keep their value.
            const auto k = static_cast<size_t> (sharedStages);
            const FloatLanes output = section (laneCoefficients[k], laneStateGains[k], s[k], input);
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
    if (numStages != 6 || directStages != 3)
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
    // The pair's loop on the left's samples in both sides' lanes: each section keeps a register of
    // its own, so a sample waits on its sections' states alone (sections staggered in one
    // register's lanes made each state wait on the section before it too).
    decimatePair<3, false> (laneCoefficients.data(), laneStateGains.data(), states.data(), delayed.data(), core, core, hostLeft,
                            hostRight, n);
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
