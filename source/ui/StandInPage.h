// A workspace page that is not built yet: its page header, and optionally one component below
// it (the Effects page keeps every parameter editable there meanwhile).
#pragma once

#include "ui/PageHeader.h"

namespace selvane::ui::views
{
class StandInPage : public juce::Component
{
public:
    explicit StandInPage (const juce::String& title);
    ~StandInPage() override;

    primitives::PageHeader& getHeader() noexcept { return header; }
    // Shown below the header, over the rest of the page (not owned).
    void setContent (juce::Component*);

    void resized() override;

private:
    primitives::PageHeader header;
    juce::Component::SafePointer<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPage)
};
} // namespace selvane::ui::views
