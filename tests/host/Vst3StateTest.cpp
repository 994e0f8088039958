// State and programs through the built VST3 bundle, loaded by JUCE's own VST3 hosting.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/Catalogue.h"

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadSelvane()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, SELVANE_VST3_PATH);
    if (found.size() != 1)
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// The plug-in's own document inside the host's wrapper of the component state.
std::unique_ptr<juce::XmlElement> productDocument (const juce::MemoryBlock& hostState)
{
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

TEST (Vst3State, SaveRestoreIntoAFreshInstanceSaveGivesIdenticalBytes)
{
    auto first = loadSelvane();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    juce::Random random (5);
    const auto& params = first->getParameters();
    for (int i = 0; i < 361; ++i)
        params[i]->setValueNotifyingHost (random.nextFloat());
    // A block lets the edits settle as a host would see them.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    first->processBlock (buffer, midi);
    const auto saved = stateOf (*first);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = loadSelvane();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*second), saved);
    // The host sees the restored sound (stepped parameters show their snapped values).
    EXPECT_NEAR (second->getParameters()[52]->getValue(), params[52]->getValue(), 1.0e-5f); // cutoff
    EXPECT_NEAR (second->getParameters()[80]->getValue(), params[80]->getValue(), 1.0e-5f); // output

    const auto doc = productDocument (saved);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "PARAMS");
    EXPECT_EQ (doc->getIntAttribute ("selvaneStateVersion"), 2);
    EXPECT_NE (doc->getChildByName ("UISTATE"), nullptr);
    first->releaseResources();
}

TEST (Vst3State, EveryFactoryProgramCanBeChosenByTheHost)
{
    auto plugin = loadSelvane();
    ASSERT_NE (plugin, nullptr);
    // The whole factory library, named as the manifest names it, in its order.
    const selvane::presets::Catalogue catalogue;
    const auto entries = catalogue.flatten();
    ASSERT_EQ (entries.size(), 128u);
    const int count = plugin->getNumPrograms();
    ASSERT_EQ (count, 128);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (plugin->getProgramName (i), entries[(size_t) i]->displayName) << i;

    // Every program once, the first one last: the wrapper ignores a change to the program that
    // is already current, and the first one is current after loading.
    for (int k = 1; k <= count; ++k)
    {
        const int i = k % count;
        SCOPED_TRACE (i);
        // An edit first, so each change visibly brings back a clean preset.
        plugin->getParameters()[52]->setValueNotifyingHost (0.25f);
        plugin->setCurrentProgram (i);
        EXPECT_EQ (plugin->getCurrentProgram(), i);
        const auto doc = productDocument (stateOf (*plugin));
        ASSERT_NE (doc, nullptr);
        const auto* ui = doc->getChildByName ("UISTATE");
        ASSERT_NE (ui, nullptr);
        EXPECT_EQ (ui->getStringAttribute ("presetName"), plugin->getProgramName (i));
        EXPECT_TRUE (ui->getStringAttribute ("presetSource").startsWith ("factory:"));
        EXPECT_EQ (ui->getIntAttribute ("presetDirty"), 0);
    }
}
} // namespace
