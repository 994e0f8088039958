// The CLAP wrapper's cost on top of the processor: one 512-sample block at 48 kHz with a growing
// number of parameter changes, each of which splits the block.
#include "bench/BenchSupport.h"

#include "ParameterBridge.h"
#include "PluginFactory.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
// Builds the plugin through the CLAP factory, activates it for 512-sample blocks at 48 kHz, and
// then processes the same block with the same event list on every iteration, so each block carries
// the same number of parameter changes.
void clapBlockWithAutomation (benchmark::State& state)
{
    constexpr uint32_t block = 512;
    constexpr double rate = 48000.0;
    const auto changes = static_cast<uint32_t> (state.range (0));

    clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    host.name = "bench";
    host.version = "1";
    const auto& factory = selvane::clap::pluginFactory();
    const auto* plugin = factory.create_plugin (&factory, &host, "com.orrimat.selvane");
    plugin->init (plugin);
    plugin->activate (plugin, rate, 1, block);
    plugin->start_processing (plugin);

    // Changes spread evenly over the block, alternating between two cutoffs.
    std::vector<clap_event_param_value_t> events (changes);
    for (uint32_t i = 0; i < changes; ++i)
    {
        auto& e = events[i];
        // The event time is i * block / changes in integer maths: with 8 changes the times are 0,
        // 64, …, 448. With 0 changes the loop never runs, so the division is never reached.
        e.header = { sizeof (e), i * block / changes, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = selvane::clap::ParameterBridge::stableIdFor ("filterCutoff");
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = (i % 2) != 0 ? 800.0 : 3000.0;
    }
    clap_input_events_t in {};
    // ctx points at the vector. The capture-less lambdas below convert to the plain function
    // pointers CLAP needs, and they cast ctx back to reach the events.
    in.ctx = &events;
    using List = std::vector<clap_event_param_value_t>;
    in.size = [] (const clap_input_events_t* l) { return static_cast<uint32_t> (static_cast<List*> (l->ctx)->size()); };
    in.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
        return &(*static_cast<List*> (l->ctx))[i].header;
    };
    clap_output_events_t out {};
    // Every output event is accepted and thrown away.
    out.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };

    std::vector<float> left (block), right (block);
    float* channels[2] { left.data(), right.data() };
    clap_audio_buffer_t output {};
    output.data32 = channels;
    output.channel_count = 2;
    clap_process_t process {};
    // In CLAP, -1 means no steady time is available.
    process.steady_time = -1;
    process.frames_count = block;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &in;
    process.out_events = &out;

    const selvane::bench::RealTimeMeter meter;
    for (auto _ : state)
    {
        plugin->process (plugin, &process);
        benchmark::DoNotOptimize (left.data());
    }
    // Each iteration renders one block of 512 frames, so the real-time factor is measured against
    // the host rate.
    meter.report (state, rate, static_cast<int> (block));

    // Teardown runs in the reverse order of the setup calls.
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace

BENCHMARK (clapBlockWithAutomation)->Arg (0)->Arg (8)->Arg (64)->ArgName ("changes");
