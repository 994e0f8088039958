// A change of many values at once reaches the host as one change of the whole plug-in, after
// which it reads the new values; a change that fails tells it nothing. A change the host asked for
// (a program, a restore) calls nobody back inside the host's call: a program's values reach the
// host with the next audio block. A restore brings back the program of the sound it restores.
#include "StateTestSupport.h"
#include "support/MessageLoop.h"

#include <functional>
#include <thread>

namespace selvane::testing
{
namespace
{
struct HostListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++changes;
        programChanged = details.programChanged;
        stateChanged = details.nonParameterStateChanged;
    }
    int changes = 0;
    bool programChanged = false, stateChanged = false;
};

int programIndexOf (SelvaneAudioProcessor& p, const juce::String& file)
{
    const auto programs = p.getFactoryPrograms();
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i].xml == file)
            return (int) i;
    return -1;
}

TEST (HostNotification, EachWholeReplacementTellsTheHostOnceAndAFailureNotAtAll)
{
    SelvaneAudioProcessor processor;
    HostListener host;
    processor.addListener (&host);
    const auto saved = saveState (processor);
    const auto preset = processor.createStateXml();
    ASSERT_NE (preset, nullptr);
    const auto snapshot = processor.copyParameterTree();

    const struct
    {
        const char* what;
        std::function<bool()> act;
        int told;
        bool asProgram;
    } cases[] {
        // The host chose the program and is still inside its call: it is told nothing there.
        { "a host's program change", [&] { processor.setCurrentProgram (12); return processor.getCurrentProgram() == 12; }, 0, false },
        { "a program index below the list", [&] { processor.setCurrentProgram (-1); return processor.getCurrentProgram() == 12; }, 0, false },
        { "a program index past the list", [&] { processor.setCurrentProgram (processor.getNumPrograms()); return processor.getCurrentProgram() == 12; }, 0, false },
        { "a preset applied", [&] { return processor.applyPresetXml (*preset, false); }, 1, false },
        { "a factory preset", [&] { return processor.loadFactoryPreset ("init_clean.xml", false); }, 1, false },
        { "the init preset", [&] { return processor.loadInitPreset(); }, 1, false },
        { "a snapshot recalled", [&] { return processor.installParameterTree (snapshot); }, 1, false },
        { "a state put back by the editor", [&] { return restore (processor, saved); }, 1, true },
        { "a preset document of another kind", [&] { return ! processor.applyPresetXml (*juce::parseXML ("<OTHER/>"), false); }, 0, false },
        { "a missing factory preset", [&] { return ! processor.loadFactoryPreset ("no_such_preset.xml", false); }, 0, false },
        { "a state block that is no state", [&] { return ! restore (processor, wrapStateText ("<OTHER/>")); }, 0, false },
        { "a snapshot of another kind", [&] { return ! processor.installParameterTree (juce::ValueTree ("OTHER")); }, 0, false },
        // The host restored the values itself and reads them back; it is not told again.
        { "a host's restore", [&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); return true; }, 0, false },
        { "a host's broken block", [&] { processor.setStateInformation ("junk", 4); return true; }, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.changes = 0;
        host.programChanged = host.stateChanged = false;
        EXPECT_TRUE (c.act());
        EXPECT_EQ (host.changes, c.told);
        if (c.told > 0)
        {
            EXPECT_TRUE (host.programChanged) << "a VST3 host compares the program only when told";
            EXPECT_EQ (host.stateChanged, ! c.asProgram);
        }
    }
    processor.removeListener (&host);
}

