// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host would.
#include "host/BuiltVst3.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <set>

namespace
{
using selvane::testing::vst3IdOf;

class Vst3Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE (selvane::testing::findBuiltVst3 (description)) << "no plug-in in " << SELVANE_VST3_PATH; }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        return selvane::testing::loadBuiltVst3 (description, rate, block);
    }

    static inline juce::PluginDescription description;
};

TEST_F (Vst3Host, DescribesAnInstrumentFromTheMaker)
{
    EXPECT_EQ (description.name, "Selvane");
    EXPECT_EQ (description.manufacturerName, "Orrimat");
    EXPECT_EQ (description.version, "0.8.1");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_TRUE (description.category.contains ("Synth"));
}

TEST_F (Vst3Host, Declares361ParametersInLayoutOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The wrapper appends its bypass switch, its program change and the MIDI-controller proxies
    // that carry controllers from VST3 hosts; the product's own 361 come first, in layout order.
    ASSERT_GE (params.size(), 361);
    int automatable = 0;
    for (auto* p : params)
        automatable += p->isAutomatable() ? 1 : 0;
    EXPECT_EQ (automatable, 361 + 2); // ours, the bypass and the program change
    EXPECT_EQ (params[361]->getName (100), "Bypass");
    // With a program list the wrapper adds its program-change parameter right after the bypass,
    // one step per program.
    ASSERT_GT (params.size(), 362);
    EXPECT_EQ (params[362]->getName (100), "Program");
    EXPECT_TRUE (params[362]->isAutomatable());
    EXPECT_EQ (params[362]->getNumSteps(), 128);
    std::set<juce::String> ids;
    for (int i = 0; i < 361; ++i)
        ids.insert (dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i])->getParameterID());
    EXPECT_EQ (ids.size(), 361u) << "two parameters share a VST3 id";

    struct Case { int position; const char* id; const char* name; const char* defaultText; int numSteps; };
    const Case cases[] {
        { 1, "osc1Wave", "osc 1 wave", "saw", 10 },
        { 53, "filterCutoff", "cutoff", "20.0 kHz", 0 },
        { 72, "stereoMode", "stereo", "mono", 2 },
        { 81, "outputGain", "output", "-6.00 dB", 0 },
        { 138, "arpSwing", "arp swing", "0.0%", 0 },
        { 143, "mod1Source", "mod 1 src", "velocity", 17 },
        { 146, "mod1Target1Dest", "mod 1 target 1 dst", "amp", 59 },
        { 294, "mod8Target8Depth", "mod 8 target 8 depth", "0.00", 0 },
        { 295, "macro1Target1Dest", "macro 1 target 1 dst", "drive", 59 },
        { 359, "limiterEnable", "limiter on", "on", 2 },
        { 361, "limiterReleaseMs", "limiter release", "80 ms", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[c.position - 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), vst3IdOf (c.id));
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), c.defaultText);
        if (c.numSteps > 0)
        {
            EXPECT_EQ (p->getNumSteps(), c.numSteps);
        }
    }
    // A choice list as the host sees it: every step names its choice.
    auto* wave = params[0];
    EXPECT_EQ (wave->getText (1.0f, 100), "respulse");
    EXPECT_EQ (wave->getText (3.0f / 9.0f, 100), "sinepulse");
}

TEST_F (Vst3Host, HasStereoOutNoInputAndAnEightSecondTail)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 8.0, 1e-6);
    EXPECT_TRUE (plugin->acceptsMidi());
}

// JUCE's hosting asks for the latency when it prepares the plug-in (and when told it changed).
TEST_F (Vst3Host, ReportsTheSameLatencyAtEveryRate)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const double rate : { 44100.0, 96000.0 })
    {
        plugin->prepareToPlay (rate, 512);
        // A sample for the 2x core, 63 for the limiter's look-ahead.
        EXPECT_EQ (plugin->getLatencySamples(), 64) << rate;
        plugin->releaseResources();
    }
}

TEST_F (Vst3Host, BlocksRenderFiniteOutputAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 40; ++b)
        {
            midi.clear();
            if (b == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 10);
            if (b == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
        plugin->releaseResources();
    }
}
// The host's "Bypass" switched mid-note, as a user clicks it: the sound fades out within a few
// milliseconds, stays silent, and fades back in where the note has got to, never stepping by
// more than the note itself does from one sample to the next.
TEST_F (Vst3Host, BypassFadesTheNoteOutAndBackInWithoutAStep)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    auto* bypass = plugin->getParameters()[361];
    ASSERT_EQ (bypass->getName (100), "Bypass");

    juce::AudioBuffer<float> buffer (2, 256);
    std::vector<float> heard;
    const auto play = [&] (int blocks, const juce::MidiMessage* message = nullptr) {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (message != nullptr && b == 0)
                midi.addEvent (*message, 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            heard.insert (heard.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
    };
    const auto largestStep = [&] (size_t from, size_t to) {
        float largest = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (heard[i] - heard[i - 1]));
        return largest;
    };
    const auto peak = [&] (size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max (p, std::abs (heard[i]));
        return p;
    };

    const auto noteOn = juce::MidiMessage::noteOn (1, 45, (juce::uint8) 110);
    play (40, &noteOn);
    const float own = largestStep (20 * 256, heard.size());
    ASSERT_GT (peak (20 * 256, heard.size()), 0.05f);

    const size_t bypassedAt = heard.size();
    bypass->setValueNotifyingHost (1.0f);
    play (20);
    const size_t resumedAt = heard.size();
    bypass->setValueNotifyingHost (0.0f);
    play (20);

    EXPECT_LE (largestStep (bypassedAt - 256, bypassedAt + 2 * 256), own * 1.05f) << "going into bypass";
    EXPECT_EQ (peak (bypassedAt + 2 * 256, resumedAt), 0.0f) << "silent while bypassed";
    EXPECT_LE (largestStep (resumedAt - 1, resumedAt + 2 * 256), own * 1.05f) << "coming out of bypass";
    EXPECT_GT (peak (resumedAt + 2 * 256, heard.size()), 0.05f) << "the held note plays on";
    plugin->releaseResources();
}

} // namespace
