// Exact recall through the CLAP bundle as the in-house host drives it: patches set through the
// host's plain values save, restore and save again to the same bytes, and a restored fresh
// instance plays them to the same samples.
#include "ClapBundleSupport.h"
#include "support/FirstDifference.h"

namespace selvane::testing
{
namespace
{
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// Every parameter set to a random plain value in its range (whole numbers for stepped ones,
// both ends now and then) as automation events in one block, as a host plays a lane.
void setRandomPatch (TestHost& host, int seed, bool keepArpDeterministic)
{
    const auto* params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    juce::Random random (seed);
    InputEvents in;
    for (uint32_t i = 0; i < params->count (host.plugin()); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (host.plugin(), i, &info));
        const double u = random.nextDouble();
        double v = u < 0.05 ? info.min_value : u > 0.95 ? info.max_value : info.min_value + u * (info.max_value - info.min_value);
        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
            v = std::round (v);
        // The random arpeggiator is meant to play differently each time.
        if (keepArpDeterministic && info.id == idOf ("arpMode") && v == 3.0)
            v = 0.0;
        in.param (0, info.id, v);
    }
    host.process (kBlock, &in);
}

std::vector<float> playPhrase (TestHost& host)
{
    host.deactivate();
    EXPECT_TRUE (host.activate (kRate, kBlock));
    std::vector<float> heard;
    for (int b = 0; b < 120; ++b)
    {
        InputEvents in;
        if (b == 0)
            in.noteOn (11, 45, 0.7);
        if (b == 20)
            in.noteOn (100, 52, 1.0);
        if (b == 35)
            in.noteOff (5, 52);
        if (b == 50)
            in.noteOff (300, 45);
        if (b == 60)
            in.noteOn (0, 57, 0.3);
        if (b == 80)
            in.noteOff (200, 57);
        host.process (kBlock, &in);
        heard.insert (heard.end(), host.left.begin(), host.left.end());
        heard.insert (heard.end(), host.right.begin(), host.right.end());
    }
    return heard;
}

bool load (TestHost& host, const std::vector<uint8_t>& bytes)
{
    MemoryInStream in (bytes);
    return host.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (host.plugin(), &in.stream);
}

TEST (ClapRecall, FiftyHostSetPatchesSaveTheSameBytesAfterARestoreIntoTheSameOrAFreshInstance)
{
    for (int seed = 1; seed <= 50; ++seed)
    {
        SCOPED_TRACE (seed);
        TestHost first;
        ASSERT_NE (first.load (bundleFactory()), nullptr);
        ASSERT_TRUE (first.activate (kRate, kBlock));
        setRandomPatch (first, seed, false);
        const auto saved = saveState (first);
        ASSERT_FALSE (saved.empty());

        ASSERT_TRUE (load (first, saved));
        first.process (kBlock);
        const auto again = saveState (first);
        EXPECT_TRUE (again == saved) << "restored into the same instance " << firstDifference (again, saved);

        TestHost fresh;
        ASSERT_NE (fresh.load (bundleFactory()), nullptr);
        ASSERT_TRUE (load (fresh, saved));
        const auto restored = saveState (fresh);
        EXPECT_TRUE (restored == saved) << "restored into a fresh instance " << firstDifference (restored, saved);
        // The host reads back the values it set.
        const auto* params = first.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        int differing = 0;
        for (uint32_t i = 0; i < params->count (first.plugin()); ++i)
        {
            clap_param_info_t info {};
            params->get_info (first.plugin(), i, &info);
            double a = 0, b = 0;
            params->get_value (first.plugin(), info.id, &a);
            params->get_value (fresh.plugin(), info.id, &b);
            differing += a != b ? 1 : 0;
        }
        EXPECT_EQ (differing, 0);
        ASSERT_TRUE (fresh.activate (kRate, kBlock));
        fresh.process (kBlock);
        const auto played = saveState (fresh);
        EXPECT_TRUE (played == saved) << "after a block in the fresh instance " << firstDifference (played, saved);
    }
}

TEST (ClapRecall, ARestoredFreshInstancePlaysTheSameSamples)
{
    for (int seed = 161; seed <= 170; ++seed)
    {
        SCOPED_TRACE (seed);
        TestHost first;
        ASSERT_NE (first.load (bundleFactory()), nullptr);
        ASSERT_TRUE (first.activate (kRate, kBlock));
        setRandomPatch (first, seed, true);
        const auto saved = saveState (first);

        TestHost fresh;
        ASSERT_NE (fresh.load (bundleFactory()), nullptr);
        ASSERT_TRUE (load (fresh, saved));

        const auto original = playPhrase (first);
        const auto recalled = playPhrase (fresh);
        ASSERT_EQ (original.size(), recalled.size());
        EXPECT_EQ (sampleDifference (original, recalled), "");
    }
}
} // namespace
} // namespace selvane::testing
