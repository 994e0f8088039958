// A pop-up list that narrows as the user types: the items of a menu (its section headings kept
// over their items, in columns that never split a heading's items), a line showing what has been
// typed, Up/Down to move, Return to pick the highlighted item (the first match after typing),
// Backspace to widen, Escape or a click outside to close. Drawn by the look-and-feel's menu
// drawing, so it looks like the other menus; it lives inside the component it is shown in, so it
// takes that component's display scale.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vimbrel::widgets
{
class FilterMenu : public juce::Component
{
public:
    // Takes the menu's top-level items and headings (no submenus); separators and column breaks
    // are left to its own layout. itemHeight is each row's height.
    FilterMenu (const juce::PopupMenu& menu, int itemHeight);
    ~FilterMenu() override;

    // Shows the list in `parent` over `target` (rising from it where the room under it is small), the
    // ticked item highlighted, and takes the keyboard. onResult runs once when it closes: the
    // picked item's id, or 0 when closed without a pick. The list only hides itself when it closes;
    // its owner deletes it.
    void show (juce::Component& parent, juce::Component& target, std::function<void (int)> onResult);
    void close (int result);
    bool isOpen() const noexcept { return open; }

    // What has been typed; setting it narrows the list as typing would.
    juce::String getFilter() const { return filter; }
    void setFilter (const juce::String&);
    // The ids of the items shown, in reading order, and the highlighted one (0 for none).
    std::vector<int> getShownIds() const;
    int getHighlightedId() const;
    // An item matches when every typed word begins one of the words of its text or its heading.
    static bool matches (const juce::String& filter, const juce::String& text, const juce::String& heading);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void inputAttemptWhenModal() override;

private:
    struct Entry
    {
        int id = 0; // 0 for a heading
        juce::String text, heading;
        bool enabled = true, ticked = false;
    };
    struct Row
    {
        int entry = -1;
        juce::Rectangle<int> bounds;
    };

    void layout();
    void moveHighlight (int step);
    int rowAt (juce::Point<int>) const;
    int headingHeight() const;

    std::vector<Entry> entries;
    std::vector<Row> rows; // headings and matching items as laid out
    juce::String filter;
    int itemHeight = 28, highlighted = -1, columnWidth = 0, maxHeight = 0;
    juce::Point<int> anchor, pointerAtShow;
    bool open = false, upward = false;
    std::function<void (int)> onResult;
    juce::Component::SafePointer<juce::Component> returnFocusTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterMenu)
};
} // namespace vimbrel::widgets
