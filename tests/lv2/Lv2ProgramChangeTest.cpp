// MIDI program changes through the built Selvane.lv2: LV2 hosts send them as MIDI where a VST3 host
// calls the program entry. The plug-in must end where the program entry leaves the processor,
// keep the host's later edits, and change the sound no more abruptly than the entry does.
#include "Lv2ReferenceSupport.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
constexpr uint32_t kProgramBlock = 256;

float biggestStep (const std::vector<float>& s, size_t from, size_t to = SIZE_MAX)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, s.size()); ++i)
        step = std::max (step, std::abs (s[i] - s[i - 1]));
    return step;
}

EventSequence programChange (uint32_t frame, int program, int channel = 0)
{
    EventSequence events;
    events.midi (frame, { uint8_t (0xC0 | channel), uint8_t (program) });
    return events;
}

// The plug-in applies the program on its own message thread: blocks run, as a host runs them,
// until the saved state is the one expected (or five seconds pass). Returns the blocks it took.
int runUntilStateIs (Lv2Instance& plugin, const std::vector<uint8_t>& expected)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    for (int blocks = 0; juce::Time::getMillisecondCounter() < giveUp; ++blocks)
    {
        const auto saved = plugin.save();
        if (saved.size() == 1 && saved[0].value == expected)
            return blocks;
        plugin.run (kProgramBlock);
        juce::Thread::sleep (5);
    }
    return -1;
}

// Blocks as a host runs them, with time for the plug-in's thread to act between them.
void runAWhile (Lv2Instance& plugin, int blocks)
{
    for (int i = 0; i < blocks; ++i)
    {
        plugin.run (kProgramBlock);
        juce::Thread::sleep (5);
    }
}

void setPlainValue (juce::AudioProcessor& processor, const char* id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
}

TEST (Lv2ProgramChange, ChoosesTheProgramAsTheHostsProgramCallDoes)
{
    struct Case { int program, channel; };
    for (const auto& c : { Case { 6, 0 }, Case { 40, 9 }, Case { 127, 15 }, Case { 0, 3 } })
    {
        SCOPED_TRACE (::testing::Message() << "program " << c.program << " on channel " << c.channel + 1);
        Lv2Instance plugin (48000.0, kProgramBlock);
        ASSERT_TRUE (plugin.valid());
        // A sound of the host's own first, which the program replaces whole.
        EventSequence edits;
        edits.set (0, "filterCutoff", 700.0f);
        edits.set (0, "osc1Wave", 3.0f);
        plugin.run (kProgramBlock, &edits);
        const auto events = programChange (17, c.program, c.channel);
        plugin.run (kProgramBlock, &events);

        auto reference = referenceProcessor (48000.0, kProgramBlock);
        reference->setCurrentProgram (c.program);
        EXPECT_GE (runUntilStateIs (plugin, referenceState (*reference)), 0) << "the state never became the program's";
    }
}

TEST (Lv2ProgramChange, AnEditRightAfterItSticks)
{
    // The edit comes with the very next block, before the plug-in's thread can have applied the
    // program, and the next ones after that.
    for (int blocksBetween : { 0, 1, 3 })
    {
        SCOPED_TRACE (::testing::Message() << blocksBetween << " blocks between");
        Lv2Instance plugin (48000.0, kProgramBlock);
        ASSERT_TRUE (plugin.valid());
        const auto events = programChange (0, 40);
        plugin.run (kProgramBlock, &events);
        for (int i = 0; i < blocksBetween; ++i)
            plugin.run (kProgramBlock);
        EventSequence edit;
        edit.set (3, "filterCutoff", 1234.5f);
        plugin.run (kProgramBlock, &edit);

        auto reference = referenceProcessor (48000.0, kProgramBlock);
        reference->setCurrentProgram (40);
        setPlainValue (*reference, "filterCutoff", 1234.5f);
        EXPECT_GE (runUntilStateIs (plugin, referenceState (*reference)), 0) << "the edit was lost or the program not chosen";
        // And it stays so: nothing applies the program again later.
        runAWhile (plugin, 8);
        const auto saved = plugin.save();
        ASSERT_EQ (saved.size(), 1u);
        EXPECT_TRUE (saved[0].value == referenceState (*reference));
    }
}

TEST (Lv2ProgramChange, AStateTheHostRestoresRightAfterItWins)
{
    Lv2Instance source (48000.0, kProgramBlock);
    ASSERT_TRUE (source.valid());
    EventSequence edits;
    edits.set (0, "filterCutoff", 700.0f);
    source.run (kProgramBlock, &edits);
    const auto saved = source.save();
    ASSERT_EQ (saved.size(), 1u);

    Lv2Instance plugin (48000.0, kProgramBlock);
    ASSERT_TRUE (plugin.valid());
    const auto events = programChange (0, 40);
    plugin.run (kProgramBlock, &events);
    ASSERT_EQ (plugin.restore (saved), LV2_STATE_SUCCESS);
    runAWhile (plugin, 12);
    EXPECT_TRUE (plugin.save() == saved) << "the program came in over the state restored after it";
}

