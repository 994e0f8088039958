// Single-producer single-consumer ring of editor events for the audio thread.
#pragma once

#include <array>
#include <atomic>

namespace selvane
{
struct UiEvent
{
    enum class Type : int
    {
        NoteOn,
        NoteOff,
        AuditionNoteOn,
        AuditionNoteOff,
        PitchBend,
        ModWheel,
        Pressure,
        AllNotesOff
    };
    Type type = Type::AllNotesOff;
    int note = 0;
    float value = 0.0f;
};

class UiEventRing
{
public:
    static constexpr int kSize = 256;

    // Editor thread. False when the ring is full and the event was dropped.
    bool push (const UiEvent& e) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = (w + 1) % kSize;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;
        slots[(size_t) w] = e;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Audio thread.
    bool pop (UiEvent& e) noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        if (r == writeIndex.load (std::memory_order_acquire))
            return false;
        e = slots[(size_t) r];
        readIndex.store ((r + 1) % kSize, std::memory_order_release);
        return true;
    }

private:
    std::array<UiEvent, kSize> slots {};
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> readIndex { 0 };
};
} // namespace selvane
