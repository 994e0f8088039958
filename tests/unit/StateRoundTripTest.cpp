// The state block: exact recall, the sections beside the parameters, and blocks from outside
// that are damaged or hostile.
#include "PerformTestSupport.h"
#include "support/MessageLoop.h"
#include "StateTestSupport.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace selvane::testing
{
namespace
{
// Something non-default in every part of the state: all parameters, a macro name, a full
// pattern, two learned controllers, the preset identity and the editor's view.
void editEverything (ProcessorHarness& h, int seed)
{
    // The preset identity is set before the parameter edits and the name is changed after them;
    // the round-trip test then expects the restored copy to report a dirty preset, so the dirty
    // flag is part of what the block carries.
    auto& p = h.processor;
    // The quotes in the name and the space in the path make the XML writer escape attribute text,
    // which the byte-exact comparisons then cover.
    p.setPresetIdentity ("night \"drive\"", "user:/tmp/night drive.xml");
    // A fixed seed makes each call repeatable, so seeds 1, 2 and 3 give three different but
    // reproducible sets of parameter values.
    juce::Random random (seed);
    // nextFloat lies in [0, 1), the normalised range, so every parameter gets a legal value that
    // is unlikely to equal its default.
    for (auto* parameter : p.getParameterList())
        parameter->setValueNotifyingHost (random.nextFloat());
    // Macro 2's name mixes a multi-byte UTF-8 character with & and <, so the save must both escape
    // markup and keep non-ASCII text intact.
    p.setPerformMacroName (2, juce::String (juce::CharPointer_UTF8 ("BR\xc3\x9c" "CKE & <ok>")));
    p.setPatternStepCount (128);
    // Steps i = 0, 3, ..., 126 are written, 43 in all. The note 36 + i % 40 stays between 36 and
    // 75, so none is a rest. Because i moves in threes, i % 9 is only 0, 3 or 6, giving velocities
    // 0.1, 0.4 and 0.7 (step 0 gets 0.1, step 3 gets 0.4, step 6 gets 0.7, step 9 gets 0.1 again).
    for (int i = 0; i < 128; i += 3)
        p.setPatternStep (i, 36 + i % 40, i % 2 == 0, i % 5 == 0, 0.1f + (float) (i % 9) / 10.0f);
    // Arming a learn and then running a block that holds a controller message binds that
    // controller. Here CC 74 goes to filterCutoff and, below, CC 21 goes to drive, which are the
    // two MIDILEARN entries the layout test counts.
    p.armMidiLearn ("filterCutoff");
    h.block ({ { cc (74, 90), 0 } });
    p.armMidiLearn ("drive");
    h.block ({ { cc (21, 10), 0 } });
    p.setPresetName ("night drive 2");
    p.setActiveView (3);
}

// Both views of each parameter are checked: the normalised value must be finite and within [0, 1],
// and the raw value read through rawValue must be finite. The first failure ends the scan with
// false.
bool allParametersFinite (SelvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameterList())
    {
        const float v = parameter->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return false;
        if (! std::isfinite (rawValue (p, parameter->getParameterID())))
            return false;
    }
    return true;
}

TEST (StateRoundTrip, SaveRestoreSaveGivesIdenticalBytes)
{
    for (int seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        // A harness is needed because editEverything's learn steps run audio blocks, while a bare
        // processor is enough as the restore target.
        ProcessorHarness edited;
        editEverything (edited, seed);
        const auto first = saveState (edited.processor);

        SelvaneAudioProcessor fresh;
        ASSERT_TRUE (restore (fresh, first));
        // Byte equality between the second save and the first is the exact-recall rule: a
        // save-restore-save cycle must lose, reorder and reformat nothing.
        EXPECT_EQ (saveState (fresh), first);

        // Restoring onto itself changes nothing either.
        ASSERT_TRUE (restore (edited.processor, first));
        EXPECT_EQ (saveState (edited.processor), first);

        // Raw values are compared with exact equality, and the failure message names the
        // parameter.
        for (auto* parameter : edited.processor.getParameterList())
            EXPECT_EQ (rawValue (fresh, parameter->getParameterID()), rawValue (edited.processor, parameter->getParameterID()))
                << parameter->getParameterID();
        EXPECT_EQ (fresh.getPresetName(), "night drive 2");
        EXPECT_EQ (fresh.getPresetSource(), "user:/tmp/night drive.xml");
        EXPECT_TRUE (fresh.isPresetDirty());
        EXPECT_EQ (fresh.getActiveView(), 3);
        EXPECT_EQ (fresh.getPerformMacroName (2), edited.processor.getPerformMacroName (2));
        // All 128 steps are compared, including the 85 that editEverything left as rests, so a
        // restore must keep rests as rests too.
        for (int i = 0; i < 128; ++i)
        {
            EXPECT_EQ (fresh.getPatternStepNote (i), edited.processor.getPatternStepNote (i));
            EXPECT_EQ (fresh.getPatternStepFlags (i), edited.processor.getPatternStepFlags (i));
            EXPECT_EQ (fresh.getPatternStepVelocity (i), edited.processor.getPatternStepVelocity (i));
        }
    }
}

// Hosts and the editor learn of a restore through the parameters' listeners: each value the
// restore moved is announced once, as restored, whether the tree is written in place or
// replaced (for a document holding a parameter this version lacks). A document listing the
// parameters in another order restores the same sound, and the tree keeps its own order.
TEST (StateRoundTrip, ARestoreAnnouncesEachMovedValueOnceWhateverTheDocumentsOrder)
{
    // Each value the processor reports is appended under its parameter index, so a value announced
    // twice shows up as a vector of two entries.
    struct Announcements final : juce::AudioProcessorListener
    {
        std::map<int, std::vector<float>> values;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index].push_back (value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    // The editor's controls listen on the parameter tree, which has its own list.
    struct TreeAnnouncements final : juce::AudioProcessorValueTreeState::Listener
    {
        // The values are keyed by parameter ID and hold the raw values the tree reports, not
        // normalised ones.
        std::map<juce::String, std::vector<float>> values;
        void parameterChanged (const juce::String& id, float value) override { values[id].push_back (value); }
    };
    // The four cases are the combinations of two document changes: the child order reversed, and
    // an extra PARAM with an unknown ID.
    struct Case
    {
        const char* what;
        bool reversed, laterParameter;
    };
    const Case cases[] { { "as saved", false, false },
                         { "in reverse order", true, false },
                         { "with a parameter of a later version", false, true },
                         { "reversed, with a parameter of a later version", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both instances start from defaults, so only the three parameters toggled below differ
        // between source and processor.
        SelvaneAudioProcessor source, processor;
        const auto& list = source.getParameterList();
        // Choices as well as a continuous value: a choice's value survives the normalised form
        // exactly, so its listeners hear of it only if the restore makes sure they do.
        for (const auto* id : { "osc1Wave", "subWave", "filterCutoff" })
        {
            auto* p = source.getParameterTree().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            // The toggle always lands on a different value: a value above 0.5 goes to 0.1 and any
            // other goes to 0.9, so a default of 0.5 becomes 0.9.
            p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.1f : 0.9f);
            // Moved and moved back in the restoring instance too, as in a session: from then
            // on the tree tells its listeners of real changes only.
            auto* q = processor.getParameterTree().getParameter (id);
            // The original value is kept so that the parameter returns exactly to it after being
            // moved away.
            const float value = q->getValue();
            q->setValueNotifyingHost (value > 0.5f ? 0.1f : 0.9f);
            q->setValueNotifyingHost (value);
        }

        auto xml = savedXml (source);
        ASSERT_NE (xml, nullptr);
        if (c.reversed)
        {
            std::vector<juce::XmlElement*> children;
            // Each child is detached without being deleted (false), and prepending them in removal
            // order reverses them: A, B, C become C, B, A. This also puts the sections ahead of
            // the parameters.
            while (auto* child = xml->getFirstChildElement())
            {
                children.push_back (child);
                xml->removeChildElement (child, false);
            }
            for (auto* child : children)
                xml->prependChildElement (child);
        }
        if (c.laterParameter)
        {
            // The unknown parameter is appended after the sections, with a value of 1.0.
            auto* later = xml->createNewChildElement ("PARAM");
            later->setAttribute ("id", "aParameterOfALaterVersion");
            later->setAttribute ("value", 1.0);
        }

        // The starting values are recorded before any listener is attached, in the processor's
        // list order, which is the order the index-keyed listener uses.
        std::vector<float> before;
        for (auto* p : list)
            before.push_back (rawValue (processor, p->getParameterID()));
        Announcements heard;
        TreeAnnouncements treeHeard;
        // The listeners are attached only around the restore, so the toggles made above are never
        // counted.
        processor.addListener (&heard);
        for (auto* p : list)
            processor.getParameterTree().addParameterListener (p->getParameterID(), &treeHeard);
        ASSERT_TRUE (restore (processor, wrapStateText (xml->toString())));
        processor.removeListener (&heard);
        for (auto* p : list)
            processor.getParameterTree().removeParameterListener (p->getParameterID(), &treeHeard);

        int moved = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto id = list[i]->getParameterID();
            const float restored = rawValue (processor, id);
            EXPECT_EQ (restored, rawValue (source, id)) << id;
            // A parameter the restore did not change must produce no announcement on either
            // listener. count() checks for an entry without creating one, which operator[] would
            // do.
            if (restored == before[i])
            {
                EXPECT_EQ (heard.values.count ((int) i), 0u) << id;
                EXPECT_EQ (treeHeard.values.count (id), 0u) << id;
                continue;
            }
            ++moved;
            ASSERT_EQ (heard.values[(int) i].size(), 1u) << id;
            // The processor listener is given the normalised value, so it is compared with
            // getValue, while the tree listener's raw value is compared with the restored raw
            // value.
            EXPECT_EQ (heard.values[(int) i].front(), processor.getParameterList()[i]->getValue()) << id;
            ASSERT_EQ (treeHeard.values[id].size(), 1u) << id;
            // The tolerance is one millionth of the value plus one millionth, so a raw value of
            // 1000 allows 0.001001 and a value of 0 allows 0.000001.
            EXPECT_NEAR (treeHeard.values[id].front(), restored, std::abs (restored) * 1.0e-6f + 1.0e-6f) << id;
        }
        // Only the three toggled parameters differ between source and processor, so exactly three
        // must count as moved in every case.
        EXPECT_EQ (moved, 3);

        const auto saved = saveState (processor);
        // The source never held the unknown parameter, so its save is compared only for documents
        // without it. Every case must still reproduce its own bytes after one more restore.
        if (! c.laterParameter)
        {
            EXPECT_EQ (saved, saveState (source));
        }
        SelvaneAudioProcessor again;
        ASSERT_TRUE (restore (again, saved));
        EXPECT_EQ (saveState (again), saved);
    }
}

TEST (StateRoundTrip, TheBlockHoldsOneOfEachSectionInOrder)
{
    ProcessorHarness h;
    editEverything (h, 7);
    const auto xml = savedXml (h.processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getIntAttribute ("selvaneStateVersion"), 2);
    // There is one PARAM element for each parameter, kNumParameters in all, and nothing else under
    // the root shares that tag.
    EXPECT_EQ (countChildren (*xml, "PARAM"), kNumParameters);

    // The four sections are the last four children, in this order, so the index n - 4 + i picks
    // the i-th. For example, with 54 children in all, MACROS is child 50 and UISTATE is child 53.
    const char* order[] { "MACROS", "PATTERN", "MIDILEARN", "UISTATE" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (countChildren (*xml, order[i]), 1) << order[i];
        EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 4 + i)->getTagName(), order[i]);
    }
    auto* learn = xml->getChildByName ("MIDILEARN");
    // editEverything learned two controllers. The entries are written by ascending controller
    // number, so CC 21 (drive) comes before CC 74 (filterCutoff) even though filterCutoff was
    // learned first.
    ASSERT_EQ (learn->getNumChildElements(), 2);
    EXPECT_EQ (learn->getChildElement (0)->getIntAttribute ("cc"), 21) << "ascending controller order";
    EXPECT_EQ (learn->getChildElement (0)->getStringAttribute ("param"), "drive");
    EXPECT_EQ (learn->getChildElement (1)->getStringAttribute ("param"), "filterCutoff");

    auto* pattern = xml->getChildByName ("PATTERN");
    EXPECT_EQ (pattern->getIntAttribute ("stepCount"), 128);
    // The 43 steps editEverything wrote (i = 0, 3, ..., 126) are the only non-rests, so the other
    // 85 of the 128 steps get no element.
    EXPECT_EQ (pattern->getNumChildElements(), 43) << "only steps that are not rests";
    auto* ui = xml->getChildByName ("UISTATE");
    EXPECT_EQ (ui->getStringAttribute ("presetName"), "night drive 2");
    // The dirty flag is written as the string "1", not as "true".
    EXPECT_EQ (ui->getStringAttribute ("presetDirty"), "1");
}

