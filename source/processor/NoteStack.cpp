/*
 * Keeps the mono voice's held keys in a fixed array in press order, newest last, and turns each
 * key press or release into a NoteAction. Both press and release go through remove, which compacts
 * the array and clears the note's held bit, so a note sits in the stack at most once. The held-bit
 * mask and lastNote mirror the array as atomics so other threads can read them without touching
 * the entries.
 */
#include "processor/NoteStack.h"

namespace selvane
{
NoteAction NoteStack::press (int note, float velocity, bool legatoEnabled, bool sequencerDriving) noexcept
{
    if (note < 0 || note > 127)
        return {};

    const int before = size();
    remove (note);

    int n = size();
    if (n >= kCapacity)
        return {};

    entries[(std::size_t) n] = { note, velocity };
    count.store (n + 1, std::memory_order_relaxed);
    lastNote.store (note, std::memory_order_relaxed);
    setHeldBit (note, true);

    if (sequencerDriving)
        return {};

    // A re-pressed key that was already held still counts as a held key for legato.
    return { NoteAction::Kind::NoteOn, note, velocity, legatoEnabled && before > 0 };
}

NoteAction NoteStack::release (int note, bool sequencerDriving, int soundingNote) noexcept
{
    // A latched stack ignores releases entirely, so the key stays in the array and its held bit
    // stays set.
    if (note < 0 || note > 127 || latch.load (std::memory_order_acquire))
        return {};

    remove (note);

    const int n = size();
    if (n > 0)
    {
        // The last entry is the newest remaining key: press 60, 64, 67 and release 67, and 64
        // becomes the last note and sounds again as legato unless it is already the sounding note.
        const auto newest = entries[(std::size_t) n - 1];
        lastNote.store (newest.note, std::memory_order_relaxed);
        if (sequencerDriving || newest.note == soundingNote)
            return {};
        return { NoteAction::Kind::NoteOn, newest.note, newest.velocity, true };
    }

    lastNote.store (-1, std::memory_order_relaxed);
    if (sequencerDriving)
        return {};
    return { NoteAction::Kind::NoteOff, -1, 0.0f, false };
}

void NoteStack::remove (int note) noexcept
{
    const int n = size();
    int kept = 0;
    // Stable compaction: kept never passes i, so the surviving entries keep their press order, and
    // the vacated tail is reset to default entries.
    for (int i = 0; i < n; ++i)
        if (entries[(std::size_t) i].note != note)
            entries[(std::size_t) kept++] = entries[(std::size_t) i];
    for (int i = kept; i < n; ++i)
        entries[(std::size_t) i] = {};
    count.store (kept, std::memory_order_relaxed);
    if (note >= 0 && note <= 127)
        setHeldBit (note, false);
}

void NoteStack::clear() noexcept
{
    for (auto& e : entries)
        e = {};
    count.store (0, std::memory_order_relaxed);
    lastNote.store (-1, std::memory_order_relaxed);
    for (auto& m : heldMask)
        m.store (0, std::memory_order_relaxed);
}

bool NoteStack::isHeld (int note) const noexcept
{
    if (note < 0 || note > 127)
        return false;
    // note >> 6 picks one of the two 64-bit words and note & 63 picks the bit within it, so note
    // 70 is bit 6 of word 1.
    const auto word = heldMask[(std::size_t) (note >> 6)].load (std::memory_order_relaxed);
    return ((word >> (note & 63)) & 1u) != 0;
}

void NoteStack::setHeldBit (int note, bool held) noexcept
{
    auto& word = heldMask[(std::size_t) (note >> 6)];
    const auto bit = std::uint64_t { 1 } << (note & 63);
    // Only the audio thread writes the mask, so a plain read-modify-write is enough.
    const auto current = word.load (std::memory_order_relaxed);
    word.store (held ? (current | bit) : (current & ~bit), std::memory_order_relaxed);
}
} // namespace selvane
