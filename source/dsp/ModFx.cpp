#include "dsp/ModFx.h"
#include "dsp/CompilerHints.h"

#include "dsp/FastMath.h"
#include "dsp/FilterMath.h"
#include "dsp/SampleGuards.h"

namespace selvane::dsp
{
namespace
{
constexpr float kChorusCentreMs = 18.0f, kChorusSwingMs = 8.0f;
constexpr float kFlangerCentreMs = 4.0f, kFlangerSwingMs = 3.5f;
constexpr float kChorusDrive = 1.2f, kChorusLevel = 0.85f;
constexpr double kChorusToneHz = 4000.0;
// The phaser sweeps about 867 Hz by up to a factor of 3.47 either way.
constexpr float kPhaserLogCentre = 6.765f, kPhaserLogSwing = 1.245f;
constexpr float kPhaserStageRatios[ModFx::kPhaserStages] { 0.5f, 0.85f, 1.2f, 1.6f };
} // namespace

void ModFx::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const int size = nextPowerOfTwo (static_cast<int> (std::ceil (kMaxDelaySeconds * sampleRate)) + 4);
    delayLine.assign (static_cast<size_t> (size), 0.0f);
    mask = size - 1;
    writeIndex = 0;
    const int fade = static_cast<int> (sampleRate * kSwitchFadeSeconds + 0.5);
    wetStep = 1.0f / static_cast<float> (fade < 1 ? 1 : fade);
    wetGain = enabled ? 1.0f : 0.0f;
    mode = pendingMode; // a fresh start needs no fade
    updateLfoStep();
    toneCoefficient = static_cast<float> (1.0 - std::exp (-2.0 * 3.141592653589793 * kChorusToneHz / sampleRate));
    clear();
}

void ModFx::clear() noexcept
{
    clearLine (delayLine);
    writeIndex = 0;
    for (auto& s : stages)
        s.x1 = s.y1 = s.coefficientStep = 0.0f;
    phaserCountdown = 0;
    phaserPrimed = false;
    lfoSin = 0.0f;
    lfoCos = 1.0f;
    lastOutput = 0.0f;
    toneState = 0.0f;
    peak = 0.0f;
}

void ModFx::setEnabled (bool shouldBeOn) noexcept
{
    enabledTarget = shouldBeOn;
    if (shouldBeOn)
        enabled = true;
}

void ModFx::setMode (int newMode) noexcept
{
    pendingMode = newMode;
    if (! enabled)
        mode = newMode; // nothing is heard, so nothing to fade
}

namespace
{
void store (float& field, float value, float low, float high) noexcept
{
    const float v = std::isfinite (value) ? std::clamp (value, low, high) : low;
    if (std::abs (v - field) >= 1.0e-6f)
        field = v;
}
} // namespace

void ModFx::setRate (float hz) noexcept
{
    const float before = rateHz;
    store (rateHz, hz, 0.05f, 8.0f);
    if (rateHz != before)
        updateLfoStep();
}

void ModFx::updateLfoStep() noexcept
{
    const double step = 2.0 * 3.141592653589793 * rateHz / sampleRate;
    stepSin = static_cast<float> (std::sin (step));
    stepCos = static_cast<float> (std::cos (step));
}
void ModFx::setDepth (float amount) noexcept { store (depth, amount, 0.0f, 1.0f); }
void ModFx::setFeedback (float amount) noexcept { store (feedback, amount, 0.0f, 0.95f); }
void ModFx::setMix (float amount) noexcept { store (mix, amount, 0.0f, 1.0f); }
void ModFx::setPhaseOffset (float radians) noexcept
{
    store (phaseOffset, radians, -kTwoPi, kTwoPi);
    offsetSin = std::sin (phaseOffset);
    offsetCos = std::cos (phaseOffset);
}

float ModFx::readDelay (float delaySamples) const noexcept
{
    const int size = static_cast<int> (delayLine.size());
    if (size == 0)
        return 0.0f;
    const float pos = static_cast<float> (writeIndex) - std::clamp (delaySamples, 0.0f, static_cast<float> (size - 1));
    const float floorPos = std::floor (pos);
    const int j = static_cast<int> (floorPos) & mask; // the size is a power of two: negatives wrap too
    const float a = delayLine[static_cast<size_t> (j)];
    const float b = delayLine[static_cast<size_t> ((j + 1) & mask)];
    return a + (b - a) * (pos - floorPos);
}

