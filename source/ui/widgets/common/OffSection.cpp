#include "ui/widgets/common/OffSection.h"

#include "vimbrel/widgets/OffLook.h"

namespace selvane::ui::widgets
{
void showSectionOff (vimbrel::widgets::SectionFrame& card, vimbrel::widgets::SectionHeader& title, const std::vector<juce::Component*>& controls,
                     bool off, const juce::String& badge, float titleAlpha, float contentAlpha)
{
    card.setOffBand (off);
    title.setBadgeText (off ? badge : juce::String());
    title.setBadgeStrong (off);
    // The title stays as it is: over the band, dimmed, it would fall short of 3:1.
    title.setAlpha (titleAlpha);
    for (auto* control : controls)
    {
        if (control == nullptr)
            continue;
        vimbrel::widgets::off_look::setMuted (*control, off);
        if (! off)
            control->setAlpha (contentAlpha);
    }
    card.repaint();
}
} // namespace selvane::ui::widgets
