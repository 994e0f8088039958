#include "ui/UserPresetFile.h"

#include "processor/StateDocument.h"
#include "vimbrel/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvane::ui
{
juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Selvane").getChildFile ("User");
}

RegularFileInfo statRegularFile (const juce::File& file)
{
    struct stat info {};
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    return { true, (juce::int64) info.st_size, (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec };
}

std::unique_ptr<juce::XmlElement> parseUserPresetText (const char* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) kMaxStateBytes || ! vimbrel::isWellFormedUtf8 (data, size))
        return {};
    return parseStateText (juce::String::fromUTF8 (data, (int) size));
}

std::unique_ptr<juce::XmlElement> readUserPresetFile (const juce::File& file)
{
    if (! statRegularFile (file).regular)
        return {};

    // Opened without blocking, and checked again on the descriptor: the name may have been
    // replaced by a FIFO between the two looks.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > (off_t) kMaxStateBytes)
    {
        ::close (fd);
        return {};
    }

    // One byte more than the size seen tells a file that grew meanwhile; it is refused.
    const auto capacity = (size_t) info.st_size + 1;
    juce::HeapBlock<char> buffer (capacity);
    size_t total = 0;
    while (total < capacity)
    {
        const auto n = ::read (fd, buffer.get() + total, capacity - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += (size_t) n;
    }
    ::close (fd);
    if (total != (size_t) info.st_size)
        return {};
    return parseUserPresetText (buffer.get(), total);
}
} // namespace selvane::ui
