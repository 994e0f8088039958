// The top octaves of every wave: the same harmonics at every host rate, the fundamental first
// where the wave's own form puts it first, and no aliasing.
#include "VoiceHarness.h"
#include "processor/PluginProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using namespace selvane::testing;

double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// A held note of one wave at full DCW (or none), after its attack: `seconds` of the left channel.
std::vector<float> heldNote (int wave, float dcw, int note, double rate, double seconds)
{
    VoiceRig rig (rate, 512);
    rig.set ("osc1Wave", (float) wave);
    rig.set ("osc1DcwDepth", dcw);
    rig.set ("osc1DcwSustain", 1.0f);
    rig.set ("osc1DcwDecay", 0.001f);
    rig.voice.prepare (rate, 512);
    rig.voice.noteOn (note, 1.0f, false);
    rig.render ((int) (0.03 * rate));
    return rig.render ((int) (seconds * rate)).left;
}

int spectrumOrder (double rate) { return rate > 50000.0 ? 13 : 12; } // about 85 ms at any rate

// Amplitudes of harmonics 1..count below 20 kHz (0 above): the energy of each one's main lobe
// under the spectrum's window, so no harmonic loses to where it falls between two bins.
std::vector<double> harmonics (const std::vector<float>& x, double f0, double rate, int count)
{
    const int order = spectrumOrder (rate);
    const auto spectrum = magnitudeSpectrum (x, 0, order);
    const double binHz = rate / (double) ((size_t) 1 << order);
    std::vector<double> a ((size_t) count + 1, 0.0);
    for (int h = 1; h <= count && h * f0 < 20000.0; ++h)
    {
        const auto centre = (size_t) std::llround (h * f0 / binHz);
        double sum = 0.0;
        for (size_t k = centre - 5; k <= centre + 5; ++k)
            sum += (double) spectrum[k] * spectrum[k];
        a[(size_t) h] = std::sqrt (sum);
    }
    return a;
}

TEST (VoiceHighNotes, HarmonicsMatchAtEveryHostRateAndSinepulseKeepsItsFundamentalFirst)
{
    const int notes[] { 72, 76, 79, 84, 88, 91, 96, 100, 103, 108 }; // C5 .. C8
    const std::pair<int, const char*> waves[] { { 0, "saw" }, { 1, "square" }, { 3, "sinepulse" } };
    const double rates[] { 44100.0, 48000.0, 88200.0, 96000.0 };
    for (const auto& [wave, name] : waves)
        for (const int note : notes)
        {
            SCOPED_TRACE (std::string (name) + " at note " + std::to_string (note));
            const double f0 = noteHz (note);
            std::vector<std::vector<double>> byRate;
            for (const double rate : rates)
                byRate.push_back (harmonics (heldNote (wave, 1.0f, note, rate, (double) (1 << spectrumOrder (rate)) / rate), f0, rate, 8));
            for (size_t r = 1; r < byRate.size(); ++r)
                for (size_t h = 2; h <= 4; ++h)
                {
                    const double a = byRate[0][h] / byRate[0][1], b = byRate[r][h] / byRate[r][1];
                    // Below -70 dB re the fundamental a harmonic is gone at both rates.
                    if (std::max (a, b) > std::pow (10.0, -70.0 / 20.0))
                    {
                        EXPECT_NEAR (toDb (b), toDb (a), 1.0) << "h" << h << " at " << rates[r] << " Hz against 44.1 kHz";
                    }
                }
            if (wave == 3)
                for (size_t r = 0; r < byRate.size(); ++r)
                    for (size_t h = 2; h < byRate[r].size(); ++h)
                    {
                        EXPECT_GT (byRate[r][1], byRate[r][h]) << "h" << h << " overtakes the fundamental at " << rates[r] << " Hz";
                    }
        }
}
// Every wave at DCW 0, 0.35, 0.7 and 1 on every note from C5 to C8, the filter off: the
// fundamental never falls far under the second harmonic (the resonant triangle's own plain form,
// 7.5 dB under it, is the lowest any wave's has), and no note sits quieter than both of its
// neighbours. Sinepulse without DCW is its octave alone and has no fundamental to lose. At 48 kHz
// every note; at 44.1 and 96 kHz every third.
TEST (VoiceHighNotes, EveryWaveKeepsItsFundamentalAndLevelOnEveryNoteFromC5ToC8)
{
    const char* names[] { "saw", "square", "pulse", "sinepulse", "halfsine", "ressaw", "restriangle", "restrapezoid", "pwm", "respulse" };
    const bool print = std::getenv ("SELVANE_PRINT_FUNDAMENTALS") != nullptr; // the whole table, for a look by hand
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
        for (int wave = 0; wave < 10; ++wave)
            for (const float dcw : { 0.0f, 0.35f, 0.7f, 1.0f })
            {
                const int step = rate == 48000.0 ? 1 : 3;
                std::vector<int> notes;
                std::vector<double> levels;
                VoiceRig rig (rate, 512);
                applyAll (rig, { { "osc1Wave", (float) wave }, { "osc1DcwDepth", dcw }, { "osc1DcwSustain", 1.0f },
                                 { "osc1DcwDecay", 0.001f }, { "filterEnabled", 0.0f } });
                for (int note = 72; note <= 108; note += step)
                {
                    SCOPED_TRACE (std::string (names[wave]) + " at DCW " + std::to_string (dcw) + ", note " + std::to_string (note) + ", "
                                  + std::to_string ((int) rate) + " Hz");
                    rig.voice.prepare (rate, 512); // each note from silence
                    rig.voice.reset();
                    rig.voice.noteOn (note, 1.0f, false);
                    rig.render ((int) (0.03 * rate));
                    const auto x = rig.render (1 << spectrumOrder (rate)).left;
                    const auto a = harmonics (x, noteHz (note), rate, 2);
                    const double h1 = toDb (a[1]) - toDb (a[2]);
                    notes.push_back (note);
                    levels.push_back (toDb (rmsOf (x)));
                    if (print)
                        std::printf ("%-12s dcw %.2f rate %6.0f note %3d  h1-h2 %7.1f dB  level %6.1f dB\n", names[wave], dcw, rate, note, h1,
                                     levels.back());
                    if (! (wave == 3 && dcw == 0.0f))
                        EXPECT_GT (h1, -9.0) << "the fundamental falls under the second harmonic";
                }
                for (size_t n = 1; n + 1 < levels.size(); ++n)
                    EXPECT_GT (levels[n], std::min (levels[n - 1], levels[n + 1]) - 1.5)
                        << names[wave] << " at DCW " << dcw << ": note " << notes[n] << " dips under its neighbours at " << rate << " Hz";
            }
}

