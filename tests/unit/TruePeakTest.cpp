// The limiter's ceiling holds for the peaks between samples too (measured 4x oversampled, as a
// loudness meter measures true peak, here with a longer interpolator than the limiter's own), at
// every rate, for signals built to peak between samples and for the library's loudest presets.
#include "unit/SignalProbe.h"
#include "dsp/PeakLimiter.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
// Largest magnitude of the signal and of the points a quarter, a half and three quarters between
// its samples (Kaiser-windowed sinc, 32 samples either side).
double truePeak (const std::vector<float>& x, size_t from = 0)
{
    constexpr int kHalf = 32;
    std::array<std::array<double, 2 * kHalf>, 3> phases {};
    for (int k = 0; k < 3; ++k)
    {
        const double offset = (k + 1) * 0.25;
        double sum = 0.0;
        for (int t = 0; t < 2 * kHalf; ++t)
        {
            const double d = offset - (t - (kHalf - 1));
            const double r = d / kHalf;
            const double beta = 9.0;
            auto i0 = [] (double v) {
                double s = 1.0, term = 1.0;
                for (int j = 1; j < 40; ++j)
                {
                    term *= (v / (2.0 * j)) * (v / (2.0 * j));
                    s += term;
                }
                return s;
            };
            const double w = std::abs (r) < 1.0 ? i0 (beta * std::sqrt (1.0 - r * r)) / i0 (beta) : 0.0;
            phases[(size_t) k][(size_t) t] = std::sin (kTestPi * d) / (kTestPi * d) * w;
            sum += phases[(size_t) k][(size_t) t];
        }
        for (auto& h : phases[(size_t) k])
            h /= sum;
    }
    double peak = 0.0;
    for (size_t m = std::max (from, (size_t) kHalf); m + kHalf < x.size(); ++m)
    {
        peak = std::max (peak, (double) std::abs (x[m]));
        for (const auto& h : phases)
        {
            double v = 0.0;
            for (int t = 0; t < 2 * kHalf; ++t)
                v += h[(size_t) t] * x[m + (size_t) t - (kHalf - 1)];
            peak = std::max (peak, std::abs (v));
        }
    }
    return peak;
}

TEST (TruePeak, TheCeilingHoldsBetweenSamplesForSignalsBuiltToPeakThere)
{
    struct Signal
    {
        const char* name;
        std::function<float (size_t, double)> at; // sample i at rate
    };
    const Signal signals[] {
        // A quarter of the rate, sampled 45 degrees off its crests: the samples show 0.71 of it.
        { "fs/4 sine off its crests", [] (size_t i, double) { return (float) (1.6 * std::sin (kTestPi * 0.5 * (double) i + kTestPi * 0.25)); } },
        // +1 +1 -1 -1: its samples never pass 1, its wave crests at 1.41.
        { "fs/4 square", [] (size_t i, double) { return ((i / 2) % 2) == 0 ? 1.2f : -1.2f; } },
        // A single sample step up to a loud constant rings past it.
        { "step", [] (size_t i, double) { return i < 300 ? 0.0f : 1.5f; } },
        // 11 kHz tone bursts with silent gaps: the attack reaches each burst in time.
        { "11 kHz bursts", [] (size_t i, double rate) {
              const bool on = ((size_t) ((double) i / (0.003 * rate)) % 2) == 1;
              return on ? (float) (1.3 * std::sin (2.0 * kTestPi * 11000.0 * (double) i / rate + 0.7)) : 0.0f;
          } },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float ceilingDb : { -0.3f, -6.0f })
            for (const auto& s : signals)
            {
                SCOPED_TRACE (std::string (s.name) + " at " + std::to_string ((int) rate) + ", ceiling " + std::to_string (ceilingDb));
                dsp::PeakLimiter limiter;
                limiter.prepare (rate);
                limiter.setCeilingDb (ceilingDb);
                std::vector<float> left ((size_t) (0.05 * rate)), right (left.size());
                for (size_t i = 0; i < left.size(); ++i)
                    left[i] = right[i] = s.at (i, rate);
                limiter.processBlock (left.data(), right.data(), (int) left.size());
                const double ceiling = std::pow (10.0, ceilingDb / 20.0);
                const double tp = truePeak (left);
                EXPECT_LE (toDb (tp), ceilingDb + 0.1);
                EXPECT_GE (toDb (tp), ceilingDb - 1.5) << "held far under the ceiling";
                EXPECT_LE (peakOf (left), (float) ceiling);
            }
}

TEST (TruePeak, TheLoudestPresetsStayUnderTheirCeilingBetweenSamples)
{
    const char* presets[] { "hihat_white.xml", "acid_diode_squelch.xml", "industrial_fold.xml", "rave_supersaw.xml",
                            "hoover_classic.xml", "acid_phase_scream.xml", "snare_pd.xml", "glitch_chaos.xml" };
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const char* preset : presets)
        {
            SCOPED_TRACE (std::string (preset) + " at " + std::to_string ((int) rate));
            SelvaneAudioProcessor p;
            ASSERT_TRUE (p.loadFactoryPreset (preset, false));
            if (auto* mode = p.getParameterTree().getParameter ("performMode"))
                mode->setValueNotifyingHost (0.0f);
            const float ceilingDb = p.getParameterTree().getRawParameterValue ("limiterCeilingDb")->load();
            constexpr int block = 512;
            p.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::vector<float> left, right;
            for (int b = 0; b < (int) (0.4 * rate) / block; ++b)
            {
                midi.clear();
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 50, 1.0f), 0);
                buffer.clear();
                p.processBlock (buffer, midi);
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
            }
            EXPECT_LE (toDb (std::max (truePeak (left), truePeak (right))), ceilingDb + 0.1);
        }
}
} // namespace
} // namespace selvane::testing
