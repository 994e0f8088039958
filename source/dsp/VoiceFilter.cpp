/*
 * Keeps four filter models ready so that any of them can be heard or crossfaded at once. Cutoff
 * and resonance go to every model. The phase model's coefficients are only marked stale and are
 * recomputed when it is next processed. A model change fades over fadeLength samples. A request
 * made during a fade is queued, and processFading starts it once the count reaches zero.
 */
#include "dsp/VoiceFilter.h"

namespace selvane::dsp
{
void VoiceFilter::prepare (double rate) noexcept
{
    // A rate of zero or below falls back to 44100, so the sections never see a non-positive rate.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    ladderSection.prepare (sampleRate);
    diodeSection.prepare (sampleRate);
    stateSection.prepare (sampleRate);
    phaseSection.prepare (sampleRate);

    const float g = prewarp (cutoff, sampleRate);
    ladderSection.setGain (g);
    diodeSection.setGain (g);
    stateSection.setGain (g);
    phaseSection.setFrequency (cutoff);
    // Here the coefficients are computed at once and the stale flag is cleared.
    updatePhaseCoefficients();

    const float r = std::clamp (resonance, 0.0f, 1.0f);
    ladderSection.setResonance (r);
    diodeSection.setResonance (r);
    stateSection.setResonance (r);
    phaseSection.setResonance (r);

    // At 88200 Hz, 88200 × 0.005 + 0.5 rounds to 441 samples.
    const int length = static_cast<int> (sampleRate * kFadeSeconds + 0.5);
    // The minimum of 1 keeps fadeWeight from dividing by zero.
    fadeLength = length < 2 ? 1 : length;
    fadeRemaining = 0;
    pendingChange = false;
}

void VoiceFilter::reset() noexcept
{
    for (int m = 0; m < kNumModels; ++m)
        resetModel (m);
}

void VoiceFilter::resetModel (int model) noexcept
{
    switch (model)
    {
        case ladder: ladderSection.reset(); break;
        case diode: diodeSection.reset(); break;
        case state: stateSection.reset(); break;
        case phase: phaseSection.reset(); break;
        default: break;
    }
}

float VoiceFilter::applyCutoff (float cutoffHz) noexcept
{
    // A non-finite cutoff leaves every model as it was and returns the held value.
    if (! std::isfinite (cutoffHz))
        return cutoff;
    cutoff = cutoffHz;
    // The three cascades share one rate, so one tangent serves them all.
    const float g = prewarp (cutoff, sampleRate);
    ladderSection.setGain (g);
    diodeSection.setGain (g);
    stateSection.setGain (g);
    phaseSection.setFrequency (cutoff);
    // The tangents wait until the phase model is heard.
    phaseCoefficientsStale = true;
    return cutoff;
}

float VoiceFilter::applyResonance (float r) noexcept
{
    resonance = r;
    ladderSection.setResonance (r);
    diodeSection.setResonance (r);
    stateSection.setResonance (r);
    phaseSection.setResonance (r);
    return resonance;
}

void VoiceFilter::updatePhaseCoefficients() noexcept
{
    phaseSection.updateCoefficients();
    phaseCoefficientsStale = false;
}

void VoiceFilter::requestModel (int model) noexcept
{
    if (model == currentModel)
    {
        pendingChange = false;
        return;
    }
    if (fadeRemaining < 1)
    {
        startFade (model);
        return;
    }
    // A newer request replaces any queued one, so only the last is kept.
    pendingModel = model;
    pendingChange = true;
}

void VoiceFilter::setModelNow (int model) noexcept
{
    currentModel = previousModel = model;
    fadeRemaining = 0;
    pendingChange = false;
}

void VoiceFilter::startFade (int model) noexcept
{
    previousModel = currentModel;
    currentModel = model;
    fadeRemaining = fadeLength;
    // The incoming model starts from rest, not from whatever it held when it was last heard.
    resetModel (model);
}

float VoiceFilter::processFading (float x) noexcept
{
    const float result = mixFading<float> (
        fadeRemaining, fadeLength, [&] { return processModel (previousModel, x); }, [&] { return processModel (currentModel, x); });
    // mixFading has already counted down, so the queued fade begins on the next sample.
    if (fadeRemaining == 0 && pendingChange)
    {
        pendingChange = false;
        startFade (pendingModel);
    }
    return result;
}
} // namespace selvane::dsp
