// Modulation from the outside in: host automation of a macro and a MIDI mod wheel reach the
// voice through their routes, and the editor's snapshot shows them.
#include "processor/PluginProcessor.h"
#include "unit/VoiceHarness.h"

#include <gtest/gtest.h>

namespace
{
void setValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Renders `seconds` of a held note 57 (220 Hz) and returns the left channel.
std::vector<float> play (SelvaneAudioProcessor& p, double seconds, juce::MidiBuffer& first)
{
    constexpr int kBlock = 256;
    juce::AudioBuffer<float> buffer (2, kBlock);
    std::vector<float> out;
    juce::MidiBuffer none;
    for (int done = 0; done < (int) (seconds * 48000.0); done += kBlock)
    {
        p.processBlock (buffer, done == 0 ? first : none);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }
    return out;
}

TEST (ProcessorModulation, MacroAutomationAndTheModWheelMoveThePitchThroughTheirRoutes)
{
    struct Case { float macro; int wheel; double hz; };
    // Macro 1 adds up to 12 semitones, the wheel up to 7 more.
    const Case cases[] { { 0.0f, 0, 220.0 }, { 1.0f, 0, 440.0 }, { 0.5f, 0, 311.127 }, { 0.0f, 127, 329.628 }, { 1.0f, 127, 659.255 } };
    for (const auto& c : cases)
    {
        SelvaneAudioProcessor p;
        auto& tree = p.getParameterTree();
        setValue (tree, "outputGain", 0.0f);
        for (int t = 1; t <= 4; ++t) // macro 1's default routes would colour the tone
            setValue (tree, "macro1Target" + juce::String (t) + "Dest", 0.0f);
        setValue (tree, "macro1Target5Dest", 7.0f); // pitch
        setValue (tree, "macro1Target5Depth", 0.25f);
        setValue (tree, "mod4Source", 3.0f);        // mod wheel
        setValue (tree, "mod4Target1Dest", 7.0f);
        setValue (tree, "mod4Target1Depth", 7.0f / 48.0f);
        setValue (tree, "macro1Value", c.macro);
        p.prepareToPlay (48000.0, 256);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, c.wheel), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 1);
        const auto out = play (p, 0.5, midi);
        ASSERT_TRUE (selvane::testing::allFinite (out));
        EXPECT_NEAR (selvane::testing::zeroCrossingFrequency (out, 48000.0, 4800), c.hz, c.hz * 0.002)
            << "macro " << c.macro << ", wheel " << c.wheel;

        const auto& snapshot = p.getEngine().getModulationSnapshot();
        EXPECT_NEAR (snapshot.get (13), c.macro, 1e-6f);
        EXPECT_NEAR (snapshot.get (3), c.wheel / 127.0f, 1e-3f);
        EXPECT_NEAR (snapshot.get (17 + 3), 7.0f / 48.0f * c.wheel / 127.0f, 1e-3f); // slot 4's output
    }
}
} // namespace
