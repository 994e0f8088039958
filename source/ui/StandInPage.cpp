/*
 * Lays out a page header with at most one borrowed content component below it: the header at the
 * top, an 8 px gap, then the content filling the rest. setContent swaps the child and lays out at
 * once, and the safe pointer lets layout skip content that has been deleted.
 */
#include "ui/StandInPage.h"

namespace selvane::ui::views
{
namespace
{
constexpr int kHeaderHeight = 44;
constexpr int kHeaderGap = 8;
} // namespace

StandInPage::StandInPage (const juce::String& title)
{
    header.setTitle (title);
    addAndMakeVisible (header);
}

StandInPage::~StandInPage() = default;

void StandInPage::setContent (juce::Component* component)
{
    if (content != nullptr)
        removeChildComponent (content.getComponent());
    content = component;
    if (component != nullptr)
        addAndMakeVisible (component);
    resized();
}

void StandInPage::resized()
{
    auto bounds = getLocalBounds();
    // Clamped to the height, so on a page shorter than 44 px the header takes all of it and the
    // content gets a zero-height area.
    header.setBounds (bounds.removeFromTop (juce::jmin (kHeaderHeight, bounds.getHeight())));
    bounds.removeFromTop (juce::jmin (kHeaderGap, bounds.getHeight()));
    if (content != nullptr)
        content->setBounds (bounds);
}
} // namespace selvane::ui::views
