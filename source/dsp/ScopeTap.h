// Lock-free hand-over of the final output's mono sum to the editor's oscilloscope.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <cstdint>

namespace selvane::dsp
{
class ScopeTap
{
public:
    static constexpr int kSize = 4096;
    static constexpr std::uint64_t kMask = kSize - 1;

    ScopeTap();

    // Audio thread, once per block.
    void write (const juce::AudioBuffer<float>& block) noexcept;

    // Message thread: copies up to maxCount new samples in time order; returns how many.
    int read (float* destination, int maxCount) noexcept;
    // Message thread: passes over everything written so far, as a read that keeps nothing would,
    // without copying it (what a reader that shows nothing does each tick).
    void skip() noexcept
    {
        visit();
        readPosition.store (writePosition.load (std::memory_order_acquire), std::memory_order_relaxed);
    }

    // Audio thread: whether blocks are stored even when no reader has come for long (on at
    // first; the processor turns it off while it renders in real time).
    void setStoreUnread (bool on) noexcept { storeUnread = on; }

    // Audio thread: fills the ring with silence without touching the reader's side;
    // the write position keeps rising, so a reader mid-copy never sees it go back.
    void reset() noexcept;

    std::uint64_t getWritePosition() const noexcept { return writePosition.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, kSize> samples;
    // Where the write under way ends, raised before the first of its samples is stored: a reader
    // that found any of them in the ring finds at least this here, and so knows which of the
    // slots it copied may have been written over while it copied.
    std::atomic<std::uint64_t> claimedPosition { 0 };
    std::atomic<std::uint64_t> writePosition { 0 };
    std::atomic<std::uint64_t> readPosition { 0 }; // the reader's alone
    // Unless told to store everything (a render faster than real time may outrun a reader's
    // visits), with no reader's visit (a read or a skip) for kIdleLag samples, as with no editor
    // open, blocks only move the positions on: the slots keep older samples, and a reader that
    // comes back starts at the first position written after that.
    static constexpr std::uint64_t kIdleLag = 8 * kSize;
    std::atomic<std::uint64_t> freshFrom { 0 };
    std::atomic<std::uint32_t> readerVisits { 0 }; // raised by the reader alone
    std::uint32_t visitsSeen = 0;           // the audio thread's
    std::uint64_t lastVisitPosition = 0;    // the audio thread's: where it last saw a visit
    bool storeUnread = true;                // the audio thread's
    void visit() noexcept { readerVisits.store (readerVisits.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // The audio thread's: how many of the newest slots are known to hold 0 (at most kSize). With
    // the whole ring silent, a silent block only moves the positions on: its slots hold 0 already.
    int silentSlots = kSize;
};
} // namespace selvane::dsp
