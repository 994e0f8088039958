// Controllers reach the sound smooth: 14-bit controller pairs are read, a 7-bit wheel's steps glide
// over the time between them (a slow sweep routed to pitch has no step), and broken pairs still work.
#include "unit/SignalProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
void setValue (SelvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float wheelAfter (SelvaneAudioProcessor& p, const std::vector<std::pair<int, int>>& controllers)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    int at = 0;
    for (const auto& [number, value] : controllers)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), at++);
    p.processBlock (buffer, midi);
    return p.getEngine().getVoice().getModWheel();
}

TEST (Controllers, PairsCarryFourteenBitsAndBrokenPairsFallBackToSevenBits)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> controllers;
        float wheel;
    };
    const Case cases[] {
        { "coarse alone", { { 1, 64 } }, 64.0f / 127.0f },
        { "coarse then fine", { { 1, 64 }, { 33, 77 } }, (64.0f * 128.0f + 77.0f) / (127.0f * 128.0f) },
        { "a fine step after its coarse", { { 1, 64 }, { 33, 77 }, { 33, 78 } }, (64.0f * 128.0f + 78.0f) / (127.0f * 128.0f) },
        { "the top", { { 1, 127 }, { 33, 127 } }, 1.0f },
        { "fine with no coarse before it", { { 33, 100 } }, 0.0f },
        { "out of order: fine, then its coarse", { { 33, 100 }, { 1, 20 } }, 20.0f / 127.0f },
        { "a new coarse drops the old fine", { { 1, 10 }, { 33, 100 }, { 1, 11 } }, 11.0f / 127.0f },
    };
    for (const auto& c : cases)
    {
        SelvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 64);
        EXPECT_FLOAT_EQ (wheelAfter (p, c.controllers), c.wheel) << c.name;
    }
}

// Times (s) and pitch (cents) of each cycle of the left channel, from its rising zero crossings.
std::vector<std::pair<double, double>> cyclePitches (const std::vector<float>& x, double rate)
{
    std::vector<std::pair<double, double>> out;
    double last = -1.0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (last >= 0.0)
                out.push_back ({ t / rate, 1200.0 * std::log2 (rate / (t - last) / 440.0) });
            last = t;
        }
    return out;
}

// The mod wheel swept 0..127 over four seconds, routed to pitch a full octave: from one cycle to
// the next the pitch moves far less than one 7-bit step (9.4 cents), and the sweep arrives.
TEST (Controllers, ASlowSevenBitWheelSweepToPitchHasNoSteps)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    SelvaneAudioProcessor p;
    setValue (p, "performMode", 0.0f);
    setValue (p, "mod2Source", 3.0f);         // mod wheel
    setValue (p, "mod2Target1Dest", 7.0f);    // pitch
    setValue (p, "mod2Target1Depth", 0.25f); // 12 semitones
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> left;
    const double sweep = 4.0, step = sweep / 127.0;
    int sent = -1;
    const int blocks = (int) ((sweep + 0.5) * rate) / block;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
        for (int i = 0; i < block; ++i)
        {
            const double t = (double) (b * block + i) / rate;
            const int due = std::min (127, (int) (t / step));
            if (due > sent)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, due), i);
                sent = due;
            }
        }
        buffer.clear();
        p.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    const auto cycles = cyclePitches (left, rate);
    ASSERT_GT (cycles.size(), 1000u);
    double largest = 0.0, when = 0.0;
    for (size_t i = 1; i < cycles.size(); ++i)
        if (cycles[i].first > 0.2 && cycles[i].first < sweep && std::abs (cycles[i].second - cycles[i - 1].second) > largest)
        {
            largest = std::abs (cycles[i].second - cycles[i - 1].second);
            when = cycles[i].first;
        }
    const double octaveReached = cycles.back().second;
    EXPECT_GT (octaveReached, 600.0) << "the sweep moved the pitch";
    // A 7-bit step over the octave's range is 1200 / 127 cents of it.
    const double sevenBitStep = octaveReached / 127.0;
    EXPECT_LT (largest, sevenBitStep * 0.25) << "largest move between cycles, cents, at " << when << " s; a 7-bit step is " << sevenBitStep;
}
} // namespace
} // namespace selvane::testing
