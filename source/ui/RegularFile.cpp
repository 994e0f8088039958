// Reads a file only once it is known to be a regular one within the size limit.
#include "ui/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvane::ui
{
RegularFileInfo statRegularFile (const juce::File& file)
{
    struct stat info {};
    // stat follows symlinks, so a link counts by its target. An empty path is refused before stat
    // is called.
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    // The modification time is seconds × 10^9 plus the nanosecond part, read from POSIX st_mtim.
    return { true, (juce::int64) info.st_size, (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec };
}

RegularFileBytes readRegularFile (const juce::File& file, size_t maxBytes)
{
    using Status = RegularFileBytes::Status;
    RegularFileBytes result;
    if (! statRegularFile (file).regular)
        return result;

    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        result.status = Status::cannotOpen;
        return result;
    }
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        // The descriptor is no longer a regular file, so the status stays notRegular.
        return result;
    }
    if (info.st_size < 0 || (juce::uint64) info.st_size > (juce::uint64) maxBytes)
    {
        ::close (fd);
        result.status = Status::tooLarge;
        return result;
    }

    // For example, with maxBytes 1000 and a 100-byte file, the buffer starts at 101 bytes. The
    // first read returns 100 and the next returns 0. A file that grew meanwhile makes the buffer
    // double, up to 1001, and a total of 1001 is reported as tooLarge.
    const auto capacity = maxBytes + 1;
    auto& bytes = result.bytes;
    bytes.setSize ((size_t) info.st_size + 1);
    size_t total = 0;
    bool failed = false;
    while (total < capacity)
    {
        if (total == bytes.getSize())
            bytes.setSize (juce::jmin (capacity, total * 2));
        const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
        // A read cut short by a signal is retried, not counted as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        total += (size_t) n;
    }
    ::close (fd);
    if (failed)
        result.status = Status::readFailed;
    else if (total > maxBytes)
        result.status = Status::tooLarge;
    else
        result.status = Status::read;
    // On success the block is trimmed to the bytes read; on any failure it is emptied.
    bytes.setSize (result.status == Status::read ? total : 0);
    return result;
}
} // namespace selvane::ui
