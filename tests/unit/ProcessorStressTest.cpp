// The whole processor under extreme settings: every parameter at its ends and at random
// values while all 96 routes pile onto one destination, and a phrase through every effect.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace
{
// Block size shared by every render here, including the prepareToPlay calls.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// Stats gathered over a whole render. Peak is the running maximum of absolute sample values, and
// finite turns false for good once any NaN or infinity appears.
struct BlockStats
{
    float peak = 0.0f;
    bool finite = true;
};

// Adds one buffer into s without resetting it, so one BlockStats covers every block passed in.
void measure (const juce::AudioBuffer<float>& b, BlockStats& s)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (ch, i);
            s.finite = s.finite && std::isfinite (v);
            s.peak = std::max (s.peak, std::abs (v));
        }
}

// Takes the value in the parameter's own units and normalises it with convertTo0to1 before
// notifying. An unknown id records a non-fatal failure and the run goes on.
void setStressValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    else
        ADD_FAILURE() << "no parameter " << id;
}

// All 8 matrix slots and 4 macros send every one of their 8 targets to one destination.
void routeEverythingTo (SelvaneAudioProcessor& p, int destination, float depth)
{
    auto& tree = p.getParameterTree();
    for (int n = 1; n <= 8; ++n)
    {
        const juce::String slot (n);
        // Source stays in 1..16 and shifts with slot and destination. For n = 3 and destination 10
        // it is 1 + (15 + 10) % 16 = 10.
        setStressValue (tree, "mod" + slot + "Source", (float) (1 + (n * 5 + destination) % 16));
        // Mode cycles through 0..3, and curve alternates 0 and 1, so slots differ from one
        // another.
        setStressValue (tree, "matrix" + slot + "Mode", (float) ((n + destination) % 4));
        setStressValue (tree, "matrix" + slot + "Curve", (float) (n % 2));
        for (int t = 1; t <= 8; ++t)
        {
            setStressValue (tree, "mod" + slot + "Target" + juce::String (t) + "Dest", (float) destination);
            setStressValue (tree, "mod" + slot + "Target" + juce::String (t) + "Depth", depth);
        }
    }
    for (int m = 1; m <= 4; ++m)
    {
        // Macro values come out as 0.25, 0.5, 0.75 and 1.0.
        setStressValue (tree, "macro" + juce::String (m) + "Value", 0.25f * (float) m);
        for (int t = 1; t <= 8; ++t)
        {
            setStressValue (tree, "macro" + juce::String (m) + "Target" + juce::String (t) + "Dest", (float) destination);
            setStressValue (tree, "macro" + juce::String (m) + "Target" + juce::String (t) + "Depth", depth);
        }
    }
}

// Puts every parameter back to its default, so each case starts from the same state and no earlier
// case's routing or value carries over.
void resetToDefaults (SelvaneAudioProcessor& p)
{
    for (auto* param : p.getParameterList())
        if (param != nullptr)
            param->setValueNotifyingHost (param->getDefaultValue());
}

// Plays two notes with wheel and pressure moving, then a release; returns what came out.
BlockStats playShortPhrase (SelvaneAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    BlockStats stats;
    // Eight blocks of 512 samples give 4096 samples, about 85 ms at 48 kHz.
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 0);
        if (block == 2)
        {
            // Wheel to full and pressure to 100 arrive before the second note at sample 100, so
            // they move while the first note sounds.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 10);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, 100), 20);
            midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.3f), 100);
        }
        if (block == 4)
        {
            // Both notes end at block 4, which leaves blocks 4 to 7 for the release.
            midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 72), 1);
        }
        p.processBlock (buffer, midi);
        measure (buffer, stats);
    }
    return stats;
}

float limiterCeiling (SelvaneAudioProcessor& p)
{
    // Converts the dB ceiling to linear gain: -3 dB gives 10^(-0.15), about 0.708.
    return std::pow (10.0f, p.getParameterTree().getRawParameterValue ("limiterCeilingDb")->load() / 20.0f);
}

bool limiterOn (SelvaneAudioProcessor& p)
{
    // A boolean parameter read raw: above 0.5 means on.
    return p.getParameterTree().getRawParameterValue ("limiterEnable")->load() > 0.5f;
}

