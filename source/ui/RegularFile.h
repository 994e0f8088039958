// Reading files a user or another program can put anything at. Only a regular file is read: a
// FIFO would block the message thread until something writes to it, and a device such as
// /dev/zero never ends.
#pragma once

#include <juce_core/juce_core.h>

namespace selvane::ui
{
// A regular file (not a FIFO, device or folder; a symlink counts by what it points to), with its
// size and modification time when it is one.
struct RegularFileInfo
{
    bool regular = false;
    juce::int64 size = 0;
    juce::int64 modifiedNanoseconds = 0;
};
RegularFileInfo statRegularFile (const juce::File& file);

struct RegularFileBytes
{
    enum class Status
    {
        read,
        notRegular,
        cannotOpen,
        tooLarge,
        readFailed
    };
    Status status = Status::notRegular;
    juce::MemoryBlock bytes; // the whole file when read
};

// The bytes of a regular file of at most maxBytes. The file is opened without blocking and
// checked again on the descriptor, since the name may become a FIFO between the two looks; one
// byte more than the limit is asked for, so a file that grew past it meanwhile is refused too.
RegularFileBytes readRegularFile (const juce::File& file, size_t maxBytes);
} // namespace selvane::ui
