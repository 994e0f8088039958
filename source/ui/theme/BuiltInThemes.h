// The six built-in themes, each with a dark and a light palette record.
#pragma once

#include "ui/theme/Palette.h"

namespace selvane::ui
{
struct BuiltInTheme
{
    const char* id;
    const char* displayName;
    std::array<juce::uint32, token::baseCount> dark;  // 0xRRGGBB per base token
    std::array<juce::uint32, token::baseCount> light;
};

constexpr int kBuiltInThemeCount = 6;
// In the order of the settings panel's theme menu (item ids 1..6).
extern const std::array<BuiltInTheme, kBuiltInThemeCount> kBuiltInThemes;

// The record whose id is exactly this one, or record 1 for "untitled"; null for anything else.
const BuiltInTheme* findBuiltInTheme (const juce::String& id);

// Applies the dark or light half of a built-in theme to the palette's base tokens; false, with
// nothing changed, when no record has this id. The derived control tokens stay as they are.
bool applyBuiltInTheme (const juce::String& id, bool dark);
} // namespace selvane::ui