// The host saves at once after the block that carried the change (a session saved right after a
// program change in a region, or its periodic save): the state holds the program, and the
// program landing after the save neither makes the instance differ from the state nor comes
// back over a restore of an older state.
TEST (Lv2ProgramChange, AStateSavedRightAfterItHoldsTheProgram)
{
    auto reference = referenceProcessor (48000.0, kProgramBlock);
    reference->setCurrentProgram (40);
    const auto expected = referenceState (*reference);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        SCOPED_TRACE (::testing::Message() << "attempt " << attempt);
        Lv2Instance plugin (48000.0, kProgramBlock);
        ASSERT_TRUE (plugin.valid());
        const auto untouched = plugin.save();
        const auto events = programChange (0, 40);
        plugin.run (kProgramBlock, &events);
        const auto saved = plugin.save();
        ASSERT_EQ (saved.size(), 1u);
        EXPECT_TRUE (saved[0].value == expected) << "the save missed the program the host sent before it";

        // A restore of the state from before the change, made at once: it stays.
        ASSERT_EQ (plugin.restore (untouched), LV2_STATE_SUCCESS);
        runAWhile (plugin, 12);
        EXPECT_TRUE (plugin.save() == untouched) << "the program came back over the restore";
    }
}

// A host playing automation sends a value every block, before and after it applies a preset:
// once the preset is in, the plug-in tells it no value back and never says its state changed,
// which a host takes as unsaved changes to the session.
TEST (Lv2ProgramChange, AutomationPlayingAroundAPresetIsNotToldBackNorMarksTheStateChanged)
{
    Lv2Instance plugin (48000.0, kProgramBlock);
    ASSERT_TRUE (plugin.valid());
    int echoes = 0, stateChanges = 0;
    for (int block = 0; block < 300; ++block)
    {
        if (block == 100)
        {
            ASSERT_TRUE (plugin.applyPreset (factoryPresets()[7]));
        }
        EventSequence automation;
        automation.set (0, "drive", 7.0f + 0.01f * (float) (block % 50));
        plugin.run (kProgramBlock, &automation);
        const auto told = plugin.announced();
        echoes += block > 110 && ! told.empty() ? 1 : 0;
        stateChanges += block > 110 ? plugin.stateChangesSent() : 0;
        juce::Thread::sleep (1);
    }
    EXPECT_EQ (echoes, 0) << "blocks told the host values while only its own automation moved them";
    EXPECT_EQ (stateChanges, 0) << "the plug-in said its state changed while only the host's automation moved it";
}

// Steps in a played note: the change may step no more than the program entry does at a block
// edge, nor than either sound does by itself.
TEST (Lv2ProgramChange, ChangesTheSoundNoMoreAbruptlyThanTheProgramEntry)
{
    constexpr int kBefore = 40, kAfter = 120;
    const int key = 45;
    for (int program : { 6, 40 })
    {
        SCOPED_TRACE (::testing::Message() << "program " << program);
        auto reference = referenceProcessor (48000.0, kProgramBlock);
        std::vector<float> expected;
        juce::AudioBuffer<float> audio (2, (int) kProgramBlock);
        for (int block = 0; block < kBefore + kAfter; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
            if (block == kBefore)
                reference->setCurrentProgram (program);
            audio.clear();
            reference->processBlock (audio, midi);
            expected.insert (expected.end(), audio.getReadPointer (0), audio.getReadPointer (0) + kProgramBlock);
        }
        const size_t edge = (size_t) kBefore * kProgramBlock;
        const float entryStep = biggestStep (expected, edge - kProgramBlock, edge + 20 * kProgramBlock);
        const float naturalAfter = biggestStep (expected, edge + 60 * kProgramBlock);

        Lv2Instance plugin (48000.0, kProgramBlock);
        ASSERT_TRUE (plugin.valid());
        std::vector<float> played;
        int changedAt = -1;
        for (int block = 0; block < kBefore + kAfter || changedAt < 0; ++block)
        {
            ASSERT_LT (block, 2000) << "the program was never applied";
            EventSequence events;
            if (block == 0)
                events.noteOn (0, key);
            if (block == kBefore)
                events.midi (0, { 0xC0, uint8_t (program) });
            plugin.run (kProgramBlock, &events);
            played.insert (played.end(), plugin.left.begin(), plugin.left.end());
            ASSERT_TRUE (allFinite (plugin.left) && allFinite (plugin.right));
            if (block >= kBefore && changedAt < 0 && ! plugin.announced().empty())
                changedAt = block;
            if (block >= kBefore && changedAt < 0)
                juce::Thread::sleep (2);
        }
        const float naturalBefore = biggestStep (played, 1, (size_t) kBefore * kProgramBlock);
        const size_t from = (size_t) (changedAt - 1) * kProgramBlock;
        const float changeStep = biggestStep (played, from, from + 21 * kProgramBlock);
        EXPECT_LE (changeStep, 1.25f * std::max ({ entryStep, naturalBefore, naturalAfter }) + 1.0e-3f)
            << "entry " << entryStep << ", before " << naturalBefore << ", after " << naturalAfter;
        EXPECT_GT (rms (played, played.size() - 4 * kProgramBlock), 1.0e-3) << "the note plays on in the new program";
    }
}
} // namespace
} // namespace selvane::testing
