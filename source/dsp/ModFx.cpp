#include "dsp/ModFx.h"
#include "dsp/CompilerHints.h"

#include "dsp/FastMath.h"
#include "dsp/FilterMath.h"
#include "dsp/SampleGuards.h"

#include <algorithm>
#include <iterator>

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


// One sample through the phaser's allpass stages, their coefficients gliding a step; returns the
// last stage's output.
template <typename Stages>
inline FloatLanes runPhaserStages (Stages& stages, FloatLanes s) noexcept
{
    for (auto& stage : stages)
    {
        stage.coefficient += stage.coefficientStep;
        // The input's term last: the chain from stage to stage is one multiply and one subtract.
        const FloatLanes y = (stage.x1 + stage.coefficient * stage.y1) - stage.coefficient * s;
        stage.x1 = s;
        stage.y1 = flushTiny (y);
        s = y;
    }
    return s;
}
} // namespace

void ModFx::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    msToSamples = static_cast<float> (0.001 * sampleRate);
    const int size = nextPowerOfTwo (static_cast<int> (std::ceil (kMaxDelaySeconds * sampleRate)) + 4);
    pairs.assign (static_cast<size_t> (2 * size), 0.0f);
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
    clearLine (pairs);
    writeIndex = 0;
    for (auto& s : stages)
        s.x1 = s.y1 = s.coefficientStep = FloatLanes {};
    phaserCountdown = 0;
    phaserPrimed = false;
    lfo.restart();
    lastOutput = FloatLanes {};
    toneState = FloatLanes {};
    peak = FloatLanes {};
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
    lfo.setStep (2.0 * 3.141592653589793 * rateHz / sampleRate);
}
void ModFx::setDepth (float amount) noexcept { store (depth, amount, 0.0f, 1.0f); }
void ModFx::setFeedback (float amount) noexcept { store (feedback, amount, 0.0f, 0.95f); }
void ModFx::setMix (float amount) noexcept { store (mix, amount, 0.0f, 1.0f); }
void ModFx::setPhaseOffsets (float leftRadians, float rightRadians) noexcept
{
    const float radians[2] { leftRadians, rightRadians };
    for (int k = 0; k < 2; ++k)
    {
        store (phaseOffset[k], radians[k], -kTwoPi, kTwoPi);
        offsetSin[k] = std::sin (phaseOffset[k]);
        offsetCos[k] = std::cos (phaseOffset[k]);
    }
}

float ModFx::readDelay (float delaySamples, int channel) const noexcept
{
    if (pairs.empty())
        return 0.0f;
    return readDelayLanes (floatLanes (delaySamples))[channel == 0 ? 0 : 1];
}

FloatLanes ModFx::readDelayLanes (FloatLanes delaySamples) const noexcept
{
    const FloatLanes pos = static_cast<float> (writeIndex) - clampLanes (delaySamples, 0.0f, static_cast<float> (mask));
    const FloatLanes floorPos = floorLanes (pos);
    // The size is a power of two: negatives wrap too.
    const IntLanes j = __builtin_convertvector (floorPos, IntLanes) & mask;
    const FloatLanes a = loadLeftRight (&pairs[static_cast<size_t> (2 * j[0])], &pairs[static_cast<size_t> (2 * j[1] + 1)]);
    const FloatLanes b = loadLeftRight (&pairs[static_cast<size_t> (2 * ((j[0] + 1) & mask))],
                                        &pairs[static_cast<size_t> (2 * ((j[1] + 1) & mask) + 1)]);
    return a + (b - a) * (pos - floorPos);
}

