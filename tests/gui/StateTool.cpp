// What the standalone saved, read back through the processor itself: the end-to-end scripts quit
// the standalone, then ask this tool what its "filterState" settings key holds, or how it sounds.
//
//   selvane_state_tool xml <settings file>                  the state document as the processor writes it
//   selvane_state_tool get <settings file> <id>...          "id=value" per parameter, in real units
//   selvane_state_tool render <settings file> <out.wav> [note] [seconds]
//       a held note rendered offline at 48 kHz from that state; prints "peak=... rms=..."
//   selvane_state_tool spread <settings file> [id=value]...
//       that state with the parameters set (real units), a held C3 for 3 s: prints the standard
//       deviation in Hz of the spectral centroid over 2048-sample frames after the attack, which
//       grows when a modulation moves the timbre
//   selvane_state_tool swing <settings file> [id=value]...
//       the same render: prints "spread=<Hz> rate=<Hz>", the spread and the rate at which the
//       centroid swings (the strongest repeat of its track, 0 when none stands out)
//   selvane_state_tool sequence <settings file> [steps]
//       the saved pattern played by the sequencer (performMode SEQ, a key held at patternRoot so
//       nothing transposes, 120 BPM, no host transport); prints one line per step: the step, the
//       note the sequencer played (-1 for none) and the pitch estimated from the audio
//   selvane_state_tool seed <settings file> <factory preset file> [id=value]...
//       writes the settings file's "filterState" (other keys kept; the file made when missing):
//       that factory preset with the parameters set (real units), for the standalone to start with
//
// Exit status 0 on success, 1 when the state cannot be read or restored, 2 on bad arguments.
#include "processor/PluginProcessor.h"
#include "ui/settings/SettingsStore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
int fail (const juce::String& message, int status = 1)
{
    std::cerr << message << std::endl;
    return status;
}

// The processor restored from the settings file's "filterState"; null with a message on failure.
std::unique_ptr<SelvaneAudioProcessor> restoredProcessor (const juce::File& settings, juce::String& error)
{
    const auto document = selvane::ui::readSettingsDocument (settings);
    const auto encoded = document.values["filterState"];
    if (encoded.isEmpty())
    {
        error = settings.getFullPathName() + " holds no filterState";
        return nullptr;
    }
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (encoded) || data.getSize() == 0)
    {
        error = "filterState is not base64";
        return nullptr;
    }
    auto processor = std::make_unique<SelvaneAudioProcessor>();
    if (! processor->restoreState (data.getData(), static_cast<int> (data.getSize())))
    {
        error = "the processor refused the saved state";
        return nullptr;
    }
    return processor;
}

int render (SelvaneAudioProcessor& processor, const juce::File& out, int note, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    const int total = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> all (2, total), buffer (2, block);
    all.clear();
    double sumSquares = 0.0;
    float peak = 0.0f;
    bool finite = true;
    for (int start = 0; start < total; start += block)
    {
        const int n = juce::jmin (block, total - start);
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        if (start + n >= total)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), n - 1);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
        {
            all.copyFrom (ch, start, buffer, ch, 0, n);
            for (int i = 0; i < n; ++i)
            {
                const float s = buffer.getSample (ch, i);
                finite = finite && std::isfinite (s);
                peak = juce::jmax (peak, std::abs (s));
                sumSquares += static_cast<double> (s) * s;
            }
        }
    }
    processor.releaseResources();
    if (! finite)
        return fail ("the render holds non-finite samples");

    out.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (out.createOutputStream().release());
    if (stream == nullptr)
        return fail ("cannot write " + out.getFullPathName());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write a wav file");
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (all, 0, total);
    writer.reset();
    std::cout << "peak=" << peak << " rms=" << std::sqrt (sumSquares / juce::jmax (1, 2 * total)) << std::endl;
    return 0;
}
// The held note's spectral-centroid spread, -1 when the render is not finite.
double centroidSpread (SelvaneAudioProcessor& processor, std::vector<double>* track = nullptr)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256, order = 11, frame = 1 << order, hop = frame / 2;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    const int total = static_cast<int> (3.0 * rate);
    std::vector<float> mono (static_cast<size_t> (total));
    juce::AudioBuffer<float> buffer (2, block);
    for (int start = 0; start < total; start += block)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < block && start + i < total; ++i)
            mono[static_cast<size_t> (start + i)] = 0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i));
    }
    processor.releaseResources();

    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (frame, juce::dsp::WindowingFunction<float>::hann);
    std::vector<float> data (2 * frame);
    std::vector<double> centroids;
    for (int start = static_cast<int> (0.3 * rate); start + frame <= total; start += hop)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        std::copy_n (mono.begin() + start, frame, data.begin());
        window.multiplyWithWindowingTable (data.data(), frame);
        fft.performFrequencyOnlyForwardTransform (data.data());
        double weighted = 0.0, sum = 0.0;
        for (int bin = 1; bin < frame / 2; ++bin)
        {
            const double magnitude = data[static_cast<size_t> (bin)];
            weighted += magnitude * bin * rate / frame;
            sum += magnitude;
        }
        if (! std::isfinite (weighted) || ! std::isfinite (sum))
            return -1.0;
        if (sum > 1.0e-9)
            centroids.push_back (weighted / sum);
    }
    if (track != nullptr)
        *track = centroids;
    if (centroids.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (const auto c : centroids)
        mean += c;
    mean /= static_cast<double> (centroids.size());
    double variance = 0.0;
    for (const auto c : centroids)
        variance += (c - mean) * (c - mean);
    return std::sqrt (variance / static_cast<double> (centroids.size()));
}

