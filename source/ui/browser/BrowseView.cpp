// The browser's list: scopes, search, tags and favourites over the entries, keyboard browsing and the audition.
#include "ui/browser/BrowseView.h"

#include "ui/browser/BrowserDetailPanel.h"
#include "ui/browser/PresetDigest.h"
#include "ui/browser/UserPresetFile.h"
#include "ui/browser/UserPresetScan.h"
#include "ui/learning/TextFolding.h"
#include "ui/settings/SettingsStore.h"
#include "ui/shell/Notices.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/TextFieldStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace selvane::ui::views
{
namespace
{
using Entry = presets::Catalogue::Entry;
namespace vt = vimbrel::theme;

// entriesInScope matches a rail row's id against these three; any other id is treated as a
// catalogue category id.
const juce::String kAllScope ("__all__"), kFavouritesScope ("__favourites__"), kUserScope ("__user__");
// A favourite is stored as the settings key "fav_" plus the preset key, with flag "1" or "0";
// readFavourites strips the prefix and keeps only keys whose flag is on.
const juce::String kFavouritePrefix ("fav_");
// Rows start at kTop, below the 22 px heading drawn at kMargin. The rail and list leave kMargin
// below the rows, so the item area is the height minus 108 (84 + 24). kMinRailRow is the smallest
// rail row before the rail scrolls.
constexpr int kTop = 84, kMargin = 24, kRailRow = 44, kMinRailRow = 32, kListRow = 76;
// Pixels scrolled per unit of wheel delta: a deltaY of 0.25 moves 40 px, and a positive delta
// scrolls up because it is subtracted from the offset.
constexpr float kWheelStep = 160.0f;

// An entry with what the browser reads of it once per scan: its digest and its folded haystack.
struct Indexed
{
    // Points into the catalogue's storage for factory presets and into userEntries for user
    // presets. Holding it is valid only until scanUserPresets clears those vectors.
    const Entry* entry = nullptr;
    PresetKind kind = PresetKind::factory;
    PresetDigest digest;
    // The entry's searchable text, case-folded once so a search is a plain substring test against
    // the folded query.
    juce::String haystack;
    // The category name passed to the detail panel; user presets all get "USER".
    juce::String category;
};

// A user preset as last read, kept while its file's size and modification time stay the same.
struct CachedUser
{
    // Compared with statRegularFile's size and nanosecond modification time on each scan; if
    // either differs, the file is read again.
    juce::int64 size = 0, modified = 0;
    Entry entry;
    PresetDigest digest;
    // The display name folded once, so sorting a large library does not fold names on every
    // comparison.
    juce::String haystack, sortName;
};

// Joins the name, description, key, signature pairs, try-this actions, digest tags, flow items and
// route labels with spaces. Folding the result means a query matches any of these parts, including
// a tag or a route's source label.
juce::String haystackOf (const Entry& e, const PresetDigest& d)
{
    juce::String text;
    text << e.displayName << " " << e.description << " " << e.xml;
    for (const auto& [label, value] : e.signature)
        text << " " << label << " " << value;
    for (const auto& action : e.tryThis)
        text << " " << action;
    for (const auto& tag : d.tags)
        text << " " << tag;
    for (const auto& item : d.flow)
        text << " " << item;
    for (const auto& route : d.routes)
        text << " " << route.sourceLabel << " " << route.destinationLabel;
    return text::foldCase (text);
}

// The rows a rail or list shows: the item area and its scroll range.
struct ItemArea
{
    // The row area spans the width minus both margins, from y 84 down to 24 px above the bottom.
    // On a 600 px tall component that is 492 px high; a component shorter than 108 px gets zero
    // height.
    static juce::Rectangle<int> of (const juce::Component& c)
    {
        return { kMargin, kTop, c.getWidth() - 2 * kMargin, juce::jmax (0, c.getHeight() - 108) };
    }
    // The same box as of(), written as a point test so a click in the heading or margins hits no
    // row.
    static bool hits (const juce::Component& c, juce::Point<int> p)
    {
        return p.x >= kMargin && p.x < c.getWidth() - kMargin && p.y >= kTop && p.y < c.getHeight() - kMargin;
    }
    // Total row height minus the visible height, never negative. For example, 10 rows of 76 px in
    // a 492 px view give 760 - 492 = 268.
    static int maxScroll (const juce::Component& c, int rows, int rowHeight)
    {
        return juce::jmax (0, rows * rowHeight - juce::jmax (0, c.getHeight() - 108));
    }
    // First pulls the offset up if the row's top is above the view, then pushes it down if the
    // row's bottom is below. With a 300 px view, row 5 of 76 px (380 to 456) and offset 0: 0 + 300
    // < 456, so the offset becomes 380 - 300 + 76 = 156.
    static int scrollIntoView (const juce::Component& c, int row, int rowHeight, int scroll)
    {
        const int view = juce::jmax (0, c.getHeight() - 108);
        scroll = juce::jmin (row * rowHeight, scroll);
        if (scroll + view < row * rowHeight + rowHeight)
            scroll = row * rowHeight - view + rowHeight;
        return juce::jmax (0, scroll);
    }
};

class CategoryRail : public juce::Component
{
public:
    CategoryRail() { setComponentID ("browserRail"); }

    // One row per scope: the three fixed scopes, then one per catalogue category, as
    // rebuildCategories builds them.
    std::vector<ScopeRow> rows;
    int selectedRow = 0;
    std::function<void (int)> onScopeSelected;
    // -1 means no row is under the mouse.
    int hoveredRow = -1;
    int scrollOffset = 0;

    // Rows shrink (to 32 px) so that every category fits; past that the rail scrolls and says so.
    int rowHeight() const
    {
        const int area = ItemArea::of (*this).getHeight();
        // The area is shared evenly and clamped to 32..44 px. In a 492 px area, 10 rows get 49 →
        // 44 px and 20 rows get 24 → 32 px (640 px in total, so the rail scrolls).
        return rows.empty() ? kRailRow : juce::jlimit (kMinRailRow, kRailRow, area / (int) rows.size());
    }
    int maxScroll() const { return ItemArea::maxScroll (*this, (int) rows.size(), rowHeight()); }

    int rowAt (juce::Point<int> p) const
    {
        if (! ItemArea::hits (*this, p))
            return -1;
        // Converts the mouse y into content coordinates by adding the scroll offset, then divides
        // by the current row height.
        const int row = (p.y + scrollOffset - kTop) / rowHeight();
        return row >= 0 && row < (int) rows.size() ? row : -1;
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        const int row = rowAt (e.getPosition());
        if (row != hoveredRow)
        {
            hoveredRow = row;
            repaint();
        }
    }
    void mouseExit (const juce::MouseEvent&) override
    {
        hoveredRow = -1;
        repaint();
    }
    void mouseDown (const juce::MouseEvent& e) override
    {
        const int row = rowAt (e.getPosition());
        // Clicking the selected row again does nothing, so the results are not rebuilt and the
        // search is not reset.
        if (row < 0 || row == selectedRow)
            return;
        selectedRow = row;
        // Scrolled so the chosen row is in view, then clamped to the rail's scroll range.
        scrollOffset = juce::jlimit (0, maxScroll(), ItemArea::scrollIntoView (*this, row, rowHeight(), scrollOffset));
        repaint();
        // Called after the rail has updated itself; the owner rebuilds the results for the new
        // scope.
        if (onScopeSelected)
            onScopeSelected (row);
    }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        scrollOffset = juce::jlimit (0, maxScroll(), scrollOffset - (int) (wheel.deltaY * kWheelStep));
        // The row under the mouse has moved, so the hover mark is cleared until the next mouse
        // move.
        hoveredRow = -1;
        repaint();
    }
    juce::MouseCursor getMouseCursor() override
    {
        return rowAt (getMouseXYRelative()) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
    }

    void paint (juce::Graphics& g) override
    {
        // The heading and rows are painted over the card surface. Rows are clipped to the item
        // area so a partly scrolled row does not draw over the heading.
        vt::paintSurface (g, getLocalBounds().toFloat(), vt::surface::card);
        drawStyledText (g, 2, "BROWSE", { kMargin, kMargin, getWidth() - 48, 22 }, palette[token::textTertiary], juce::Justification::centredLeft);
        const auto area = ItemArea::of (*this);
        const int rowH = rowHeight();
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (area);
            for (int i = 0; i < (int) rows.size(); ++i)
            {
                const juce::Rectangle<int> r (kMargin, kTop + i * rowH - scrollOffset, getWidth() - 48, rowH);
                // Rows scrolled fully out of the area are skipped.
                if (! r.intersects (area))
                    continue;
                const bool selected = i == selectedRow, hovered = i == hoveredRow;
                if (selected || hovered)
                {
                    vt::SurfaceState s;
                    s.variant = vt::variant::row;
                    s.hovered = hovered;
                    s.selected = selected;
                    vt::paintControlSurface (g, r.toFloat(), s);
                }
                if (selected)
                {
                    // The same mark as a selected result: a bar at the row's edge and a dot.
                    g.setColour (palette[token::accentPrimary]);
                    g.fillRect (r.withWidth (4).reduced (0, 6));
                    g.fillEllipse (28.0f, (float) r.getCentreY() - 4.0f, 8.0f, 8.0f);
                }
                // A selected label starts 10 px further right, clear of the 8 px dot drawn at x
                // 28..36.
                const int textLeft = selected ? 42 : 32, textRight = getWidth() - 32;
                const int textWidth = juce::jmax (0, textRight - textLeft);
                // The label gives up 42 px on the right to the count, which is right-aligned in at
                // most 42 px at the same right edge.
                drawStyledText (g, 4, rows[(size_t) i].label, { textLeft, r.getY(), juce::jmax (0, textWidth - 42), r.getHeight() },
                                palette[selected ? token::textPrimary : token::textSecondary], juce::Justification::centredLeft);
                const int countWidth = juce::jmin (42, textWidth);
                drawStyledText (g, 5, juce::String (rows[(size_t) i].count), { textRight - countWidth, r.getY(), countWidth, r.getHeight() },
                                palette[selected ? token::accentPrimaryText : token::textTertiary], juce::Justification::centredRight);
            }
        }
        // Rows out of sight above or below: a fade and a chevron at that edge.
        if (scrollOffset > 0)
            paintScrollHint (g, area.withHeight (juce::jmin (28, area.getHeight())), true);
        // The bottom hint shows while there is range left below, which is the same test as
        // showsMoreBelow.
        if (scrollOffset < maxScroll())
            paintScrollHint (g, area.withTop (juce::jmax (area.getY(), area.getBottom() - 28)), false);
    }

    bool showsMoreBelow() const { return scrollOffset < maxScroll(); }
    bool showsMoreAbove() const { return scrollOffset > 0; }

private:
    // The band fades from the raised surface colour at the outer edge to transparent inward, so
    // rows seem to slide under it. The chevron is 14 px wide and 7 px high and points toward the
    // hidden rows.
    static void paintScrollHint (juce::Graphics& g, juce::Rectangle<int> band, bool up)
    {
        const auto surface = vt::currentTheme().colour (vt::colour::surfaceRaised);
        const auto b = band.toFloat();
        g.setGradientFill (juce::ColourGradient (surface.withAlpha (up ? 1.0f : 0.0f), b.getX(), b.getY(), surface.withAlpha (up ? 0.0f : 1.0f),
                                                 b.getX(), b.getBottom(), false));
        g.fillRect (b);
        const float cx = b.getCentreX(), cy = b.getCentreY() + (up ? -2.0f : 2.0f);
        juce::Path chevron;
        chevron.startNewSubPath (cx - 7.0f, cy + (up ? 3.5f : -3.5f));
        chevron.lineTo (cx, cy + (up ? -3.5f : 3.5f));
        chevron.lineTo (cx + 7.0f, cy + (up ? 3.5f : -3.5f));
        g.setColour (palette[token::textSecondary]);
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
};

class ResultsList : public juce::Component
{
public:
    ResultsList()
    {
        setComponentID ("browserResults");
        emptyState.setHeading ("No matching presets");
        emptyState.setMessage ("Clear the search or choose another category.");
        emptyState.setIconPainter (icons::iconPainter (icons::search, 32));
        addAndMakeVisible (emptyState);
    }

    // Points into the owner's factory and user vectors, in display order. A null entry is skipped
    // when painting.
    std::vector<const Indexed*> items;
    // -1 means nothing is selected, as when the results are empty.
    int selectedRow = -1;
    // Supplied by the owner: whether an item is the processor's loaded preset, and whether a key
    // is a favourite. If unset, neither mark is drawn.
    std::function<bool (const Indexed&)> isCurrent;
    std::function<void (int)> onRowSelected, onRowActivated;
    std::function<bool (juce::StringRef)> favouriteQuery;
    int scrollOffset = 0;
    juce::String headerText { "RESULTS" };
    vimbrel::widgets::EmptyState emptyState;

    void setItems (std::vector<const Indexed*> newItems)
    {
        items = std::move (newItems);
        // The empty state covers the item area only while there are no results.
        emptyState.setVisible (items.empty());
        repaint();
    }

    void selectRow (int row)
    {
        // Out-of-range rows are ignored, so neither the offset nor the callback changes.
        if (row < 0 || row >= (int) items.size())
            return;
        selectedRow = row;
        // Unlike the rail, this offset is not clamped to the scroll range.
        scrollOffset = ItemArea::scrollIntoView (*this, row, kListRow, scrollOffset);
        repaint();
        if (onRowSelected)
            onRowSelected (row);
    }

    void resized() override { emptyState.setBounds (ItemArea::of (*this)); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! ItemArea::hits (*this, e.getPosition()))
            return;
        // With offset 0, a click at y 200 lands on row (200 - 84) / 76 = 1.
        const int row = (e.y + scrollOffset - kTop) / kListRow;
        if (row < 0 || row >= (int) items.size())
            return;
        selectRow (row);
        // A double click first selects (through the first click) and then asks to load the same
        // row.
        if (e.getNumberOfClicks() >= 2 && onRowActivated)
            onRowActivated (row);
    }

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        scrollOffset = juce::jlimit (0, ItemArea::maxScroll (*this, (int) items.size(), kListRow),
                                     scrollOffset - (int) (wheel.deltaY * kWheelStep));
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        vt::paintSurface (g, getLocalBounds().toFloat(), vt::surface::card);
        drawStyledText (g, 2, headerText, { kMargin, kMargin, getWidth() - 48, 22 }, palette[token::textTertiary], juce::Justification::centredLeft);
        // Rows need at least 1 px of width (width minus 48) and a non-empty item area (height
        // above 108); otherwise only the heading is painted.
        if (getWidth() < 49 || getHeight() <= 108)
            return;
        const auto area = ItemArea::of (*this);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (area);
        for (int i = 0; i < (int) items.size(); ++i)
        {
            const juce::Rectangle<int> r (kMargin, kTop + i * kListRow - scrollOffset, getWidth() - 48, kListRow);
            if (r.intersects (area) && items[(size_t) i] != nullptr)
                paintRow (g, *items[(size_t) i], i, r);
        }
    }

