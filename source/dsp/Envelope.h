// Linear ADSR envelope whose settings may change while it runs, without steps or early cut-offs.
#pragma once

#include "dsp/ExactRun.h"

#include <algorithm>

namespace selvane::dsp
{
// Segments and rates follow juce::ADSR: attack rises from the current value to 1, decay falls
// to the sustain level, release falls from the note-off value to 0 over the release time.
// Unlike it, new settings during the release keep the release going from where it is, and a
// new sustain level is reached by a 5 ms ramp instead of a jump.
class Envelope
{
public:
    struct Parameters
    {
        float attack = 0.1f, decay = 0.1f, sustain = 1.0f, release = 0.1f; // seconds, level 0..1
        bool operator== (const Parameters& o) const noexcept
        {
            return attack == o.attack && decay == o.decay && sustain == o.sustain && release == o.release;
        }
        bool operator!= (const Parameters& o) const noexcept { return ! (*this == o); }
    };

    enum class Stage { idle, attack, decay, sustain, release };

    void setSampleRate (double newRate) noexcept;
    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    void noteOn() noexcept;
    void noteOff() noexcept;
    void reset() noexcept { value = 0.0f; stage = Stage::idle; }

    bool isActive() const noexcept { return stage != Stage::idle; }
    // True when both will give the same values from here on.
    bool hasSameStateAs (const Envelope& o) const noexcept
    {
        return parameters == o.parameters && sampleRate == o.sampleRate && stage == o.stage && value == o.value
               && attackRate == o.attackRate && decayRate == o.decayRate && releaseRate == o.releaseRate
               && sustainStep == o.sustainStep;
    }
    Stage getStage() const noexcept { return stage; }
    // Idle, or sustaining at its level: getNextSample would return the value and change nothing.
    bool isHeld() const noexcept { return stage == Stage::idle || (stage == Stage::sustain && value == parameters.sustain); }
    float getValue() const noexcept { return value; }

    float getNextSample() noexcept
    {
        switch (stage)
        {
            case Stage::idle:
                return 0.0f;
            case Stage::attack:
                value += attackRate;
                if (value >= 1.0f)
                {
                    value = 1.0f;
                    stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
                }
                return value;
            case Stage::decay:
                value -= decayRate;
                if (value <= parameters.sustain)
                {
                    value = parameters.sustain;
                    stage = Stage::sustain;
                }
                return value;
            case Stage::sustain:
                if (value != parameters.sustain)
                    approachSustain();
                return value;
            case Stage::release:
                value -= releaseRate;
                if (value <= 0.0f)
                    reset();
                return value;
        }
        return value;
    }

    // n samples on (n at least 1), returning the last: a held sustain or an idle envelope
    // costs nothing.
    float advance (int n) noexcept
    {
        if (isHeld())
            return stage == Stage::idle ? 0.0f : value;
        run<false> (nullptr, n);
        return value;
    }

    // The next n samples into out, as n calls of getNextSample give them; returns the first of
    // them after which the envelope was idle, or n. A held sustain only fills.
    int render (float* out, int n) noexcept { return run<true> (out, n); }

private:
    // getNextSample n times, each stage's steps in a loop of their own.
    template <bool store>
    int run (float* out, int n) noexcept
    {
        int i = 0, idleAt = n;
        const auto put = [out, &i] (float v) {
            if constexpr (store)
                out[i] = v;
            ++i;
        };
        // The steps that stay inside the value's binade and short of where the stage ends, at
        // once: each value is v + j r exactly (ExactRun.h), the same as step by step, with no
        // chain of dependent adds. The steps only move one way, so the last one short of the end
        // is found by halving.
        const auto runAtOnce = [out, n, &i] (float& v, float rate, bool up, auto shortOfEnd) {
            const ExactRun run = exactRun (v, rate, up, n - i);
            const float step = up ? run.step : -run.step;
            int k = run.room;
            if (k > 0 && ! shortOfEnd (v + static_cast<float> (k) * step))
            {
                int shortOf = 0;
                while (k - shortOf > 1)
                {
                    const int middle = shortOf + (k - shortOf) / 2;
                    (shortOfEnd (v + static_cast<float> (middle) * step) ? shortOf : k) = middle;
                }
                k = shortOf;
            }
            if (k <= 0)
                return;
            if constexpr (store)
                for (int j = 1; j <= k; ++j)
                    out[i + j - 1] = v + static_cast<float> (j) * step;
            i += k;
            v += static_cast<float> (k) * step;
        };
        while (i < n)
        {
            float v = value;
            switch (stage)
            {
                case Stage::idle:
                    idleAt = std::min (idleAt, i);
                    while (i < n)
                        put (0.0f);
                    break;
                case Stage::attack:
                    while (i < n)
                    {
                        runAtOnce (v, attackRate, true, [] (float x) { return x < 1.0f; });
                        if (i == n)
                            break;
                        v += attackRate;
                        if (v >= 1.0f)
                        {
                            v = 1.0f;
                            stage = decayRate > 0.0f ? Stage::decay : Stage::sustain;
                            put (v);
                            break;
                        }
                        put (v);
                    }
                    value = v;
                    break;
                case Stage::decay:
                    while (i < n)
                    {
                        runAtOnce (v, decayRate, false, [floor = parameters.sustain] (float x) { return x > floor; });
                        if (i == n)
                            break;
                        v -= decayRate;
                        if (v <= parameters.sustain)
                        {
                            v = parameters.sustain;
                            stage = Stage::sustain;
                            put (v);
                            break;
                        }
                        put (v);
                    }
                    value = v;
                    break;
                case Stage::sustain:
                {
                    // A new level is met by the ramp's steps; from there the value stays.
                    const float target = parameters.sustain;
                    while (i < n && v != target)
                    {
                        v = v < target ? std::min (v + sustainStep, target) : std::max (v - sustainStep, target);
                        put (v);
                    }
                    value = v;
                    while (i < n)
                        put (v);
                    break;
                }
                case Stage::release:
                    while (i < n)
                    {
                        runAtOnce (v, releaseRate, false, [] (float x) { return x > 0.0f; });
                        if (i == n)
                            break;
                        v -= releaseRate;
                        if (v <= 0.0f)
                        {
                            value = v;
                            reset();
                            idleAt = std::min (idleAt, i);
                            put (0.0f);
                            break;
                        }
                        put (v);
                    }
                    if (stage != Stage::idle)
                        value = v;
                    break;
            }
        }
        return idleAt;
    }


    void recalculateRates() noexcept;
    void approachSustain() noexcept;

    static constexpr double kSustainRampSeconds = 0.005;

    Parameters parameters;
    double sampleRate = 44100.0;
    Stage stage = Stage::idle;
    float value = 0.0f;
    float attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f, sustainStep = 1.0f;
};
} // namespace selvane::dsp
