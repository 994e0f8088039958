// The library's one exported symbol: the entry a CLAP host looks up after loading Selvane.clap.
#include "PluginFactory.h"

#include <clap/entry.h>

#include <atomic>
#include <cstring>

namespace
{
std::atomic<int> initCount { 0 };

bool entryInit (const char* pluginPath)
{
    // Nothing to load up front: JUCE starts with the first instance, on the host's main thread.
    (void) pluginPath;
    ++initCount;
    return true;
}

void entryDeinit()
{
    if (initCount.load() > 0)
        --initCount;
}

const void* entryGetFactory (const char* factoryId)
{
    if (initCount.load() <= 0 || factoryId == nullptr || std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) != 0)
        return nullptr;
    return &selvane::clap::pluginFactory();
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    { 1, 2, 7 },
    entryInit,
    entryDeinit,
    entryGetFactory,
};
