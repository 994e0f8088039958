/*
 * Lays out up to maxKnobs child components side by side in equal slots, separated by a gap chosen
 * by a spacing token. setKnobs detaches the earlier children, keeps safe, non-owning pointers to
 * the new ones and lays them out again; setSpacing changes the gap and lays out again. resized
 * divides the width into slots, gives the last slot whatever width is left over, and centres each
 * knob in a box capped by the row's size class.
 */
#include "vimbrel/widgets/KnobRow.h"

namespace vimbrel::widgets
{
int spacingFor (int token)
{
    switch (token)
    {
        case 1: return 4;
        case 2: return 8;
        case 3: return 12;
        case 4: return 16;
        case 5: return 24;
        case 6: return 8;
        case 7: return 12;
        default: return 0;
    }
}

KnobRow::KnobRow (int sizeClassToUse) : sizeClass (sizeClassToUse) {}

KnobRow::~KnobRow() = default;

juce::Point<int> KnobRow::knobBoxFor (int knobSizeClass)
{
    // Classes 0, 2 and 3 have their own boxes; class 1 and any other value fall through to 96 ×
    // 100.
    switch (knobSizeClass)
    {
        case 0: return { 44, 96 };
        case 2: return { 96, 108 };
        case 3: return { 96, 132 };
        default: return { 96, 100 };
    }
}

void KnobRow::setKnobs (const std::vector<juce::Component*>& newKnobs)
{
    for (auto& knob : knobs)
    {
        // A knob that has since been moved to another parent, or deleted, is left alone.
        if (auto* alive = knob.getComponent(); alive != nullptr && alive->getParentComponent() == this)
            removeChildComponent (alive);
        knob = nullptr;
    }

    // Entries past maxKnobs are ignored: with ten given, count is 8.
    count = static_cast<int> (juce::jmin (newKnobs.size(), static_cast<size_t> (maxKnobs)));
    for (int i = 0; i < count; ++i)
    {
        auto* knob = newKnobs[static_cast<size_t> (i)];
        knobs[static_cast<size_t> (i)] = knob;
        if (knob != nullptr)
            addAndMakeVisible (knob);
    }
    resized();
}

void KnobRow::setSpacing (int token)
{
    spacing = spacingFor (token);
    resized();
}

void KnobRow::resized()
{
    const int n = count;
    if (n == 0)
        return;
    const auto bounds = getLocalBounds();
    const int w = bounds.getWidth(), h = bounds.getHeight();
    const int g = spacing;
    // Equal slot width after the gaps. For example, w = 301, n = 4, g = 12 gives (301 − 36) / 4 =
    // 66. A very narrow row can make this negative, which the clamps below turn into 0.
    const int slot = (w - g * (n - 1)) / n;
    const auto box = knobBoxFor (sizeClass);

    int r = w;
    int x = bounds.getX();
    for (int i = 0; i < n; ++i)
    {
        // The last slot takes all the remaining width, so any remainder from the division lands
        // there. In the example above, the slots are 66, 66, 66 and 67.
        const int slotWidth = i == n - 1 ? r : juce::jmax (0, juce::jmin (r, slot));
        r -= slotWidth;
        // A knob listed twice is laid out in its last slot.
        if (auto* knob = knobs[static_cast<size_t> (i)].getComponent())
        {
            // Every knob is as wide as an equal slot allows: the last slot's extra width is margin,
            // not a larger dial beside smaller ones.
            const int kw = juce::jmax (0, juce::jmin (box.x, slotWidth, slot));
            // The height is capped by both the box and the row, and the knob is centred
            // vertically.
            const int kh = juce::jmax (0, juce::jmin (box.y, h));
            knob->setBounds (x + (slotWidth - kw) / 2, bounds.getY() + (h - kh) / 2, kw, kh);
        }
        x += slotWidth;
        if (i < n - 1)
        {
            // The gap is limited to the width still left, so the slots never run past the right
            // edge.
            const int gap = juce::jmin (r, g);
            r -= gap;
            x += gap;
        }
    }
}
} // namespace vimbrel::widgets
