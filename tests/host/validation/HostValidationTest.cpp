// Both built bundles driven as demanding hosts drive them: many instances, every common rate and
// block size, automation of every parameter while notes play, resets, state recall, programs,
// the editor opening while audio runs, and two instances on two threads. Every block is checked
// for allocations, locks and non-finite samples on the audio thread.
#include "BundleCase.h"
#include "PlayingThread.h"
#include "PluginUnderTest.h"
#include "RealtimeCheck.h"
#include "StateDocument.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <thread>

namespace selvane::validation
{
namespace
{
constexpr int parameterTotal = 361;
// Quieter than this counts as silence once a note is over.
constexpr float silence = 1.0e-4f;
constexpr double tailSeconds = 8.0;

using Kind = HostEvent::Kind;

// A block's worth of host automation: parameters taken in turn from a shuffled deck, so
// every one of them moves, at random places and to random values including both ends.
struct Automation
{
    explicit Automation (unsigned seed) : random (seed)
    {
        deck.resize (parameterTotal);
        std::iota (deck.begin(), deck.end(), 0);
        std::shuffle (deck.begin(), deck.end(), random);
    }

    void add (std::vector<HostEvent>& events, int frames, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (next == deck.size())
            {
                std::shuffle (deck.begin(), deck.end(), random);
                next = 0;
            }
            const int parameter = deck[next++];
            const double u = std::uniform_real_distribution<double> (0.0, 1.0) (random);
            const double value = u < 0.1 ? 0.0 : u > 0.9 ? 1.0 : u;
            events.push_back ({ Kind::parameter, offsetIn (frames), parameter, value });
        }
    }

    // Overlapping notes, repeated keys and stray note-offs, as a keyboard player gives them.
    void addNotes (std::vector<HostEvent>& events, int frames, double chance)
    {
        if (std::uniform_real_distribution<double> (0.0, 1.0) (random) >= chance)
            return;
        const int key = std::uniform_int_distribution<int> (24, 96) (random);
        if (std::uniform_int_distribution<int> (0, 2) (random) == 0)
            events.push_back ({ Kind::noteOff, offsetIn (frames), key, 0.0 });
        else
            events.push_back ({ Kind::noteOn, offsetIn (frames), key, std::uniform_real_distribution<double> (0.05, 1.0) (random) });
    }

    int offsetIn (int frames) { return std::uniform_int_distribution<int> (0, frames - 1) (random); }

    std::mt19937 random;
    std::vector<int> deck;
    size_t next = 0;
};

void sortByOffset (std::vector<HostEvent>& events)
{
    std::stable_sort (events.begin(), events.end(), [] (const HostEvent& a, const HostEvent& b) { return a.offset < b.offset; });
}

using selvane::testing::firstDifference;

class HostValidation : public BundleCase
{
protected:
    static void expectRealtimeSafe (const PluginUnderTest& plugin)
    {
        EXPECT_EQ (plugin.violations.allocations, 0u) << "allocations on the audio thread";
        EXPECT_EQ (plugin.violations.releases, 0u) << "heap releases on the audio thread";
        EXPECT_EQ (plugin.violations.locks, 0u) << "mutex locks on the audio thread";
        EXPECT_EQ (plugin.violations.nonFiniteSamples, 0u) << "non-finite output samples";
    }

    // Renders `seconds` of audio in blocks of `block`; returns the peak of the last `window` seconds.
    static float renderFor (PluginUnderTest& plugin, double rate, int block, double seconds, double window = 0.25)
    {
        const auto total = static_cast<long> (rate * seconds);
        const auto windowStart = total - static_cast<long> (rate * window);
        float peak = 0.0f;
        for (long done = 0; done < total; done += block)
        {
            const int frames = static_cast<int> (std::min<long> (block, total - done));
            plugin.process (frames, {});
            if (done + frames > windowStart)
                peak = std::max (peak, blockPeak (plugin, frames));
        }
        return peak;
    }

    static float blockPeak (const PluginUnderTest& plugin, int frames)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                peak = std::max (peak, std::abs (plugin.output (ch)[i]));
        return peak;
    }

    static void allNotesOff (PluginUnderTest& plugin) { plugin.process (64, { { Kind::controller, 0, 123, 0.0 } }); }
};

