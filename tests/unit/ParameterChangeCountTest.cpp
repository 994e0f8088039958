// The voice, the effects and the sequencer read their settings again only when a parameter was
// written since the last block. Every way a value reaches the cells must therefore be heard at
// the next block exactly as by a processor that reads everything every block.
#include "PerformTestSupport.h"
#include "dsp/ModulationTargets.h"

#include <cstring>
#include <functional>

namespace
{
using selvane::testing::cc;
using selvane::testing::on;
using selvane::testing::ProcessorHarness;
using Change = std::function<void (ProcessorHarness&)>;

constexpr int kBlock = 64;

// A cell written straight, as a damaged state or a careless caller could, with no word to anyone.
void storeUntold (ProcessorHarness& h, const char* id, float value)
{
    h.processor.getParameterTree().getRawParameterValue (id)->store (value);
}

void setLikeVst3 (ProcessorHarness& h, const char* id, float value)
{
    // JUCE's VST3 wrapper: the value set, then the parameter's listeners told.
    auto* p = h.processor.getParameterTree().getParameter (id);
    const float normalised = p->convertTo0to1 (value);
    p->setValue (normalised);
    p->sendValueChangedMessageToListeners (normalised);
}

juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    ProcessorHarness source;
    for (const auto& [id, v] : values)
        source.set (id, v);
    juce::MemoryBlock block;
    source.processor.getStateInformation (block);
    return block;
}

// One change between blocks: applied to each processor after `afterBlocks` blocks from the last.
struct Step
{
    int afterBlocks;
    Change change;
    std::vector<std::pair<juce::MidiMessage, int>> messages {}; // in the block that follows
};

struct Case
{
    const char* what;
    Change setup; // before the note, on every processor
    std::vector<Step> steps;
};

// Plays the same blocks on three processors: `lazy` as shipped, `eager` told before each block
// that the cells were written (so it reads every setting every block), and `unchanged`, which
// never takes the steps. Returns the samples of each, left then right, block after block.
struct Run
{
    std::vector<float> lazy, eager, unchanged;
};

