// Controller-to-parameter map of MIDI learn, with the armed parameter.
#pragma once

#include <array>
#include <atomic>

namespace selvane
{
struct MidiLearnMap
{
    static constexpr int kControllers = 128;

    // Parameter layout index per controller number, -1 when unmapped.
    std::array<std::atomic<int>, kControllers> controllerToParameter;
    // Layout index of the parameter waiting for a controller, -1 when none.
    std::atomic<int> armedParameter { -1 };

    MidiLearnMap() noexcept { clear(); }

    void clear() noexcept
    {
        for (auto& c : controllerToParameter)
            c.store (-1, std::memory_order_relaxed);
        armedParameter.store (-1, std::memory_order_relaxed);
    }

    // True while a learn is armed or any controller points at a parameter: only then can a
    // controller move be waiting for the host.
    bool isInUse() const noexcept
    {
        if (armedParameter.load (std::memory_order_acquire) >= 0)
            return true;
        for (const auto& c : controllerToParameter)
            if (c.load (std::memory_order_acquire) >= 0)
                return true;
        return false;
    }

    // All notes off and all sound off always reset the play state, so they are never learned.
    static constexpr bool isLearnable (int controller) noexcept
    {
        return controller >= 0 && controller < kControllers && controller != 120 && controller != 123;
    }

    // The controller's parameter index, or -1; learns nothing.
    int lookUp (int controller, int parameterCount) const noexcept
    {
        if (! isLearnable (controller))
            return -1;
        const int index = controllerToParameter[(size_t) controller].load (std::memory_order_relaxed);
        return (index >= 0 && index < parameterCount) ? index : -1;
    }

    // Audio thread: a learnable controller moved. When a parameter is armed, the controller is
    // pointed at it and learning ends. Returns the controller's parameter index, or -1.
    int learnAndLookUp (int controller, int parameterCount) noexcept
    {
        if (! isLearnable (controller))
            return -1;

        int armed = armedParameter.load (std::memory_order_acquire);
        if (armed >= 0 && armed < parameterCount)
        {
            // The controller is pointed at the parameter before the arm ends, so the map is never
            // seen unused in between (isInUse); the exchange keeps an arm made by the editor
            // meanwhile from being lost, and then the controller keeps its old parameter.
            auto& slot = controllerToParameter[(size_t) controller];
            const int previous = slot.exchange (armed, std::memory_order_acq_rel);
            if (! armedParameter.compare_exchange_strong (armed, -1, std::memory_order_acq_rel))
                slot.store (previous, std::memory_order_release);
        }

        const int index = controllerToParameter[(size_t) controller].load (std::memory_order_relaxed);
        return (index >= 0 && index < parameterCount) ? index : -1;
    }
};
} // namespace selvane