TEST_P (HostValidation, InstantiatesAndDestroysTwentyTimes)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->parameterCount(), parameterTotal);
        // Some rounds go away unprepared, some while a note still sounds.
        if (round % 2 == 1)
        {
            ASSERT_TRUE (plugin->prepare (48000.0, 512));
            plugin->process (512, { { Kind::noteOn, 0, 60, 0.8 } });
            plugin->process (512, {});
        }
        expectRealtimeSafe (*plugin);
    }
}

// A host's first blocks after opening the plug-in, as a validator plays them right after loading:
// nothing allocated or freed on the audio thread from the very first block after preparing, then
// again from the first block after a new prepare at another rate and size.
TEST_P (HostValidation, TheFirstBlocksAfterOpeningNeitherAllocateNorFree)
{
    struct Config { double rate; int block; };
    struct Case { Config opened, preparedAgain; };
    const Case cases[] {
        { { 44100.0, 64 }, { 48000.0, 1024 } },
        { { 48000.0, 512 }, { 96000.0, 128 } },
        { { 96000.0, 1 }, { 44100.0, 256 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "opened at " << c.opened.rate << " Hz, blocks of " << c.opened.block);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        for (const auto& config : { c.opened, c.preparedAgain })
        {
            SCOPED_TRACE (::testing::Message() << config.rate << " Hz, blocks of " << config.block);
            ASSERT_TRUE (plugin->prepare (config.rate, config.block));
            const int at = std::min (10, config.block - 1);
            for (int b = 0; b < 10; ++b)
            {
                std::vector<HostEvent> events;
                if (b == 0)
                    events.push_back ({ Kind::noteOn, at, 69, 0.8 });
                if (b == 9)
                    events.push_back ({ Kind::noteOff, 0, 69, 0.0 });
                plugin->process (config.block, events);
            }
            expectRealtimeSafe (*plugin);
        }
    }
}

TEST_P (HostValidation, EveryRateAndBlockSizeSoundsFinite)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int block : { 1, 16, 64, 511, 1024, 8192 })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, blocks of " << block);
            ASSERT_TRUE (plugin->prepare (rate, block));
            ++figures().configurations;
            // Long enough to hear the note at every size: 60 ms, or two blocks.
            const long total = std::max<long> (static_cast<long> (rate * 0.06), 2L * block);
            float peak = 0.0f;
            for (long done = 0; done < total; done += block)
            {
                std::vector<HostEvent> events;
                if (done == 0)
                    events.push_back ({ Kind::noteOn, 0, 57, 0.9 });
                plugin->process (block, events);
                peak = std::max (peak, blockPeak (*plugin, block));
            }
            EXPECT_GT (peak, 0.01f) << "the note did not sound";
            plugin->process (block, { { Kind::noteOff, 0, 57, 0.0 } });
        }

        // A host whose blocks change size every time, up to the prepared largest.
        SCOPED_TRACE (::testing::Message() << rate << " Hz, irregular blocks");
        ASSERT_TRUE (plugin->prepare (rate, 4096));
        ++figures().configurations;
        Automation notes (static_cast<unsigned> (rate));
        for (int b = 0; b < 120; ++b)
        {
            const int frames = b % 7 == 0 ? 1 + b % 3 : std::uniform_int_distribution<int> (1, 4096) (notes.random);
            std::vector<HostEvent> events;
            notes.addNotes (events, frames, 0.5);
            plugin->process (frames, events);
        }
    }
    expectRealtimeSafe (*plugin);
}

TEST_P (HostValidation, RandomAutomationOfEveryParameterWhileNotesPlay)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->parameterCount(), parameterTotal);
    const auto initial = plugin->saveState();

    struct Case { double rate; int maximumBlock; int blocks; unsigned seed; };
    for (const auto& c : { Case { 48000.0, 1024, 1500, 1 }, Case { 192000.0, 512, 600, 2 }, Case { 22050.0, 64, 900, 3 } })
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz");
        ASSERT_TRUE (plugin->prepare (c.rate, c.maximumBlock));
        Automation automation (c.seed);
        for (int b = 0; b < c.blocks; ++b)
        {
            const int frames = std::uniform_int_distribution<int> (1, c.maximumBlock) (automation.random);
            std::vector<HostEvent> events;
            automation.add (events, frames, std::uniform_int_distribution<int> (0, 24) (automation.random));
            automation.addNotes (events, frames, 0.3);
            sortByOffset (events);
            plugin->process (frames, events);
        }

        // Back to the first sound, every note stopped: nothing may go on sounding.
        ASSERT_TRUE (plugin->loadState (initial));
        allNotesOff (*plugin);
        EXPECT_LT (renderFor (*plugin, c.rate, c.maximumBlock, tailSeconds + 1.0), silence) << "a note hangs";
    }
    expectRealtimeSafe (*plugin);
}

