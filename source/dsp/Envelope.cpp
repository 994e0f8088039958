/*
 * Turns the envelope's settings and sample rate into per-sample steps, and moves it between stages
 * on note events. The rates depend on both the parameters and the sample rate, so both setters
 * recompute them. setParameters also re-checks the current stage, so a segment whose time became
 * zero, or whose target was passed, moves on at once.
 */
#include "dsp/Envelope.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
namespace
{
// The per-sample step that covers distance in the given seconds, e.g. 1 over 0.01 s at 48000 Hz is
// 1/480 ≈ 0.00208. A zero time or rate gives -1, which callers read through their "> 0" checks as
// no segment.
float rateFor (float distance, float seconds, double sampleRate) noexcept
{
    return seconds > 0.0f && sampleRate > 0.0 ? static_cast<float> (distance / (seconds * sampleRate)) : -1.0f;
}

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
} // namespace

void Envelope::setSampleRate (double newRate) noexcept
{
    sampleRate = newRate > 0.0 ? newRate : 44100.0;
    // At 44100 Hz, 5 ms is 220.5 samples, so a step of ≈ 0.004535. The max with 1 keeps the step
    // at most 1.
    sustainStep = static_cast<float> (1.0 / std::max (1.0, sampleRate * kSustainRampSeconds));
    recalculateRates();
}

void Envelope::setParameters (const Parameters& p) noexcept
{
    parameters.attack = finiteOr (p.attack, 0.0f);
    parameters.decay = finiteOr (p.decay, 0.0f);
    parameters.sustain = std::clamp (finiteOr (p.sustain, 0.0f), 0.0f, 1.0f);
    parameters.release = finiteOr (p.release, 0.0f);
    recalculateRates();

    switch (stage)
    {
        case Stage::attack:
            if (attackRate <= 0.0f)
                stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
            break;
        case Stage::decay:
            // A sustain raised above the current value ends the decay here; the sustain ramp then
            // rises to the new level.
            if (decayRate <= 0.0f || value <= parameters.sustain)
                stage = Stage::sustain;
            break;
        case Stage::release:
            // Carry on from the current level with the new time; only a zero time ends it.
            if (parameters.release > 0.0f)
                releaseRate = rateFor (value, parameters.release, sampleRate);
            else
                reset();
            break;
        case Stage::idle:
        case Stage::sustain:
            break;
    }
}

void Envelope::recalculateRates() noexcept
{
    attackRate = rateFor (1.0f, parameters.attack, sampleRate);
    decayRate = rateFor (1.0f - parameters.sustain, parameters.decay, sampleRate);
    // A running release keeps the rate taken from its note-off level, so its slope does not
    // change.
    if (stage != Stage::release)
        releaseRate = rateFor (parameters.sustain, parameters.release, sampleRate);
}

void Envelope::noteOn() noexcept
{
    // The attack rises from the current value, not from 0.
    if (attackRate > 0.0f)
        stage = Stage::attack;
    else if (decayRate > 0.0f)
    {
        value = 1.0f;
        stage = Stage::decay;
    }
    else
    {
        value = parameters.sustain;
        stage = Stage::sustain;
    }
}

void Envelope::noteOff() noexcept
{
    if (stage == Stage::idle)
        return;
    if (parameters.release > 0.0f)
    {
        // Measured from the current value, so the fall always lasts the release time, even after
        // an unfinished attack.
        releaseRate = rateFor (value, parameters.release, sampleRate);
        stage = Stage::release;
    }
    else
        reset();
}

void Envelope::approachSustain() noexcept
{
    const float target = parameters.sustain;
    value = value < target ? std::min (value + sustainStep, target) : std::max (value - sustainStep, target);
}
} // namespace selvane::dsp