private:
    void paintRow (juce::Graphics& g, const Indexed& item, int i, juce::Rectangle<int> r)
    {
        const auto& e = *item.entry;
        const bool selected = i == selectedRow;
        // Favourites and the current preset are both looked up by the entry key.
        const bool favourite = favouriteQuery && favouriteQuery (e.xml);
        const bool current = isCurrent && isCurrent (item);

        // Inset 4 px above and below, so neighbouring rows show an 8 px gap.
        const juce::Rectangle<int> surface (r.getX(), r.getY() + 4, r.getWidth(), juce::jmax (0, r.getHeight() - 8));
        vt::SurfaceState s;
        s.variant = vt::variant::row;
        s.selected = selected;
        s.enabled = e.available;
        // A selected row takes the selection look even when it is also the loaded preset.
        s.engaged = current && ! selected; // the loaded preset's row
        vt::paintControlSurface (g, surface.toFloat(), s);
        // The loaded preset's row is tinted with the accent: it never reads as the candidate's.
        if (current && ! selected)
        {
            g.setColour (palette[token::accentPrimary].withAlpha (0.12f));
            g.fillRoundedRectangle (surface.toFloat().reduced (1.0f), 4.0f);
        }
        if (selected)
        {
            g.setColour (vt::currentTheme().colour (vt::colour::accentSelection));
            g.fillRect (surface.withWidth (4));
        }

        // A two-digit, 1-based index ("01", "02", ...) fills the first 36 px after a 16 px inset.
        const int indexWidth = juce::jmin (36, r.getWidth() - 32);
        drawStyledText (g, 5, juce::String (i + 1).paddedLeft ('0', 2), { r.getX() + 16, r.getY() + 8, indexWidth, r.getHeight() - 16 },
                        palette[token::textTertiary], juce::Justification::centredLeft);
        auto column = juce::Rectangle<int> (r.getX() + 16 + indexWidth, r.getY() + 8, juce::jmax (0, r.getWidth() - 32 - indexWidth), r.getHeight() - 16);
        // From the right: a 34 px star column, then an 82 px badge when the row is current or
        // selected, and the remaining width for the name and description.
        const auto star = column.removeFromRight (juce::jmin (34, column.getWidth()));
        paintStar (g, star.toFloat(), palette[favourite ? token::accentPrimary : token::textDisabled], favourite);

        if (current || selected)
        {
            const auto badge = column.removeFromRight (juce::jmin (82, column.getWidth()));
            const juce::Rectangle<int> chip (badge.getX() + 4, r.getY() + 8, juce::jmax (0, badge.getWidth() - 8), r.getHeight() - 16);
            // Drawn inside its bounds (no shadow): CURRENT filled with the accent, CANDIDATE outlined.
            const auto chipArea = chip.toFloat().reduced (0.5f);
            g.setColour (current ? palette[token::accentPrimary].withAlpha (0.24f) : palette[token::bgSurface2]);
            g.fillRoundedRectangle (chipArea, 2.0f);
            g.setColour (current ? palette[token::accentPrimary] : palette[token::borderHair]);
            g.drawRoundedRectangle (chipArea, 2.0f, 1.0f);
            // Current wins over selected, so the loaded preset's row reads CURRENT even while it
            // is selected.
            drawStyledText (g, 5, current ? "CURRENT" : "CANDIDATE", chip.reduced (4),
                            palette[current ? token::accentPrimaryText : token::textSecondary], juce::Justification::centred);
        }
        drawStyledText (g, 4, e.displayName, { column.getX(), r.getY() + 8, column.getWidth(), 26 },
                        palette[e.available ? token::textPrimary : token::textDisabled], juce::Justification::centredLeft);
        // A factory entry without a description shows its key instead; a user entry shows its
        // description even when that is empty.
        drawStyledText (g, 5, e.description.isNotEmpty() || item.kind == PresetKind::user ? e.description : e.xml,
                        { column.getX(), r.getY() + 34, column.getWidth(), juce::jmax (0, r.getBottom() - 8 - (r.getY() + 34)) },
                        palette[e.available ? token::textSecondary : token::textDisabled], juce::Justification::centredLeft);
    }
};

