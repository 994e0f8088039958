// The CLAP bundle hosted through the in-house CLAP test host.
#include "PluginUnderTest.h"
#include "RealtimeCheck.h"
#include "clap/ClapBundleSupport.h"
#include "clap/HostWindow.h"

#include <cmath>

namespace selvane::validation
{
namespace
{
using testing::TestHost;

class ClapPlugin final : public PluginUnderTest
{
public:
    // Exceptions from the host become error text. On success the parameter list is read at once,
    // so counts and ids are ready before the first parameter call.
    bool load (std::string& error)
    {
        try
        {
            if (host.load (testing::bundleFactory()) == nullptr)
            {
                error = "Selvane.clap refused to create or initialise a plug-in";
                return false;
            }
        }
        catch (const std::exception& e)
        {
            error = e.what();
            return false;
        }
        readParameterInfo();
        return true;
    }

    ~ClapPlugin() override
    {
        // The editor goes first so that gui destroy still reaches a live plug-in before unload.
        closeEditor();
        host.unload();
    }

    bool prepare (double sampleRate, int maximumBlockSize) override
    {
        // Deactivating first lets a second prepare at another rate or block size replace the
        // earlier activation.
        release();
        active = host.activate (sampleRate, static_cast<uint32_t> (maximumBlockSize));
        return active;
    }

    void release() override
    {
        host.deactivate();
        active = false;
    }

    void reset() override { host.plugin()->reset (host.plugin()); }

    int parameterCount() override { return static_cast<int> (info.size()); }

    std::string parameterName (int index) override { return info[static_cast<size_t> (index)].name; }

    double parameterValue (int index) override
    {
        const auto& i = info[static_cast<size_t> (index)];
        double plain = 0.0;
        params()->get_value (host.plugin(), i.id, &plain);
        // Example: a range of -60 to 6 with plain value -27 gives 33 / 66 = 0.5. A range whose
        // maximum is not above its minimum reads as 0.
        return i.max_value > i.min_value ? (plain - i.min_value) / (i.max_value - i.min_value) : 0.0;
    }

    void setParameter (int index, double normalised) override
    {
        // While active, a host hands the change to the next block; otherwise through a flush.
        if (active)
        {
            // Held until process builds its input list, so the change lands in the audio thread's
            // next block.
            queued.push_back ({ info[static_cast<size_t> (index)].id, plainValue (index, normalised) });
            return;
        }
        testing::InputEvents in;
        in.param (0, info[static_cast<size_t> (index)].id, plainValue (index, normalised));
        testing::OutputEvents out;
        // Whatever the plug-in reports back through the output events is dropped.
        params()->flush (host.plugin(), in.get(), out.get());
    }

    void process (int frames, const std::vector<HostEvent>& events) override
    {
        testing::InputEvents in;
        // Queued changes come first, at offset 0, ahead of the block's own events.
        for (const auto& [id, value] : queued)
            in.param (0, id, value);
        for (const auto& e : events)
        {
            const auto at = static_cast<uint32_t> (e.offset);
            switch (e.kind)
            {
                case HostEvent::Kind::noteOn: in.noteOn (at, e.number, e.value); break;
                case HostEvent::Kind::noteOff: in.noteOff (at, e.number); break;
                case HostEvent::Kind::controller:
                    // Status 0xb0 is a MIDI control change on channel 1, with controller number
                    // and value truncated to bytes.
                    in.midi (at, 0xb0, static_cast<uint8_t> (e.number), static_cast<uint8_t> (e.value));
                    break;
                case HostEvent::Kind::parameter:
                    // For parameter events the number is an index into the info list and the value
                    // is normalised.
                    in.param (at, info[static_cast<size_t> (e.number)].id, plainValue (e.number, e.value));
                    break;
            }
        }
        // Violations are tallied only around the plug-in's processing. The output and event
        // figures are then counted from the host's buffers.
        runAudioBlock (violations, [&] { host.process (static_cast<uint32_t> (frames), &in); });
        countBlock (violations, host.left.data(), host.right.data(), frames, events);
        // Cleared after the block, so each queued change is delivered once.
        queued.clear();
    }

    const float* output (int channel) const override { return channel == 0 ? host.left.data() : host.right.data(); }

    std::vector<std::uint8_t> saveState() override { return testing::saveState (host); }

    bool loadState (const std::vector<std::uint8_t>& state) override
    {
        testing::MemoryInStream in (state);
        // Counted whether or not the plug-in accepts the state.
        ++figures().stateRestores;
        return host.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (host.plugin(), &in.stream);
    }

    // The CLAP build offers no program list.
    int programCount() override { return 0; }
    void selectProgram (int) override {}

    bool openEditor() override
    {
        closeEditor();
        window = testing::HostWindow::open (2100, 1500);
        if (window == nullptr)
            return false;
        // Before activation the test host may reload the plug-in to ride out a busy display;
        // once active, one attempt.
        const bool created = active ? gui()->create (host.plugin(), CLAP_WINDOW_API_X11, false)
                                    : testing::createEditor (host);
        if (! created)
            return false;
        // A reload gives a new plug-in, so the cached parameter list is read again.
        if (! active)
            readParameterInfo();
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window->id();
        // Show is only tried once reparenting succeeded. The editor counts as open only when both
        // calls return true.
        editorOpen = gui()->set_parent (host.plugin(), &parent) && gui()->show (host.plugin());
        if (editorOpen)
            ++figures().editorOpenings;
        return editorOpen;
    }

    void closeEditor() override
    {
        // Also runs when creation failed after the window opened, so a half-made editor is
        // destroyed and the window dropped.
        if (editorOpen || window != nullptr)
        {
            if (host.plugin() != nullptr && gui() != nullptr)
                gui()->destroy (host.plugin());
            editorOpen = false;
            window.reset();
        }
    }

    void pumpMainLoop (int milliseconds) override { host.pump (milliseconds); }

private:
    const clap_plugin_params_t* params() const { return host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
    const clap_plugin_gui_t* gui() const { return host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI); }

    void readParameterInfo()
    {
        info.clear();
        const auto count = params()->count (host.plugin());
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_param_info_t entry {};
            if (params()->get_info (host.plugin(), i, &entry))
                info.push_back (entry);
        }
    }

    // Example: a stepped parameter ranging 0 to 4 at 0.6 gives 2.4, rounded to 2. An unstepped one
    // keeps 2.4.
    double plainValue (int index, double normalised) const
    {
        const auto& i = info[static_cast<size_t> (index)];
        const double plain = i.min_value + normalised * (i.max_value - i.min_value);
        return (i.flags & CLAP_PARAM_IS_STEPPED) != 0 ? std::round (plain) : plain;
    }

    TestHost host;
    std::vector<clap_param_info_t> info;
    std::vector<std::pair<clap_id, double>> queued;
    std::unique_ptr<testing::HostWindow> window;
    bool active = false, editorOpen = false;
};
} // namespace

std::unique_ptr<PluginUnderTest> loadClapPlugin (std::string& error)
{
    auto plugin = std::make_unique<ClapPlugin>();
    if (! plugin->load (error))
        return nullptr;
    // Only successful loads count as instances.
    ++figures().instances;
    return plugin;
}
} // namespace selvane::validation
