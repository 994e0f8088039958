// What the VST3's trimmed copy of JUCE's wrapper must keep, through JUCE's own VST3 hosting:
// controllers, pitch bend and the panic controllers reach the plug-in from every MIDI channel
// (a host hands a plug-in controllers only as the parameters its controller mapping names, and one
// set of stand-ins serves all sixteen channels), and the plug-in renders into the host's own
// channels in every layout it takes.
#include "host/BuiltVst3.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PluginProcessor.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Named, as the suite's files share a unity batch.
namespace vst3_wrapper
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNote = 57; // 220 Hz

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return from < x.size() ? std::sqrt (sum / (double) (x.size() - from)) : 0.0;
}

class Vst3Wrapper : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE (selvane::testing::findBuiltVst3 (description)) << "no plug-in in " << SELVANE_VST3_PATH; }

    // A second of every output channel: a note from the first block on, the events in the tenth.
    static std::vector<std::vector<float>> playChannels (const std::vector<juce::MidiMessage>& events, const juce::MemoryBlock& state,
                                                        const juce::AudioChannelSet& layout)
    {
        auto plugin = selvane::testing::loadBuiltVst3 (description, kRate, kBlock);
        if (plugin == nullptr)
            return {};
        if (state.getSize() > 0)
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        juce::AudioProcessor::BusesLayout buses;
        buses.outputBuses.add (layout);
        if (! plugin->setBusesLayout (buses))
            return {};
        plugin->prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> buffer (layout.size(), kBlock);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> channels ((size_t) layout.size());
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
            for (int c = 0; c < layout.size(); ++c)
                channels[(size_t) c].insert (channels[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
        }
        plugin->releaseResources();
        return channels;
    }

    // The left channel of a stereo render.
    static std::vector<float> play (const std::vector<juce::MidiMessage>& events, const juce::MemoryBlock& state = {})
    {
        auto channels = playChannels (events, state, juce::AudioChannelSet::stereo());
        return channels.empty() ? std::vector<float> {} : channels.front();
    }

    static inline juce::PluginDescription description;
    // From the eleventh block on, once whatever the events move has settled.
    static constexpr size_t kAfter = (size_t) kRate / 4;
};

TEST_F (Vst3Wrapper, OneSetOfStandInsKeepsTheFirstChannelsIds)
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

// A host that kept a stand-in id of another channel from an earlier load (no longer listed) and
// sends it straight to the plug-in: it still reaches that controller. Here, the old id of the
// second channel's pitch bend, sent with a note through the plug-in's own audio processor.
struct OneParameterChange final : Steinberg::Vst::IParameterChanges, Steinberg::Vst::IParamValueQueue
{
    Steinberg::Vst::ParamID id = 0;
    double value = 0.0;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override { *object = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override { return index == 0 ? this : nullptr; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override { return nullptr; }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
    {
        offset = 0;
        v = value;
        return index == 0 ? Steinberg::kResultTrue : Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }
};

// A block's output parameter changes as a host collects them: each parameter's last point.
struct CollectedParameterChanges final : Steinberg::Vst::IParameterChanges
{
    struct Queue final : Steinberg::Vst::IParamValueQueue
    {
        Steinberg::Vst::ParamID id = 0;
        double last = -1.0;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override { *object = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return last < 0.0 ? 0 : 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32, Steinberg::int32&, Steinberg::Vst::ParamValue&) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue v, Steinberg::int32& index) override
        {
            last = v;
            index = 0;
            return Steinberg::kResultTrue;
        }
    };
    std::vector<Queue> queues = std::vector<Queue> (512);
    Steinberg::int32 used = 0;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override { *object = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override { return index < used ? &queues[(size_t) index] : nullptr; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        for (index = 0; index < used; ++index)
            if (queues[(size_t) index].id == id)
                return &queues[(size_t) index];
        if (used == (Steinberg::int32) queues.size())
            return nullptr;
        queues[(size_t) used].id = id;
        return &queues[(size_t) used++];
    }
    double lastValueOf (Steinberg::Vst::ParamID id) const
    {
        for (Steinberg::int32 i = 0; i < used; ++i)
            if (queues[(size_t) i].id == id)
                return queues[(size_t) i].last;
        return -1.0;
    }
};

// The plug-in's own audio processor, for blocks a test hands it as a host other than JUCE's
// would (released by the caller).
Steinberg::Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& plugin)
{
    struct : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    Steinberg::Vst::IAudioProcessor* audio = nullptr;
    if (visitor.component != nullptr)
        visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &audio);
    return audio;
}

Steinberg::tresult processDirectly (Steinberg::Vst::IAudioProcessor& audio, juce::AudioBuffer<float>& buffer,
                                    Steinberg::Vst::IParameterChanges* in, Steinberg::Vst::IParameterChanges* out)
{
    float* channels[] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    Steinberg::Vst::AudioBusBuffers bus {};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = buffer.getNumSamples();
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputParameterChanges = in;
    data.outputParameterChanges = out;
    return audio.process (data);
}