TEST (StateRoundTrip, SavingAgainAfterARestoreNeverDoublesASection)
{
    ProcessorHarness h;
    editEverything (h, 9);
    // Restoring the instance's own save and then saving again must not add a second copy of any
    // section beside the one the tree already holds.
    ASSERT_TRUE (restore (h.processor, saveState (h.processor)));
    // Renaming after the restore checks that the next save carries the live name rather than the
    // one the restore brought in.
    h.processor.setPresetName ("renamed");
    const auto xml = savedXml (h.processor);
    for (const char* section : { "MACROS", "PATTERN", "MIDILEARN", "UISTATE" })
        EXPECT_EQ (countChildren (*xml, section), 1) << section;

    SelvaneAudioProcessor other;
    ASSERT_TRUE (restore (other, saveState (h.processor)));
    EXPECT_EQ (other.getPresetName(), "renamed");
}

TEST (StateRoundTrip, WithNoControllerLearnedThereIsNoMapSection)
{
    // A processor that was never edited writes no MIDILEARN element, since no controller is
    // learned, but its UISTATE still carries the default preset identity.
    SelvaneAudioProcessor processor;
    const auto xml = savedXml (processor);
    EXPECT_EQ (xml->getChildByName ("MIDILEARN"), nullptr);
    const auto* ui = xml->getChildByName ("UISTATE");
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getStringAttribute ("presetName"), "init clean");
    EXPECT_EQ (ui->getStringAttribute ("presetSource"), "factory:init_clean.xml");
}

