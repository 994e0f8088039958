/*
 * Gives each placeholder region of the editor a name and optional keyboard focus, and paints it as
 * an empty outlined frame in the look-and-feel's colours.
 */
#include "ui/EditorStandIns.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace selvane::ui::standins
{
Region::Region (const juce::String& name, bool takesFocus)
{
    setName (name);
    setWantsKeyboardFocus (takesFocus);
}

void Region::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    // Only an opaque region or one that takes focus fills its background; any other region shows
    // whatever lies behind it inside the half-alpha outline.
    if (isOpaque() || getWantsKeyboardFocus())
        g.fillAll (lf.findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (lf.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (0.5f));
    g.drawRect (getLocalBounds());
}

} // namespace selvane::ui::standins
