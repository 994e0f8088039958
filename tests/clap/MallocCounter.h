// Counts C heap calls (malloc, calloc, realloc, aligned allocations, and frees of a block) on the
// calling thread while armed. JUCE's containers allocate through these, not through operator new, so the audio-block
// checks watch both. Under AddressSanitizer the sanitizer owns malloc and nothing is counted.
#pragma once

#include <cstddef>

namespace selvane::testing
{
class ScopedMallocCounter
{
public:
    ScopedMallocCounter();
    ~ScopedMallocCounter();
    std::size_t count() const noexcept;
    std::size_t frees() const noexcept;
    static bool isCounting() noexcept;

private:
    std::size_t startCount, startFrees;
    bool wasArmed;
};
} // namespace selvane::testing
