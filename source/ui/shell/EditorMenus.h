// The header's pop-up menus as plain data (text, enabled flag, action, sub-menu) built when a menu
// opens, so tests read and invoke exactly what the user sees, and the pop-up made from it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace selvane::ui
{
struct MenuEntry
{
    enum class Kind
    {
        item,
        separator,
        sectionHeader,
        subMenu
    };

    Kind kind = Kind::item;
    juce::String text;
    bool enabled = true;
    std::function<void()> action;
    std::vector<MenuEntry> subEntries;

    static MenuEntry item (juce::String text, bool enabled, std::function<void()> action);
    static MenuEntry separator();
    static MenuEntry sectionHeader (juce::String text);
    static MenuEntry subMenu (juce::String text, std::vector<MenuEntry> entries);
};

using MenuModel = std::vector<MenuEntry>;

// The entry with this text, searched through the sub-menus too; null when there is none.
const MenuEntry* findMenuEntry (const MenuModel& model, const juce::String& text);

// The pop-up for a model. Item ids count the items (not separators or headers) from 1 in the
// order they are shown; `menuActionFor` gives the action of an enabled item's id.
juce::PopupMenu buildPopupMenu (const MenuModel& model);
std::function<void()> menuActionFor (const MenuModel& model, int itemId);
} // namespace selvane::ui
