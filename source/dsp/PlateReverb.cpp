#include "dsp/PlateReverb.h"
#include "dsp/CompilerHints.h"

#include "dsp/SampleGuards.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
namespace
{
constexpr int kDiffuserLengths[4] { 142, 107, 379, 277 };
constexpr float kDiffuserCoefficients[4] { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int kLeftTankLengths[4] { 672, 4453, 1800, 3720 };
constexpr int kRightTankLengths[4] { 908, 4217, 2656, 3163 };
constexpr float kTankFirstAllpass = -0.7f;
constexpr float kModulationReference = 8.0f; // samples at the reference rate
constexpr float kOutputTapGain = 0.6f;
// The right tank's modulation runs 2.094 radians (a third of a cycle) ahead.
constexpr float kRightPhaseCos = -0.49965779f, kRightPhaseSin = 0.86622289f;

// Output taps: {tank (0 left, 1 right), stage, reference length, sign}.
struct Tap
{
    int tank, stage, length;
    float sign;
};
constexpr Tap kLeftOutputTaps[7] {
    { 1, AllpassChain::firstDelay, 266, 1.0f },       { 1, AllpassChain::firstDelay, 2974, 1.0f },
    { 1, AllpassChain::modulatedAllpass, 1913, -1.0f }, { 1, AllpassChain::secondDelay, 1996, 1.0f },
    { 0, AllpassChain::firstDelay, 1990, -1.0f },      { 0, AllpassChain::modulatedAllpass, 187, -1.0f },
    { 0, AllpassChain::secondDelay, 1066, -1.0f },
};
constexpr Tap kRightOutputTaps[7] {
    { 0, AllpassChain::firstDelay, 353, 1.0f },       { 0, AllpassChain::firstDelay, 3627, 1.0f },
    { 0, AllpassChain::modulatedAllpass, 1228, -1.0f }, { 0, AllpassChain::secondDelay, 2673, 1.0f },
    { 1, AllpassChain::firstDelay, 2111, -1.0f },      { 1, AllpassChain::modulatedAllpass, 335, -1.0f },
    { 1, AllpassChain::secondDelay, 121, -1.0f },
};

float allpass (AllpassStage& s, float x, float& activity) noexcept
{
    const float f = s.readBack (s.length);
    const float v = flushTiny (x - s.coefficient * f);
    s.write (v);
    activity += std::abs (v);
    return s.coefficient * v + f;
}

// Writes x, then reads the sample `length` back from the advanced position.
float delay (AllpassStage& s, float x, float& activity) noexcept
{
    s.write (x);
    activity += std::abs (x);
    return s.readBack (s.length);
}
} // namespace

//==============================================================================
void AllpassStage::prepare (int delaySamples, int headroom)
{
    length = std::max (1, delaySamples);
    const int size = nextPowerOfTwo (length + headroom);
    buffer.assign (static_cast<size_t> (size), 0.0f);
    mask = size - 1;
    writeIndex = 0;
}

void AllpassStage::clear() noexcept
{
    clearLine (buffer);
    writeIndex = 0;
}

void AllpassChain::clear() noexcept
{
    for (auto& s : stages)
        s.clear();
    dampingState = 0.0f;
}

float AllpassChain::processModulated (float x, float modulation, float& activity) noexcept
{
    auto& s = stages[modulatedAllpass];
    const float pos = static_cast<float> (s.writeIndex) - (static_cast<float> (s.length) + modulation);
    const float floorPos = std::floor (pos);
    const int i = static_cast<int> (floorPos) & s.mask;
    const float older = s.buffer[static_cast<size_t> (i)];
    const float newer = s.buffer[static_cast<size_t> ((i + 1) & s.mask)];
    const float f = older + (newer - older) * (pos - floorPos);
    const float v = flushTiny (x - s.coefficient * f);
    s.write (v);
    activity += std::abs (v);
    return s.coefficient * v + f;
}

float AllpassChain::process (float x, float decay, float dampingCoefficient, float modulation, float& activity) noexcept
{
    float y = allpass (stages[firstAllpass], x, activity);
    const float t = delay (stages[firstDelay], flushTiny (y), activity);
    dampingState = flushTiny (dampingState + (t - dampingState) * dampingCoefficient);
    y = processModulated (dampingState * decay, modulation, activity);
    return delay (stages[secondDelay], flushTiny (y), activity);
}

//==============================================================================
int PlateReverb::scaled (int referenceLength) const noexcept
{
    return std::max (1, static_cast<int> (std::round (scale * static_cast<float> (referenceLength))));
}

void PlateReverb::prepare (double rate)
{
    if (rate > 0.0)
    {
        sampleRate = rate;
        scale = static_cast<float> (rate / kReferenceRate);
    }
    else
    {
        sampleRate = 44100.0;
        scale = static_cast<float> (44100.0 / kReferenceRate);
    }

    const int predelaySize = nextPowerOfTwo (static_cast<int> (std::ceil (4.0 + kMaxPredelaySeconds * sampleRate)));
    predelayLine.assign (static_cast<size_t> (predelaySize), 0.0f);
    predelayMask = predelaySize - 1;
    predelayCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (kPredelayGlideSeconds * sampleRate)));

    for (int i = 0; i < 4; ++i)
    {
        diffusers[i].prepare (scaled (kDiffuserLengths[i]), 4);
        diffusers[i].coefficient = kDiffuserCoefficients[i];
    }

    // The modulated allpasses need room for the swing on top of their length.
    modulationDepth = kModulationReference * scale;
    const int swingRoom = std::max (32, static_cast<int> (std::ceil (modulationDepth)) + 4);
    for (int i = 0; i < 4; ++i)
    {
        const int headroom = i == AllpassChain::modulatedAllpass ? swingRoom : 4;
        leftTank.stages[i].prepare (scaled (kLeftTankLengths[i]), headroom);
        rightTank.stages[i].prepare (scaled (kRightTankLengths[i]), headroom);
    }
    leftTank.stages[AllpassChain::firstAllpass].coefficient = kTankFirstAllpass;
    rightTank.stages[AllpassChain::firstAllpass].coefficient = kTankFirstAllpass;
    applyDecay();

    for (int t = 0; t < 7; ++t)
    {
        tapsLeft[t] = scaled (kLeftOutputTaps[t].length);
        tapsRight[t] = scaled (kRightOutputTaps[t].length);
    }

    const double lfoStep = 6.283185307179586 / sampleRate;
    rotationSin = static_cast<float> (std::sin (lfoStep));
    rotationCos = static_cast<float> (std::cos (lfoStep));

    bandwidthCoefficient = 0.995f * bandwidth + 0.005f;
    dampingCoefficient = 1.0f - 0.95f * damping;
    enableLevel.prepare (sampleRate, kSwitchFadeSeconds);
    enableLevel.snap (enabled ? 1.0f : 0.0f);
    mixLevel.prepare (sampleRate, kSwitchFadeSeconds);
    mixLevel.snap (mix);
    predelayTarget = -1.0f;
    setPredelaySeconds (predelaySeconds);

    // Once this many samples wrote nothing but zeros, every line holds silence.
    silentThreshold = predelaySize;
    for (const auto& d : diffusers)
        silentThreshold = std::max (silentThreshold, d.mask + 1);
    for (const auto* tank : { &leftTank, &rightTank })
        for (const auto& s : tank->stages)
            silentThreshold = std::max (silentThreshold, s.mask + 1);

    clear();
}

