// Which of the calls seen on the audio thread are the plug-in's. The host's own work (JUCE's VST3
// hosting sizes its buffers in an instance's first block, its event list takes a lock) is not, and neither
// are the few uncontended locks JUCE itself takes around every block and every parameter change:
// the VST3 wrapper's callback lock and the parameter-listener locks. Those are counted apart.
// Nor is the dynamic loader's setting up of a module's thread-local storage on a new thread.
#include "RealtimeCheck.h"
#include "support/CountedCalls.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace selvane::validation
{
namespace
{
struct Range
{
    std::uintptr_t begin, end;
};

struct Bundle
{
    const char* fileName;
    std::vector<Range> frameworkLocks; // offsets of JUCE functions whose locks are JUCE's
};

Bundle bundles[] { { "Selvane.so", {} }, { "Selvane.clap", {} } };

// JUCE functions that lock by design on the audio thread.
const char* const frameworkLockers[] {
    "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(",
    "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(",
    "void juce::JuceVST3Component::processAudio<",
};

std::vector<Range> frameworkRangesIn (const std::string& path)
{
    std::vector<Range> ranges;
    const auto command = "nm -C -S --defined-only '" + path + "' 2>/dev/null";
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char line[4096];
        while (std::fgets (line, sizeof (line), pipe) != nullptr)
        {
            unsigned long long address = 0, size = 0;
            char type = 0;
            int consumed = 0;
            if (std::sscanf (line, "%llx %llx %c %n", &address, &size, &type, &consumed) < 3)
                continue;
            for (const char* name : frameworkLockers)
                if (std::strncmp (line + consumed, name, std::strlen (name)) == 0)
                    ranges.push_back ({ static_cast<std::uintptr_t> (address), static_cast<std::uintptr_t> (address + size) });
        }
        pclose (pipe);
    }
    return ranges;
}

// The bundle an address lies in, with its offset there.
const Bundle* bundleAt (const void* address, std::uintptr_t& offset)
{
    Dl_info info {};
    if (address == nullptr || dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    const char* slash = std::strrchr (info.dli_fname, '/');
    const char* file = slash != nullptr ? slash + 1 : info.dli_fname;
    for (const auto& b : bundles)
        if (std::strcmp (file, b.fileName) == 0)
        {
            offset = reinterpret_cast<std::uintptr_t> (address) - reinterpret_cast<std::uintptr_t> (info.dli_fbase);
            return &b;
        }
    return nullptr;
}

bool inFrameworkLocker (const Bundle& bundle, std::uintptr_t offset)
{
    for (const auto& r : bundle.frameworkLocks)
        if (offset >= r.begin && offset < r.end)
            return true;
    return false;
}

bool countsForThePlugin (testing::CountedCall kind, void* caller)
{
    void* frames[16];
    const int depth = backtrace (frames, 16);
    if (kind == testing::CountedCall::lock)
    {
        // The lock is the plug-in's when the code that called it is in a bundle (the host's own
        // code is the host's business, even when plug-in code called it). It is JUCE's own when
        // that caller, or one of the two above it (the lock's small wrapper functions, when the
        // compiler did not inline them), is one of the framework lockers.
        int first = 0;
        while (first < depth && frames[first] != caller)
            ++first;
        if (first == depth)
        {
            frames[0] = caller;
            first = 0;
        }
        std::uintptr_t offset = 0;
        if (bundleAt (frames[first], offset) == nullptr)
            return false;
        for (int i = first; i < depth && i < first + 3; ++i)
            if (const auto* bundle = bundleAt (frames[i], offset); bundle != nullptr && inFrameworkLocker (*bundle, offset))
            {
                ++figures().frameworkLocks;
                return false;
            }
        return true;
    }
    // An allocation or release is the plug-in's when plug-in code is among its nearest callers,
    // unless the dynamic loader made it: a module's thread-local storage is set up on a thread's
    // first use. The rest is the host's (JUCE's VST3 hosting grows its channel-pointer lists in
    // an instance's first block), counted apart so the figures show it.
    for (int i = 0; i < depth; ++i)
    {
        Dl_info info {};
        if (dladdr (frames[i], &info) != 0 && info.dli_fname != nullptr && std::strstr (info.dli_fname, "/ld-linux") != nullptr)
            return false;
        std::uintptr_t offset = 0;
        if (bundleAt (frames[i], offset) != nullptr)
            return true;
    }
    ++figures().hostHeapCalls;
    return false;
}
} // namespace

void attributeAudioThreadCallsToBundles()
{
    bundles[0].frameworkLocks = frameworkRangesIn (std::string (SELVANE_VST3_PATH) + "/Contents/x86_64-linux/Selvane.so");
    bundles[1].frameworkLocks = frameworkRangesIn (SELVANE_CLAP_PATH);
    // The first backtrace loads the unwinder; better here than inside a counted block.
    void* frames[4];
    backtrace (frames, 4);
    testing::setCountedCallFilter (countsForThePlugin);
}
} // namespace selvane::validation
