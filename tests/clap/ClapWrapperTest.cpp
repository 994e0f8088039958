// The wrapper driven in-process, where the processor can be reached: changes made by the editor
// or by MIDI learn reach the host with their gestures, and the audio block allocates nothing.
#include "ClapBundleSupport.h"
#include "HostWindow.h"
#include "MallocCounter.h"
#include "PluginFactory.h"
#include "PluginInstance.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace selvane::testing
{
namespace
{
class ClapWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.load (selvane::clap::pluginFactory()), nullptr);
        processor = selvane::clap::PluginInstance::from (host.plugin())->getProcessor();
        ASSERT_NE (processor, nullptr);
        params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    }

    juce::AudioProcessorParameter* parameter (const char* id)
    {
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                return p;
        return nullptr;
    }

    OutputEvents flush()
    {
        OutputEvents out;
        params->flush (host.plugin(), nullptr, out.get());
        return out;
    }

    TestHost host;
    juce::AudioProcessor* processor = nullptr;
    const clap_plugin_params_t* params = nullptr;
};

TEST_F (ClapWrapper, EditorGesturesReachTheHostInOrderWithPlainValues)
{
    auto* cutoff = parameter ("filterCutoff");
    ASSERT_NE (cutoff, nullptr);
    const int flushesBefore = host.flushRequests.load();

    cutoff->beginChangeGesture();
    cutoff->setValueNotifyingHost (0.25f);
    cutoff->setValueNotifyingHost (0.5f);
    cutoff->endChangeGesture();
    EXPECT_GT (host.flushRequests.load(), flushesBefore) << "the host is asked to collect the change";

    const auto out = flush();
    ASSERT_EQ (out.events.size(), 4u);
    const uint16_t expected[] { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE,
                                CLAP_EVENT_PARAM_GESTURE_END };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (out.events[i].type, expected[i]) << i;
        EXPECT_EQ (out.events[i].paramId, idOf ("filterCutoff"));
    }
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (cutoff);
    EXPECT_NEAR (out.events[2].value, ranged->convertFrom0to1 (0.5f), 1e-3) << "values are plain, in hertz";
    EXPECT_EQ (out.events[1].flags & CLAP_EVENT_DONT_RECORD, 0u) << "a user's gesture is recorded";
    EXPECT_TRUE (flush().events.empty()) << "each change is sent once";

    // While active the same changes leave with the next audio block.
    ASSERT_TRUE (host.activate (48000.0, 256));
    cutoff->beginChangeGesture();
    cutoff->setValueNotifyingHost (0.75f);
    cutoff->endChangeGesture();
    OutputEvents blockOut;
    host.process (256, nullptr, &blockOut);
    ASSERT_EQ (blockOut.events.size(), 3u);
    EXPECT_EQ (blockOut.events[1].type, CLAP_EVENT_PARAM_VALUE);
}

