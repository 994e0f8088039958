// States a host hands back that the plug-in never wrote: each either leaves the sound as it was
// or is read into finite values inside every parameter's range. Never a crash, a hang or a
// non-finite sample, through either bundle.
#include "PluginUnderTest.h"
#include "RealtimeCheck.h"
#include "StateDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace selvane::validation
{
namespace
{
using Kind = HostEvent::Kind;

std::string paramsDocument (const std::string& inside) { return "<PARAMS>" + inside + "</PARAMS>"; }

std::vector<std::uint8_t> randomBytes (size_t count, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<std::uint8_t> bytes (count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t> (random());
    return bytes;
}

struct BadStateCase
{
    const char* name;
    // The processor's block as the host hands it back.
    std::vector<std::uint8_t> block;
    // True when the state must be refused whole and the previous sound kept.
    bool refused;
};

// Sanitizer builds take a smaller flood: the point is the same, the cost is not.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t floodBytes = 8u << 20;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t floodBytes = 8u << 20;
 #else
constexpr size_t floodBytes = 64u << 20;
 #endif
#else
constexpr size_t floodBytes = 64u << 20;
#endif

std::vector<BadStateCase> badStates (const std::vector<std::uint8_t>& good)
{
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<PARAMS>";
    auto headerClaimsMore = good;
    headerClaimsMore[4] = headerClaimsMore[5] = headerClaimsMore[6] = 0xff;
    headerClaimsMore[7] = 0x7f;
    std::vector<std::uint8_t> huge (floodBytes, 'A');
    std::copy (good.begin(), good.begin() + 8, huge.begin());

    return {
        { "empty", {}, true },
        { "only the header", std::vector<std::uint8_t> (good.begin(), good.begin() + 8), true },
        { "truncated", std::vector<std::uint8_t> (good.begin(), good.begin() + static_cast<long> (good.size() / 2)), true },
        { "random bytes", randomBytes (4096, 1), true },
        { "header that claims more than follows", headerClaimsMore, true },
        { "a flood of 64 MB", huge, true },
        { "deeply nested", processorBlockOf (nested), true },
        { "wrong root", processorBlockOf ("<PRESET><PARAM id=\"filterCutoff\" value=\"100\"/></PRESET>"), true },
        { "plain text", processorBlockOf ("filterCutoff=100"), true },
        { "not UTF-8", processorBlockOf (paramsDocument ("<PARAM id=\"\xff\xfe\xc3\" value=\"\x80\x81\"/>")), true },
        // Found by fuzzing: lead bytes at the end of the text took JUCE's XML reader past it.
        { "not UTF-8, lead bytes before the end",
          processorBlockOf ("<PARAMS><PARAM id=\"filterCutoff\" value=\"1000.0\"/><PARAM id=\"osc1Wave\x9d<PARAM id=\"outputGain\" "
                            "value=\"-6.0\"/></P\xff\xff\xff\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xf0\xff\xff\xff\xff\xff"
                            "ARAMS>"),
          true },
        { "wrong types", processorBlockOf (paramsDocument ("<PARAM id=\"filterCutoff\" value=\"loud\"/><PARAM id=\"osc1Wave\" value=\"[1,2]\"/>")), false },
        { "NaN, infinities and 1e400",
          processorBlockOf (paramsDocument ("<PARAM id=\"filterCutoff\" value=\"nan\"/><PARAM id=\"outputGain\" value=\"inf\"/>"
                                            "<PARAM id=\"filterResonance\" value=\"-inf\"/><PARAM id=\"osc1Wave\" value=\"1e400\"/>"
                                            "<PARAM id=\"limiterReleaseMs\" value=\"-1e400\"/>")),
          false },
        // Found by fuzzing: JUCE's tree keeps both copies of a repeated attribute.
        { "attributes given twice",
          processorBlockOf (paramsDocument ("<PARAM id=\"outputGain\" value=\"1e401\" id=\"filf\" value=\"nan\"/>")), true },
        { "out of range", processorBlockOf (paramsDocument ("<PARAM id=\"filterCutoff\" value=\"-5\"/><PARAM id=\"osc1Wave\" value=\"99\"/>")), false },
        { "duplicate ids", processorBlockOf (paramsDocument ("<PARAM id=\"filterCutoff\" value=\"200\"/><PARAM id=\"filterCutoff\" value=\"300\"/>")), false },
        { "unknown ids", processorBlockOf (paramsDocument ("<PARAM id=\"noSuchParameter\" value=\"1\"/><PARAM value=\"3\"/>")), false },
    };
}

class BadState : public ::testing::TestWithParam<Format>
{
};

TEST_P (BadState, NeverBreaksTheSound)
{
    std::string error;
    auto plugin = loadPlugin (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    // A sound the host set, far from the default one.
    std::mt19937 random (7);
    for (int i = 0; i < plugin->parameterCount(); ++i)
        plugin->setParameter (i, std::uniform_real_distribution<double> (0.0, 1.0) (random));
    plugin->process (512, {});
    const auto good = plugin->saveState();
    const auto goodDocument = pluginDocumentOf (good);
    ASSERT_NE (goodDocument, nullptr);

    for (const auto& c : badStates (processorBlockOf (goodDocument->toString().toStdString())))
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (plugin->loadState (good));
        plugin->loadState (asHostState (good, c.block));

        const auto after = pluginDocumentOf (plugin->saveState());
        ASSERT_NE (after, nullptr) << "the plug-in no longer saves a readable state";
        if (c.refused)
        {
            EXPECT_EQ (differenceBetween (*after, *goodDocument, 0.0), "") << "a refused state changed the sound";
        }
        for (int i = 0; i < plugin->parameterCount(); ++i)
        {
            const double v = plugin->parameterValue (i);
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0 && v <= 1.0) << plugin->parameterName (i) << " = " << v;
        }
        plugin->process (512, { { Kind::noteOn, 0, 60, 0.9 } });
        for (int b = 0; b < 20; ++b)
            plugin->process (512, {});
        plugin->process (512, { { Kind::controller, 0, 123, 0.0 } });
    }
    EXPECT_EQ (plugin->violations.nonFiniteSamples, 0u);
    EXPECT_EQ (plugin->violations.allocations, 0u);
    EXPECT_EQ (plugin->violations.releases, 0u);
    EXPECT_EQ (plugin->violations.locks, 0u);
}

INSTANTIATE_TEST_SUITE_P (Bundles, BadState, ::testing::Values (Format::vst3, Format::clap),
                          [] (const ::testing::TestParamInfo<Format>& param) { return nameOf (param.param); });
} // namespace
} // namespace selvane::validation
