// Presets: applying documents with and without the pattern, the preset identity and dirty
// flag, the host's programs, and undo steps.
#include "PerformTestSupport.h"
#include "StateTestSupport.h"

#include <functional>

namespace selvane::testing
{
namespace
{
// The parameter body is wrapped in a PARAMS root. presetDoc("") is a preset holding nothing, so
// every parameter falls to its default.
std::unique_ptr<juce::XmlElement> presetDoc (const juce::String& body)
{
    return juce::parseXML ("<PARAMS>" + body + "</PARAMS>");
}

// This preset sets the cutoff, the pattern root and sync division, and one macro value. It also
// names macro 0 and carries a four-step pattern whose step 1 is note 55.
const char* const kPresetWithPattern =
    "<PARAM id=\"filterCutoff\" value=\"800\"/><PARAM id=\"patternRoot\" value=\"48\"/>"
    "<PARAM id=\"patternSyncDiv\" value=\"2\"/><PARAM id=\"macro1Value\" value=\"0.7\"/>"
    "<MACROS><MACRO index=\"0\" name=\"BITE\" dest=\"drive\" depth=\"0.5\"/></MACROS>"
    "<PATTERN stepCount=\"4\"><STEP index=\"1\" note=\"55\" tie=\"1\" accent=\"0\" vel=\"0.5\"/></PATTERN>";

// Construction loads the init preset as a factory source. It starts clean, with no undo history.
TEST (Presets, TheInitPresetIsLoadedAtConstruction)
{
    SelvaneAudioProcessor processor;
    EXPECT_EQ (processor.getPresetName(), "init clean");
    EXPECT_EQ (processor.getPresetSource(), "factory:init_clean.xml");
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    // The init preset is the neutral sound: every parameter at its default, but the LFO's depth
    // at full, so that a first route from LFO 1 is heard (nothing routes it, so nothing changes).
    for (auto* p : processor.getParameterList())
        EXPECT_FLOAT_EQ (p->getValue(), p->getParameterID() == "lfo1Depth" ? 1.0f : p->getDefaultValue()) << p->getParameterID();
    EXPECT_EQ (processor.getPerformMacroName (2), "WEIGHT");
    // The macro names and the 16-step pattern come from the init preset.
    EXPECT_EQ (processor.getPatternStepCount(), 16);
}

TEST (Presets, APresetReplacesSoundMacrosAndPatternUnlessThePatternIsKept)
{
    struct Case
    {
        bool keepPattern;
        int stepCount;
        int note1;
        float patternRoot;
        float patternSyncDiv;
    };
    // With keepPattern set, the earlier edits survive: 32 steps, note 70, root 65 and division 5.
    // Otherwise the preset's 4, 55, 48 and 2 replace them. So patternRoot and patternSyncDiv
    // belong to the pattern, not to the sound.
    const Case cases[] { { false, 4, 55, 48.0f, 2.0f }, { true, 32, 70, 65.0f, 5.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keepPattern ? "keeping the pattern" : "replacing the pattern");
        SelvaneAudioProcessor processor;
        // Each of these edits differs both from the preset and from the defaults, so a check can
        // tell which one survived.
        processor.setPatternStepCount (32);
        processor.setPatternStep (1, 70, false, true, 0.8f);
        setParameter (processor, "patternRoot", 65.0f);
        setParameter (processor, "patternSyncDiv", 5.0f);
        processor.setPatternPreview (true);

        ASSERT_TRUE (processor.applyPresetXml (*presetDoc (kPresetWithPattern), c.keepPattern));
        EXPECT_FLOAT_EQ (rawValue (processor, "filterCutoff"), 800.0f);
        EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 0.0f) << "what the preset lacks takes its default";
        EXPECT_EQ (processor.getPatternStepCount(), c.stepCount);
        EXPECT_EQ (processor.getPatternStepNote (1), c.note1);
        EXPECT_FLOAT_EQ (rawValue (processor, "patternRoot"), c.patternRoot);
        EXPECT_FLOAT_EQ (rawValue (processor, "patternSyncDiv"), c.patternSyncDiv);
        EXPECT_EQ (processor.isPatternPreviewing(), true) << "a load never stops a running preview";
        EXPECT_EQ (processor.getPerformMacroName (0), "BITE");
        // Macro 1 is absent from the preset and takes its default name.
        EXPECT_EQ (processor.getPerformMacroName (1), "MOTION");
        EXPECT_FALSE (processor.isPresetDirty());
    }
}

TEST (Presets, MacrosStartAtRestAfterALoadAndTheSavedStateSaysSo)
{
    ProcessorHarness h;
    h.processor.setPerformMacroValue (2, 0.4f, 0);
    h.processor.setPerformMacroValue (2, 0.4f, 2);
    ASSERT_TRUE (h.processor.loadPresetXml (*presetDoc (kPresetWithPattern)));
    // The checks follow one processed block, not just the load.
    h.block();
    for (int m = 0; m < 4; ++m)
    {
        EXPECT_FLOAT_EQ (h.processor.getPerformMacroValue (m), 0.0f) << m;
        // Each macro's mirror parameter "macroNValue", with N counted from 1, also reads 0. This
        // holds even though the preset gives macro1Value 0.7.
        EXPECT_FLOAT_EQ (rawValue (h.processor, "macro" + juce::String (m + 1) + "Value"), 0.0f) << m;
    }
    SelvaneAudioProcessor other;
    // The saved state carries the rest values as well.
    ASSERT_TRUE (restore (other, saveState (h.processor)));
    EXPECT_FLOAT_EQ (rawValue (other, "macro1Value"), 0.0f);
}

TEST (Presets, ADocumentThatIsNoPresetChangesNothingAndSaysSo)
{
    SelvaneAudioProcessor processor;
    setParameter (processor, "drive", 7.0f);
    processor.setPresetName ("mine");
    const auto before = saveState (processor);

    // A THEME root or a lower-case params root is refused.
    const std::unique_ptr<juce::XmlElement> docs[] {
        juce::parseXML ("<THEME><PARAM id=\"drive\" value=\"1\"/></THEME>"),
        juce::parseXML ("<params><PARAM id=\"drive\" value=\"1\"/></params>"),
    };
    for (const auto& doc : docs)
    {
        ASSERT_NE (doc, nullptr);
        EXPECT_FALSE (processor.applyPresetXml (*doc, false));
        EXPECT_FALSE (processor.loadPresetXml (*doc));
        // The state is compared as saved, so nothing at all may change. The drive edit keeps the
        // preset dirty; the rename does not clear it.
        EXPECT_EQ (saveState (processor), before);
        EXPECT_TRUE (processor.isPresetDirty());
    }
}

TEST (Presets, APresetsRootBringsOnlyTheAttributesOurPresetFilesHold)
{
    SelvaneAudioProcessor processor;
    // Of these root attributes, only selvaneStateVersion, displayName, author, pack and tags reach
    // the tree. The PARAM child still sets drive to 3, not the root's value of 9.
    const auto doc = juce::parseXML ("<PARAMS selvaneStateVersion=\"2\" displayName=\"Mine\" author=\"Ann\" pack=\"Dusk\" tags=\"bass\""
                                     " onload=\"x\" PATTERN=\"1\" id=\"drive\" value=\"9\"><PARAM id=\"drive\" value=\"3\"/></PARAMS>");
    ASSERT_NE (doc, nullptr);
    for (const bool keepPattern : { false, true })
    {
        SCOPED_TRACE (keepPattern ? "keeping the pattern" : "replacing the pattern");
        ASSERT_TRUE (processor.applyPresetXml (*doc, keepPattern));
        const auto& root = processor.getParameterTree().state;
        juce::StringArray names;
        for (int i = 0; i < root.getNumProperties(); ++i)
            names.add (root.getPropertyName (i).toString());
        // Sorted ascending and case-sensitive, so the joined names have one fixed order.
        names.sort (false);
        EXPECT_EQ (names.joinIntoString (" "), "author displayName pack selvaneStateVersion tags");
        EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 3.0f);

        // The kept attributes travel into the saved state; the others do not.
        const auto saved = processor.createStateXml();
        ASSERT_NE (saved, nullptr);
        EXPECT_FALSE (saved->hasAttribute ("onload"));
        EXPECT_EQ (saved->getStringAttribute ("author"), "Ann");
    }
    // The next preset's root replaces them all.
    ASSERT_TRUE (processor.loadPresetXml (*presetDoc ("")));
    EXPECT_FALSE (processor.getParameterTree().state.hasProperty ("author"));
}

