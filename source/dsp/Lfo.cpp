/*
 * Steps a phase accumulator by one increment a sample and reads the chosen shape at that phase
 * plus an offset. Sample-and-hold draws a new value from the seeded generator each time the phase
 * wraps. In sync mode, update maps the base rate's place in the rate range to a beat division. It
 * then turns that division into hertz from the tempo, and caches the choice until the base rate,
 * range or sync setting changes.
 */
#include "dsp/Lfo.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
void Lfo::prepare (double rate, juce::int64 newSeed) noexcept
{
    sampleRate = rate;
    // A rate of zero or below gives an increment of 0, so the LFO stands still instead of dividing
    // by zero.
    inverseRate = rate > 0.0 ? static_cast<float> (1.0 / rate) : 0.0f;
    phase = 0.0f;
    heldValue = 0.0f;
    seed = newSeed;
    generator.setSeed (seed);
    // The shape starts over too, so the owner's next setting draws the first held value just
    // as it does in a new LFO: what was played before never changes what follows.
    shape = sine;
    // -1 is never a base rate the cache can match, so the update just below picks the division
    // afresh.
    lastBaseRate = -1.0f;
    update (freeRate, freeRate, phaseOffset * 360.0f);
}

void Lfo::setRateRange (const juce::NormalisableRange<float>& range) noexcept
{
    rateRange = range;
    lastBaseRate = -1.0f;
}

void Lfo::restart() noexcept
{
    phase = 0.0f;
    heldValue = 0.0f;
    if (shape == sampleAndHold)
        drawHeldValue();
}

void Lfo::reset() noexcept
{
    generator.setSeed (seed);
    restart();
}

void Lfo::setShape (int newShape) noexcept
{
    newShape = std::clamp (newShape, 0, 3);
    // The same shape returns early, so sample-and-hold keeps its held value and does not draw a
    // new one.
    if (newShape == shape)
        return;
    shape = newShape;
    if (shape == sampleAndHold)
        drawHeldValue();
}

int Lfo::divisionIndexFor (const juce::NormalisableRange<float>& range, float baseRateHz) noexcept
{
    float position = 0.0f;
    if (range.end > range.start)
        position = std::clamp (range.convertTo0to1 (std::clamp (baseRateHz, range.start, range.end)), 0.0f, 1.0f);
    // Half-way between two divisions rounds away from zero; a hair of slack keeps a knob
    // parked exactly on a half-way position from flickering with float round-off.
    const float scaled = position * static_cast<float> (kNumDivisions - 1);
    // Example: position 0.5 scales to 4.5, and floor(5.00001) gives division 5.
    return std::clamp (static_cast<int> (std::floor (scaled + 0.5f + 1.0e-5f)), 0, kNumDivisions - 1);
}

void Lfo::update (float rateHz, float baseRateHz, float phaseDegrees) noexcept
{
    freeRate = std::clamp (rateHz, kMinRateHz, kMaxRateHz);
    if (synced && baseRateHz != lastBaseRate)
    {
        lastBaseRate = baseRateHz;
        syncedLength = std::clamp (kDivisionBeats[divisionIndexFor (rateRange, baseRateHz)], 1.0f / 32.0f, 16.0f);
    }
    // Example: 120 bpm over a one-beat division gives 2 cycles a second.
    const float hz = synced ? (syncedLength > 0.0f ? tempo / 60.0f / syncedLength : 0.0f) : freeRate;
    increment = hz * inverseRate;
    phaseOffset = phaseDegrees / 360.0f;
}

float Lfo::valueAt (float cycles) const noexcept
{
    const float p = fastmath::wrap (cycles);
    switch (shape)
    {
        case sine: return fastmath::sin2Pi (p);
        case triangle: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case square: return p < 0.5f ? 1.0f : -1.0f;
        case sampleAndHold: return heldValue;
        default: return 0.0f;
    }
}

void Lfo::skip (int n) noexcept
{
    // n of zero or below does nothing.
    if (n <= 1)
    {
        if (n == 1)
            skip();
        return;
    }
    phase += increment * static_cast<float> (n);
    if (phase >= 1.0f)
    {
        const float wraps = fastmath::floor (phase);
        // Example: phase 0.9, increment 0.1 and n 12 sum to 2.1. That is two wraps, two draws in
        // sample-and-hold, and phase 0.1.
        phase -= wraps;
        if (shape == sampleAndHold)
            for (float w = 0.0f; w < wraps; w += 1.0f)
                drawHeldValue();
    }
}

void Lfo::skip() noexcept
{
    phase += increment;
    if (phase >= 1.0f)
    {
        phase -= fastmath::floor (phase);
        if (shape == sampleAndHold)
            drawHeldValue();
    }
}
} // namespace selvane::dsp
