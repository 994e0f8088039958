// Parameter changes on their way to the host: a bounded lock-free queue that any thread may
// write (editor, MIDI learn, state loads) and the audio thread or a flush drains in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace selvane::clap
{
struct OutgoingEvent
{
    // value carries a new parameter value. The gesture kinds mark the start and end of an edit.
    enum class Kind : uint8_t { value, gestureBegin, gestureEnd };

    Kind kind = Kind::value;
    bool dontRecord = false;
    uint32_t index = 0;    // parameter position in the processor's list
    // Left at 0 for gesture events.
    float normalised = 0.0f;
};

class OutgoingEventQueue
{
public:
    // The capacity must be a power of two so that position & mask picks a cell. Cell i starts at
    // sequence i, which means it is free for the writer at position i.
    explicit OutgoingEventQueue (std::size_t capacityPowerOfTwo)
        : mask (capacityPowerOfTwo - 1), cells (std::make_unique<Cell[]> (capacityPowerOfTwo))
    {
        for (std::size_t i = 0; i < capacityPowerOfTwo; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    // False when full: the event is not queued.
    bool push (const OutgoingEvent& event) noexcept
    {
        auto position = writePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            // A difference of 0 means the cell is free for this position. A negative one means it
            // still holds an unread event from one lap earlier, so the queue is full. A positive
            // one means another writer took the position, so the position is loaded again.
            const auto difference = static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position);
            if (difference == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    // The event is written only after the claim succeeds. The release store of
                    // position + 1 is what a reader waits for before it copies the event out.
                    cell.event = event;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = writePosition.load (std::memory_order_relaxed);
        }
    }

    bool pop (OutgoingEvent& event) noexcept
    {
        auto position = readPosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            // A reader expects position + 1, the mark of a finished write. A smaller value means
            // the queue is empty.
            const auto difference = static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position + 1);
            if (difference == 0)
            {
                if (readPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    event = cell.event;
                    // Frees the cell for the writer one lap on. With capacity 4, position 5 uses
                    // cell 1, and storing 5 + 3 + 1 = 9 matches write position 9, which maps to
                    // cell 1 again.
                    cell.sequence.store (position + mask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = readPosition.load (std::memory_order_relaxed);
        }
    }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        OutgoingEvent event;
    };

    const std::size_t mask;
    std::unique_ptr<Cell[]> cells;
    // The 64-byte alignment keeps the writers' and readers' counters apart from each other.
    alignas (64) std::atomic<std::size_t> writePosition { 0 };
    alignas (64) std::atomic<std::size_t> readPosition { 0 };
};
} // namespace selvane::clap
