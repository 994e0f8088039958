// What the VST3 calls back into its host while the host is inside a call into it, as JUCE's
// hosting delivers those callbacks to the host's side of the instance: an edit (performEdit) as a
// parameter's value callback, a gesture (beginEdit, endEdit) as a gesture, a restart or a changed
// state (restartComponent, setDirty) as a processor change.
#include "host/BuiltVst3.h"
#include "support/HostCallRecorder.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace selvane::testing
{
namespace
{
// Set while the host's side tells itself of values it set or reads back, through the same
// listener callbacks: the parameter it is setting, or every value after a restore (JUCE's
// hosting reads them all again once the plug-in has its state).
thread_local int hostSetsParameter = -1;
thread_local bool hostReadsValuesBack = false;

class Vst3Callbacks final : private juce::AudioProcessorParameter::Listener, private juce::AudioProcessorListener
{
public:
    Vst3Callbacks (juce::AudioPluginInstance& p, HostCallRecorder& r) : plugin (p), recorder (r)
    {
        plugin.addListener (this);
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }
    ~Vst3Callbacks() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
        plugin.removeListener (this);
    }

private:
    void parameterValueChanged (int index, float) override
    {
        if (index != hostSetsParameter && ! hostReadsValuesBack)
            recorder.note ("performEdit");
    }
    void parameterGestureChanged (int, bool starting) override { recorder.note (starting ? "beginEdit" : "endEdit"); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // A restart reaches the host's side as a program and parameter-info change (whatever its
    // flags), setDirty as a state change; a latency change alone is the host's own (JUCE's hosting
    // sets the latency it reads when it prepares).
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged || details.parameterInfoChanged)
            recorder.note ("restartComponent");
        if (details.nonParameterStateChanged)
            recorder.note ("setDirty");
    }

    juce::AudioPluginInstance& plugin;
    HostCallRecorder& recorder;
};

class Vst3Reentrancy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::PluginDescription description;
        ASSERT_TRUE (findBuiltVst3 (description));
        plugin = loadBuiltVst3 (description, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == "Program")
                programParameter = parameter->getParameterIndex();
        ASSERT_GE (programParameter, 0);
        recorder.hostsThisThread();
        callbacks = std::make_unique<Vst3Callbacks> (*plugin, recorder);
        {
            const auto call = recorder.call ("prepareToPlay");
            plugin->prepareToPlay (48000.0, 256);
        }
    }
    void TearDown() override
    {
        callbacks.reset();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // The host's own steps: the parameter it sets tells the host's side at once, and reaches the
    // plug-in with the next block or state call (JUCE's hosting queues it).
    void hostSets (int index, float value)
    {
        const juce::ScopedValueSetter<int> own (hostSetsParameter, index);
        plugin->getParameters()[index]->setValueNotifyingHost (value);
    }
    // On the message thread JUCE's hosting hands the program to the plug-in at once.
    void chooseProgram (int program)
    {
        const auto call = recorder.call ("setCurrentProgram");
        const juce::ScopedValueSetter<int> own (hostSetsParameter, programParameter);
        plugin->setCurrentProgram (program);
    }
    juce::MemoryBlock save()
    {
        const auto call = recorder.call ("getStateInformation");
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        return block;
    }
    void restore (const juce::MemoryBlock& block)
    {
        const auto call = recorder.call ("setStateInformation");
        const juce::ScopedValueSetter<bool> readsBack (hostReadsValuesBack, true);
        plugin->setStateInformation (block.getData(), (int) block.getSize());
    }
    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 3);
        for (int b = 0; b < blocks; ++b)
        {
            const auto call = recorder.call ("processBlock");
            plugin->processBlock (buffer, midi);
            midi.clear();
        }
    }

    // The parameters whose value the host shows differs from the one it reads back from the
    // plug-in's own state (a restore has JUCE's hosting read every value again).
    juce::StringArray staleOnTheHost()
    {
        std::vector<float> shown;
        for (auto* parameter : plugin->getParameters())
            shown.push_back (parameter->getValue());
        restore (save());
        runMessageLoop (100);
        juce::StringArray stale;
        for (size_t i = 0; i < shown.size(); ++i)
            if (auto* parameter = plugin->getParameters()[(int) i]; std::abs (shown[i] - parameter->getValue()) > 1.0e-4f)
                stale.add (parameter->getName (100));
        return stale;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int programParameter = -1;
    HostCallRecorder recorder;
    std::unique_ptr<Vst3Callbacks> callbacks;
};