void PlateReverb::clear() noexcept
{
    clearLine (predelayLine);
    predelayWrite = 0;
    predelayCurrent = predelayTarget;
    for (auto& d : diffusers)
        d.clear();
    leftTank.clear();
    rightTank.clear();
    bandwidthState = 0.0f;
    lfoSin = 0.0f;
    lfoCos = 1.0f;
    crossToLeft = crossToRight = 0.0f;
    // Every line was just emptied: an idle reverb costs nothing from here on.
    silentSamples = silentThreshold;
}

void PlateReverb::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
    enableLevel.setTarget (shouldBeOn ? 1.0f : 0.0f);
}

void PlateReverb::setPredelaySeconds (float seconds) noexcept
{
    if (! std::isfinite (seconds))
        return;
    predelaySeconds = seconds;
    const double longest = std::min (kMaxPredelaySeconds, (static_cast<double> (predelayLine.size()) - 2.0) / sampleRate);
    const double s = std::clamp (static_cast<double> (seconds), 0.0, std::max (0.0, longest));
    const auto samples = static_cast<float> (std::floor (sampleRate * s));
    if (std::abs (samples - predelayTarget) >= 1.0e-6f)
        predelayTarget = samples;
}

void PlateReverb::setBandwidth (float amount) noexcept
{
    const float b = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.7f;
    if (std::abs (b - bandwidth) < 1.0e-6f)
        return;
    bandwidth = b;
    bandwidthCoefficient = 0.995f * bandwidth + 0.005f;
}

void PlateReverb::setDecay (float amount) noexcept
{
    const float d = std::isfinite (amount) ? std::clamp (amount, 0.0f, kMaxDecay) : 0.6f;
    if (std::abs (d - decay) < 1.0e-6f)
        return;
    decay = d;
    applyDecay();
}

