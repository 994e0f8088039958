// State and programs through the built VST3 bundle, loaded by JUCE's own VST3 hosting.
#include "host/BuiltVst3.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/Catalogue.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadSelvane()
{
    juce::PluginDescription description;
    if (! selvane::testing::findBuiltVst3 (description))
        return {};
    return selvane::testing::loadBuiltVst3 (description, 48000.0, 512);
}

// The host's main loop: the plug-in's messages to the host and JUCE's hosting timers run here.
void pumpHost (int milliseconds)
{
    selvane::testing::runMessageLoop (milliseconds);
}

void playOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

// What the host hears from the plug-in as a whole, beside single parameter values.
struct HostSideChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
    std::atomic<int> changes { 0 };
};

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// The plug-in's own document inside the host's wrapper of the component state.
std::unique_ptr<juce::XmlElement> productDocument (const juce::MemoryBlock& hostState)
{
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

TEST (Vst3State, SaveRestoreIntoAFreshInstanceSaveGivesIdenticalBytes)
{
    auto first = loadSelvane();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    juce::Random random (5);
    const auto& params = first->getParameters();
    for (int i = 0; i < 361; ++i)
        params[i]->setValueNotifyingHost (random.nextFloat());
    // A block lets the edits settle as a host would see them.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    first->processBlock (buffer, midi);
    const auto saved = stateOf (*first);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = loadSelvane();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*second), saved);
    // The host sees the restored sound (stepped parameters show their snapped values).
    EXPECT_NEAR (second->getParameters()[52]->getValue(), params[52]->getValue(), 1.0e-5f); // cutoff
    EXPECT_NEAR (second->getParameters()[80]->getValue(), params[80]->getValue(), 1.0e-5f); // output

    const auto doc = productDocument (saved);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "PARAMS");
    EXPECT_EQ (doc->getIntAttribute ("selvaneStateVersion"), 2);
    EXPECT_NE (doc->getChildByName ("UISTATE"), nullptr);
    first->releaseResources();
}

TEST (Vst3State, EveryFactoryProgramCanBeChosenByTheHost)
{
    auto plugin = loadSelvane();
    ASSERT_NE (plugin, nullptr);
    // The whole factory library, named as the manifest names it, in its order.
    const selvane::presets::Catalogue catalogue;
    const auto entries = catalogue.flatten();
    ASSERT_EQ (entries.size(), 128u);
    const int count = plugin->getNumPrograms();
    ASSERT_EQ (count, 128);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (plugin->getProgramName (i), entries[(size_t) i]->displayName) << i;

    // Every program once, the first one last: the wrapper ignores a change to the program that
    // is already current, and the first one is current after loading.
    for (int k = 1; k <= count; ++k)
    {
        const int i = k % count;
        SCOPED_TRACE (i);
        // An edit first, so each change visibly brings back a clean preset.
        plugin->getParameters()[52]->setValueNotifyingHost (0.25f);
        // JUCE's hosting hands the program to the plug-in before other parameters queued with
        // it: the edit goes first, so it cannot land on the new program.
        stateOf (*plugin);
        plugin->setCurrentProgram (i);
        EXPECT_EQ (plugin->getCurrentProgram(), i);
        const auto doc = productDocument (stateOf (*plugin));
        ASSERT_NE (doc, nullptr);
        const auto* ui = doc->getChildByName ("UISTATE");
        ASSERT_NE (ui, nullptr);
        EXPECT_EQ (ui->getStringAttribute ("presetName"), plugin->getProgramName (i));
        EXPECT_TRUE (ui->getStringAttribute ("presetSource").startsWith ("factory:"));
        EXPECT_EQ (ui->getIntAttribute ("presetDirty"), 0);
    }
}

