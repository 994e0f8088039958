// One built plug-in bundle driven the way a host drives it, whatever its format: the validation
// scenarios run unchanged over the VST3 and the CLAP build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace selvane::validation
{
// What a host hands the plug-in inside one block, at a sample offset within it.
struct HostEvent
{
    enum class Kind
    {
        noteOn,
        noteOff,
        parameter, // number: position in the layout (0-based); value: normalised 0..1
        controller // number: MIDI controller; value: 0..127
    };

    Kind kind;
    int offset;
    int number;
    double value;
};

// What the audio thread did that it must not: counted in every block the suite renders.
struct RealtimeViolations
{
    std::size_t allocations = 0, releases = 0, locks = 0, nonFiniteSamples = 0;
    bool any() const noexcept { return allocations + releases + locks + nonFiniteSamples > 0; }
};

class PluginUnderTest
{
public:
    virtual ~PluginUnderTest() = default;

    // Activates for a sample rate and largest block; deactivates first when active.
    virtual bool prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void release() = 0;
    // The host's reset: clears the play state without a new prepare.
    virtual void reset() = 0;

    // The product's own parameters, in layout order.
    virtual int parameterCount() = 0;
    virtual std::string parameterName (int index) = 0;
    // Normalised value of the parameter at this layout position, as the host reads it.
    virtual double parameterValue (int index) = 0;
    // Sets a parameter from the main thread, outside processing.
    virtual void setParameter (int index, double normalised) = 0;

    // Renders one block of stereo output with these events (sorted by offset). Every block is
    // checked for allocations, locks and non-finite samples on the calling thread.
    virtual void process (int frames, const std::vector<HostEvent>& events) = 0;
    virtual const float* output (int channel) const = 0;

    virtual std::vector<std::uint8_t> saveState() = 0;
    virtual bool loadState (const std::vector<std::uint8_t>& state) = 0;

    // The host's program list; a format without one reports no programs.
    virtual int programCount() = 0;
    virtual void selectProgram (int index) = 0;

    // The editor embedded in a host window; pumping runs the host's main loop for a while.
    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;
    virtual void pumpMainLoop (int milliseconds) = 0;

    RealtimeViolations violations;
};

enum class Format
{
    vst3,
    clap
};

std::string nameOf (Format format);
// A fresh instance of the built bundle; null (with the reason in `error`) when it cannot load.
std::unique_ptr<PluginUnderTest> loadPlugin (Format format, std::string& error);
std::unique_ptr<PluginUnderTest> loadVst3Plugin (std::string& error);
std::unique_ptr<PluginUnderTest> loadClapPlugin (std::string& error);
} // namespace selvane::validation
