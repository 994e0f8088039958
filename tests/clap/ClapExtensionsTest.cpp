// The extensions a host finds on the plug-in, and what each reports.
#include "ClapBundleSupport.h"

#include <cstring>

namespace selvane::testing
{
namespace
{
// Each test gets a fresh host with the plugin already loaded; the ASSERT in SetUp stops the test
// body from running if loading fails.
class ClapExtensions : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (host.load (bundleFactory()), nullptr); }
    TestHost host;
};

TEST_F (ClapExtensions, OffersEveryExtensionAHostLooksFor)
{
    // Every id listed must give a table, including both the stable and the compatibility
    // track-info ids.
    for (const char* id : { CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY,
                            CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT,
                            CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_NOTE_NAME, CLAP_EXT_GUI })
        EXPECT_NE (host.plugin()->get_extension (host.plugin(), id), nullptr) << id;
    // Ids that must give null: extensions that are not offered, an empty string, and a draft
    // params id that differs from the stable one.
    for (const char* id : { "clap.audio-ports-config", "clap.voice-info", "", "clap.params.draft/0" })
        EXPECT_EQ (host.plugin()->get_extension (host.plugin(), id), nullptr) << id;
    EXPECT_EQ (host.plugin()->get_extension (host.plugin(), nullptr), nullptr);
}

TEST_F (ClapExtensions, HasOneStereoOutputNamedOutAndNoInput)
{
    const auto* ports = host.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* p = host.plugin();
    // The second argument is is_input, so true counts inputs and false counts outputs.
    EXPECT_EQ (ports->count (p, true), 0u);
    ASSERT_EQ (ports->count (p, false), 1u);
    clap_audio_port_info_t info {};
    ASSERT_TRUE (ports->get (p, 0, false, &info));
    EXPECT_STREQ (info.name, "Out");
    EXPECT_EQ (info.channel_count, 2u);
    EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
    EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_EQ (info.in_place_pair, CLAP_INVALID_ID);
    // An index out of range, the wrong direction and a null info pointer each make get fail.
    EXPECT_FALSE (ports->get (p, 1, false, &info));
    EXPECT_FALSE (ports->get (p, 0, true, &info));
    EXPECT_FALSE (ports->get (p, 0, false, nullptr));
}