class SearchEditor : public juce::TextEditor
{
public:
    SearchEditor() { setComponentID ("browserSearch"); }

    // Set by the owner: the magnifier follows focus, and navigation keys go to the browser view.
    std::function<void (bool)> onFocusChange;
    std::function<bool (const juce::KeyPress&)> onNavigationKey;
    bool focused = false;

    bool keyPressed (const juce::KeyPress& key) override
    {
        // The list's keys work while typing: Up and Down move the selection, Escape leaves.
        const int code = key.getKeyCode();
        // Only these three keys are offered to the view. If the view returns false (Escape with no
        // close handler), the editor handles the key itself.
        if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::escapeKey)
            && onNavigationKey && onNavigationKey (key))
            return true;
        return juce::TextEditor::keyPressed (key);
    }
    // JUCE places the text shown when empty by the indent alone; the magnifier's side is border
    // here (a long search scrolls clear of it), so the field places it where typing starts.
    void setPlaceholder (const juce::String& text, juce::Colour colour)
    {
        placeholder = text;
        placeholderColour = colour;
        repaint();
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        // Shown only while the field is empty and unfocused, so it disappears as soon as the user
        // clicks in.
        if (placeholder.isNotEmpty() && ! hasKeyboardFocus (false) && getTotalNumChars() == 0)
        {
            g.setColour (placeholderColour);
            g.setFont (getFont());
            // Starts where typed text starts: with a 37 px left border and a 4 px indent, that is
            // 40 px after the 1 px adjustment.
            const int left = getBorder().getLeft() + getLeftIndent() - 1;
            g.drawText (placeholder, juce::Rectangle<int> (left, getTopIndent(), getWidth() - getBorder().getRight() - left, getHeight() - getTopIndent()),
                        getJustificationType(), true);
        }
        juce::TextEditor::paintOverChildren (g);
        // The focus ring is drawn over everything else, tracking the focused flag that focusGained
        // and focusLost keep.
        if (! focused)
            return;
        g.setColour (vt::currentTheme().colour (vt::colour::accentDisplay).withMultipliedAlpha (0.82f));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 2.0f, 1.5f);
    }
    void focusGained (FocusChangeType cause) override
    {
        juce::TextEditor::focusGained (cause);
        setFocused (true);
    }
    void focusLost (FocusChangeType cause) override
    {
        juce::TextEditor::focusLost (cause);
        setFocused (false);
    }

