// Stands in for a component's cached image to record what it asks to repaint, as the window
// would collect it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::test
{
struct RegionRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return whole = true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return true;
    }
    void releaseResources() override {}
    juce::RectangleList<int> region;
    bool whole = false;
};
} // namespace selvane::test
