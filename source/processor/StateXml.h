// Reads the XML of a saved plug-in state block, refusing text nested deeper than any state we
// write: JUCE's XML parser recurses once per level, and a hostile block would exhaust the stack.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace selvane
{
// Deeper element nesting than this is refused unread; our states nest three levels.
constexpr int maximumStateNesting = 64;

// The XML of a block written by juce::AudioProcessor::copyXmlToBinary, or null when the block
// is not one, is not valid UTF-8, nests too deeply or repeats an attribute in one element.
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes);

// Drops every "value" property in the state tree that holds no finite number (NaN, an infinity,
// a number beyond float range), so the parameter keeps its default instead. Done on the tree,
// where a property name is unique: an XML element may repeat an attribute.
void removeNonFiniteValues (juce::ValueTree& state);

// True when no element of the XML text lies deeper than `maximumDepth`.
bool isXmlNestingWithin (juce::CharPointer_UTF8 text, size_t length, int maximumDepth) noexcept;
} // namespace selvane
