/*
 * Shows a modal overlay that covers its whole parent, paints a card inside it and lays one content
 * component 12 px inside that card. The card's size comes from getCardBounds, which resized and
 * paint both read, so the content and the dimmed area always agree. show() fills the parent,
 * remembers who had focus, slides or fades in, goes modal and installs a FocusKeeper. dismiss()
 * undoes these steps in reverse, hands focus back and runs onDismiss last.
 * TrappedKeyboardFocusTraverser and FocusKeeper together keep Tab and stray focus inside the open
 * panel.
 */
#include "vimbrel/widgets/FloatingPanel.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"

#include <algorithm>

namespace vimbrel::widgets
{
namespace
{
// cardPadding adds the inset on both sides, so content given its preferred size still fits inside
// the card.
constexpr int contentInset = 12;
constexpr int cardPadding = 2 * contentInset;
// The smallest card side; an area narrower than this makes the card fill the whole panel.
constexpr int minimumCard = 96;
constexpr int animationMs = 240;

// Shrinks by d on every side and clamps width and height at zero: reducing 20x10 by 12 gives a
// size of 0x0, not a negative one.
juce::Rectangle<int> reducedFloored (juce::Rectangle<int> r, int d)
{
    return { r.getX() + d, r.getY() + d, std::max (0, r.getWidth() - 2 * d), std::max (0, r.getHeight() - 2 * d) };
}

// Tab and Shift-Tab cycle through the focusable components inside the panel and never leave it.
class TrappedKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit TrappedKeyboardFocusTraverser (FloatingPanel& p) : panel (&p) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        if (panel == nullptr)
            return nullptr;
        // A search starting outside the panel is moved to the panel itself, so it never begins
        // elsewhere.
        parent = insideOrPanel (parent);
        if (auto* preferred = juce::KeyboardFocusTraverser::getDefaultComponent (parent); isInside (preferred))
            return preferred;
        const auto all = getAllComponents (parent);
        return all.empty() ? nullptr : all.front();
    }

    // Tab steps through the whole panel's list, whatever component it starts from.
    juce::Component* getNextComponent (juce::Component* current) override { return step (current, +1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        if (panel == nullptr)
            return {};
        auto all = juce::KeyboardFocusTraverser::getAllComponents (insideOrPanel (parent));
        // Keeps only the panel and its descendants, whatever the base traverser gathered.
        all.erase (std::remove_if (all.begin(), all.end(), [this] (juce::Component* c) { return ! isInside (c); }), all.end());
        return all;
    }

private:
    bool isInside (const juce::Component* c) const { return c != nullptr && panel != nullptr && (c == panel.getComponent() || panel->isParentOf (c)); }
    juce::Component* insideOrPanel (juce::Component* c) const { return isInside (c) ? c : panel.getComponent(); }

    juce::Component* step (juce::Component* current, int direction)
    {
        if (panel == nullptr)
            return nullptr;
        // Always lists from the panel, not from current's own container, so Tab walks one flat
        // list.
        const auto all = getAllComponents (panel.getComponent());
        if (all.empty())
            return nullptr;
        const auto found = std::find (all.begin(), all.end(), current);
        // Focus that has escaped the list comes back to its first entry.
        if (found == all.end())
            return all.front();
        const auto count = static_cast<long> (all.size());
        // Adding count keeps the sum non-negative: stepping back from index 0 of 3 gives (0 - 1 +
        // 3) % 3 = 2, the last entry.
        const auto index = (std::distance (all.begin(), found) + direction + count) % count;
        return all[static_cast<size_t> (index)];
    }

    // Once the panel is deleted this reads null, and every method returns nothing.
    juce::Component::SafePointer<FloatingPanel> panel;
};
} // namespace