template <bool pair>
SELVANE_FLATTEN FloatLanes ModFx::run (FloatLanes x) noexcept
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
                        stage.x1 = stage.y1 = FloatLanes {};
                    lastOutput = FloatLanes {};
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
    // A non-finite input counts as silence.
    x = finiteOrSilent (x);
    peak = maxLanes (kPeakDecay * peak, absLanes (x));

    // sin(phase + offset), then the LFO moves on.
    const FloatLanes sweep = lfo.sine() * offsetCos + lfo.cosine() * offsetSin;
    lfo.advance();

    const bool hasLine = ! pairs.empty();
    // The line's input fades with the wet share too, so an emptied line fills without a step.
    const FloatLanes lineInput = x * wetGain;
    const auto write = [this] (FloatLanes v) {
        storeLeftRight (&pairs[static_cast<size_t> (2 * writeIndex)], v);
        writeIndex = (writeIndex + 1) & mask;
    };
    FloatLanes wet {};
    switch (mode)
    {
        case chorus:
            if (hasLine)
            {
                const FloatLanes d = readDelayLanes ((kChorusCentreMs + kChorusSwingMs * depth * sweep) * msToSamples);
                write (lineInput);
                toneState = flushTiny ((d - toneState) * toneCoefficient + toneState);
            }
            wet = fastTanh (kChorusDrive * toneState) * kChorusLevel;
            break;

        case flanger:
            if (hasLine)
            {
                const FloatLanes d = readDelayLanes ((kFlangerCentreMs + kFlangerSwingMs * depth * sweep) * msToSamples);
                wet = d;
                // The fed-back sample passes tanh, so high feedback stays bounded.
                write (flushTiny (fastTanh (d * feedback) + lineInput));
            }
            break;

        case phaser:
            wet = processPhaser<pair> (x, sweep);
            // The line keeps taking the input, so a later chorus or flanger starts from
            // what was just played rather than from a stale stretch.
            if (hasLine)
                write (lineInput);
            break;

        default:
            break;
    }

    const FloatLanes out = (wet - x) * wetShare + x;
    peak = flushTiny (maxLanes (peak, absLanes (out)));
    return out;
}

template <bool pair>
void ModFx::updatePhaserTargets (FloatLanes sweep, PhaserStage* target) noexcept
{
    FloatLanes fc {};
    for (int k = 0; k < (pair ? 2 : 1); ++k)
        fc[k] = std::exp (kPhaserLogCentre + kPhaserLogSwing * depth * sweep[k]);
    const auto rate = static_cast<float> (sampleRate);
    const float steps = static_cast<float> (kPhaserControlInterval);
    for (int i = 0; i < kPhaserStages; ++i)
    {
        const FloatLanes f = clampLanes (fc * kPhaserStageRatios[i], 20.0f, kMaxCutoffRatio * rate);
        // (1 - tan a) / (1 + tan a) is tan(pi/4 - a), which stays within +-pi/4 here.
        const FloatLanes coefficient = tanNearZero (0.78539816f - kPi * f / rate);
        target[i].coefficientStep = (coefficient - target[i].coefficient) / steps;
    }
}

template <bool pair>
FloatLanes ModFx::processPhaser (FloatLanes x, FloatLanes sweep) noexcept
{
    // The sweep is slow (8 Hz at most): tangents at a control interval, ramped in between.
    if (phaserCountdown <= 0)
    {
        updatePhaserTargets<pair> (sweep, stages);
        if (! phaserPrimed)
        {
            // From rest the stages start on their targets instead of gliding in.
            for (auto& stage : stages)
            {
                stage.coefficient += stage.coefficientStep * static_cast<float> (kPhaserControlInterval);
                stage.coefficientStep = FloatLanes {};
            }
            phaserPrimed = true;
        }
        phaserCountdown = kPhaserControlInterval;
    }
    --phaserCountdown;

    const FloatLanes s = runPhaserStages (stages, feedback * lastOutput + x);
    lastOutput = flushTiny (s);
    return s + x;
}

struct ModFx::SteadyFrame
{
    FloatLanes peak;
    float wetShare;

    // The input, a non-finite one as silence.
    FloatLanes input (float left, float right) noexcept
    {
        const FloatLanes x = finiteOrSilent (floatLanes (left, right));
        peak = maxLanes (kPeakDecay * peak, absLanes (x));
        return x;
    }
    void output (FloatLanes x, FloatLanes wet, float& left, float& right) noexcept
    {
        const FloatLanes out = (wet - x) * wetShare + x;
        peak = flushTiny (maxLanes (peak, absLanes (out)));
        left = out[0];
        right = out[1];
    }
};

