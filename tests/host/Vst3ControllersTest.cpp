// Controllers, pitch bend and the panic controllers reach the built VST3 from every MIDI channel
// through JUCE's own VST3 hosting, which hands a plug-in controllers only as the parameters its
// controller mapping names: one set of stand-ins serves all sixteen channels.
#include "host/BuiltVst3.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <vector>

// Named, as the suite's files share a unity batch.
namespace vst3_controllers
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNote = 57; // 220 Hz

double upwardCrossingFrequency (const std::vector<float>& x, size_t from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            first = first < 0.0 ? t : first;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return from < x.size() ? std::sqrt (sum / (double) (x.size() - from)) : 0.0;
}

class Vst3Controllers : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE (selvane::testing::findBuiltVst3 (description)) << "no plug-in in " << SELVANE_VST3_PATH; }

    // A second of the left channel: a note from the first block on, the events in the tenth.
    static std::vector<float> play (const std::vector<juce::MidiMessage>& events, const juce::MemoryBlock& state = {})
    {
        auto plugin = selvane::testing::loadBuiltVst3 (description, kRate, kBlock);
        if (plugin == nullptr)
            return {};
        if (state.getSize() > 0)
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        std::vector<float> left;
        for (int b = 0; b < (int) kRate / kBlock; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, kNote, 0.8f), 0);
            if (b == 10)
                for (const auto& e : events)
                    midi.addEvent (e, 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        }
        plugin->releaseResources();
        return left;
    }

    static inline juce::PluginDescription description;
    // From the eleventh block on, once whatever the events move has settled.
    static constexpr size_t kAfter = (size_t) kRate / 4;
};

TEST_F (Vst3Controllers, OneSetOfStandInsKeepsTheFirstChannelsIds)
{
    auto plugin = selvane::testing::loadBuiltVst3 (description, kRate, kBlock);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // Ours, the bypass and the program change, then 128 controllers, pressure and pitch bend.
    ASSERT_EQ (params.size(), 361 + 2 + 130);
    constexpr juce::uint32 firstStandIn = 0x6d636d00; // the ids hosts have stored since the first release
    for (int i = 0; i < 130; ++i)
    {
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[363 + i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (firstStandIn + (juce::uint32) i)) << i;
        EXPECT_FALSE (p->isAutomatable()) << i;
    }
}

TEST_F (Vst3Controllers, PitchBendFromAnyChannelBendsTheNote)
{
    EXPECT_NEAR (upwardCrossingFrequency (play ({}), kAfter), 220.0, 0.1);
    for (const int channel : { 1, 2, 10, 16 })
    {
        SCOPED_TRACE (channel);
        // A whole step up: two semitones.
        EXPECT_NEAR (upwardCrossingFrequency (play ({ juce::MidiMessage::pitchWheel (channel, 16383) }), kAfter), 220.0 * std::pow (2.0, 2.0 / 12.0), 0.2);
    }
}

TEST_F (Vst3Controllers, PanicControllersFromAnyChannelSilenceTheNote)
{
    const double held = rms (play ({}), kAfter);
    ASSERT_GT (held, 0.05);
    struct Case { int controller, channel; };
    for (const auto& c : { Case { 123, 1 }, Case { 123, 16 }, Case { 120, 7 } })
    {
        SCOPED_TRACE (juce::String (c.controller) + " on channel " + juce::String (c.channel));
        EXPECT_LT (rms (play ({ juce::MidiMessage::controllerEvent (c.channel, c.controller, 0) }), kAfter + (size_t) kRate / 4), held * 1.0e-3);
    }
}

// A controller learned for the cutoff (learned in a processor of our own, as the editor's learn
// does, and brought over in the state) moves it from whichever channel it comes on.
TEST_F (Vst3Controllers, ALearnedControllerFromAnyChannelMovesItsParameter)
{
    juce::MemoryBlock learned;
    {
        SelvaneAudioProcessor processor;
        processor.prepareToPlay (kRate, kBlock);
        processor.armMidiLearn ("filterCutoff");
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 127), 0);
        processor.processBlock (buffer, midi);
        ASSERT_FALSE (processor.isMidiLearnArmed ("filterCutoff"));
        juce::MemoryBlock component;
        processor.getStateInformation (component);
        processor.releaseResources();
        // As a JUCE-based host keeps a VST3's state: the component's bytes in its own document.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (hostState, learned);
    }

    const double open = rms (play ({}, learned), kAfter);
    ASSERT_GT (open, 0.05);
    for (const int channel : { 1, 9, 16 })
    {
        SCOPED_TRACE (channel);
        // Closed all the way, the low note's saw is all but gone.
        EXPECT_LT (rms (play ({ juce::MidiMessage::controllerEvent (channel, 74, 0) }, learned), kAfter), open * 0.1);
        // An unlearned controller moves nothing.
        EXPECT_NEAR (rms (play ({ juce::MidiMessage::controllerEvent (channel, 75, 0) }, learned), kAfter), open, open * 1.0e-3);
    }
}
} // namespace vst3_controllers
