#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>

namespace selvane
{
// One edit in the undo history, kept as the value before and after it; applying either is the
// owner's job. `units` is what the undo manager counts against its limit.
template <typename Value>
class SwapAction final : public juce::UndoableAction
{
public:
    SwapAction (std::function<void (const Value&)> applyValue, Value beforeEdit, Value afterEdit, int units)
        : apply (std::move (applyValue)), before (std::move (beforeEdit)), after (std::move (afterEdit)), size (units)
    {
    }

    bool perform() override
    {
        apply (after);
        return true;
    }
    bool undo() override
    {
        apply (before);
        return true;
    }
    int getSizeInUnits() override { return size; }

private:
    std::function<void (const Value&)> apply;
    Value before, after;
    int size;
};
} // namespace selvane
