// A header row with a title and an optional right-aligned badge that can act as a button.
#pragma once

#include "vimbrel/theme/Typography.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vimbrel::widgets
{
class SectionHeader : public juce::Component, public juce::SettableTooltipClient
{
public:
    SectionHeader();
    ~SectionHeader() override;

    // A std::function that tells its header when it is set or cleared, so that the header is a
    // Tab stop exactly while its badge is an action.
    class ActionHook
    {
    public:
        explicit ActionHook (SectionHeader& header) : owner (header) {}
        template <typename Fn>
        ActionHook& operator= (Fn&& fn)
        {
            function = std::forward<Fn> (fn);
            owner.actionChanged();
            return *this;
        }
        explicit operator bool() const noexcept { return static_cast<bool> (function); }
        // Runs a copy: the action may delete the header.
        void operator()() const
        {
            if (auto copy = function)
                copy();
        }

    private:
        SectionHeader& owner;
        std::function<void()> function;
    };

    // When set, the badge is an action: click, Return or Space call it.
    ActionHook onAction;
    juce::String actionTooltip;
    // Draws the action badge's chip even without hover or focus.
    bool keepChip = false;

    void setText (juce::String);
    void setBadgeText (juce::String);
    // A status badge that must not be missed (a section that is off): primary text in an outline.
    void setBadgeStrong (bool);
    bool isBadgeStrong() const noexcept { return badgeStrong; }
    void setTextRole (theme::TextRole);
    const juce::String& getText() const noexcept { return text; }
    const juce::String& getBadgeText() const noexcept { return badgeText; }
    // The badge area of the last paint (empty without badge text).
    juce::Rectangle<int> getBadgeBounds() const noexcept { return badgeBounds; }
    bool isBadgeHovered() const noexcept { return badgeHovered; }

    // The badge's place for a bounds; what paint and the hit tests use.
    juce::Rectangle<int> layoutBadge (juce::Rectangle<int> bounds) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void setBadgeHovered (bool);
    void actionChanged();

    juce::String text;
    juce::String badgeText;
    bool badgeHovered = false;
    bool badgeStrong = false;
    theme::TextRole textRole = theme::text::overline;
    juce::Rectangle<int> badgeBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionHeader)
};

// The non-interactive header of panels and cards: no clicks, no Tab stop.
class SectionTitle : public SectionHeader
{
public:
    explicit SectionTitle (juce::String title);
};
} // namespace vimbrel::widgets
