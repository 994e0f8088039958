// Helpers for state and preset tests: blocks from document text, saved bytes, parameter access.
#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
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

// Text of any characters but nul: ASCII (controls too) and two-, three- and four-byte UTF-8.
inline juce::String randomText (juce::Random& random, int length)
{
    juce::String text;
    for (int i = 0; i < length; ++i)
    {
        juce::juce_wchar c = 0;
        switch (random.nextInt (4))
        {
            case 0: c = (juce::juce_wchar) (1 + random.nextInt (127)); break; // ASCII, controls too
            case 1: c = (juce::juce_wchar) (0x80 + random.nextInt (0x780)); break;
            case 2: c = (juce::juce_wchar) (0xe000 + random.nextInt (0x1000)); break;
            default: c = (juce::juce_wchar) (0x10000 + random.nextInt (0x100000)); break;
        }
        text += juce::String::charToString (c);
    }
    return text;
}

// A tree a few levels deep with properties of every kind of value.
inline juce::ValueTree randomTree (juce::Random& random, int depth)
{
    const char* const names[] { "PARAMS", "PARAM", "MACROS", "a", "Step_2", "x-y.z" };
    juce::ValueTree tree (names[random.nextInt (6)]);
    const int properties = random.nextInt (5);
    for (int i = 0; i < properties; ++i)
    {
        const auto name = juce::Identifier (juce::String ("p") + juce::String (random.nextInt (8)));
        switch (random.nextInt (5))
        {
            case 0: tree.setProperty (name, random.nextInt(), nullptr); break;
            case 1: tree.setProperty (name, (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (40) - 20), nullptr); break;
            case 2: tree.setProperty (name, random.nextBool(), nullptr); break;
            case 3: tree.setProperty (name, (juce::int64) random.nextInt64(), nullptr); break;
            default: tree.setProperty (name, randomText (random, random.nextInt (12)), nullptr); break;
        }
    }
    if (depth > 0)
        for (int i = random.nextInt (4); --i >= 0;)
            tree.appendChild (randomTree (random, depth - 1), nullptr);
    return tree;
}
} // namespace selvane::testing
