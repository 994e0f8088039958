/*
 * Holds the shared plumbing for a modulation destination. It maps a drag description to a source
 * ID, builds the right-click menu from a Hooks set and maps a chosen item ID back to a hook or
 * MenuActions call. Menus open asynchronously, and their result is dropped if the target component
 * has been deleted. Drop tracks hover and acceptance through DropTarget's drag callbacks and calls
 * the drop handler, taking into account that the handler may delete the owner. DepthSliderItem is
 * a menu row that edits a depth in −1..1, bracketing each drag with its begin and end hooks.
 */
#include "vimbrel/widgets/ModulationTarget.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace modulation
{
// An integer from 1 to 16 passes through unchanged, and one of the sixteen names gives its
// position + 1 (for example, "lfo1" gives 5 and "macro1" gives 13). Anything else, including
// integers out of range, returns 0, meaning no source.
int sourceIdOf (const juce::var& description)
{
    if (description.isInt() || description.isInt64())
    {
        const auto id = static_cast<juce::int64> (description);
        return id >= 1 && id <= 16 ? static_cast<int> (id) : 0;
    }
    if (description.isString())
    {
        static const char* names[] { "velocity",   "key",          "modwheel",  "aftertouch", "lfo1",   "dcw1Env",
                                     "dcw2Env",    "filterEnv",    "ampEnv",    "noteRandom", "smoothRandom",
                                     "beatPhase",  "macro1",       "macro2",    "macro3",     "macro4" };
        const auto text = description.toString();
        for (int i = 0; i < 16; ++i)
            if (text == names[i])
                return i + 1;
    }
    return 0;
}

// Non-finite depths become 0, and others are clamped: 1.7 becomes 1.0.
float sanitisedDepth (float depth) noexcept { return std::isfinite (depth) ? juce::jlimit (-1.0f, 1.0f, depth) : 0.0f; }

juce::String depthDragKeyName()
{
   #if JUCE_MAC
    return "Cmd";
   #else
    return "Ctrl";
   #endif
}

// The modulations the menu heads: every route when the destination lists them, else the one
// summary with its depth (a slider only where the depth can be both read and set), else none.
static std::vector<Route> modulationsShown (const Hooks& hooks)
{
    // When the destination lists its routes, that list is used as is.
    auto routes = hooks.routes ? hooks.routes() : std::vector<Route>();
    if (! routes.empty())
        return routes;
    const auto summary = hooks.summaryText();
    if (summary.isEmpty())
        return {};
    // The depth is both shown and made editable only when both the getter and the setter exist;
    // otherwise it shows as 0 with no slider.
    const bool editable = hooks.getDepth && hooks.setDepth;
    // Without a colour hook, the colour is transparent, which DepthSliderItem turns into white.
    return { Route { summary, hooks.colour ? hooks.colour() : juce::Colours::transparentBlack, editable ? hooks.getDepth() : 0.0f,
                     hooks.beginDepth, editable ? hooks.setDepth : nullptr, hooks.endDepth } };
}

juce::PopupMenu buildContextMenu (const Hooks& hooks, bool learnActive)
{
    juce::PopupMenu menu;
    // Because this starts true, separator() never puts a separator first or two in a row.
    bool lastWasSeparator = true; // also "the menu is empty"
    const auto separator = [&] {
        if (! lastWasSeparator)
            menu.addSeparator();
        lastWasSeparator = true;
    };
    const auto add = [&] (int id, const juce::String& text) {
        menu.addItem (id, text);
        lastWasSeparator = false;
    };

    // The whole modulation section appears only when there are source names and a modulateFrom
    // hook to receive the choice.
    if (! hooks.sourceNames.isEmpty() && hooks.modulateFrom)
    {
        juce::PopupMenu sources;
        // Each source's ID is its index added to modulateFromFirst; handleMenuResult subtracts it
        // back and adds 1 to get a 1-based position.
        for (int i = 0; i < hooks.sourceNames.size(); ++i)
            sources.addItem (item::modulateFromFirst + i, hooks.sourceNames[i]);

        const auto modulations = modulationsShown (hooks);
        bool anySlider = false;
        for (size_t i = 0; i < modulations.size(); ++i)
        {
            const auto& m = modulations[i];
            // A route with a setter and a heading shows the heading inside its slider row; every
            // other route gets its summary as a section header instead.
            const bool titled = m.set && m.heading.isNotEmpty();
            if (! titled)
                menu.addSectionHeader (m.summary);
            lastWasSeparator = false;
            if (m.set)
            {
                auto slider = std::make_unique<DepthSliderItem> (m.colour, sanitisedDepth (m.depth), m.begin, m.set, m.end);
                if (titled)
                    slider->setHeading (m.heading);
                // Each slider gets its own ID from its route's index.
                menu.addCustomItem (item::depthSlider + static_cast<int> (i), std::move (slider), nullptr, juce::String());
                anySlider = true;
            }
        }
        if (anySlider)
            separator();
        menu.addSubMenu ("Modulate from", sources);
        lastWasSeparator = false;
        // "Remove modulation" appears only when something is modulating this destination and a
        // remove hook exists.
        if (! modulations.empty())
        {
            if (hooks.remove)
                add (item::removeModulation, "Remove modulation");
            separator();
        }
    }

    if (hooks.midiLearn)
        add (item::midiLearn, learnActive ? "Cancel MIDI learn" : "MIDI learn");
    add (item::resetToDefault, "Reset to default");
    add (item::copyValue, "Copy value");
    add (item::pasteValue, "Paste value");
    add (item::enterValue, "Enter value...");
    if (hooks.revealInMatrix)
    {
        separator();
        add (item::revealInMatrix, "Reveal in matrix");
    }
    return menu;
}

void handleMenuResult (int result, const Hooks& hooks, const MenuActions& actions)
{
    const auto run = [] (const std::function<void()>& f) {
        if (f)
            f();
    };
    // This only accepts IDs inside the submenu's range. With three names, the three IDs from
    // modulateFromFirst onward map to positions 1..3, and modulationChanged(true) follows the
    // routing.
    if (result >= item::modulateFromFirst && result < item::modulateFromFirst + hooks.sourceNames.size())
    {
        if (hooks.modulateFrom)
        {
            hooks.modulateFrom (result - item::modulateFromFirst + 1);
            if (actions.modulationChanged)
                actions.modulationChanged (true);
        }
        return;
    }
    switch (result)
    {
        case item::midiLearn: run (hooks.midiLearn); break;
        case item::resetToDefault: run (actions.resetToDefault); break;
        case item::copyValue: run (actions.copyValue); break;
        case item::pasteValue: run (actions.pasteValue); break;
        case item::enterValue: run (actions.enterValue); break;
        case item::revealInMatrix: run (hooks.revealInMatrix); break;
        case item::removeModulation:
            if (hooks.remove)
            {
                hooks.remove();
                if (actions.modulationChanged)
                    actions.modulationChanged (false);
            }
            break;
        default: break;
    }
}

std::function<void (int)> guardedMenuResult (juce::Component& target, bool& showing, std::function<void (int)> onResult)
{
    // When the target has been deleted before the menu returns, the callback neither clears the
    // flag nor forwards the result.
    juce::Component::SafePointer<juce::Component> weak (&target);
    return [weak, &showing, onResult = std::move (onResult)] (int result) {
        if (weak == nullptr)
            return;
        showing = false;
        if (onResult)
            onResult (result);
    };
}

void showMenuAt (juce::Component& target, juce::PopupMenu menu, bool& showing, std::function<void (int)> onResult, int minimumWidth)
{
    // The flag is raised before the asynchronous show and lowered only by the guarded result
    // callback.
    showing = true;
    menu.setLookAndFeel (&target.getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMinimumWidth (minimumWidth),
                        guardedMenuResult (target, showing, std::move (onResult)));
}
void Drop::enter (const juce::var& description)
{
    hover = true;
    // With no check hook, every drag is accepted.
    accepting = ! check || check (sourceIdOf (description));
}

Drop::Result Drop::drop (const juce::var& description, juce::Component& owner)
{
    hover = false;
    const auto id = sourceIdOf (description);
    // Handles a description that maps to no source, or a missing handler, without calling
    // anything.
    if (! handler || id == 0)
        return Result::nothing;
    auto call = handler; // the handler may replace itself or remove the owner, and this with it
    // The handler may delete the owner, so its survival is checked through a weak pointer rather
    // than the reference.
    juce::Component::SafePointer<juce::Component> weak (&owner);
    const bool accepted = call (id);
    if (weak == nullptr)
        return Result::ownerGone;
    return accepted ? Result::route : Result::nothing;
}

void DropTarget::setModulationDropHandler (std::function<bool (int)> handler) { drop.handler = std::move (handler); }
void DropTarget::setModulationDropCheck (std::function<bool (int)> check) { drop.check = std::move (check); }

bool DropTarget::isInterestedInDragSource (const SourceDetails& details) { return drop.interestedIn (details.description); }

void DropTarget::itemDragEnter (const SourceDetails& details)
{
    drop.enter (details.description);
    dropOwner().repaint();
}

void DropTarget::itemDragExit (const SourceDetails&)
{
    drop.hover = false;
    dropOwner().repaint();
}

void DropTarget::itemDropped (const SourceDetails& details)
{
    auto& owner = dropOwner();
    const auto result = drop.drop (details.description, owner);
    // The owner has been deleted, so it must not be repainted.
    if (result == Drop::Result::ownerGone)
        return;
    // routeDropped runs only when the handler accepted the source.
    if (result == Drop::Result::route)
        routeDropped();
    owner.repaint();
}

} // namespace modulation

