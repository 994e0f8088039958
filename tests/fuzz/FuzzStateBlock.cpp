// Any bytes as a saved plug-in state: the processor keeps every parameter finite and inside its
// range, plays a finite note afterwards, and a state it took saves back to bytes that restore
// to themselves; a block it refused changes nothing.
//
// One processor serves every input, and each input starts from the same state: after a block
// is taken, the state the processor started with is restored (from the document read once, not
// from its bytes). Building a processor per input cost far more than the checks themselves.
//
// A taken block whose save is a document already seen to restore to itself is not put through
// that round trip again: about half the taken inputs save to a document an earlier one saved,
// and restoring the same bytes again would repeat a check already passed. Each distinct saved
// document is still restored and saved again, and a block that is its own save has just made
// that round trip itself. The start state restored from its document is checked to be the
// same as restored from its block by the state unit tests.
#include "FuzzSupport.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using namespace selvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

namespace
{
std::vector<float> rawValuesOf (SelvaneAudioProcessor& p)
{
    // Looked up by ID once: a lookup per input would cost more than the restore.
    static const auto cells = [&p] {
        std::vector<std::atomic<float>*> found;
        for (auto* parameter : p.getParameterList())
            found.push_back (p.getParameterTree().getRawParameterValue (parameter->getParameterID()));
        return found;
    }();
    std::vector<float> values;
    values.reserve (cells.size());
    for (auto* cell : cells)
        values.push_back (cell->load());
    return values;
}

bool restore (SelvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    return p.restoreState (block.getData(), static_cast<int> (block.getSize()));
}

// The saved documents seen to restore to themselves; emptied now and then so a long run does
// not grow without bound.
class RoundTrips
{
public:
    bool contains (const juce::MemoryBlock& block) const { return blocks.count (bytesOf (block)) > 0; }

    void add (const juce::MemoryBlock& block)
    {
        if (blocks.size() >= kMaxBlocks)
            blocks.clear();
        blocks.insert (bytesOf (block));
    }

private:
    static constexpr size_t kMaxBlocks = 4096;
    static std::string bytesOf (const juce::MemoryBlock& block)
    {
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }
    std::unordered_set<std::string> blocks;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    static const auto start = [&p] {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }();
    static const auto startTree = [] {
        auto xml = selvane::parseStateBlock (start.getData(), static_cast<int> (start.getSize()));
        check (xml != nullptr);
        return selvane::treeFromXml (std::move (*xml));
    }();
    static const auto startValues = rawValuesOf (p);
    static RoundTrips roundTrips;

    // The block restored: the packed text, or the input itself.
    juce::MemoryBlock packed;
    const void* block = data;
    size_t blockSize = size;
    // Text that starts like XML is packed as the processor packs its state, so the fuzzer spends
    // its time on documents; anything else goes in as the raw block a host hands over.
    if (size > 0 && data[0] == '<')
    {
        // "VC2!", the text's length with its terminator (little-endian), then the text; sized
        // once, as each append reallocates.
        packed.setSize (size + 9, false);
        auto* bytes = static_cast<char*> (packed.getData());
        std::memcpy (bytes, "VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (size + 1));
        std::memcpy (bytes + 4, &length, 4);
        std::memcpy (bytes + 8, data, size);
        bytes[size + 8] = 0;
        block = packed.getData();
        blockSize = packed.getSize();
    }
    const bool taken = p.restoreState (block, static_cast<int> (blockSize));

    if (! taken)
    {
        // A refused block leaves the sound as it was.
        check (rawValuesOf (p) == startValues);
        return 0;
    }

    checkParameters (p);
    checkNotePlaysFinite (p, 60);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // A block that is its own save has just been restored and saved.
    if (! saved.matches (block, blockSize) && ! roundTrips.contains (saved))
    {
        juce::MemoryBlock again;
        check (restore (p, saved));
        p.getStateInformation (again);
        check (again == saved);
        roundTrips.add (saved);
    }

    check (p.restoreStateTree (startTree));
    return 0;
}
