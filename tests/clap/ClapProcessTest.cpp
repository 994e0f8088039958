// Activation and audio blocks through the bundle: rates, block sizes, notes, automation and the
// events a careless or hostile host might send.
#include "ClapBundleSupport.h"

namespace selvane::testing
{
namespace
{
// everySampleWritten counts any sample still equal to this value as one the plug-in did not write.
// It can only detect gaps in buffers that held this value before the call.
constexpr float kUntouched = 12345.0f;

// Walks left and right in step by left's length and fails on the first sentinel in either channel.
bool everySampleWritten (const TestHost& host)
{
    for (size_t i = 0; i < host.left.size(); ++i)
        if (host.left[i] == kUntouched || host.right[i] == kUntouched)
            return false;
    return true;
}

// Plays a short phrase in blocks of the given size and reports whether every block came back
// finite and fully written.
::testing::AssertionResult playPhrase (TestHost& host, uint32_t block, uint32_t totalFrames)
{
    uint32_t done = 0;
    int blockIndex = 0;
    // Only whole blocks are played, so the phrase can run past totalFrames: 2048 frames in
    // 333-frame blocks take seven blocks, or 2331 frames.
    while (done < totalFrames)
    {
        InputEvents in;
        const uint32_t last = block - 1;
        if (blockIndex == 0)
        {
            in.noteOn (0, 45, 0.9);
            in.param (last / 2, idOf ("filterCutoff"), 1200.0);
        }
        // True only for the block whose frames run from done up to done + block and include frame
        // totalFrames / 2. With 333-frame blocks and 2048 frames that is block 3, starting at 999,
        // so both events land at offset 25.
        if (done <= totalFrames / 2 && totalFrames / 2 < done + block)
        {
            const uint32_t at = totalFrames / 2 - done;
            in.param (at, idOf ("osc1Wave"), 3.0);
            in.noteOff (at, 45);
        }
        // Each block must return CONTINUE, stay finite in both channels and be fully written. The
        // first failing check ends the phrase, with the block index in the message.
        if (host.process (block, &in) != CLAP_PROCESS_CONTINUE)
            return ::testing::AssertionFailure() << "block " << blockIndex << " failed";
        if (! allFinite (host.left) || ! allFinite (host.right))
            return ::testing::AssertionFailure() << "non-finite sample in block " << blockIndex;
        if (! everySampleWritten (host))
            return ::testing::AssertionFailure() << "block " << blockIndex << " left samples unwritten";
        done += block;
        ++blockIndex;
    }
    return ::testing::AssertionSuccess();
}

// Fifteen fresh instances cover three rates by five block sizes. The first phrase runs max(2048, 2
// * block) frames, so 4096-frame blocks play 8192 frames. The same instance is then reactivated at
// 96 kHz, or at 44.1 kHz if it started at 96 kHz, and plays two blocks.
TEST (ClapProcess, RendersFiniteAudioAtCommonRatesAndAnyBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (uint32_t block : { 1u, 2u, 64u, 333u, 4096u })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, blocks of " << block);
            TestHost host;
            ASSERT_NE (host.load (bundleFactory()), nullptr);
            ASSERT_TRUE (host.activate (rate, block));
            EXPECT_TRUE (playPhrase (host, block, std::max (2048u, 2 * block)));
            host.deactivate();
            // Activating again at another rate works on the same instance.
            ASSERT_TRUE (host.activate (rate == 96000.0 ? 44100.0 : 96000.0, block));
            EXPECT_TRUE (playPhrase (host, block, 2 * block));
        }
}

// Activation promises at most 64 frames, yet one 20000-frame block arrives. Every sample must
// still be written, and the cutoff event at sample 9000 must still take effect.
TEST (ClapProcess, HostBlocksLongerThanPromisedAreStillRenderedWhole)
{
    TestHost host;
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    ASSERT_TRUE (host.activate (48000.0, 64));
    InputEvents in;
    in.noteOn (10, 50);
    in.param (9000, idOf ("filterCutoff"), 300.0);
    EXPECT_EQ (host.process (20000, &in), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (everySampleWritten (host));
    EXPECT_TRUE (allFinite (host.left));
    EXPECT_NEAR (valueOf (host, "filterCutoff"), 300.0, 0.5);
}

// activate must refuse a zero, negative, NaN, infinite or 1e9 rate and a zero maximum block size.
// process and start_processing must refuse before any successful activation, and a second activate
// while active must be refused.
TEST (ClapProcess, RefusesActivationItCannotHonour)
{
    TestHost host;
    const auto* plugin = host.load (bundleFactory());
    ASSERT_NE (plugin, nullptr);

    struct Case { double rate; uint32_t maxFrames; };
    for (const auto& c : { Case { 0.0, 512 }, Case { -48000.0, 512 }, Case { std::nan (""), 512 },
                           Case { HUGE_VAL, 512 }, Case { 1.0e9, 512 }, Case { 48000.0, 0 } })
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, " << c.maxFrames << " frames");
        EXPECT_FALSE (plugin->activate (plugin, c.rate, 1, c.maxFrames));
    }

    clap_process_t idle {};
    idle.frames_count = 16;
    EXPECT_EQ (plugin->process (plugin, &idle), CLAP_PROCESS_ERROR) << "processing before activation";
    EXPECT_FALSE (plugin->start_processing (plugin));

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 256));
    EXPECT_FALSE (plugin->activate (plugin, 44100.0, 1, 256)) << "activating twice";
    EXPECT_EQ (plugin->process (plugin, nullptr), CLAP_PROCESS_ERROR);
    plugin->deactivate (plugin);
    plugin->deactivate (plugin); // twice is harmless
}