private:
    juce::String placeholder;
    juce::Colour placeholderColour;

    void setFocused (bool f)
    {
        focused = f;
        repaint();
        if (onFocusChange)
            onFocusChange (f);
    }
};

class SearchIcon : public juce::Component
{
public:
    // Passes clicks through, so clicking the magnifier reaches the search field underneath.
    SearchIcon() { setInterceptsMouseClicks (false, false); }
    bool focused = false;
    void paint (juce::Graphics& g) override
    {
        icons::drawIcon (g, icons::search, getLocalBounds().toFloat(), palette[focused ? token::accentPrimary : token::textTertiary], 4.0f);
    }
};

// The results count ("LEADS · 3 MATCHES · 16 IN SCOPE") at the right end of the search field,
// where the eye is while typing.
class ResultsCount : public juce::Component
{
public:
    ResultsCount() { setInterceptsMouseClicks (false, false); }
    juce::String text;
    int preferredWidth() const
    {
        const auto font = fontForTextStyle (2);
        // Measured in the text style's case, because upper-case text is wider. The 16 px extra
        // covers the 12 px trimmed from the right when painting.
        return (int) std::ceil (font.getStringWidthFloat (textStyleSpec (2).upperCase ? text.toUpperCase() : text)) + 16;
    }
    void paint (juce::Graphics& g) override
    {
        drawStyledText (g, 2, text, getLocalBounds().withTrimmedRight (12), palette[token::textTertiary], juce::Justification::centredRight);
    }
};
} // namespace

//==============================================================================
class BrowseView::Impl : public juce::Component
{
public:
    Impl (BrowseView& v, PresetHost& h, const presets::Catalogue& c) : view (v), host (h), catalogue (c), panel (h)
    {
        // The store must be open before readFavourites, and favourites must be read before
        // rebuildCategories counts them.
        store = openSettingsFile ("Selvane", "settings");
        readFavourites();

        for (juce::Component* child : { (juce::Component*) &rail, (juce::Component*) &searchIcon, (juce::Component*) &resultsCount,
                                        (juce::Component*) &list, (juce::Component*) &panel })
            addAndMakeVisible (child);
        panel.setComponentID ("browserDetail");
        // A click on a row, the rail or the detail panel leaves the keyboard with the browser, so
        // Return loads the selection; JUCE would otherwise hand the focus to the first button in
        // the traversal order, CLOSE.
        for (juce::Component* c : { (juce::Component*) this, (juce::Component*) &rail, (juce::Component*) &list, (juce::Component*) &panel })
            c->setMouseClickGrabsKeyboardFocus (false);
        // Added with nested-child events, so ClickFocus sees clicks on every child after that
        // child has handled them.
        addMouseListener (&clickFocus, true);

        list.onRowSelected = [this] (int row) {
            // Kept in step with the list's row before selectResult reads it to fill the detail
            // panel.
            selectedIndex = row;
            selectResult();
        };
        list.onRowActivated = [this] (int row) { requestLoad (row); };
        list.favouriteQuery = [this] (juce::StringRef key) { return isFavourite (juce::String (key)); };
        list.isCurrent = [this] (const Indexed& item) { return isCurrentEntry (item); };
        rail.onScopeSelected = [this] (int row) {
            scopeIndex = row;
            rebuildResults();
        };
        panel.onClose = [this] {
            if (view.onClose)
                view.onClose();
        };
        panel.onLoad = [this] {
            if (selectedIndex >= 0)
                requestLoad (selectedIndex);
        };
        panel.onFavourite = [this] { toggleFavourite(); };
        panel.onTagClicked = [this] (juce::String tag) {
            // The tag is pushed into the field without a change message. Otherwise onTextChange
            // would run and clear the tag filter just set.
            tagFilter = text::toUpper (tag.trim());
            searchText = text::foldCase (tag);
            if (search != nullptr)
                search->setText (searchText, false);
            rebuildResults();
        };

        // The presets are read when the browser is first shown (refresh), not here: an editor
        // opens without reading a user library of thousands of files.
        rebuildCategories();
        // Until the first refresh, factory and user are empty, so the rail shows catalogue counts
        // but the results are empty.
        rebuildResults();
    }