//==============================================================================
DepthSliderItem::DepthSliderItem (juce::Colour c, float d, std::function<void()> begin, std::function<void (float)> set,
                                  std::function<void()> end)
    : juce::PopupMenu::CustomComponent (false),
      colour (c.isTransparent() ? juce::Colours::white : c),
      depth (modulation::sanitisedDepth (d)),
      beginHook (std::move (begin)),
      setHook (std::move (set)),
      endHook (std::move (end))
{
    // The default row size; setHeading makes it 44 high to fit a title line.
    setSize (200, 24);
}

DepthSliderItem::~DepthSliderItem()
{
    // A drag still open when the row is destroyed (for example, when the menu closes mid-drag)
    // gets its end hook, so that begin and end stay paired.
    if (dragging)
    {
        dragging = false;
        if (auto end = endHook)
            end();
    }
}

void DepthSliderItem::mouseDown (const juce::MouseEvent& e)
{
    if (dragging) // a second press before the release: the first gesture ends first
        if (auto end = endHook)
            end();
    dragging = true;
    dragPointer.begin (e.position);
    if (auto begin = beginHook)
        begin();
    // A press moves the depth straight to the pointer, before any drag.
    setDepthFromX (e.position.x);
}

void DepthSliderItem::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        setDepthFromX (dragPointer.follow (e).x);
}

