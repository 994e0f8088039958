/*
 * Plays fixed test phrases through the synth processor offline and measures the audio it returns.
 * phraseFor picks a phrase by category or perform mode, and renderPhrase drives the processor
 * block by block under a fake 120 BPM transport. It collects a latency-compensated stereo Render.
 * The measures all read that Render through Render::at: gated K-weighted loudness, peak, mean,
 * sample sanity, a 31-band third-octave spectrogram with a distance between two of them, and
 * per-frame level, zero crossings and centroid.
 */
#include "PhraseRender.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace selvane::factory
{
namespace
{
constexpr double kEighth = 0.25; // seconds at 120 BPM
// Each eighth is held for 90% of its length, so with kEighth 0.25 it sounds for 0.225 s and leaves
// a 25 ms gap.
constexpr double kEighthGate = 0.9;
// One bar of four half-second beats.
constexpr double kBar = 2.0;
// The arpeggiator is reseeded with this value on every render, so its random choices repeat from
// render to render.
constexpr unsigned kArpSeed = 0x5e1u;

// A host transport at a fixed tempo that plays from bar 1.
class PhrasePlayHead final : public juce::AudioPlayHead
{
public:
    // Reports whatever renderPhrase stored in the fields below before the current block. It is
    // always playing, in 4/4.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (kPhraseBpm);
        info.setIsPlaying (true);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        return info;
    }

    double ppq = 0.0, seconds = 0.0;
    juce::int64 samples = 0;
};

void setParameter (SelvaneAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = p.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::vector<PhraseNote> eighths (std::initializer_list<int> notes, double start = 0.0)
{
    std::vector<PhraseNote> out;
    double t = start;
    for (int n : notes)
    {
        // Example: eighths({60, 64}) gives (0, 0.225, 60) and (0.25, 0.475, 64).
        out.push_back ({ t, t + kEighth * kEighthGate, n });
        t += kEighth;
    }
    return out;
}

struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    // Transposed direct form II with a0 already divided out. z1 and z2 carry the state, so each
    // channel needs its own instance of each stage.
    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting filter for any sample rate.
std::array<Biquad, 2> kWeighting (double rate)
{
    std::array<Biquad, 2> f;
    {
        const double gain = 3.999843853973347, fc = 1681.974450955533, q = 0.7071752369554196;
        // Prewarped bilinear-transform coefficient, so the stage keeps its corner frequency at any
        // rate.
        const double k = std::tan (juce::MathConstants<double>::pi * fc / rate);
        const double vh = std::pow (10.0, gain / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        f[0].b0 = (vh + vb * k / q + k * k) / a0;
        f[0].b1 = 2.0 * (k * k - vh) / a0;
        f[0].b2 = (vh - vb * k / q + k * k) / a0;
        f[0].a1 = 2.0 * (k * k - 1.0) / a0;
        f[0].a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double fc = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (juce::MathConstants<double>::pi * fc / rate);
        const double a0 = 1.0 + k / q + k * k;
        // Numerator 1, -2, 1 puts a double zero at DC, so this stage removes DC and the lowest
        // frequencies.
        f[1].b0 = 1.0;
        f[1].b1 = -2.0;
        f[1].b2 = 1.0;
        f[1].a1 = 2.0 * (k * k - 1.0) / a0;
        f[1].a2 = (1.0 - k / q + k * k) / a0;
    }
    return f;
}

constexpr int kNumBands = 31;
// Band 17 is centred on 1 kHz, with three bands per octave. Band 0 is about 19.7 Hz and band 30
// about 20.2 kHz.
double bandCentre (int band) { return 1000.0 * std::pow (2.0, (band - 17) / 3.0); }
} // namespace

//==============================================================================
double Phrase::firstOn() const
{
    // Sentinel start value; an empty phrase reports 0 instead.
    double t = 1.0e9;
    for (const auto& n : notes)
        t = std::min (t, n.on);
    return notes.empty() ? 0.0 : t;
}

double Phrase::lastOff() const
{
    double t = 0.0;
    for (const auto& n : notes)
        t = std::max (t, n.off);
    return t;
}

int Render::at (double seconds) const noexcept
{
    // Rounds to the nearest sample and clamps it to 0..samples(), so the result also serves as an
    // exclusive end. Example: 0.4 s at 48 kHz is 19200.
    return (int) std::clamp (std::round (seconds * sampleRate), 0.0, (double) samples());
}

Phrase phraseFor (const juce::String& categoryId, int performMode)
{
    Phrase p;
    const auto held = [&p] (int note, double from, double length) {
        p.notes.push_back ({ from, from + length, note });
        p.heldPitch = note;
    };
    // The sequencer gets one C4 held for four bars (8 s). The arpeggiator gets a C–E–G chord for
    // the same time, with heldPitch 60.
    if (performMode == 1)
        held (60, 0.0, 4 * kBar);
    else if (performMode == 2)
    {
        for (int note : { 60, 64, 67 })
            p.notes.push_back ({ 0.0, 4 * kBar, note });
        p.heldPitch = 60;
    }
    else if (categoryId == "init")
        held (48, 0.0, 2.0);
    else if (categoryId == "fx")
        held (48, 0.0, 4.0);
    else if (categoryId == "leads")
        held (60, 0.0, 2.0);
    else if (categoryId == "textures")
        held (60, 0.0, 4.0);
    else if (categoryId.startsWith ("bass-"))
    {
        // Eight eighths fill 2 s, then the root is held from 2.0 s. heldPitch comes only from
        // held(), never from the eighths.
        p.notes = eighths ({ 36, 36, 43, 36, 48, 36, 46, 43 });
        held (36, 8 * kEighth, 2.0);
    }
    else if (categoryId == "plucks")
    {
        p.notes = eighths ({ 60, 64, 67, 72 });
        held (60, 4 * kEighth, 2.0);
    }
    else if (categoryId == "percussion")
        held (48, 0.0, 0.1);
    else // a category of its own: the lead's held note
        held (60, 0.0, 2.0);
    return p;
}

Render renderPhrase (SelvaneAudioProcessor& processor, const Phrase& phrase, const RenderOptions& options)
{
    // The limiter is switched off for every render, whatever the options say.
    setParameter (processor, "limiterEnable", 0.0f);
    if (options.delayAndReverbOff)
    {
        setParameter (processor, "delayEnable", 0.0f);
        setParameter (processor, "reverbEnable", 0.0f);
    }
    if (options.performOff)
        setParameter (processor, "performMode", 0.0f);
    if (options.macroAtFull >= 0)
    {
        // The same macro is set to full at indices 0 and 2.
        processor.setPerformMacroValue (options.macroAtFull, 1.0f, 0);
        processor.setPerformMacroValue (options.macroAtFull, 1.0f, 2);
    }

    PhrasePlayHead head;
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    // Rate and block size come from the options, so every measurement assumes this preparation
    // happened first.
    processor.prepareToPlay (options.sampleRate, options.blockSize);
    processor.getSequencer().setRandomSeed (kArpSeed);

    Render r;
    r.sampleRate = options.sampleRate;
    r.firstOn = phrase.firstOn();
    r.lastOff = phrase.lastOff();
    // The output is taken back by the latency the processor reports, as a host's delay
    // compensation does: every analysis lines up with the phrase's notes.
    const int latency = std::max (0, processor.getLatencySamples());
    // Example: lastOff 2.0 and tailSeconds 0.5 at 48 kHz give 120000 samples plus the latency. The
    // first latency samples are erased at the end, so 120000 are left.
    const int total = (int) std::ceil ((r.lastOff + options.tailSeconds) * options.sampleRate) + latency;
    r.left.assign ((size_t) total, 0.0f);
    r.right.assign ((size_t) total, 0.0f);

    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    if (options.wheel > 0.0f)
        events.push_back ({ 0, juce::MidiMessage::controllerEvent (1, 1, juce::roundToInt (options.wheel * 127.0f)) });
    if (options.pressure > 0.0f)
        events.push_back ({ 0, juce::MidiMessage::channelPressureChange (1, juce::roundToInt (options.pressure * 127.0f)) });
    // Offs sort before ons at the same sample, so a repeated note plays again.
    std::vector<Event> notes;
    for (const auto& n : phrase.notes)
    {
        notes.push_back ({ (int) std::lround (n.off * options.sampleRate), juce::MidiMessage::noteOff (1, n.note) });
        // Velocity 1.0 is the maximum.
        notes.push_back ({ (int) std::lround (n.on * options.sampleRate), juce::MidiMessage::noteOn (1, n.note, 1.0f) });
    }
    std::stable_sort (notes.begin(), notes.end(), [] (const Event& a, const Event& b) {
        if (a.sample != b.sample)
            return a.sample < b.sample;
        // Equal-sample offs go first. A note that starts where the same note ends is released
        // before it is struck again, instead of its off cancelling the new on.
        return a.message.isNoteOff() && ! b.message.isNoteOff();
    });
    events.insert (events.end(), notes.begin(), notes.end());

    juce::AudioBuffer<float> buffer (2, options.blockSize);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int done = 0; done < total;)
    {
        const int n = std::min (options.blockSize, total - done);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        // Events are taken in sorted order while they fall before this block's end. Each is placed
        // at its offset inside the block.
        while (next < events.size() && events[next].sample < done + n)
        {
            midi.addEvent (events[next].message, std::max (0, events[next].sample - done));
            ++next;
        }
        head.samples = done;
        head.seconds = done / options.sampleRate;
        // Example: done 24000 at 48 kHz is 0.5 s, which is 1 quarter note at 120 BPM.
        head.ppq = head.seconds * kPhraseBpm / 60.0;
        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, r.left.begin() + done);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, r.right.begin() + done);
        done += n;
    }
    // The play head is a local object, so the processor must not keep a pointer to it.
    processor.setPlayHead (nullptr);
    r.left.erase (r.left.begin(), r.left.begin() + latency);
    r.right.erase (r.right.begin(), r.right.begin() + latency);
    return r;
}