// How many times a second a centroid track (one value per 1024 samples at 48 kHz) repeats: the lag
// of its strongest autocorrelation past the first zero crossing; 0 when none stands out.
double swingRate (const std::vector<double>& track)
{
    const auto n = static_cast<int> (track.size());
    if (n < 8)
        return 0.0;
    double mean = 0.0;
    for (const auto c : track)
        mean += c;
    mean /= n;
    const auto correlation = [&] (int lag) {
        double sum = 0.0, energy = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double a = track[static_cast<size_t> (i)] - mean;
            energy += a * a;
            if (i + lag < n)
                sum += a * (track[static_cast<size_t> (i + lag)] - mean);
        }
        return energy > 0.0 ? sum / energy : 0.0;
    };
    int lag = 1;
    while (lag < n / 2 && correlation (lag) > 0.0)
        ++lag;
    int best = 0;
    double strongest = 0.1;
    for (; lag < n / 2; ++lag)
        if (const double r = correlation (lag); r > strongest)
        {
            strongest = r;
            best = lag;
        }
    return best > 0 ? 48000.0 / 1024.0 / best : 0.0;
}

// The fundamental of a stretch of audio in MIDI note units (YIN's normalised difference), or
// NaN when none stands out.
double estimatePitch (const float* x, int length, double rate)
{
    const int window = length / 2, maxLag = juce::jmin (length - window - 2, static_cast<int> (rate / 30.0));
    const int minLag = static_cast<int> (rate / 2000.0);
    std::vector<double> d (static_cast<size_t> (maxLag + 2), 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double diff = x[i] - x[i + lag];
            sum += diff * diff;
        }
        d[static_cast<size_t> (lag)] = sum;
    }
    std::vector<double> cmnd (d.size(), 1.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        running += d[static_cast<size_t> (lag)];
        cmnd[static_cast<size_t> (lag)] = running > 0.0 ? d[static_cast<size_t> (lag)] * lag / running : 1.0;
    }
    int best = -1;
    for (int lag = juce::jmax (2, minLag); lag < maxLag; ++lag)
        if (cmnd[static_cast<size_t> (lag)] < 0.15)
        {
            while (lag + 1 < maxLag && cmnd[static_cast<size_t> (lag + 1)] < cmnd[static_cast<size_t> (lag)])
                ++lag;
            best = lag;
            break;
        }
    if (best < 0)
        return std::nan ("");
    const double a = cmnd[static_cast<size_t> (best - 1)], b = cmnd[static_cast<size_t> (best)], c = cmnd[static_cast<size_t> (best + 1)];
    const double denominator = a - 2.0 * b + c;
    const double lag = best + (std::abs (denominator) > 1.0e-12 ? 0.5 * (a - c) / denominator : 0.0);
    return 69.0 + 12.0 * std::log2 (rate / lag / 440.0);
}

int sequence (SelvaneAudioProcessor& processor, int steps)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    if (auto* mode = processor.getParameterTree().getParameter ("performMode"))
        mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    const int root = juce::jlimit (0, 127, juce::roundToInt (processor.getParameterTree().getRawParameterValue ("patternRoot")->load()));
    processor.setPlayHead (nullptr);
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);

    // Step starts from the sequencer's own position; the pitches from the audio alone.
    std::vector<float> audio;
    std::vector<int> starts, notes;
    juce::AudioBuffer<float> buffer (2, block);
    int lastStep = -1;
    for (int start = 0; start < static_cast<int> (rate * 20.0); start += block)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, root, 0.8f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            audio.push_back (buffer.getSample (0, i));
        const int step = processor.getPlayingStep();
        if (step != lastStep && step >= 0)
        {
            const bool roundAgain = step == 0 && ! starts.empty();
            starts.push_back (start + block);
            notes.push_back (processor.getSequencerNote());
            lastStep = step;
            if (roundAgain || static_cast<int> (starts.size()) > steps)
                break;
        }
    }
    processor.releaseResources();
    if (starts.size() < 2)
        return fail ("the sequencer did not play");
    for (size_t k = 0; k + 1 < starts.size() && static_cast<int> (k) < steps; ++k)
    {
        const int length = starts[k + 1] - starts[k];
        const int from = starts[k] + length / 4, count = length / 2;
        const double pitch = from + count <= static_cast<int> (audio.size()) ? estimatePitch (audio.data() + from, count, rate) : std::nan ("");
        std::cout << "step " << k << " note " << notes[k] << " pitch " << (std::isfinite (pitch) ? juce::String (pitch, 2) : juce::String ("-"))
                  << std::endl;
    }
    return 0;
}

