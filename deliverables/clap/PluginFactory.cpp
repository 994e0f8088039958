/*
 * Describes the library's single plug-in and provides the CLAP factory that lists and builds it.
 * The factory reports one descriptor at index 0. Creation checks the requested id and the host's
 * CLAP version before it allocates a PluginInstance and hands the host that instance's plug-in
 * table.
 */
#include "PluginFactory.h"
#include "PluginInstance.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace selvane::clap
{
namespace
{
// The list ends with nullptr, which is how the host finds its end.
const char* const kFeatures[] { "instrument", "synthesizer", "bass", "phase distortion", nullptr };

const clap_plugin_descriptor_t kDescriptor {
    // The headers here are 1.1; everything this library uses is unchanged in 1.2.7.
    { 1, 2, 7 },
    "com.orrimat.selvane",
    "Selvane",
    "Orrimat",
    "https://orrimat.com/selvane",
    "https://orrimat.com/selvane/manual",
    "https://orrimat.com/support",
    JucePlugin_VersionString, // the project's version, set once in CMakeLists.txt
    "Selvane",
    const_cast<const char**> (kFeatures),
};

// Returns null, and so creates nothing, for a missing or unknown id, a null host or an
// incompatible CLAP version; a failed allocation also gives null instead of throwing.
const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    if (pluginId == nullptr || std::strcmp (pluginId, kDescriptor.id) != 0)
    {
        std::printf ("Selvane: no plug-in with id \"%s\" here; this library offers \"%s\"\n",
                     pluginId != nullptr ? pluginId : "(none)", kDescriptor.id);
        std::fflush (stdout);
        return nullptr;
    }
    if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;
    auto* instance = new (std::nothrow) PluginInstance (host, &kDescriptor);
    return instance != nullptr ? instance->clapPlugin() : nullptr;
}

const clap_plugin_factory_t kFactory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t* {
        // Any index past 0 has no descriptor.
        return index == 0 ? &kDescriptor : nullptr;
    },
    createPlugin,
};
} // namespace

const clap_plugin_descriptor_t& descriptor() noexcept { return kDescriptor; }
const clap_plugin_factory_t& pluginFactory() noexcept { return kFactory; }
} // namespace selvane::clap
