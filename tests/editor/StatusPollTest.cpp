// The editor's 20 Hz poll: modulation rings on registered knobs, page activity, the audio
// readout and the preset identity in the header, and an idle editor that repaints only its meter.
#include "EditorTestSupport.h"
#include "dsp/VoiceParameterSource.h"
#include "processor/StateSections.h"
#include "processor/Vocabularies.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationAmounts.h"
#include "ui/shell/PageActivity.h"
#include "ui/widgets/perform/MacroPerformanceCard.h"
#include "ui/widgets/perform/MacroRow.h"
#include "vimbrel/widgets/Toast.h"

#include <cmath>
#include <limits>

namespace selvane::test
{
namespace
{
using namespace ui::matrix;

// Records the two setters the poll calls on a knob.
struct RecordingKnob : juce::Component
{
    // Counts every call, so the sweep test can check that a kept knob got exactly one update per
    // poll and that a knob never kept in the registry got none.
    void setModulated (bool on) { modulated = on; ++calls; }
    // Marker calls are counted apart from setModulated calls, because the idle test checks that an
    // unchanged marker is not handed over again on later polls.
    void setModulationDepthMarker (double m) { marker = m; ++markerCalls; }
    bool modulated = false;
    // Starts at -1, outside the 0..1 range the expected markers use, so an expected 0.5 only
    // passes if the poll really set the marker.
    double marker = -1.0;
    int calls = 0, markerCalls = 0;
};

// Supplies the perform macro values for one case; any index outside 0..3 reads as 0 instead of
// reaching past the array.
struct Macros : dsp::MacroSource
{
    float getPerformMacroValue (int index) const noexcept override { return index >= 0 && index < 4 ? values[(size_t) index] : 0.0f; }
    std::array<float, 4> values {};
};

// Converts a plain value into the parameter's 0..1 range before notifying the host. An id the tree
// does not have is skipped without a failure, so a misspelled id makes a case set nothing.
void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Zeroes every slot's source and every destination of slot targets and macro targets, so each case
// starts with nothing routed. Depths are left as they were, and each case that routes sets its own
// depth.
void clearModulation (juce::AudioProcessorValueTreeState& tree)
{
    // Slots, targets and macros are numbered from 1 in their parameter ids, so the loops run from
    // 1 to the count inclusive.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        setPlain (tree, sourceParamId (slot), 0.0f);
        for (int t = 1; t <= kTargetsPerSlot; ++t)
            setPlain (tree, targetDestParamId (slot, t), 0.0f);
    }
    for (int macro = 1; macro <= kMacros; ++macro)
        for (int t = 1; t <= kTargetsPerMacro; ++t)
            setPlain (tree, macroDestParamId (macro, t), 0.0f);
}

// Non-finite values are fed as slot outputs and macro values, to check that a marker stays at rest
// or clamps instead of taking them on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();

// One row of the ring table: a name for failure messages, a writer for the routes, four macro
// values, eight slot outputs and the expected state of three knobs.
struct RingCase
{
    const char* name;
    std::function<void (juce::AudioProcessorValueTreeState&)> matrix;
    std::array<float, 4> macros;
    std::array<float, 8> slotOutputs;
    // Knobs on destinations 1, 2 and 3: modulated and marker.
    std::array<std::pair<bool, double>, 3> knobs;
};

// The expected markers fit 0.5 plus half the summed amount, clamped to 0..1. A slot output counts
// whole, not scaled by its route's depth: 0.4 gives 0.5 + 0.2 = 0.7. A macro counts as value times
// depth: 0.8 × -0.5 = -0.4 gives 0.3. Two slots with 1.2 + 0.9 = 2.1 would give 1.55, which clamps
// to 1.0. A routed knob is modulated even when its amount is 0 or non-finite; the marker then
// stays at 0.5.
TEST (StatusPoll, KnobsShowWhatIsRoutedToThemAndHowFarItMovesThem)
{
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    // Returns a writer for one slot route (source, one target's destination, depth 0.5). It
    // captures by value, so the table's entries outlive this call.
    const auto route = [] (int slot, int source, int target, int destination) {
        return [=] (juce::AudioProcessorValueTreeState& t) {
            setPlain (t, sourceParamId (slot), (float) source);
            setPlain (t, targetDestParamId (slot, target), (float) destination);
            setPlain (t, targetDepthParamId (slot, target), 0.5f);
        };
    };
    // Returns a writer for one macro target's destination and depth.
    const auto macroTarget = [] (int macro, int target, int destination, float depth) {
        return [=] (juce::AudioProcessorValueTreeState& t) {
            setPlain (t, macroDestParamId (macro, target), (float) destination);
            setPlain (t, macroDepthParamId (macro, target), depth);
        };
    };
    // Chains two writers, so one case can route two slots or a slot and a macro.
    const auto both = [] (auto a, auto b) { return [=] (juce::AudioProcessorValueTreeState& t) { a (t); b (t); }; };

    const RingCase cases[] {
        { "nothing routed", [] (auto&) {}, {}, {}, { { { false, 0.5 }, { false, 0.5 }, { false, 0.5 } } } },
        { "route with its slot at rest", route (1, 5, 1, 1), {}, {}, { { { true, 0.5 }, { false, 0.5 }, { false, 0.5 } } } },
        { "slot output is added whole", route (1, 5, 4, 1), {}, { 0.4f }, { { { true, 0.7 }, { false, 0.5 }, { false, 0.5 } } } },
        { "unused slot adds nothing", route (1, 0, 1, 1), {}, { 0.4f }, { { { false, 0.5 }, { false, 0.5 }, { false, 0.5 } } } },
        { "two slots summing past 2", both (route (1, 5, 1, 2), route (2, 3, 8, 2)), {}, { 1.2f, 0.9f },
          { { { false, 0.5 }, { true, 1.0 }, { false, 0.5 } } } },
        { "macro at 0 counts but adds nothing", macroTarget (1, 1, 3, 0.5f), {}, {}, { { { false, 0.5 }, { false, 0.5 }, { true, 0.5 } } } },
        { "macro value times depth", macroTarget (2, 8, 3, -0.5f), { 0.0f, 0.8f }, {},
          { { { false, 0.5 }, { false, 0.5 }, { true, 0.3 } } } },
        { "NaN output", route (1, 5, 1, 1), {}, { kNaN }, { { { true, 0.5 }, { false, 0.5 }, { false, 0.5 } } } },
        { "infinite output", route (1, 5, 1, 1), {}, { -kInf }, { { { true, 0.5 }, { false, 0.5 }, { false, 0.5 } } } },
        { "huge outputs", both (route (1, 5, 1, 1), route (2, 3, 1, 2)), {}, { 1e30f, -1e30f },
          { { { true, 1.0 }, { true, 0.0 }, { false, 0.5 } } } },
        { "NaN macro", macroTarget (1, 1, 3, 0.5f), { kNaN }, {}, { { { false, 0.5 }, { false, 0.5 }, { true, 0.5 } } } },
    };

    for (const auto& c : cases)
    {
        // Clears before writing, so routes from the previous case cannot leak into this one.
        clearModulation (tree);
        c.matrix (tree);
        Macros macros;
        macros.values = c.macros;
        dsp::ModulationSnapshot snapshot;
        // Slot outputs sit after the kNumSources plain sources in the snapshot: slot s is at
        // kNumSources + s.
        for (int s = 0; s < 8; ++s)
            snapshot.set (dsp::ModulationSnapshot::kNumSources + s, c.slotOutputs[(size_t) s]);

        // A fresh registry and fresh knobs for each case, so call counts and markers start clean.
        ui::matrix::ModulationTargetRegistry registry;
        RecordingKnob knobs[3];
        // Knob i is registered on destination i + 1, matching the table's three columns.
        for (int i = 0; i < 3; ++i)
            registry.registerKnob (knobs[i], i + 1);
        // One pass: reads the routes through MatrixParameters, adds the macro values and snapshot
        // outputs, and calls the two setters on each registered knob.
        publishModulationAmounts (MatrixParameters (tree), macros, snapshot, registry);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (knobs[i].modulated, c.knobs[(size_t) i].first) << c.name << ", knob " << i + 1;
            EXPECT_NEAR (knobs[i].marker, c.knobs[(size_t) i].second, 1e-4) << c.name << ", knob " << i + 1;
        }
    }
}