SELVANE_FLATTEN float ModFx::process (float x) noexcept
{
    if (enabled)
    {
        const bool switching = pendingMode != mode;
        if (enabledTarget && ! switching)
            wetGain = std::min (1.0f, wetGain + wetStep);
        else
        {
            wetGain -= wetStep;
            if (wetGain <= 0.0f)
            {
                wetGain = 0.0f;
                if (! enabledTarget)
                {
                    clear();
                    enabled = false;
                }
                if (mode != pendingMode)
                {
                    mode = pendingMode;
                    for (auto& stage : stages)
                        stage.x1 = stage.y1 = 0.0f;
                    lastOutput = 0.0f;
                    phaserPrimed = false;
                }
            }
        }
    }

    const float wetShare = mix * wetGain;
    if (! enabled || wetShare <= 0.0f)
    {
        peak = flushTiny (kPeakDecay * peak);
        return x;
    }
    if (! std::isfinite (x))
        x = 0.0f;
    peak = std::max (kPeakDecay * peak, std::abs (x));

    // sin(phase + offset), then the phasor turns one step and is pulled back onto the circle.
    const float lfo = lfoSin * offsetCos + lfoCos * offsetSin;
    const float s = lfoSin * stepCos + lfoCos * stepSin;
    const float c = lfoCos * stepCos - lfoSin * stepSin;
    const float norm = 1.5f - 0.5f * (s * s + c * c);
    lfoSin = s * norm;
    lfoCos = c * norm;

    const bool hasLine = ! delayLine.empty();
    // The line's input fades with the wet share too, so an emptied line fills without a step.
    const float lineInput = x * wetGain;
    const auto msToSamples = static_cast<float> (0.001 * sampleRate);
    float wet = 0.0f;
    switch (mode)
    {
        case chorus:
            if (hasLine)
            {
                const float d = readDelay ((kChorusCentreMs + kChorusSwingMs * depth * lfo) * msToSamples);
                delayLine[static_cast<size_t> (writeIndex)] = lineInput;
                writeIndex = (writeIndex + 1) & mask;
                toneState = flushTiny ((d - toneState) * toneCoefficient + toneState);
            }
            wet = fastTanh (kChorusDrive * toneState) * kChorusLevel;
            break;

        case flanger:
            if (hasLine)
            {
                const float d = readDelay ((kFlangerCentreMs + kFlangerSwingMs * depth * lfo) * msToSamples);
                wet = d;
                // The fed-back sample passes tanh, so high feedback stays bounded.
                delayLine[static_cast<size_t> (writeIndex)] = flushTiny (fastTanh (d * feedback) + lineInput);
                writeIndex = (writeIndex + 1) & mask;
            }
            break;

        case phaser:
            wet = processPhaser (x, lfo);
            // The line keeps taking the input, so a later chorus or flanger starts from
            // what was just played rather than from a stale stretch.
            if (hasLine)
            {
                delayLine[static_cast<size_t> (writeIndex)] = lineInput;
                writeIndex = (writeIndex + 1) & mask;
            }
            break;

        default:
            break;
    }

    const float out = (wet - x) * wetShare + x;
    peak = flushTiny (std::max (peak, std::abs (out)));
    return out;
}

void ModFx::updatePhaserTargets (float lfo) noexcept
{
    const float fc = std::exp (kPhaserLogCentre + kPhaserLogSwing * depth * lfo);
    const auto rate = static_cast<float> (sampleRate);
    const float steps = static_cast<float> (kPhaserControlInterval);
    for (int i = 0; i < kPhaserStages; ++i)
    {
        const float f = std::clamp (fc * kPhaserStageRatios[i], 20.0f, kMaxCutoffRatio * rate);
        // (1 - tan a) / (1 + tan a) is tan(pi/4 - a), which stays within +-pi/4 here.
        const float target = tanNearZero (0.78539816f - kPi * f / rate);
        stages[i].coefficientStep = (target - stages[i].coefficient) / steps;
    }
}

float ModFx::processPhaser (float x, float lfo) noexcept
{
    // The sweep is slow (8 Hz at most): tangents at a control interval, ramped in between.
    if (phaserCountdown <= 0)
    {
        updatePhaserTargets (lfo);
        if (! phaserPrimed)
        {
            // From rest the stages start on their targets instead of gliding in.
            for (auto& stage : stages)
            {
                stage.coefficient += stage.coefficientStep * static_cast<float> (kPhaserControlInterval);
                stage.coefficientStep = 0.0f;
            }
            phaserPrimed = true;
        }
        phaserCountdown = kPhaserControlInterval;
    }
    --phaserCountdown;

    float s = feedback * lastOutput + x;
    for (auto& stage : stages)
    {
        stage.coefficient += stage.coefficientStep;
        const float y = stage.x1 - stage.coefficient * s + stage.coefficient * stage.y1;
        stage.x1 = s;
        stage.y1 = flushTiny (y);
        s = y;
    }
    lastOutput = flushTiny (s);
    return s + x;
}
} // namespace selvane::dsp
