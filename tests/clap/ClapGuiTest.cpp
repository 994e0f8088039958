// The editor embedded in a host's X11 window, under Xvfb: create, parent, show, resize, destroy.
#include "ClapBundleSupport.h"
#include "HostWindow.h"

#include <cstdlib>

namespace selvane::testing
{
namespace
{
// Builds the window descriptor that set_parent takes; x11 carries the X11 window id.
clap_window_t windowOf (const char* api, unsigned long x11)
{
    clap_window_t w {};
    w.api = api;
    w.x11 = x11;
    return w;
}

class ClapGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host window is larger than the editor's 1332 x 926 default, so the embedded child
        // fits inside it.
        window = HostWindow::open (2100, 1500);
        if (window == nullptr)
            GTEST_SKIP() << "no X display to embed into";
        ASSERT_NE (host.load (bundleFactory()), nullptr);
        gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
    }

    // Creates the editor (with createEditor's retries), parents it to the host window and shows
    // it; false at the first step that fails, since && skips the steps after it.
    bool openEditor()
    {
        if (! createEditor (host))
            return false;
        const auto* p = host.plugin();
        const auto parent = windowOf (CLAP_WINDOW_API_X11, window->id());
        return gui->set_parent (p, &parent) && gui->show (p);
    }

    // Members are destroyed in reverse order, so host, and with it the plugin, goes before the
    // window it was embedded in.
    std::unique_ptr<HostWindow> window;
    TestHost host;
    const clap_plugin_gui_t* gui = nullptr;
};

TEST_F (ClapGui, OffersOnlyAnEmbeddedX11Window)
{
    const auto* p = host.plugin();
    // Only an embedded X11 window is supported; a floating one, Wayland and a null api are
    // refused.
    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui->is_api_supported (p, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    // A null pointer for the api is refused.
    EXPECT_FALSE (gui->get_preferred_api (p, nullptr, &floating));
    // create refuses the same combinations that is_api_supported rejects.
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->create (p, "cocoa", false));
}

TEST_F (ClapGui, EmbedsTheEditorInTheHostWindowAnyNumberOfTimes)
{
    // Three full rounds show that destroy leaves the plugin ready for another create.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (createEditor (host));
        // createEditor may have reloaded the plugin, so the pointer is read only after it.
        const auto* p = host.plugin();
        EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (p, &width, &height));
        EXPECT_EQ (width, 1332u);
        EXPECT_EQ (height, 926u);

        const auto parent = windowOf (CLAP_WINDOW_API_X11, window->id());
        ASSERT_TRUE (gui->set_parent (p, &parent));
        ASSERT_TRUE (gui->show (p));
        // Pumping runs the event loop so the X requests reach the server before the window is
        // inspected.
        host.pump (250);
        EXPECT_EQ (window->childCount(), 1);
        int shownWidth = 0, shownHeight = 0;
        window->childSize (shownWidth, shownHeight);
        // The child's actual size on the server must match what get_size reported.
        EXPECT_EQ (shownWidth, (int) width);
        EXPECT_EQ (shownHeight, (int) height);

        EXPECT_TRUE (gui->hide (p));
        host.pump (30);
        gui->destroy (p);
        host.pump (30);
        EXPECT_EQ (window->childCount(), 0) << "nothing is left in the host's window";
    }
    // Processing carries on untouched by the editor's comings and goings.
    ASSERT_TRUE (host.activate (48000.0, 256));
    EXPECT_EQ (host.process (256), CLAP_PROCESS_CONTINUE);
}

// A host that installs a strict X error handler sees no error from the embedded editor.
TEST_F (ClapGui, AHostsStrictXErrorHandlerSeesNoErrorFromTheEditor)
{
    ASSERT_TRUE (createEditor (host));
    // Installed once JUCE has opened its display (it sets a handler of its own then).
    HostWindow::startCountingXErrors();
    const auto* p = host.plugin();
    const auto parent = windowOf (CLAP_WINDOW_API_X11, window->id());
    ASSERT_TRUE (gui->set_parent (p, &parent));
    // Each step gets time to reach the server while the counting handler is installed, so errors
    // it raises are counted.
    host.pump (100);
    ASSERT_TRUE (gui->show (p));
    host.pump (250);
    EXPECT_TRUE (gui->hide (p));
    host.pump (30);
    gui->destroy (p);
    host.pump (30);
    // stopCountingXErrors returns the number of errors seen since counting started.
    EXPECT_EQ (HostWindow::stopCountingXErrors(), 0);
    // The window-manager atoms the editor's windows use exist on the display.
    EXPECT_TRUE (HostWindow::atomExists ("WM_STATE"));
    EXPECT_TRUE (HostWindow::atomExists ("WM_PROTOCOLS"));
}

