// A saved block is written straight from the state tree: it must hold exactly the bytes that
// JUCE's XML writer makes of the same tree, or a host would see a restored project change.
#include "PerformTestSupport.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
// Reference bytes for a tree: the tree is turned into an XmlElement and copyXmlToBinary wraps its
// text in the same magic-and-length header that wrapStateText writes, text followed by its nul.
juce::MemoryBlock writtenByJuce (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

void expectSameBlock (const juce::ValueTree& tree, const juce::String& what)
{
    // The destination starts with ten bytes of its own, so a writer that appended to the block
    // instead of replacing it would fail the comparison below.
    juce::MemoryBlock written ("left alone", 10);
    ASSERT_TRUE (writeStateBlock (tree, written)) << what;
    // On a mismatch the written block is printed as text, so the first differing character can be
    // read off the failure.
    EXPECT_EQ (written, writtenByJuce (tree)) << what << "\n" << written.toString();
}

// Parses a saved block back into a tree. On a parse failure it records the failed expectation and
// returns an invalid tree, so the caller's comparisons still run and fail visibly.
juce::ValueTree readStateTree (const juce::MemoryBlock& block)
{
    auto xml = parseStateBlock (block.getData(), (int) block.getSize());
    EXPECT_NE (xml, nullptr);
    return xml != nullptr ? treeFromXml (std::move (*xml)) : juce::ValueTree();
}

// A processor's save, and the same document written again from its tree.
void expectSameSave (SelvaneAudioProcessor& p, const juce::String& what)
{
    // Two checks on one save: the processor's own bytes must equal what JUCE writes for the parsed
    // tree, and writeStateBlock on that same tree must equal them too.
    const auto saved = saveState (p);
    const auto tree = readStateTree (saved);
    EXPECT_EQ (saved, writtenByJuce (tree)) << what;
    expectSameBlock (tree, what);
}

TEST (StateWriter, WritesTheBytesJucesXmlWriterWrites)
{
    ProcessorHarness h;
    expectSameSave (h.processor, "the default state");

    // Every parameter is moved to normalised 0.37 so the saved values differ from the defaults.
    for (auto* parameter : h.processor.getParameterList())
        parameter->setValueNotifyingHost (0.37f);
    // The name holds quotes, an ampersand, angle brackets, CR, LF, a tab and multi-byte UTF-8, and
    // the path holds an apostrophe, so each escape and multi-byte path of the writer is exercised.
    h.processor.setPresetIdentity ("\"quoted\" & <angled>\r\n\ttabbed \xc3\xa9 \xf0\x9f\x8e\xb9", "user:/tmp/a'b.xml");
    expectSameSave (h.processor, "an edited state");

    juce::ValueTree kinds ("PARAMS");
    kinds.setProperty ("int", -42, nullptr);
    // 2^40 = 1099511627776 does not fit in 32 bits, so the int64 form is written rather than the
    // int one.
    kinds.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    kinds.setProperty ("double", 0.1, nullptr);
    kinds.setProperty ("tiny", 1.0e-300, nullptr);
    kinds.setProperty ("negativeZero", -0.0, nullptr);
    kinds.setProperty ("yes", true, nullptr);
    kinds.setProperty ("empty", juce::String(), nullptr);
    kinds.setProperty ("nothing", juce::var(), nullptr);
    juce::String everyAscii;
    // Characters 1 to 127, control characters included; nul is left out because it would end the
    // text.
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString (c);
    kinds.setProperty ("ascii", everyAscii, nullptr);
    kinds.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    expectSameBlock (kinds, "every kind of value");

    // A fixed seed makes any failing random tree reproducible by its index in the message.
    juce::Random random (13);
    for (int i = 0; i < 300; ++i)
        expectSameBlock (randomTree (random, 3), "random tree " + juce::String (i));
}

// Numbers are written without JUCE's own text for them: every magnitude and form must come out
// as that text does.
TEST (StateWriter, WritesEveryNumberAsJuceWritesIt)
{
    // Hand-picked edges: both signed zeros, values on either side of where exponent forms might
    // start, the smallest subnormal, the largest finite double, the 32-bit integer limits and long
    // integral values.
    std::vector<double> numbers { 0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 0.2, 0.3, 1.0e6, -1.0e6, 999999.9999999, 999999.0,
                                  1.0e-5, 1.0000000000000002e-5, 9.99999e-6, 1.0e-4, 1.0e-3, 1.0e-2, 1.0e-1, 10.0, 100.0, 1000.0,
                                  10000.0, 100000.0, 0.09999999999999999, 9.999999999999998, 1.5e-300, 4.9e-324, 1.7976931348623157e308,
                                  -1.7976931348623157e308, 2147483647.0, -2147483648.0, 2147483648.5, 123456.789, 0.004999999422580004,
                                  1.0e21, 1.0e22, 1.0e100, 12345678901234567890.0, 0.125, 1.25e-5, 797.3816528320312 };
    juce::Random random (43);
    for (int i = 0; i < 20000; ++i)
    {
        switch (i % 4)
        {
            // The product is formed in float, so these values carry only float precision once
            // widened.
            case 0: numbers.push_back ((double) (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, (float) (random.nextInt (16) - 8))); break;
            // nextInt (2000001) gives 0 to 2000000, divided by 10^0 to 10^11, so short decimals of
            // many scales result.
            case 1: numbers.push_back ((double) random.nextInt (2000001) / std::pow (10.0, random.nextInt (12))); break;
            // The exponent runs from -30 to 29 and the factor from -0.5 to 0.5.
            case 2: numbers.push_back ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (60) - 30)); break;
            default:
            {
                // Any finite bit pattern.
                const auto bits = (juce::uint64) random.nextInt64();
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                // NaN and infinite patterns are replaced by 0.25, so every stored value is finite.
                numbers.push_back (std::isfinite (value) ? value : 0.25);
                break;
            }
        }
    }
    // The 20042 numbers fill 101 trees: 100 of 200 properties and a last one of 42.
    constexpr size_t kPerTree = 200;
    for (size_t first = 0; first < numbers.size(); first += kPerTree)
    {
        juce::ValueTree tree ("PARAMS");
        for (size_t i = first; i < std::min (numbers.size(), first + kPerTree); ++i)
            tree.setProperty ("n" + juce::String ((int) (i - first)), numbers[i], nullptr);
        // Integers ride along in each tree: at first = 0 they are -3000 and 0; at first = 20000,
        // int64 reaches -2469135780246900000, still inside its range.
        tree.setProperty ("int", (int) first - 3000, nullptr);
        tree.setProperty ("int64", (juce::int64) first * -123456789012345, nullptr);
        expectSameBlock (tree, "numbers from " + juce::String ((int) first));
    }
}

TEST (StateWriter, LeavesBinaryDataAndRepeatedNamesToTheXmlPath)
{
    // Three trees the writer must refuse: a binary property, two properties both named x, and an
    // invalid tree.
    juce::ValueTree binary ("PARAMS");
    binary.setProperty ("data", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    const auto repeated = juce::ValueTree::fromXml (*juce::parseXML ("<PARAMS x=\"1\" x=\"2\"/>"));
    // This proves the parser kept both attributes, so the repeated-name case really reaches the
    // writer with a duplicate.
    ASSERT_EQ (repeated.getNumProperties(), 2);

    for (const auto& tree : { binary, repeated, juce::ValueTree() })
    {
        juce::MemoryBlock destination ("left alone", 10);
        EXPECT_FALSE (writeStateBlock (tree, destination));
        // A refused tree must leave the destination byte for byte as it was.
        EXPECT_EQ (destination, juce::MemoryBlock ("left alone", 10));
    }
}
} // namespace
} // namespace selvane::testing
