// The voice's filter: ladder, diode, state and phase models side by side, with a 5 ms
// crossfade whenever the model changes.
#pragma once

#include "dsp/DiodeFilter.h"
#include "dsp/LadderFilter.h"
#include "dsp/PhaseFilter.h"
#include "dsp/StateFilter.h"

namespace selvane::dsp
{
class VoiceFilter
{
public:
    enum Model { ladder = 0, diode = 1, state = 2, phase = 3 };
    static constexpr int kNumModels = 4;
    static constexpr double kFadeSeconds = 0.005;

    // Called with the rate the filter runs at (twice the host rate in the voice).
    void prepare (double rate) noexcept;
    // Zeroes every state; keeps the cutoff, resonance and model.
    void reset() noexcept;

    // Applies a cutoff (Hz) to every model; nothing happens when it moved by less than 0.001 Hz.
    // Called every host sample, so the test for a move is inline.
    float updateCoefficients (float cutoffHz) noexcept
    {
        if (! (std::abs (cutoffHz - cutoff) >= 0.001f)) // NaN too
            return cutoff;
        return applyCutoff (cutoffHz);
    }
    // Applies a resonance 0..1 to every model; nothing happens when it moved by less than 1e-6.
    float updateResonance (float r) noexcept
    {
        r = std::isfinite (r) ? std::clamp (r, 0.0f, 1.0f) : 0.0f;
        if (std::abs (r - resonance) < 1.0e-6f)
            return resonance;
        return applyResonance (r);
    }
    // Recomputes the phase model's six allpass coefficients.
    void updatePhaseCoefficients() noexcept;

    // Phase model controls, each clamped.
    void setPhaseMix (float mix) noexcept { phaseSection.mix = std::isfinite (mix) ? std::clamp (mix, 0.0f, 1.0f) : 0.0f; }
    void setPhaseNotch (float notch) noexcept { phaseSection.notch = std::isfinite (notch) ? std::clamp (notch, 0.0f, 1.0f) : 0.0f; }
    // Octave shift of the phase stages; the coefficients follow when it moved by 1e-5 or more.
    void setPhaseSpread (float octaves) noexcept
    {
        const float s = std::isfinite (octaves) ? std::clamp (octaves, -1.0f, 1.0f) : 0.0f;
        if (std::abs (s - phaseSection.spread) < 1.0e-5f)
            return;
        phaseSection.spread = s;
        phaseCoefficientsStale = true;
    }

    // Starts a crossfade to the model, or queues it while a crossfade runs; asking for the
    // current model drops a queued change.
    void requestModel (int model) noexcept;
    // Switches at once, dropping any crossfade: for a voice that is silent.
    void setModelNow (int model) noexcept;

    float process (float x) noexcept { return fadeRemaining < 1 ? processModel (currentModel, x) : processFading (x); }
    // One sample through one model; any other index passes x.
    float processModel (int model, float x) noexcept
    {
        switch (model)
        {
            case ladder: return ladderSection.process (x);
            case diode: return diodeSection.process (x);
            case state: return stateSection.process (x);
            case phase:
                if (phaseCoefficientsStale)
                    updatePhaseCoefficients();
                return phaseSection.process (x);
            default: return x;
        }
    }

    // Hands `fn` the current model's section when no crossfade runs and it is one of the four-pole
    // models, so a block loop can call it directly; false (and nothing called) otherwise.
    template <typename Fn> bool forSteadySection (Fn&& fn) noexcept
    {
        if (fadeRemaining >= 1)
            return false;
        switch (currentModel)
        {
            case ladder: fn (ladderSection); return true;
            case diode: fn (diodeSection); return true;
            case state: fn (stateSection); return true;
            default: return false;
        }
    }

