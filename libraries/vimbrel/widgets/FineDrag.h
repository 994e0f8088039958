// Shift-drag at a tenth of the rate: where a drag points when every control follows the mouse's
// motion steadily and slows to fine steps while Shift is held.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
// How much of the mouse's motion a drag follows while Shift is held.
constexpr float fineDragRate = 0.1f;

// The mouse-down position moved by the mouse's motion since, each step at full rate or at
// fineDragRate with Shift. A control dragged to this point instead of the mouse's own moves a
// tenth as far with Shift, and pressing or releasing Shift mid-drag makes no jump.
class FineDragPointer
{
public:
    void begin (juce::Point<float> at) noexcept { last = pointer = at; }
    juce::Point<float> follow (juce::Point<float> at, bool fine) noexcept
    {
        pointer += (at - last) * (fine ? fineDragRate : 1.0f);
        last = at;
        return pointer;
    }
    juce::Point<float> follow (const juce::MouseEvent& e) noexcept { return follow (e.position, e.mods.isShiftDown()); }
    juce::Point<int> followInt (const juce::MouseEvent& e) noexcept { return follow (e).roundToInt(); }
    juce::Point<float> position() const noexcept { return pointer; }

private:
    juce::Point<float> last, pointer;
};
} // namespace vimbrel::widgets