// Checks registration rules and the sweep that publishing performs on deleted knobs.
TEST (StatusPoll, DeletedKnobsAndBadDestinationsAreSkippedAndSwept)
{
    SelvaneAudioProcessor processor;
    clearModulation (processor.getParameterTree());
    ui::matrix::ModulationTargetRegistry registry;
    auto gone = std::make_unique<RecordingKnob>();
    RecordingKnob stays, farOut, none;
    registry.registerKnob (*gone, 1);
    registry.registerKnob (stays, 2);
    registry.registerKnob (farOut, 99);
    registry.registerKnob (none, 0);
    // Registering the same knob again replaces its earlier destination rather than adding an
    // entry.
    registry.registerKnob (stays, 4);
    // The three entries left are the soon-deleted knob, stays (now on 4) and farOut; none, on
    // destination 0, was not kept.
    EXPECT_EQ (registry.getKnobs().size(), 3u) << "a knob entered twice keeps one entry; destination 0 is swept";
    // The knob is destroyed while still registered; the next publish has to drop its entry, which
    // the size check below shows.
    gone.reset();

    Macros macros;
    dsp::ModulationSnapshot snapshot;
    publishModulationAmounts (MatrixParameters (processor), macros, snapshot, registry);
    EXPECT_EQ (registry.getKnobs().size(), 2u);
    EXPECT_EQ (stays.calls, 1);
    // The surviving entry for stays carries the later destination, 4, not 2.
    EXPECT_EQ (registry.getKnobs().front().destination, 4);
    // A destination past the known range still gets one update, with the rest marker 0.5.
    EXPECT_EQ (farOut.calls, 1);
    EXPECT_DOUBLE_EQ (farOut.marker, 0.5);
    EXPECT_EQ (none.calls, 0);
}

