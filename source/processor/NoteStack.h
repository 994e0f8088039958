// Held notes in press order, with the latch and pattern-lock flags.
#pragma once

#include <array>
#include <atomic>

namespace selvane
{
struct NoteStackEntry
{
    int note = -1;
    float velocity = 0.0f;
};

struct NoteStack
{
    static constexpr int kCapacity = 128;
    std::array<NoteStackEntry, kCapacity> entries {};
    int count = 0;
    int lastNote = -1;
    std::atomic<bool> latch { false };
    std::atomic<bool> patternLock { false };

    void clearHeld() noexcept
    {
        for (auto& e : entries)
            e = {};
        count = 0;
        lastNote = -1;
    }
};
} // namespace selvane