TEST_F (ClapGui, ResizesWithinTheEditorsLimits)
{
    ASSERT_TRUE (openEditor());
    const auto* p = host.plugin();
    ASSERT_TRUE (gui->can_resize (p));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);

    // adjust_size writes back the nearest size the editor allows, so 10 grows and 100000 shrinks,
    // with the default width lying between the two.
    uint32_t smallest[2] { 10, 10 }, largest[2] { 100000, 100000 };
    ASSERT_TRUE (gui->adjust_size (p, &smallest[0], &smallest[1]));
    ASSERT_TRUE (gui->adjust_size (p, &largest[0], &largest[1]));
    EXPECT_GT (smallest[0], 10u);
    EXPECT_LT (largest[0], 100000u);
    EXPECT_LE (smallest[0], 1332u);
    EXPECT_GE (largest[0], 1332u);

    // An adjusted size is taken as it is; any other is brought to the nearest it can be.
    EXPECT_TRUE (gui->set_size (p, largest[0], largest[1]));
    host.pump (100);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (p, &w, &h));
    EXPECT_EQ (w, largest[0]);
    EXPECT_EQ (h, largest[1]);

    // A size that was not adjusted returns false, but the editor still takes the nearest allowed
    // one, which is what adjust_size gave for that request.
    EXPECT_FALSE (gui->set_size (p, 10, 10));
    ASSERT_TRUE (gui->get_size (p, &w, &h));
    EXPECT_EQ (w, smallest[0]);
    EXPECT_EQ (h, smallest[1]);
    host.pump (100);
    int shownWidth = 0, shownHeight = 0;
    window->childSize (shownWidth, shownHeight);
    EXPECT_EQ (shownWidth, (int) smallest[0]);
    EXPECT_EQ (shownHeight, (int) smallest[1]);
    gui->destroy (p);
}

TEST_F (ClapGui, RefusesBadWindowsAndCallsWithoutAnEditor)
{
    const clap_plugin_t* p = host.plugin();
    uint32_t w = 0, h = 0;
    const auto parent = windowOf (CLAP_WINDOW_API_X11, window->id());
    // Before create, every call that needs an editor fails, and destroy does nothing.
    EXPECT_FALSE (gui->set_parent (p, &parent));
    EXPECT_FALSE (gui->get_size (p, &w, &h));
    EXPECT_FALSE (gui->show (p));
    EXPECT_FALSE (gui->set_size (p, 800, 600));
    gui->destroy (p); // nothing to destroy

    ASSERT_TRUE (createEditor (host));
    // createEditor may have reloaded the plugin, so the pointer is refreshed.
    p = host.plugin();
    // A null size pointer, a null window, the wrong api, a null api and window id 0 are each
    // refused, and a transient parent is refused for an embedded editor.
    EXPECT_FALSE (gui->get_size (p, nullptr, &h));
    EXPECT_FALSE (gui->set_parent (p, nullptr));
    const auto otherApi = windowOf (CLAP_WINDOW_API_WIN32, window->id());
    EXPECT_FALSE (gui->set_parent (p, &otherApi));
    const auto noApi = windowOf (nullptr, window->id());
    EXPECT_FALSE (gui->set_parent (p, &noApi));
    const auto noWindow = windowOf (CLAP_WINDOW_API_X11, 0);
    EXPECT_FALSE (gui->set_parent (p, &noWindow));
    EXPECT_FALSE (gui->set_transient (p, &parent));

    // A window id that names nothing: the X server complains, the plug-in carries on.
    const auto stale = windowOf (CLAP_WINDOW_API_X11, 0x3fffff0);
    // The results are ignored: the plugin only has to survive and still accept a valid parent
    // afterwards.
    gui->set_parent (p, &stale);
    gui->show (p);
    host.pump (100);
    ASSERT_TRUE (gui->set_parent (p, &parent));
    host.pump (100);
    // After the stale parent, the editor ends up as the only child of the real window.
    EXPECT_EQ (window->childCount(), 1);
    gui->destroy (p);
}

