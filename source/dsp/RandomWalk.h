// A smoothed random walk: a new random target every hold period, followed by a one-pole glide.
#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
class RandomWalk
{
public:
    // holdSeconds between targets, glideSeconds the one-pole time constant; seeds the generator.
    void prepare (double sampleRate, double holdSeconds, double glideSeconds, juce::int64 newSeed) noexcept
    {
        seed = newSeed;
        holdLength = std::max (1, static_cast<int> (sampleRate * holdSeconds + 0.5));
        coefficient = sampleRate > 0.0 ? static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * glideSeconds))) : 1.0f;
        decaySteps = 0;
        reset();
    }

    // Back to 0 with the generator at its seed, so every run draws the same walk.
    void reset() noexcept
    {
        generator.setSeed (seed);
        value = target = 0.0f;
        holdCounter = 0;
    }

    float next() noexcept
    {
        if (holdCounter < 1)
        {
            target = 2.0f * generator.nextFloat() - 1.0f;
            holdCounter = holdLength;
        }
        --holdCounter;
        value += (target - value) * coefficient;
        return value;
    }

    // n steps on at once (the same draws as n calls of next), returning the last value.
    float skip (int n) noexcept
    {
        while (n > 0)
        {
            if (holdCounter < 1)
            {
                target = 2.0f * generator.nextFloat() - 1.0f;
                holdCounter = holdLength;
            }
            const int steps = std::min (n, holdCounter);
            if (steps != decaySteps)
            {
                decaySteps = steps;
                decay = std::pow (1.0f - coefficient, static_cast<float> (steps));
            }
            value = target + (value - target) * decay;
            holdCounter -= steps;
            n -= steps;
        }
        return value;
    }

    float getValue() const noexcept { return value; }

private:
    juce::Random generator;
    juce::int64 seed = 0;
    float value = 0.0f, target = 0.0f, coefficient = 1.0f;
    int holdCounter = 0, holdLength = 1;
    int decaySteps = 0;
    float decay = 1.0f; // (1 - coefficient)^decaySteps
};
} // namespace selvane::dsp
