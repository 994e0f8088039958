#include "EditorWindow.h"

#include <cmath>
#include <dlfcn.h>

namespace selvane::clap
{
namespace
{
// JUCE's X11 windows look these atoms up without creating them and then use them on every
// window as they are: on a display where no window manager ever made them (a host under a bare
// X server), each use is a BadAtom error on JUCE's connection, which a host's strict X error
// handler sees (145 checks of WM_STATE and a WM_PROTOCOLS write while the editor is embedded).
// Made before JUCE opens its display, they exist and the requests are good. Made again for each
// editor: a server forgets its atoms when its last client leaves, as JUCE's connection does
// when the last instance goes. Xlib is opened at run time, as JUCE opens it.
void makeWindowManagerAtomsExist()
{
    void* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (xlib == nullptr)
        return;
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using CloseDisplay = int (*) (void*);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
        auto close = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
        if (open != nullptr && intern != nullptr && close != nullptr)
        {
            if (void* display = open (nullptr))
            {
                for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                          "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN" })
                    intern (display, name, 0);
                close (display);
            }
        }
    }
    dlclose (xlib);
}

uint32_t toPhysical (int logical, double scale) noexcept
{
    return static_cast<uint32_t> (juce::jmax (0L, std::lround (logical * scale)));
}

int toLogical (uint32_t physical, double scale) noexcept
{
    return static_cast<int> (juce::jlimit (1.0, 65535.0, std::round (physical / scale)));
}
} // namespace

std::unique_ptr<EditorWindow> EditorWindow::create (juce::AudioProcessor& processor, ResizeRequest requestResize)
{
    makeWindowManagerAtomsExist();
    // Without a display there is nothing to embed into; JUCE finds none when it cannot connect.
    if (! processor.hasEditor() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return nullptr;
    auto* editor = processor.createEditorIfNeeded();
    if (editor == nullptr)
        return nullptr;
    return std::unique_ptr<EditorWindow> (new EditorWindow (processor, editor, std::move (requestResize)));
}

EditorWindow::EditorWindow (juce::AudioProcessor& p, juce::AudioProcessorEditor* e, ResizeRequest r)
    : processor (p), editor (e), requestResize (std::move (r))
{
    setOpaque (true);
    addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    lastEditorBounds = editor->getBounds();
    followingEditor = true;
    setSize (editor->getWidth(), editor->getHeight());
    followingEditor = false;
}

EditorWindow::~EditorWindow()
{
    juce::PopupMenu::dismissAllActiveMenus();
    removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

bool EditorWindow::attachToParent (unsigned long x11Window)
{
    if (x11Window == 0)
        return false;
    if (isOnDesktop())
        removeFromDesktop();
    addToDesktop (0, reinterpret_cast<void*> (static_cast<uintptr_t> (x11Window)));
    return isOnDesktop();
}

double EditorWindow::pixelScale() const
{
    double scale = 1.0;
    if (auto* peer = getPeer())
        scale = peer->getPlatformScaleFactor();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;
    scale *= juce::Desktop::getInstance().getGlobalScaleFactor();
    return (std::isfinite (scale) && scale > 0.0) ? scale : 1.0;
}

juce::Rectangle<int> EditorWindow::constrain (int width, int height) const
{
    if (! editor->isResizable())
        return editor->getLocalBounds();

    auto* limits = editor->getConstrainer();
    if (limits == nullptr)
        return { juce::jmax (1, width), juce::jmax (1, height) };

    const int minW = juce::jmax (1, limits->getMinimumWidth()), maxW = juce::jmax (minW, limits->getMaximumWidth());
    const int minH = juce::jmax (1, limits->getMinimumHeight()), maxH = juce::jmax (minH, limits->getMaximumHeight());
    int w = juce::jlimit (minW, maxW, width);
    int h = juce::jlimit (minH, maxH, height);

    if (const double ratio = limits->getFixedAspectRatio(); ratio > 0.0)
    {
        // Follow the width unless that pushes the height out of its limits.
        h = static_cast<int> (std::lround (w / ratio));
        if (h < minH || h > maxH)
        {
            h = juce::jlimit (minH, maxH, h);
            w = juce::jlimit (minW, maxW, static_cast<int> (std::lround (h * ratio)));
        }
    }
    return { w, h };
}

void EditorWindow::getPhysicalSize (uint32_t& width, uint32_t& height) const
{
    const double scale = pixelScale();
    width = toPhysical (getWidth(), scale);
    height = toPhysical (getHeight(), scale);
}

bool EditorWindow::canResize() const noexcept { return editor->isResizable(); }

bool EditorWindow::keepsAspectRatio (uint32_t& width, uint32_t& height) const
{
    auto* limits = editor->getConstrainer();
    const double ratio = limits != nullptr ? limits->getFixedAspectRatio() : 0.0;
    if (! (ratio > 0.0))
        return false;
    height = 10000;
    width = static_cast<uint32_t> (std::lround (ratio * 10000.0));
    return true;
}

void EditorWindow::adjustPhysicalSize (uint32_t& width, uint32_t& height) const
{
    const double scale = pixelScale();
    const auto size = constrain (toLogical (width, scale), toLogical (height, scale));
    width = toPhysical (size.getWidth(), scale);
    height = toPhysical (size.getHeight(), scale);
}

bool EditorWindow::setPhysicalSize (uint32_t width, uint32_t height)
{
    uint32_t w = width, h = height;
    adjustPhysicalSize (w, h);
    const double scale = pixelScale();
    setSize (toLogical (w, scale), toLogical (h, scale));
    return w == width && h == height;
}

void EditorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void EditorWindow::resized()
{
    if (followingEditor || editor == nullptr)
        return;
    resizingEditor = true;
    editor->setBounds (getLocalBounds());
    resizingEditor = false;
    lastEditorBounds = editor->getBounds();
}

void EditorWindow::childBoundsChanged (juce::Component* child)
{
    if (resizingEditor || child != editor.get() || editor->getBounds() == lastEditorBounds)
        return;

    // The editor changed its own size (its scale setting, its corner): the host's window follows,
    // or the editor goes back when the host says no.
    followingEditor = true;
    setSize (editor->getWidth(), editor->getHeight());
    followingEditor = false;

    const double scale = pixelScale();
    if (requestResize && ! requestResize (toPhysical (editor->getWidth(), scale), toPhysical (editor->getHeight(), scale)))
    {
        resizingEditor = true;
        editor->setBounds (lastEditorBounds);
        resizingEditor = false;
        followingEditor = true;
        setSize (lastEditorBounds.getWidth(), lastEditorBounds.getHeight());
        followingEditor = false;
        return;
    }
    lastEditorBounds = editor->getBounds();
}
} // namespace selvane::clap