//==============================================================================
class PollingEditor : public EditorCase
{
protected:
    void SetUp() override
    {
        // Everything the page flags read is reset after the base setup, so every test here starts
        // with all five pages inactive.
        EditorCase::SetUp();
        clearModulation (processor.getParameterTree());
        processor.clearPattern();
        clearPerformMacros();
        // The effect enables and performMode are set to 0 because each of them can light a page on
        // its own.
        for (const char* id : { "mbdEnable", "modFxEnable", "postEqEnable", "delayEnable", "reverbEnable", "crushEnable", "performMode" })
            setPlain (processor.getParameterTree(), id, 0.0f);
        processor.setLatch (false);
        processor.setPatternPreview (false);
    }

    // A table naming no destinations, every value at rest.
    void clearPerformMacros()
    {
        // The default table with every destination emptied is written into a STATE tree and read
        // back, the same route a restore takes. Then each macro value is set to 0.
        auto table = defaultPerformMacros();
        for (auto& m : table)
            m.dest = {};
        juce::ValueTree state ("STATE");
        state.appendChild (writeMacros (table), nullptr);
        processor.readMacrosFromState (state);
        for (int i = 0; i < 4; ++i)
            processor.setPerformMacroValue (i, 0.0f, 1);
    }

    // The header navigator's preset name, read after pollStatus to see what one tick shows.
    juce::String shownName() { return editor->getHeader().getNavigator().getPresetName(); }
};

