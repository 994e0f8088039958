// A small JACK client for the standalone's JACK test: finds the product's audio outputs and its
// MIDI input on the server named by JACK_DEFAULT_SERVER, connects to them, records a stretch
// before a note and a stretch while a note plays through the MIDI port, and prints what it heard.
//   selvane_jack_probe <client name prefix> <note> <seconds to wait for the ports> [<client>:<port>]
// Given a source port, the probe plays through that port (its own client and port of that name)
// and leaves it for the product to connect: it waits for the connection instead of making it.
// Exits 0 when the note is heard (finite, well above what came before it, at the note's pitch
// within a quarter tone), 1 when it is not, 2 when the ports or the server cannot be found in time.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kChannels = 2;

struct Probe
{
    jack_client_t* client = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* inputs[kChannels] {};
    std::vector<float> recorded[kChannels];
    size_t quietFrames = 0, noteFrames = 0;
    unsigned char note = 48;
    std::atomic<size_t> frame { 0 };
    std::atomic<bool> armed { false };

    // Records once armed: the quiet stretch, then a note-on at its first frame and the note's
    // stretch, then a note-off.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Probe*> (arg);
        void* midi = jack_port_get_buffer (self.midiOut, frames);
        jack_midi_clear_buffer (midi);
        if (! self.armed)
            return 0;

        const size_t start = self.frame.load();
        const size_t total = self.quietFrames + self.noteFrames;
        if (start >= total)
            return 0;
        const auto send = [&] (size_t at, unsigned char status, unsigned char velocity) {
            if (at >= start && at < start + frames)
            {
                const unsigned char bytes[3] = { status, self.note, velocity };
                jack_midi_event_write (midi, (jack_nframes_t) (at - start), bytes, 3);
            }
        };
        send (self.quietFrames, 0x90, 100);
        send (total - frames, 0x80, 0);

        for (int c = 0; c < kChannels; ++c)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (self.inputs[c], frames));
            for (jack_nframes_t i = 0; i < frames && start + i < total; ++i)
                self.recorded[c][start + i] = in[i];
        }
        self.frame = start + frames;
        return 0;
    }
};

std::vector<std::string> portsOf (jack_client_t* client, const std::string& prefix, const char* type, unsigned long flags)
{
    std::vector<std::string> names;
    const std::string pattern = "^" + prefix;
    if (const char** ports = jack_get_ports (client, pattern.c_str(), type, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.emplace_back (ports[i]);
        jack_free (ports);
    }
    return names;
}

struct Level
{
    double peak = 0.0, rms = 0.0;
    size_t nonFinite = 0;
};

Level measure (const Probe& probe, size_t from, size_t to)
{
    Level level;
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : probe.recorded)
        for (size_t i = from; i < to; ++i)
        {
            const double x = channel[i];
            if (! std::isfinite (x))
            {
                ++level.nonFinite;
                continue;
            }
            level.peak = std::max (level.peak, std::abs (x));
            sum += x * x;
            ++count;
        }
    level.rms = count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    return level;
}
// The fundamental of the first channel over [from, to) by the cumulative-mean-normalised
// difference function: the first lag whose dip falls under the threshold, at its deepest point.
// 0 when no lag between 30 Hz and 4 kHz dips that far.
double fundamentalOfStretch (const Probe& probe, size_t from, size_t to, double rate)
{
    const auto& x = probe.recorded[0];
    const size_t minLag = (size_t) (rate / 4000.0), maxLag = (size_t) (rate / 30.0);
    if (to <= from + 2 * maxLag)
        return 0.0;
    const size_t window = to - from - maxLag;
    std::vector<double> d (maxLag + 1, 0.0);
    for (size_t lag = 1; lag <= maxLag; ++lag)
        for (size_t i = from; i < from + window; ++i)
        {
            const double diff = (double) x[i] - (double) x[i + lag];
            d[lag] += diff * diff;
        }
    double running = 0.0;
    for (size_t lag = 1; lag <= maxLag; ++lag)
    {
        running += d[lag];
        d[lag] = running > 0.0 ? d[lag] * (double) lag / running : 1.0;
    }
    for (size_t lag = std::max<size_t> (minLag, 2); lag < maxLag; ++lag)
        if (d[lag] < 0.2)
        {
            while (lag + 1 < maxLag && d[lag + 1] < d[lag])
                ++lag;
            // A parabola through the dip and its neighbours places it between samples.
            const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
            const double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
            return rate / ((double) lag + shift);
        }
    return 0.0;
}