    ~Impl() override
    {
        removeMouseListener (&clickFocus);
        // The audition ends before anything it reads goes away.
        panel.getPreview().stop();
    }

    void paint (juce::Graphics& g) override { vimbrel::theme::fillAllOpaque (g, palette[token::bgGround]); }

    void resized() override
    {
        const int h = getHeight();
        // A fixed layout: rail 0..312, list 324..864 and panel 876..1284, with 12 px between
        // columns.
        rail.setBounds (0, 0, 312, h);
        list.setBounds (324, 0, 540, h);
        panel.setBounds (876, 0, 408, h);
        // The field sits inside the list's heading band: x 348 is the list's left plus its 24 px
        // margin, and 492 is the list width minus both margins.
        const juce::Rectangle<int> field (348, 24, 492, 44);
        if (search != nullptr)
        {
            search->setBounds (field);
            search->toFront (false);
        }
        // A 22 px magnifier, 8 px inside the field and centred vertically (y 35).
        searchIcon.setBounds (field.getX() + 8, field.getY() + (field.getHeight() - 22) / 2, 22, 22);
        searchIcon.toFront (false);
        placeResultsCount();
    }

    // The count takes the field's right end (at most half of it); typed text stops short of it.
    void placeResultsCount()
    {
        const juce::Rectangle<int> field (348, 24, 492, 44);
        resultsCount.text = list.headerText;
        // At most half the field (246 px), so the typed text always keeps the left half.
        const int width = juce::jmin (field.getWidth() / 2, resultsCount.preferredWidth());
        resultsCount.setBounds (field.withTrimmedLeft (field.getWidth() - width).reduced (0, 2));
        resultsCount.toFront (false);
        resultsCount.repaint();
        // The magnifier's side is border, not indent: a long search scrolls clear of it.
        if (search != nullptr)
            search->setBorder ({ 1, 37, 1, width });
    }

    // A text editor listens to the whole desktop's mouse as long as it exists, and while anything
    // does, JUCE asks the X server where the mouse is ten times a second: the search field exists
    // only while the browser is in use (from a refresh until the browser is hidden). Its text
    // lives on here.
    void makeSearch()
    {
        // Repeated refreshes keep the existing field and its caret.
        if (search != nullptr)
            return;
        search = std::make_unique<SearchEditor>();
        vimbrel::widgets::styleTextEditor (*search, vimbrel::widgets::text_field::search);
        search->setPlaceholder ("search presets", palette[token::textTertiary]);
        search->setIndents (4, 8); // text from 41 px in: 37 of border and 4 of indent
        search->setTooltip ("Search presets. Return loads the selected result.");
        // Restores the text kept from before the field was dropped, without firing onTextChange.
        search->setText (searchText, false);
        search->onTextChange = [this] {
            searchText = search->getText();
            // Typing clears a filter set by clicking a tag, so only the typed query applies.
            tagFilter.clear();
            rebuildResults();
        };
        search->onReturnKey = [this] {
            if (selectedIndex >= 0)
                requestLoad (selectedIndex);
        };
        search->onFocusChange = [this] (bool focused) {
            searchIcon.focused = focused;
            searchIcon.repaint();
        };
        // Reuses the view's key handling, so Up, Down and Escape behave the same in the field as
        // elsewhere in the browser.
        search->onNavigationKey = [this] (const juce::KeyPress& key) { return view.keyPressed (key); };
        addAndMakeVisible (*search);
        resized();
    }

    void dropSearch()
    {
        // searchText survives the field, so makeSearch can restore it.
        search.reset();
        // The magnifier would otherwise stay accented, because the destroyed field sends no
        // focus-lost callback here.
        searchIcon.focused = false;
    }

    //==========================================================================
    void indexFactoryEntries()
    {
        // Runs once, guarded by factoryIndexed. Items point into the catalogue's entry storage, so
        // the catalogue must outlive this view.
        for (const auto& category : catalogue.categories())
        {
            for (const auto& entry : category.entries)
            {
                Indexed item;
                item.entry = &entry;
                item.kind = PresetKind::factory;
                item.category = category.name;
                // Unavailable entries are not read; their digest is built from the entry alone.
                const auto xml = entry.available ? host.readPreset (entry.xml, PresetKind::factory) : nullptr;
                item.digest = buildPresetDigest (&entry, xml.get());
                item.haystack = haystackOf (entry, item.digest);
                factory.push_back (std::move (item));
            }
        }
    }

