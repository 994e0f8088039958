// A saved block is written straight from the state tree: it must hold exactly the bytes that
// JUCE's XML writer makes of the same tree, or a host would see a restored project change.
#include "PerformTestSupport.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
juce::MemoryBlock writtenByJuce (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

void expectSameBlock (const juce::ValueTree& tree, const juce::String& what)
{
    juce::MemoryBlock written ("left alone", 10);
    ASSERT_TRUE (writeStateBlock (tree, written)) << what;
    EXPECT_EQ (written, writtenByJuce (tree)) << what << "\n" << written.toString();
}

juce::ValueTree readStateTree (const juce::MemoryBlock& block)
{
    auto xml = parseStateBlock (block.getData(), (int) block.getSize());
    EXPECT_NE (xml, nullptr);
    return xml != nullptr ? treeFromXml (std::move (*xml)) : juce::ValueTree();
}

// A processor's save, and the same document written again from its tree.
void expectSameSave (SelvaneAudioProcessor& p, const juce::String& what)
{
    const auto saved = saveState (p);
    const auto tree = readStateTree (saved);
    EXPECT_EQ (saved, writtenByJuce (tree)) << what;
    expectSameBlock (tree, what);
}

TEST (StateWriter, WritesTheBytesJucesXmlWriterWrites)
{
    ProcessorHarness h;
    expectSameSave (h.processor, "the default state");

    for (auto* parameter : h.processor.getParameterList())
        parameter->setValueNotifyingHost (0.37f);
    h.processor.setPresetIdentity ("\"quoted\" & <angled>\r\n\ttabbed \xc3\xa9 \xf0\x9f\x8e\xb9", "user:/tmp/a'b.xml");
    expectSameSave (h.processor, "an edited state");

    juce::ValueTree kinds ("PARAMS");
    kinds.setProperty ("int", -42, nullptr);
    kinds.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    kinds.setProperty ("double", 0.1, nullptr);
    kinds.setProperty ("tiny", 1.0e-300, nullptr);
    kinds.setProperty ("negativeZero", -0.0, nullptr);
    kinds.setProperty ("yes", true, nullptr);
    kinds.setProperty ("empty", juce::String(), nullptr);
    kinds.setProperty ("nothing", juce::var(), nullptr);
    juce::String everyAscii;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString (c);
    kinds.setProperty ("ascii", everyAscii, nullptr);
    kinds.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    expectSameBlock (kinds, "every kind of value");

    juce::Random random (13);
    for (int i = 0; i < 300; ++i)
        expectSameBlock (randomTree (random, 3), "random tree " + juce::String (i));
}

TEST (StateWriter, LeavesBinaryDataAndRepeatedNamesToTheXmlPath)
{
    juce::ValueTree binary ("PARAMS");
    binary.setProperty ("data", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    const auto repeated = juce::ValueTree::fromXml (*juce::parseXML ("<PARAMS x=\"1\" x=\"2\"/>"));
    ASSERT_EQ (repeated.getNumProperties(), 2);

    for (const auto& tree : { binary, repeated, juce::ValueTree() })
    {
        juce::MemoryBlock destination ("left alone", 10);
        EXPECT_FALSE (writeStateBlock (tree, destination));
        EXPECT_EQ (destination, juce::MemoryBlock ("left alone", 10));
    }
}
} // namespace
} // namespace selvane::testing
