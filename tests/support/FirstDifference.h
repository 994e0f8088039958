// Where two saved states or two renders that should match part, for a failing test's message.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace selvane::testing
{
// The text around the first differing byte of two saved states (states are mostly XML), or
// "identical".
inline std::string firstDifference (const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return "identical";
    const auto around = [at] (const std::vector<std::uint8_t>& s) {
        const size_t from = at > 60 ? at - 60 : 0;
        std::string text (s.begin() + static_cast<long> (std::min (from, s.size())),
                          s.begin() + static_cast<long> (std::min (at + 60, s.size())));
        for (auto& c : text)
            c = (c >= 32 && c < 127) ? c : '.';
        return text;
    };
    return "at byte " + std::to_string (at) + ":\n  " + around (a) + "\n  " + around (b);
}

// Empty when two renders of the same length are equal sample for sample; else the first sample
// that differs and the largest difference.
inline std::string sampleDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t first = a.size();
    float largest = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        const float d = std::abs (a[i] - b[i]);
        if (d > 0.0f && first == a.size())
            first = i;
        largest = std::max (largest, d);
    }
    return first == a.size() ? std::string() : "differs from sample " + std::to_string (first) + " by up to " + std::to_string (largest);
}
} // namespace selvane::testing