//==============================================================================
double integratedLoudness (const Render& r, double from, double to)
{
    const double block = 0.4, step = 0.1;
    // At least one 400 ms block is always asked for, even for a shorter range.
    to = std::max (to, from + block);
    // Fresh filters for each call and channel start from zero state at `from`.
    auto filters = std::array { kWeighting (r.sampleRate), kWeighting (r.sampleRate) };
    const int a = r.at (from), b = r.at (to);
    std::vector<double> squares[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? r.left : r.right;
        auto& f = filters[(size_t) ch];
        for (int i = a; i < b; ++i)
        {
            const double y = f[1].process (f[0].process (x[(size_t) i]));
            squares[ch].push_back (y * y);
        }
    }
    // 400 ms blocks stepped every 100 ms, so neighbouring blocks overlap by 75%. The two channels'
    // mean squares are summed with equal weight.
    const int blockLength = (int) std::lround (block * r.sampleRate), hop = (int) std::lround (step * r.sampleRate);
    std::vector<double> powers;
    for (int start = 0; start + blockLength <= (int) squares[0].size(); start += hop)
    {
        double z = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            z += std::accumulate (squares[ch].begin() + start, squares[ch].begin() + start + blockLength, 0.0) / blockLength;
        powers.push_back (z);
    }
    // The floor keeps the log finite for silent blocks.
    const auto loudnessOf = [] (double z) { return -0.691 + 10.0 * std::log10 (std::max (z, 1.0e-30)); };
    const auto gatedMean = [&] (double gate) {
        double sum = 0.0;
        int count = 0;
        for (double z : powers)
            if (loudnessOf (z) > gate)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    // Blocks at or below -70 LUFS are dropped. If none are left, the render counts as silent and
    // -200 is returned.
    const double absoluteMean = gatedMean (-70.0);
    if (absoluteMean <= 0.0)
        return -200.0;
    // Relative gate: only blocks louder than 10 LU under the first mean count. Example: blocks at
    // -20 and -40 average to about -23, the gate is -33, and only -20 is left, giving -20.
    return loudnessOf (gatedMean (loudnessOf (absoluteMean) - 10.0));
}

double samplePeak (const Render& r, double from, double to)
{
    // Linear, not dB, across both channels; an empty range gives 0.
    double peak = 0.0;
    for (int i = r.at (from), end = r.at (to); i < end; ++i)
        peak = std::max ({ peak, (double) std::abs (r.left[(size_t) i]), (double) std::abs (r.right[(size_t) i]) });
    return peak;
}

double meanValue (const Render& r)
{
    double sum = 0.0;
    for (size_t i = 0; i < r.left.size(); ++i)
        sum += 0.5 * ((double) r.left[i] + (double) r.right[i]);
    // The average of the mid signal over the whole render, so it reads DC offset; an empty render
    // gives 0.
    return r.left.empty() ? 0.0 : sum / (double) r.left.size();
}

bool allFiniteAndNormal (const Render& r)
{
    for (const auto* channel : { &r.left, &r.right })
        for (float x : *channel)
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return false;
    return true;
}

//==============================================================================
Spectrogram thirdOctaveSpectrogram (const Render& r, double from, double to)
{
    // An 8192-point FFT. Each 50 ms frame is zero-padded into it, so the bins are finer than the
    // frame alone would give.
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    const int frame = (int) std::lround (0.05 * r.sampleRate);
    const int a = r.at (from), b = r.at (to);

    // Bins of each band, edges a sixth of an octave either side of its centre.
    std::vector<std::pair<int, int>> bins;
    for (int k = 0; k < kNumBands; ++k)
    {
        const double lo = bandCentre (k) * std::pow (2.0, -1.0 / 6.0), hi = bandCentre (k) * std::pow (2.0, 1.0 / 6.0);
        const int first = (int) std::ceil (lo * size / r.sampleRate), last = (int) std::floor (hi * size / r.sampleRate);
        // Bins start at 1 to skip DC, stop at Nyquist, and always keep at least `first`. Example:
        // band 0 at 48 kHz spans 17.5–22.1 Hz, which is bins 2.99–3.77, so it is bin 3 alone.
        bins.push_back ({ std::max (1, first), std::min (size / 2, std::max (first, last)) });
    }

    Spectrogram out;
    std::vector<float> data ((size_t) size * 2);
    // Frames do not overlap, and a trailing partial frame is dropped.
    for (int start = a; start + frame <= b; start += frame)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < frame; ++i)
        {
            // A Hann window over the mid signal.
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i + 0.5) / frame);
            data[(size_t) i] = (float) (w * 0.5 * ((double) r.left[(size_t) (start + i)] + (double) r.right[(size_t) (start + i)]));
        }
        // The array holds 2×size floats because the transform works in place. Magnitudes land in
        // the first half.
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        std::vector<float> bands;
        for (const auto& [first, last] : bins)
        {
            double e = 0.0;
            for (int k = first; k <= last; ++k)
                e += (double) data[(size_t) k] * data[(size_t) k];
            // Band energy in dB; a silent band reads -200.
            bands.push_back ((float) (10.0 * std::log10 (e + 1.0e-20)));
        }
        out.push_back (bands);
    }
    return out;
}