// The factory preset that made the resonant triangle's gap heard: "choir pd" (the triangle at
// DCW 0.35 with an LFO on it, chorus) keeps its pitch and level from E6 to A6, where F#6 played
// an octave up and 8 dB under its neighbours.
TEST (VoiceHighNotes, ChoirPdKeepsItsPitchAndLevelFromE6ToA6)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const int notes[] { 88, 89, 90, 91, 92, 93 };
    std::vector<double> levels;
    for (const int note : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        SelvaneAudioProcessor p;
        const auto programs = p.getFactoryPrograms();
        const auto it = std::find_if (programs.begin(), programs.end(), [] (const auto& program) { return program.xml == "choir_pd.xml"; });
        ASSERT_NE (it, programs.end());
        p.setCurrentProgram ((int) (it - programs.begin()));
        p.getParameterTree().getParameter ("performMode")->setValueNotifyingHost (0.0f); // the key alone plays the voice
        p.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        // Over 1.4 s after its 0.7 s attack: many beats of its two detuned oscillators.
        constexpr int order = 16;
        const int blocks = (int) (0.9 * rate) / block + (1 << order) / block;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
            buffer.clear();
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        const std::vector<float> held (out.end() - (1 << order), out.end());
        const double f0 = noteHz (note);
        const double h1 = powerDb (bandPower (held, 0, 0.75 * f0, 1.25 * f0, rate, order)),
                     h2 = powerDb (bandPower (held, 0, 1.75 * f0, 2.25 * f0, rate, order));
        EXPECT_GT (h1, h2) << "the octave leads";
        levels.push_back (toDb (rmsOf (held)));
        if (std::getenv ("SELVANE_PRINT_FUNDAMENTALS") != nullptr)
            std::printf ("choir pd note %d  h1-h2 %6.1f dB  level %6.1f dB\n", note, h1 - h2, levels.back());
    }
    for (size_t n = 1; n + 1 < levels.size(); ++n)
        EXPECT_GT (levels[n], std::min (levels[n - 1], levels[n + 1]) - 1.5) << "note " << notes[n] << " dips under its neighbours";
}

// Noise alone, after the filter (routing 1) and before it with the filter off (routing 0): its
// power between 20 Hz and 20 kHz, the band a listener hears, is the same at every host rate.
TEST (VoiceHighNotes, NoiseIsEquallyLoudBelow20kHzAtEveryHostRate)
{
    const char* colours[] { "white", "pink", "brown" };
    for (int colour = 0; colour < 3; ++colour)
        for (const float routing : { 1.0f, 0.0f })
        {
            SCOPED_TRACE (std::string (colours[colour]) + (routing > 0.5f ? " after the filter" : " before the filter"));
            std::vector<double> levels;
            for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
            {
                VoiceRig rig (rate, 512);
                applyAll (rig, { { "osc1Level", -90.0f }, { "noiseLevel", -6.0f }, { "noiseColour", (float) colour },
                                 { "noiseRouting", routing }, { "filterEnabled", 0.0f } });
                rig.voice.prepare (rate, 512);
                rig.voice.noteOn (48, 1.0f, false);
                // About 0.7 s at any rate; brown noise, most of it below 100 Hz, takes 2.8 s for as steady a figure.
                const int order = (rate > 50000.0 ? 16 : 15) + (colour == 2 ? 2 : 0);
                const auto out = rig.render ((int) (0.1 * rate) + (1 << order));
                const auto from = (size_t) (0.1 * rate);
                levels.push_back (powerDb (bandMeanSquare (out.left, from, 20.0, 20000.0, rate, order)
                                           + bandMeanSquare (out.right, from, 20.0, 20000.0, rate, order)));
            }
            for (size_t r = 1; r < levels.size(); ++r)
                EXPECT_NEAR (levels[r], levels[0], 0.5) << "rate " << r << " against 44.1 kHz";
        }
}
} // namespace