    // A file's entry, digest and search text, read once per change of the file.
    static CachedUser readUserPreset (const juce::File& file, const RegularFileInfo& info)
    {
        CachedUser fresh;
        fresh.size = info.size;
        fresh.modified = info.modifiedNanoseconds;
        // A path that is no longer a regular file gives no XML, and the entry and digest are built
        // from the file alone.
        const auto xml = info.regular ? readUserPresetFile (file) : nullptr;
        fresh.entry = userPresetEntryFromXml (file, xml.get());
        fresh.digest = buildPresetDigest (&fresh.entry, xml.get());
        // A file that names no date was last saved when the file was.
        if (fresh.digest.date.isEmpty() && info.modifiedNanoseconds > 0)
            fresh.digest.date = juce::Time ((juce::int64) (info.modifiedNanoseconds / 1000000)).formatted ("%Y-%m-%d");
        fresh.haystack = haystackOf (fresh.entry, fresh.digest);
        fresh.sortName = text::foldCase (fresh.entry.displayName);
        return fresh;
    }

    static std::vector<CachedUser> readUserPresets (const std::vector<std::pair<juce::File, RegularFileInfo>>& files)
    {
        // One thread: JUCE's XML reader takes a process-wide lock for every attribute name, and
        // readers on several threads were four times slower than one.
        std::vector<CachedUser> read;
        read.reserve (files.size());
        for (const auto& [file, info] : files)
            read.push_back (readUserPreset (file, info));
        return read;
    }

    void scanUserPresets()
    {
        // The results, the panel and the audition hold no pointer into the old entries past
        // this point: the results are rebuilt right after, the others keep copies.
        list.setItems ({});
        user.clear();
        userEntries.clear();

        // Only this map survives the scan, so files that are no longer listed leave the cache.
        std::unordered_map<juce::String, CachedUser> nextCache;
        std::vector<std::pair<juce::File, RegularFileInfo>> changed;
        for (const auto& file : listUserPresetFiles (userPresetFolder()))
        {
            const auto path = file.getFullPathName();
            const auto info = statRegularFile (file);
            auto it = userCache.find (path);
            // Reused only if the file is still regular and both size and nanosecond time match;
            // anything else is read again.
            if (it != userCache.end() && info.regular && it->second.size == info.size && it->second.modified == info.modifiedNanoseconds)
                nextCache.emplace (path, std::move (it->second));
            else
                changed.emplace_back (file, info);
        }
        for (auto& cached : readUserPresets (changed))
        {
            // Freshly read entries are filed in the new cache under their entry key.
            auto path = cached.entry.xml;
            nextCache.emplace (std::move (path), std::move (cached));
        }
        userCache = std::move (nextCache);

        std::vector<const CachedUser*> sorted;
        sorted.reserve (userCache.size());
        for (const auto& [path, cached] : userCache)
            sorted.push_back (&cached);
        // Display-name order as userEntryComesBefore gives it, on names folded once per file.
        std::sort (sorted.begin(), sorted.end(), [] (const CachedUser* a, const CachedUser* b) {
            const int order = compareNaturalFolded (a->sortName, b->sortName);
            // Names that compare equal are ordered by key, so the order is the same on every scan.
            return order != 0 ? order < 0 : a->entry.xml < b->entry.xml;
        });

        // userEntries is filled completely before any address is taken, so the pointers stored in
        // user below are not invalidated by reallocation.
        userEntries.reserve (sorted.size());
        for (const auto* cached : sorted)
            userEntries.push_back (cached->entry);
        user.reserve (sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            Indexed item;
            // Points at the copy in userEntries, not into the cache, so later scans can move cache
            // entries freely.
            item.entry = &userEntries[i];
            item.kind = PresetKind::user;
            item.digest = sorted[i]->digest;
            item.haystack = sorted[i]->haystack;
            item.category = "USER";
            user.push_back (std::move (item));
        }
    }

    std::vector<const Indexed*> allEntries() const
    {
        // Factory entries come first, then user entries; the ALL and FAVOURITES scopes keep this
        // order.
        std::vector<const Indexed*> all;
        all.reserve (factory.size() + user.size());
        for (const auto& item : factory)
            all.push_back (&item);
        for (const auto& item : user)
            all.push_back (&item);
        return all;
    }

    void rebuildCategories()
    {
        std::vector<ScopeRow> rows;
        int favouriteCount = 0;
        for (const auto* item : allEntries())
            favouriteCount += isFavourite (item->entry->xml) ? 1 : 0;
        // The ALL count is the catalogue size plus the user presets found by the last scan.
        rows.push_back ({ kAllScope, "ALL", catalogue.size() + (int) user.size() });
        rows.push_back ({ kFavouritesScope, "FAVOURITES", favouriteCount });
        rows.push_back ({ kUserScope, "USER", (int) user.size() });
        for (const auto& category : catalogue.categories())
            rows.push_back ({ category.id, category.name, (int) category.entries.size() });
        rail.rows = std::move (rows);
        // Clamped so a stored index cannot point past the rebuilt rows; a negative index becomes
        // ALL.
        scopeIndex = scopeIndex < 0 ? 0 : juce::jmin (scopeIndex, (int) rail.rows.size() - 1);
        rail.selectedRow = scopeIndex;
        rail.repaint();
    }

    std::vector<const Indexed*> entriesInScope() const
    {
        if (scopeIndex < 0 || scopeIndex >= (int) rail.rows.size())
            return {};
        const auto& id = rail.rows[(size_t) scopeIndex].id;
        if (id == kAllScope)
            return allEntries();
        std::vector<const Indexed*> items;
        if (id == kUserScope)
        {
            for (const auto& item : user)
                items.push_back (&item);
        }
        else if (id == kFavouritesScope)
        {
            for (const auto* item : allEntries())
                if (isFavourite (item->entry->xml))
                    items.push_back (item);
        }
        else
        {
            for (const auto& category : catalogue.categories())
            {
                if (category.id != id)
                    continue;
                for (const auto& item : factory)
                    if (item.entry >= category.entries.data() && item.entry < category.entries.data() + category.entries.size())
                        items.push_back (&item);
                break;
            }
        }
        return items;
    }

