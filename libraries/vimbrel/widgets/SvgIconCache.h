// A fixed table of icon drawings, each loaded once on first use and drawn tinted.
#pragma once

#include "vimbrel/widgets/IconPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vimbrel::svg_icon
{
// Icons are drawn white; drawing replaces opaque white with the tint.
class Cache
{
public:
    using Loader = std::function<std::unique_ptr<juce::Drawable> (int index)>;

    Cache (int count, Loader loader);

    // The icon's drawing (owned by the cache), or null for an index out of range or an icon
    // whose loader gave nothing. The loader runs at most once per index.
    const juce::Drawable* get (int index);

    // A painter that draws the icon at size x size px, centred; empty when the icon is missing.
    widgets::IconPainter painter (int index, int size);

    void draw (juce::Graphics&, int index, juce::Rectangle<float> area, juce::Colour tint, float inset);

    int size() const noexcept { return static_cast<int> (slots.size()); }

private:
    std::vector<std::unique_ptr<juce::Drawable>> slots;
    std::unique_ptr<std::atomic<bool>[]> loaded;
    std::mutex loadLock;
    Loader loader;
};

// Captures the drawing pointer, not a copy: the drawing must outlive the painter.
widgets::IconPainter centeredPainter (const juce::Drawable* drawable, int size);

void drawTinted (juce::Graphics&, const juce::Drawable*, juce::Rectangle<float> area, juce::Colour tint, float inset);
std::unique_ptr<juce::Drawable> tintedCopy (const juce::Drawable*, juce::Colour tint);
} // namespace vimbrel::svg_icon
