// Held notes in press order, giving the mono voice last-note priority, legato and latch.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace selvane
{
struct NoteStackEntry
{
    int note = -1;
    float velocity = 0.0f;
};

// What the voice should do after a key moved.
struct NoteAction
{
    enum class Kind
    {
        None,
        NoteOn,
        NoteOff
    };

    Kind kind = Kind::None;
    int note = -1;
    float velocity = 0.0f;
    bool legato = false;
};

// Entries, count and masks belong to the audio thread; the message thread only reads the
// atomics (last note, held bits). The latch and pattern lock are flags either side may set.
class NoteStack
{
public:
    static constexpr int kCapacity = 128;

    NoteStack() noexcept { clear(); }
    NoteStack (const NoteStack&) = delete;
    NoteStack& operator= (const NoteStack&) = delete;

    // A key went down. Notes outside 0..127 are ignored; a stack full of other notes drops it.
    // While the sequencer drives, the key only joins the stack and the action is None.
    NoteAction press (int note, float velocity, bool legatoEnabled, bool sequencerDriving) noexcept;

    // A key came up. Ignored while latched. The newest remaining key sounds again (legato)
    // when it is not already the sounding note; an emptied stack releases the voice.
    NoteAction release (int note, bool sequencerDriving, int soundingNote) noexcept;

    // Removes every entry of the note, keeping the order of the rest.
    void remove (int note) noexcept;

    // Empties the stack; the latch and pattern lock keep their values.
    void clear() noexcept;

    int size() const noexcept { return count.load (std::memory_order_relaxed); }
    const NoteStackEntry* data() const noexcept { return entries.data(); }
    const NoteStackEntry& operator[] (int index) const noexcept { return entries[(std::size_t) index]; }

    // Any thread.
    int getLastNote() const noexcept { return lastNote.load (std::memory_order_relaxed); }
    bool isHeld (int note) const noexcept;

    std::atomic<bool> latch { false };
    std::atomic<bool> patternLock { false };

private:
    void setHeldBit (int note, bool held) noexcept;

    std::array<NoteStackEntry, kCapacity> entries {};
    std::atomic<int> count { 0 };
    std::atomic<int> lastNote { -1 };
    std::array<std::atomic<std::uint64_t>, 2> heldMask {};
};
} // namespace selvane