void DepthSliderItem::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        if (auto end = endHook)
            end();
    }
    repaint();
    // The row is triggered as the chosen item once released, which lets the menu close.
    triggerMenuItem();
}

void DepthSliderItem::setHeading (const juce::String& text)
{
    heading = text;
    setSize (getWidth(), heading.isEmpty() ? 24 : 44);
    repaint();
}

juce::String DepthSliderItem::getTitle() const
{
    // Puts the heading, a separator and then the depth text in one title.
    return heading.isEmpty() ? getDepthText() : heading + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + getDepthText();
}

juce::Rectangle<float> DepthSliderItem::trackRow() const
{
    auto bounds = getLocalBounds().toFloat();
    if (heading.isNotEmpty())
        bounds.removeFromTop (juce::jmin (20.0f, bounds.getHeight()));
    return bounds;
}

void DepthSliderItem::setDepthFromX (float x)
{
    const auto half = static_cast<float> (juce::jmax (getWidth() - 16, 0)) * 0.5f;
    // The track is inset 8 px on each side. The row's centre maps to 0 and the inset edges map to
    // ±1. At width 200, half is 92, so x = 100 gives 0, x = 146 gives 0.5, and x = 8 gives −1.
    // Positions beyond the track are clamped.
    const auto value = (x - (8.0f + half)) / juce::jmax (half, 1.0f);
    depth = std::isfinite (value) ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
    if (auto set = setHook)
        set (depth);
    repaint();
}

