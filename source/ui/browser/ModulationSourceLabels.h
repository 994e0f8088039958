// Short labels of the sixteen modulation sources (index 1..16), as route summaries show them.
#pragma once

#include <array>

namespace selvane::ui
{
inline constexpr std::array<const char*, 17> kModSourceSummaryLabels {
    "OFF", "VEL", "KEY", "MWHL", "AT", "LFO1", "DCW1 ENV", "DCW2 ENV", "FILTER ENV", "AMP ENV",
    "NOTE RND", "SMOOTH RND", "BEAT", "M1", "M2", "M3", "M4"
};
} // namespace selvane::ui