    // The phase model's section, its coefficients brought up to date, when it is the current model
    // and no crossfade runs: a block may then run it directly. nullptr otherwise.
    PhaseFilter* steadyPhaseSection() noexcept
    {
        if (fadeRemaining >= 1 || currentModel != phase)
            return nullptr;
        if (phaseCoefficientsStale)
            updatePhaseCoefficients();
        return &phaseSection;
    }

    // The four-pole models' sections, for a block that runs two filters' current model side by side.
    LadderFilter& getLadderSection() noexcept { return ladderSection; }
    DiodeFilter& getDiodeSection() noexcept { return diodeSection; }
    StateFilter& getStateSection() noexcept { return stateSection; }

    int getCurrentModel() const noexcept { return currentModel; }
    int getPreviousModel() const noexcept { return previousModel; }
    // The phase model's section, its coefficients brought up to date when `heard` (as its first
    // sample would), for a block that runs two filters' crossfades side by side.
    PhaseFilter& getPhaseSection (bool heard) noexcept
    {
        if (heard && phaseCoefficientsStale)
            updatePhaseCoefficients();
        return phaseSection;
    }
    // Samples left in the crossfade (0 out of one) and its length: process() mixes the models with
    // fadeWeight (remaining, length) and counts `remaining` down.
    int getFadeRemaining() const noexcept { return fadeRemaining; }
    int getFadeLength() const noexcept { return fadeLength; }
    static float fadeWeight (int remaining, int length) noexcept
    {
        // The models filter the same input, so their outputs are alike: an amplitude-complementary
        // smoothstep keeps the level, where an equal-power fade would swell it by up to 3 dB.
        const float t = 1.0f - static_cast<float> (remaining) / static_cast<float> (length);
        return (3.0f - 2.0f * t) * t * t;
    }
    // One crossfading sample, for one filter or for several side by side in lanes: the outgoing
    // model's output mixed toward the incoming one's by fadeWeight, and the count stepped down.
    template <typename Value, typename Outgoing, typename Incoming>
    static Value mixFading (int& remaining, int length, const Outgoing& outgoingModel, const Incoming& incomingModel) noexcept
    {
        const float w = fadeWeight (remaining, length);
        const Value outgoing = outgoingModel();
        const Value result = outgoing + (incomingModel() - outgoing) * w;
        --remaining;
        return result;
    }
    // Whether a and b are at the same point of the same crossfade (or both out of one), with no
    // change queued: then a block can run both side by side, `remaining` and all.
    static bool fadeInStep (const VoiceFilter& a, const VoiceFilter& b) noexcept
    {
        return ! a.pendingChange && ! b.pendingChange && a.currentModel == b.currentModel && a.fadeRemaining == b.fadeRemaining
               && (a.fadeRemaining < 1 || (a.previousModel == b.previousModel && a.fadeLength == b.fadeLength));
    }
    // Where such a block left the crossfade (no queued change can start on its end).
    void setFadeRemaining (int remaining) noexcept { fadeRemaining = remaining; }
    // Whether the model is heard now, fading out or waiting to come in.
    bool usesModel (int model) const noexcept
    {
        return currentModel == model || (fadeRemaining > 0 && previousModel == model) || (pendingChange && pendingModel == model);
    }
    bool isFading() const noexcept { return fadeRemaining > 0; }
    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }

private:
    float applyCutoff (float cutoffHz) noexcept;
    float processFading (float x) noexcept;
    float applyResonance (float r) noexcept;
    void resetModel (int model) noexcept;
    void startFade (int model) noexcept;

    int currentModel = ladder;
    int previousModel = ladder;
    LadderFilter ladderSection;
    DiodeFilter diodeSection;
    StateFilter stateSection;
    PhaseFilter phaseSection;
    bool phaseCoefficientsStale = true; // the phase model's tangents wait until it is heard
    int fadeLength = 1;
    int fadeRemaining = 0;
    bool pendingChange = false;
    int pendingModel = ladder;
    float cutoff = 20000.0f;
    float resonance = 0.0f;
    double sampleRate = 44100.0;
};
} // namespace selvane::dsp