TEST_F (ClapWrapper, ChangesOutsideAGestureAreShownButNotRecorded)
{
    // What MIDI learn does from the processor's timer: a bare value change.
    parameter ("outputGain")->setValueNotifyingHost (0.3f);
    const auto out = flush();
    ASSERT_EQ (out.events.size(), 1u);
    EXPECT_EQ (out.events[0].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NE (out.events[0].flags & CLAP_EVENT_DONT_RECORD, 0u);
}

TEST_F (ClapWrapper, HostAutomationReachesTheProcessorButIsNotSentBack)
{
    ASSERT_TRUE (host.activate (48000.0, 256));
    InputEvents in;
    in.param (100, idOf ("outputGain"), -30.0);
    OutputEvents out;
    host.process (256, &in, &out);
    auto* gain = dynamic_cast<juce::RangedAudioParameter*> (parameter ("outputGain"));
    EXPECT_NEAR (gain->convertFrom0to1 (gain->getValue()), -30.0, 0.01);
    EXPECT_TRUE (out.events.empty());
}

TEST_F (ClapWrapper, StateLoadsAskForARescanInsteadOfSendingEveryValue)
{
    TestHost other;
    ASSERT_NE (other.load (selvane::clap::pluginFactory()), nullptr);
    setByFlush (other, { { "filterCutoff", 500.0 }, { "osc1Wave", 2.0 } });
    const auto bytes = saveState (other);

    MemoryInStream in (bytes);
    ASSERT_TRUE (host.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (host.plugin(), &in.stream));
    EXPECT_TRUE (flush().events.empty());
    EXPECT_EQ (host.rescans.load(), 0) << "not from inside the host's own call";
    host.pump (30);
    EXPECT_GE (host.rescans.load(), 1);
    EXPECT_NE (host.lastRescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0u);
}

// A preset load from the editor and a state restore each reach the host as one rescan of the
// values, after which it reads the new ones. A program chosen through the processor's program
// interface (a host's call, in the formats that have one) asks for no rescan: its values go out
// with the next block.
TEST_F (ClapWrapper, AProgramAPresetOrARestoreIsOneRescanOfTheNewValues)
{
    auto* selvane = dynamic_cast<SelvaneAudioProcessor*> (processor);
    ASSERT_NE (selvane, nullptr);
    TestHost other;
    ASSERT_NE (other.load (selvane::clap::pluginFactory()), nullptr);
    setByFlush (other, { { "filterCutoff", 432.0 } });
    const auto otherSound = saveState (other);
    host.pump (50);

    const struct
    {
        const char* what;
        std::function<void()> act;
        double cutoff;
        int rescans;
    } cases[] {
        { "a program change", [&] { selvane->setCurrentProgram (40); }, -1.0, 0 },
        { "a restore", [&] {
              MemoryInStream in (otherSound);
              host.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (host.plugin(), &in.stream);
          }, 432.0, 1 },
        { "a preset from the editor", [&] { selvane->loadFactoryPreset ("init_clean.xml", false); }, 20000.0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.rescans = 0;
        host.lastRescanFlags = 0;
        c.act();
        host.pump (60);
        EXPECT_EQ (host.rescans.load(), c.rescans);
        if (c.rescans > 0)
            EXPECT_NE (host.lastRescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0u);
        const double cutoff = valueOf (host, "filterCutoff");
        EXPECT_NEAR (cutoff, selvane->getParameterTree().getRawParameterValue ("filterCutoff")->load(), 0.01);
        if (c.cutoff > 0.0)
            EXPECT_NEAR (cutoff, c.cutoff, 0.01);
        flush();
    }
}

// A preset or program chosen on the main thread while the host's audio thread runs, and the
// host's edit of the same parameters in its next block: the edit stays, and the value the host
// shows (what it sent, what the plug-in sent back, what a rescan reads) is the one that plays.
// A save then holds it too.
TEST_F (ClapWrapper, AHostEditRightAfterAPresetOrProgramStaysAndIsWhatTheHostShows)
{
    auto* selvane = dynamic_cast<SelvaneAudioProcessor*> (processor);
    ASSERT_NE (selvane, nullptr);
    ASSERT_TRUE (host.activate (48000.0, 128));
    const char* ids[] { "filterCutoff", "filterReso" };
    const struct
    {
        const char* what;
        std::function<void()> choose;
    } cases[] {
        { "a program", [&] { selvane->setCurrentProgram (40); } },
        { "a preset from the editor", [&] { selvane->loadFactoryPreset ("reese_classic.xml", false); } },
        { "another program", [&] { selvane->setCurrentProgram (6); } },
    };
    double edit = 300.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        edit += 111.0;
        const double reso = edit / 2000.0;
        std::map<clap_id, double> shown; // the host's own idea of the values
        std::mutex shownLock;
        std::atomic<int> editsToSend { 0 }, blocksAfterEdit { 0 };
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            while (! stop.load())
            {
                InputEvents in;
                const bool sending = editsToSend.load() > 0;
                if (sending)
                {
                    in.param (5, idOf (ids[0]), edit);
                    in.param (5, idOf (ids[1]), reso);
                }
                OutputEvents out;
                host.process (128, &in, &out);
                {
                    const std::lock_guard<std::mutex> lock (shownLock);
                    if (sending)
                    {
                        shown[idOf (ids[0])] = edit;
                        shown[idOf (ids[1])] = reso;
                    }
                    for (const auto& e : out.events)
                        if (e.type == CLAP_EVENT_PARAM_VALUE)
                            shown[e.paramId] = e.value;
                }
                if (sending)
                    editsToSend.fetch_sub (1);
                else if (editsToSend.load() == 0 && ! shown.empty())
                    blocksAfterEdit.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
        const int rescansBefore = host.rescans.load();
        c.choose();
        editsToSend = 1; // with the very next block after the call returned
        const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
        while (blocksAfterEdit.load() < 20 && juce::Time::getMillisecondCounter() < giveUp)
            host.pump (5);
        stop = true;
        audio.join();
        host.pump (30);
        // A rescan the plug-in asked for reads every value afresh.
        if (host.rescans.load() > rescansBefore)
            for (const char* id : ids)
                shown[idOf (id)] = valueOf (host, id);
        auto* tree = &selvane->getParameterTree();
        EXPECT_NEAR (tree->getRawParameterValue (ids[0])->load(), edit, 0.5) << "the host's edit was lost";
        EXPECT_NEAR (tree->getRawParameterValue (ids[1])->load(), reso, 1.0e-4) << "the host's edit was lost";
        for (const char* id : ids)
            EXPECT_NEAR (shown[idOf (id)], tree->getRawParameterValue (id)->load(), 1.0e-3 * (1.0 + std::abs (shown[idOf (id)])))
                << id << ": the host shows another value than the plug-in plays";

        TestHost fresh;
        ASSERT_NE (fresh.load (selvane::clap::pluginFactory()), nullptr);
        MemoryInStream in (saveState (host));
        ASSERT_TRUE (fresh.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (fresh.plugin(), &in.stream));
        EXPECT_NEAR (valueOf (fresh, ids[0]), edit, 0.5) << "the save lost the host's edit";
        EXPECT_NEAR (valueOf (fresh, ids[1]), reso, 1.0e-4) << "the save lost the host's edit";
        flush();
    }
}

TEST_F (ClapWrapper, ALostBatchOfChangesAsksTheHostToRescan)
{
    // More changes than the queue holds, with no flush in between.
    auto* cutoff = parameter ("filterCutoff");
    for (int i = 0; i < 5000; ++i)
        cutoff->setValueNotifyingHost ((i % 100) / 100.0f);
    host.pump (30);
    EXPECT_GE (host.rescans.load(), 1);
    EXPECT_NE (host.lastRescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0u);
    flush();

    // A host whose output list is full loses events too, and is told the same way.
    const int rescansBefore = host.rescans.load();
    cutoff->setValueNotifyingHost (0.1f);
    cutoff->setValueNotifyingHost (0.2f);
    OutputEvents full (1);
    params->flush (host.plugin(), nullptr, full.get());
    host.pump (30);
    EXPECT_GT (host.rescans.load(), rescansBefore);
}

TEST_F (ClapWrapper, AnEditorThatResizesItselfAsksTheHostAndGoesBackWhenRefused)
{
    auto window = HostWindow::open (2100, 1500);
    if (window == nullptr)
        GTEST_SKIP() << "no X display to embed into";
    const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window->id();
    // JUCE here is the test program's own; when the busy test display refused it, say so.
    if (! gui->create (host.plugin(), CLAP_WINDOW_API_X11, false))
        GTEST_SKIP() << "the test display refused JUCE's connection";
    ASSERT_TRUE (gui->set_parent (host.plugin(), &parent));
    ASSERT_TRUE (gui->show (host.plugin()));
    host.pump (50);

    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    const int before = host.resizeRequests.load();
    editor->setSize (1100, 800);
    EXPECT_EQ (host.resizeRequests.load(), before + 1);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (host.plugin(), &w, &h));
    EXPECT_EQ (w, 1100u);
    EXPECT_EQ (h, 800u);

    host.refuseResize = true;
    editor->setSize (1500, 1000);
    EXPECT_EQ (editor->getWidth(), 1100) << "refused by the host, the editor keeps its size";
    EXPECT_EQ (editor->getHeight(), 800);
    ASSERT_TRUE (gui->get_size (host.plugin(), &w, &h));
    EXPECT_EQ (w, 1100u);
    gui->destroy (host.plugin());
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

TEST_F (ClapWrapper, AudioBlocksAllocateNothing)
{
    ASSERT_TRUE (host.activate (48000.0, 512));
    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 128.0;

    const auto block = [&] (int b) {
        InputEvents in;
        in.noteOn (3, 40 + b % 12);
        in.param (100, idOf ("filterCutoff"), 200.0 + b);
        in.midi (200, 0xE0, 0, 70);
        in.midi (250, 0xB0, 1, 64);
        in.param (300, idOf ("outputGain"), -10.0 - b % 5);
        clap_event_note_t off {};
        off.header = { sizeof (off), 400, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_OFF, 0 };
        off.port_index = -1;
        off.channel = -1;
        off.key = -1;
        in.raw (&off, sizeof (off));
        OutputEvents out;
        // The events are built before the count starts; only the plug-in's work is counted.
        selvane::testing::ScopedAllocationCounter counter;
        ScopedMallocCounter heap;
        host.process (512, &in, &out, &transport);
        return counter.count() + heap.count() + counter.releases() + heap.frees();
    };
    // Counted from the first block on, allocations and frees: buffers are sized at activation, not
    // on first use.
    std::size_t allocations = 0;
    for (int b = 0; b < 32; ++b)
        allocations += block (b);
    EXPECT_EQ (allocations, 0u);
}
} // namespace
} // namespace selvane::testing