TEST (Presets, AFactoryPresetLoadsByFileNameOrReportsThatItCannot)
{
    SelvaneAudioProcessor processor;
    processor.setPatternStep (2, 50, false, false, 0.5f);
    setParameter (processor, "drive", 5.0f);
    processor.setPresetName ("mine");
    const auto before = saveState (processor);

    // An unknown name, the empty name, a wrong-case name and the manifest's own file all fail.
    // They leave the state untouched and still dirty.
    for (const char* missing : { "nope.xml", "", "INIT_CLEAN.XML", "manifest.xml" })
    {
        SCOPED_TRACE (missing);
        EXPECT_FALSE (processor.loadFactoryPreset (missing, false));
        EXPECT_EQ (saveState (processor), before);
        EXPECT_TRUE (processor.isPresetDirty());
    }

    // keepPattern is true, so the sound resets to init while step 2 keeps note 50.
    ASSERT_TRUE (processor.loadFactoryPreset ("init_clean.xml", true));
    EXPECT_EQ (processor.getPresetName(), "init clean");
    EXPECT_EQ (processor.getPresetSource(), "factory:init_clean.xml");
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 0.0f);
    EXPECT_EQ (processor.getPatternStepNote (2), 50) << "kept as asked";
}

TEST (Presets, ALoadKeepsTheControllerMapLatchAndLock)
{
    ProcessorHarness h;
    // The armed learn binds the first controller it sees: CC 20 in the next block.
    h.processor.armMidiLearn ("filterReso");
    h.block ({ { cc (20, 64), 0 } });
    h.processor.setPatternLocked (true);
    h.processor.setLatch (true);
    ASSERT_TRUE (h.processor.loadPresetXml (*presetDoc ("")));
    EXPECT_TRUE (h.processor.isPatternLocked());
    EXPECT_TRUE (h.processor.isLatched());
    // After the load, CC 20 at full value still moves filterReso to its maximum of 1, so the
    // learned map survived.
    h.block ({ { cc (20, 127), 0 } });
    EXPECT_FLOAT_EQ (rawValue (h.processor, "filterReso"), 1.0f);
}

