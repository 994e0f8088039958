// Preset manifests: whatever the embedded text, the catalogue reads what it can without crashing,
// and every entry it lists can be found again by its file name.
#include "presets/Catalogue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static SilentLogger silent; // a bad manifest logs a line per problem
    juce::Logger::setCurrentLogger (&silent);

    // The manifest is the fuzzer's bytes; of the presets only the init preset exists.
    const selvane::presets::ResourceLookup resources = [data, size] (const char* name, int& bytes) -> const char* {
        static const char init[] = "<PARAMS/>";
        if (std::strcmp (name, "manifest_xml") == 0)
        {
            bytes = (int) size;
            return reinterpret_cast<const char*> (data);
        }
        if (std::strcmp (name, "init_clean_xml") == 0)
        {
            bytes = (int) sizeof (init) - 1;
            return init;
        }
        bytes = 0;
        return nullptr;
    };

    const selvane::presets::Catalogue catalogue (resources);
    const auto entries = catalogue.flatten();
    check ((int) entries.size() == catalogue.size());
    for (const auto* entry : entries)
        check (entry != nullptr && catalogue.findByXml (entry->xml) != nullptr);
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