TEST (StateRoundTrip, AStateWithoutEditorSectionClearsThePresetIdentity)
{
    SelvaneAudioProcessor processor;
    processor.setPresetName ("something");
    setParameter (processor, "drive", 3.0f);
    ASSERT_TRUE (processor.isPresetDirty());
    // A document with the right root and no sections is accepted; the preset name and source
    // become empty, the dirty flag is cleared and the view returns to 0.
    ASSERT_TRUE (restore (processor, wrapStateText ("<PARAMS/>")));
    EXPECT_EQ (processor.getPresetName(), "");
    EXPECT_EQ (processor.getPresetSource(), "");
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_EQ (processor.getActiveView(), 0);
}

TEST (StateRoundTrip, RestoringAsksTheAudioThreadForAResetAndForcesMacroValues)
{
    ProcessorHarness h;
    // Latching on while note 60 is held leaves audio-thread state for the restore's reset to
    // clear.
    h.processor.setLatch (true);
    h.block ({ { on (60), 0 } });
    ASSERT_TRUE (h.processor.isLatched());

    // The document sets only macro2Value to 0.7, which the test reads back through
    // getPerformMacroValue (1).
    ASSERT_TRUE (restore (h.processor, wrapStateText ("<PARAMS><PARAM id=\"macro2Value\" value=\"0.7\"/></PARAMS>")));
    EXPECT_TRUE (h.processor.isLatched()) << "the restore itself leaves audio state to the audio thread";
    // The first block after the restore carries out the reset: the latch is off, note 60 is
    // released and the macro value from the document is in force.
    h.block();
    EXPECT_FALSE (h.processor.isLatched());
    EXPECT_FALSE (h.processor.isNoteHeld (60));
    EXPECT_FLOAT_EQ (h.processor.getPerformMacroValue (1), 0.7f);
}