TEST_F (PollingEditor, PageActivityFollowsTheProcessor)
{
    auto& footer = openEditor().getFooter();
    auto& tree = processor.getParameterTree();
    // Polls once, then reads the five footer flags as a string of 0s and 1s, in the page order
    // given in the message below.
    const auto activity = [&] {
        editor->pollStatus();
        juce::String s;
        for (int page = 0; page < 5; ++page)
            s << (footer.isPageActive (page) ? "1" : "0");
        return s;
    };
    EXPECT_EQ (activity(), "00000") << "Sound, Perform, Pattern, Effects, Matrix";

    // Each step undoes the previous step's change before making its own, so the expected string
    // isolates one cause. A route with depth 0.001 leaves Matrix off while -0.2 lights it, so a
    // negative depth counts. Perform lights for performMode 2, for latch, and for a non-zero macro
    // value.
    const std::pair<std::function<void()>, const char*> steps[] {
        { [&] { processor.setPatternStep (127, 60, false, false, 1.0f); }, "00100" },
        { [&] { processor.clearPattern(); setPlain (tree, "crushEnable", 1.0f); }, "00010" },
        { [&] { setPlain (tree, "crushEnable", 0.0f); setPlain (tree, sourceParamId (3), 5.0f);
                // Slot 3 gets source 5, destination 4 and a depth of 0.001.
                setPlain (tree, targetDestParamId (3, 2), 4.0f); setPlain (tree, targetDepthParamId (3, 2), 0.001f); }, "00000" },
        { [&] { setPlain (tree, targetDepthParamId (3, 2), -0.2f); }, "00001" },
        { [&] { clearModulation (tree); setPlain (tree, "performMode", 2.0f); }, "01000" },
        { [&] { setPlain (tree, "performMode", 0.0f); processor.setLatch (true); }, "01000" },
        { [&] { processor.setLatch (false); processor.setPerformMacroValue (2, 0.3f, 1); }, "01000" },
        { [&] { processor.setPerformMacroValue (2, 0.0f, 1); }, "00000" },
        // A macro with a first target; a table naming none (or another) does not change that.
        { [&] { setPlain (tree, macroDestParamId (1, 1), 2.0f); clearPerformMacros(); }, "01000" },
    };
    // The steps run in order against one editor, each judged after a single poll.
    for (const auto& [change, expected] : steps)
    {
        change();
        EXPECT_EQ (activity(), expected);
    }
    // The Perform tab's tooltip carries an "active" suffix while its page is lit.
    EXPECT_EQ (footer.getTab (1).getTooltip(), "Set how patterns, arp, latch, and macros respond while playing - performance controls active");
}

TEST_F (PollingEditor, TheHeaderShowsTheModifiedMarkAndFollowsIdentityChangesWithinOneTick)
{
    ASSERT_TRUE (processor.loadInitPreset());
    openEditor();
    EXPECT_EQ (shownName(), "init clean");

    // Moving any parameter after the load marks the preset modified, shown as a trailing " *".
    setPlain (processor.getParameterTree(), "outputGain", -12.0f);
    editor->pollStatus();
    EXPECT_EQ (shownName(), "init clean *");
    // Loading the init preset again clears the mark within one poll.
    ASSERT_TRUE (processor.loadInitPreset());
    editor->pollStatus();
    EXPECT_EQ (shownName(), "init clean");

    // Another processor's state, restored as a host would: clean before and after.
    SelvaneAudioProcessor other;
    other.setPresetIdentity ("Night Drive", "user:/tmp/night.xml");
    juce::MemoryBlock state;
    other.getStateInformation (state);
    // The restore is done as a host would do it: the preset is not marked dirty before or after,
    // and the header still takes the new name.
    ASSERT_FALSE (processor.isPresetDirty());
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_FALSE (processor.isPresetDirty());
    editor->pollStatus();
    EXPECT_EQ (shownName(), "Night Drive");

    processor.setPresetIdentity ("Glass Bells", "user:/tmp/glass.xml");
    editor->pollStatus();
    EXPECT_EQ (shownName(), "Glass Bells");

    // A factory identity also moves the position counter to that preset.
    const presets::Catalogue catalogue;
    const auto entries = catalogue.flatten();
    ASSERT_GT (entries.size(), 2u);
    processor.setPresetIdentity (entries[2]->displayName, "factory:" + entries[2]->xml);
    editor->pollStatus();
    EXPECT_EQ (editor->getPresetIndex(), 3);
    EXPECT_EQ (editor->getHeader().getNavigator().getCounterText(), juce::String::formatted ("03 / %02d", (int) entries.size()));
}

