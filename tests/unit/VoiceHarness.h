// A voice over the product's real parameter layout, and the measurements the voice tests make.
#pragma once

#include "unit/SignalProbe.h"
#include "dsp/Voice.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

namespace selvane::testing
{
// The parameter tree needs an owner; this one does nothing else.
class ParameterOwner final : public juce::AudioProcessor
{
public:
    ParameterOwner() : juce::AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)) {}
    const juce::String getName() const override { return "owner"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Macro values set by the test; counts how often the voice asks.
class TestMacros final : public dsp::MacroSource
{
public:
    float getPerformMacroValue (int index) const noexcept override
    {
        ++calls;
        return index >= 0 && index < 4 ? values[(size_t) index] : 0.0f;
    }
    std::array<float, 4> values {};
    mutable int calls = 0;
};

// A parameter source that knows no parameter at all.
class EmptyParameterSource final : public dsp::VoiceParameterSource
{
public:
    std::atomic<float>* getRawValue (const juce::String&) const override { return nullptr; }
    juce::NormalisableRange<float> getRange (const juce::String&, const juce::NormalisableRange<float>& fallback) const override
    {
        return fallback;
    }
};

struct Stereo
{
    std::vector<float> left, right;
};

// The voice with the init patch (every parameter at its default) at a given rate and block size.
class VoiceRig
{
public:
    explicit VoiceRig (double rate = 48000.0, int block = 512)
        : tree (owner, nullptr, "PARAMS", createParameterLayout()), source (tree), voice (source, &macros),
          sampleRate (rate), blockSize (block)
    {
        voice.prepare (rate, block);
        voice.reset();
    }

    // Sets a parameter in its own units (choice index, bool 0/1).
    void set (const char* id, float value)
    {
        auto* p = tree.getParameter (id);
        if (p == nullptr)
            ADD_FAILURE() << "no parameter " << id;
        else
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Stores a value straight into the cell, past the parameter's range and checks, as a damaged
    // state could leave it, and tells the voice that a cell was written.
    void store (const juce::String& id, float value)
    {
        tree.getRawParameterValue (id)->store (value);
        source.noteValuesWritten();
    }

    float get (const char* id) { return tree.getRawParameterValue (id)->load(); }

    // Renders `samples` host samples in stretches of `stretch`.
    Stereo render (int samples, int stretch = -1)
    {
        if (stretch <= 0)
            stretch = blockSize;
        Stereo out { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
        juce::AudioBuffer<float> buffer (2, std::max (stretch, 1));
        for (int done = 0; done < samples;)
        {
            const int n = std::min (stretch, samples - done);
            buffer.clear();
            voice.render (buffer, 0, n);
            std::copy_n (buffer.getReadPointer (0), n, out.left.begin() + done);
            std::copy_n (buffer.getReadPointer (1), n, out.right.begin() + done);
            done += n;
        }
        return out;
    }

    ParameterOwner owner;
    juce::AudioProcessorValueTreeState tree;
    dsp::ApvtsVoiceParameterSource source;
    TestMacros macros;
    dsp::Voice voice;
    double sampleRate;
    int blockSize;
};

// One parameter in its own units, for patches written as tables.
struct Setting
{
    const char* id;
    float value;
};

inline void applyAll (VoiceRig& rig, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        rig.set (s.id, s.value);
}

//==============================================================================
// peakOf, rmsOf, allFinite and largestStep come from the signal probes: one definition each,
// since two inline functions of one name and arguments but other return types break the link.

inline double zeroCrossingFrequency (const std::vector<float>& x, double rate, size_t from = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// Magnitude spectrum (linear, window-normalised) of 2^order samples starting at `from`,
// under a 7-term Blackman-Harris window whose side lobes sit below -160 dB.
inline std::vector<float> magnitudeSpectrum (const std::vector<float>& x, size_t from, int order)
{
    const size_t n = (size_t) 1 << order;
    static constexpr double a[] { 0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                  0.01081174209837, -0.00077658482522, 0.00001388721735 };
    std::vector<float> data (2 * n, 0.0f);
    for (size_t i = 0; i < n && from + i < x.size(); ++i)
    {
        double w = 0.0;
        for (int k = 0; k < 7; ++k)
            w += a[k] * std::cos (2.0 * juce::MathConstants<double>::pi * k * (double) i / (double) n);
        data[i] = (float) (w * x[from + i]);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize (n / 2 + 1);
    return data;
}

// Power between two frequencies over 2^order samples from `from`, and in decibels.
inline double bandPower (const std::vector<float>& x, size_t from, double lowHz, double highHz, double rate = 48000.0, int order = 14)
{
    const auto spectrum = magnitudeSpectrum (x, from, order);
    const double binHz = rate / (double) ((size_t) 1 << order);
    double sum = 0.0;
    for (size_t k = (size_t) (lowHz / binHz); k <= std::min ((size_t) (highHz / binHz), spectrum.size() - 1); ++k)
        sum += (double) spectrum[k] * spectrum[k];
    return sum;
}

inline double powerDb (double p) { return 10.0 * std::log10 (std::max (p, 1.0e-30)); }

// Mean square of the part of x between two frequencies, over 2^order samples from `from`: the
// band's bins of the windowed spectrum, scaled by the window's power so rates and lengths compare.
inline double bandMeanSquare (const std::vector<float>& x, size_t from, double lowHz, double highHz, double rate, int order)
{
    const auto spectrum = magnitudeSpectrum (x, from, order);
    const size_t n = (size_t) 1 << order;
    static constexpr double a[] { 0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                  0.01081174209837, -0.00077658482522, 0.00001388721735 };
    double windowPower = a[0] * a[0];
    for (int k = 1; k < 7; ++k)
        windowPower += 0.5 * a[k] * a[k];
    const double binHz = rate / (double) n;
    double sum = 0.0;
    for (size_t k = (size_t) std::ceil (lowHz / binHz); k <= std::min ((size_t) (highHz / binHz), spectrum.size() - 1); ++k)
        sum += (double) spectrum[k] * spectrum[k];
    return 2.0 * sum / ((double) n * (double) n * windowPower);
}

struct AliasReport
{
    double worstDbc = -400.0; // worst component off the harmonic series, relative to the carrier
    double worstHz = 0.0;
};

// Worst non-harmonic component between `lowHz` and `highHz` of a tone at `f0`, in dB below the
// carrier: the strongest harmonic, which for the resonant waves is not the fundamental.
inline AliasReport worstNonHarmonic (const std::vector<float>& spectrum, double rate, int order, double f0,
                                     double lowHz = 20.0, double highHz = 20000.0, double guardBins = 16.0)
{
    const double binHz = rate / (double) ((size_t) 1 << order);
    const auto binOf = [binHz] (double hz) { return (size_t) std::llround (hz / binHz); };

    float carrier = 0.0f;
    for (double h = f0; h < rate / 2.0 - 8.0 * binHz; h += f0)
        for (size_t k = binOf (h) - 8; k <= binOf (h) + 8; ++k)
            carrier = std::max (carrier, spectrum[k]);

    AliasReport r;
    for (size_t k = binOf (lowHz); k <= std::min (binOf (highHz), spectrum.size() - 1); ++k)
    {
        const double hz = (double) k * binHz;
        const double harmonic = std::round (hz / f0) * f0;
        if (std::abs (hz - harmonic) / binHz <= guardBins)
            continue;
        const double dbc = 20.0 * std::log10 (std::max (1.0e-30, (double) spectrum[k] / (double) carrier));
        if (dbc > r.worstDbc)
        {
            r.worstDbc = dbc;
            r.worstHz = hz;
        }
    }
    return r;
}
} // namespace selvane::testing