// The pitch most stretches of a tenth of a second agree on: a cycle the standalone missed on a
// loaded machine leaves a gap in the recording, which can make one window of the whole note read
// as a multiple of its period (seen once: two octaves down); it spoils a stretch or two, not most.
double fundamental (const Probe& probe, size_t from, size_t to, double rate)
{
    const auto stretch = (size_t) (0.12 * rate), step = (size_t) (0.1 * rate);
    std::vector<double> pitches;
    for (size_t start = from; start + stretch <= to; start += step)
        if (const auto pitch = fundamentalOfStretch (probe, start, start + stretch, rate); pitch > 0.0)
            pitches.push_back (pitch);
    if (pitches.size() < 3)
        return 0.0;
    std::nth_element (pitches.begin(), pitches.begin() + (std::ptrdiff_t) (pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s <client name prefix> <note> <seconds to wait> [<client>:<port>]\n", argv[0]);
        return 2;
    }
    const std::string prefix = argv[1];
    const std::string source = argc > 4 ? argv[4] : "";
    const auto colon = source.find (':');
    const std::string clientName = colon != std::string::npos ? source.substr (0, colon) : "selvane_probe";
    const std::string midiPortName = colon != std::string::npos ? source.substr (colon + 1) : "midi_out";
    Probe probe;
    probe.note = (unsigned char) std::atoi (argv[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[3]));

    jack_status_t status {};
    probe.client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (probe.client == nullptr)
    {
        std::printf ("no JACK server (status 0x%x)\n", (unsigned) status);
        return 2;
    }

    // The product's audio outputs and MIDI input, as any patchbay would list them.
    std::vector<std::string> outputs, midiInputs;
    while (std::chrono::steady_clock::now() < deadline)
    {
        outputs = portsOf (probe.client, prefix, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        midiInputs = portsOf (probe.client, prefix, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        if (outputs.size() >= (size_t) kChannels && ! midiInputs.empty())
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    for (const auto& name : outputs)
        std::printf ("audio output %s\n", name.c_str());
    for (const auto& name : midiInputs)
        std::printf ("MIDI input %s\n", name.c_str());
    if (outputs.size() < (size_t) kChannels || midiInputs.empty())
    {
        std::printf ("the ports of %s did not appear in time\n", prefix.c_str());
        jack_client_close (probe.client);
        return 2;
    }

    const double rate = jack_get_sample_rate (probe.client);
    probe.quietFrames = (size_t) (0.5 * rate);
    probe.noteFrames = (size_t) (1.5 * rate);
    for (auto& channel : probe.recorded)
        channel.assign (probe.quietFrames + probe.noteFrames, 0.0f);

    probe.midiOut = jack_port_register (probe.client, midiPortName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (int c = 0; c < kChannels; ++c)
        probe.inputs[c] = jack_port_register (probe.client, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsInput, 0);
    jack_set_process_callback (probe.client, Probe::process, &probe);
    // As a source's own program (a MIDI bridge) may, the port is there a while before the client
    // is active, and until then the server refuses connections to it.
    if (! source.empty())
        std::this_thread::sleep_for (std::chrono::seconds (1));
    if (jack_activate (probe.client) != 0)
    {
        std::printf ("cannot activate the probe\n");
        jack_client_close (probe.client);
        return 2;
    }
    bool connected = true;
    if (source.empty())
        connected = jack_connect (probe.client, jack_port_name (probe.midiOut), midiInputs.front().c_str()) == 0;
    else
    {
        while (! jack_port_connected_to (probe.midiOut, midiInputs.front().c_str()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (! jack_port_connected_to (probe.midiOut, midiInputs.front().c_str()))
        {
            std::printf ("FAIL: %s was not connected to %s in time\n", jack_port_name (probe.midiOut), midiInputs.front().c_str());
            jack_client_close (probe.client);
            return 1;
        }
    }
    for (int c = 0; c < kChannels; ++c)
        connected = connected && jack_connect (probe.client, outputs[(size_t) c].c_str(), jack_port_name (probe.inputs[c])) == 0;
    if (! connected)
    {
        std::printf ("cannot connect to the ports\n");
        jack_client_close (probe.client);
        return 2;
    }

    // Let the connections settle before the quiet stretch starts.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    probe.armed = true;
    const size_t total = probe.quietFrames + probe.noteFrames;
    while (probe.frame.load() < total && std::chrono::steady_clock::now() < deadline + std::chrono::seconds (10))
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    const size_t recorded = probe.frame.load();
    jack_client_close (probe.client);
    if (recorded < total)
    {
        std::printf ("the server stopped after %zu of %zu frames\n", recorded, total);
        return 2;
    }

    const auto before = measure (probe, 0, probe.quietFrames);
    const auto during = measure (probe, probe.quietFrames, total);
    std::printf ("before the note: peak %.6f rms %.6f; with the note: peak %.6f rms %.6f; non-finite samples %zu\n",
                 before.peak, before.rms, during.peak, during.rms, before.nonFinite + during.nonFinite);
    const bool heard = during.rms > 1.0e-3 && during.rms > 10.0 * before.rms && during.peak <= 4.0;
    const bool finite = before.nonFinite + during.nonFinite == 0;
    // The held part of the note, past its attack.
    const double expected = 440.0 * std::pow (2.0, ((double) probe.note - 69.0) / 12.0);
    const double heardPitch = fundamental (probe, probe.quietFrames + (size_t) (0.3 * rate), total - (size_t) (0.2 * rate), rate);
    const bool inTune = heardPitch > 0.0 && std::abs (12.0 * std::log2 (heardPitch / expected)) < 0.5;
    std::printf ("pitch %.2f Hz, note %d is %.2f Hz\n", heardPitch, (int) probe.note, expected);
    const bool pass = heard && finite && inTune;
    std::printf (pass ? "the note was heard\n" : "FAIL: the note was not heard as expected\n");
    return pass ? 0 : 1;
}
