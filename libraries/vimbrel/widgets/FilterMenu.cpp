/*
 * Shows a popup list, made from a juce::PopupMenu's plain items and section headings, that narrows
 * as the user types. The constructor flattens the menu into entries, each remembering its heading.
 * show() measures, picks a direction and an anchor, and goes modal. Each keystroke goes through
 * setFilter to layout(), which rebuilds the visible rows in columns and resizes around the
 * anchored edge. close() leaves the modal state, returns focus to the target and hands the chosen
 * id, or 0, to the callback once.
 */
#include "vimbrel/widgets/FilterMenu.h"

namespace vimbrel::widgets
{
namespace filter_menu
{
constexpr int padding = 4, margin = 8;

juce::StringArray wordsOf (const juce::String& text)
{
    juce::StringArray words;
    // The text is lower-cased, one separator character becomes a space, and it is split at spaces,
    // tabs, '|', '/' and '-': "Low-Pass / 24dB" gives "low", "pass", "24db".
    words.addTokens (text.toLowerCase().replace (juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")), " "), " \t|/-", {});
    words.removeEmptyStrings();
    return words;
}
} // namespace filter_menu

FilterMenu::FilterMenu (const juce::PopupMenu& menu, int height) : itemHeight (juce::jmax (16, height))
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setOpaque (true);
    setTitle ("Filtered list");
    juce::String heading;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            heading = item.text;
            // Headings get id 0, which layout, painting and the highlight use to tell them from
            // items. Items with id 0 (separators) and submenus are left out.
            entries.push_back ({ 0, item.text, heading, true, false });
        }
        else if (item.itemID != 0 && item.subMenu == nullptr)
        {
            entries.push_back ({ item.itemID, item.text, heading, item.isEnabled, item.isTicked });
        }
    }
}

FilterMenu::~FilterMenu()
{
    // A menu deleted while open leaves the modal state; its callback is not run.
    if (open && isCurrentlyModal (false))
        exitModalState (0);
}

bool FilterMenu::matches (const juce::String& typed, const juce::String& text, const juce::String& heading)
{
    auto words = filter_menu::wordsOf (text);
    words.addArray (filter_menu::wordsOf (heading));
    // Every typed word must begin some word of the item or its heading. "lo pa" matches
    // "Low-Pass", "filter" matches any item under "Filter", and "ass" matches nothing. Typing no
    // words matches everything.
    for (const auto& wanted : filter_menu::wordsOf (typed))
    {
        bool found = false;
        for (const auto& word : words)
            found = found || word.startsWith (wanted);
        if (! found)
            return false;
    }
    return true;
}

// At itemHeight 20 a heading row is 16 px.
int FilterMenu::headingHeight() const { return juce::roundToInt (itemHeight * 0.8f); }

void FilterMenu::layout()
{
    auto& lf = getLookAndFeel();
    // Measured once per show(): show() resets columnWidth to 0 and afterwards only widens it.
    if (columnWidth == 0)
        for (const auto& e : entries)
        {
            int w = 0, h = 0;
            lf.getIdealPopupMenuItemSize (e.text, false, itemHeight, w, h);
            columnWidth = juce::jmax (columnWidth, w + 8);
        }

    // Groups of one heading (or none, for items above the first) and its matching items.
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& e = entries[(size_t) i];
        // A group starts at each heading, and items above the first heading share a headless
        // group. Headings always join their group; items join only when they match.
        if (e.id == 0 || groups.empty())
            groups.emplace_back();
        if (e.id == 0 || matches (filter, e.text, e.heading))
            groups.back().push_back (i);
    }

    const int top = filter_menu::padding + itemHeight + filter_menu::padding; // under the typed line
    const int bottom = juce::jmax (top + itemHeight, maxHeight - filter_menu::padding);
    rows.clear();
    int x = filter_menu::padding, y = top, tallest = top + itemHeight, columns = 1;
    for (const auto& group : groups)
    {
        const bool headed = ! group.empty() && entries[(size_t) group.front()].id == 0;
        const int items = (int) group.size() - (headed ? 1 : 0);
        // A heading with no matching items is dropped with its group.
        if (items == 0)
            continue;
        const int height = items * itemHeight + (headed ? headingHeight() : 0);
        // A group that would pass the bottom starts the next column unless the column is still
        // empty. Groups are never split, so one taller than the column overflows it.
        if (y > top && y + height > bottom)
        {
            x += columnWidth;
            y = top;
            ++columns;
        }
        for (const int i : group)
        {
            const int h = entries[(size_t) i].id == 0 ? headingHeight() : itemHeight;
            rows.push_back ({ i, { x, y, columnWidth, h } });
            y += h;
        }
        tallest = juce::jmax (tallest, y);
    }
    // At itemHeight 20, three items with no heading end at 28 + 60 = 88, so the menu is 92 px
    // tall.
    setSize (2 * filter_menu::padding + columns * columnWidth, tallest + filter_menu::padding);
    // When upward, anchor.y is the bottom edge, so typing shrinks the list towards the target.
    setTopLeftPosition (anchor.x, upward ? anchor.y - getHeight() : anchor.y);
    repaint();
}

