// The modulation sources as the editor names and colours them: one row per source index.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace selvane::ui::matrix
{
struct ModulationSource
{
    int index;
    const char* id;
    const char* name;
    const char* shortLabel;
    const char* summaryLabel;
    const char* chipLabel;
};

constexpr int kSourceCount = 17;
// Row i describes source index i ("off" first), the choice index of the slot's source parameter.
extern const ModulationSource kModulationSources[kSourceCount];

// The row whose id equals the text exactly, or null.
const ModulationSource* findModulationSource (const juce::String& id);
// The row of an index, or null outside 0..16.
const ModulationSource* modulationSourceAt (int index) noexcept;
// The source's colour from the live palette, read at each call so that themes apply at once.
juce::Colour modulationSourceColour (int sourceIndex);
// The colour of a source id; ids outside the table take accent.primary.
juce::Colour modulationSourceColour (const juce::String& id);
} // namespace selvane::ui::matrix
