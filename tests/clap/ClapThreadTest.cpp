// Hosts that call main-thread functions from other threads: refused or harmless, never a crash
// or a hang.
#include "ClapBundleSupport.h"
#include "HostWindow.h"

#include <atomic>
#include <chrono>
#include <future>
#include <random>

namespace selvane::testing
{
namespace
{
clap_window_t x11Window (unsigned long id)
{
    clap_window_t w {};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = id;
    return w;
}

TEST (ClapThreads, MainThreadCallsFromAnotherThreadAreRefusedOrHarmless)
{
    auto window = HostWindow::open (1400, 1000);
    TestHost host;
    const clap_plugin_t* p = host.load (bundleFactory());
    ASSERT_NE (p, nullptr);
    const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    if (window != nullptr)
    {
        const auto parent = x11Window (window->id());
        ASSERT_TRUE (createEditor (host));
        p = host.plugin();
        ASSERT_TRUE (gui->set_parent (p, &parent));
        ASSERT_TRUE (gui->show (p));
        host.pump (100);
    }

    std::thread worker ([&] {
        uint32_t w = 0, h = 0;
        EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->get_size (p, &w, &h));
        EXPECT_FALSE (gui->set_size (p, 900, 700));
        EXPECT_FALSE (gui->show (p));
        EXPECT_FALSE (gui->hide (p));
        // Timer, descriptor and callback entries belong to the main loop: ignored elsewhere.
        for (const auto& [id, period] : host.timers)
            host.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT)->on_timer (p, id);
        for (const auto& [fd, flags] : host.watchedFds)
            host.extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT)->on_fd (p, fd, flags);
        p->on_main_thread (p);
        // Reading parameters and state does no harm from here.
        const auto* params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        EXPECT_EQ (params->count (p), 361u);
        double v = 0.0;
        EXPECT_TRUE (params->get_value (p, idOf ("filterCutoff"), &v));
        EXPECT_FALSE (saveState (host).empty());
    });
    worker.join();

    if (window != nullptr)
    {
        host.pump (50);
        EXPECT_EQ (window->childCount(), 1) << "the editor is still in place";
        gui->destroy (p);
    }
}

// The host destroys one instance from a worker while its main loop keeps serving another: the
// editor and processor go on the main thread, which the other instance's timer keeps turning.
TEST (ClapThreads, DestroyFromAnotherThreadWhileTheHostLoopRuns)
{
    auto window = HostWindow::open (1400, 1000);
    TestHost leaving, staying;
    const clap_plugin_t* p = leaving.load (bundleFactory());
    ASSERT_NE (p, nullptr);
    if (window != nullptr)
    {
        const auto* gui = leaving.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        const auto parent = x11Window (window->id());
        ASSERT_TRUE (createEditor (leaving));
        p = leaving.plugin();
        ASSERT_TRUE (gui->set_parent (p, &parent));
        ASSERT_TRUE (gui->show (p));
        leaving.pump (50);
    }
    ASSERT_NE (staying.load (bundleFactory()), nullptr);
    ASSERT_TRUE (leaving.activate (48000.0, 256));
    leaving.deactivate();

    auto done = std::async (std::launch::async, [&] { leaving.unload(); });
    const auto start = std::chrono::steady_clock::now();
    while (done.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        staying.pump (5);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (900))
        << "the running main loop took the work at once";

    staying.pump (50);
    EXPECT_FALSE (staying.watchedFds.empty()) << "the remaining instance took over JUCE's descriptors";
    if (window != nullptr)
    {
        EXPECT_EQ (window->childCount(), 0);
    }
}

// A host that blocks its main thread while a worker destroys the plug-in, editor open: after a
// short wait the worker does the work itself. No hang, no crash.
TEST (ClapThreads, DestroyFromAnotherThreadWhileTheMainThreadIsBlocked)
{
    auto window = HostWindow::open (1400, 1000);
    TestHost host;
    const clap_plugin_t* p = host.load (bundleFactory());
    ASSERT_NE (p, nullptr);
    if (window != nullptr)
    {
        const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        const auto parent = x11Window (window->id());
        ASSERT_TRUE (createEditor (host));
        p = host.plugin();
        ASSERT_TRUE (gui->set_parent (p, &parent));
        ASSERT_TRUE (gui->show (p));
    }
    host.pump (50);
    std::thread worker ([&] { host.unload(); });
    worker.join();
    EXPECT_EQ (host.plugin(), nullptr);
    if (window != nullptr)
    {
        EXPECT_EQ (window->childCount(), 0);
    }
}

// A host that gives no timer: the plug-in's messages run on a thread of its own, and the host's
// main thread, which restores states and sets parameters, is not that thread. The audio thread
// plays and automates meanwhile. Nothing races or crashes, and the last restore is what stays.
TEST (ClapThreads, RestoresAndParameterSetsOnAHostMainThreadThatIsNotTheMessageThread)
{
    TestHost::Offers offers;
    offers.timers = false;
    offers.fds = false;
    TestHost host (offers);
    ASSERT_NE (host.load (bundleFactory()), nullptr);

    // Three sounds, each set through a flush.
    std::vector<std::vector<uint8_t>> sounds;
    for (const double cutoff : { 300.0, 2500.0, 9000.0 })
    {
        setByFlush (host, { { "filterCutoff", cutoff }, { "osc1Wave", cutoff / 1000.0 }, { "drive", cutoff / 1000.0 } });
        sounds.push_back (saveState (host));
        ASSERT_FALSE (sounds.back().empty());
    }
    ASSERT_TRUE (host.activate (48000.0, 256));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        std::mt19937 random (3);
        while (running)
        {
            InputEvents in;
            in.param (10, idOf ("filterReso"), std::uniform_real_distribution<double> (0.0, 1.0) (random));
            if (blocks % 6 == 0)
                in.noteOn (0, 48 + (int) (random() % 12));
            if (blocks % 6 == 4)
                for (int key = 48; key < 60; ++key)
                    in.noteOff (5, key);
            host.process (256, &in);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const auto* state = host.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    std::mt19937 random (5);
    bool everyLoadTaken = true;
    for (int op = 0; op < 1500; ++op)
    {
        if (random() % 3 == 0)
        {
            EXPECT_FALSE (saveState (host).empty());
            continue;
        }
        MemoryInStream in (sounds[random() % sounds.size()]);
        everyLoadTaken = state->load (host.plugin(), &in.stream) && everyLoadTaken;
    }
    running = false;
    audio.join();
    EXPECT_TRUE (everyLoadTaken);
    EXPECT_GT (blocks.load(), 20) << "the audio thread stalled";

    MemoryInStream last (sounds[1]);
    ASSERT_TRUE (state->load (host.plugin(), &last.stream));
    host.pump (100);
    EXPECT_TRUE (saveState (host) == sounds[1]) << "the plug-in does not hold the last restored state";
    host.deactivate();
}
} // namespace
} // namespace selvane::testing