TEST_P (HostValidation, NoNoteHangsAfterTheHostStopsThem)
{
    struct Case { const char* name; std::vector<HostEvent> ending; };
    const Case cases[] {
        { "all notes off", { { Kind::controller, 0, 123, 0.0 } } },
        { "all sound off", { { Kind::controller, 0, 120, 0.0 } } },
        { "sustain released, then all notes off", { { Kind::controller, 0, 64, 0.0 }, { Kind::controller, 1, 123, 0.0 } } },
    };
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (plugin->prepare (48000.0, 256));
        Automation notes (7);
        plugin->process (256, { { Kind::controller, 0, 64, 127.0 } });
        for (int b = 0; b < 400; ++b)
        {
            std::vector<HostEvent> events;
            notes.addNotes (events, 256, 0.6);
            plugin->process (256, events);
        }
        plugin->process (256, c.ending);
        EXPECT_LT (renderFor (*plugin, 48000.0, 256, tailSeconds + 1.0), silence) << "a note hangs";
    }
    expectRealtimeSafe (*plugin);
}

TEST_P (HostValidation, ResetAndPrepareAgainWhilePlaying)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto initial = plugin->saveState();
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    Automation automation (11);
    const auto play = [&] (int blocks, int frames) {
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<HostEvent> events;
            automation.add (events, frames, 4);
            automation.addNotes (events, frames, 0.4);
            sortByOffset (events);
            plugin->process (frames, events);
        }
    };
    plugin->process (512, { { Kind::noteOn, 0, 48, 1.0 } });
    play (50, 512);
    plugin->reset();
    play (50, 512);
    // A host changes its rate and block size with the note still down, then resets again.
    ASSERT_TRUE (plugin->prepare (96000.0, 128));
    play (200, 128);
    ASSERT_TRUE (plugin->prepare (44100.0, 2048));
    plugin->reset();
    play (30, 2048);
    plugin->process (2048, { { Kind::noteOff, 0, 48, 0.0 } });
    // The automation left arbitrary values (a long delay, say): the tail is heard after a
    // return to the first sound.
    ASSERT_TRUE (plugin->loadState (initial));
    allNotesOff (*plugin);
    EXPECT_LT (renderFor (*plugin, 44100.0, 2048, tailSeconds + 1.0), silence) << "a note hangs";
    expectRealtimeSafe (*plugin);
}

TEST_P (HostValidation, StateRoundTripIsBitExactAndSoundsTheSame)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (first->prepare (48000.0, 512));
    Automation automation (21);
    // Every parameter moved once, through the audio thread as host automation does.
    for (int b = 0; b < parameterTotal / 19 + 1; ++b)
    {
        std::vector<HostEvent> events;
        automation.add (events, 512, 19);
        for (auto& e : events)
            e.offset = 0;
        first->process (512, events);
    }
    first->process (512, {});
    const auto saved = first->saveState();
    ASSERT_FALSE (saved.empty());
    EXPECT_TRUE (first->saveState() == saved) << "saving twice gives different bytes " << firstDifference (first->saveState(), saved);

    auto second = load();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->loadState (saved));
    EXPECT_TRUE (second->saveState() == saved) << "the restored state saves differently "
                                                << firstDifference (second->saveState(), saved);
    // JUCE's VST3 hosting answers parameter reads from its own cache of what it last sent, so
    // only the CLAP host sees the plug-in's own values here; the VST3 state bytes say the same.
    if (GetParam() == Format::clap)
    {
        for (int i = 0; i < parameterTotal; ++i)
            ASSERT_NEAR (second->parameterValue (i), first->parameterValue (i), 1.0e-6) << first->parameterName (i);
    }

    // Both, from a fresh start, play the same notes to the same samples.
    std::vector<float> heard[2];
    int which = 0;
    for (auto* plugin : { first.get(), second.get() })
    {
        ASSERT_TRUE (plugin->prepare (48000.0, 512));
        plugin->reset();
        allNotesOff (*plugin);
        renderFor (*plugin, 48000.0, 512, tailSeconds + 1.0);
        for (int b = 0; b < 100; ++b)
        {
            std::vector<HostEvent> events;
            if (b == 0)
                events.push_back ({ Kind::noteOn, 10, 45, 0.8 });
            if (b == 60)
                events.push_back ({ Kind::noteOff, 10, 45, 0.0 });
            plugin->process (512, events);
            heard[which].insert (heard[which].end(), plugin->output (0), plugin->output (0) + 512);
        }
        ++which;
    }
    EXPECT_TRUE (heard[0] == heard[1]) << "the restored instance sounds different";
    expectRealtimeSafe (*first);
    expectRealtimeSafe (*second);
}