TEST_F (PollingEditor, FooterTabsAndHelpGoThroughTheEditor)
{
    auto& footer = openEditor().getFooter();
    // The help button puts the editor in Help mode; clicking a tab then leaves it before switching
    // pages.
    footer.getHelpButton().onClick();
    EXPECT_EQ (editor->getMode(), ui::EditorMode::Help);
    footer.getTab (2).onClick();
    EXPECT_EQ (editor->getMode(), ui::EditorMode::Workspace) << "a tab closes the overlay first";
    EXPECT_EQ (editor->getActivePage(), ui::MainPage::Pattern);
    EXPECT_TRUE (footer.getTab (2).getToggleState());
    EXPECT_EQ (footer.getHelpButton().getTooltip(), "Help for Pattern");
    // A page set from the editor moves the footer toggles too: Matrix is on and Pattern is off.
    editor->setActivePage (ui::MainPage::Matrix);
    EXPECT_TRUE (footer.getTab (4).getToggleState());
    EXPECT_FALSE (footer.getTab (2).getToggleState());
}

TEST_F (PollingEditor, TheReadoutShowsTheRateOnlyOnceAudioHasOne)
{
    auto& footer = openEditor().getFooter();
    editor->pollStatus();
    // Until prepareToPlay supplies a rate, the readout shows the fixed text compared here instead
    // of a rate of 0.
    EXPECT_EQ (footer.getAudioStatusText(), juce::String (juce::CharPointer_UTF8 ("ON \xc2\xb7 48 kHz \xc2\xb7 CPU 0%")))
        << "no prepareToPlay yet: the rate is 0 and not shown";
    // Once prepared at 44100 Hz, the next poll shows the rate as 44.1 kHz.
    processor.prepareToPlay (44100.0, 256);
    editor->pollStatus();
    EXPECT_TRUE (footer.getAudioStatusText().contains ("44.1 kHz"));
}

TEST_F (PollingEditor, TheTutorialEndsWithAToastOnceLfoOneModulatesCutoff)
{
    // The first poll keeps the tutorial running because nothing is routed yet.
    openEditor().startTutorial ("modulate-filter-cutoff");
    editor->pollStatus();
    EXPECT_TRUE (editor->isTutorialRunning());
    // Routing source 5 to the cutoff's destination index is what makes the tutorial count as done.
    ASSERT_TRUE (assignRoute (processor, 5, modDestinationIndexOf ("filterCutoff")));
    editor->pollStatus();
    EXPECT_FALSE (editor->isTutorialRunning());
    // The toast is found by scanning only the content's direct children.
    const auto* toast = [&]() -> vimbrel::widgets::Toast* {
        for (auto* child : editor->getContent().getChildren())
            if (auto* t = dynamic_cast<vimbrel::widgets::Toast*> (child))
                return t;
        return nullptr;
    }();
    ASSERT_NE (toast, nullptr);
    EXPECT_EQ (toast->getText(), "LFO 1 now modulates Filter Cutoff");
    EXPECT_EQ (toast->getTone(), vimbrel::widgets::Toast::success);
}

