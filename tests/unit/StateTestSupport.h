// Helpers for state and preset tests: blocks from document text, saved bytes, parameter access.
#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cstring>

namespace selvane::testing
{
// A state block wrapped the way hosts store it, around any text (valid XML or not).
inline juce::MemoryBlock wrapStateText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto* utf8 = text.toRawUTF8();
    const auto length = (juce::uint32) std::strlen (utf8) + 1;
    out.writeInt (0x21324356);
    out.writeInt ((int) length);
    out.write (utf8, length);
    out.flush();
    return block;
}

inline juce::MemoryBlock fixtureBlock (const char* name)
{
    const auto file = juce::File (SELVANE_TEST_FIXTURES).getChildFile ("state").getChildFile (name);
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    return wrapStateText (file.loadFileAsString());
}

inline juce::MemoryBlock saveState (SelvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline bool restore (SelvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    return p.restoreState (block.getData(), (int) block.getSize());
}

inline std::unique_ptr<juce::XmlElement> savedXml (SelvaneAudioProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline float rawValue (SelvaneAudioProcessor& p, const juce::String& id)
{
    auto* raw = p.getParameterTree().getRawParameterValue (id);
    EXPECT_NE (raw, nullptr) << id;
    return raw != nullptr ? raw->load() : 0.0f;
}

// Sets a parameter in its own units as the host does (normalised, notifying).
inline void setParameter (SelvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline int countChildren (const juce::XmlElement& xml, const juce::String& tag)
{
    int n = 0;
    for (auto* child : xml.getChildIterator())
        n += child->getTagName() == tag ? 1 : 0;
    return n;
}
} // namespace selvane::testing
