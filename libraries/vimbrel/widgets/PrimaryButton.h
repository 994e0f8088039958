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

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (isPrimaryPress (e))
            juce::Button::mouseDown (e);
    }
    // A drag would mark the button down again, and its release would press it.
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (isPrimaryPress (e))
            juce::Button::mouseDrag (e);
    }
};
} // namespace vimbrel::widgets