TEST_F (ClapGui, EditorRequestsItsOwnSizeFromTheHost)
{
    ASSERT_TRUE (openEditor());
    const auto* p = host.plugin();
    host.pump (50);
    // The baseline is taken after pumping, so requests made while the editor opened are not
    // counted.
    const int before = host.resizeRequests.load();
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (p, &w, &h));
    // A host-driven resize is the host's own doing and asks nothing back.
    uint32_t aw = w + 40, ah = h + 30;
    // The size is adjusted first, so set_size gets one the editor allows.
    gui->adjust_size (p, &aw, &ah);
    gui->set_size (p, aw, ah);
    host.pump (50);
    EXPECT_EQ (host.resizeRequests.load(), before);
    gui->destroy (p);
}

TEST (ClapGuiHosts, TheMessageLoopMovesToTheNextInstanceWhenTheFirstGoes)
{
    auto window = HostWindow::open (1400, 1000);
    if (window == nullptr)
        GTEST_SKIP() << "no X display to embed into";

    // The first host is held on the heap so it can be destroyed partway through the test while the
    // second lives on.
    auto first = std::make_unique<TestHost>();
    TestHost second;
    ASSERT_NE (first->load (bundleFactory()), nullptr);
    ASSERT_NE (second.load (bundleFactory()), nullptr);
    // Only the first instance registers JUCE's descriptors with its host; the second gets none
    // while the first exists.
    EXPECT_FALSE (first->watchedFds.empty()) << "the first host watches JUCE's descriptors";
    EXPECT_TRUE (second.watchedFds.empty());

    // Destroying the first instance must hand the descriptors to the second's host.
    first.reset();
    EXPECT_FALSE (second.watchedFds.empty()) << "the descriptors were handed on";

    const auto* gui = second.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    const auto parent = windowOf (CLAP_WINDOW_API_X11, window->id());
    // The editor works on the second instance after the hand-over.
    ASSERT_TRUE (createEditor (second));
    ASSERT_TRUE (gui->set_parent (second.plugin(), &parent));
    ASSERT_TRUE (gui->show (second.plugin()));
    second.pump (200);
    EXPECT_EQ (window->childCount(), 1);
    gui->destroy (second.plugin());
}

TEST (ClapGuiHosts, AHostWithoutTimersGetsNoEditorButAWorkingPlugin)
{
    TestHost::Offers offers;
    // With no timers and no descriptors, even the otherwise supported embedded X11 editor is
    // refused, but audio and state still work.
    offers.timers = false;
    offers.fds = false;
    TestHost host (offers);
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    EXPECT_FALSE (gui->is_api_supported (host.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (host.plugin(), CLAP_WINDOW_API_X11, false));

    ASSERT_TRUE (host.activate (44100.0, 512));
    InputEvents in;
    in.noteOn (0, 36);
    EXPECT_EQ (host.process (512, &in), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (host.left));
    EXPECT_FALSE (saveState (host).empty());
}

TEST (ClapGuiHosts, WithoutADisplayTheEditorIsRefused)
{
    // The value is copied into a string before setenv, since setenv may invalidate the pointer
    // getenv returned.
    const char* display = std::getenv ("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    // DISPLAY is pointed at a display the test expects no connection to.
    setenv ("DISPLAY", ":31999", 1);
    {
        // The inner scope unloads the host before DISPLAY is restored.
        TestHost host;
        ASSERT_NE (host.load (bundleFactory()), nullptr);
        const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        EXPECT_FALSE (gui->create (host.plugin(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (host.activate (48000.0, 128));
        EXPECT_EQ (host.process (128), CLAP_PROCESS_CONTINUE);
    }
    // The earlier value is put back, or the variable is removed if it was unset, so later tests
    // see the environment as it was.
    if (display != nullptr)
        setenv ("DISPLAY", saved.c_str(), 1);
    else
        unsetenv ("DISPLAY");
}
} // namespace
} // namespace selvane::testing