TEST (StateRoundTrip, ALearnedControllerMoveIsAnEditAndIsSaved)
{
    ProcessorHarness h;
    h.processor.setPresetIdentity ("clean", "factory:init_clean.xml");
    // The harness learns CC 71 for filterReso, and CC 71 at full value 127 drives filterReso to
    // raw 1.0. The test expects the preset to be dirty once the timer callback has run.
    h.processor.armMidiLearn ("filterReso");
    h.block ({ { cc (71, 127), 0 } });
    h.processor.timerCallback();
    EXPECT_TRUE (h.processor.isPresetDirty());

    SelvaneAudioProcessor other;
    ASSERT_TRUE (restore (other, saveState (h.processor)));
    EXPECT_FLOAT_EQ (rawValue (other, "filterReso"), 1.0f);
    // Both instances list filterReso at the same index, so automation addressed by index reaches
    // the same parameter in each.
    EXPECT_EQ (other.getParameterIndex ("filterReso"), h.processor.getParameterIndex ("filterReso"));

    // Even a move the host has not heard of yet is in the block.
    h.block ({ { cc (71, 0), 0 } });
    // This save is taken with no timer callback after the CC 0 move, yet it already holds raw 0.0.
    ASSERT_TRUE (restore (other, saveState (h.processor)));
    EXPECT_FLOAT_EQ (rawValue (other, "filterReso"), 0.0f);

    // A move still waiting for the host when a state arrives does not overwrite that state.
    h.block ({ { cc (71, 64), 0 } });
    // A CC 64 move is still pending when a document setting 0.25 arrives. After the timer runs,
    // the document's value stands and the preset is not dirty.
    ASSERT_TRUE (restore (h.processor, wrapStateText ("<PARAMS><PARAM id=\"filterReso\" value=\"0.25\"/></PARAMS>")));
    h.processor.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (h.processor, "filterReso"), 0.25f);
    EXPECT_FALSE (h.processor.isPresetDirty());
}

TEST (StateRoundTrip, ADocumentReadOnceRestoresAsItsBlockDoes)
{
    ProcessorHarness edited;
    editEverything (edited, 5);
    const auto block = saveState (edited.processor);
    // The raw block is parsed once into XML, and the test stops if that yields null; the XML is
    // then moved into a ValueTree document.
    auto xml = parseStateBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto document = treeFromXml (std::move (*xml));
    // A deep copy is kept aside so that isEquivalentTo can show that the restores left the
    // document exactly as it was read.
    const auto untouched = document.createCopy();

    // Twice into the same instance, from another sound each time: the document stays as read.
    ProcessorHarness fresh;
    // Each round first edits with a new seed (20, then 21), so each restore has real differences
    // to overwrite.
    for (int round = 0; round < 2; ++round)
    {
        editEverything (fresh, 20 + round);
        ASSERT_TRUE (fresh.processor.restoreStateTree (document));
        EXPECT_EQ (saveState (fresh.processor), block);
        EXPECT_TRUE (document.isEquivalentTo (untouched));
    }

    // Another kind of tree changes nothing.
    editEverything (fresh, 30);
    const auto before = saveState (fresh.processor);
    // A tree of another type and an invalid tree are both refused with false, and the saved bytes
    // stay as they were before.
    EXPECT_FALSE (fresh.processor.restoreStateTree (juce::ValueTree ("PRESET")));
    EXPECT_FALSE (fresh.processor.restoreStateTree ({}));
    EXPECT_EQ (saveState (fresh.processor), before);
}

