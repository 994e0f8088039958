// The plug-in state document: reading and writing blocks safely, and version migration.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace selvane
{
inline constexpr int kStateVersion = 2;
inline const juce::Identifier kStateVersionAttribute { "selvaneStateVersion" };
inline const juce::Identifier kStateRootType { "PARAMS" };

// A real state is tens of kilobytes; anything this large is not one of ours, and refusing it
// keeps a restore from stalling the host.
inline constexpr int kMaxStateBytes = 4 << 20;
// The document is three levels deep; the XML reader recurses per level, so much deeper
// documents are refused before they are parsed.
inline constexpr int kMaxStateDepth = 32;

// True when no element of the XML text is nested more than maxDepth deep (conservatively:
// anything the reader could take for an element counts) and the text declares no document
// type, whose entities the XML reader would expand without limit.
bool isPlainDocumentText (const char* text, size_t length, int maxDepth) noexcept;

// The document text of a state block, or nothing when the bytes are not a wrapped document of
// well-formed UTF-8, are too large or too deeply nested, or declare a document type.
std::optional<std::string_view> stateBlockText (const void* data, int sizeInBytes);
// The XML document of a state block, or null when stateBlockText refuses it, JUCE's XML reader
// fails on it or an element repeats an attribute.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);
// The same for document text, such as a preset file.
std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text);
// The value tree of a state block, the same as treeFromXml of parseStateBlock's document: read
// straight from the bytes where the document keeps to what the state writer writes, else through
// the XML reader. An invalid tree when the block is refused.
juce::ValueTree readStateBlock (const void* data, int sizeInBytes);

// The value tree of an XML element; text content (which a value tree cannot hold) is skipped.
juce::ValueTree treeFromXml (const juce::XmlElement& xml);
// The same, dropping the text from the element itself (no copy): for a document read only for this.
juce::ValueTree treeFromXml (juce::XmlElement&& xml);

// The block AudioProcessor::copyXmlToBinary makes of the tree's XML (tree.createXml()), byte for
// byte, written straight from the tree: a save builds no XML elements on the way. False, leaving
// the destination alone, for a tree that holds binary data or repeats a property name: those take
// the XML path.
bool writeStateBlock (const juce::ValueTree& tree, juce::MemoryBlock& destination);

// A number written in the document: plain decimal text (read by the one guarded reader of
// outside numbers) or a numeric value. Anything else ("nan", "inf", words, hex, an exponent of
// more than four digits) is not a number.
std::optional<double> readNumber (const juce::var& value);
// A whole number inside int range, or none.
std::optional<int> readWholeNumber (const juce::var& value);
// An integer attribute: the fallback when absent or not a whole number inside int range.
int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback);

void writeStateVersion (juce::ValueTree& state);
// Brings an older document up to the current version; newer documents are left as they are.
void migrateState (juce::ValueTree& state);
void migrateMatrixV1 (juce::ValueTree& state);
void addParamChild (juce::ValueTree& state, const juce::String& id, double value);
// The first child (of any type) whose "id" is this, or an invalid tree.
juce::ValueTree findParamChild (const juce::ValueTree& state, const juce::String& id);

} // namespace selvane