// Two callbacks still come inside the host's call, both named here so that any other fails:
// - the values of a program the host chooses (performEdit during setCurrentProgram): JUCE's
//   hosting, and the validators built on it, learn a plug-in's values only from its edits and read
//   them as soon as the call returns; told afterwards (a restart that has the host read every value
//   again, on its message thread), the host shows the old values meanwhile and pluginval's state
//   checks fail (3 of 4 seeds);
// - one restart with the values changed, during a restore: JUCE's VST3 wrapper sends it from the
//   controller's setComponentState itself, whatever the processor does.
TEST_F (Vst3Reentrancy, ProgramChangesRestoresEditsAndBlocks)
{
    EXPECT_TRUE (recorder.noted().empty()) << "while prepared: " << HostCallRecorder::describe (recorder.noted());
    const int cutoff = 52, resonance = 53;
    hostSets (cutoff, 0.3f);
    play (2);
    const auto edited = save();
    runMessageLoop (100);

    const struct
    {
        const char* what;
        std::function<void()> act;
        bool programTold;
        int restores;
    } steps[] {
        { "a restore", [&] { restore (edited); }, false, 1 },
        { "edits and blocks", [&] {
             hostSets (cutoff, 0.7f);
             hostSets (resonance, 0.4f);
             play (3);
         }, false, 0 },
        { "a program change, then a block", [&] {
             chooseProgram (40);
             play (2);
         }, true, 0 },
        { "a program change, then a save", [&] {
             chooseProgram (6);
             save();
         }, true, 0 },
        { "a program change, then a restore", [&] {
             chooseProgram (9);
             restore (edited);
             play (2);
         }, true, 1 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        recorder.clear();
        step.act();
        runMessageLoop (150);
        int programValues = 0, restarts = 0;
        std::vector<HostCallRecorder::Noted> others;
        for (const auto& n : recorder.noted())
        {
            if (n.sameThread && n.callback == "performEdit" && n.during == "setCurrentProgram")
                ++programValues;
            else if (n.sameThread && n.callback == "restartComponent" && n.during == "setStateInformation")
                ++restarts;
            else
                others.push_back (n);
        }
        EXPECT_TRUE (others.empty()) << HostCallRecorder::describe (others);
        EXPECT_EQ (programValues > 0, step.programTold);
        EXPECT_EQ (restarts, step.restores) << "JUCE's wrapper's own restart, once a restore";
    }
}

// JUCE's hosting keeps its own copy of every value and changes it only on the plug-in's edit or
// restart: output changes after a block reach the plug-in's controller alone. A chosen program's
// values told with the next block instead of inside the call leave the host showing the old ones
// until its next restore (32 to 50 of the 361 for these programs), whichever thread chose it.
TEST_F (Vst3Reentrancy, TheHostShowsAChosenProgramsValuesBeforeAnyRestore)
{
    const struct
    {
        int program;
        bool fromAnotherThread; // as a validator does: JUCE's hosting hands it over on its timer
    } cases[] { { 40, false }, { 6, true }, { 25, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("program " + std::to_string (c.program) + (c.fromAnotherThread ? " from another thread" : ""));
        if (c.fromAnotherThread)
            std::thread ([&] { plugin->setCurrentProgram (c.program); }).join();
        else
            chooseProgram (c.program);
        runMessageLoop (150);
        play (2);
        runMessageLoop (150);
        const auto stale = staleOnTheHost();
        EXPECT_TRUE (stale.isEmpty()) << stale.size() << " stale: " << stale.joinIntoString (", ").substring (0, 300);
        EXPECT_EQ (plugin->getCurrentProgram(), c.program);
    }
}

// Programs chosen on the host's message thread while its audio thread plays (a validator's
// thread-safety step, an automated program lane): a block running meanwhile must not take the
// values the call is about to tell, as a block tells them to the controller alone.
TEST_F (Vst3Reentrancy, ProgramsChosenWhileBlocksRunShowTheirValuesOnTheHost)
{
    std::atomic<bool> playing { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        while (playing.load())
            plugin->processBlock (buffer, midi);
    });
    juce::Random random (5);
    for (int i = 0; i < 150; ++i)
        chooseProgram (random.nextInt (plugin->getNumPrograms()));
    playing.store (false);
    audio.join();
    runMessageLoop (150);
    const auto stale = staleOnTheHost();
    EXPECT_TRUE (stale.isEmpty()) << stale.size() << " stale: " << stale.joinIntoString (", ").substring (0, 300);
}
} // namespace
} // namespace selvane::testing
