// Any text as a state document: the direct reader a restore tries first either leaves the text
// to JUCE's XML reader or makes exactly the tree that reader and ValueTree::fromXml make, and
// what a restore reads (either way) is what the XML path reads, refusals included.
#include "FuzzSupport.h"
#include "processor/StateDocument.h"
#include "processor/StateReader.h"

#include <cstdint>

using namespace selvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

namespace
{
// The same type, properties (names, order, kind and text of each value) and children.
bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto& x = a.getProperty (name);
        const auto& y = b.getProperty (b.getPropertyName (i));
        if (name != b.getPropertyName (i) || x.isString() != y.isString() || x.toString() != y.toString())
            return false;
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameTree (a.getChild (i), b.getChild (i)))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Wrapped as a saved block, with the text's length and terminator as the processor writes them.
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (size + 1));
    block.append (&length, 4);
    block.append (data, size);
    const char terminator = 0;
    block.append (&terminator, 1);

    const auto xml = selvane::parseStateBlock (block.getData(), static_cast<int> (block.getSize()));
    const auto expected = xml != nullptr ? selvane::treeFromXml (*xml) : juce::ValueTree();

    const auto read = selvane::readStateBlock (block.getData(), static_cast<int> (block.getSize()));
    check (read.isValid() == expected.isValid());
    check (! read.isValid() || sameTree (read, expected));

    if (const auto text = selvane::stateBlockText (block.getData(), static_cast<int> (block.getSize())))
        if (const auto direct = selvane::readPlainDocument (*text))
            check (expected.isValid() && sameTree (*direct, expected));
    return 0;
}