SELVANE_FLATTEN void ModFx::runSteadyPhaser (float* left, float* right, int count) noexcept
{
    SteadyFrame frame { peak, mix * wetGain };
    FourStepPhasor osc = lfo;
    FloatLanes last = lastOutput;
    PhaserStage local[kPhaserStages];
    std::copy (std::begin (stages), std::end (stages), local);
    int countdown = phaserCountdown, write = writeIndex;
    float* const line = pairs.data();
    for (int i = 0; i < count;)
    {
        // The sweep's targets (calls out to exp) at the control interval, ahead of the samples up
        // to the next one: their loop then makes no call that would spill the stages' states.
        if (countdown <= 0)
        {
            updatePhaserTargets<true> (osc.sine() * offsetCos + osc.cosine() * offsetSin, local);
            countdown = kPhaserControlInterval;
        }
        const int end = i + std::min (countdown, count - i);
        countdown -= end - i;
        for (; i < end; ++i)
        {
            const FloatLanes x = frame.input (left[i], right[i]);
            osc.advance();
            const FloatLanes lineInput = x * wetGain;

            const FloatLanes v = runPhaserStages (local, feedback * last + x);
            last = flushTiny (v);
            const FloatLanes wet = v + x;
            storeLeftRight (line + 2 * write, lineInput);
            write = (write + 1) & mask;
            frame.output (x, wet, left[i], right[i]);
        }
    }
    lfo = osc;
    peak = frame.peak;
    lastOutput = last;
    std::copy (std::begin (local), std::end (local), stages);
    phaserCountdown = countdown;
    writeIndex = write;
}