Run play (const Case& c, int tailBlocks = 24)
{
    ProcessorHarness lazy (48000.0, kBlock), eager (48000.0, kBlock), unchanged (48000.0, kBlock);
    ProcessorHarness* all[] { &lazy, &eager, &unchanged };
    std::vector<float>* heard[] { nullptr, nullptr, nullptr };
    Run run;
    heard[0] = &run.lazy;
    heard[1] = &run.eager;
    heard[2] = &run.unchanged;

    for (auto* h : all)
        if (c.setup)
            c.setup (*h);

    const auto playBlocks = [&] (int count, const std::vector<std::pair<juce::MidiMessage, int>>& first, bool stepsTaken) {
        for (int b = 0; b < count; ++b)
        {
            for (size_t k = 0; k < 3; ++k)
            {
                auto& h = *all[k];
                if (k == 1)
                    h.processor.getEngine().noteParameterValuesWritten();
                h.block (b == 0 && (stepsTaken || k < 2) ? first : std::vector<std::pair<juce::MidiMessage, int>> {});
                for (int ch = 0; ch < 2; ++ch)
                    heard[k]->insert (heard[k]->end(), h.buffer.getReadPointer (ch), h.buffer.getReadPointer (ch) + kBlock);
            }
        }
    };

    playBlocks (4, { { on (45, 110), 0 } }, true);
    for (const auto& step : c.steps)
    {
        playBlocks (step.afterBlocks, {}, true);
        step.change (lazy);
        step.change (eager);
        playBlocks (1, step.messages, false);
    }
    playBlocks (tailBlocks, {}, true);
    return run;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (ParameterChangeCount, EveryWayAValueArrivesIsHeardAtTheNextBlock)
{
    const auto macroToCutoff = [] (ProcessorHarness& h) {
        h.set ("macro1Target1Dest", (float) selvane::dsp::ModDest::cutoff);
        h.set ("macro1Target1Depth", 1.0f);
        h.set ("filterCutoff", 300.0f);
    };
    const Case cases[] {
        { "a host's value, notifying", nullptr, { { 2, [] (auto& h) { h.set ("filterCutoff", 400.0f); } } } },
        { "the VST3 wrapper's set, then listeners", nullptr, { { 2, [] (auto& h) { setLikeVst3 (h, "osc1Wave", 3.0f); } } } },
        { "an effect setting", nullptr, { { 1, [] (auto& h) { h.set ("outputGain", -20.0f); } } } },
        { "a state restored",
          nullptr,
          { { 2, [block = stateWith ({ { "filterCutoff", 900.0f }, { "drive", 18.0f }, { "delayEnable", 1.0f } })] (auto& h) {
                 h.processor.setStateInformation (block.getData(), (int) block.getSize());
             } } } },
        { "a program chosen", nullptr, { { 2, [] (auto& h) { h.processor.setCurrentProgram (5); } } } },
        { "an A/B snapshot installed",
          nullptr,
          { { 2, [tree = [] {
                 ProcessorHarness other;
                 other.set ("osc1Level", -12.0f);
                 other.set ("reverbEnable", 1.0f);
                 return other.processor.copyParameterTree();
             }()] (auto& h) { h.processor.installParameterTree (tree); } } } },
        { "a learned controller inside a block",
          [] (auto& h) { h.processor.armMidiLearn ("filterCutoff"); },
          { { 2, [] (auto&) {}, { { cc (21, 20), 13 } } }, { 2, [] (auto&) {}, { { cc (21, 90), 40 } } } } },
        { "a macro moved from the editor", macroToCutoff, { { 2, [] (auto& h) { h.processor.setPerformMacroValue (0, 0.8f, 0); } } } },
        { "the sequencer's mode and rate",
          nullptr,
          { { 2, [] (auto& h) {
                 h.set ("performMode", 2.0f);
                 h.set ("arpRate", 5.0f);
             } } } },
        // The multiband's "follow" takes the drive mode that lands when a queued change ends its fade.
        { "a drive mode changed twice inside its crossfade, bands following",
          [] (auto& h) {
              h.set ("drive", 20.0f);
              h.set ("mbdEnable", 1.0f);
              h.set ("mbdLowAmount", 24.0f);
              h.set ("mbdMidAmount", 24.0f);
          },
          { { 2, [] (auto& h) { h.set ("driveMode", 1.0f); } }, { 0, [] (auto& h) { h.set ("driveMode", 2.0f); } } } },
        { "a cell written straight, then prepareToPlay",
          nullptr,
          { { 2, [] (auto& h) {
                 storeUntold (h, "filterCutoff", 500.0f);
                 storeUntold (h, "reverbEnable", 1.0f);
                 storeUntold (h, "arpRate", 6.0f);
                 h.processor.prepareToPlay (48000.0, kBlock);
             } } } },
        { "a cell written straight, then a play-state reset",
          nullptr,
          { { 2, [] (auto& h) {
                 storeUntold (h, "filterCutoff", 500.0f);
                 storeUntold (h, "outputGain", -30.0f);
                 h.processor.requestPlayStateReset();
             }, { { on (50), 0 } } } } },
    };

    for (const auto& c : cases)
    {
        const auto run = play (c);
        EXPECT_TRUE (sameBits (run.lazy, run.eager)) << c.what;
        // Otherwise the case could not tell a change heard from one missed.
        EXPECT_FALSE (sameBits (run.lazy, run.unchanged)) << c.what;
    }
}

TEST (ParameterChangeCount, TheSequencerTakesAStraightWriteOnlyWhenTold)
{
    ProcessorHarness h;
    h.block();
    const auto& settings = h.processor.getSequencer().getSettings();
    storeUntold (h, "patternRoot", 72.0f);
    h.block();
    EXPECT_EQ (settings.patternRoot, 60); // nothing said the cell moved
    h.processor.getEngine().noteParameterValuesWritten();
    h.block();
    EXPECT_EQ (settings.patternRoot, 72);
}

TEST (ParameterChangeWatch, FollowsTheCountAndReadsEverythingWithoutOne)
{
    struct Source final : selvane::dsp::VoiceParameterSource
    {
        std::atomic<float>* getRawValue (const juce::String&) const override { return nullptr; }
        juce::NormalisableRange<float> getRange (const juce::String&, const juce::NormalisableRange<float>& r) const override { return r; }
        const std::atomic<std::uint32_t>* getChangeCount() const noexcept override { return counted ? &count : nullptr; }
        bool counted = true;
        std::atomic<std::uint32_t> count { 7 };
    };

    Source source;
    selvane::dsp::ParameterChangeWatch watch;
    watch.follow (source);
    EXPECT_TRUE (watch.changed()); // the first look reads everything
    EXPECT_FALSE (watch.changed());
    source.count.fetch_add (1);
    EXPECT_TRUE (watch.changed());
    EXPECT_FALSE (watch.changed());
    watch.invalidate();
    EXPECT_TRUE (watch.changed());
    source.count.store (0); // wrapped round: any other value is a change
    EXPECT_TRUE (watch.changed());

    source.counted = false;
    watch.follow (source);
    EXPECT_TRUE (watch.changed());
    EXPECT_TRUE (watch.changed());
}
} // namespace
