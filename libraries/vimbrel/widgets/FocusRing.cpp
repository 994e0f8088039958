#include "vimbrel/widgets/FocusRing.h"

#include "vimbrel/theme/Theme.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>

namespace vimbrel::widgets
{
void drawFocusRing (juce::Graphics& g, const juce::Rectangle<float>& bounds, FocusRingShape shape, float cornerRadius)
{
    const juce::Rectangle<float> ring (bounds.getX() + 1.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f),
                                       juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    if (ring.getWidth() <= 0.0f || ring.getHeight() <= 0.0f)
        return;

    constexpr float thickness = 2.0f;
    g.setColour (theme::currentTheme().colour (theme::colour::borderFocus));
    switch (shape)
    {
        case focus_ring::rounded: g.drawRoundedRectangle (ring, cornerRadius, thickness); break;
        case focus_ring::rectangle: g.drawRoundedRectangle (ring, 0.0f, thickness); break; // centred like the others
        case focus_ring::pill: g.drawRoundedRectangle (ring, ring.getHeight() * 0.5f, thickness); break;
        default: break;
    }
}

void drawFocusRingIfFocused (juce::Graphics& g, const juce::Rectangle<float>& bounds, const juce::Component& component,
                             FocusRingShape shape, float cornerRadius)
{
    if (component.hasKeyboardFocus (false))
        drawFocusRing (g, bounds, shape, cornerRadius);
}
} // namespace vimbrel::widgets