SELVANE_FLATTEN void ModFx::runSteadyChorus (float* left, float* right, int count) noexcept
{
    // In stretches, three passes: the line (the LFO, the reads between samples and the writes),
    // then the tone low-pass alone, whose chain from sample to sample is what the stretch waits
    // on, then the curve, the mix and the peaks two samples to a register (the curve's division
    // is most of their work).
    constexpr int kStretch = 64;
    const float wetShare = mix * wetGain;
    const float swing = kChorusSwingMs * depth;
    const float k = toneCoefficient;
    FourStepPhasor osc = lfo;
    FloatLanes tone = toneState, held = peak;
    int write = writeIndex;
    float* const line = pairs.data();
    const int lineMask = mask;
    const float lineEnd = static_cast<float> (lineMask);
    const FloatLanes offsetCos2 = __builtin_shufflevector (offsetCos, offsetCos, 0, 1, 0, 1);
    const FloatLanes offsetSin2 = __builtin_shufflevector (offsetSin, offsetSin, 0, 1, 0, 1);
    // The shortest delay at least three samples, so the second sample of a pair never reads the
    // slot the first writes.
    const bool pairedReads = (kChorusCentreMs - 1.01f * kChorusSwingMs) * msToSamples >= 3.0f;
    for (int start = 0; start < count; start += kStretch)
    {
        const int n = std::min (kStretch, count - start);
        float* const l = left + start;
        float* const r = right + start;
        // Each sample's input, read from the line and tone as a pair (left, right), zero past n.
        alignas (16) float inputs[2 * kStretch + 2], tones[2 * kStretch + 2];
        FloatLanes reads[kStretch];
        // Two samples to a register where the line is long enough that neither reads what the
        // other writes (the read before the write, as the samples come).
        const auto readLine = [&] (FloatLanes sines, FloatLanes cosines, FloatLanes writes) {
            const FloatLanes sweep = sines * offsetCos2 + cosines * offsetSin2;
            const FloatLanes pos = writes - clampLanes ((kChorusCentreMs + swing * sweep) * msToSamples, 0.0f, lineEnd);
            const FloatLanes floorPos = floorLanes (pos);
            const IntLanes j = __builtin_convertvector (floorPos, IntLanes) & lineMask;
            const IntLanes j1 = (j + 1) & lineMask;
            const FloatLanes a { line[2 * j[0]], line[2 * j[1] + 1], line[2 * j[2]], line[2 * j[3] + 1] };
            const FloatLanes b { line[2 * j1[0]], line[2 * j1[1] + 1], line[2 * j1[2]], line[2 * j1[3] + 1] };
            return a + (b - a) * (pos - floorPos);
        };
        int i = 0;
        if (pairedReads)
            for (; i + 1 < n; i += 2)
            {
                const FloatLanes x = finiteOrSilent (FloatLanes { l[i], r[i], l[i + 1], r[i + 1] });
                const float s0 = osc.sine(), c0 = osc.cosine();
                osc.advance();
                const float s1 = osc.sine(), c1 = osc.cosine();
                osc.advance();
                const int next = (write + 1) & lineMask;
                const FloatLanes d = readLine (FloatLanes { s0, s0, s1, s1 }, FloatLanes { c0, c0, c1, c1 },
                                               __builtin_convertvector ((IntLanes { write, write, next, next }), FloatLanes));
                const FloatLanes lineInput = x * wetGain;
                std::memcpy (line + 2 * write, &lineInput, 2 * sizeof (float));
                std::memcpy (line + 2 * next, reinterpret_cast<const float*> (&lineInput) + 2, 2 * sizeof (float));
                write = (next + 1) & lineMask;
                reads[i] = __builtin_shufflevector (d, FloatLanes {}, 0, 1, 4, 5);
                reads[i + 1] = __builtin_shufflevector (d, FloatLanes {}, 2, 3, 4, 5);
                std::memcpy (inputs + 2 * i, &x, sizeof x);
            }
        for (; i < n; ++i)
        {
            const FloatLanes x = finiteOrSilent (floatLanes (l[i], r[i]));
            const float s0 = osc.sine(), c0 = osc.cosine();
            osc.advance();
            const FloatLanes d = readLine (floatLanes (s0), floatLanes (c0), floatLanes (static_cast<float> (write)));
            storeLeftRight (line + 2 * write, x * wetGain);
            write = (write + 1) & lineMask;
            reads[i] = __builtin_shufflevector (d, FloatLanes {}, 0, 1, 4, 5);
            storeLeftRight (inputs + 2 * i, x);
        }
        // The low-pass without flushing its tiny values: the same as flushing while every value
        // stays at or above the threshold (all are finite, from finite reads); else the stretch
        // runs again, flushing.
        const auto lowPass = [&reads, &tones, n, k] (FloatLanes t, auto flush) {
            for (int i = 0; i < n; ++i)
            {
                t = flush ((reads[i] - t) * k + t);
                storeLeftRight (tones + 2 * i, t);
            }
            return t;
        };
        FloatLanes smallest = floatLanes (1.0f);
        const FloatLanes unflushed = lowPass (tone, [&smallest] (FloatLanes t) {
            smallest = minMagnitude (smallest, t);
            return t;
        });
        // Lanes 2 and 3 carry nothing.
        tone = smallest[0] >= kFlushThreshold && smallest[1] >= kFlushThreshold ? unflushed : lowPass (tone, [] (FloatLanes t) { return flushTiny (t); });
        inputs[2 * n] = inputs[2 * n + 1] = tones[2 * n] = tones[2 * n + 1] = 0.0f;
        for (int i = 0; i < n; i += 2)
        {
            FloatLanes x, t;
            std::memcpy (&x, inputs + 2 * i, sizeof x);
            std::memcpy (&t, tones + 2 * i, sizeof t);
            const FloatLanes wet = fastTanh (kChorusDrive * t) * kChorusLevel;
            const FloatLanes out = (wet - x) * wetShare + x;
            // The peak takes the input, then the output, sample by sample: both at once is the same.
            const FloatLanes loudest = maxLanes (absLanes (x), absLanes (out));
            held = flushTiny (maxLanes (kPeakDecay * held, __builtin_shufflevector (loudest, FloatLanes {}, 0, 1, 4, 5)));
            l[i] = out[0];
            r[i] = out[1];
            if (i + 1 < n)
            {
                held = flushTiny (maxLanes (kPeakDecay * held, __builtin_shufflevector (loudest, FloatLanes {}, 2, 3, 4, 5)));
                l[i + 1] = out[2];
                r[i + 1] = out[3];
            }
        }
    }
    lfo = osc;
    peak = held;
    toneState = tone;
    writeIndex = write;
}

SELVANE_FLATTEN void ModFx::processPairBlock (float* left, float* right, int count) noexcept
{
    // Fully in, nothing switching or fading: the chorus's and the phaser's loops of their own.
    if (enabled && enabledTarget && pendingMode == mode && wetGain >= 1.0f && mix > 0.0f && ! pairs.empty())
    {
        if (mode == chorus)
        {
            runSteadyChorus (left, right, count);
            return;
        }
        if (mode == phaser && phaserPrimed)
        {
            runSteadyPhaser (left, right, count);
            return;
        }
    }
    for (int i = 0; i < count; ++i)
    {
        const FloatLanes out = run<true> (floatLanes (left[i], right[i]));
        left[i] = out[0];
        right[i] = out[1];
    }
}

template FloatLanes ModFx::run<false> (FloatLanes) noexcept;
template FloatLanes ModFx::run<true> (FloatLanes) noexcept;
} // namespace selvane::dsp