// The order an outside validator runs its tests in, shuffled: every parameter fuzzed, programs
// stepped through to one, the state saved; then each parameter in turn (and the program) set to
// a random value and the saved state restored. Everything comes back, the program with it.
TEST (Vst3State, ARestoreAfterProgramStepsBringsBackEveryParameterAndTheProgram)
{
    auto plugin = loadSelvane();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto& params = plugin->getParameters();
    ASSERT_GT (params.size(), 362);
    auto* program = params[362];
    ASSERT_EQ (program->getName (100), "Program");

    juce::Random random (38);
    for (int i = 0; i < 361; ++i)
        params[i]->setValueNotifyingHost (random.nextFloat());
    playOneBlock (*plugin);
    for (const int p : { 5, 49, 110, 72 })
    {
        plugin->setCurrentProgram (p);
        pumpHost (30);
    }
    ASSERT_EQ (plugin->getCurrentProgram(), 72);
    const auto saved = stateOf (*plugin);
    // The program's values reach JUCE's hosting through the controller (the next block's output
    // changes), not its own parameter objects: a restore has it read them all.
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    std::vector<float> expected;
    for (int i = 0; i <= 362; ++i)
        expected.push_back (params[i]->getValue());

    // A stepped value the host set between two steps shows as set until the plug-in's own
    // (snapped) value comes back with a restore: half a step is the same value.
    const auto tolerance = [&] (int i) {
        const int steps = params[i]->getNumSteps();
        return steps > 1 && steps < 1000 ? 0.5f / (float) (steps - 1) + 1.0e-5f : 1.0e-5f;
    };
    const auto everyValueBack = [&] {
        for (int i = 0; i <= 362; ++i)
            if (i != 361 && std::abs (params[i]->getValue() - expected[(size_t) i]) > tolerance (i))
                return params[i]->getName (100) + " is " + juce::String (params[i]->getValue()) + ", saved " + juce::String (expected[(size_t) i]);
        return juce::String();
    };
    for (int i = 0; i <= 362; ++i)
    {
        if (i == 361)
            continue; // the host's own bypass
        SCOPED_TRACE (params[i]->getName (100).toStdString());
        params[i]->setValueNotifyingHost (random.nextFloat());
        if (i % 40 == 0)
            playOneBlock (*plugin);
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_NEAR (params[i]->getValue(), expected[(size_t) i], tolerance (i));
        EXPECT_EQ (plugin->getCurrentProgram(), 72) << i;
    }
    pumpHost (100);
    EXPECT_EQ (everyValueBack(), "");
    EXPECT_EQ (plugin->getCurrentProgram(), 72);

    // Saved, randomised, restored and saved again: the same bytes.
    for (int i = 0; i < 361; ++i)
        params[i]->setValueNotifyingHost (random.nextFloat());
    playOneBlock (*plugin);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*plugin), saved);
    plugin->releaseResources();
}