TEST (HostNotification, ARestoreBringsBackTheProgramOfTheRestoredSound)
{
    SelvaneAudioProcessor processor;
    const int last = processor.getNumPrograms() - 1;

    processor.setCurrentProgram (72);
    setParameter (processor, "filterCutoff", 900.0f); // edited, still program 72's sound
    const auto onSeventyTwo = saveState (processor);
    processor.loadPresetXml (*processor.createStateXml());
    processor.setPresetIdentity ("mine", "user:/tmp/mine.xml");
    const auto onUserPreset = saveState (processor);
    auto unknownFactory = savedXml (processor);
    unknownFactory->getChildByName ("UISTATE")->setAttribute ("presetSource", "factory:not_in_the_library.xml");

    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        int before, after;
    } cases[] {
        { "a factory program's sound, edited", onSeventyTwo, 49, 72 },
        { "the same from the last program", onSeventyTwo, last, 72 },
        { "a user preset keeps the program", onUserPreset, 49, 49 },
        { "a factory file the library lacks", wrapStateText (unknownFactory->toString()), 5, 5 },
        { "the init preset's sound", [] {
              SelvaneAudioProcessor fresh;
              return saveState (fresh);
          }(), 30, programIndexOf (processor, "init_clean.xml") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setCurrentProgram (c.before);
        ASSERT_EQ (processor.getCurrentProgram(), c.before);
        processor.setStateInformation (c.state.getData(), (int) c.state.getSize());
        EXPECT_EQ (processor.getCurrentProgram(), c.after);
    }
}

// Counts every parameter value heard: on the host's calling thread (and whether it was the
// message thread there, as a VST3 controller needs), or elsewhere; and whole-plug-in changes.
struct ValuesHeard final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (std::this_thread::get_id() == hostThread)
        {
            ++onHostThread;
            asMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0;
        }
        else
        {
            ++elsewhere;
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++wholeChanges; }
    std::thread::id hostThread;
    std::atomic<int> onHostThread { 0 }, asMessageThread { 0 }, elsewhere { 0 }, wholeChanges { 0 };
};

void renderOneBlock (SelvaneAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// A host's program change, from the message thread or from a host thread of its own while the
// message thread turns: the program's values are told on the host's thread, as on the message
// thread, before the call returns; no restart is asked for (a host may hold its locks around the
// call); nothing is told again later, and telling them is no edit. Afterwards the message thread
// is the message thread again.
TEST (HostNotification, AHostsProgramChangeIsToldAsValuesOnItsOwnThreadBeforeTheCallReturns)
{
    for (const bool fromMessageThread : { true, false })
    {
        SCOPED_TRACE (fromMessageThread ? "from the message thread" : "from a host thread");
        SelvaneAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        ValuesHeard heard;
        processor.addListener (&heard);
        const auto choose = [&] {
            heard.hostThread = std::this_thread::get_id();
            processor.setCurrentProgram (40);
            return true;
        };
        if (fromMessageThread)
            choose();
        else
            selvane::testing::onHostThread (choose);

        EXPECT_EQ (processor.getCurrentProgram(), 40);
        EXPECT_GT (heard.onHostThread.load(), 10) << "program 40 moves many values";
        EXPECT_EQ (heard.asMessageThread.load(), heard.onHostThread.load());
        EXPECT_EQ (heard.elsewhere.load(), 0);
        EXPECT_EQ (heard.wholeChanges.load(), 0);
        EXPECT_FALSE (processor.hasUnannouncedValues());
        EXPECT_FALSE (processor.isPresetDirty()) << "telling them is no edit";
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

        renderOneBlock (processor);
        selvane::testing::runMessageLoop (30);
        EXPECT_EQ (heard.elsewhere.load(), 0) << "told once";
        processor.removeListener (&heard);
    }
}

// The same while the message thread is stuck (a host that blocks it while it calls us): the
// values wait for the next audio block and are told there, once.
TEST (HostNotification, AProgramChangeWhileTheMessageThreadIsStuckIsToldWithTheNextBlock)
{
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    ValuesHeard heard;
    processor.addListener (&heard);
    std::thread host ([&] {
        heard.hostThread = std::this_thread::get_id();
        processor.setCurrentProgram (40);
    });
    host.join(); // the message loop does not turn meanwhile
    EXPECT_EQ (heard.onHostThread.load(), 0);
    EXPECT_TRUE (processor.hasUnannouncedValues());
    heard.hostThread = {}; // a later thread may be given the same id
    std::thread audio ([&] { renderOneBlock (processor); });
    audio.join();
    EXPECT_GT (heard.elsewhere.load(), 10);
    EXPECT_FALSE (processor.hasUnannouncedValues());
    EXPECT_FALSE (processor.isPresetDirty());
    selvane::testing::runMessageLoop (30);
    processor.removeListener (&heard);
}

// A host changes the program from its own thread and at once sets a value, which a wrapper applies
// on the audio thread before the block: the host's value is the one that stays, the one the host
// hears back, and the one a save keeps.
TEST (HostNotification, AValueTheHostSetsAtOnceAfterAProgramChangeStays)
{
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto* resonance = processor.getParameterTree().getParameter ("filterReso");
    ASSERT_NE (resonance, nullptr);
    const int index = processor.getParameterIndex ("filterReso");
    constexpr float hostValue = 0.3f;
    struct HeardBack final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
        {
            if (i == index)
                last = v;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int index = -1;
        std::atomic<float> last { -1.0f };
    } heard;
    heard.index = index;

    std::thread host ([&] { processor.setCurrentProgram (40); });
    host.join();
    ASSERT_NE (processor.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue) << "the program must set another value";
    processor.addListener (&heard);
    std::thread audio ([&] {
        resonance->setValueNotifyingHost (resonance->convertTo0to1 (hostValue)); // the host's queued edit
        renderOneBlock (processor);
    });
    audio.join();
    selvane::testing::runMessageLoop (50);
    processor.removeListener (&heard);

    EXPECT_FLOAT_EQ (resonance->convertFrom0to1 (heard.last), hostValue) << "the host hears its own value back, never the program's";
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue);
    SelvaneAudioProcessor reloaded;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (reloaded.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue);
}

