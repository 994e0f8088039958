// States the desktop's theme name on an X display through XSETTINGS, as a desktop's settings
// daemon does: JUCE reads it there when a window system starts, and otherwise starts gsettings to
// ask, once in every process (tens of milliseconds of CPU each, in each of the hundreds of GUI test
// processes a test run starts on one display).
//   selvane_theme_settings <theme name>
// Returns once the settings are in place; a child process keeps them, and ends when the display
// closes or another client takes the settings over. Exits non-zero, printing why, when the display
// cannot be opened or another client already holds them.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace
{
void put32 (std::string& out, uint32_t value) { out.append (reinterpret_cast<const char*> (&value), 4); }
void put16 (std::string& out, uint16_t value) { out.append (reinterpret_cast<const char*> (&value), 2); }
void padTo4 (std::string& out) { out.append ((4 - out.size() % 4) % 4, '\0'); }

// The settings property: one string setting, in this machine's byte order.
std::string settingsWithThemeName (const std::string& theme)
{
    const std::string name = "Net/ThemeName";
    std::string out;
    const uint16_t probe = 1;
    out += *reinterpret_cast<const char*> (&probe) == 1 ? char (LSBFirst) : char (MSBFirst);
    out.append (3, '\0');
    put32 (out, 0); // serial
    put32 (out, 1); // settings
    out += char (1); // a string
    out += '\0';
    put16 (out, uint16_t (name.size()));
    out += name;
    padTo4 (out);
    put32 (out, 0); // last changed at serial
    put32 (out, uint32_t (theme.size()));
    out += theme;
    padTo4 (out);
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: selvane_theme_settings <theme name>\n");
        return 2;
    }
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "selvane_theme_settings: no display\n");
        return 1;
    }
    const auto screen = DefaultScreen (display);
    const auto selection = XInternAtom (display, ("_XSETTINGS_S" + std::to_string (screen)).c_str(), False);
    if (XGetSelectionOwner (display, selection) != None)
    {
        std::fprintf (stderr, "selvane_theme_settings: the display's settings are already held\n");
        return 1;
    }
    const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 1, 1, 0, 0, 0);
    const auto property = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
    const auto data = settingsWithThemeName (argv[1]);
    XChangeProperty (display, window, property, property, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (data.data()), int (data.size()));
    XSelectInput (display, window, StructureNotifyMask);
    XSetSelectionOwner (display, selection, window, CurrentTime);
    if (XGetSelectionOwner (display, selection) != window)
    {
        std::fprintf (stderr, "selvane_theme_settings: could not take the display's settings\n");
        return 1;
    }
    XSync (display, False);

    // The caller goes on once the settings are readable; the child holds them.
    const auto child = fork();
    if (child < 0)
    {
        std::perror ("selvane_theme_settings: fork");
        return 1;
    }
    if (child > 0)
        _exit (0);
    // Nothing of the caller's stays open here: a pipe read to its end is not held up by the child.
    if (const auto null = open ("/dev/null", O_RDWR); null >= 0)
        for (int fd = 0; fd <= 2; ++fd)
            dup2 (null, fd);
    for (;;)
    {
        // XNextEvent ends the process through Xlib's I/O error handler when the display closes.
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == SelectionClear)
            return 0;
    }
}
