// The voice's LFO: sine, triangle, square or sample-and-hold, free-running or locked to the tempo.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace selvane::dsp
{
class Lfo
{
public:
    enum Shape { sine = 0, triangle = 1, square = 2, sampleAndHold = 3 };

    static constexpr int kNumDivisions = 10;
    // Length in beats of "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32".
    static constexpr float kDivisionBeats[kNumDivisions] { 4.0f, 2.0f, 4.0f / 3.0f, 1.0f, 2.0f / 3.0f,
                                                           0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f };
    static constexpr float kMinRateHz = 0.001f, kMaxRateHz = 200.0f;

    // Sets the rate and reseeds the sample-and-hold generator; phase and held value start at 0
    // and the shape at sine, as in a new LFO.
    void prepare (double sampleRate, juce::int64 seed) noexcept;
    // The rate control's range: in sync mode the rate's place in it picks the division.
    void setRateRange (const juce::NormalisableRange<float>& range) noexcept;

    // Phase and held value back to 0 (a fresh held value in sample-and-hold); the generator runs on.
    void restart() noexcept;
    // A restart with the generator reseeded as prepare left it, so every reset plays the same.
    void reset() noexcept;

    void setShape (int newShape) noexcept;
    void setSync (bool shouldSync) noexcept
    {
        if (shouldSync != synced)
            lastBaseRate = -1.0f;
        synced = shouldSync;
    }
    void setTempo (float bpm) noexcept { tempo = bpm; }

    // Free rate in Hz, the unmodulated rate that picks the division, phase offset in degrees.
    void update (float rateHz, float baseRateHz, float phaseDegrees) noexcept;

    // The value at the current phase (-1..1), then one step on.
    float next() noexcept
    {
        const float v = valueAt (phase + phaseOffset);
        skip();
        return v;
    }
    // One step on without computing the value (sample-and-hold still draws at each cycle).
    void skip() noexcept;
    // n steps on at once, drawing as often as the cycles wrap.
    void skip (int n) noexcept;

    float valueAt (float cycles) const noexcept;

    static int divisionIndexFor (const juce::NormalisableRange<float>& range, float baseRateHz) noexcept;

    float getPhase() const noexcept { return phase; }
    float getIncrement() const noexcept { return increment; }
    float getHeldValue() const noexcept { return heldValue; }
    int getShape() const noexcept { return shape; }

private:
    void drawHeldValue() noexcept { heldValue = 2.0f * generator.nextFloat() - 1.0f; }

    juce::NormalisableRange<float> rateRange { 0.05f, 20.0f };
    juce::Random generator;
    juce::int64 seed = 0;
    double sampleRate = 44100.0;
    float inverseRate = 1.0f / 44100.0f;
    float phase = 0.0f, increment = 0.0f, freeRate = 1.0f, tempo = 120.0f, phaseOffset = 0.0f;
    float heldValue = 0.0f, syncedLength = 1.0f;
    float lastBaseRate = -1.0f;
    int shape = sine;
    bool synced = false;
};
} // namespace selvane::dsp