void FilterMenu::show (juce::Component& parent, juce::Component& target, std::function<void (int)> callback)
{
    onResult = std::move (callback);
    returnFocusTo = &target;
    const auto area = parent.getLocalArea (&target, target.getLocalBounds());
    columnWidth = 0;
    upward = false;
    parent.addChildComponent (this);
    // The width of the target at least, in whole columns of the widest item.
    layout();
    columnWidth = juce::jmax (columnWidth, area.getWidth() - 2 * filter_menu::padding);
    // Over the target, its typed line where the target was, in as many columns as the room under
    // it needs; where that is too wide for the parent, rising from the target's bottom edge (as
    // tall as the parent when the room above is too small as well). Typing shrinks it towards
    // its anchored edge, so it stays at the target.
    const int m = filter_menu::margin;
    const auto fits = [&] (int height) {
        maxHeight = height;
        layout();
        return getWidth() <= parent.getWidth() - 2 * m;
    };
    // The room below the target's top is tried first. Only when that layout is too wide does it
    // open upward over the room above the target's bottom, then over the parent's height, whose
    // width is taken as it comes.
    upward = ! fits (parent.getHeight() - area.getY() - m);
    if (upward && ! fits (area.getBottom() - m))
        fits (parent.getHeight() - 2 * m);
    const int x = juce::jlimit (0, juce::jmax (0, parent.getWidth() - getWidth()), area.getX());
    // The bottom edge is kept between the margin plus the height and the parent's bottom margin,
    // so the top stays inside the parent where it can.
    anchor = { x, upward ? juce::jmax (m + getHeight(), juce::jmin (parent.getHeight() - m, area.getBottom())) : area.getY() };
    // The last ticked item starts highlighted; with none ticked, moveHighlight picks the first
    // enabled item.
    for (int r = 0; r < (int) rows.size(); ++r)
        if (entries[(size_t) rows[(size_t) r].entry].ticked)
            highlighted = r;
    // Laid out again so the position uses the final anchor.
    layout();
    if (highlighted < 0)
        moveHighlight (1);
    pointerAtShow = juce::Desktop::getMousePosition();
    open = true;
    setVisible (true);
    toFront (false);
    // Modal without a callback and without deleting itself; close() handles both.
    enterModalState (true, nullptr, false);
    grabKeyboardFocus();
}

void FilterMenu::close (int result)
{
    // Runs once only: a later Escape, outside click or the destructor finds open false.
    if (! open)
        return;
    open = false;
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (auto* back = returnFocusTo.getComponent(); back != nullptr && back->isShowing())
        back->grabKeyboardFocus();
    // Moved out last, so the callback may delete this menu or show it again.
    auto callback = std::move (onResult);
    if (callback)
        callback (result);
}

void FilterMenu::setFilter (const juce::String& text)
{
    filter = text;
    // Reset so that moveHighlight(1) lands on the first enabled shown item after every change.
    highlighted = -1;
    layout();
    moveHighlight (1);
}

std::vector<int> FilterMenu::getShownIds() const
{
    std::vector<int> ids;
    for (const auto& row : rows)
        if (const auto id = entries[(size_t) row.entry].id; id != 0)
            ids.push_back (id);
    return ids;
}

int FilterMenu::getHighlightedId() const
{
    return juce::isPositiveAndBelow (highlighted, (int) rows.size()) ? entries[(size_t) rows[(size_t) highlighted].entry].id : 0;
}

void FilterMenu::moveHighlight (int step)
{
    const int count = (int) rows.size();
    // Headings and disabled items are skipped, and it stops at either end without wrapping; with
    // nothing to move to, the highlight stays.
    for (int r = highlighted + step; r >= 0 && r < count; r += step)
    {
        const auto& e = entries[(size_t) rows[(size_t) r].entry];
        if (e.id != 0 && e.enabled)
        {
            highlighted = r;
            repaint();
            return;
        }
    }
}

int FilterMenu::rowAt (juce::Point<int> p) const
{
    for (int r = 0; r < (int) rows.size(); ++r)
        if (rows[(size_t) r].bounds.contains (p))
            return r;
    return -1;
}

