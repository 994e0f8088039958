// A change of many values at once reaches the host as one change of the whole plug-in, after
// which it reads the new values; a change that fails tells it nothing. A restore brings back the
// program of the sound it restores.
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
        { "a program change", [&] { processor.setCurrentProgram (12); return true; }, 1, true },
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

// The host's thread is not the message thread, which keeps turning: the restore and the program
// change run while it waits, and their values reach the listeners there once more, where a
// VST3 controller takes them.
TEST (HostNotification, ValuesAHostThreadReplacedAreToldAgainOnTheMessageThread)
{
    SelvaneAudioProcessor processor;
    struct Counter final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                ++onMessageThread;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int onMessageThread = 0;
    } counter;
    processor.addListener (&counter);

    std::atomic<bool> done { false };
    std::thread host ([&] {
        processor.setCurrentProgram (40);
        done = true;
    });
    while (! done)
        selvane::testing::runMessageLoop (5);
    host.join();
    selvane::testing::runMessageLoop (50);
    EXPECT_EQ (processor.getCurrentProgram(), 40);
    EXPECT_GT (counter.onMessageThread, 10) << "program 40 moves many values";
    EXPECT_FALSE (processor.isPresetDirty()) << "telling them again is no edit";
    processor.removeListener (&counter);
}

// A host changes the program from its own thread and at once sets a value, which its audio thread
// applies while the message thread is still telling the program's values again: the host's value
// is the one that stays, and the one a save keeps. The listener stands in for the audio thread,
// writing the host's value at the moment the program's value is being told again.
TEST (HostNotification, AValueTheHostSetsWhileTheProgramsValuesAreToldAgainStays)
{
    SelvaneAudioProcessor processor;
    auto* resonance = processor.getParameterTree().getParameter ("filterReso");
    ASSERT_NE (resonance, nullptr);
    constexpr int program = 40;
    constexpr float hostValue = 0.3f;
    struct AudioThreadWrite final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (armed && juce::MessageManager::existsAndIsCurrentThread())
            {
                armed = false;
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (hostValue));
            }
        }
        void parameterGestureChanged (int, bool) override {}
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<bool> armed { false };
    } write;
    write.parameter = resonance;

    std::thread host ([&] { processor.setCurrentProgram (program); });
    host.join();
    ASSERT_NE (processor.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue) << "the program must set another value";
    write.armed = true;
    resonance->addListener (&write);
    selvane::testing::runMessageLoop (50);
    resonance->removeListener (&write);
    ASSERT_FALSE (write.armed) << "the program's values were not told again";

    EXPECT_FLOAT_EQ (resonance->convertFrom0to1 (resonance->getValue()), hostValue);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue);
    SelvaneAudioProcessor reloaded;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (reloaded.getParameterTree().getRawParameterValue ("filterReso")->load(), hostValue);
}
} // namespace
} // namespace selvane::testing
