// Controller-to-parameter map of MIDI learn, with the armed parameter.
#pragma once

#include <array>
#include <atomic>

namespace selvane
{
struct MidiLearnMap
{
    // Parameter layout index per controller number, -1 when unmapped.
    std::array<std::atomic<int>, 128> controllerToParameter;
    std::atomic<int> armedParameter { -1 };

    MidiLearnMap() { clear(); }
    void clear() noexcept
    {
        for (auto& c : controllerToParameter)
            c.store (-1, std::memory_order_relaxed);
        armedParameter.store (-1, std::memory_order_relaxed);
    }
};
} // namespace selvane