TEST (Presets, TheDirtyFlagFollowsEditsAndIsClearedByLoadsAndSaves)
{
    ProcessorHarness h;
    auto& p = h.processor;
    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool dirtyAfter;
    };
    // The steps run in order on one processor, and each expects the flag after its action.
    // Renaming keeps the flag. Clearing back to the init's empty pattern makes it clean again, so
    // the flag follows a comparison, not a sticky mark. The learned controller runs the timer
    // callback by hand before the check.
    const std::vector<Step> steps {
        { "a knob moves", [&] { setParameter (p, "drive", 4.0f); }, true },
        { "saved as a user preset", [&] { p.setPresetIdentity ("mine", "user:/tmp/mine.xml"); }, false },
        { "renamed", [&] { p.setPresetName ("other"); }, false },
        { "a step edited", [&] { p.setPatternStep (0, 60, false, false, 0.7f); }, true },
        { "a load", [&] { p.loadPresetXml (*presetDoc ("")); }, false },
        { "the step count changed", [&] { p.setPatternStepCount (8); }, true },
        { "the init preset", [&] { p.loadInitPreset(); }, false },
        { "a step edited, then the pattern cleared back to the init's empty one", [&] {
              p.setPatternStep (2, 64, false, false, 0.7f);
              p.clearPattern();
          }, false },
        { "a step edited", [&] { p.setPatternStep (2, 64, false, false, 0.7f); }, true },
        { "a program change", [&] { p.setCurrentProgram (0); }, false },
        { "a macro renamed", [&] { p.setPerformMacroName (1, "X"); }, true },
        { "a clean state restored", [&] { restore (p, wrapStateText ("<PARAMS><UISTATE presetDirty=\"0\"/></PARAMS>")); }, false },
        { "a macro value moved", [&] { p.setPerformMacroValue (0, 0.5f, 0); p.setPerformMacroValue (0, 0.5f, 2); }, true },
        { "a dirty state restored", [&] { p.setPresetIdentity ("x", "y"); restore (p, wrapStateText ("<PARAMS><UISTATE presetDirty=\"1\"/></PARAMS>")); }, true },
        { "the init preset again", [&] { p.loadInitPreset(); }, false },
        { "a learned controller", [&] { p.armMidiLearn ("filterReso"); h.block ({ { cc (30, 99), 0 } }); p.timerCallback(); }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.action();
        EXPECT_EQ (p.isPresetDirty(), step.dirtyAfter);
    }
}