double spectrogramDistance (const Spectrogram& a, const Spectrogram& b, bool normalise)
{
    // Only the frames both spectrograms share are compared. With none, the distance is 0.
    const size_t frames = std::min (a.size(), b.size());
    if (frames == 0)
        return 0.0;
    const auto prepared = [frames, normalise] (const Spectrogram& s) {
        double loudest = -1.0e9, power = 0.0;
        for (size_t f = 0; f < frames; ++f)
            for (float v : s[f])
            {
                loudest = std::max (loudest, (double) v);
                power += std::pow (10.0, v / 10.0);
            }
        // With normalise, each spectrogram is shifted so that its mean cell power is 0 dB. A
        // uniform level difference then counts as nothing.
        const double shift = normalise ? -10.0 * std::log10 (power / (frames * kNumBands)) : 0.0;
        std::vector<double> cells;
        for (size_t f = 0; f < frames; ++f)
            for (float v : s[f])
                cells.push_back (std::max ((double) v, loudest - 60.0) + shift);
        return cells;
    };
    const auto x = prepared (a), y = prepared (b);
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += (x[i] - y[i]) * (x[i] - y[i]);
    // The RMS difference per cell, in dB. Example: the same sound 6 dB quieter gives 6 without
    // normalise and 0 with it, provided no floor is hit.
    return std::sqrt (sum / (double) x.size());
}

