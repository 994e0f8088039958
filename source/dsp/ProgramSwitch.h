// A whole new program's values are being written into the parameter cells. Whatever still sounds
// keeps the settings it was playing with, fades out over a few milliseconds, and the new program
// then starts from a clean voice: a ringing tail never takes on the new program's settings.
#pragma once

#include <atomic>
#include <cstdint>

namespace selvane::dsp
{
class ProgramSwitch
{
public:
    // Any thread: begin before the first value is written, end after the last.
    void begin() noexcept { begun.fetch_add (1, std::memory_order_acq_rel); }
    void end() noexcept { ended.fetch_add (1, std::memory_order_acq_rel); }

    // Audio thread. True from the moment a program began to arrive until complete(): the
    // settings in use must not be read again meanwhile.
    bool pending() noexcept
    {
        if (! waiting && begun.load (std::memory_order_acquire) != seen)
            waiting = true;
        return waiting;
    }
    // Audio thread: every program begun has been written in full.
    bool written() const noexcept { return ended.load (std::memory_order_acquire) == begun.load (std::memory_order_acquire); }
    // Audio thread: the new settings may be read from here on.
    void complete() noexcept
    {
        seen = begun.load (std::memory_order_acquire);
        waiting = false;
    }

private:
    std::atomic<std::uint32_t> begun { 0 };
    std::atomic<std::uint32_t> ended { 0 };
    std::uint32_t seen = 0; // audio thread
    bool waiting = false;   // audio thread
};
} // namespace selvane::dsp
