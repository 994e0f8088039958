// The suite's running figures, printed once the run ends, and the loader for each format.
#include "PluginUnderTest.h"
#include "RealtimeCheck.h"

#include <gtest/gtest.h>

#include <iostream>

namespace selvane::validation
{
Figures& figures()
{
    // A function-local static, so the figures exist on first use from any file and are built once,
    // with thread-safe initialisation.
    static Figures f;
    return f;
}

std::string nameOf (Format format) { return format == Format::vst3 ? "Vst3" : "Clap"; }

std::unique_ptr<PluginUnderTest> loadPlugin (Format format, std::string& error)
{
    // Any format other than VST3 loads the CLAP bundle.
    return format == Format::vst3 ? loadVst3Plugin (error) : loadClapPlugin (error);
}

namespace
{
class FiguresReport : public ::testing::Environment
{
public:
    // Runs before the first test, so the audio-thread filter is in place before any counted block.
    void SetUp() override { attributeAudioThreadCallsToBundles(); }

    void TearDown() override
    {
        // TearDown runs once after every test has finished, so the totals cover the whole run.
        const auto& f = figures();
        std::cout << "[validation] instances " << f.instances << ", rate x block configurations " << f.configurations
                  << ", blocks " << f.blocks << ", samples " << f.samples << ", automation events "
                  << f.automationEvents << ", notes " << f.notes << ", state restores " << f.stateRestores
                  << ", program changes " << f.programChanges << ", editor openings " << f.editorOpenings
                  << "; audio-thread allocations " << f.allocations << ", releases " << f.releases
                  << " (and the host's own heap calls " << f.hostHeapCalls << ")"
                  << ", locks " << f.locks
                  << (testing::ScopedLockCounter::isCounting() ? "" : " (not counted in this build)")
                  << " (and JUCE's own parameter-listener and callback locks " << f.frameworkLocks << ")"
                  << ", non-finite samples " << f.nonFiniteSamples << std::endl;
    }
};

// Registration happens during static initialisation, before the tests start. Googletest takes
// ownership of the environment and deletes it.
const auto* const report = ::testing::AddGlobalTestEnvironment (new FiguresReport);
} // namespace
} // namespace selvane::validation
