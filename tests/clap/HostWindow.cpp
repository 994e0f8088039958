/*
 * Opens a real top-level X11 window that tests embed a plug-in editor into, and asks the X server
 * what the plug-in placed inside it: how many children and the first one's size. Each HostWindow
 * owns its display connection and window and releases both when destroyed. Error handling is
 * process-wide: open installs a handler that swallows X errors, and the counting pair swaps in a
 * counting handler, then puts back whichever handler was active before.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace selvane::testing
{
namespace
{
// Like any host's toolkit, this host keeps X errors from ending the process: Xlib's default
// handler exits, and an embedded editor's requests can fail harmlessly (no window manager here).
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Shared by startCountingXErrors, which resets the count and keeps the previous handler, and
// stopCountingXErrors, which restores it.
int xErrorsCounted = 0;
XErrorHandler handlerBeforeCounting = nullptr;
int countXError (Display*, XErrorEvent*)
{
    ++xErrorsCounted;
    return 0;
}
} // namespace

void HostWindow::startCountingXErrors()
{
    xErrorsCounted = 0;
    handlerBeforeCounting = XSetErrorHandler (countXError);
}

int HostWindow::stopCountingXErrors()
{
    XSetErrorHandler (handlerBeforeCounting);
    return xErrorsCounted;
}

bool HostWindow::atomExists (const char* name)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    // With only_if_exists set to True the lookup never creates the atom, so asking does not change
    // the display.
    const bool exists = XInternAtom (d, name, True) != None;
    XCloseDisplay (d);
    return exists;
}

std::unique_ptr<HostWindow> HostWindow::open (int width, int height)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;
    // A busy Xvfb refuses a connection now and then; a real host's display would not.
    Display* d = nullptr;
    // Up to 50 tries, 20 ms apart, about one second before giving up with null.
    for (int attempt = 0; attempt < 50 && d == nullptr; ++attempt)
        if ((d = XOpenDisplay (nullptr)) == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    if (d == nullptr)
        return nullptr;
    XSetErrorHandler (ignoreXError);
    std::unique_ptr<HostWindow> w (new HostWindow());
    w->display = d;
    w->window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (d, w->window);
    // Waits until the server has made and mapped the window, so its id is usable on other
    // connections when handed out.
    XSync (d, False);
    return w;
}

HostWindow::~HostWindow()
{
    // The display is kept as void* so the header needs no Xlib; it is cast back here.
    auto* d = static_cast<Display*> (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

int HostWindow::childCount() const
{
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // A failed query counts as no children; the list is freed because only its length is needed.
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree (children);
    return static_cast<int> (count);
}

void HostWindow::childSize (int& width, int& height) const
{
    width = height = 0;
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0 || count == 0)
        return;
    XWindowAttributes attributes {};
    // children[0] is the bottommost child in stacking order; if its attributes cannot be read the
    // size stays 0 x 0.
    if (XGetWindowAttributes (d, children[0], &attributes) != 0)
    {
        width = attributes.width;
        height = attributes.height;
    }
    XFree (children);
}
} // namespace selvane::testing
