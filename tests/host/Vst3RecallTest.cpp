// Exact recall through the built VST3 bundle as JUCE's plug-in hosting drives it: patches set
// through the host's normalised values save, restore and save again to the same bytes, and a
// restored fresh instance plays them to the same samples.
#include "host/BuiltVst3.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr int kParameters = 361;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

class Vst3Recall : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE (selvane::testing::findBuiltVst3 (description)) << "no plug-in in " << SELVANE_VST3_PATH; }

    static std::unique_ptr<juce::AudioPluginInstance> load() { return selvane::testing::loadBuiltVst3 (description, kRate, kBlock); }

    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& plugin, const char* id)
    {
        for (auto* p : plugin.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == selvane::testing::vst3IdOf (id))
                    return p;
        return nullptr;
    }

    // Every parameter set to a random normalised value (both ends now and then), as a host's
    // generic editor or automation lane sets them, then one block so the edits arrive.
    static void setRandomPatch (juce::AudioPluginInstance& plugin, int seed, bool keepArpDeterministic)
    {
        juce::Random random (seed);
        const auto& params = plugin.getParameters();
        for (int i = 0; i < kParameters; ++i)
        {
            const float u = random.nextFloat();
            params[i]->setValueNotifyingHost (u < 0.05f ? 0.0f : u > 0.95f ? 1.0f : u);
        }
        if (keepArpDeterministic)
        {
            // The random arpeggiator is meant to play differently each time.
            auto* arpMode = parameter (plugin, "arpMode");
            if (arpMode != nullptr && arpMode->getCurrentValueAsText() == "random")
                arpMode->setValueNotifyingHost (0.0f);
        }
        process (plugin, {});
    }

    static void process (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi, std::vector<float>* heard = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        if (heard != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                heard->insert (heard->end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlock);
    }

    static juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    // A short phrase, legato and detached notes and a release into the tail, from a fresh prepare.
    static std::vector<float> playPhrase (juce::AudioPluginInstance& plugin)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (kRate, kBlock);
        std::vector<float> heard;
        for (int b = 0; b < 120; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90), 11);
            if (b == 20)
                midi.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 127), 100);
            if (b == 35)
                midi.addEvent (juce::MidiMessage::noteOff (1, 52), 5);
            if (b == 50)
                midi.addEvent (juce::MidiMessage::noteOff (1, 45), 300);
            if (b == 60)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 40), 0);
            if (b == 80)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 200);
            process (plugin, midi, &heard);
        }
        return heard;
    }

    static inline juce::PluginDescription description;
};

std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto wrapped = [] (const juce::MemoryBlock& block) {
        const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        juce::MemoryBlock component;
        if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
            component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
        // The processor's block: "VC2!", its length, then the XML text.
        if (component.getSize() <= 8)
            return juce::String();
        return juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8, (int) component.getSize() - 8);
    };
    const auto x = wrapped (a), y = wrapped (b);
    int at = 0;
    while (at < x.length() && at < y.length() && x[at] == y[at])
        ++at;
    return (x.substring (juce::jmax (0, at - 80), at + 40) + "\n  against\n" + y.substring (juce::jmax (0, at - 80), at + 40)).toStdString();
}

TEST_F (Vst3Recall, FiftyHostSetPatchesSaveTheSameBytesAfterARestoreIntoTheSameOrAFreshInstance)
{
    for (int seed = 1; seed <= 50; ++seed)
    {
        SCOPED_TRACE (seed);
        auto first = load();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (kRate, kBlock);
        setRandomPatch (*first, seed, false);
        const auto saved = stateOf (*first);
        ASSERT_GT (saved.getSize(), 0u);

        first->setStateInformation (saved.getData(), (int) saved.getSize());
        process (*first, {});
        const auto again = stateOf (*first);
        EXPECT_TRUE (again == saved) << "restored into the same instance:\n" << firstDifference (again, saved);

        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto restored = stateOf (*fresh);
        EXPECT_TRUE (restored == saved) << "restored into a fresh instance:\n" << firstDifference (restored, saved);
        fresh->prepareToPlay (kRate, kBlock);
        process (*fresh, {});
        const auto played = stateOf (*fresh);
        EXPECT_TRUE (played == saved) << "after a block in the fresh instance:\n" << firstDifference (played, saved);
    }
}

TEST_F (Vst3Recall, ARestoredFreshInstancePlaysTheSameSamples)
{
    // 161 once sounded different through its equaliser, modulation effect, multiband drive and
    // sample-and-hold LFO, which kept settings from before the prepare.
    for (int seed = 161; seed <= 170; ++seed)
    {
        SCOPED_TRACE (seed);
        auto first = load();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (kRate, kBlock);
        setRandomPatch (*first, seed, true);
        const auto saved = stateOf (*first);

        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto original = playPhrase (*first);
        const auto recalled = playPhrase (*fresh);
        ASSERT_EQ (original.size(), recalled.size());
        EXPECT_EQ (selvane::testing::sampleDifference (original, recalled), "");
    }
}
} // namespace