TEST_F (ClapExtensions, TakesNotesInTheClapAndMidiDialects)
{
    const auto* ports = host.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    const auto* p = host.plugin();
    EXPECT_EQ (ports->count (p, false), 0u);
    ASSERT_EQ (ports->count (p, true), 1u);
    clap_note_port_info_t info {};
    ASSERT_TRUE (ports->get (p, 0, true, &info));
    EXPECT_EQ (info.id, 0u);
    EXPECT_EQ (info.supported_dialects, uint32_t (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
    // Both dialects are accepted, with CLAP preferred over MIDI.
    EXPECT_EQ (info.preferred_dialect, uint32_t (CLAP_NOTE_DIALECT_CLAP));
    EXPECT_FALSE (ports->get (p, 1, true, &info));
    EXPECT_FALSE (ports->get (p, 0, false, &info));
}

TEST_F (ClapExtensions, ReportsAnEightSecondTailAtTheActiveRate)
{
    const auto* tail = host.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    // The tail is counted in samples, so it scales with the rate: 8 s at 44100 Hz is 352800
    // samples; each rate gets its own activation, and the plugin is deactivated before the next
    // one.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ASSERT_TRUE (host.activate (rate, 512));
        EXPECT_EQ (tail->get (host.plugin()), static_cast<uint32_t> (8.0 * rate)) << rate;
        host.deactivate();
    }
}

TEST_F (ClapExtensions, LatencyIsSteadyWhileActive)
{
    const auto* latency = host.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    // The sound's own delay, as the VST3 build reports it, before and after activation: a
    // sample for the 2x core and 63 for the limiter's look-ahead, the same at every rate.
    EXPECT_EQ (latency->get (host.plugin()), 64u);
    ASSERT_TRUE (host.activate (48000.0, 512));
    const auto reported = latency->get (host.plugin());
    EXPECT_EQ (reported, 64u);
    // These count the plugin's calls back to the host; zero means the plugin never asked the host
    // to query its latency again or to restart it.
    EXPECT_EQ (host.latencyChanges.load(), 0) << "nothing changed";
    // Processing a block must not shift the reported value either.
    host.process (512);
    EXPECT_EQ (latency->get (host.plugin()), reported);
    EXPECT_EQ (host.restarts.load(), 0);
}

TEST_F (ClapExtensions, RendersRealtimeOrOffline)
{
    const auto* render = host.extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
    const auto* p = host.plugin();
    EXPECT_FALSE (render->has_hard_realtime_requirement (p));
    // Offline rendering is accepted while inactive, and processing still continues under it.
    EXPECT_TRUE (render->set (p, CLAP_RENDER_OFFLINE));
    ASSERT_TRUE (host.activate (48000.0, 512));
    EXPECT_EQ (host.process (512), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (render->set (p, CLAP_RENDER_REALTIME));
    // Values other than the two render modes are refused.
    EXPECT_FALSE (render->set (p, 2));
    EXPECT_FALSE (render->set (p, -1));
}

TEST_F (ClapExtensions, NamesNoKeysAndHearsOfTrackChanges)
{
    const auto* names = host.extension<clap_plugin_note_name_t> (CLAP_EXT_NOTE_NAME);
    clap_note_name_t name {};
    // No note names are offered, so index 0 is already out of range.
    EXPECT_EQ (names->count (host.plugin()), 0u);
    EXPECT_FALSE (names->get (host.plugin(), 0, &name));

    const auto* track = host.extension<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO);
    // A track name as long as the field, with no terminator: read safely.
    std::memset (host.track.name, 'x', sizeof (host.track.name));
    // changed returns nothing, so the test passes if the name is read without running past the
    // field; the second call, with no flags set, marks no track field as valid.
    track->changed (host.plugin());
    host.track.flags = 0;
    track->changed (host.plugin());
}

TEST (ClapHostOffers, APluginLoadsUnderAHostThatOffersNothing)
{
    TestHost::Offers nothing;
    // Every offer in the list is turned off, so the plugin sees none of the host's optional
    // extensions.
    nothing = { false, false, false, false, false, false, false, false };
    TestHost host (nothing);
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    // A flush still sets a parameter without the host's extensions, and reading it back gives the
    // same value within 0.5.
    setByFlush (host, { { "filterCutoff", 700.0 } });
    EXPECT_NEAR (valueOf (host, "filterCutoff"), 700.0, 0.5);
    ASSERT_TRUE (host.activate (44100.0, 256));
    InputEvents in;
    in.noteOn (0, 40);
    EXPECT_EQ (host.process (256, &in), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (host.left));
    // The state saved here must load back into the same instance.
    const auto saved = saveState (host);
    MemoryInStream back (saved);
    EXPECT_TRUE (host.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (host.plugin(), &back.stream));
}

TEST (ClapHostOffers, HostTablesWithMissingFunctionsAreTreatedAsAbsent)
{
    // A host that answers every extension query with a table of nulls.
    static const void* const zeros[16] {};
    clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    host.name = "hollow";
    host.version = "0";
    // A lambda without captures converts to the plain function pointer the field needs.
    host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return zeros; };
    const auto& factory = bundleFactory();
    const auto* p = factory.create_plugin (&factory, &host, "com.orrimat.selvane");
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->init (p));
    // Activated with a minimum of 1 frame and a maximum of 128, the size of the block below.
    ASSERT_TRUE (p->activate (p, 48000.0, 1, 128));
    p->start_processing (p);
    std::vector<float> l (128), r (128);
    float* channels[2] { l.data(), r.data() };
    clap_audio_buffer_t out {};
    out.data32 = channels;
    out.channel_count = 2;
    // Only the output buffer is filled in; everything else in the block stays zeroed.
    clap_process_t block {};
    block.frames_count = 128;
    block.audio_outputs = &out;
    block.audio_outputs_count = 1;
    EXPECT_EQ (p->process (p, &block), CLAP_PROCESS_CONTINUE);
    p->stop_processing (p);
    p->deactivate (p);
    // Teardown runs in reverse order: stop processing, deactivate, destroy.
    p->destroy (p);
}
} // namespace
} // namespace selvane::testing