// The poll reads the routes, the pattern and the macros' names again only after the processor's
// counts for them moved, so whatever changes the sound while the editor sits idle must raise them:
// a host's thread, a restore, a program change, a controller learned on the audio thread. After
// each change one tick shows exactly what a full reading of the processor shows, and each case's
// change shows (what is shown differs from before it).
TEST_F (PollingEditor, WhatChangesTheSoundWhileTheEditorSitsIdleIsShownWithinOneTick)
{
    auto& e = openEditor();
    auto& tree = processor.getParameterTree();
    processor.prepareToPlay (48000.0, 256);
    // Both knob arrays skip index 0, since destinations start at 1. shown sits on the editor's
    // registry; walked sits on a registry used only for the full reading.
    std::array<RecordingKnob, kAmountSlots> shown, walked;
    ModulationTargetRegistry fullWalk;
    for (int d = 1; d < kAmountSlots; ++d)
    {
        e.getRegistry().registerKnob (shown[(size_t) d], d);
        fullWalk.registerKnob (walked[(size_t) d], d);
    }
    // Card 1 shows the macro whose parameter ids use number 2; its fallback name is "M2".
    ui::widgets::MacroPerformanceCard card (processor, 1);

    // One tick of the editor, then what it shows: rings, dots, the card's targets and name.
    const auto tick = [&] {
        e.pollStatus();
        card.refreshFromProcessor();
        juce::String s;
        for (int d = 1; d < kAmountSlots; ++d)
            s << (shown[(size_t) d].modulated ? "R" : ".") << juce::String (shown[(size_t) d].marker, 3);
        for (int page = 0; page < 5; ++page)
            s << (e.getFooter().isPageActive (page) ? "1" : "0");
        for (int t = 0; t < kTargetsPerMacro; ++t)
            s << "|" << card.getShownDestination (t);
        return s << card.getNameField().getText();
    };
    // What a full reading shows: every route walked on knobs of their own, every dot worked out afresh.
    const auto fullReading = [&] {
        publishModulationAmounts (MatrixParameters (processor), processor, processor.getEngine().getModulationSnapshot(), fullWalk);
        juce::String s;
        for (int d = 1; d < kAmountSlots; ++d)
            s << (walked[(size_t) d].modulated ? "R" : ".") << juce::String (walked[(size_t) d].marker, 3);
        ui::PageActivity fresh (processor);
        const auto active = fresh.read (MatrixParameters (processor));
        for (int page = 0; page < 5; ++page)
            s << (active[(size_t) page] ? "1" : "0");
        for (int t = 1; t <= kTargetsPerMacro; ++t)
        {
            const int index = MatrixParameters (processor).macroDestinationIndex (2, t);
            s << "|" << (index > 0 ? destinationName (index) : juce::String());
        }
        const auto name = ui::widgets::macroNameForDisplay (processor.getPerformMacroName (1));
        return s << (name.isEmpty() ? juce::String ("M2") : name);
    };
    // Runs the work on the helper's host thread and waits for it.
    const auto host = [] (std::function<void()> work) {
        testing::onHostThread ([&] {
            work();
            return true;
        });
    };

    // A second processor's state with a route on slot 2, a pattern step and a macro named "Grit",
    // so restoring it changes rings, flags and the name.
    SelvaneAudioProcessor other;
    setPlain (other.getParameterTree(), sourceParamId (2), 7.0f);
    setPlain (other.getParameterTree(), targetDestParamId (2, 3), 11.0f);
    setPlain (other.getParameterTree(), targetDepthParamId (2, 3), 0.6f);
    other.setPatternStep (40, 64, false, true, 0.9f);
    other.setPerformMacroName (1, "Grit");
    juce::MemoryBlock otherState;
    other.getStateInformation (otherState);

    juce::MidiBuffer learnedMove;
    // CC 74 at value 90 on channel 1, at sample 0; the learn case binds slot 4's source to it.
    learnedMove.addEvent (juce::MidiMessage::controllerEvent (1, 74, 90), 0);
    juce::AudioBuffer<float> buffer (2, 256);

    struct Case
    {
        const char* name;
        std::function<void()> before, change;
    };
    const Case cases[] {
        { "a route made on a host's thread", [] {},
          [&] { host ([&] { setPlain (tree, sourceParamId (1), 5.0f); setPlain (tree, targetDestParamId (1, 1), 3.0f);
                            setPlain (tree, targetDepthParamId (1, 1), 0.4f); }); } },
        { "a macro's target set on a host's thread, another macro's value moved", [] {},
          [&] { host ([&] { setPlain (tree, macroDestParamId (2, 2), 9.0f); setPlain (tree, macroDepthParamId (2, 2), 0.5f); });
                processor.setPerformMacroValue (2, 0.6f, 1); } },
        { "a state restored on a host's thread", [] {},
          [&] { host ([&] { processor.setStateInformation (otherState.getData(), (int) otherState.getSize()); }); } },
        { "a pattern step and a macro's name written on another thread", [] {},
          [&] { host ([&] { processor.setPatternStep (100, 50, false, false, 1.0f); processor.setPerformMacroName (1, "Wobble"); }); } },
        { "the pattern cleared and the init preset loaded", [] {},
          [&] { processor.clearPattern(); ASSERT_TRUE (processor.loadInitPreset()); } },
        { "a program chosen on a host's thread", [&] { ASSERT_TRUE (processor.loadInitPreset()); },
          [&] { host ([&] { processor.setCurrentProgram (9); }); } },
        { "a slot's source learned and moved on the audio thread, then handed to the host",
          [&] { clearModulation (tree); setPlain (tree, targetDestParamId (4, 1), 9.0f); setPlain (tree, targetDepthParamId (4, 1), 0.5f);
                // The destination and depth of slot 4's first target are set before learning, so
                // the learned source lights a ring once it moves.
                processor.armMidiLearn (sourceParamId (4)); },
          [&] {
              processor.processBlock (buffer, learnedMove);
              processor.deliverControllerMoves(); // the processor's timer, which hands the move to the host
          } },
    };
    for (const auto& c : cases)
    {
        // Three ticks let the editor settle, so the idle string already reflects the case's before
        // step.
        SCOPED_TRACE (c.name);
        c.before();
        for (int i = 0; i < 3; ++i)
            tick();
        const auto idle = tick();
        c.change();
        const auto after = tick();
        // A single tick after the change must match the full reading, and it must differ from the
        // idle string, or the case tested nothing.
        EXPECT_EQ (after, fullReading());
        EXPECT_NE (after, idle) << "the case changed nothing that is shown";
    }
}

