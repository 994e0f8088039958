// A count of what a recirculating block still holds: how many state values are not zero,
// and how many of those are subnormal (slow to compute with, and never meant to be there).
#pragma once

#include <cmath>
#include <cstddef>

namespace selvane::dsp
{
struct StateCensus
{
    std::size_t nonZero = 0;
    std::size_t subnormal = 0;

    void add (float v) noexcept
    {
        if (v == 0.0f)
            return;
        ++nonZero;
        if (std::fpclassify (v) == FP_SUBNORMAL)
            ++subnormal;
    }
    template <typename Container>
    void addAll (const Container& values) noexcept
    {
        for (float v : values)
            add (v);
    }
    StateCensus& operator+= (const StateCensus& other) noexcept
    {
        nonZero += other.nonZero;
        subnormal += other.subnormal;
        return *this;
    }
};
} // namespace selvane::dsp
