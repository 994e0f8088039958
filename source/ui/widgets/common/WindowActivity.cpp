/*
 * Records when the user last acted in the window holding a component, by listening to that
 * top-level component's mouse and key events, its children's included. follow moves the listeners
 * to the component's current window and clears the press and pointer state; the constructor calls
 * it once. Each counted event stamps the time through noteActivity, and isActive measures from
 * that stamp. It treats a button held after a press here, or a focused text editor in the window,
 * as still under way.
 */
#include "ui/widgets/common/WindowActivity.h"

namespace selvane::ui::widgets
{
WindowActivity::WindowActivity (juce::Component& inWindow) : component (inWindow) { follow(); }

WindowActivity::~WindowActivity()
{
    if (auto* w = window.getComponent())
    {
        w->removeMouseListener (this);
        w->removeKeyListener (this);
    }
}

void WindowActivity::follow()
{
    auto* top = component.getTopLevelComponent();
    if (top == window.getComponent())
        return;
    if (auto* w = window.getComponent())
    {
        w->removeMouseListener (this);
        w->removeKeyListener (this);
    }
    window = top;
    // State left from the previous window would make the first pointer event in this one count as
    // a move.
    pressed = false;
    lastPointer.reset();
    top->addMouseListener (this, true);
    // Keys reach it unless a control used them; those that did changed something a poll sees.
    top->addKeyListener (this);
}

bool WindowActivity::isActive (double withinMs) const
{
    if (pressed && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return true;
    if (auto* w = window.getComponent())
        if (auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
            if (w->isParentOf (focused))
                return true;
    return now() - lastActivityMs < withinMs;
}

void WindowActivity::pointerAt (const juce::MouseEvent& e)
{
    // The first event only says where the pointer is: a window opening under a resting pointer is
    // told it entered.
    const auto at = e.getScreenPosition().toFloat();
    const bool moved = lastPointer.has_value() && *lastPointer != at;
    lastPointer = at;
    if (moved)
        noteActivity();
}

void WindowActivity::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    lastPointer = e.getScreenPosition().toFloat();
    noteActivity();
}

void WindowActivity::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    lastPointer = e.getScreenPosition().toFloat();
    noteActivity();
}

bool WindowActivity::keyPressed (const juce::KeyPress&, juce::Component*)
{
    noteActivity();
    // Returning false leaves the key unconsumed, so it still reaches the components that handle
    // it.
    return false;
}

bool WindowActivity::keyStateChanged (bool, juce::Component*)
{
    noteActivity();
    return false;
}
} // namespace selvane::ui::widgets
