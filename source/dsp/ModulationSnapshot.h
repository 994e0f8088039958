// The 17 modulation source values and the 8 matrix-slot outputs, readable by the editor.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace selvane::dsp
{
struct ModulationSnapshot
{
    static constexpr int kNumSources = 17;
    static constexpr int kNumSlots = 8;
    static constexpr int kSize = kNumSources + kNumSlots;

    // Each value is written and read whole; values of one read may come from different blocks.
    std::array<std::atomic<float>, kSize> values {};

    float get (int index) const noexcept
    {
        return (index >= 0 && index < kSize) ? values[(std::size_t) index].load (std::memory_order_relaxed) : 0.0f;
    }
    void set (int index, float v) noexcept { values[(std::size_t) index].store (v, std::memory_order_relaxed); }
    void clear() noexcept
    {
        for (auto& v : values)
            v.store (0.0f, std::memory_order_relaxed);
    }
};
} // namespace selvane::dsp