FrameMeasures measureFrames (const Render& r, double from, double to, double frameSeconds)
{
    FrameMeasures m;
    m.frameSeconds = frameSeconds;
    const auto spectra = thirdOctaveSpectrogram (r, from, to); // 50 ms frames
    const int frame = (int) std::lround (frameSeconds * r.sampleRate);
    for (int start = r.at (from), f = 0; start + frame <= r.at (to); start += frame, ++f)
    {
        double sum = 0.0;
        int crossings = 0;
        float previous = 0.0f;
        for (int i = start; i < start + frame; ++i)
        {
            const float x = 0.5f * (r.left[(size_t) i] + r.right[(size_t) i]);
            sum += (double) x * x;
            // A crossing is counted only within the frame, never against the previous frame's last
            // sample. A 100 Hz sine gives about 20 per 50 ms, which is 400 per second.
            if ((x >= 0.0f) != (previous >= 0.0f) && i > start)
                ++crossings;
            previous = x;
        }
        m.levelDb.push_back (10.0 * std::log10 (sum / frame + 1.0e-20));
        m.zeroCrossingsPerSecond.push_back (crossings / frameSeconds);
        double weighted = 0.0, total = 0.0;
        // The centroid is computed only for 50 ms frames, which then line up one to one with the
        // spectrogram's frames from the same start. Other frame lengths get 0.
        if (frameSeconds == 0.05 && f < (int) spectra.size())
            for (int k = 0; k < kNumBands; ++k)
            {
                // Weighted by band amplitude, as spectral centroids usually are.
                const double e = std::pow (10.0, spectra[(size_t) f][(size_t) k] / 20.0);
                weighted += e * bandCentre (k);
                total += e;
            }
        m.centroidHz.push_back (total > 0.0 ? weighted / total : 0.0);
    }
    return m;
}
} // namespace selvane::factory
