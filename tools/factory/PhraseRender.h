// The phrase each factory category is heard with, rendering it through the processor as a host
// would (120 BPM, playing from bar 1), and the measures taken of the result.
#pragma once

#include "processor/PluginProcessor.h"

#include <vector>

namespace selvane::factory
{
struct PhraseNote
{
    double on = 0.0, off = 0.0; // seconds
    int note = 60;
};

struct Phrase
{
    std::vector<PhraseNote> notes;
    int heldPitch = 60; // the pitch of the category's held note
    double firstOn() const;
    double lastOff() const;
};

constexpr double kPhraseBpm = 120.0;
constexpr double kTailSeconds = 8.5;

// performMode: 0 off, 1 sequencer, 2 arp (PERFORMANCE presets hold keys for 4 bars).
Phrase phraseFor (const juce::String& categoryId, int performMode);

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    float wheel = 0.0f, pressure = 0.0f;
    bool delayAndReverbOff = false;
    bool performOff = false;
    int macroAtFull = -1;        // 0..3: that perform macro at 1 from the start
    double tailSeconds = kTailSeconds;
};

struct Render
{
    double sampleRate = 48000.0;
    std::vector<float> left, right;
    double firstOn = 0.0, lastOff = 0.0;
    int samples() const noexcept { return (int) left.size(); }
    int at (double seconds) const noexcept;
};

// Renders the phrase through the processor with the preset it holds; the limiter is switched
// off so the phrase shows the preset's own peak. Leaves the processor's parameters changed.
Render renderPhrase (SelvaneAudioProcessor& processor, const Phrase& phrase, const RenderOptions& options = {});

//==============================================================================
// ITU-R BS.1770-4 integrated loudness (K-weighted, 400 ms blocks with 75 % overlap, gated at
// -70 LUFS and -10 LU) of [from, to) seconds; a window shorter than a block grows to one block.
double integratedLoudness (const Render& r, double from, double to);
double samplePeak (const Render& r, double from = 0.0, double to = 1.0e9);
double meanValue (const Render& r);
bool allFiniteAndNormal (const Render& r);
inline double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0; }

// Level in dB of 1/3-octave bands (20 Hz..20 kHz, 31 bands) over 50 ms frames of [from, to).
using Spectrogram = std::vector<std::vector<float>>;
Spectrogram thirdOctaveSpectrogram (const Render& r, double from, double to);
// RMS difference in dB of two spectrograms, each floored 60 dB below its loudest cell; with
// `normalise` each is first moved to the same overall level.
double spectrogramDistance (const Spectrogram& a, const Spectrogram& b, bool normalise);

// Per frame of the mono sum: RMS level (dB), spectral centroid (Hz, the amplitude-weighted mean
// of the 1/3-octave band centres; 50 ms frames only) and zero crossings per second.
struct FrameMeasures
{
    std::vector<double> levelDb, centroidHz, zeroCrossingsPerSecond;
    double frameSeconds = 0.05;
};
FrameMeasures measureFrames (const Render& r, double from, double to, double frameSeconds = 0.05);
} // namespace selvane::factory