// A window whose keyboard focus comes back (after a pop-up menu closed, say) hands it to the
// component that had it before, which lies under the open panel: typing would then reach nothing.
// The keeper brings the focus back into the foremost open panel.
struct FloatingPanel::FocusKeeper : juce::FocusChangeListener
{
    explicit FocusKeeper (FloatingPanel& p) : panel (p) { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusKeeper() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    void globalFocusChanged (juce::Component*) override
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // Acts only while the panel is shown, modal and on screen.
        if (focused == nullptr || ! panel.shown || ! panel.isCurrentlyModal (true) || ! panel.isShowing())
            return;
        if (focused == &panel || panel.isParentOf (focused))
            return;
        // Focus that moves to another window is left alone; only focus landing elsewhere in this
        // panel's window is pulled back.
        auto* window = panel.getTopLevelComponent();
        if (window == focused || window->isParentOf (focused))
            panel.focusTargetComponent();
    }

    FloatingPanel& panel;
};

FloatingPanel::FloatingPanel()
{
    // Hidden and fully transparent until show() runs.
    setOpaque (false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setVisible (false);
    setAlpha (0.0f);
    setTitle (panelTitle);
}

FloatingPanel::~FloatingPanel()
{
    // Leaves the modal stack and stops any animation before the panel goes away.
    if (isCurrentlyModal (false))
        exitModalState (0);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    focusKeeper.reset();
    previousFocus = nullptr;
}

void FloatingPanel::setFocusTarget (juce::Component* target) { focusTarget = target; }

void FloatingPanel::focusTargetComponent()
{
    // The target counts only while it is still a descendant and showing; otherwise the content
    // takes focus, and failing that the panel itself.
    if (focusTarget != nullptr && isParentOf (focusTarget) && focusTarget->isShowing())
        focusTarget->grabKeyboardFocus();
    else if (content != nullptr)
        content->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void FloatingPanel::setContent (juce::Component* newContent)
{
    if (newContent == content.getComponent())
        return;
    if (content != nullptr)
        removeChildComponent (content.getComponent());
    content = newContent;
    if (content != nullptr)
    {
        addAndMakeVisible (content);
        // Laid out at once, since resized may not run when only the child changes.
        content->setBounds (reducedFloored (getCardBounds(), contentInset));
    }
}

void FloatingPanel::setPreferredContentSize (int width, int height)
{
    preferredWidth = std::max (0, width);
    preferredHeight = std::max (0, height);
    resized();
}

void FloatingPanel::setEntryStyle (EntryStyle style) { entryStyle = style; }

void FloatingPanel::setPanelTitle (juce::String title)
{
    panelTitle = std::move (title);
    setTitle (panelTitle);
}

juce::Rectangle<int> FloatingPanel::getCardBounds() const
{
    const auto b = getLocalBounds();
    if (b.getWidth() <= 0 || b.getHeight() <= 0)
        return b;

    // The margin is capped at a quarter of the shorter side. For a 200x100 panel that is min(24,
    // 25) = 24, which leaves 152x52; that is under 96, so the card takes the whole panel.
    const int inset = std::min (margin, std::min (b.getWidth(), b.getHeight()) / 4);
    const auto area = reducedFloored (b, inset);
    if (area.getWidth() < minimumCard || area.getHeight() < minimumCard)
        return b;
    if (preferredWidth == 0 || preferredHeight == 0)
        return area;

    const auto cardSize = [] (int preferred, int available) {
        // Preferred 300 with 500 available gives 324; preferred 50 gives 74, which is raised to
        // 96. The area is already at least 96, so that floor fits.
        return preferred + cardPadding < minimumCard ? minimumCard : std::min (available, preferred + cardPadding);
    };
    const int w = cardSize (preferredWidth, area.getWidth());
    const int h = cardSize (preferredHeight, area.getHeight());
    // Centred by integer halving, so an odd pixel of slack goes to the right or bottom.
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

void FloatingPanel::show()
{
    if (shown)
        return;
    // Set first, so a second show() while open does nothing.
    shown = true;

    fillParent();
    previousFocus = juce::Component::getCurrentlyFocusedComponent();
    setVisible (true);
    // Without a peer or a desktop window, nothing is brought forward, modal focus is not taken and
    // focus is not grabbed.
    const bool onScreen = getPeer() != nullptr || isOnDesktop();
    toFront (onScreen);

    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, false);
    // A fade starts transparent; slides start opaque.
    setAlpha (entryStyle == fade ? 0.0f : 1.0f);

    // The final bounds exist only after fillParent. A slide starts one full width or height off
    // that side and the animator brings it back, at alpha 1, over 240 ms.
    const auto final = getBounds();
    const int w = final.getWidth(), h = final.getHeight();
    switch (entryStyle)
    {
        case fromTop: setBounds (final.translated (0, -h)); break;
        case fromBottom: setBounds (final.translated (0, h)); break;
        case fromLeft: setBounds (final.translated (-w, 0)); break;
        case fromRight: setBounds (final.translated (w, 0)); break;
        default: break;
    }
    animator.animateComponent (this, final, 1.0f, animationMs, false, 1.0, 0.0);
    enterModalState (onScreen, nullptr, false);

    // The keeper is created last, so focus changes made while entering do not trigger it.
    focusKeeper = std::make_unique<FocusKeeper> (*this);
    if (onScreen)
        focusTargetComponent();
}

void FloatingPanel::dismiss()
{
    if (! shown)
        return;
    shown = false;
    // Dropped first, so focus moving during dismissal is not pulled back into the panel.
    focusKeeper.reset();

    if (isCurrentlyModal (true))
        exitModalState (0);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, false);
    // The animator's fade runs on its own while the panel itself is hidden straight away.
    animator.fadeOut (this, animationMs);
    setVisible (false);

    // Focus is restored only to a component that still has a window.
    if (previousFocus != nullptr && previousFocus->getPeer() != nullptr)
        previousFocus->grabKeyboardFocus();
    previousFocus = nullptr;

    // The callback may delete this panel: nothing of it is touched afterwards.
    auto callback = std::move (onDismiss);
    onDismiss = nullptr;
    if (callback)
        callback();
}

void FloatingPanel::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks on the dimmed area dismiss; clicks inside the card do nothing here.
    if (closeOnClickOutside && ! getCardBounds().contains (e.getPosition()))
        dismiss();
}

