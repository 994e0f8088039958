// A host changes programs, restores states and sets parameters on a thread of its own while the
// main loop runs the plug-in's timers (and its editor) and the audio thread plays: nothing may
// race, crash or hang, and what was restored last is what the plug-in holds afterwards.
#include "BundleCase.h"
#include "PlayingThread.h"
#include "PluginUnderTest.h"
#include "StateDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace selvane::validation
{
namespace
{
constexpr int threadedParameters = 361;

class HostThreads : public BundleCase
{
protected:
    // Three different sounds to restore, each saved on some program with edits on top.
    static std::vector<std::vector<std::uint8_t>> savedSounds (PluginUnderTest& plugin)
    {
        std::mt19937 random (7);
        std::vector<std::vector<std::uint8_t>> sounds;
        for (int s = 0; s < 3; ++s)
        {
            if (plugin.programCount() > 1)
                plugin.selectProgram (static_cast<int> (random() % (unsigned) plugin.programCount()));
            for (int i = 0; i < threadedParameters; i += 3 + s)
                plugin.setParameter (i, std::uniform_real_distribution<double> (0.0, 1.0) (random));
            plugin.process (256, {});
            plugin.pumpMainLoop (20);
            sounds.push_back (plugin.saveState());
        }
        return sounds;
    }
};

// What the audio thread plays meanwhile: notes, and for one bundle host automation too.
PlayingThread::BlockEvents playedNotes (bool automation)
{
    return [automation, random = std::mt19937 (11)] (int block) mutable {
        std::vector<HostEvent> events;
        if (block % 8 == 0)
            events.push_back ({ HostEvent::Kind::noteOn, 3, 48 + (int) (random() % 24), 0.8 });
        if (block % 8 == 5)
            for (int note = 48; note < 72; ++note)
                events.push_back ({ HostEvent::Kind::noteOff, 7, note, 0.0 });
        if (automation)
            events.push_back ({ HostEvent::Kind::parameter, 100, (int) (random() % threadedParameters),
                                std::uniform_real_distribution<double> (0.0, 1.0) (random) });
        return events;
    };
}

TEST_P (HostThreads, ProgramsRestoresAndParameterSetsFromAHostThreadBesideTimersEditorAndAudio)
{
    const bool vst3 = GetParam() == Format::vst3;
    for (const bool withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "editor open" : "no editor");
        if (withEditor && std::getenv ("DISPLAY") == nullptr)
            continue;
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->prepare (48000.0, 256));
        const auto sounds = savedSounds (*plugin);
        if (withEditor)
        {
            ASSERT_TRUE (plugin->openEditor());
            plugin->pumpMainLoop (100);
        }

        std::atomic<bool> hostDone { false }, audioStopped { false };
        int lastRestored = -1;
        std::atomic<int> operations { 0 };
        bool everySaveHadBytes = true;
        {
            // A CLAP host sets parameters in its process calls while active; a VST3 host's own
            // thread may set them at any time.
            PlayingThread audio (*plugin, 256, std::chrono::microseconds (300), playedNotes (! vst3));
            std::thread host ([&] {
                std::mt19937 random (withEditor ? 23u : 29u);
                const int programs = plugin->programCount();
                for (; operations < 1200; ++operations)
                {
                    const auto pick = random() % 20;
                    if (pick < 4 && programs > 1)
                        plugin->selectProgram (static_cast<int> (random() % (unsigned) programs));
                    else if (pick < 8)
                    {
                        lastRestored = static_cast<int> (random() % sounds.size());
                        plugin->loadState (sounds[(size_t) lastRestored]);
                    }
                    else if (pick < 17 && vst3)
                        plugin->setParameter (static_cast<int> (random() % threadedParameters),
                                              std::uniform_real_distribution<double> (0.0, 1.0) (random));
                    else
                        everySaveHadBytes = everySaveHadBytes && ! plugin->saveState().empty();
                }
                // The last word is a restore, once nothing else moves the parameters.
                while (! audioStopped)
                    std::this_thread::yield();
                lastRestored = 1;
                plugin->loadState (sounds[1]);
                hostDone = true;
            });

            while (operations < 1200 && ! hostDone)
                plugin->pumpMainLoop (5);
            audio.stop();
            EXPECT_GT (audio.blocks.load(), 20) << "the audio thread stalled";
            audioStopped = true;
            while (! hostDone)
                plugin->pumpMainLoop (5);
            host.join();
        }
        plugin->pumpMainLoop (200);
        if (withEditor)
            plugin->closeEditor();
        plugin->pumpMainLoop (50);

        EXPECT_TRUE (everySaveHadBytes);
        ASSERT_EQ (lastRestored, 1);
        const auto restored = pluginDocumentOf (sounds[1]);
        const auto held = pluginDocumentOf (plugin->saveState());
        ASSERT_NE (restored, nullptr);
        ASSERT_NE (held, nullptr);
        EXPECT_EQ (differenceBetween (*restored, *held, 0.0), "") << "the plug-in does not hold the last restored state";
        plugin->release();
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostThreads, ::testing::Values (Format::vst3, Format::clap),
                          [] (const ::testing::TestParamInfo<Format>& param) { return nameOf (param.param); });
} // namespace
} // namespace selvane::validation
