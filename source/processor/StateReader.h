// Reading a state document straight into a value tree, without building XML elements first.
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <optional>
#include <string_view>

namespace selvane
{
// The tree JUCE's XML reader and ValueTree::fromXml make of this document text (text content
// skipped, as treeFromXml does), read from the bytes in one pass. It reads what the state writer
// and JUCE's XML writer write: elements, attributes in quotes, the five named entities and
// numeric character references, white space, and instructions ahead of the root element. For
// anything else (comments, CDATA, other entities, markup it does not fully know, text that ends
// early, a repeated attribute) it returns nothing, and the caller reads the text the slow way,
// which decides as it always has. The text is taken up to its first nul, like the XML reader's;
// it must be well-formed UTF-8 and plain (isPlainDocumentText), as stateBlockText checks.
std::optional<juce::ValueTree> readPlainDocument (std::string_view text);
} // namespace selvane
