#include "dsp/HalfBandDecimator.h"

#include <juce_dsp/juce_dsp.h>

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
}

void HalfBandDecimator::reset() noexcept
{
    for (auto& s : states)
        s.fill (0.0f);
    delayed.fill (0.0f);
}

void HalfBandDecimator::process (int channel, const float* core, float* host, int n) noexcept
{
    auto& state = states[static_cast<size_t> (channel)];
    float delay = delayed[static_cast<size_t> (channel)];
    for (int i = 0; i < n; ++i)
    {
        float input = core[2 * i];
        for (int k = 0; k < directStages; ++k)
        {
            const float alpha = coefficients[static_cast<size_t> (k)];
            const float output = alpha * input + state[static_cast<size_t> (k)];
            state[static_cast<size_t> (k)] = input - alpha * output;
            input = output;
        }
        const float direct = input;

        input = core[2 * i + 1];
        for (int k = directStages; k < numStages; ++k)
        {
            const float alpha = coefficients[static_cast<size_t> (k)];
            const float output = alpha * input + state[static_cast<size_t> (k)];
            state[static_cast<size_t> (k)] = input - alpha * output;
            input = output;
        }
        host[i] = (delay + direct) * 0.5f;
        delay = input;
    }
    delayed[static_cast<size_t> (channel)] = delay;
    // States this small are flushed after each block, so a decaying tail ends in true zeros.
    for (int k = 0; k < numStages; ++k)
        juce::dsp::util::snapToZero (state[static_cast<size_t> (k)]);
}
} // namespace selvane::dsp
