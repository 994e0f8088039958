// State through the CLAP streams: exact round trips, failing streams, foreign bytes, and the
// same block restoring the same sound in the VST3 build.
#include "ClapBundleSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace selvane::testing
{
namespace
{
const std::vector<std::pair<const char*, double>> kEdits {
    { "filterCutoff", 1234.0 }, { "osc1Wave", 6.0 }, { "osc1Semitone", -5.0 }, { "outputGain", -14.5 },
    { "limiterEnable", 0.0 }, { "mod3Target2Depth", 0.4 }, { "macro2Value", 0.7 },
};

TEST (ClapState, SaveLoadSaveGivesIdenticalBytes)
{
    TestHost first;
    ASSERT_NE (first.load (bundleFactory()), nullptr);
    setByFlush (first, kEdits);
    const auto saved = saveState (first);
    ASSERT_FALSE (saved.empty());

    TestHost second;
    ASSERT_NE (second.load (bundleFactory()), nullptr);
    // Streams that hand over a few bytes at a time are read to the end.
    MemoryInStream in (saved, 7);
    ASSERT_TRUE (second.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (second.plugin(), &in.stream));
    EXPECT_EQ (saveState (second), saved);
    for (const auto& [id, value] : kEdits)
        EXPECT_DOUBLE_EQ (valueOf (second, id), valueOf (first, id)) << id;
    EXPECT_EQ (second.rescans.load(), 0) << "not from inside the host's own call";
    second.pump (30);
    EXPECT_GE (second.rescans.load(), 1) << "the host is told to read the values again";
    EXPECT_NE (second.lastRescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0u);

    // A stream that takes a byte at a time receives the same block.
    MemoryOutStream slow (1);
    ASSERT_TRUE (second.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (second.plugin(), &slow.stream));
    EXPECT_EQ (slow.data, saved);
}

TEST (ClapState, RejectedStreamsKeepTheCurrentSound)
{
    TestHost host;
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    setByFlush (host, kEdits);
    const auto before = saveState (host);
    ASSERT_FALSE (before.empty());
    const auto* state = host.extension<clap_plugin_state_t> (CLAP_EXT_STATE);

    // A valid block of another sound, to cut up.
    TestHost other;
    ASSERT_NE (other.load (bundleFactory()), nullptr);
    const auto fresh = saveState (other);

    juce::MemoryBlock foreignXml;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), foreignXml);
    const auto* foreignBytes = static_cast<const uint8_t*> (foreignXml.getData());

    const auto wrapped = [] (const std::string& text) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.c_str(), text.size() + 1);
        out.flush();
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (bytes, bytes + block.getSize());
    };
    std::string deep ("<PARAMS>");
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    const auto deepBytes = wrapped (deep);
    const auto lowerCaseRootBytes = wrapped ("<params><PARAM id=\"drive\" value=\"3\"/></params>");

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t failAfter;
    };
    const std::vector<Case> cases {
        { "empty stream", {}, -1 },
        { "read error part way", fresh, static_cast<int64_t> (fresh.size() / 2) },
        { "read error at once", fresh, 0 },
        { "truncated block", std::vector<uint8_t> (fresh.begin(), fresh.begin() + (long) fresh.size() / 2), -1 },
        { "random bytes", std::vector<uint8_t> (3000, 0xA5), -1 },
        { "another document", std::vector<uint8_t> (foreignBytes, foreignBytes + foreignXml.getSize()), -1 },
        { "deeply nested document", deepBytes, -1 },
        { "root in other letter case", lowerCaseRootBytes, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MemoryInStream in (c.bytes, 100, c.failAfter);
        EXPECT_FALSE (state->load (host.plugin(), &in.stream));
        EXPECT_EQ (saveState (host), before);
    }

    // A stream claiming to have read more than it was asked for is not believed.
    clap_istream_t liar {};
    liar.read = [] (const clap_istream_t*, void*, uint64_t size) -> int64_t { return static_cast<int64_t> (size) + 10; };
    EXPECT_FALSE (state->load (host.plugin(), &liar));
    clap_istream_t noRead {};
    EXPECT_FALSE (state->load (host.plugin(), &noRead));
    EXPECT_FALSE (state->load (host.plugin(), nullptr));
    EXPECT_EQ (saveState (host), before);

    // Saving into a stream that fails, or that writes nothing, is reported.
    MemoryOutStream failing (64, 128);
    EXPECT_FALSE (state->save (host.plugin(), &failing.stream));
    clap_ostream_t stuck {};
    stuck.write = [] (const clap_ostream_t*, const void*, uint64_t) -> int64_t { return 0; };
    EXPECT_FALSE (state->save (host.plugin(), &stuck));
    EXPECT_FALSE (state->save (host.plugin(), nullptr));
}

TEST (ClapState, TheSameBytesRestoreTheSameSoundInTheVst3Build)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, SELVANE_VST3_PATH);
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    auto vst3 = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;

    // The text the VST3 build shows for a parameter, found by the number both formats derive
    // from its text ID.
    const auto vst3Text = [&] (const char* id) {
        for (auto* p : vst3->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == juce::String (idOf (id)))
                    return p->getText (p->getValue(), 100).toStdString();
        return std::string ("<missing>");
    };

    // CLAP block into the VST3 build.
    TestHost clap;
    ASSERT_NE (clap.load (bundleFactory()), nullptr);
    setByFlush (clap, kEdits);
    const auto clapBytes = saveState (clap);
    ASSERT_FALSE (clapBytes.empty());

    juce::XmlElement wrapped ("VST3PluginState");
    wrapped.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (clapBytes.data(), clapBytes.size()).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapped, hostState);
    vst3->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto* params = clap.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    for (const auto& [id, value] : kEdits)
    {
        char shown[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (params->value_to_text (clap.plugin(), idOf (id), valueOf (clap, id), shown, sizeof (shown)));
        EXPECT_EQ (vst3Text (id), std::string (shown)) << id;
    }

    // The VST3 build's component state (the same block plus the VST3 client's own trailer)
    // restores the same sound in the CLAP build.
    juce::MemoryBlock vst3State;
    vst3->getStateInformation (vst3State);
    auto head = juce::AudioProcessor::getXmlFromBinary (vst3State.getData(), (int) vst3State.getSize());
    ASSERT_NE (head, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()));

    TestHost restored;
    ASSERT_NE (restored.load (bundleFactory()), nullptr);
    MemoryInStream in (std::vector<uint8_t> (static_cast<const uint8_t*> (component.getData()),
                                             static_cast<const uint8_t*> (component.getData()) + component.getSize()));
    ASSERT_TRUE (restored.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (restored.plugin(), &in.stream));
    EXPECT_EQ (saveState (restored), clapBytes);
}
} // namespace
} // namespace selvane::testing
