// Builds the header's menus as data, finds their items by text, and turns them into pop-up menus.
#include "ui/shell/EditorMenus.h"

namespace selvane::ui
{
// Kind keeps its default, item, so only entries made here take an id in the pop-up.
MenuEntry MenuEntry::item (juce::String text, bool enabled, std::function<void()> action)
{
    MenuEntry e;
    e.text = std::move (text);
    e.enabled = enabled;
    e.action = std::move (action);
    return e;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry e;
    e.kind = Kind::separator;
    return e;
}

MenuEntry MenuEntry::sectionHeader (juce::String text)
{
    MenuEntry e;
    e.kind = Kind::sectionHeader;
    e.text = std::move (text);
    return e;
}

MenuEntry MenuEntry::subMenu (juce::String text, std::vector<MenuEntry> entries)
{
    MenuEntry e;
    e.kind = Kind::subMenu;
    e.text = std::move (text);
    e.subEntries = std::move (entries);
    return e;
}

// Searches depth first, a parent before its children, so the first match in that order wins when
// texts repeat; separators never match, while headers and sub-menus can.
const MenuEntry* findMenuEntry (const MenuModel& model, const juce::String& text)
{
    for (const auto& entry : model)
    {
        if (entry.kind != MenuEntry::Kind::separator && entry.text == text)
            return &entry;
        if (const auto* found = findMenuEntry (entry.subEntries, text))
            return found;
    }
    return nullptr;
}

namespace
{
// nextId is shared through the recursion, so ids run on across sub-menus: [A, sub-menu S holding
// B, C] gives A 1, B 2, C 3.
juce::PopupMenu build (const MenuModel& model, int& nextId)
{
    juce::PopupMenu menu;
    for (const auto& entry : model)
    {
        switch (entry.kind)
        {
            case MenuEntry::Kind::separator:
                menu.addSeparator();
                break;
            case MenuEntry::Kind::sectionHeader:
                menu.addSectionHeader (entry.text);
                break;
            case MenuEntry::Kind::subMenu:
                menu.addSubMenu (entry.text, build (entry.subEntries, nextId), entry.enabled);
                break;
            case MenuEntry::Kind::item:
                // Only items use up an id, in the same order findItem counts them, so an id leads
                // back to its entry.
                menu.addItem (nextId++, entry.text, entry.enabled);
                break;
        }
    }
    return menu;
}

const MenuEntry* findItem (const MenuModel& model, int itemId, int& nextId)
{
    for (const auto& entry : model)
    {
        // The && stops before nextId++ for anything but an item, so the count matches build's,
        // inside disabled sub-menus too.
        if (entry.kind == MenuEntry::Kind::item && nextId++ == itemId)
            return &entry;
        if (entry.kind == MenuEntry::Kind::subMenu)
            if (const auto* found = findItem (entry.subEntries, itemId, nextId))
                return found;
    }
    return nullptr;
}
} // namespace

juce::PopupMenu buildPopupMenu (const MenuModel& model)
{
    // Ids start at 1 because JUCE's PopupMenu uses 0 for a menu closed without a choice.
    int nextId = 1;
    return build (model, nextId);
}

std::function<void()> menuActionFor (const MenuModel& model, int itemId)
{
    int nextId = 1;
    // An id of 0 or below, as a dismissed menu gives, finds nothing; a missing or disabled item
    // yields an empty function.
    const auto* entry = itemId > 0 ? findItem (model, itemId, nextId) : nullptr;
    return entry != nullptr && entry->enabled ? entry->action : std::function<void()>();
}
} // namespace selvane::ui
