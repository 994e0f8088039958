#include "widgets/support/GuiTestSupport.h"

#include "vimbrel/widgets/ParameterBinding.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress

namespace juce
{
// The platform's single-step dispatcher (JUCE's own plug-in clients declare it the same way):
// it lets tests run the message loop without enabling modal loops in the product.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vimbrel::test
{
namespace
{
// JUCE reads the X server's events when its socket has data. A round trip of its own (a pointer
// or focus query from a timer) pulls the events waiting on the socket into Xlib's queue, where they
// stay until more data arrives. Real input always brings more; a test's synthetic input does not,
// so a window's focus-in or enter could be handled at any later moment, taking the focus or the
// mouse from where the test had put them. Each pump sends the first window a message JUCE ignores,
// from a connection of our own: it wakes JUCE's reader, which handles everything queued.
void wakeTheEventReader()
{
    static ::Display* const own = ::XOpenDisplay (nullptr);
    if (own == nullptr || juce::ComponentPeer::getNumPeers() == 0)
        return;
    static const ::Atom nudge = ::XInternAtom (own, "VIMBREL_TEST_WAKE", False);
    const auto window = (::Window) juce::ComponentPeer::getPeer (0)->getNativeHandle();
    ::XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = nudge;
    event.xclient.format = 32;
    // No event mask: the message goes to the client that made the window.
    ::XSendEvent (own, window, False, 0, &event);
    ::XFlush (own);
}
} // namespace

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    wakeTheEventReader();
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pumpMessages (1);
    }
    return true;
}

bool pumpUntilDelivered (int timeoutMilliseconds)
{
    // Raised after every change so far: the tick that delivers it has delivered those too.
    struct Probe : vimbrel::widgets::MessageThreadDelivery::Client
    {
        void deliver() override { delivered = true; }
        bool delivered = false;
    } probe;
    vimbrel::widgets::MessageThreadDelivery::add (probe);
    probe.raise();
    const bool delivered = pumpUntil ([&probe] { return probe.delivered; }, timeoutMilliseconds);
    vimbrel::widgets::MessageThreadDelivery::remove (probe);
    return delivered;
}

bool closeMenuOnceOpen (int timeoutMilliseconds)
{
    return pumpUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, timeoutMilliseconds);
}

bool clickReadButNotHandled (juce::ComponentPeer& peer, juce::Point<int> position)
{
    ::Display* own = ::XOpenDisplay (nullptr);
    if (own == nullptr)
        return false;
    const auto target = (::Window) peer.getNativeHandle();
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        ::XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = target;
        event.xbutton.root = DefaultRootWindow (own);
        event.xbutton.x = position.x;
        event.xbutton.y = position.y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        ::XSendEvent (own, target, False, 0, &event);
    }
    // Once our round trip is answered the server has put both on JUCE's connection; JUCE's own
    // pointer query then reads them into Xlib's queue.
    ::XSync (own, False);
    ::XCloseDisplay (own);
    juce::Desktop::getMousePosition();
    return true;
}

void runLoopAlone (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    }
}

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

juce::Image windowPixelsOnScreen (juce::ComponentPeer& peer, juce::Rectangle<int> area)
{
    static ::Display* const own = ::XOpenDisplay (nullptr);
    if (own == nullptr || area.isEmpty())
        return {};
    const auto window = (::Window) peer.getNativeHandle();
    auto* shown = ::XGetImage (own, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (shown == nullptr)
        return {};
    juce::Image pixels (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            pixels.setPixelAt (x, y, juce::Colour ((juce::uint32) (XGetPixel (shown, x, y) & 0xffffffu) | 0xff000000u));
    XDestroyImage (shown);
    return pixels;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue())
           && close (a.getAlpha(), b.getAlpha());
}

int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), background, tolerance))
                ++count;
    return count;
}

