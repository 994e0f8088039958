// Paints the ancestors behind an opaque component into it, and tells when that backdrop has changed.
#include "ui/widgets/common/Backdrop.h"

#include "ui/theme/Palette.h"

#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <cstring>
#include <vector>

namespace selvane::ui::widgets
{
namespace
{
// Ancestors whose paint shows behind the component, nearest first.
std::vector<juce::Component*> ancestorsBehind (juce::Component& component)
{
    // The first opaque ancestor is included and ends the walk: it paints its whole area, so
    // nothing above it can show.
    std::vector<juce::Component*> chain;
    for (auto* a = component.getParentComponent(); a != nullptr; a = a->getParentComponent())
    {
        chain.push_back (a);
        if (a->isOpaque())
            break;
    }
    return chain;
}

// The transform from an ancestor's coordinates to the component's (the ancestors' own
// transforms, such as the editor's display scale, included).
juce::AffineTransform ancestorToLocal (juce::Component& component, juce::Component& ancestor)
{
    const auto o = component.getLocalPoint (&ancestor, juce::Point<float> (0.0f, 0.0f));
    const auto x = component.getLocalPoint (&ancestor, juce::Point<float> (1.0f, 0.0f)) - o;
    const auto y = component.getLocalPoint (&ancestor, juce::Point<float> (0.0f, 1.0f)) - o;
    // Maps the ancestor's origin and unit axes into the component and uses their differences as
    // matrix columns. A component at (10, 5) in an untransformed ancestor gives o = (−10, −5) and
    // unit axes, a plain translation.
    return { x.x, y.x, o.x, x.y, y.y, o.y };
}

struct Mixer
{
    uint64_t h = 0x84222325cbf29ce4ull;
    // Mixes each value into h. The float overload mixes the bit pattern, so any change in a
    // transform entry alters the result, minus zero included.
    void operator() (uint64_t v) noexcept { h = (h ^ v) * 0x100000001b3ull + (h >> 31); }
    void operator() (float f) noexcept
    {
        uint32_t u = 0;
        std::memcpy (&u, &f, sizeof u);
        (*this) (static_cast<uint64_t> (u));
    }
};
} // namespace

void paintBackdrop (juce::Component& component, juce::Graphics& g)
{
    const auto chain = ancestorsBehind (component);
    // Farthest first, so each nearer ancestor paints over the one behind it as on screen. The
    // saved state keeps each transform from stacking on the previous one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.addTransform (ancestorToLocal (component, **it));
        (*it)->paint (g);
    }
}

uint64_t backdropFingerprint (juce::Component& component)
{
    Mixer mix;
    mix (vimbrel::theme::themeFingerprint());
    for (const auto& c : palette.base)
        mix (static_cast<uint64_t> (c.getARGB()));
    for (const auto& c : palette.derived)
        mix (static_cast<uint64_t> (c.getARGB()));
    for (auto* a : ancestorsBehind (component))
    {
        // The ancestor's address counts, so a different object in the same place gives a new
        // value.
        mix (static_cast<uint64_t> (reinterpret_cast<uintptr_t> (a)));
        const auto t = ancestorToLocal (component, *a);
        for (float f : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            mix (f);
        // Width goes in the upper 32 bits and height in the lower; the frame's fill and border
        // colours below are packed the same way.
        mix (static_cast<uint64_t> (static_cast<uint32_t> (a->getWidth())) << 32 | static_cast<uint32_t> (a->getHeight()));
        if (auto* frame = dynamic_cast<vimbrel::widgets::SectionFrame*> (a))
        {
            mix (static_cast<uint64_t> (frame->getFillColour().getARGB()) << 32 | frame->getBorderColour().getARGB());
            mix (frame->getCornerRadius());
            mix (frame->getBorderWidth());
        }
    }
    return mix.h;
}
} // namespace selvane::ui::widgets