    void rebuildResults()
    {
        const auto query = text::foldCase (searchText.trim());
        const auto scope = entriesInScope();
        std::vector<const Indexed*> kept;
        for (const auto* item : scope)
        {
            // A tag filter requires a case-insensitive exact tag match; the query is then a
            // substring test on the folded haystack. Both must pass.
            if (tagFilter.isNotEmpty()
                && std::none_of (item->digest.tags.begin(), item->digest.tags.end(),
                                 [this] (const juce::String& tag) { return text::equalsIgnoringCase (tag, tagFilter); }))
                continue;
            if (query.isEmpty() || item->haystack.contains (query))
                kept.push_back (item);
        }
        // Remembered for the header's "IN SCOPE" figure before the filtering result is moved into
        // the list.
        inScope = (int) scope.size();
        list.setItems (std::move (kept));
        // Every rebuild selects the first result and scrolls to the top; with no results the
        // selection is -1.
        selectedIndex = list.items.empty() ? -1 : 0;
        list.selectedRow = selectedIndex;
        list.scrollOffset = 0;
        // Set before placeResultsCount, which copies this text into the count.
        list.headerText = updateResultsHeader();
        placeResultsCount();
        list.repaint();
        selectResult();
    }

    juce::String updateResultsHeader() const
    {
        const auto label = scopeIndex >= 0 && scopeIndex < (int) rail.rows.size() ? rail.rows[(size_t) scopeIndex].label : juce::String ("RESULTS");
        const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
        if (searchText.trim().isNotEmpty() || tagFilter.isNotEmpty())
            return label + dot + juce::String ((int) list.items.size()) + " MATCHES" + dot + juce::String (inScope) + " IN SCOPE";
        return label + dot + juce::String ((int) list.items.size());
    }

    const Indexed* resultAt (int row) const
    {
        return row >= 0 && row < (int) list.items.size() ? list.items[(size_t) row] : nullptr;
    }

    void selectResult()
    {
        const auto* item = resultAt (selectedIndex);
        if (item == nullptr)
        {
            // No result clears the panel to its empty state.
            panel.setEntry (nullptr, PresetKind::factory, {}, {}, false, false);
            return;
        }
        panel.setEntry (item->entry, item->kind, item->digest, item->category, isFavourite (item->entry->xml), isCurrentEntry (*item));
    }

    // The processor's preset by kind and key; a key alone could be either.
    bool isCurrentEntry (const Indexed& item) const
    {
        // The source reads as "factory:" or "user:" followed by the key. A user item with key "a"
        // matches "user:a" but not "factory:a".
        const auto source = host.presetSource();
        const auto prefix = item.kind == PresetKind::factory ? "factory:" : "user:";
        return source.startsWith (prefix) && source.fromFirstOccurrenceOf (prefix, false, false) == item.entry->xml;
    }

    bool isLoadable (const Indexed* item) const
    {
        // Unavailable entries and the preset already loaded are not loaded again, so Return or a
        // double click on them does nothing.
        return item != nullptr && item->entry->available && ! isCurrentEntry (*item);
    }

    void requestLoad (int row)
    {
        const auto* item = resultAt (row);
        if (! isLoadable (item))
            return;
        // The action names the entry, not the row: a save in the confirmation rescans the list,
        // and the row may hold another preset by the time the action runs.
        const auto key = item->entry->xml;
        const auto kind = item->kind;
        // The confirmation may run the action later, after this view is gone; the safe pointer
        // then makes it do nothing.
        juce::Component::SafePointer<Impl> self (this);
        auto action = [self, key, kind] {
            if (self != nullptr)
                self->loadByKey (key, kind);
        };
        // When set, confirmBeforeLoad decides whether and when the action runs.
        if (view.confirmBeforeLoad)
            view.confirmBeforeLoad (action);
        else
            action();
    }

    const Indexed* findEntry (const juce::String& key, PresetKind kind) const
    {
        for (const auto* item : allEntries())
            if (item->kind == kind && item->entry->xml == key)
                return item;
        return nullptr;
    }

    void loadByKey (const juce::String& key, PresetKind kind)
    {
        // Found again by key and kind, because the vectors may have been rebuilt since the
        // request.
        const auto* item = findEntry (key, kind);
        if (! isLoadable (item))
            return;

        // The sound from before any audition comes back before the preset replaces it.
        panel.getPreview().stop();
        panel.syncPreviewButton();

        const auto name = item->entry->displayName;
        const bool locked = host.isPatternLocked();
        bool applied = false;
        if (kind == PresetKind::factory)
        {
            // Factory presets are loaded by key; user presets are read as XML and applied. Both
            // pass the pattern lock through.
            applied = host.loadFactoryPreset (key, locked);
        }
        else if (const auto xml = host.readPreset (key, kind))
        {
            applied = host.applyPresetXml (*xml, locked);
        }
        if (! applied)
        {
            showNotice (noticeTarget(), "Could not load " + name, NoticeTone::error);
            return;
        }

        const LoadedPreset loaded { key, kind, name };
        // onPresetLoaded may delete this view, so the safe pointer is checked before any member is
        // touched.
        juce::Component::SafePointer<Impl> self (this);
        if (view.onPresetLoaded)
            view.onPresetLoaded (loaded);
        if (self == nullptr)
            return;
        // The row and the panel show the new current preset once the editor has recorded it.
        list.repaint();
        selectResult();
        if (view.onClose)
            view.onClose();
    }

    juce::Component& noticeTarget()
    {
        // Notices go to the enclosing plugin editor when there is one, and to the browser
        // otherwise.
        if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
            return *editor;
        return view;
    }

    //==========================================================================
    void readFavourites()
    {
        favourites.clear();
        const auto& values = store->getAllProperties();
        for (int i = 0; i < values.size(); ++i)
        {
            const auto& name = values.getAllKeys()[i];
            // Only keys with the prefix and a true flag count, so a "0" written by toggleFavourite
            // unmarks the key without deleting it.
            if (name.startsWith (kFavouritePrefix) && store->getFlag (name, false))
                favourites.insert (name.substring (kFavouritePrefix.length()));
        }
    }

    bool isFavourite (const juce::String& key) const { return favourites.count (key) > 0; }

    void toggleFavourite()
    {
        const auto* item = resultAt (selectedIndex);
        if (item == nullptr)
            return;
        const auto key = item->entry->xml;
        const bool now = ! isFavourite (key);
        if (now)
            favourites.insert (key);
        else
            favourites.erase (key);
        // The flag is written as "0" rather than removed; readFavourites treats both as not
        // favourite.
        store->setValue (kFavouritePrefix + key, now ? "1" : "0");
        panel.setFavourite (now);
        // Recounts the FAVOURITES row. If that scope is showing, the results are rebuilt because
        // the entry may have left it, which resets the selection to the first row.
        rebuildCategories();
        if (rail.rows[(size_t) scopeIndex].id == kFavouritesScope)
            rebuildResults();
        list.repaint();
    }

