// When the musician last did something in the window a component is in: moved the pointer over
// it, pressed, dragged, scrolled, pressed a key, or typed into a text field. Animations that only
// need their full frame rate while someone may be watching closely ask it; it adds no timer of its
// own and is only read on the caller's tick.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace selvane::ui::widgets
{
class WindowActivity : private juce::MouseListener,
                       private juce::KeyListener
{
public:
    explicit WindowActivity (juce::Component& inWindow);
    ~WindowActivity() override;

    // Follows the window the component is in now (call when its hierarchy or peer changed).
    void follow();
    // Something happened that counts as the musician's doing (a control's value edited).
    void noteActivity() noexcept { lastActivityMs = now(); }
    // Whether something is under way now (a button held on the window, typing into one of its text
    // fields) or happened within the last `withinMs`.
    bool isActive (double withinMs) const;
    // Milliseconds, steadily rising; tests set a clock of their own.
    void setClock (std::function<double()> clock) { clockSource = std::move (clock); }

private:
    double now() const { return clockSource ? clockSource() : juce::Time::getMillisecondCounterHiRes(); }
    // A move counts only when the pointer is somewhere new: JUCE sends moves and entries at a
    // resting pointer when what lies under it changes (the window opening, a component shown).
    void pointerAt (const juce::MouseEvent&);
    void mouseEnter (const juce::MouseEvent& e) override { pointerAt (e); }
    void mouseExit (const juce::MouseEvent& e) override { pointerAt (e); }
    void mouseMove (const juce::MouseEvent& e) override { pointerAt (e); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override { noteActivity(); }
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { noteActivity(); }
    void mouseMagnify (const juce::MouseEvent&, float) override { noteActivity(); }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool, juce::Component*) override;

    juce::Component& component;
    juce::Component::SafePointer<juce::Component> window;
    std::function<double()> clockSource;
    double lastActivityMs = -1.0e12;
    std::optional<juce::Point<float>> lastPointer;
    bool pressed = false;
};
} // namespace selvane::ui::widgets
