// The library's entry and factory as a host scans them.
#include "ClapBundleSupport.h"

#include <cstring>

namespace selvane::testing
{
namespace
{
TEST (ClapEntry, ExportsAnEntryForClap127ThatHandsOutOnlyThePluginFactory)
{
    auto& library = bundle();
    ASSERT_NE (library.entry(), nullptr) << library.error();
    // The version is checked field by field, so a failure names which of major, minor or revision
    // differs.
    const auto version = library.entry()->clap_version;
    EXPECT_EQ (version.major, 1u);
    EXPECT_EQ (version.minor, 2u);
    EXPECT_EQ (version.revision, 7u);

    EXPECT_NE (library.factory(), nullptr);
    // Only the plugin factory is handed out: an unknown factory id, here the preset-discovery one,
    // and a null id both give null.
    EXPECT_EQ (library.entry()->get_factory ("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ (library.entry()->get_factory (nullptr), nullptr);

    // Hosts may initialise a library more than once; each init is matched by a deinit.
    ASSERT_TRUE (library.entry()->init (SELVANE_CLAP_PATH));
    library.entry()->deinit();
    // The entry belongs to the bundle shared by the whole run, so this extra init and deinit pair
    // must leave the factory that the first init set up still answering for every later test.
    EXPECT_NE (library.factory(), nullptr);
}

TEST (ClapFactory, OffersOnePluginDescribedAsTheProduct)
{
    const auto& factory = bundleFactory();
    // Exactly one descriptor is offered, and index 1, the first one out of range, must give null
    // rather than read past the table.
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    const auto* d = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, "com.orrimat.selvane");
    EXPECT_STREQ (d->name, "Selvane");
    EXPECT_STREQ (d->description, "Selvane");
    EXPECT_STREQ (d->vendor, "Orrimat");
    EXPECT_STREQ (d->version, "0.8.1");
    EXPECT_EQ (std::strncmp (d->manual_url, "https://orrimat.com/", 20), 0) << d->manual_url;
    EXPECT_EQ (std::strncmp (d->support_url, "https://orrimat.com/", 20), 0) << d->support_url;

    std::vector<std::string> features;
    // The features list ends with a null entry, and the loop also stops on a null list, which
    // leaves the vector empty so the comparison fails instead of crashing; the order of the four
    // names matters.
    for (auto** f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "instrument", "synthesizer", "bass", "phase distortion" }));
}

TEST (ClapFactory, RefusesAnyOtherIdWithAWarningOnStandardOutput)
{
    const auto& factory = bundleFactory();
    TestHost host;
    // Near misses: a longer id, another id, an empty id and an uppercase form, the last showing
    // that the id match is case-sensitive.
    for (const char* id : { "com.orrimat.selvane2", "com.orrimat.other", "", "COM.ORRIMAT.SELVANE" })
    {
        SCOPED_TRACE (id);
        ::testing::internal::CaptureStdout();
        const auto* plugin = factory.create_plugin (&factory, host.clapHost(), id);
        const auto printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ (plugin, nullptr);
        EXPECT_NE (printed.find ("Selvane"), std::string::npos) << printed;
        EXPECT_NE (printed.find (std::string ("\"") + id + "\""), std::string::npos) << printed;
    }

    ::testing::internal::CaptureStdout();
    // A null id is refused too and still prints something, though there is no id to quote.
    EXPECT_EQ (factory.create_plugin (&factory, host.clapHost(), nullptr), nullptr);
    EXPECT_FALSE (::testing::internal::GetCapturedStdout().empty());
}

TEST (ClapFactory, CreatesNothingForAMissingOrIncompatibleHost)
{
    const auto& factory = bundleFactory();
    EXPECT_EQ (factory.create_plugin (&factory, nullptr, "com.orrimat.selvane"), nullptr);

    TestHost host;
    // This copies the test host's own table and lowers only its version, so the refusal can come
    // from nothing but the version check.
    clap_host_t early = *host.clapHost();
    early.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory.create_plugin (&factory, &early, "com.orrimat.selvane"), nullptr);
}

TEST (ClapFactory, CreatedPluginsCarryTheDescriptorAndInitialiseOnce)
{
    TestHost host;
    const auto* plugin = host.load (bundleFactory());
    ASSERT_NE (plugin, nullptr);
    EXPECT_STREQ (plugin->desc->id, "com.orrimat.selvane");
    // host.load has already initialised this plugin, so this call is the second one and must
    // return false.
    EXPECT_FALSE (plugin->init (plugin)) << "a second init is a host error";
}
} // namespace
} // namespace selvane::testing