void FilterMenu::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    lf.drawPopupMenuBackground (g, getWidth(), getHeight());

    // The typed line: what narrows the list, or how to narrow it.
    auto line = juce::Rectangle<int> (filter_menu::padding, filter_menu::padding, getWidth() - 2 * filter_menu::padding, itemHeight).reduced (8, 0);
    const auto font = lf.getPopupMenuFont();
    g.setFont (font);
    const auto muted = findColour (juce::PopupMenu::headerTextColourId);
    const int shown = (int) getShownIds().size();
    int total = 0;
    for (const auto& e : entries)
        total += e.id != 0 ? 1 : 0;
    // For example "3 of 12" while filtering; both counts leave headings out.
    const auto count = filter.isEmpty() ? juce::String() : juce::String (shown) + " of " + juce::String (total);
    const int countWidth = count.isEmpty() ? 0 : juce::roundToInt (font.getStringWidthFloat (count)) + 8;
    g.setColour (muted);
    g.drawText (count, line.removeFromRight (countWidth), juce::Justification::centredRight, false);
    if (filter.isEmpty())
    {
        g.drawText ("Type to filter", line, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (findColour (juce::PopupMenu::textColourId));
        const auto typed = filter.toUpperCase();
        g.drawText (typed, line, juce::Justification::centredLeft, true);
        // The caret follows the upper-cased text and stays 2 px inside the line when the text is
        // wider.
        const float caret = (float) line.getX() + juce::jmin ((float) line.getWidth() - 2.0f, font.getStringWidthFloat (typed) + 2.0f);
        g.fillRect (juce::Rectangle<float> (caret, (float) line.getY() + 0.25f * itemHeight, 1.5f, 0.5f * itemHeight));
    }
    g.setColour (muted.withMultipliedAlpha (0.35f));
    g.fillRect (filter_menu::padding, filter_menu::padding + itemHeight + filter_menu::padding / 2, getWidth() - 2 * filter_menu::padding, 1);

    if (shown == 0)
    {
        g.setColour (muted);
        g.drawText ("Nothing matches", juce::Rectangle<int> (filter_menu::padding + 8, filter_menu::padding + itemHeight + filter_menu::padding, getWidth() - 2 * filter_menu::padding - 16, itemHeight),
                    juce::Justification::centredLeft, true);
    }
    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const auto& row = rows[(size_t) r];
        const auto& e = entries[(size_t) row.entry];
        if (e.id == 0)
            lf.drawPopupMenuSectionHeader (g, row.bounds, e.text);
        else
            lf.drawPopupMenuItem (g, row.bounds, false, e.enabled, r == highlighted, e.ticked, false, e.text, {}, nullptr, nullptr);
    }
}

bool FilterMenu::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key == juce::KeyPress::escapeKey)
        close (0);
    else if (key == juce::KeyPress::returnKey)
    {
        // Return with nothing highlighted does nothing.
        if (const auto id = getHighlightedId(); id != 0)
            close (id);
    }
    else if (key == juce::KeyPress::downKey)
        moveHighlight (1);
    else if (key == juce::KeyPress::upKey)
        moveHighlight (-1);
    else if (key == juce::KeyPress::backspaceKey)
    {
        if (filter.isNotEmpty())
            setFilter (mods.isCtrlDown() ? juce::String() : filter.dropLastCharacters (1));
    }
    else if (const auto c = key.getTextCharacter(); c >= ' ' && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        // A leading or doubled space is refused, since it adds no word to match.
        if (! (c == ' ' && (filter.isEmpty() || filter.endsWith (" "))))
            setFilter (filter + juce::String::charToString (c));
    }
    // Every other key stays here: Tab does not walk away from an open list.
    return true;
}

void FilterMenu::mouseMove (const juce::MouseEvent& e)
{
    // A pointer resting where the list opened highlights nothing until it moves.
    if (e.getScreenPosition() == pointerAtShow)
        return;
    // Cleared after the first real move, so the pointer may come back to that spot later.
    pointerAtShow = { -1, -1 };
    const int r = rowAt (e.getPosition());
    if (r >= 0 && r != highlighted && entries[(size_t) rows[(size_t) r].entry].id != 0 && entries[(size_t) rows[(size_t) r].entry].enabled)
    {
        highlighted = r;
        repaint();
    }
}

void FilterMenu::mouseUp (const juce::MouseEvent& e)
{
    // A press dragged out and released outside the menu chooses nothing, and neither do releases
    // on headings, disabled items or gaps.
    if (e.mouseWasDraggedSinceMouseDown() && ! getLocalBounds().contains (e.getPosition()))
        return;
    const int r = rowAt (e.getPosition());
    if (r < 0)
        return;
    const auto& entry = entries[(size_t) rows[(size_t) r].entry];
    if (entry.id != 0 && entry.enabled)
        close (entry.id);
}

// A click outside the modal menu cancels it with 0.
void FilterMenu::inputAttemptWhenModal() { close (0); }
} // namespace vimbrel::widgets
