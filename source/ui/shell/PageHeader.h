// The title bar at the top of every workspace page: title, subtitle and status texts at the
// left, the page's action components at the right.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace selvane::ui::primitives
{
class PageHeader : public juce::Component
{
public:
    struct Action
    {
        juce::Component* component = nullptr; // not owned; null entries are kept and passed over
        int width = 0;                        // px
    };

    PageHeader();
    ~PageHeader() override;

    // Each repaints only when the text differs from the one it has.
    void setTitle (juce::String);
    void setSubtitle (juce::String);
    void setStatus (juce::String);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const juce::String& getStatus() const noexcept { return status; }

    // Keeps the texts this far from the left and right edges: for a header drawn inside a frame,
    // whose border would otherwise run through the title's first letter. 0 by default.
    void setTextInsets (int left, int right);

    // Replaces the actions, shows every component among them as a child and lays them out.
    void setActions (std::vector<Action>);

    void paint (juce::Graphics&) override;
    void resized() override;

    // The areas paint uses, for a header of this size (empty areas draw nothing).
    struct TextAreas
    {
        juce::Rectangle<int> title, subtitle, status;
    };
    TextAreas textAreas() const;

private:
    int statusTextWidth() const;
    // The actions' row width (components and the gaps between them), capped at `available`.
    int actionsWidth (int available) const;

    juce::String title, subtitle, status;
    std::vector<Action> actions;
    int textInsetLeft = 0, textInsetRight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageHeader)
};
} // namespace selvane::ui::primitives