// A program the host chooses calls nothing back inside the host's call (no restart, no edit);
// its values reach the host with the next block, as the plug-in's output changes, and the host's
// controller then holds them: a restore (which has the host read them all) shows the same values
// a fresh instance restored from the plug-in's own state shows.
TEST (Vst3State, AProgramChangeIsToldWithTheNextBlockAndARestoreOnce)
{
    auto plugin = loadSelvane();
    auto reference = loadSelvane();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    HostSideChanges heard;

    juce::Random random (9);
    for (int i = 0; i < 361; ++i)
        reference->getParameters()[i]->setValueNotifyingHost (random.nextFloat());
    playOneBlock (*reference);
    const auto restorable = stateOf (*reference);
    pumpHost (100);

    const struct
    {
        const char* what;
        std::function<void()> act;
        bool told;
    } cases[] {
        { "program 40", [&] { plugin->setCurrentProgram (40); }, false },
        { "program 3", [&] { plugin->setCurrentProgram (3); }, false },
        { "a restore", [&] { plugin->setStateInformation (restorable.getData(), (int) restorable.getSize()); }, true },
        { "program 40 again", [&] { plugin->setCurrentProgram (40); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugin->addListener (&heard);
        heard.changes = 0;
        c.act();
        EXPECT_EQ (heard.changes.load() > 0, c.told);
        playOneBlock (*plugin);
        pumpHost (100);
        EXPECT_EQ (heard.changes.load() > 0, c.told);
        plugin->removeListener (&heard);

        const auto own = stateOf (*plugin);
        plugin->setStateInformation (own.getData(), (int) own.getSize());
        reference->setStateInformation (own.getData(), (int) own.getSize());
        int differing = 0;
        juce::String first;
        for (int i = 0; i < 361; ++i)
            if (std::abs (plugin->getParameters()[i]->getValue() - reference->getParameters()[i]->getValue()) > 1.0e-5f)
                if (differing++ == 0)
                    first = plugin->getParameters()[i]->getName (100);
        EXPECT_EQ (differing, 0) << "the host still shows old values, first " << first;
    }
    plugin->releaseResources();
}
} // namespace

namespace
{
// Set while the host itself tells its own side of the instance (JUCE's hosting announces a program
// it chooses to its own listeners first, on the calling thread).
thread_local bool hostAnnouncing = false;

// An outside validator's order, run the way it runs it: its steps on a thread of their own, state
// calls handed to the message thread, whose loop keeps turning (JUCE's hosting delivers the
// values a test thread sets from there, at its own pace).
class ValidatorSequence
{
public:
    explicit ValidatorSequence (juce::AudioPluginInstance& p, int seed) : plugin (p), random (seed)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->isAutomatable() && parameter != plugin.getBypassParameter())
                automatable.push_back (parameter);
    }

    template <typename Fn>
    void onMessageThread (Fn&& fn)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] {
            fn();
            done.signal();
        });
        done.wait();
    }
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        onMessageThread ([&] { plugin.getStateInformation (block); });
        return block;
    }
    void restore (const juce::MemoryBlock& block)
    {
        onMessageThread ([&] { plugin.setStateInformation (block.getData(), (int) block.getSize()); });
    }
    void programs()
    {
        const int current = plugin.getCurrentProgram();
        const juce::ScopedValueSetter<bool> host (hostAnnouncing, true);
        for (int i = 0; i < 5; ++i)
            plugin.setCurrentProgram (random.nextInt (plugin.getNumPrograms()));
        plugin.setCurrentProgram (current);
    }
    void automation()
    {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        for (int block = 0; block < 64; ++block)
        {
            for (int i = 0; i < 10; ++i)
                automatable[(size_t) random.nextInt ((int) automatable.size())]->setValue (random.nextFloat());
            plugin.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    }
    void stateFuzzed()
    {
        const auto original = save();
        for (auto* parameter : automatable)
            parameter->setValue (random.nextFloat());
        restore (original);
    }
    // The names of the parameters a restore did not bring back, as the host sees them.
    juce::StringArray stateRestoration()
    {
        const auto original = save();
        juce::StringArray wrong;
        for (auto* parameter : automatable)
        {
            const float before = parameter->getValue();
            parameter->setValue (random.nextFloat());
            restore (original);
            if (std::abs (parameter->getValue() - before) > 0.1f)
                wrong.add (parameter->getName (100) + " " + juce::String (before) + " -> " + juce::String (parameter->getValue()));
        }
        return wrong;
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::Random random;
    std::vector<juce::AudioProcessorParameter*> automatable;
};
// Everything the plug-in tells the host (an edit, a restart that has the host read its values
// again) reaches the host's side of the instance as a parameter or processor callback: each must
// arrive on the host's message thread, never on a thread of the plug-in's own.
class HostThreadRecorder final : private juce::AudioProcessorParameter::Listener,
                                 private juce::AudioProcessorListener
{
public:
    explicit HostThreadRecorder (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.addListener (this);
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }
    ~HostThreadRecorder() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
        plugin.removeListener (this);
    }
    int elsewhere() const noexcept { return wrongThread.load(); }
    int heard() const noexcept { return calls.load(); }

private:
    void note()
    {
        if (hostAnnouncing)
            return;
        ++calls;
        if (std::this_thread::get_id() != hostMessageThread)
            ++wrongThread;
    }
    void parameterValueChanged (int, float) override { note(); }
    void parameterGestureChanged (int, bool) override { note(); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note(); }

    juce::AudioPluginInstance& plugin;
    const std::thread::id hostMessageThread = std::this_thread::get_id();
    std::atomic<int> calls { 0 }, wrongThread { 0 };
};
} // namespace

// Programs stepped, parameters automated while blocks run, every parameter fuzzed and the state
// put back, then each parameter in turn set and the state restored: every value the host shows
// before comes back, in every order of these steps a validator may choose, and everything the
// plug-in tells the host arrives on the host's message thread.
TEST (Vst3State, AValidatorsProgramAutomationAndStateStepsKeepTheHostsValuesTrue)
{
    const struct
    {
        const char* order;
        int seed;
    } cases[] { { "programs, automation, state, restoration", 101 },
                { "automation, programs, state, restoration", 7 },
                { "state, programs, restoration", 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        auto plugin = loadSelvane();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 32);
        ValidatorSequence validator (*plugin, c.seed);
        HostThreadRecorder recorder (*plugin);
        const auto wrong = selvane::testing::onHostThread ([&] {
            for (const auto& step : juce::StringArray::fromTokens (c.order, ", ", ""))
            {
                if (step == "programs")
                    validator.programs();
                else if (step == "automation")
                    validator.automation();
                else if (step == "state")
                    validator.stateFuzzed();
                else if (step == "restoration")
                    return validator.stateRestoration();
            }
            return juce::StringArray();
        });
        EXPECT_EQ (wrong.joinIntoString ("; "), "");
        pumpHost (100);
        EXPECT_GT (recorder.heard(), 0);
        EXPECT_EQ (recorder.elsewhere(), 0) << "of " << recorder.heard();
        plugin->releaseResources();
    }
}
