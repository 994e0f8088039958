// A host's call into the plug-in is answered, never interrupted by a call back into the host: what
// the host must hear (rescans, the dirty mark, the latency) waits for the main thread the plug-in
// asks for. Inside a call only what CLAP marks [thread-safe] may be asked: the main-thread callback,
// a block, a restart, a flush (not from a block), and the editor's own requests.
#include "ClapBundleSupport.h"
#include "HostWindow.h"

namespace selvane::testing
{
namespace
{
const std::initializer_list<const char*> askingOnly { "request_callback", "request_process", "request_restart",
                                                      "params.request_flush", "gui.resize_hints_changed",
                                                      "gui.request_resize", "gui.request_show", "gui.request_hide" };

clap_window_t x11Window (unsigned long id)
{
    clap_window_t w {};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = id;
    return w;
}

bool loadState (TestHost& host, const std::vector<uint8_t>& bytes)
{
    const auto call = host.recorder.call ("state.load");
    MemoryInStream in (bytes);
    return host.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (host.plugin(), &in.stream);
}

void flush (TestHost& host, const std::vector<std::pair<const char*, double>>& values)
{
    const auto call = host.recorder.call ("params.flush");
    setByFlush (host, values);
}

TEST (ClapReentrancy, RestoresEditsAndBlocksNeverCallTheHostBackFromInsideTheCall)
{
    for (const bool withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "editor open" : "no editor");
        auto window = withEditor ? HostWindow::open (1400, 1000) : nullptr;
        if (withEditor && window == nullptr)
            continue;
        TestHost host;
        ASSERT_NE (host.load (bundleFactory()), nullptr);
        if (withEditor)
        {
            const auto parent = x11Window (window->id());
            ASSERT_TRUE (createEditor (host));
            const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
            ASSERT_TRUE (gui->set_parent (host.plugin(), &parent));
            ASSERT_TRUE (gui->show (host.plugin()));
        }
        host.pump (100);

        // Two sounds to restore, and the edits a host sends between them.
        setByFlush (host, { { "filterCutoff", 900.0 }, { "filterReso", 0.4 }, { "osc1Wave", 3.0 } });
        const auto first = saveState (host);
        setByFlush (host, { { "filterCutoff", 4000.0 }, { "filterReso", 0.1 }, { "osc1Wave", 1.0 } });
        const auto second = saveState (host);
        host.pump (50);
        host.recorder.clear();
        const int rescansBefore = host.rescans.load();

        // Inactive: restores and edits by flush.
        ASSERT_TRUE (loadState (host, first));
        flush (host, { { "filterCutoff", 2000.0 } });
        ASSERT_TRUE (loadState (host, second));
        host.pump (60);
        // Active: restores beside blocks that carry edits, notes and a restore's aftermath.
        ASSERT_TRUE (host.activate (48000.0, 256));
        for (int round = 0; round < 4; ++round)
        {
            ASSERT_TRUE (loadState (host, round % 2 == 0 ? first : second));
            for (int block = 0; block < 6; ++block)
            {
                InputEvents in;
                if (block == 0)
                {
                    in.param (0, idOf ("filterCutoff"), 300.0 + 500.0 * round);
                    in.noteOn (10, 48 + round);
                }
                if (block == 3)
                    in.param (40, idOf ("filterReso"), 0.2 + 0.1 * round);
                OutputEvents out;
                EXPECT_NE (host.process (256, &in, &out), CLAP_PROCESS_ERROR);
            }
            host.pump (40);
        }
        host.deactivate();
        host.pump (60);

        const auto noted = host.recorder.noted (askingOnly);
        EXPECT_TRUE (noted.empty()) << HostCallRecorder::describe (noted);
        EXPECT_GT (host.rescans.load(), rescansBefore) << "the restores were told afterwards, from the main thread";
        EXPECT_NEAR (valueOf (host, "filterReso"), 0.5, 1.0e-6) << "the last edit stands";
    }
}
} // namespace
} // namespace selvane::testing