void FloatingPanel::parentHierarchyChanged()
{
    // Reparented while shown: the panel resizes to cover its new parent.
    if (shown)
        fillParent();
}

std::unique_ptr<juce::ComponentTraverser> FloatingPanel::createKeyboardFocusTraverser()
{
    return std::make_unique<TrappedKeyboardFocusTraverser> (*this);
}

void FloatingPanel::paint (juce::Graphics& g)
{
    const auto card = getCardBounds();
    if (card.getWidth() > 0 && card.getHeight() > 0)
        theme::paintSurface (g, card.toFloat(), theme::surface::popup, 8.0f, 1.0f);
}

void FloatingPanel::paintOverChildren (juce::Graphics& g)
{
    if (! dimBackground)
        return;
    // Everything except the card is dimmed at 62% of the base surface colour; the content lies
    // inside the card, so it stays undimmed.
    juce::RectangleList<int> outside (getLocalBounds());
    outside.subtract (getCardBounds());
    g.setColour (theme::currentTheme().colour (theme::colour::surfaceBase).withAlpha (0.62f));
    g.fillRectList (outside);
}

bool FloatingPanel::keyPressed (const juce::KeyPress& key)
{
    if (closeOnEscape && key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    // Other keys return false so they travel on to the parent.
    return false;
}

void FloatingPanel::resized()
{
    if (content != nullptr)
        content->setBounds (reducedFloored (getCardBounds(), contentInset));
}

void FloatingPanel::parentSizeChanged() { fillParent(); }

void FloatingPanel::inputAttemptWhenModal()
{
    // Clicks on components outside the modal panel also close it.
    if (closeOnClickOutside)
        dismiss();
}

std::unique_ptr<juce::AccessibilityHandler> FloatingPanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

void FloatingPanel::fillParent()
{
    // With no parent, the bounds are left as they were.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}
} // namespace vimbrel::widgets
