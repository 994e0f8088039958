#include "dsp/ScopeTap.h"

namespace selvane::dsp
{
ScopeTap::ScopeTap()
{
    for (auto& s : samples)
        s.store (0.0f, std::memory_order_relaxed);
    for (auto& s : stamps)
        s.store (0, std::memory_order_relaxed);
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
    const std::uint64_t base = writePosition.load (std::memory_order_relaxed) + static_cast<std::uint64_t> (n - k);

    left += n - k;
    right += n - k;
    // In runs of slots that do not wrap, so the loop does only the stores (an idle instance's
    // largest cost).
    auto index = base;
    for (int i = 0; i < k;)
    {
        const auto first = static_cast<int> (index & kMask);
        const int run = juce::jmin (k - i, kSize - first);
        auto* stamp = stamps.data() + first;
        auto* sample = samples.data() + first;
        for (int j = 0; j < run;)
        {
            // The mono sums a stretch at a time, where the compiler can vectorise them.
            std::array<float, 64> sums;
            const int stretch = juce::jmin (run - j, static_cast<int> (sums.size()));
            for (int m = 0; m < stretch; ++m)
                sums[static_cast<size_t> (m)] = (left[i + j + m] + right[i + j + m]) * 0.5f;
            for (int m = 0; m < stretch; ++m, ++j)
            {
                stamp[j].store (0, std::memory_order_relaxed);
                std::atomic_thread_fence (std::memory_order_release);
                sample[j].store (sums[static_cast<size_t> (m)], std::memory_order_relaxed);
                stamp[j].store (index + static_cast<std::uint64_t> (j) + 1, std::memory_order_release);
            }
        }
        i += run;
        index += static_cast<std::uint64_t> (run);
    }
    writePosition.store (base + static_cast<std::uint64_t> (k), std::memory_order_release);
}

int ScopeTap::read (float* destination, int maxCount) noexcept
{
    if (destination == nullptr || maxCount <= 0)
        return 0;

    const auto w = writePosition.load (std::memory_order_acquire);
    const auto oldest = w > static_cast<std::uint64_t> (kSize) ? w - kSize : 0;
    const auto start = juce::jmax (readPosition.load (std::memory_order_relaxed), oldest);
    if (start >= w)
    {
        readPosition.store (w, std::memory_order_relaxed);
        return 0;
    }

    const auto count = static_cast<int> (juce::jmin<std::uint64_t> (w - start, kSize, static_cast<std::uint64_t> (maxCount)));
    int copied = 0;
    for (; copied < count; ++copied)
    {
        const auto index = start + static_cast<std::uint64_t> (copied);
        const auto slot = index & kMask;
        const auto s1 = stamps[slot].load (std::memory_order_acquire);
        if (s1 != index + 1)
            break;
        const float v = samples[slot].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (stamps[slot].load (std::memory_order_relaxed) != s1)
            break;
        destination[copied] = v;
    }

    if (copied > 0)
    {
        readPosition.store (start + static_cast<std::uint64_t> (copied), std::memory_order_relaxed);
        return copied;
    }

    const auto now = writePosition.load (std::memory_order_acquire);
    readPosition.store (now > static_cast<std::uint64_t> (kSize) ? now - kSize : 0, std::memory_order_relaxed);
    return 0;
}

void ScopeTap::reset() noexcept
{
    // A ring's length of silence through the ordinary write path: the reader keeps
    // its own position and sees a quiet tap instead of positions that jump back.
    const auto base = writePosition.load (std::memory_order_relaxed);
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t> (kSize); ++i)
    {
        const auto slot = (base + i) & kMask;
        stamps[slot].store (0, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        samples[slot].store (0.0f, std::memory_order_relaxed);
        stamps[slot].store (base + i + 1, std::memory_order_release);
    }
    writePosition.store (base + kSize, std::memory_order_release);
}
} // namespace selvane::dsp
