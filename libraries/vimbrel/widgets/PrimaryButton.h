// The base of the library's buttons: pressed by the primary mouse button (and the keyboard) only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
// JUCE's controls take a press of any mouse button. A right-click is where a user looks for a
// menu, and a middle click is a slip: on a control without a menu, neither changes anything.
inline bool isPrimaryPress (const juce::MouseEvent& e) noexcept
{
    return ! e.mods.isPopupMenu() && ! e.mods.isMiddleButtonDown();
}

class PrimaryButton : public juce::Button
{
public:
    using juce::Button::Button;

    // A button whose press opens a menu opens it on a right-click too: a menu is what a
    // right-click looks for.
    void setOpensMenu (bool opens) noexcept { opensMenu = opens; }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (takes (e))
            juce::Button::mouseDown (e);
    }
    // A drag would mark the button down again, and its release would press it.
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (takes (e))
            juce::Button::mouseDrag (e);
    }
    // JUCE's button also marks itself down when it looks at its state while any mouse button is
    // held (the focus that a right-click moves to it, then the window's focus events): the
    // release of such a press only lets it go. A release names the button it releases.
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! takes (e))
            setState (isMouseOver() ? buttonOver : buttonNormal);
        juce::Button::mouseUp (e);
    }

private:
    bool takes (const juce::MouseEvent& e) const noexcept
    {
        return isPrimaryPress (e) || (opensMenu && e.mods.isPopupMenu() && ! e.mods.isMiddleButtonDown());
    }

    bool opensMenu = false;
};
} // namespace vimbrel::widgets