namespace vimbrel::widgets
{
namespace focus_order
{
namespace
{
const juce::Identifier holderId ("vimbrel.focusHolder");
const juce::Identifier readingGroupId ("vimbrel.readingGroup");

void setFlag (juce::Component& c, const juce::Identifier& id, bool on)
{
    if (on)
        c.getProperties().set (id, true);
    else
        c.getProperties().remove (id);
}
} // namespace

void setHolder (juce::Component& c, bool on) { setFlag (c, holderId, on); }
bool isHolder (const juce::Component& c) { return c.getProperties()[holderId]; }
void setReadingGroup (juce::Component& c, bool on) { setFlag (c, readingGroupId, on); }
bool isReadingGroup (const juce::Component& c) { return c.getProperties()[readingGroupId]; }
} // namespace focus_order

namespace
{
bool isTabStop (const juce::Component& c, const juce::Component& container)
{
    return c.getWantsKeyboardFocus() && ! focus_order::isHolder (c) && container.isParentOf (&c);
}

// JUCE's order of siblings: explicit order first, always-on-top ones first, then by position.
std::vector<juce::Component*> orderedChildren (juce::Component& parent)
{
    std::vector<juce::Component*> children;
    for (auto* c : parent.getChildren())
        if (c->isVisible() && c->isEnabled())
            children.push_back (c);
    const auto key = [] (const juce::Component* c) {
        const auto order = c->getExplicitFocusOrder();
        return std::make_tuple (order > 0 ? order : std::numeric_limits<int>::max(), c->isAlwaysOnTop() ? 0 : 1, c->getY(), c->getX());
    };
    std::stable_sort (children.begin(), children.end(), [&] (auto* a, auto* b) { return key (a) < key (b); });
    return children;
}

void collect (juce::Component& parent, std::vector<juce::Component*>& out);

// What a reading group lays out, in the group's coordinates: its controls, the groups nested in
// it, and each plain component that holds two or more like cells (a cluster the layout drew
// together, such as a grid of cells: it keeps them together, its area theirs).
struct Unit
{
    juce::Component* component = nullptr;
    juce::Rectangle<int> area;
    std::vector<Unit> inside; // a cluster's units, in its own reading order
};

std::vector<Unit> unitsOf (juce::Component& parent, juce::Component& group)
{
    std::vector<Unit> units;
    for (auto* c : orderedChildren (parent))
    {
        if (c->getWantsKeyboardFocus() || focus_order::isReadingGroup (*c) || c->isKeyboardFocusContainer())
        {
            units.push_back ({ c, group.getLocalArea (c, c->getLocalBounds()), {} });
            continue;
        }
        auto held = unitsOf (*c, group);
        // Only like cells make a cluster: a panel that lays out controls of several kinds (a graph
        // with its source handle above and its knobs below) is read by where each of them sits.
        const bool alike = std::all_of (held.begin(), held.end(), [&held] (const Unit& u) { return u.area.getHeight() == held.front().area.getHeight(); });
        if (held.size() == 1 || ! alike)
            for (auto& u : held)
                units.push_back (std::move (u));
        else if (held.size() > 1)
        {
            Unit cluster { c, held.front().area, {} };
            for (const auto& u : held)
                cluster.area = cluster.area.getUnion (u.area);
            cluster.inside = std::move (held);
            units.push_back (std::move (cluster));
        }
    }
    return units;
}

// Units in rows: a row starts at the highest unit left and takes every unit whose middle lies
// within that one's height, or whose height holds its middle, unless it sits under one the row
// has already; each row reads from the left. A unit is followed by what it holds: a cluster's
// units, a nested group's or a control's own.
void emitInReadingOrder (std::vector<Unit> units, std::vector<juce::Component*>& out)
{
    std::stable_sort (units.begin(), units.end(), [] (const Unit& a, const Unit& b) {
        return std::make_tuple (a.area.getY(), a.area.getX()) < std::make_tuple (b.area.getY(), b.area.getX());
    });
    std::vector<bool> taken (units.size(), false);
    for (size_t i = 0; i < units.size(); ++i)
    {
        if (taken[i])
            continue;
        const auto anchor = units[i].area;
        std::vector<Unit*> row;
        for (size_t j = i; j < units.size(); ++j)
        {
            const auto area = units[j].area;
            const bool within = (area.getCentreY() >= anchor.getY() && area.getCentreY() < anchor.getBottom())
                                || (anchor.getCentreY() >= area.getY() && anchor.getCentreY() < area.getBottom());
            // Nothing stacks in a row: a unit under one already in it starts a later row.
            const bool stacked = std::any_of (row.begin(), row.end(), [&area] (const Unit* u) {
                return u->area.getX() < area.getRight() && area.getX() < u->area.getRight();
            });
            if (! taken[j] && (j == i || (within && ! stacked)))
            {
                row.push_back (&units[j]);
                taken[j] = true;
            }
        }
        std::stable_sort (row.begin(), row.end(), [] (const Unit* a, const Unit* b) { return a->area.getX() < b->area.getX(); });
        for (auto* u : row)
        {
            out.push_back (u->component);
            if (! u->inside.empty())
                emitInReadingOrder (std::move (u->inside), out);
            else if (focus_order::isReadingGroup (*u->component) && ! u->component->isKeyboardFocusContainer())
                emitInReadingOrder (unitsOf (*u->component, *u->component), out);
            else if (! u->component->isKeyboardFocusContainer())
                collect (*u->component, out);
        }
    }
}

void collectReadingOrder (juce::Component& group, std::vector<juce::Component*>& out)
{
    emitInReadingOrder (unitsOf (group, group), out);
}

void collect (juce::Component& parent, std::vector<juce::Component*>& out)
{
    for (auto* c : orderedChildren (parent))
    {
        out.push_back (c);
        if (c->isKeyboardFocusContainer())
            continue;
        if (focus_order::isReadingGroup (*c))
            collectReadingOrder (*c, out);
        else
            collect (*c, out);
    }
}

std::vector<juce::Component*> everything (juce::Component& container)
{
    std::vector<juce::Component*> all;
    collect (container, all);
    return all;
}

juce::Component* containerOf (juce::Component& c)
{
    return c.isKeyboardFocusContainer() ? &c : c.findKeyboardFocusContainer();
}
} // namespace

std::vector<juce::Component*> ReadingOrderTraverser::getAllComponents (juce::Component* parent)
{
    if (parent == nullptr)
        return {};
    auto all = everything (*parent);
    all.erase (std::remove_if (all.begin(), all.end(), [parent] (auto* c) { return ! isTabStop (*c, *parent); }), all.end());
    return all;
}

juce::Component* ReadingOrderTraverser::getDefaultComponent (juce::Component* parent)
{
    const auto all = getAllComponents (parent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current) { return step (current, true); }
juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current) { return step (current, false); }

juce::Component* ReadingOrderTraverser::step (juce::Component* current, bool forwards)
{
    if (current == nullptr)
        return nullptr;
    auto* container = containerOf (*current);
    if (container == nullptr)
        return nullptr;
    const auto all = everything (*container);
    const auto stops = getAllComponents (container);
    if (stops.empty())
        return nullptr;
    if (current == container)
        return forwards ? stops.front() : stops.back();
    // A focused holder (or anything no longer listed) goes on from where it sits.
    const auto at = std::find (all.begin(), all.end(), current);
    if (at == all.end())
        return forwards ? stops.front() : stops.back();
    if (forwards)
    {
        for (auto it = std::next (at); it != all.end(); ++it)
            if (isTabStop (**it, *container))
                return *it;
        return stops.front();
    }
    for (auto it = std::make_reverse_iterator (at); it != all.rend(); ++it)
        if (isTabStop (**it, *container))
            return *it;
    return stops.back();
}
} // namespace vimbrel::widgets