TEST (Presets, TheModifiedMarkFollowsWhetherTheSoundDiffersFromThePresetsOwn)
{
    SelvaneAudioProcessor p;
    ASSERT_TRUE (p.loadPresetXml (*presetDoc (kPresetWithPattern)));
    // Recorded as a user save, so the loaded sound becomes the one edits are compared with.
    p.setPresetIdentity ("mine", "user:/tmp/mine.xml");
    auto& undo = p.getUndoManager();
    auto* cutoff = p.getParameterTree().getParameter ("filterCutoff");
    // One begin/set/end sequence makes one undo step, so two gestures need two undos to reach the
    // preset's cutoff.
    const auto gesture = [cutoff] (float hz) {
        cutoff->beginChangeGesture();
        cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (hz));
        cutoff->endChangeGesture();
    };

    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool modified;
    };
    const std::vector<Step> steps {
        { "the cutoff turned", [&] { gesture (1234.5f); }, true },
        { "turned again", [&] { gesture (3000.0f); }, true },
        { "one undo", [&] { undo.undo(); }, true },
        { "undone back to the preset's cutoff", [&] { undo.undo(); }, false },
        { "redone", [&] { undo.redo(); }, true },
        { "undone again", [&] { undo.undo(); }, false },
        { "a knob turned and turned back by hand", [&] { setParameter (p, "drive", 5.0f); setParameter (p, "drive", 0.0f); }, false },
        { "a step edited", [&] { p.setPatternStep (1, 57, true, false, 0.5f); }, true },
        { "the step written back", [&] { p.setPatternStep (1, 55, true, false, 0.5f); }, false },
        { "the length changed", [&] { p.setPatternStepCount (5); }, true },
        { "and back", [&] { p.setPatternStepCount (4); }, false },
        { "a macro renamed", [&] { p.setPerformMacroName (0, "CHEW"); }, true },
        { "renamed back", [&] { p.setPerformMacroName (0, "BITE"); }, false },
        { "a macro moved", [&] { p.setPerformMacroValue (1, 0.5f, 0); p.setPerformMacroValue (1, 0.5f, 2); }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.action();
        EXPECT_EQ (p.isPresetDirty(), step.modified);
    }

    // A save says what the mark shows, and a restored state keeps it.
    p.setPerformMacroValue (1, 0.0f, 0);
    p.setPerformMacroValue (1, 0.0f, 2);
    ASSERT_FALSE (p.isPresetDirty());
    SelvaneAudioProcessor restored;
    // A state saved clean compares later edits with the restored sound.
    ASSERT_TRUE (restore (restored, saveState (p)));
    EXPECT_FALSE (restored.isPresetDirty());
    setParameter (restored, "drive", 5.0f);
    setParameter (restored, "drive", 0.0f);
    EXPECT_FALSE (restored.isPresetDirty()) << "the restored sound is the one compared with";

    // A state saved modified has no preset sound to compare with: it stays modified.
    setParameter (p, "drive", 5.0f);
    ASSERT_TRUE (restore (restored, saveState (p)));
    EXPECT_TRUE (restored.isPresetDirty());
}

