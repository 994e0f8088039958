/*
 * Keeps one lazily loaded drawing per index and hands out tinted copies of it for drawing. get
 * uses double-checked locking: an acquire load of the slot's flag skips the mutex once the slot is
 * loaded. Otherwise, under the lock, the flag is checked again so the loader runs once, and the
 * release store makes the slot visible before the flag reads true. painter and draw both go
 * through get, then through tintedCopy, which copies the drawing and swaps white for the tint on
 * every draw.
 */
#include "vimbrel/widgets/SvgIconCache.h"

namespace vimbrel::svg_icon
{
// A negative count gives an empty cache, and the flag array always has the same length as slots.
Cache::Cache (int count, Loader loaderToUse)
    : slots (static_cast<size_t> (juce::jmax (0, count))),
      loaded (new std::atomic<bool>[static_cast<size_t> (juce::jmax (0, count))]),
      loader (std::move (loaderToUse))
{
    // Each flag is cleared explicitly before any get reads it, rather than relying on what new[]
    // leaves in the elements.
    for (size_t i = 0; i < slots.size(); ++i)
        loaded[i].store (false, std::memory_order_relaxed);
}

const juce::Drawable* Cache::get (int index)
{
    if (index < 0 || index >= size())
        return nullptr;
    const auto i = static_cast<size_t> (index);
    if (! loaded[i].load (std::memory_order_acquire))
    {
        const std::lock_guard<std::mutex> lock (loadLock);
        // Checked again under the lock because another thread may have loaded the slot after the
        // first load; without this the loader could run twice for one index.
        if (! loaded[i].load (std::memory_order_relaxed))
        {
            if (loader)
                slots[i] = loader (index);
            // Set even when nothing loaded, so a failing icon is not retried.
            loaded[i].store (true, std::memory_order_release);
        }
    }
    // Reading the slot without the lock relies on the acquire load having seen the release store,
    // which comes after the slot was written.
    return slots[i].get();
}

widgets::IconPainter Cache::painter (int index, int iconSize)
{
    if (auto* drawable = get (index))
        return centeredPainter (drawable, iconSize);
    return {};
}

void Cache::draw (juce::Graphics& g, int index, juce::Rectangle<float> area, juce::Colour tint, float inset)
{
    if (auto* drawable = get (index))
        drawTinted (g, drawable, area, tint, inset);
}

std::unique_ptr<juce::Drawable> tintedCopy (const juce::Drawable* drawable, juce::Colour tint)
{
    if (drawable == nullptr)
        return nullptr;
    auto copy = drawable->createCopy();
    copy->replaceColour (juce::Colours::white, tint);
    return copy;
}

void drawTinted (juce::Graphics& g, const juce::Drawable* drawable, juce::Rectangle<float> area, juce::Colour tint, float inset)
{
    auto copy = tintedCopy (drawable, tint);
    if (copy == nullptr)
        return;
    // The target is inset on every side, with width and height floored at zero. For example, an
    // area 10 wide with inset 6 gives width 0, so nothing is drawn.
    const juce::Rectangle<float> target (area.getX() + inset, area.getY() + inset, juce::jmax (0.0f, area.getWidth() - 2.0f * inset),
                                         juce::jmax (0.0f, area.getHeight() - 2.0f * inset));
    if (target.isEmpty())
        return;
    copy->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);
}

widgets::IconPainter centeredPainter (const juce::Drawable* drawable, int iconSize)
{
    return [drawable, iconSize] (juce::Graphics& g, const juce::Rectangle<float>& r, juce::Colour colour) {
        // The size x size square centred in the area, or the whole of an area smaller than that.
        const float side = static_cast<float> (iconSize);
        // For example, an area of 40 by 24 with an icon of 16 gives insets of 12 and 4, which
        // leaves a 16 by 16 square. An area only 10 wide gives inset 0 and uses its full width.
        const float insetX = juce::jmax (0.0f, (r.getWidth() - side) * 0.5f);
        const float insetY = juce::jmax (0.0f, (r.getHeight() - side) * 0.5f);
        auto copy = tintedCopy (drawable, colour);
        if (copy == nullptr)
            return;
        const auto target = r.reduced (insetX, insetY);
        if (! target.isEmpty())
            copy->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);
    };
}
} // namespace vimbrel::svg_icon