void PlateReverb::applyDecay() noexcept
{
    const float c = std::clamp (0.5f * decay + 0.25f, 0.25f, 0.5f);
    leftTank.stages[AllpassChain::modulatedAllpass].coefficient = c;
    rightTank.stages[AllpassChain::modulatedAllpass].coefficient = c;
    leftTank.stages[AllpassChain::firstAllpass].coefficient = kTankFirstAllpass;
    rightTank.stages[AllpassChain::firstAllpass].coefficient = kTankFirstAllpass;
}

void PlateReverb::setDamping (float amount) noexcept
{
    const float d = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.4f;
    if (std::abs (d - damping) < 1.0e-6f)
        return;
    damping = d;
    dampingCoefficient = 1.0f - 0.95f * damping;
}

void PlateReverb::setMix (float amount) noexcept
{
    if (! std::isfinite (amount))
        return;
    mix = std::clamp (amount, 0.0f, 1.0f);
    mixLevel.setTarget (mix);
}

StateCensus PlateReverb::census() const noexcept
{
    StateCensus c;
    c.addAll (predelayLine);
    for (const auto& d : diffusers)
        c.addAll (d.buffer);
    for (const auto* tank : { &leftTank, &rightTank })
    {
        for (const auto& s : tank->stages)
            c.addAll (s.buffer);
        c.add (tank->dampingState);
    }
    for (float v : { bandwidthState, crossToLeft, crossToRight })
        c.add (v);
    return c;
}

SELVANE_FLATTEN void PlateReverb::process (float& left, float& right) noexcept
{
    if (predelayLine.empty())
        return;

    const float level = enableLevel.next();
    const float wetShare = mixLevel.next() * level;
    const float in = (left + right) * 0.5f * level;
    if (in == 0.0f && silentSamples >= silentThreshold)
        return; // every line holds silence and nothing comes in: the output is the input

    float activity = std::abs (in);

    // Predelay, read after the write so that a predelay of 0 passes straight through.
    predelayLine[static_cast<size_t> (predelayWrite)] = in;
    predelayCurrent += (predelayTarget - predelayCurrent) * predelayCoefficient;
    const float pos = static_cast<float> (predelayWrite) - predelayCurrent;
    const float floorPos = std::floor (pos);
    const int i = static_cast<int> (floorPos) & predelayMask;
    const float older = predelayLine[static_cast<size_t> (i)];
    const float newer = predelayLine[static_cast<size_t> ((i + 1) & predelayMask)];
    const float predelayed = older + (newer - older) * (pos - floorPos);
    predelayWrite = (predelayWrite + 1) & predelayMask;

    bandwidthState = flushTiny (bandwidthState + (predelayed - bandwidthState) * bandwidthCoefficient);
    float x = bandwidthState;
    for (auto& d : diffusers)
        x = allpass (d, x, activity);

    // 1 Hz modulation: rotate the phasor one step and pull it back onto the unit circle.
    const float s = lfoSin * rotationCos + lfoCos * rotationSin;
    const float c = lfoCos * rotationCos - lfoSin * rotationSin;
    const float norm = 1.5f - 0.5f * (s * s + c * c);
    lfoSin = s * norm;
    lfoCos = c * norm;
    const float modLeft = lfoSin * modulationDepth;
    const float modRight = (lfoSin * kRightPhaseCos + lfoCos * kRightPhaseSin) * modulationDepth;

    const float a = leftTank.process (flushTiny (x + decay * crossToLeft), decay, dampingCoefficient, modLeft, activity);
    const float b = rightTank.process (flushTiny (x + decay * crossToRight), decay, dampingCoefficient, modRight, activity);
    crossToRight = flushTiny (a * decay);
    crossToLeft = flushTiny (b * decay);

    if (! isFiniteSample (activity))
    {
        clear(); // a non-finite value would circulate forever
        return;
    }
    silentSamples = activity == 0.0f ? std::min (silentSamples + 1, silentThreshold) : 0;

    if (wetShare <= 0.0f)
        return;

    const AllpassChain* tanks[2] { &leftTank, &rightTank };
    float wetL = 0.0f, wetR = 0.0f;
    for (int t = 0; t < 7; ++t)
    {
        const auto& l = kLeftOutputTaps[t];
        wetL += l.sign * tanks[l.tank]->stages[l.stage].readBack (tapsLeft[t]);
        const auto& r = kRightOutputTaps[t];
        wetR += r.sign * tanks[r.tank]->stages[r.stage].readBack (tapsRight[t]);
    }
    left = kOutputTapGain * wetL * wetShare + left * (1.0f - wetShare);
    right = kOutputTapGain * wetR * wetShare + right * (1.0f - wetShare);
}
} // namespace selvane::dsp
