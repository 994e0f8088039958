// Developer tool: how far two sets of renders (the <name>.f32 files the bench's fixed runs and
// factory phrases write under SELVANE_RENDER_DIR) lie apart, for a change meant to move samples
// only where no one can hear it. For each render in both folders: its own peak and RMS, the
// largest difference in dBFS, and the difference against the render's own level (the largest
// difference over its peak, the difference's RMS over its RMS), how many samples lie more than
// -100 dBFS apart, and, for renders whose waveform wanders off (a bit crusher's step taken on the
// other side, a chaotic feedback path), what a listener would go by: the change of integrated
// loudness and the distance of the 1/3-octave spectrograms (48 kHz assumed). Exits 1 when a
// render is missing from the new folder or changed length, 0 otherwise.
//
//   selvane_render_diff <old folder> <new folder>
#include "PhraseRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<float> readFloats (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> samples (std::filesystem::file_size (path) / sizeof (float));
    in.read (reinterpret_cast<char*> (samples.data()), static_cast<std::streamsize> (samples.size() * sizeof (float)));
    if (! in)
        samples.clear();
    return samples;
}

double dB (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -999.0; }

struct Comparison
{
    double peak = 0.0, rms = 0.0, largestDifference = 0.0, differenceRms = 0.0;
    size_t differing = 0, audible = 0;
};

constexpr double kAudibleDifference = 1.0e-5; // -100 dBFS

selvane::factory::Render asRender (const std::vector<float>& frames)
{
    selvane::factory::Render r;
    r.sampleRate = 48000.0;
    for (size_t i = 0; i + 1 < frames.size(); i += 2)
    {
        r.left.push_back (frames[i]);
        r.right.push_back (frames[i + 1]);
    }
    return r;
}

Comparison compare (const std::vector<float>& before, const std::vector<float>& after)
{
    Comparison c;
    double energy = 0.0, differenceEnergy = 0.0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        const double a = before[i], d = static_cast<double> (after[i]) - a;
        c.peak = std::max (c.peak, std::abs (a));
        energy += a * a;
        // A NaN on either side counts as the largest difference there can be.
        const double size = std::isnan (d) ? INFINITY : std::abs (d);
        c.largestDifference = std::max (c.largestDifference, size);
        differenceEnergy += size * size;
        c.differing += before[i] != after[i] || std::isnan (d) ? 1 : 0;
        c.audible += size > kAudibleDifference ? 1 : 0;
    }
    const double n = static_cast<double> (std::max<size_t> (1, before.size()));
    c.rms = std::sqrt (energy / n);
    c.differenceRms = std::sqrt (differenceEnergy / n);
    return c;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <old folder> <new folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path oldFolder (argv[1]), newFolder (argv[2]);
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator (oldFolder))
        if (entry.path().extension() == ".f32")
            names.push_back (entry.path().filename());
    std::sort (names.begin(), names.end());

    std::printf ("%-28s %8s %6s %6s %8s %8s %8s %8s %9s %7s %7s\n", "render", "frames", "peak", "rms", "changed", "max diff",
                 "max/peak", "rms/rms", ">-100dBFS", "LU", "spectro");
    int faults = 0, identical = 0;
    double worst = 0.0, worstAgainstPeak = -999.0, worstAgainstRms = -999.0;
    std::string worstName, worstPeakName, worstRmsName;
    for (const auto& name : names)
    {
        const auto before = readFloats (oldFolder / name);
        if (! std::filesystem::exists (newFolder / name))
        {
            std::printf ("%-28s missing from the new folder\n", name.stem().c_str());
            ++faults;
            continue;
        }
        const auto after = readFloats (newFolder / name);
        if (after.size() != before.size())
        {
            std::printf ("%-28s length %zu against %zu\n", name.stem().c_str(), after.size(), before.size());
            ++faults;
            continue;
        }
        const auto c = compare (before, after);
        if (c.differing == 0)
            ++identical;
        const double againstPeak = dB (c.largestDifference) - dB (c.peak);
        const double againstRms = dB (c.differenceRms) - dB (c.rms);
        double loudness = 0.0, distance = 0.0;
        if (c.audible > 0)
        {
            const auto a = asRender (before), b = asRender (after);
            const double seconds = a.samples() / a.sampleRate;
            using namespace selvane::factory;
            loudness = integratedLoudness (b, 0.0, seconds) - integratedLoudness (a, 0.0, seconds);
            distance = spectrogramDistance (thirdOctaveSpectrogram (a, 0.0, seconds), thirdOctaveSpectrogram (b, 0.0, seconds), false);
        }
        std::printf ("%-28s %8zu %6.1f %6.1f %7.2f%% %8.1f %8.1f %8.1f %9zu %7.3f %7.3f\n", name.stem().c_str(), before.size() / 2,
                     dB (c.peak), dB (c.rms),
                     100.0 * static_cast<double> (c.differing) / static_cast<double> (std::max<size_t> (1, before.size())),
                     dB (c.largestDifference), c.differing > 0 ? againstPeak : -999.0, c.differing > 0 ? againstRms : -999.0,
                     c.audible, loudness, distance);
        if (c.differing == 0)
            continue;
        if (c.largestDifference >= worst)
            worst = c.largestDifference, worstName = name.stem();
        if (againstPeak >= worstAgainstPeak)
            worstAgainstPeak = againstPeak, worstPeakName = name.stem();
        if (againstRms >= worstAgainstRms)
            worstAgainstRms = againstRms, worstRmsName = name.stem();
    }
    std::printf ("\n%zu renders, %d identical, %d missing or of another length\n", names.size(), identical, faults);
    if (! worstName.empty())
        std::printf ("largest difference %.1f dBFS (%s); against its own peak %.1f dB (%s); RMS against RMS %.1f dB (%s)\n",
                     dB (worst), worstName.c_str(), worstAgainstPeak, worstPeakName.c_str(), worstAgainstRms, worstRmsName.c_str());
    return faults > 0 ? 1 : 0;
}