//==============================================================================
TEST (Presets, HostsSeeTheEmbeddedFactoryPresetsAsPrograms)
{
    SelvaneAudioProcessor processor;
    const auto programs = processor.getFactoryPrograms();
    ASSERT_EQ (programs.size(), 128u) << "the whole factory library, in manifest order";
    EXPECT_EQ (programs.front().xml, "init_clean.xml");
    EXPECT_EQ (programs.back().xml, "industrial_gate_ritual.xml");
    EXPECT_EQ (processor.getNumPrograms(), (int) programs.size());
    for (size_t i = 0; i < programs.size(); ++i)
    {
        EXPECT_TRUE (programs[i].available);
        EXPECT_EQ (processor.getProgramName ((int) i), programs[i].displayName);
    }
    // Indices outside the list give an empty name.
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName ((int) programs.size()), "");

    struct Case
    {
        int asked;
        int chosen; // -1: an index outside the list changes nothing
    };
    const int last = (int) programs.size() - 1;
    // The cases run in order on one processor. An ignored index leaves the program chosen by the
    // case before it, for example 0 for -5.
    const Case cases[] { { 0, 0 }, { -5, -1 }, { last, last }, { last + 1, -1 }, { 999, -1 }, { -1, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        // Every case first locks the pattern and edits step 3 and drive. An ignored index must
        // leave exactly these edits.
        processor.setPatternLocked (true);
        processor.setPatternStep (3, 40, false, false, 0.5f);
        setParameter (processor, "drive", 9.0f);
        const auto programBefore = processor.getCurrentProgram();
        const auto nameBefore = processor.getPresetName();
        const auto replacementsBefore = processor.getStateReplacementCount();
        processor.setCurrentProgram (c.asked);
        if (c.chosen < 0)
        {
            EXPECT_EQ (processor.getCurrentProgram(), programBefore);
            EXPECT_EQ (processor.getPresetName(), nameBefore);
            EXPECT_TRUE (processor.isPresetDirty()) << "the edits stay, and stay edits";
            EXPECT_EQ (processor.getStateReplacementCount(), replacementsBefore);
            EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 9.0f);
            EXPECT_EQ (processor.getPatternStepNote (3), 40);
            continue;
        }
        EXPECT_EQ (processor.getCurrentProgram(), c.chosen);
        EXPECT_EQ (processor.getPresetName(), programs[(size_t) c.chosen].displayName);
        EXPECT_EQ (processor.getPresetSource(), "factory:" + programs[(size_t) c.chosen].xml);
        EXPECT_FALSE (processor.isPresetDirty());
        // A program change ignores the pattern lock: step 3 is the program's own (a rest unless it
        // carries a pattern, as the last one does).
        const auto document = selvane::presets::loadFactoryPresetXml (programs[(size_t) c.chosen].xml);
        ASSERT_NE (document, nullptr);
        // The program's own step 3 is read from its document. Because it differs from 40, the
        // check below can tell a replaced step from the edited one.
        const int ownStep = selvane::readPattern (selvane::treeFromXml (*document)).steps[3].note;
        EXPECT_NE (ownStep, 40);
        EXPECT_EQ (processor.getPatternStepNote (3), ownStep) << "a program change ignores the pattern lock";
    }

    // Loading a user preset leaves the program index where the host last put it.
    processor.loadPresetXml (*presetDoc (""));
    // The last chosen case was the last index; the cases after it were ignored.
    EXPECT_EQ (processor.getCurrentProgram(), last);
}

TEST (Presets, EveryAvailableFactoryPresetApplies)
{
    SelvaneAudioProcessor processor;
    for (const auto& entry : processor.getFactoryPrograms())
    {
        SCOPED_TRACE (entry.xml);
        const auto xml = selvane::presets::loadFactoryPresetXml (entry.xml);
        ASSERT_NE (xml, nullptr);
        // Every program file must be accepted by a direct load, not only by program change.
        EXPECT_TRUE (processor.loadPresetXml (*xml));
    }
}