// A document may hold elements beside the parameters that name none (from a later version, or
// hand-made): they are kept, and a save writes them where they stood. On the message thread the
// parameters are written in place where the tree allows it; from another thread the tree is
// replaced. Either way a restore leaves the same state, and a later restore of a plain document
// leaves nothing of them behind.
TEST (StateRoundTrip, OtherElementsBesideTheParametersRestoreTheSameOnEveryThread)
{
    ProcessorHarness edited;
    editEverything (edited, 9);
    const auto plain = saveState (edited.processor);
    // The block starts with an eight-byte header, and the XML text follows it; the + 8 skips that
    // header.
    const juce::String text (static_cast<const char*> (plain.getData()) + 8);
    const int firstParameter = text.indexOf ("<PARAM ");
    // Starting at 0 and searching from at + 1 each time finds the 1st, 2nd, and so on up to the
    // 10th occurrence of "<PARAM ". The first search, from position 1, still finds the first
    // parameter, because the assertion below shows it lies past position 0.
    const int tenthParameter = [&text] {
        int at = 0;
        for (int n = 0; n < 10; ++n)
            at = text.indexOf (at + 1, "<PARAM ");
        return at;
    }();
    const int sections = text.indexOf ("<MACROS");
    ASSERT_GT (firstParameter, 0);
    // The assertions make the insertion points ordered: the first parameter, then the tenth, then
    // the sections.
    ASSERT_GT (sections, tenthParameter);
    // inserted returns a copy of the plain text with what placed at offset at, so every case
    // starts from the same text.
    const auto inserted = [&text] (int at, const juce::String& what) { return text.substring (0, at) + what + text.substring (at); };
    juce::String seventy;
    for (int i = 0; i < 70; ++i)
        seventy << "<EXTRA n=\"" << i << "\"/>";
    const auto drive = text.indexOf ("<PARAM id=\"drive\"");
    // driveEnd points at the "/>" that closes drive's element, so substring (drive, driveEnd + 2)
    // is that whole element.
    const auto driveEnd = text.indexOf (drive, "/>");
    ASSERT_GT (drive, 0);

    struct Case
    {
        const char* what;
        juce::String document;
    };
    const Case cases[] {
        { "an element ahead of the parameters", inserted (firstParameter, "<FOO bar=\"1\"><BAZ/></FOO>") },
        { "an unknown parameter among them", inserted (tenthParameter, "<PARAM id=\"notAParameter\" value=\"3\"/>") },
        { "elements at three places",
          inserted (sections, "<C x=\"&amp;\"/>").replaceSection (tenthParameter, 0, "<B/>").replaceSection (firstParameter, 0, "<A/>") },
        { "an element and a parameter missing",
          inserted (firstParameter, "<FOO/>").replaceFirstOccurrenceOf (text.substring (drive, driveEnd + 2), "") },
        { "a parameter's ID misspelt", text.replaceSection (drive, 17, "<PARAM id=\"drivf\"") },
        { "a parameter holding an element",
          text.replaceSection (driveEnd, 2, "><X/></PARAM>") },
        { "seventy elements", inserted (sections, seventy) },
    };

    // onHostThread runs the restore off the message thread and hands back its result, so each case
    // is taken on both paths.
    const auto restoreOnAnotherThread = [] (SelvaneAudioProcessor& p, const juce::MemoryBlock& block) {
        return onHostThread ([&] { return restore (p, block); });
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = wrapStateText (c.document);
        ProcessorHarness inPlace, replaced;
        // Both instances first take the plain block, so each case's document is restored over the
        // same starting state on both paths.
        ASSERT_TRUE (restore (inPlace.processor, plain));
        ASSERT_TRUE (restoreOnAnotherThread (replaced.processor, plain));

        // Twice (the second time over a tree that already holds the elements), then the plain
        // document again.
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE (restore (inPlace.processor, block));
            ASSERT_TRUE (restoreOnAnotherThread (replaced.processor, block));
            const auto saved = saveState (replaced.processor);
            EXPECT_EQ (saveState (inPlace.processor), saved);
            // Every case changes something the save carries, so its bytes must differ from the
            // plain save.
            EXPECT_NE (saved, plain);
        }
        ASSERT_TRUE (restore (inPlace.processor, plain));
        ASSERT_TRUE (restoreOnAnotherThread (replaced.processor, plain));
        // Going back to the plain document must drop every extra element, even after two rounds
        // with them.
        EXPECT_EQ (saveState (inPlace.processor), plain);
        EXPECT_EQ (saveState (replaced.processor), plain);
    }
}

