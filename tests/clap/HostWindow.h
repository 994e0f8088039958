// A top-level X11 window standing in for the host's editor frame.
#pragma once

#include <memory>

namespace selvane::testing
{
class HostWindow
{
public:
    // Null when no X display can be opened.
    static std::unique_ptr<HostWindow> open (int width, int height);
    ~HostWindow();

    unsigned long id() const noexcept { return window; }
    // Windows the plug-in put inside ours.
    int childCount() const;
    // Size of the first child, or 0 x 0.
    void childSize (int& width, int& height) const;

    // A strict host's X error handler, counting every error in the process from now on until
    // stopped (the handler is process-wide, so it sees the plug-in's connections too).
    static void startCountingXErrors();
    static int stopCountingXErrors();
    // Whether the display knows an atom of this name.
    static bool atomExists (const char* name);

private:
    HostWindow() = default;
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace selvane::testing
