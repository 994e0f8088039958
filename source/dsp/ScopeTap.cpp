#include "dsp/ScopeTap.h"

#include <algorithm>

namespace selvane::dsp
{
ScopeTap::ScopeTap()
{
    for (auto& s : samples)
        s.store (0.0f, std::memory_order_relaxed);
}

void ScopeTap::write (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();
    if (n < 1 || c < 1)
        return;

    const float* left = block.getReadPointer (0);
    const float* right = block.getReadPointer (c > 1 ? 1 : 0);
    const int k = juce::jmin (n, kSize);
    const std::uint64_t written = writePosition.load (std::memory_order_relaxed);
    const std::uint64_t base = written + static_cast<std::uint64_t> (n - k);
    const std::uint64_t end = base + static_cast<std::uint64_t> (k);

    // Nobody reading: nothing is stored, and what the slots hold stops counting as the newest.
    if (const auto visits = readerVisits.load (std::memory_order_relaxed); visits != visitsSeen)
    {
        visitsSeen = visits;
        lastVisitPosition = written;
    }
    if (! storeUnread && written - lastVisitPosition > kIdleLag)
    {
        if (silentSlots < kSize)
            silentSlots = 0;
        freshFrom.store (end, std::memory_order_relaxed);
        claimedPosition.store (end, std::memory_order_relaxed);
        writePosition.store (end, std::memory_order_release);
        return;
    }

    // A sounding block rarely ends on zeros; otherwise every sample is asked, without a branch,
    // so that it runs in vector lanes.
    int loud = static_cast<int> (left[n - 1] != 0.0f) | static_cast<int> (right[n - 1] != 0.0f);
    for (int i = n - k; i < n && loud == 0; i += 64)
        for (int j = i; j < std::min (n, i + 64); ++j)
            loud |= static_cast<int> (left[j] != 0.0f) | static_cast<int> (right[j] != 0.0f);
    if (loud == 0 && silentSlots >= kSize)
    {
        claimedPosition.store (end, std::memory_order_relaxed);
        writePosition.store (end, std::memory_order_release);
        return;
    }
    silentSlots = loud == 0 ? std::min (silentSlots + k, kSize) : 0;

    // The claim first: the release fence orders it before every sample stored below. Each sample
    // is then one store, with nothing per slot for the reader to check.
    claimedPosition.store (end, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    left += n - k;
    right += n - k;
    for (int i = 0; i < k;)
    {
        const auto first = static_cast<int> ((base + static_cast<std::uint64_t> (i)) & kMask);
        const int run = juce::jmin (k - i, kSize - first);
        auto* sample = samples.data() + first;
        for (int j = 0; j < run; ++j)
            sample[j].store ((left[i + j] + right[i + j]) * 0.5f, std::memory_order_relaxed);
        i += run;
    }
    writePosition.store (end, std::memory_order_release);
}

int ScopeTap::read (float* destination, int maxCount) noexcept
{
    if (destination == nullptr || maxCount <= 0)
        return 0;
    visit();

    const auto w = writePosition.load (std::memory_order_acquire);
    const auto oldest = w > static_cast<std::uint64_t> (kSize) ? w - kSize : 0;
    auto start = juce::jmax (readPosition.load (std::memory_order_relaxed), oldest, freshFrom.load (std::memory_order_relaxed));
    if (start >= w)
    {
        readPosition.store (w, std::memory_order_relaxed);
        return 0;
    }

    auto count = static_cast<int> (juce::jmin<std::uint64_t> (w - start, kSize, static_cast<std::uint64_t> (maxCount)));
    for (int j = 0; j < count; ++j)
        destination[j] = samples[(start + static_cast<std::uint64_t> (j)) & kMask].load (std::memory_order_relaxed);

    // A slot below the claimed end less a ring may hold a later write's sample by now: what was
    // copied from those (the oldest, as the writer goes round in order) is dropped.
    std::atomic_thread_fence (std::memory_order_acquire);
    const auto claimed = claimedPosition.load (std::memory_order_relaxed);
    const auto intact = claimed > static_cast<std::uint64_t> (kSize) ? claimed - kSize : 0;
    if (intact > start)
    {
        const auto lost = static_cast<int> (juce::jmin<std::uint64_t> (intact - start, static_cast<std::uint64_t> (count)));
        std::copy (destination + lost, destination + count, destination);
        count -= lost;
        start += static_cast<std::uint64_t> (lost);
    }
    readPosition.store (start + static_cast<std::uint64_t> (count), std::memory_order_relaxed);
    return count;
}

void ScopeTap::reset() noexcept
{
    // A ring's length of silence through the ordinary write path: the reader keeps
    // its own position and sees a quiet tap instead of positions that jump back.
    const auto base = writePosition.load (std::memory_order_relaxed);
    const auto end = base + static_cast<std::uint64_t> (kSize);
    claimedPosition.store (end, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t> (kSize); ++i)
        samples[(base + i) & kMask].store (0.0f, std::memory_order_relaxed);
    writePosition.store (end, std::memory_order_release);
    silentSlots = kSize;
}
} // namespace selvane::dsp