// The host's edit lands on its own thread while the next block is telling a program's values: here
// from inside the first call that tells the program's resonance, the moment the wrapper's listener
// runs. The program's value told just before must not be stored over the host's: the host's value
// stays, is the last the host hears, and is what a save keeps.
TEST (HostNotification, AValueTheHostSetsWhileTheBlockTellsTheProgramsValuesStays)
{
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto* resonance = processor.getParameterTree().getParameter ("filterReso");
    ASSERT_NE (resonance, nullptr);
    const auto& stored = *processor.getParameterTree().getRawParameterValue ("filterReso");
    constexpr float hostValue = 0.516f;

    struct HostEditsMidway final : juce::AudioProcessorParameter::Listener, juce::AudioProcessorListener
    {
        void parameterValueChanged (int, float) override
        {
            if (! edited.exchange (true))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (hostValue));
        }
        void parameterGestureChanged (int, bool) override {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
        {
            if (i == parameter->getParameterIndex())
                heardLast = v;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<bool> edited { false };
        std::atomic<float> heardLast { -1.0f };
    } host;
    host.parameter = resonance;

    std::thread programCall ([&] { processor.setCurrentProgram (40); });
    programCall.join();
    ASSERT_TRUE (processor.hasUnannouncedValues());
    ASSERT_GT (std::abs (stored.load() - hostValue), 0.01f) << "the program must set another value";
    resonance->addListener (&host);
    processor.addListener (&host);
    std::thread audio ([&] { renderOneBlock (processor); });
    audio.join();
    resonance->removeListener (&host);
    processor.removeListener (&host);
    selvane::testing::runMessageLoop (50);

    ASSERT_TRUE (host.edited) << "program 40 moves the resonance";
    EXPECT_FLOAT_EQ (stored.load(), hostValue);
    EXPECT_FLOAT_EQ (resonance->convertFrom0to1 (host.heardLast), hostValue) << "the host hears its own value last";
    SelvaneAudioProcessor reloaded;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (reloaded.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue);
}

// A host changes the program, then restores a state before any block: the program's values,
// still to be told, are never told after the restore (they would bring that program back).
TEST (HostNotification, ARestoreSupersedesTheValuesAnEarlierProgramChangeLeftToTell)
{
    SelvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto saved = saveState (processor);
    std::thread host ([&] {
        processor.setCurrentProgram (40);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
    });
    host.join();
    EXPECT_FALSE (processor.hasUnannouncedValues());
    ValuesHeard heard;
    processor.addListener (&heard);
    std::thread audio ([&] { renderOneBlock (processor); });
    audio.join();
    selvane::testing::runMessageLoop (30);
    processor.removeListener (&heard);
    EXPECT_EQ (heard.elsewhere + heard.onHostThread, 0);
    EXPECT_EQ (saveState (processor), saved);
}
} // namespace
} // namespace selvane::testing
