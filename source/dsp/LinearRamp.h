// A value that glides linearly to its target over a fixed time: enable fades and mixes.
#pragma once

#include <cmath>

namespace selvane::dsp
{
class LinearRamp
{
public:
    void prepare (double rate, double seconds) noexcept
    {
        const double n = std::floor ((rate > 0.0 ? rate : 44100.0) * seconds + 0.5);
        length = n < 1.0 ? 1 : static_cast<int> (n);
        snap (target);
    }

    void setTarget (float value) noexcept
    {
        if (value == target)
            return;
        target = value;
        remaining = length;
        step = (target - current) / static_cast<float> (length);
    }

    void snap (float value) noexcept
    {
        target = current = value;
        remaining = 0;
        step = 0.0f;
    }

    float next() noexcept
    {
        if (remaining > 0 && --remaining == 0)
            current = target; // lands exactly, whatever rounding gathered on the way
        else if (remaining > 0)
            current += step;
        return current;
    }

    // Leaves the ramp at rest: whether off or on, it passes its signal untouched and its
    // ramps stand still.
    bool isAtRest (float value) const noexcept { return remaining == 0 && current == value; }

    // n samples on at once.
    void skip (int n) noexcept
    {
        if (remaining <= 0 || n <= 0)
            return;
        if (n >= remaining)
        {
            current = target;
            remaining = 0;
            return;
        }
        current += step * static_cast<float> (n);
        remaining -= n;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return remaining > 0; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;
};
} // namespace selvane::dsp