//==============================================================================
// Counts the repaints a component asks for itself: JUCE tells its cached image first, and the
// count stops there, so each component counts only its own.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++repaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++repaints; return false; }
    void releaseResources() override {}
    // The counters are owned by their components once installed, and are read through the pointers
    // kept in the vector.
    int repaints = 0;
};

// Walks the whole tree depth-first, skipping the meter and all of its children.
// setCachedComponentImage takes ownership, so each pointer in out is valid only until that
// component's image is replaced.
void installCounters (juce::Component& c, const juce::Component& skip, std::vector<std::pair<juce::Component*, RepaintCounter*>>& out)
{
    if (&c == &skip)
        return;
    auto* counter = new RepaintCounter();
    c.setCachedComponentImage (counter);
    out.push_back ({ &c, counter });
    for (auto* child : c.getChildren())
        installCounters (*child, skip, out);
}

TEST_F (PollingEditor, AnIdleEditorRepaintsNothingButItsMeterWhileAudioRuns)
{
    auto& e = openEditor();
    e.setVisible (true);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Three blocks and polls let the readout and load figures settle before anything is counted.
    for (int i = 0; i < 3; ++i)
    {
        processor.processBlock (buffer, midi);
        e.pollStatus();
    }

    // A knob repaints on every marker: only a moved one is handed over.
    clearModulation (processor.getParameterTree());
    RecordingKnob routed, free;
    e.getRegistry().registerKnob (routed, 1);
    e.getRegistry().registerKnob (free, 2);
    ASSERT_TRUE (assignRoute (processor, 5, 1));
    e.pollStatus();
    ASSERT_TRUE (routed.modulated);
    ASSERT_EQ (routed.markerCalls, 1);

    std::vector<std::pair<juce::Component*, RepaintCounter*>> counters;
    installCounters (e.getContent(), e.getHeader().getMeter(), counters);
    // Counts are zeroed only after every counter is in place.
    for (auto& [component, counter] : counters)
        counter->repaints = 0;

    // The load moves every block; the readout may repaint only when its rounded text changes.
    auto& readout = e.getFooter().getAudioReadout();
    int readoutChanges = 0;
    // A hundred ticks, each with one audio block. The readout's text changes are counted so that
    // its repaints can be bounded by them.
    for (int tick = 0; tick < 100; ++tick)
    {
        const auto before = e.getFooter().getAudioStatusText();
        processor.processBlock (buffer, midi);
        e.pollStatus();
        readoutChanges += e.getFooter().getAudioStatusText() != before ? 1 : 0;
    }
    for (auto& [component, counter] : counters)
    {
        if (component == &readout)
            EXPECT_LE (counter->repaints, 2 * readoutChanges) << "text and colour are set once per change";
        else
            EXPECT_EQ (counter->repaints, 0) << typeid (*component).name();
    }
    for (auto& [component, counter] : counters)
        component->setCachedComponentImage (nullptr);
    // Each knob got its marker once on the first poll after registering; the hundred ticks add
    // none, because neither marker moved.
    EXPECT_EQ (routed.markerCalls + free.markerCalls, 2) << "markers that did not move are not handed over again";
}
} // namespace
} // namespace selvane::test