juce::String DepthSliderItem::getDepthText() const
{
    // Rounded to whole percent with a sign: 0.5 gives "+50%", −0.25 gives "−25%", and 0 gives
    // "+0%".
    const auto percent = juce::roundToInt (depth * 100.0f);
    return (percent >= 0 ? "+" : "") + juce::String (percent) + "%";
}

void DepthSliderItem::paint (juce::Graphics& g)
{
    const auto bounds = trackRow();
    // The menu's own text colour: white on JUCE's dark menus, and readable on a themed light one.
    const auto ink = findColour (juce::PopupMenu::textColourId);
    if (heading.isNotEmpty())
    {
        // The title uses the strip above the track row.
        const auto titleRow = getLocalBounds().withBottom ((int) bounds.getY()).reduced (8, 0);
        g.setColour (ink.withAlpha (0.8f));
        g.setFont (theme::fontFor (theme::text::value));
        g.drawText (getTitle(), titleRow, juce::Justification::centredLeft, true);
    }
    // The track line is centred vertically in the track row, inside the same 8 px insets that
    // setDepthFromX uses.
    const auto centreY = bounds.getY() + 8.0f + juce::jmax (bounds.getHeight() - 16.0f, 0.0f) * 0.5f;
    const auto trackWidth = juce::jmax (bounds.getWidth() - 16.0f, 0.0f);
    const auto centreX = bounds.getX() + 8.0f + trackWidth * 0.5f;
    const auto thumbX = centreX + depth * trackWidth * 0.5f;

    g.setColour (ink.withAlpha (0.18f));
    g.fillRoundedRectangle ({ bounds.getX() + 8.0f, centreY - 1.0f, trackWidth, 2.0f }, 1.0f);
    g.setColour (ink.withAlpha (0.35f));
    g.fillRect (juce::Rectangle<float> (centreX - 0.5f, centreY - 4.0f, 1.0f, 8.0f));
    g.setColour (colour.withAlpha (dragging ? 1.0f : 0.85f));
    // The coloured bar runs from the centre to the thumb on whichever side the depth lies.
    g.fillRoundedRectangle (juce::Rectangle<float> (juce::jmin (centreX, thumbX), centreY - 2.0f, std::abs (thumbX - centreX), 4.0f), 2.0f);
    g.setColour (colour);
    g.fillEllipse (thumbX - 5.0f, centreY - 5.0f, 10.0f, 10.0f);
    // With a heading, the depth is already in the title, so it is not drawn on the right.
    if (heading.isNotEmpty())
        return;
    g.setColour (ink.withAlpha (0.8f));
    g.setFont (theme::fontFor (theme::text::value));
    g.drawText (getDepthText(), getLocalBounds(), juce::Justification::centredRight, true);
}

void DepthSliderItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 200;
    // Matches the sizes setHeading gives, so the menu reserves the same height.
    idealHeight = heading.isEmpty() ? 24 : 44;
}
} // namespace vimbrel::widgets
