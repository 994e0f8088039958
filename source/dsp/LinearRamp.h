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