// Sets parameters from "id=value" arguments (real units); false with a message on a bad one.
bool assignParameters (SelvaneAudioProcessor& processor, char** first, char** last, juce::String& error)
{
    for (auto** arg = first; arg != last; ++arg)
    {
        const auto assignment = juce::String::fromUTF8 (*arg);
        auto* parameter = processor.getParameterTree().getParameter (assignment.upToFirstOccurrenceOf ("=", false, false));
        if (parameter == nullptr || ! assignment.contains ("="))
        {
            error = "not a parameter assignment: " + assignment;
            return false;
        }
        const float value = assignment.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return true;
}

int seed (const juce::File& settings, const juce::String& presetFile, char** first, char** last)
{
    SelvaneAudioProcessor processor;
    if (! processor.loadFactoryPreset (presetFile, false))
        return fail ("no factory preset " + presetFile);
    juce::String error;
    if (! assignParameters (processor, first, last, error))
        return fail (error, 2);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::unique_ptr<juce::XmlElement> root;
    if (settings.existsAsFile())
        root = juce::parseXML (settings);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("PROPERTIES");
    juce::XmlElement* entry = nullptr;
    for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            entry = value;
    if (entry == nullptr)
    {
        entry = root->createNewChildElement ("VALUE");
        entry->setAttribute ("name", "filterState");
    }
    entry->setAttribute ("val", state.toBase64Encoding());
    settings.getParentDirectory().createDirectory();
    if (! root->writeTo (settings))
        return fail ("could not write " + settings.getFullPathName());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 3)
        return fail ("usage: selvane_state_tool xml|get|render|spread|swing|sequence|seed <settings file> ...", 2);
    const juce::String command (argv[1]);
    const juce::File settings (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    if (command == "seed")
        return argc >= 4 ? seed (settings, juce::String::fromUTF8 (argv[3]), argv + 4, argv + argc)
                         : fail ("usage: selvane_state_tool seed <settings file> <factory preset file> [id=value]...", 2);
    juce::String error;
    auto processor = restoredProcessor (settings, error);
    if (processor == nullptr)
        return fail (error);

    if (command == "xml")
    {
        auto xml = processor->createStateXml();
        if (xml == nullptr)
            return fail ("no state document");
        std::cout << xml->toString().toStdString();
        return 0;
    }
    if (command == "get")
    {
        for (int i = 3; i < argc; ++i)
        {
            const juce::String id (argv[i]);
            auto* parameter = processor->getParameterTree().getParameter (id);
            if (parameter == nullptr)
                return fail ("no parameter " + id);
            const float value = parameter->convertFrom0to1 (parameter->getValue());
            std::cout << id << "=" << juce::String (value, 4) << " (" << parameter->getCurrentValueAsText() << ")" << std::endl;
        }
        return 0;
    }
    if (command == "render" && argc >= 4)
    {
        const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));
        const int note = argc >= 5 ? juce::jlimit (0, 127, juce::String (argv[4]).getIntValue()) : 48;
        const double seconds = argc >= 6 ? juce::jlimit (0.05, 30.0, juce::String (argv[5]).getDoubleValue()) : 1.0;
        return render (*processor, out, note, seconds);
    }
    if (command == "spread" || command == "swing")
    {
        if (! assignParameters (*processor, argv + 3, argv + argc, error))
            return fail (error, 2);
        std::vector<double> track;
        const double spread = centroidSpread (*processor, &track);
        if (spread < 0.0)
            return fail ("the render holds non-finite samples");
        if (command == "swing")
            std::cout << "spread=" << juce::String (spread, 2) << " rate=" << juce::String (swingRate (track), 3) << std::endl;
        else
            std::cout << juce::String (spread, 2) << std::endl;
        return 0;
    }
    if (command == "sequence")
        return sequence (*processor, argc >= 4 ? juce::jlimit (1, 128, juce::String (argv[3]).getIntValue()) : 16);
    return fail ("unknown command " + command, 2);
}
