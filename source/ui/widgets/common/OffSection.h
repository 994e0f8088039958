// A Sound card whose section is silent (its level at the floor) looks as a switched-off or bypassed
// section does: greyed controls, the hatched header band and its badge in an outline.
#pragma once

#include "vimbrel/widgets/SectionFrame.h"

#include <vector>

namespace selvane::ui::widgets
{
// Off: the card gets the band, the title the strong badge (`badge`), each control the off look.
// On: the controls at contentAlpha. The title is at titleAlpha either way.
void showSectionOff (vimbrel::widgets::SectionFrame& card, vimbrel::widgets::SectionHeader& title, const std::vector<juce::Component*>& controls,
                     bool off, const juce::String& badge, float titleAlpha, float contentAlpha);
} // namespace selvane::ui::widgets