// Each malformed case goes through its own 256-frame block on the one instance, so any state an
// earlier case leaves carries into the next. Each block must still continue, stay finite and write
// every sample.
TEST (ClapProcess, IgnoresMalformedEventsAndKeepsPlaying)
{
    TestHost host;
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    ASSERT_TRUE (host.activate (48000.0, 256));

    struct Case
    {
        const char* what;
        std::function<void (InputEvents&)> add;
    };
    const std::vector<Case> cases {
        { "note on another port", [] (InputEvents& e) { e.noteOn (0, 60, 0.8, 0, 1); } },
        { "note on port -1", [] (InputEvents& e) { e.noteOn (0, 60, 0.8, 0, -1); } },
        { "key 128", [] (InputEvents& e) { e.noteOn (0, 128); } },
        { "key -1 on a note on", [] (InputEvents& e) { e.noteOn (0, -1); } },
        { "channel 16", [] (InputEvents& e) { e.noteOn (0, 60, 0.8, 16); } },
        { "velocity NaN", [] (InputEvents& e) { e.noteOn (0, 60, std::nan ("")); } },
        { "velocity 7", [] (InputEvents& e) { e.noteOn (0, 60, 7.0); } },
        { "note off key 300", [] (InputEvents& e) { e.noteOff (0, 300); } },
        { "unknown parameter id", [] (InputEvents& e) { e.param (0, 0x7ffffffe, 0.5); } },
        { "invalid parameter id", [] (InputEvents& e) { e.param (0, CLAP_INVALID_ID, 0.5); } },
        { "parameter value NaN", [] (InputEvents& e) { e.param (0, idOf ("outputGain"), std::nan ("")); } },
        { "parameter value infinite", [] (InputEvents& e) { e.param (0, idOf ("outputGain"), -HUGE_VAL); } },
        { "parameter far out of range", [] (InputEvents& e) { e.param (0, idOf ("outputGain"), 1.0e30); } },
        { "MIDI data byte with the high bit", [] (InputEvents& e) { e.midi (0, 0x90, 0xC0, 100); } },
        { "MIDI running status", [] (InputEvents& e) { e.midi (0, 0x40, 60, 100); } },
        { "MIDI on another port", [] (InputEvents& e) { e.midi (0, 0x90, 60, 100, 3); } },
        { "MIDI system message", [] (InputEvents& e) { e.midi (0, 0xF0, 1, 2); } },
        { "event beyond the block", [] (InputEvents& e) { e.noteOn (100000, 60); } },
        { "events out of order", [] (InputEvents& e) { e.noteOn (200, 60); e.noteOff (10, 60); } },
        { "header too small for its type", [] (InputEvents& e) {
              // A note-on whose header declares 8 bytes, fewer than clap_event_note_t, though the
              // full struct is passed.
              clap_event_note_t n {};
              n.header = { 8, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
              e.raw (&n, sizeof (n));
          } },
        { "another event space", [] (InputEvents& e) {
              clap_event_note_t n {};
              n.header = { sizeof (n), 0, 77, CLAP_EVENT_NOTE_ON, 0 };
              n.key = 60;
              e.raw (&n, sizeof (n));
          } },
        { "unknown event type", [] (InputEvents& e) {
              // A bare header with the core space and type 999, which the test treats as unknown.
              clap_event_header_t h { sizeof (clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, 999, 0 };
              e.raw (&h, sizeof (h));
          } },
        { "system exclusive", [] (InputEvents& e) {
              // A system exclusive event pointing at a fixed byte array; static keeps the bytes
              // alive after the lambda returns.
              static const uint8_t bytes[] { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
              clap_event_midi_sysex_t s {};
              s.header = { sizeof (s), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 };
              s.buffer = bytes;
              s.size = sizeof (bytes);
              e.raw (&s, sizeof (s));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InputEvents in;
        c.add (in);
        EXPECT_EQ (host.process (256, &in), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (allFinite (host.left) && allFinite (host.right));
        EXPECT_TRUE (everySampleWritten (host));
    }
    // The out-of-range gain was clamped, not taken literally.
    EXPECT_LE (valueOf (host, "outputGain"), 6.0);
}

TEST (ClapProcess, SurvivesMissingListsAndBuffers)
{
    TestHost host;
    const auto* plugin = host.load (bundleFactory());
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (host.activate (48000.0, 128));

    // An input list whose entries are missing.
    clap_input_events_t holes {};
    // Claims five entries, yet get returns null for each one; noFunctions leaves both size and get
    // null.
    holes.size = [] (const clap_input_events_t*) -> uint32_t { return 5; };
    holes.get = [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
    clap_input_events_t noFunctions {};

    std::vector<float> l (128), r (128), third (128);
    float* two[2] { l.data(), r.data() };
    float* one[1] { l.data() };
    float* three[3] { l.data(), r.data(), third.data() };
    float* withHole[2] { l.data(), nullptr };

    struct Case
    {
        const char* what;
        const clap_input_events_t* in;
        bool outEvents;
        float** channels;
        uint32_t channelCount;
        uint32_t outputCount;
    };
    // A port count of 0 passes no audio_outputs at all, while "port without buffers" declares two
    // channels with a null data32.
    for (const auto& c : { Case { "no event lists", nullptr, false, two, 2, 1 },
                           Case { "list of holes", &holes, true, two, 2, 1 },
                           Case { "list without functions", &noFunctions, true, two, 2, 1 },
                           Case { "no output port", nullptr, true, nullptr, 0, 0 },
                           Case { "port without buffers", nullptr, true, nullptr, 2, 1 },
                           Case { "mono port", nullptr, true, one, 1, 1 },
                           Case { "three channels", nullptr, true, three, 3, 1 },
                           Case { "missing channel", nullptr, true, withHole, 2, 1 } })
    {
        SCOPED_TRACE (c.what);
        // third is refilled with the sentinel before each case, so the three-channel check sees
        // zeros only if the plug-in wrote them in that same call.
        std::fill (third.begin(), third.end(), kUntouched);
        clap_audio_buffer_t port {};
        port.data32 = c.channels;
        port.channel_count = c.channelCount;
        OutputEvents out;
        clap_process_t p {};
        p.frames_count = 128;
        p.audio_outputs = c.outputCount > 0 ? &port : nullptr;
        p.audio_outputs_count = c.outputCount;
        p.in_events = c.in;
        p.out_events = c.outEvents ? out.get() : nullptr;
        EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
        // Only l is checked. In cases with no port or no buffers the plug-in gets no pointer to l,
        // so it keeps its earlier contents.
        EXPECT_TRUE (allFinite (l));
        if (c.channelCount == 3)
        {
            EXPECT_EQ (third, std::vector<float> (128, 0.0f)) << "channels past the stereo pair are silent";
        }
    }

    // A zero-length block still takes its notes, so a note-off there is not lost.
    InputEvents in;
    // The note-on rides a zero-frame block; the next 64-frame block, which has no events, must
    // still process and stay finite.
    in.noteOn (0, 60);
    EXPECT_EQ (host.process (0, &in), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (host.process (64), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (host.left));
}

TEST (ClapProcess, ResetBetweenBlocksKeepsTheOutputClean)
{
    TestHost host;
    const auto* plugin = host.load (bundleFactory());
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (host.activate (44100.0, 512));
    InputEvents in;
    in.noteOn (0, 40);
    host.process (512, &in);
    // reset is called while active, between two blocks, with the note from the first block still
    // held.
    plugin->reset (plugin);
    EXPECT_EQ (host.process (512), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (host.left));
}

TEST (ClapProcess, TransportFromTheHostIsAccepted)
{
    TestHost host;
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    ASSERT_TRUE (host.activate (48000.0, 512));
    setByFlush (host, { { "performMode", 2.0 } }); // the arpeggiator follows the host's clock

    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    // Tempo, beat position, playing state and time signature are each flagged as present, so the
    // plug-in is told to read them.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    transport.tempo = 174.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    InputEvents in;
    in.noteOn (0, 48);
    for (int b = 0; b < 40; ++b)
    {
        // Beat position at block b's first frame: frames over rate gives seconds, times 174 / 60
        // gives beats, scaled by CLAP_BEATTIME_FACTOR. Block 1 starts 512 / 48000 = 0.01067 s in,
        // at 0.03093 beats.
        transport.song_pos_beats = static_cast<clap_beattime> (b * 512 / 48000.0 * 174.0 / 60.0 * CLAP_BEATTIME_FACTOR);
        // The note-on goes only with block 0; later blocks carry the transport alone, with no
        // input events.
        ASSERT_EQ (host.process (512, b == 0 ? &in : nullptr, nullptr, &transport), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (allFinite (host.left));
    }

    // Nonsense from the host: no tempo, a negative one, a zero time signature.
    transport.tempo = -5.0;
    // The flags still claim a tempo and a time signature, so the plug-in is handed -5 bpm and a
    // zero denominator. Clearing the flags next leaves every field unclaimed.
    transport.tsig_denom = 0;
    EXPECT_EQ (host.process (512, nullptr, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    transport.flags = 0;
    EXPECT_EQ (host.process (512, nullptr, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (host.left));
}

// Enable once the voice renders sound.
TEST (ClapProcess, ANoteSoundsAndAutomationLandsOnItsSample)
{
    // Both renders split block 10 at the same sample; only one changes the cutoff there.
    const auto render = [] (double cutoffAtEvent) {
        // Each render uses its own fresh instance and collects the left channel of 40 blocks of
        // 512 frames, or 20480 samples. The two renders differ only in the cutoff sent at sample
        // 300 of block 10.
        TestHost host;
        EXPECT_NE (host.load (bundleFactory()), nullptr);
        EXPECT_TRUE (host.activate (48000.0, 512));
        std::vector<float> out;
        for (int b = 0; b < 40; ++b)
        {
            InputEvents in;
            if (b == 0)
                in.noteOn (0, 45, 0.9);
            if (b == 10)
                in.param (300, idOf ("filterCutoff"), cutoffAtEvent);
            host.process (512, &in);
            out.insert (out.end(), host.left.begin(), host.left.end());
        }
        return out;
    };

    const auto open = render (20000.0);
    const auto closed = render (200.0);
    EXPECT_GT (rms (open, 0, 48000 / 4), 1.0e-3) << "a held note is audible";

    // Up to the event's sample both renders agree exactly; after it the closed filter is heard.
    const size_t eventSample = 10 * 512 + 300;
    // Every sample before 10 * 512 + 300 = 5420 must match bit for bit, since both instances got
    // identical input up to there.
    for (size_t i = 0; i < eventSample; ++i)
        ASSERT_EQ (open[i], closed[i]) << "sample " << i << " changed before the automation point";
    // Over the 2048 samples from the event on, the open render's RMS must exceed the closed one's
    // by more than 1e-4.
    EXPECT_GT (rms (open, eventSample, eventSample + 2048) - rms (closed, eventSample, eventSample + 2048), 1.0e-4);
}
} // namespace
} // namespace selvane::testing
