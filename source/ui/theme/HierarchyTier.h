// The three visual tiers of card frames: primary, secondary and utility.
#pragma once

#include "vimbrel/widgets/SectionFrame.h"

namespace selvane::ui
{
enum HierarchyTier : int
{
    primary = 0,
    secondary = 1,
    utility = 2
};

// The component property that keeps a card frame's tier name.
extern const juce::Identifier kHierarchyTierProperty; // "selvaneHierarchyTier"

struct HierarchyStyle
{
    juce::Colour fill;
    juce::Colour border;
    float borderWidth = 1.0f;
    float titleAlpha = 1.0f;   // the card's title
    float contentAlpha = 1.0f; // its control rows
    float offAlpha = 0.42f;    // both, while the card is switched off
};

// The tier's style from the palette as it is now; any tier but 0 and 2 is secondary.
HierarchyStyle hierarchyStyle (int tier);
// "primary" 0, "utility" 2, anything else 1.
int hierarchyTierFromName (const juce::String& name);
// "primary" for 0, "utility" for 2, "secondary" for anything else.
juce::String hierarchyTierName (int tier);

// Writes the tier's name into the frame's property and styles the frame from the tier.
void applyHierarchyTier (vimbrel::widgets::SectionFrame& frame, int tier);
} // namespace selvane::ui
