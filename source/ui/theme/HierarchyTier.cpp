// Names the three card-frame tiers and gives each its frame style.
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"

namespace selvane::ui
{
const juce::Identifier kHierarchyTierProperty { "selvaneHierarchyTier" };

// A switched-off card dims its texts to 0.78: its labels (the tertiary text) then keep 3:1 on the
// card in every built-in theme, the rule for disabled text, and the card still reads as off beside
// its neighbours.
HierarchyStyle hierarchyStyle (int tier)
{
    if (tier == primary)
        return { palette[token::bgSurface2], palette[token::accentDisplay].withAlpha (0.34f), 1.0f, 1.0f, 1.0f, 0.78f };
    if (tier == utility)
        return { palette[token::bgSurface].withAlpha (0.52f), palette[token::borderHair].withAlpha (0.24f), 1.0f, 0.66f, 0.68f, 0.78f };
    return { palette[token::bgSurface], palette[token::borderHair].withAlpha (0.54f), 1.0f, 1.0f, 1.0f, 0.78f };
}

int hierarchyTierFromName (const juce::String& name)
{
    if (name == "primary")
        return primary;
    if (name == "utility")
        return utility;
    return secondary;
}

juce::String hierarchyTierName (int tier)
{
    if (tier == primary)
        return "primary";
    if (tier == utility)
        return "utility";
    return "secondary";
}

void applyHierarchyTier (vimbrel::widgets::SectionFrame& frame, int tier)
{
    frame.getProperties().set (kHierarchyTierProperty, hierarchyTierName (tier));
    const auto style = hierarchyStyle (tier);
    frame.setFillColour (style.fill);
    frame.setBorderColour (style.border);
    frame.setBorderWidth (style.borderWidth);
}
} // namespace selvane::ui