// Patches a host sets from its own thread, between blocks, as a generic editor or a session
// load does: saved, restored into the same and into a fresh instance, saved again, the bytes are
// the same, and the host reads the same values back.
TEST_P (HostValidation, HostSetRandomPatchesRestoreToTheSameBytes)
{
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE (seed);
        auto first = load();
        ASSERT_NE (first, nullptr);
        ASSERT_TRUE (first->prepare (48000.0, 512));
        std::mt19937 random (seed);
        for (int i = 0; i < parameterTotal; ++i)
            first->setParameter (i, std::uniform_real_distribution<double> (0.0, 1.0) (random));
        first->process (512, {});
        const auto saved = first->saveState();
        ASSERT_FALSE (saved.empty());

        ASSERT_TRUE (first->loadState (saved));
        first->process (512, {});
        EXPECT_TRUE (first->saveState() == saved) << "restored into the same instance " << firstDifference (first->saveState(), saved);

        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (fresh->loadState (saved));
        EXPECT_TRUE (fresh->saveState() == saved) << "restored into a fresh instance " << firstDifference (fresh->saveState(), saved);
        // JUCE's VST3 hosting answers from its own cache of what it sent (see above).
        if (GetParam() == Format::clap)
        {
            for (int i = 0; i < parameterTotal; ++i)
                ASSERT_EQ (fresh->parameterValue (i), first->parameterValue (i)) << first->parameterName (i);
        }
        expectRealtimeSafe (*first);
    }
}

TEST_P (HostValidation, RestoringThePreviousStateMidPlaybackRecallsIt)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->prepare (44100.0, 256));
    Automation automation (31);
    plugin->process (256, { { Kind::noteOn, 0, 52, 0.9 } });
    const auto before = plugin->saveState();
    // What a fresh instance makes of that state: a restore in the middle of playing must end
    // in exactly the same place.
    std::vector<std::uint8_t> recalled;
    std::vector<double> valuesRecalled;
    {
        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (fresh->loadState (before));
        recalled = fresh->saveState();
        for (int i = 0; i < parameterTotal; ++i)
            valuesRecalled.push_back (fresh->parameterValue (i));
    }

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        for (int b = 0; b < 80; ++b)
        {
            std::vector<HostEvent> events;
            automation.add (events, 256, 10);
            automation.addNotes (events, 256, 0.5);
            sortByOffset (events);
            plugin->process (256, events);
        }
        // The host's undo of a session change, notes still sounding.
        ASSERT_TRUE (plugin->loadState (before));
        for (int b = 0; b < 20; ++b)
            plugin->process (256, b == 3 ? std::vector<HostEvent> { { Kind::noteOn, 7, 64, 0.7 } } : std::vector<HostEvent> {});
        // Exactly the document a fresh instance made of it: every value as stored, even one
        // restored over an automated value.
        const auto now = pluginDocumentOf (plugin->saveState()), expected = pluginDocumentOf (recalled);
        ASSERT_NE (now, nullptr);
        ASSERT_NE (expected, nullptr);
        EXPECT_EQ (differenceBetween (*now, *expected, 0.0), "");
        if (GetParam() == Format::clap)
        {
            for (int i = 0; i < parameterTotal; ++i)
                ASSERT_NEAR (plugin->parameterValue (i), valuesRecalled[static_cast<size_t> (i)], 1.0e-6)
                    << plugin->parameterName (i);
        }
    }
    allNotesOff (*plugin);
    EXPECT_LT (renderFor (*plugin, 44100.0, 256, tailSeconds + 1.0), silence) << "a note hangs";
    expectRealtimeSafe (*plugin);
}