    void refresh()
    {
        makeSearch();
        // The scope is remembered by id and found again after the rows are rebuilt, so the same
        // scope stays selected after a refresh.
        const auto remembered = scopeIndex >= 0 && scopeIndex < (int) rail.rows.size() ? rail.rows[(size_t) scopeIndex].id : kAllScope;
        // Re-read from the store on every refresh.
        readFavourites();
        if (! factoryIndexed)
        {
            indexFactoryEntries();
            factoryIndexed = true;
        }
        scanUserPresets();
        rebuildCategories();
        for (int i = 0; i < (int) rail.rows.size(); ++i)
        {
            if (rail.rows[(size_t) i].id == remembered)
            {
                scopeIndex = i;
                rail.selectedRow = i;
                break;
            }
        }
        rebuildResults();
    }

    void moveSelection (int delta)
    {
        if (list.items.empty())
            return;
        // Clamped at both ends, so Up on the first row and Down on the last row stay put.
        list.selectRow (juce::jlimit (0, (int) list.items.size() - 1, selectedIndex + delta));
    }

    // Runs after the clicked component's own handling: a click anywhere but in the search field
    // gives the keyboard to the view, whose keys load, move and close.
    struct ClickFocus : juce::MouseListener
    {
        explicit ClickFocus (Impl& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent& e) override
        {
            // Clicks in the search field keep the keyboard there so typing continues.
            if (owner.search != nullptr && (e.eventComponent == owner.search.get() || owner.search->isParentOf (e.eventComponent)))
                return;
            // Focus is only taken while the view is showing, since a hidden component cannot take
            // it.
            if (owner.view.isShowing())
                owner.view.grabKeyboardFocus();
        }
        Impl& owner;
    };

    BrowseView& view;
    PresetHost& host;
    const presets::Catalogue& catalogue;
    CategoryRail rail;
    std::unique_ptr<SearchEditor> search;
    SearchIcon searchIcon;
    ResultsCount resultsCount;
    ResultsList list;
    DetailPanel panel;
    std::shared_ptr<SettingsStore> store;
    std::unordered_set<juce::String> favourites; // keys whose "fav_" flag is on, beside the store
    juce::String searchText, tagFilter;
    // scopeIndex 0 is the ALL row; selectedIndex -1 means no selection; inScope is the size of the
    // scope before filtering.
    int scopeIndex = 0, selectedIndex = -1, inScope = 0;
    bool factoryIndexed = false;
    // The list and panel hold pointers into these vectors, so they are rebuilt only in the
    // indexing and scan methods, which clear the list first.
    std::vector<Indexed> factory, user;
    std::vector<Entry> userEntries;
    std::unordered_map<juce::String, CachedUser> userCache;
    ClickFocus clickFocus { *this };
};

//==============================================================================
BrowseView::BrowseView (SelvaneAudioProcessor& processor, const presets::Catalogue& catalogue)
    : ownHost (std::make_unique<ProcessorPresetHost> (processor))
{
    // This constructor owns a host built on the processor; the other borrows a host that must
    // outlive the view. The view wants keyboard focus so keyPressed receives keys.
    impl = std::make_unique<Impl> (*this, *ownHost, catalogue);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*impl);
}

BrowseView::BrowseView (PresetHost& host, const presets::Catalogue& catalogue)
{
    impl = std::make_unique<Impl> (*this, host, catalogue);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*impl);
}

BrowseView::~BrowseView() = default;

void BrowseView::refresh() { impl->refresh(); }

void BrowseView::visibilityChanged()
{
    // Hiding drops the search field; the next refresh recreates it with the same text.
    if (! isVisible())
        impl->dropSearch();
}

void BrowseView::stopAudition()
{
    impl->panel.getPreview().stop();
    impl->panel.syncPreviewButton();
}

bool BrowseView::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        // Returning false lets the search field handle Escape itself when nobody closes the
        // browser.
        if (! onClose)
            return false;
        onClose();
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        impl->moveSelection (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        if (impl->selectedIndex >= 0)
            impl->requestLoad (impl->selectedIndex);
        // Return is consumed even when nothing is selected or the load is refused.
        return true;
    }
    // A player who opens the browser and types is searching: the first letter typed while the
    // browser holds the keys goes into the search field, which keeps the focus for the rest (the
    // letters were lost).
    const auto mods = key.getModifiers();
    // Only printable characters above space, other than DEL, and without Ctrl, Alt or Command,
    // start a search. Shortcuts and Space fall through, and nothing happens while the field is
    // absent or hidden.
    if (const auto c = key.getTextCharacter(); c > ' ' && c != 0x7f && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown()
                                               && impl->search != nullptr && impl->search->isShowing())
    {
        impl->search->grabKeyboardFocus();
        impl->search->moveCaretToEnd();
        // The character that triggered the switch is inserted at the end, so it is not lost.
        impl->search->insertTextAtCaret (juce::String::charToString (c));
        return true;
    }
    return false;
}

void BrowseView::paint (juce::Graphics& g) { vimbrel::theme::fillAllOpaque (g, palette[token::bgGround]); }
void BrowseView::resized() { impl->setBounds (getLocalBounds()); }

std::vector<juce::String> BrowseView::getResultKeys() const
{
    std::vector<juce::String> keys;
    // Returns the keys in display order, after scope, tag and query filtering.
    for (const auto* item : impl->list.items)
        keys.push_back (item->entry->xml);
    return keys;
}

juce::String BrowseView::getResultsHeader() const { return impl->list.headerText; }
int BrowseView::getSelectedRow() const { return impl->selectedIndex; }
std::vector<ScopeRow> BrowseView::getScopes() const { return impl->rail.rows; }
juce::String BrowseView::getTagFilter() const { return impl->tagFilter; }
PresetPreviewController& BrowseView::getPreviewController() { return impl->panel.getPreview(); }
} // namespace selvane::ui::views
