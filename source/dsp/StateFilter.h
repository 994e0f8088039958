// Four-pole low-pass that feeds back its last stage's state: a gentler, rounder resonance.
#pragma once

#include "dsp/FilterMath.h"

namespace selvane::dsp
{
struct StateFilter
{
    static constexpr float kResonanceToFeedback = 0.95f;
    static constexpr float kOutputGain = 0.85f;

    void prepare (double rate) noexcept { sampleRate = rate; reset(); }
    void reset() noexcept { stages.reset(); }
    void setCutoff (float hz) noexcept { setGain (prewarp (hz, sampleRate)); }
    void setGain (float prewarped) noexcept { stages.setGain (prewarped); }
    void setResonance (float r) noexcept { k = kResonanceToFeedback * r; }

    float process (float x) noexcept { return k != 0.0f ? processAt<true> (x) : processAt<false> (x); }

    // process() with the resonance's question answered: `resonant` is k != 0.
    template <bool resonant>
    float processAt (float x) noexcept
    {
        return kOutputGain * stages.process (x - (resonant ? k * fastTanh (stages.s4) : 0.0f));
    }

    double sampleRate = 44100.0;
    float k = 0.0f;
    FourPoleCascade stages;
};
} // namespace selvane::dsp
