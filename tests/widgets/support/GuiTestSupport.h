// Headless GUI testing: pump the message queue, paint components into images, and drive
// components on the desktop with synthesised mouse and key events through their window peer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vimbrel::test
{
// Delivers pending messages (async callbacks, timers, posted commands) for about `milliseconds`.
void pumpMessages (int milliseconds = 20);
// Delivers messages until `done` holds or the timeout passes; returns whether it held.
bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds = 2000);
// Waits until every parameter change made so far has reached the message thread's listeners: they
// hear of changes on the shared clock's next delivery tick, which a loaded machine can hold back
// past any fixed pause. False if none came in time.
bool pumpUntilDelivered (int timeoutMilliseconds = 2000);
// A control opens its menu after a drop on the next tick of a timer of its own, which a loaded
// machine can delay past any fixed pause: waits until a menu is open and closes it. False if none
// opened in time.
bool closeMenuOnceOpen (int timeoutMilliseconds = 2000);

// The component painted at 100 % into an ARGB image of its size.
juce::Image snapshot (juce::Component&);
// An image of the given size, cleared to `background`, painted by `paint`.
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                    juce::Colour background = juce::Colours::transparentBlack);

// Opaque-blended colour of a pixel.
juce::Colour pixel (const juce::Image&, int x, int y);
// The pixels the X server shows of a window within `area` (the window's device pixels), read
// through a connection of the test's own, as an opaque ARGB image; null when they cannot be read.
juce::Image windowPixelsOnScreen (juce::ComponentPeer&, juce::Rectangle<int> area);
// Whether two colours differ by at most `tolerance` in every channel.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);
// Number of pixels in an area whose colour differs from `background` by more than the tolerance.
int countPixelsUnlike (const juce::Image&, juce::Rectangle<int> area, juce::Colour background, int tolerance = 8);

// Sends a left click (press and release) at a point of the window from an X connection of the
// test's own, then has JUCE's connection read both into Xlib's queue without handling them, as a
// round trip of the window code does; false when no connection could be opened.
bool clickReadButNotHandled (juce::ComponentPeer&, juce::Point<int> position);
// Runs the message loop as the application's does, without pumpMessages' nudge to JUCE's event
// reader, until `done` holds or the time passes.
void runLoopAlone (const std::function<bool()>& done, int milliseconds);

// Puts a component on the desktop as its own window for the life of this object, so it can take
// keyboard focus and receive events through its peer. Needs an X display (xvfb-run).
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& content, juce::Rectangle<int> bounds);
    ~DesktopWindow();

    juce::ComponentPeer& peer() const;

    // Mouse events at positions in the window component's coordinates.
    void moveTo (juce::Point<float> position);
    void press (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void release (juce::Point<float> position);
    // A wheel movement over a position.
    void wheel (juce::Point<float> position, const juce::MouseWheelDetails&);
    // A right-button press and release.
    void rightClick (juce::Point<float> position);
    void click (juce::Point<float> position);
    // Presses at `from`, moves to `to` in `steps` equal steps with the button held, and releases
    // there unless `release` is false (the drag then stays open for the test to interrupt).
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 5, bool release = true);
    // One move with the button (and modifiers) held.
    void dragTo (juce::Point<float> position, juce::ModifierKeys mods = {});
    void doubleClick (juce::Point<float> position, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

    // A key to whichever component has keyboard focus, then the messages it posts.
    bool key (const juce::KeyPress&);
    void type (const juce::String& text);

private:
    void mouse (juce::Point<float> position, juce::ModifierKeys mods);

    juce::Component& content;
    juce::int64 clock = 1000;
};
} // namespace vimbrel::test