TEST (ProcessorStress, EveryParameterAtItsEndsAndAtRandomWithAllRoutesOnOneDestination)
{
    SelvaneAudioProcessor p;
    const auto& params = p.getParameterList();
    // Stops before the sweep if the parameter count changes, so this number must follow the
    // parameter list.
    ASSERT_EQ (params.size(), 361u);
    // A fixed seed makes each parameter's random third value the same on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    int caseIndex = 0, audible = 0;
    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* param = params[i];
        ASSERT_NE (param, nullptr);
        // Three cases per parameter give 1083 cases in all.
        for (const float normalised : { 0.0f, 1.0f, unit (random) })
        {
            // Destination cycles through 1..58, and depth flips sign every 58 cases: cases 0 to 57
            // use +1 and cases 58 to 115 use -1.
            const int destination = 1 + caseIndex % 58;
            const float depth = (caseIndex / 58) % 2 == 0 ? 1.0f : -1.0f;
            ++caseIndex;

            // The tested parameter is set after routing so it wins if it is itself a routing
            // parameter. prepareToPlay follows so the render starts from these settings.
            resetToDefaults (p);
            routeEverythingTo (p, destination, depth);
            param->setValueNotifyingHost (normalised);
            p.prepareToPlay (kRate, kBlock);
            const auto stats = playShortPhrase (p);

            const auto what = param->getParameterID() + " at " + juce::String (normalised) + ", routes to "
                              + juce::String (destination) + " at " + juce::String (depth);
            ASSERT_TRUE (stats.finite) << what;
            // A case counts as audible above 1e-3, which is -60 dBFS.
            audible += stats.peak > 1e-3f ? 1 : 0;
            if (limiterOn (p))
            {
                ASSERT_LE (stats.peak, limiterCeiling (p) + 1e-6f) << what;
            }
        }
    }
    // The sweep means something only if most cases made sound.
    EXPECT_GT (audible, caseIndex * 3 / 4) << audible << " of " << caseIndex;
}

TEST (ProcessorStress, APhraseThroughEveryEffectIsFiniteAudibleAndUnderTheCeiling)
{
    SelvaneAudioProcessor p;
    auto& tree = p.getParameterTree();
    // Values are in each parameter's own units, converted by setStressValue.
    const std::pair<const char*, float> settings[] {
        { "delayEnable", 1 }, { "delayPingPong", 1 }, { "delayTimeMs", 180 }, { "delayFeedback", 0.8f }, { "delayMix", 0.5f },
        { "reverbEnable", 1 }, { "reverbDecay", 0.9f }, { "reverbMix", 0.5f }, { "reverbPredelayMs", 30 },
        { "crushEnable", 1 }, { "crushBits", 6 }, { "crushRateHz", 8000 }, { "crushJitter", 0.7f }, { "crushDither", 1 },
        { "crushMix", 0.6f }, { "outputGain", 12 }, { "limiterEnable", 1 }, { "limiterCeilingDb", -3 },
        { "limiterReleaseMs", 40 }, { "drive", 18 },
    };
    for (const auto& [id, value] : settings)
        setStressValue (tree, id, value);
    p.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    BlockStats stats;
    float tailPeak = 0.0f;
    const int notes[] { 45, 52, 57, 60, 64, 57, 52, 48 };
    // blocksPerNote = 12000 / 512 = 23 after truncation. The loop runs 562 blocks, notes start at
    // blocks 0, 23, … 161, and the last note ends at block 184.
    const int blocksPerNote = (int) (0.25 * kRate) / kBlock;
    for (int block = 0; block < (int) (6.0 * kRate) / kBlock; ++block)
    {
        midi.clear();
        const int step = block / blocksPerNote;
        if (block % blocksPerNote == 0 && step < 8)
        {
            if (step > 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, notes[step - 1]), 0);
            // The previous note's off is at sample 0 and the next on at sample 1, so the two never
            // overlap.
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[step], 0.9f), 1);
        }
        if (block == 8 * blocksPerNote)
            midi.addEvent (juce::MidiMessage::noteOff (1, notes[7]), 0);
        p.processBlock (buffer, midi);
        measure (buffer, stats);
        // The tail is measured from block 195 onward, after the last release has begun.
        if (block > 8 * blocksPerNote + 10)
            tailPeak = std::max (tailPeak, buffer.getMagnitude (0, 0, kBlock));
    }
    EXPECT_TRUE (stats.finite);
    EXPECT_GT (stats.peak, 0.3f);
    // The -3 dB ceiling set above is about 0.708 in linear gain.
    EXPECT_LE (stats.peak, std::pow (10.0f, -3.0f / 20.0f) + 1e-6f);
    EXPECT_GT (tailPeak, 1e-3f); // the delay and reverb carry on after the last note
    // The engine's own output meter must also register the sound.
    EXPECT_GT (p.getEngine().getOutputPeakDb(), -120.0f);
}
} // namespace
