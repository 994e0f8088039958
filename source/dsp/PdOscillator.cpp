#include "dsp/PdOscillator.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{

void PdOscillator::prepare (double rate) noexcept
{
    sampleRate = rate;
    inverseRate = rate > 0.0 ? static_cast<float> (1.0 / rate) : 0.0f;
    dcwEnvelope.setSampleRate (rate);
    fadeLength = static_cast<int> (rate * kRestartFadeSeconds + 0.5);
    if (fadeLength < 2)
        fadeLength = 1;
    reset();
}

void PdOscillator::reset() noexcept
{
    phase = increment = 0.0f;
    wrapped = false;
    wrapFraction = pendingBlep = 0.0f;
    fadeRemaining = 0;
    fadePhase = fadeDcw = fadeIncrement = 0.0f;
    lastDcw = 0.0f;
    dcwEnvelope.reset();
}

void PdOscillator::restart (float newPhase) noexcept
{
    fadePhase = phase;
    fadeDcw = lastDcw;
    fadeIncrement = increment;
    fadeParams = params;
    fadeRemaining = fadeLength;
    phase = fastmath::wrap (newPhase);
}

void PdOscillator::startAt (float newPhase) noexcept
{
    phase = fastmath::wrap (newPhase);
    fadeRemaining = 0;
    pendingBlep = 0.0f;
    wrapped = false;
    wrapFraction = 0.0f;
}

bool PdOscillator::hasSameStateAs (const PdOscillator& o) const noexcept
{
    const auto sameParams = [] (const PdWaveParams& a, const PdWaveParams& b) {
        return a.wave == b.wave && a.gain == b.gain && a.pulseWidth == b.pulseWidth && a.morph == b.morph;
    };
    const bool sameFade = fadeRemaining == o.fadeRemaining
                          && (fadeRemaining == 0
                              || (fadePhase == o.fadePhase && fadeDcw == o.fadeDcw && fadeIncrement == o.fadeIncrement
                                  && sameParams (fadeParams, o.fadeParams)));
    return sameFade && phase == o.phase && increment == o.increment && frequency == o.frequency && dcwDepth == o.dcwDepth
           && sameParams (params, o.params) && dcwEnvelope.hasSameStateAs (o.dcwEnvelope) && syncEnabled == o.syncEnabled
           && wrapped == o.wrapped && wrapFraction == o.wrapFraction && pendingBlep == o.pendingBlep
           && lastDcw == o.lastDcw && sampleRate == o.sampleRate && fadeLength == o.fadeLength;
}

void PdOscillator::copyStateFrom (const PdOscillator& o) noexcept
{
    auto* const ownMaster = master;
    *this = o;
    master = ownMaster;
}

float PdOscillator::evaluateMorphed (float p, float dcw, const PdWaveParams& wp, int bandLimited) const noexcept
{
    const float r = evaluateWave (wp.wave, p, dcw, wp.pulseWidth, wp.gain, bandLimited);
    if (wp.morph <= 0.0f || wp.wave == 8)
        return r;
    const int next = (wp.wave + 1) % kNumPdWaves;
    const float e = evaluateWave (next, p, dcw, wp.pulseWidth, pdWaveRmsGains()[next], bandLimited);
    return r + (e - r) * wp.morph;
}

} // namespace selvane::dsp