// A document listing the parameters in another order (a hand-edited or another writer's) saves
// as this processor lists them, whether it was taken in place or replaced on a host's thread.
TEST (StateRoundTrip, ParametersInAnotherOrderSaveInTheProcessorsOrderOnEveryThread)
{
    ProcessorHarness edited;
    editEverything (edited, 5);
    const auto plain = saveState (edited.processor);
    const auto xml = juce::parseXML (juce::String (static_cast<const char*> (plain.getData()) + 8));
    ASSERT_NE (xml, nullptr);
    // Reversed, and an element naming no parameter put first.
    juce::Array<juce::XmlElement*> children;
    // All the children are collected before any is removed, so the loop does not walk a list it is
    // changing.
    for (auto* child : xml->getChildIterator())
        children.add (child);
    for (auto* child : children)
        xml->removeChildElement (child, false);
    // Adding them back from the last index to the first reverses them: A, B, C become C, B, A.
    for (int i = children.size(); --i >= 0;)
        xml->addChildElement (children[i]);
    // FOO names no parameter and is placed first, ahead of even the reversed sections.
    xml->prependChildElement (new juce::XmlElement ("FOO"));
    const auto block = wrapStateText (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    ProcessorHarness inPlace, replaced;
    ASSERT_TRUE (restore (inPlace.processor, block));
    ASSERT_TRUE (onHostThread ([&] { return restore (replaced.processor, block); }));

    const auto saved = saveState (inPlace.processor);
    EXPECT_EQ (saveState (replaced.processor), saved);
    // The same as the plain save but for the element, which goes after the parameters.
    const juce::String savedText (static_cast<const char*> (saved.getData()) + 8);
    // Removing <FOO/> from the saved text must give exactly the plain text, so the parameters and
    // sections are back in the processor's order and FOO is the only addition.
    EXPECT_EQ (savedText.replace ("<FOO/>", ""), juce::String (static_cast<const char*> (plain.getData()) + 8));
    EXPECT_LT (savedText.lastIndexOf ("<PARAM "), savedText.indexOf ("<FOO/>"));
}

// A section element that also carries a parameter's ID is a section, not that parameter: the
// parameter keeps the document's value and its place, and the save restores to itself.
TEST (StateRoundTrip, ASectionCarryingAParametersIdIsNotThatParameter)
{
    ProcessorHarness edited;
    editEverything (edited, 11);
    const auto plain = saveState (edited.processor);
    const juce::String text (static_cast<const char*> (plain.getData()) + 8);
    const int firstParameter = text.indexOf ("<PARAM ");
    const auto cutoff = text.indexOf ("<PARAM id=\"filterCutoff\"");
    // cutoffElement is filterCutoff's whole self-closing element, used to drop that parameter from
    // one of the documents.
    const auto cutoffElement = text.substring (cutoff, text.indexOf (cutoff, "/>") + 2);
    ASSERT_GT (firstParameter, 0);
    ASSERT_GT (cutoff, 0);
    // Each section goes just before the first parameter, ahead of the real filterCutoff element.
    const auto inserted = [&text, firstParameter] (const juce::String& what) {
        return text.substring (0, firstParameter) + what + text.substring (firstParameter);
    };

    struct Case
    {
        const char* what;
        juce::String document;
        // keepsTheValue is false only where filterCutoff's PARAM was removed, because then the
        // document has no value of its own for it.
        bool keepsTheValue;
    };
    const Case cases[] {
        { "macros ahead of the parameter", inserted ("<MACROS id=\"filterCutoff\" value=\"300\"/>"), true },
        { "a pattern, the parameter missing",
          inserted ("<PATTERN id=\"filterCutoff\" value=\"300\"/>").replace (cutoffElement, ""), false },
        { "every section", inserted ("<MIDILEARN id=\"filterCutoff\"/><UISTATE id=\"filterCutoff\"/><MACROS id=\"filterCutoff\"/>"), true },
        { "sections in small letters", inserted ("<uistate id=\"filterCutoff\"/><MidiLearn id=\"filterCutoff\"/><macros id=\"filterCutoff\"/><pattern id=\"filterCutoff\"/>"), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness first;
        ASSERT_TRUE (restore (first.processor, wrapStateText (c.document)));
        if (c.keepsTheValue)
        {
            // The value must be the edited one from the real PARAM, not the 300 carried by a
            // section.
            EXPECT_EQ (rawValue (first.processor, "filterCutoff"), rawValue (edited.processor, "filterCutoff"));
        }
        const auto saved = saveState (first.processor);
        ProcessorHarness fresh;
        ASSERT_TRUE (restore (fresh.processor, saved));
        EXPECT_EQ (saveState (fresh.processor), saved);
        // Restoring the save over the instance that wrote it, as well as over a fresh one, must
        // give back the same bytes.
        ASSERT_TRUE (restore (first.processor, saved));
        EXPECT_EQ (saveState (first.processor), saved);
    }
}

//==============================================================================
TEST (StateRoundTrip, RejectedBlocksLeaveThePreviousStateWhole)
{
    ProcessorHarness h;
    editEverything (h, 11);
    // The save taken here is the reference state that every rejected case is checked against.
    const auto before = saveState (h.processor);

    const auto valid = saveState (h.processor);
    // The block is cut at half its length.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    // The block is filled with 5000 bytes from a seeded generator, each from 0 to 255, so the same
    // bytes are produced on every run.
    juce::MemoryBlock random (5000);
    juce::Random r (3);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) r.nextInt (256);
    juce::MemoryBlock lyingLength (valid);
    // The second 32-bit word of the header, which the case names treat as the length, is
    // overwritten with a value far past the block's real size. Below it gets 0xfffffff0, which
    // read as a signed 32-bit number is -16.
    static_cast<juce::uint32*> (lyingLength.getData())[1] = 0x7fffffffu;
    juce::MemoryBlock negativeLength (valid);
    static_cast<juce::uint32*> (negativeLength.getData())[1] = 0xfffffff0u;

    std::string deep ("<PARAMS>");
    // 200000 unclosed <a> tags nest 200000 levels deep.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    std::string huge ("<PARAMS>");
    const std::string junk ("<PARAM id=\"junk\" value=\"1\"/>");
    // The 28-character junk PARAM is repeated until the text reaches 64 << 20 = 67,108,864 bytes,
    // which is about 2.4 million elements.
    while (huge.size() < (64u << 20))
        huge += junk;
    huge += "</PARAMS>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (8, true) },
        { "truncated", truncated },
        { "random bytes", random },
        { "length beyond the block", lyingLength },
        { "negative length", negativeLength },
        { "plain text", wrapStateText ("hello") },
        { "another root", wrapStateText ("<SOMETHING_ELSE><PARAM id=\"drive\" value=\"1\"/></SOMETHING_ELSE>") },
        { "root in other letter case", wrapStateText ("<params><PARAM id=\"drive\" value=\"1\"/></params>") },
        { "deeply nested", wrapStateText (juce::String (deep)) },
        { "self-referring entity", wrapStateText ("<!DOCTYPE PARAMS [<!ENTITY e \"&e;\">]><PARAMS>&e;</PARAMS>") },
        { "entity made of elements",
          wrapStateText ("<!DOCTYPE PARAMS [<!ENTITY p \"<PARAM id='drive' value='9'/>\">]><PARAMS>&p;</PARAMS>") },
        { "64 MB", wrapStateText (juce::String (huge)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each block must be refused by restoreState and ignored by setStateInformation, so the
        // save still equals the reference bytes.
        EXPECT_FALSE (h.processor.restoreState (c.bytes.getData(), (int) c.bytes.getSize()));
        h.processor.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        EXPECT_EQ (saveState (h.processor), before);
    }
    // A null pointer with a nonzero size must also leave the state untouched.
    h.processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (h.processor), before);
}

TEST (StateRoundTrip, OddSectionsAreReadAsFarAsTheyMakeSense)
{
    struct Case
    {
        const char* what;
        const char* sections;
        std::function<void (SelvaneAudioProcessor&)> check;
    };
    // Each case's text goes inside a PARAMS root at version 2. In the too-many-steps case, the two
    // elements for index 5 are read in order so the later note, 51, is kept, while indices 300 and
    // 4000000000 lie outside the 16 steps.
    const Case cases[] {
        { "macro indices out of range, later ones win",
          "<MACROS><MACRO index=\"7\" name=\"X\"/><MACRO index=\"-1\" name=\"Y\"/><MACRO index=\"one\" name=\"Z\"/>"
          "<MACRO index=\"3\" name=\"FIRST\" depth=\"nan\"/><MACRO index=\"3\" name=\"LAST\" depth=\"-9\"/></MACROS>",
          [] (SelvaneAudioProcessor& p) {
              // Indices 7 and -1 are out of range and "one" is not a number, so macro 0 is
              // expected to keep GROW. Index 3 is written twice and the later element, LAST, wins,
              // while its destination is expected to stay noiseLevel.
              EXPECT_EQ (p.getPerformMacroName (0), "GROW");
              EXPECT_EQ (p.getPerformMacroName (3), "LAST");
              EXPECT_EQ (p.getPerformMacroDest (3), "noiseLevel");
          } },
        { "negative step count", "<PATTERN stepCount=\"-5\"/>",
          [] (SelvaneAudioProcessor& p) { EXPECT_EQ (p.getPatternStepCount(), 1); } },
        { "step count of 500", "<PATTERN stepCount=\"500\"/>",
          [] (SelvaneAudioProcessor& p) { EXPECT_EQ (p.getPatternStepCount(), 128); } },
        { "step count that is no number", "<PATTERN stepCount=\"many\"/>",
          [] (SelvaneAudioProcessor& p) { EXPECT_EQ (p.getPatternStepCount(), 16); } },
        { "steps out of range, rests and bad velocities",
          "<PATTERN stepCount=\"4\"><STEP index=\"128\" note=\"60\"/><STEP index=\"-1\" note=\"60\"/>"
          "<STEP index=\"2\" note=\"-3\"/><STEP index=\"1\" note=\"200\" vel=\"inf\"/><STEP index=\"0\" note=\"62\" vel=\"4\"/>"
          "<STEP index=\"3\" note=\"1e20\"/></PATTERN>",
          [] (SelvaneAudioProcessor& p) {
              // Indices 128 and -1 are dropped. Notes -3 and 1e20 are read as -1, a rest. A vel of
              // inf gives 0.72, vel 4 is clamped to 1.0, and note 200 is kept as written.
              EXPECT_EQ (p.getPatternStepNote (2), -1);
              EXPECT_EQ (p.getPatternStepNote (1), 200) << "notes are kept as written";
              EXPECT_FLOAT_EQ (p.getPatternStepVelocity (1), 0.72f);
              EXPECT_FLOAT_EQ (p.getPatternStepVelocity (0), 1.0f);
              EXPECT_EQ (p.getPatternStepNote (3), -1);
              EXPECT_EQ (p.getPatternStepNote (127), -1);
          } },
        { "too many steps",
          "<PATTERN stepCount=\"16\">" "<STEP index=\"5\" note=\"50\"/><STEP index=\"5\" note=\"51\"/>"
          "<STEP index=\"300\" note=\"52\"/><STEP index=\"4000000000\" note=\"53\"/></PATTERN>",
          [] (SelvaneAudioProcessor& p) { EXPECT_EQ (p.getPatternStepNote (5), 51); } },
        { "maps to nowhere",
          "<MIDILEARN><MAP cc=\"200\" param=\"drive\"/><MAP cc=\"-1\" param=\"drive\"/><MAP cc=\"5\" param=\"nope\"/>"
          "<MAP cc=\"7\" param=\"drive\"/></MIDILEARN>",
          [] (SelvaneAudioProcessor& p) {
              // Of the four maps only CC 7 to drive survives: 200 and -1 lie outside the
              // controller range 0 to 127, and nope names no parameter.
              const auto xml = savedXml (p);
              auto* learn = xml->getChildByName ("MIDILEARN");
              ASSERT_NE (learn, nullptr);
              ASSERT_EQ (learn->getNumChildElements(), 1);
              EXPECT_EQ (learn->getChildElement (0)->getIntAttribute ("cc"), 7);
          } },
        { "editor state with junk", "<UISTATE presetName=\"n\" activeView=\"abc\" canvasDisclosure=\"-4\" presetDirty=\"true\"/>",
          [] (SelvaneAudioProcessor& p) {
              // An activeView of "abc" gives 0, a canvasDisclosure of -4 is kept as written, and
              // presetDirty="true" counts as dirty.
              EXPECT_EQ (p.getActiveView(), 0);
              EXPECT_EQ (p.getCanvasDisclosure(), -4);
              EXPECT_TRUE (p.isPresetDirty());
              EXPECT_EQ (p.getPresetName(), "n");
          } },
        { "text content and unknown elements",
          "hello<FOO bar=\"1\">text<BAZ/></FOO><PARAM id=\"drive\" value=\"5\">inner</PARAM>",
          [] (SelvaneAudioProcessor& p) { EXPECT_FLOAT_EQ (rawValue (p, "drive"), 5.0f); } },
        // Binary values, sized by the number before the dot: sizes the text cannot hold (2^64 - 6
        // bytes, 2 GB) must not be asked for, nor empty ones compared; none is kept.
        { "binary attributes",
          "<PARAM id=\"outputGain\" base64:value=\"-6.0\"/><PARAM id=\"drive\" base64:value=\"2000000000.AAAA\"/>"
          "<PARAM id=\"noiseLevel\" base64:value=\"3.AAAA\"/><FOO base64:x=\"99999999999999999999.\" base64:y=\"1e9.A\"/>"
          "<FOO id=\"a\" base64:v=\"0.0\"/><FOO id=\"b\" base64:v=\"0.\"/>"
          "<PARAM id=\"filterReso\" value=\"0.5\"/>",
          [] (SelvaneAudioProcessor& p) {
              // A fresh processor supplies the defaults, so none of the three binary values may be
              // taken, while filterReso's plain value of 0.5 still is.
              SelvaneAudioProcessor fresh;
              for (const char* id : { "outputGain", "drive", "noiseLevel" })
                  EXPECT_FLOAT_EQ (rawValue (p, id), rawValue (fresh, id)) << id;
              EXPECT_FLOAT_EQ (rawValue (p, "filterReso"), 0.5f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SelvaneAudioProcessor processor;
        const auto doc = juce::String ("<PARAMS selvaneStateVersion=\"2\">") + c.sections + "</PARAMS>";
        ASSERT_TRUE (restore (processor, wrapStateText (doc)));
        c.check (processor);
        // Whatever the sections held, every parameter must stay finite and in range.
        EXPECT_TRUE (allParametersFinite (processor));
        // Whatever came in, what goes out restores to the same bytes.
        const auto saved = saveState (processor);
        SelvaneAudioProcessor again;
        ASSERT_TRUE (restore (again, saved));
        EXPECT_EQ (saveState (again), saved);
    }
}

//==============================================================================
TEST (StateRoundTrip, TheAudioThreadPlaysOnWhileStatesAndPresetsAreApplied)
{
    // The harness runs at 48 kHz with 64-sample blocks, which keeps the audio side busy while the
    // host thread changes state.
    ProcessorHarness h (48000.0, 64);
    ProcessorHarness source;
    editEverything (source, 21);
    const auto block = saveState (source.processor);
    const auto preset = source.processor.createStateXml();
    std::atomic<bool> done { false };

    std::thread host ([&] {
        // The 40 rounds cycle through three ways to change state. Rounds 0, 3, 6 and so on restore
        // the block; rounds 1, 4, 7 and so on apply the preset with the flag alternating (false at
        // 1, true at 4); and rounds 2, 5, 8 and so on select program 0. Every round also saves.
        for (int round = 0; round < 40; ++round)
        {
            if (round % 3 == 0)
                restore (h.processor, block);
            else if (round % 3 == 1)
                h.processor.applyPresetXml (*preset, round % 2 == 0);
            else
                h.processor.setCurrentProgram (0);
            juce::ignoreUnused (saveState (h.processor));
        }
        // This release pairs with the acquire load in the block loop, so that once done reads
        // true, the host thread's last writes are visible to this thread.
        done.store (true, std::memory_order_release);
    });

    bool finite = true;
    int blocks = 0;
    // Blocks keep running until the host thread has finished and at least 50 blocks have run.
    while (! done.load (std::memory_order_acquire) || blocks < 50)
    {
        // Each block starts note 40 + blocks % 24 at sample 0 and, at sample 32, releases 40 +
        // (blocks + 23) % 24, which is the note started one block earlier. For example, block 5
        // starts 45 and releases 44, and block 0 releases 63.
        h.block ({ { on (40 + blocks % 24), 0 }, { off (40 + (blocks + 23) % 24), 32 } });
        finite = finite && allFinite (h.buffer);
        ++blocks;
        // This thread is the message thread too: between blocks its loop turns, as a host's does.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
    host.join();
    EXPECT_TRUE (finite);
    EXPECT_TRUE (allParametersFinite (h.processor));
}

TEST (StateRoundTrip, TheBlockThatResetsAfterARestoreDoesNotAllocate)
{
    ProcessorHarness h;
    // Note 50 is held before the restore, so the reset has a sounding note to stop.
    h.block ({ { on (50), 0 } });
    ProcessorHarness source;
    editEverything (source, 4);
    ASSERT_TRUE (restore (h.processor, saveState (source.processor)));
    // The buffer is resized to 2 channels of 256 samples before counting starts, with
    // avoidReallocating set, and the MIDI buffer is emptied, so only the reset block's own work is
    // measured.
    h.buffer.setSize (2, 256, false, false, true);
    h.midi.clear();
    ScopedAllocationCounter allocations;
    h.processor.processBlock (h.buffer, h.midi);
    EXPECT_EQ (allocations.count(), 0u);
    // The same block that allocated nothing must also have released note 50.
    EXPECT_FALSE (h.processor.isNoteHeld (50));
}
} // namespace
} // namespace selvane::testing
