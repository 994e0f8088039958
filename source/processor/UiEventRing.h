// Single-producer single-consumer ring of editor events for the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace selvane
{
enum class UiEventType : std::uint8_t
{
    NoteOn = 0,
    NoteOff = 1,
    AuditionNoteOn = 2,
    AuditionNoteOff = 3,
    PitchBend = 4,
    ModWheel = 5,
    Pressure = 6,
    AllNotesOff = 7
};

struct UiEvent
{
    UiEventType type = UiEventType::AllNotesOff;
    std::int32_t note = 0;
    float value = 0.0f;
};

// 256 slots, of which 255 can wait: one slot stays free to tell full from empty.
// Exactly one thread pushes and exactly one thread drains.
class UiEventRing
{
public:
    static constexpr std::uint64_t kSlots = 256;
    static constexpr std::uint64_t kMask = kSlots - 1;
    static constexpr int kCapacity = (int) kSlots - 1;

    // Producer. False when the ring is full: the event is dropped and nothing else changes.
    bool push (const UiEvent& e) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = (w + 1) & kMask;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;
        slots[(size_t) w] = e;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer. Hands every event published before the call to fn, oldest first; events
    // pushed meanwhile wait for the next drain. Returns how many were handed over.
    template <typename Fn>
    int drain (Fn&& fn) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_acquire);
        auto r = readIndex.load (std::memory_order_relaxed);
        int handled = 0;
        while (r != w)
        {
            const UiEvent e = slots[(size_t) r];
            r = (r + 1) & kMask;
            readIndex.store (r, std::memory_order_release);
            fn (e);
            ++handled;
        }
        return handled;
    }

    // Either thread; a snapshot that may be stale by the time it is used.
    int size() const noexcept
    {
        const auto w = writeIndex.load (std::memory_order_acquire);
        const auto r = readIndex.load (std::memory_order_acquire);
        return (int) ((w - r) & kMask);
    }

private:
    std::array<UiEvent, kSlots> slots {};
    std::atomic<std::uint64_t> writeIndex { 0 };
    std::atomic<std::uint64_t> readIndex { 0 };
};
} // namespace selvane