TEST_F (Vst3Wrapper, AnUnlistedStandInIdOfAnotherChannelStillReachesItsController)
{
    auto plugin = selvane::testing::loadBuiltVst3 (description, kRate, kBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (kRate, kBlock);
    auto* audio = audioProcessorOf (*plugin);
    ASSERT_NE (audio, nullptr);

    OneParameterChange bend;
    bend.id = 0x6d636d00 + 130 + Steinberg::Vst::kPitchBend; // the second channel's pitch bend
    bend.value = 1.0;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<float> left;
    for (int b = 0; b < (int) kRate / kBlock; ++b)
    {
        buffer.clear();
        if (b == 10)
        {
            // Straight to the plug-in, as a host that sends the id makes it.
            ASSERT_EQ (processDirectly (*audio, buffer, &bend, nullptr), Steinberg::kResultTrue);
        }
        else
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, kNote, 0.8f), 0);
            plugin->processBlock (buffer, midi);
        }
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }
    audio->release();
    plugin->releaseResources();
    EXPECT_NEAR (selvane::testing::upwardCrossingFrequency (left, kRate, kAfter), 220.0 * std::pow (2.0, 2.0 / 12.0), 0.2);
}

TEST_F (Vst3Wrapper, PitchBendFromAnyChannelBendsTheNote)
{
    EXPECT_NEAR (selvane::testing::upwardCrossingFrequency (play ({}), kRate, kAfter), 220.0, 0.1);
    for (const int channel : { 1, 2, 10, 16 })
    {
        SCOPED_TRACE (channel);
        // A whole step up: two semitones.
        EXPECT_NEAR (selvane::testing::upwardCrossingFrequency (play ({ juce::MidiMessage::pitchWheel (channel, 16383) }), kRate, kAfter), 220.0 * std::pow (2.0, 2.0 / 12.0), 0.2);
    }
}

TEST_F (Vst3Wrapper, PanicControllersFromAnyChannelSilenceTheNote)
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

// A state with a controller learned for the cutoff (learned in a processor of our own, as the
// editor's learn does), as a JUCE-based host keeps a VST3's state.
juce::MemoryBlock stateWithCutoffLearnedOnController74()
{
    juce::MemoryBlock learned;
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (kRate, kBlock);
    processor.armMidiLearn ("filterCutoff");
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 127), 0);
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.isMidiLearnArmed ("filterCutoff"));
    juce::MemoryBlock component;
    processor.getStateInformation (component);
    processor.releaseResources();
    // The component's bytes in the host's own document.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (hostState, learned);
    return learned;
}

// The learned controller moves the cutoff from whichever channel it comes on.
TEST_F (Vst3Wrapper, ALearnedControllerFromAnyChannelMovesItsParameter)
{
    const auto learned = stateWithCutoffLearnedOnController74();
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
// Before a host lends the plug-in its run loop (no editor opened yet), JUCE serves the VST3 from
// a message thread of the plug-in's own. A learned controller's move must not reach the host as
// an edit from there: it goes out with the next block, as the block's output parameter change.
TEST_F (Vst3Wrapper, ALearnedControllersMoveReachesTheHostWithTheNextBlockNotFromAThreadOfThePlugins)
{
    auto plugin = selvane::testing::loadBuiltVst3 (description, kRate, kBlock);
    ASSERT_NE (plugin, nullptr);
    const auto learned = stateWithCutoffLearnedOnController74();
    plugin->setStateInformation (learned.getData(), (int) learned.getSize());
    plugin->prepareToPlay (kRate, kBlock);
    auto* audio = audioProcessorOf (*plugin);
    ASSERT_NE (audio, nullptr);

    struct EditsFromOtherThreads final : juce::AudioProcessorParameter::Listener
    {
        const std::thread::id host = std::this_thread::get_id();
        std::atomic<int> count { 0 };
        void parameterValueChanged (int, float) override
        {
            if (std::this_thread::get_id() != host)
                ++count;
        }
        void parameterGestureChanged (int, bool) override {}
    } edits;
    for (auto* p : plugin->getParameters())
        p->addListener (&edits);

    OneParameterChange controller; // channel 1's controller 74 at 0, as a host maps it
    controller.id = 0x6d636d00 + 74;
    controller.value = 0.0;
    const auto cutoff = (Steinberg::Vst::ParamID) selvane::testing::vst3IdOf ("filterCutoff").getLargeIntValue();
    juce::AudioBuffer<float> buffer (2, kBlock);
    CollectedParameterChanges out;
    ASSERT_EQ (processDirectly (*audio, buffer, &controller, &out), Steinberg::kResultTrue);
    double told = out.lastValueOf (cutoff);
    // The plug-in's timer runs a few times meanwhile; then the next block.
    for (int b = 0; b < 6 && told < 0.0; ++b)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        CollectedParameterChanges next;
        ASSERT_EQ (processDirectly (*audio, buffer, nullptr, &next), Steinberg::kResultTrue);
        told = next.lastValueOf (cutoff);
    }
    EXPECT_NEAR (told, 0.0, 1.0e-6) << "the cutoff's move never reached the host with a block";
    EXPECT_EQ (edits.count.load(), 0) << "edits told from a thread the host does not own";

    for (auto* p : plugin->getParameters())
        p->removeListener (&edits);
    audio->release();
    plugin->releaseResources();
}

TEST_F (Vst3Wrapper, TheNoteFillsEveryChannelOfTheLayoutTheHostChose)
{
    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        SCOPED_TRACE (layout.getDescription().toStdString());
        const auto channels = playChannels ({}, {}, layout);
        ASSERT_EQ (channels.size(), (size_t) layout.size());
        for (const auto& channel : channels)
        {
            for (const float v : channel)
                ASSERT_TRUE (std::isfinite (v));
            EXPECT_GT (rms (channel, kAfter), 0.05);
            EXPECT_NEAR (selvane::testing::upwardCrossingFrequency (channel, kRate, kAfter), 220.0, 0.1);
        }
    }
}
} // namespace vst3_wrapper