DesktopWindow::DesktopWindow (juce::Component& c, juce::Rectangle<int> bounds) : content (c)
{
    // The X server answers a new window with events of its own: focus-in once the window takes
    // the input focus, and enter at the real pointer when the window opens under it. Handled late
    // on a busy machine, the first hands the keyboard focus back to the window, off whatever the
    // test focused meanwhile, and the second moves the mouse to where the pointer rests, off where
    // the test moved it. So the test starts only once both have been handled.
    juce::Component::unfocusAllComponents();
    content.setBounds (bounds);
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (false);
    pumpUntil ([this] { return content.isShowing(); });
    peer().grabFocus();
    const auto canTakeFocus = [this] {
        if (content.getWantsKeyboardFocus())
            return true;
        const auto traverser = content.createKeyboardFocusTraverser();
        return traverser != nullptr && traverser->getDefaultComponent (&content) != nullptr;
    };
    // The focus-in gives the content the keyboard focus; content that takes none shows only the
    // window's focus.
    if (canTakeFocus())
        pumpUntil ([this] { return content.hasKeyboardFocus (true); }, 5000);
    else
        pumpUntil ([this] { return peer().isFocused(); }, 5000);
    if (content.getScreenBounds().contains (juce::Desktop::getMousePosition()))
        pumpUntil (
            [this] {
                auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
                return under != nullptr && (under == &content || content.isParentOf (under));
            },
            3000);
    pumpMessages (150);
}

DesktopWindow::~DesktopWindow()
{
    if (content.isOnDesktop())
        content.removeFromDesktop();
    pumpMessages (5);
}

juce::ComponentPeer& DesktopWindow::peer() const
{
    auto* p = content.getPeer();
    jassert (p != nullptr);
    return *p;
}

void DesktopWindow::mouse (juce::Point<float> position, juce::ModifierKeys mods)
{
    clock += 50;
    // JUCE reads the keyboard modifiers of a mouse event from here, as the platform layer sets it.
    juce::ModifierKeys::currentModifiers = mods;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
}

void DesktopWindow::moveTo (juce::Point<float> position)
{
    mouse (position, juce::ModifierKeys());
    pumpMessages (5);
}

void DesktopWindow::press (juce::Point<float> position, juce::ModifierKeys mods)
{
    mouse (position, mods);
    pumpMessages (5);
}

void DesktopWindow::release (juce::Point<float> position)
{
    mouse (position, juce::ModifierKeys());
    pumpMessages (5);
}

void DesktopWindow::click (juce::Point<float> position)
{
    moveTo (position);
    // No message runs between the press and the release. A JUCE button whose pressed look was not
    // painted before a release flashes it on a timer, and that timer asks whether the real pointer
    // (not the test's mouse) is over the button: running between the next click's press and
    // release, it dropped that click.
    mouse (position, juce::ModifierKeys::leftButtonModifier);
    release (position);
    clock += 1000; // keeps the next click from counting as a double-click
}

void DesktopWindow::wheel (juce::Point<float> position, const juce::MouseWheelDetails& details)
{
    moveTo (position);
    clock += 50;
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, clock, details);
    pumpMessages (5);
}

void DesktopWindow::rightClick (juce::Point<float> position)
{
    moveTo (position);
    press (position, juce::ModifierKeys::rightButtonModifier);
    release (position);
    clock += 1000;
}

void DesktopWindow::dragTo (juce::Point<float> position, juce::ModifierKeys mods)
{
    mouse (position, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    pumpMessages (2);
}

void DesktopWindow::drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods, int steps, bool releaseAtEnd)
{
    moveTo (from);
    press (from, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    steps = juce::jmax (1, steps);
    for (int i = 1; i <= steps; ++i)
        dragTo (from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)), mods);
    if (releaseAtEnd)
    {
        mouse (to, mods.withoutMouseButtons());
        pumpMessages (5);
        clock += 1000;
    }
}

void DesktopWindow::doubleClick (juce::Point<float> position, juce::ModifierKeys button)
{
    moveTo (position);
    press (position, button);
    release (position);
    press (position, button);
    release (position);
    clock += 1000;
}

bool DesktopWindow::key (const juce::KeyPress& keyPress)
{
    const bool used = peer().handleKeyPress (keyPress);
    pumpMessages (10);
    return used;
}

void DesktopWindow::type (const juce::String& text)
{
    for (auto c : text)
        peer().handleKeyPress (juce::KeyPress (static_cast<int> (c), {}, c));
    pumpMessages (10);
}
} // namespace vimbrel::test