TEST_P (HostValidation, ProgramChangesThroughEveryFactoryProgram)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const int programs = plugin->programCount();
    if (GetParam() == Format::clap)
    {
        EXPECT_EQ (programs, 0);
        GTEST_SKIP() << "CLAP has no program list";
    }
    ASSERT_EQ (programs, 128) << "the whole factory library";
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    // Each program with a held key, so the sequences and arpeggios play their phrases too.
    for (int p = 0; p < programs; ++p)
    {
        SCOPED_TRACE (p);
        plugin->process (512, { { Kind::noteOn, 0, 45 + p % 24, 0.8 } });
        plugin->selectProgram (p);
        for (int b = 0; b < 12; ++b)
            plugin->process (512, b == 8 ? std::vector<HostEvent> { { Kind::noteOff, 0, 45 + p % 24, 0.0 } }
                                         : std::vector<HostEvent> {});
    }
    allNotesOff (*plugin);
    EXPECT_LT (renderFor (*plugin, 48000.0, 512, tailSeconds + 1.0), silence) << "a note hangs";
    expectRealtimeSafe (*plugin);
}

// What the audio thread plays while the editor comes and goes: automation and notes.
PlayingThread::BlockEvents automationAndNotes (unsigned seed, int frames)
{
    return [frames, automation = Automation (seed)] (int) mutable {
        std::vector<HostEvent> events;
        automation.add (events, frames, 3);
        automation.addNotes (events, frames, 0.3);
        sortByOffset (events);
        return events;
    };
}

TEST_P (HostValidation, EditorOpensAndClosesWhileAudioRunsOnAnotherThread)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // The first opening happens before playback, as a host opens a plug-in it just inserted.
    ASSERT_TRUE (plugin->openEditor());
    plugin->pumpMainLoop (100);
    plugin->closeEditor();
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    int blocksWhileOpen = 0;
    {
        PlayingThread audio (*plugin, 256, std::chrono::microseconds (500), automationAndNotes (41, 256));
        // Each round opens the editor on another workspace page (Sound, Perform, Pattern, Effects,
        // Matrix, then Sound again), chosen through the settings file the editor reads.
        const char* home = std::getenv ("HOME");
        ASSERT_NE (home, nullptr);
        const auto settings = std::filesystem::path (home) / ".config" / "Selvane" / "Selvane.settings";
        std::filesystem::create_directories (settings.parent_path());
        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE (round);
            {
                std::ofstream file (settings, std::ios::trunc);
                file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"activePage\" val=\"" << round % 5
                     << "\"/>\n</PROPERTIES>\n";
                ASSERT_TRUE (file.good());
            }
            const int before = audio.blocks;
            EXPECT_TRUE (plugin->openEditor());
            plugin->pumpMainLoop (120);
            plugin->closeEditor();
            plugin->pumpMainLoop (20);
            blocksWhileOpen += audio.blocks - before;
        }
        audio.stop();
    }
    EXPECT_GT (blocksWhileOpen, 50) << "the audio thread stalled while the editor came and went";
    allNotesOff (*plugin);
    expectRealtimeSafe (*plugin);
}

TEST_P (HostValidation, TwoInstancesOnTwoThreadsPlayAlike)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (first->prepare (48000.0, 256));
    ASSERT_TRUE (second->prepare (48000.0, 256));

    // The same automation and notes into both, each on its own thread: nothing they share may
    // make one sound different from the other.
    std::vector<float> heard[2];
    const auto play = [] (PluginUnderTest& plugin, std::vector<float>& out) {
        Automation automation (51);
        for (int b = 0; b < 600; ++b)
        {
            std::vector<HostEvent> events;
            automation.add (events, 256, 4);
            automation.addNotes (events, 256, 0.3);
            sortByOffset (events);
            plugin.process (256, events);
            out.insert (out.end(), plugin.output (0), plugin.output (0) + 256);
        }
    };
    for (auto& h : heard)
        h.reserve (600 * 256);
    std::thread a ([&] { play (*first, heard[0]); });
    std::thread b ([&] { play (*second, heard[1]); });
    a.join();
    b.join();
    EXPECT_TRUE (heard[0] == heard[1]) << "two instances given the same input sound different";
    expectRealtimeSafe (*first);
    expectRealtimeSafe (*second);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostValidation, ::testing::Values (Format::vst3, Format::clap),
                          [] (const ::testing::TestParamInfo<Format>& param) { return nameOf (param.param); });
} // namespace
} // namespace selvane::validation