//==============================================================================
TEST (Presets, EveryWholeReplacementOfTheSoundIsCounted)
{
    // A temporary load (the browser's audition) restores its snapshot only while nothing else
    // replaced the sound since; these are the replacements it must see.
    SelvaneAudioProcessor processor;
    juce::MemoryBlock state;
    // A snapshot taken at construction, restored by the "state restored" case.
    processor.getStateInformation (state);
    const auto count = [&processor] { return processor.getStateReplacementCount(); };
    // act returns true when the expected outcome happened; refusals are negated. Only whole
    // replacements add to the count, and refusals and parameter edits add nothing.
    const struct
    {
        const char* what;
        std::function<bool()> act;
        int added;
    } cases[] {
        { "preset applied", [&] { return processor.applyPresetXml (*presetDoc (""), false); }, 1 },
        { "preset refused", [&] { return ! processor.applyPresetXml (*juce::parseXML ("<OTHER/>"), false); }, 0 },
        { "state restored", [&] { return processor.restoreState (state.getData(), (int) state.getSize()); }, 1 },
        { "state refused", [&] { return ! processor.restoreState ("junk", 4); }, 0 },
        { "program chosen", [&] { processor.setCurrentProgram (0); return true; }, 1 },
        { "factory preset", [&] { return processor.loadFactoryPreset ("init_clean.xml", false); }, 1 },
        { "parameter edited", [&] { processor.getParameterTree().getParameter ("drive")->setValueNotifyingHost (0.5f); return true; }, 0 },
    };
    for (const auto& c : cases)
    {
        const auto before = count();
        EXPECT_TRUE (c.act()) << c.what;
        // The count is unsigned, so added is cast before comparing the difference.
        EXPECT_EQ (count() - before, (juce::uint32) c.added) << c.what;
    }
}

TEST (Presets, EachGestureIsOneUndoStepAndLoadsClearTheHistory)
{
    SelvaneAudioProcessor processor;
    auto& undo = processor.getUndoManager();
    auto* cutoff = processor.getParameterTree().getParameter ("filterCutoff");
    auto* reso = processor.getParameterTree().getParameter ("filterReso");

    const auto gesture = [] (juce::RangedAudioParameter* p, std::initializer_list<float> values) {
        p->beginChangeGesture();
        for (float v : values)
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    };
    // Three gestures make three undo steps. Each step holds only the value before its gesture:
    // undoing the 300 Hz gesture gives 1000, not 5000.
    gesture (cutoff, { 5000.0f, 2000.0f, 1000.0f });
    gesture (reso, { 0.2f, 0.5f });
    gesture (cutoff, { 300.0f });

    struct Expected
    {
        float cutoff;
        float reso;
    };
    // Undoing the first gesture returns the cutoff to its value before any edit, which is 20000.
    const Expected afterEachUndo[] { { 1000.0f, 0.5f }, { 1000.0f, 0.0f }, { 20000.0f, 0.0f } };
    for (const auto& e : afterEachUndo)
    {
        ASSERT_TRUE (undo.undo());
        // The tolerance is relative, for example 0.1 Hz at 1000 Hz.
        EXPECT_NEAR (rawValue (processor, "filterCutoff"), e.cutoff, e.cutoff * 1.0e-4f);
        EXPECT_NEAR (rawValue (processor, "filterReso"), e.reso, 1.0e-6f);
    }
    // Construction itself left no undo steps.
    EXPECT_FALSE (undo.canUndo());
    ASSERT_TRUE (undo.redo());
    EXPECT_NEAR (rawValue (processor, "filterCutoff"), 1000.0f, 0.1f);

    gesture (reso, { 0.9f });
    ASSERT_TRUE (undo.canUndo());
    processor.loadPresetXml (*presetDoc (""));
    EXPECT_FALSE (undo.canUndo());

    gesture (reso, { 0.9f });
    ASSERT_TRUE (undo.canUndo());
    // Restoring a state clears both undo and redo history.
    restore (processor, saveState (processor));
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FALSE (undo.canRedo());

    // A drag cut short by a load never ends; the steps after it are still separate.
    cutoff->beginChangeGesture();
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (700.0f));
    // The load lands in the middle of an unfinished cutoff gesture.
    processor.loadPresetXml (*presetDoc (""));
    gesture (reso, { 0.4f });
    gesture (reso, { 0.6f });
    ASSERT_TRUE (undo.undo());
    // One undo returns reso to 0.4, so the two later gestures stayed separate steps.
    EXPECT_NEAR (rawValue (processor, "filterReso"), 0.4f, 1.0e-6f);
    // Ends the cut-short gesture so the parameter is not left mid-gesture.
    cutoff->endChangeGesture();
}
} // namespace
} // namespace selvane::testing
