// The built VST3 bundle as the host tests load it, through JUCE's own VST3 hosting.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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

// VST3 hosts know a parameter by a stable number derived from its text ID.
inline juce::String vst3IdOf (const char* id)
{
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}
} // namespace selvane::testing
