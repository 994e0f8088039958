// The built VST3 bundle as the host tests load it, through JUCE's own VST3 hosting.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace selvane::testing
{
// The bundle's plug-in description; false when the bundle does not hold exactly one plug-in.
inline bool findBuiltVst3 (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, SELVANE_VST3_PATH);
    if (found.size() != 1)
        return false;
    description = *found[0];
    return true;
}

// A new instance at a sample rate and largest block; null, and a failed test, when it cannot load.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (const juce::PluginDescription& description, double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// The pitch of a rendered note from its upward zero crossings after sample `from`; 0 with fewer than two.
inline double upwardCrossingFrequency (const std::vector<float>& x, double rate, size_t from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            first = first < 0.0 ? t : first;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// VST3 hosts know a parameter by a stable number derived from its text ID.
inline juce::String vst3IdOf (const char* id)
{
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}
} // namespace selvane::testing
