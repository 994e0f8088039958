// The controls that reach the sub's tuning and routing, noise routing, sync, drive position and
// make-up, velocity amounts, the phase filter, the reese pair, phase reset, LFO retrigger and
// phase, the feedback path, mono-low and the arpeggiator's range, gate and swing: each edited as a
// player edits it, the parameter it lands on, the text it then shows, and its way back to the
// default.
#include "EditorTestSupport.h"
#include "BrowserTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/effects/FxPage.h"
#include "ui/widgets/perform/PerformControls.h"
#include "ui/widgets/sound/DetuneBar.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/NoiseCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "ui/widgets/sound/SubCard.h"

#include <set>
#include "presets/Catalogue.h"
#include "processor/Vocabularies.h"
#include "ui/learning/LearningCatalogue.h"
#include "ui/matrix/ModulationRoutes.h"
#include "widgets/support/GestureLog.h"

#include "vimbrel/widgets/SectionHeader.h"

namespace selvane::test
{
namespace
{
using SoundView = ui::views::SingleCanvasView;
using namespace ui::widgets;

// The three pages a row's control is looked up in; a row's lookup picks whichever of them holds
// its control.
struct ReachedPages
{
    // Holds the Sound page's cards, which card() reaches by slot.
    SoundView& sound;
    // The page host->getPageComponent (3) returns, cast to FxPage when the tests build this
    // struct.
    FxPage& effects;
    // Found by findStrip under page 1, not taken from the host directly.
    PerformControls& perform;

    // The slot must hold a Card: the cast's result is dereferenced without a check, so a row that
    // names the wrong card type for a slot fails here rather than in an assertion.
    template <typename Card>
    Card& card (int slot) const
    {
        return *dynamic_cast<Card*> (sound.getCard (slot));
    }
};

// Depth-first search in child order: returns the component itself if it is a PerformControls, else
// the first one found under its children, else nullptr when the tree holds none.
PerformControls* findStrip (juce::Component& c)
{
    if (auto* strip = dynamic_cast<PerformControls*> (&c))
        return strip;
    for (auto* child : c.getChildren())
        if (auto* found = findStrip (*child))
            return found;
    return nullptr;
}

// One control to edit: how to find it, what to type (if anything), and the parameter value and
// text the edit must produce before the test resets it.
struct ReachedRow
{
    // Shown by SCOPED_TRACE, so a failure names the row.
    const char* name;
    // Called after `before` has run, so a control that shows only in some state can be found in
    // it.
    std::function<juce::Component& (const ReachedPages&)> control;
    // Also looked up by modDestinationIndexOf in the drop test, which skips rows whose parameter
    // is no modulation destination.
    juce::String parameterId;
    juce::String typed; // typed into a knob or chip; empty for a click or a pick
    // For example "sub LEVEL" typed as "off" lands on -120 dB, not on a 0 to 1 value.
    float expected;     // the parameter afterwards, in its own units
    juce::String text;  // what the control shows then
    // Optional: the test calls it only when set, to put the processor in the state the control
    // needs (the phase filter model, a free phase reset).
    std::function<void (SelvaneAudioProcessor&)> before = {};
};

// Built afresh for each test so that each row's lambdas find the controls of that test's editor.
std::vector<ReachedRow> reachedRows()
{
    using P = const ReachedPages&;
    // Selects filter model 3 for the three phase rows; every row ends by setting filterModel back
    // to 0, so a later row never sees this model.
    const auto phaseModel = [] (SelvaneAudioProcessor& p) { setReal (p, "filterModel", 3.0f); };
    return {
        { "osc 1 SYNC", [] (P p) -> juce::Component& { return p.card<OscCard> (SoundView::oscillator1).getSyncChip(); }, "syncOsc1", {}, 1.0f, "ON" },
        { "osc 2 SYNC", [] (P p) -> juce::Component& { return p.card<OscCard> (SoundView::oscillator2).getSyncChip(); }, "syncOsc2", {}, 1.0f, "ON" },
        { "sub OCT", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getOctaveChip(); }, "subOctave", "+1", 3.0f, "+1" },
        { "sub DIRT", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getDirtChip(); }, "subDriveSend", "35", 0.35f, "35%" },
        { "sub LEVEL typed as its floor reads", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getLevelKnob(); }, "subLevel", "off", -120.0f, "OFF" },
        { "sub LEVEL typed", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getLevelKnob(); }, "subLevel", "-60.5 dB", -60.5f, "-60.5 dB" },
        { "sub DCW", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getDcwKnob(); }, "subDcwDepth", "40", 0.4f, "40%" },
        { "sub SEMI", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getSemitoneChip(); }, "subSemitone", "5", 5.0f, "+5 st" },
        { "sub FINE", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getFineChip(); }, "subFine", "-20", -20.0f, "-20 ct" },
        { "sub routing", [] (P p) -> juce::Component& { return p.card<SubCard> (SoundView::sub).getRoutingChoice(); }, "subRouting", {}, 1.0f, "CLEAN POST" },
        { "noise POST", [] (P p) -> juce::Component& { return p.card<NoiseCard> (SoundView::noise).getRoutingKnob(); }, "noiseRouting", "25", 0.25f, "25%" },
        { "drive VEL", [] (P p) -> juce::Component& { return p.card<DriveCard> (SoundView::drive).getVelocityKnob(); }, "velToDrive", "60", 0.6f, "60%" },
        { "drive GAIN", [] (P p) -> juce::Component& { return p.card<DriveCard> (SoundView::drive).getGainKnob(); }, "driveGain", "3", 3.0f, "+3.0 dB" },
        { "drive POST", [] (P p) -> juce::Component& { return p.card<DriveCard> (SoundView::drive).getPositionControl()->getCell (1); }, "drivePosition", {}, 1.0f, "POST" },
        { "drive AUTO", [] (P p) -> juce::Component& { return p.card<DriveCard> (SoundView::drive).getMakeupChip(); }, "driveAutoMakeup", {}, 1.0f, "ON" },
        { "filter VEL", [] (P p) -> juce::Component& { return p.card<VoiceFilterPanel> (SoundView::filter).getVelocityChip(); }, "velToFilterEnv", "70", 0.7f, "70%" },
        { "phase MIX", [] (P p) -> juce::Component& { return p.card<VoiceFilterPanel> (SoundView::filter).getPhaseKnob (0); }, "phaseMix", "30", 0.3f, "30%", phaseModel },
        { "phase NOTCH", [] (P p) -> juce::Component& { return p.card<VoiceFilterPanel> (SoundView::filter).getPhaseKnob (1); }, "phaseNotch", "45", 0.45f, "45%", phaseModel },
        { "phase STEREO", [] (P p) -> juce::Component& { return p.card<VoiceFilterPanel> (SoundView::filter).getPhaseKnob (2); }, "phaseStereo", "80", 0.8f, "80%", phaseModel },
        { "link RESET", [] (P p) -> juce::Component& { return p.card<DetuneBar> (SoundView::oscillatorLink).getKnob (DetuneBar::resetKnob); }, "phaseMode", "0", 0.0f, "FREE" },
        { "reese BEAT", [] (P p) -> juce::Component& { return p.card<DetuneBar> (SoundView::oscillatorLink).getKnob (DetuneBar::beatKnob); }, "reeseBeat", "1.5", 1.5f, "1.50 Hz" },
        { "reese SPREAD", [] (P p) -> juce::Component& { return p.card<DetuneBar> (SoundView::oscillatorLink).getKnob (DetuneBar::spreadKnob); }, "reeseSpread", "50", 0.5f, "50%" },
        { "reese LOCK", [] (P p) -> juce::Component& { return p.card<DetuneBar> (SoundView::oscillatorLink).getLockChip(); }, "reeseLock", {}, 1.0f, "ON" },
        { "LFO RETRIG", [] (P p) -> juce::Component& { return p.card<LfoCard> (SoundView::lfo).getRetriggerChip(); }, "lfo1Retrig", {}, 1.0f, "ON",
          // At RESET EACH (the default) the oscillators' reset restarts the LFO and RETRIG is implied.
          [] (SelvaneAudioProcessor& p) { setReal (p, "phaseMode", 0.0f); } },
        { "LFO PHASE", [] (P p) -> juce::Component& { return p.card<LfoCard> (SoundView::lfo).getPhaseKnob(); }, "lfo1Phase", "90", 90.0f, juce::String (juce::CharPointer_UTF8 ("+90\xc2\xb0")) },
        { "feedback POSITION", [] (P p) -> juce::Component& { return p.effects.getFeedbackCard().getChoice (0); }, "feedbackPosition", {}, 1.0f, "POST FILTER" },
        { "feedback AMOUNT", [] (P p) -> juce::Component& { return *p.effects.getFeedbackCard().findKnob ("feedbackAmount"); }, "feedbackAmount", "35", 0.35f, "35%" },
        { "feedback TONE", [] (P p) -> juce::Component& { return *p.effects.getFeedbackCard().findKnob ("feedbackTone"); }, "feedbackTone", "1000", 1000.0f, "1.00 kHz" },
        { "MONO LOW", [] (P p) -> juce::Component& { return dynamic_cast<PostEqCard&> (*p.effects.getCards()[2]).getMonoLowChip(); }, "monoLowEnabled", {}, 0.0f, "OFF" },
        { "mono low BELOW", [] (P p) -> juce::Component& { return dynamic_cast<PostEqCard&> (*p.effects.getCards()[2]).getMonoLowFrequencyChip(); }, "monoLowFreq", "80", 80.0f, "80.0 Hz" },
        { "arp OCT", [] (P p) -> juce::Component& { return p.perform.getArpOctavesChip(); }, "arpOctaves", "3", 3.0f, "3 oct" },
        { "arp GATE", [] (P p) -> juce::Component& { return p.perform.getArpGateChip(); }, "arpGate", "25", 0.25f, "25%" },
        { "arp SWING", [] (P p) -> juce::Component& { return p.perform.getArpSwingChip(); }, "arpSwing", "50", 0.5f, "50%" },
    };
}

// What the control shows now.
juce::String shownText (juce::Component& c)
{
    // Knob is tested first, so a knob reports its value text, whatever other type it may also
    // match further down.
    if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&c))
        return knob->getValueText();
    if (auto* chip = dynamic_cast<vimbrel::widgets::InlineChipSlider*> (&c))
        return chip->getValueText();
    if (auto* dropdown = dynamic_cast<vimbrel::widgets::ChoiceDropdown*> (&c))
        return dropdown->getComboBox().getText();
    // A segment cell shows its own text only while it is toggled on; an unselected cell reads as
    // empty.
    if (auto* cell = dynamic_cast<vimbrel::widgets::SegmentCell*> (&c))
        return cell->getToggleState() ? cell->getButtonText() : juce::String();
    // A plain toggle reads as ON or OFF, matching the rows' text for clicked switches such as SYNC
    // and LOCK.
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getToggleState() ? "ON" : "OFF";
    // A control of none of these kinds reads as empty, which no row expects.
    return {};
}

// EditorCase supplies openEditor() and the processor that the rows write to.
class ReachedControls : public EditorCase
{
};

TEST_F (ReachedControls, EachEditLandsOnItsParameterShowsItsTextAndResets)
{
    auto& e = openEditor();
    // A real desktop window, so that window.click reaches the control under the point the way a
    // mouse would.
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    auto* host = e.getWorkspaceHost();
    // The perform strip sits somewhere inside page 1; the assertion below stops the test if it is
    // missing.
    auto* strip = findStrip (*host->getPageComponent (1));
    ASSERT_NE (strip, nullptr);
    // All three pages are built once and kept for every row; only the page on show changes.
    const ReachedPages pages { *host->getSoundView(), *dynamic_cast<FxPage*> (host->getPageComponent (3)), *strip };
    // The pages searched, in order, for the one that is the control's parent.
    const int pageOf[] { 0, 3, 1 };

    for (const auto& row : reachedRows())
    {
        SCOPED_TRACE (row.name);
        if (row.before)
            row.before (processor);
        auto& control = row.control (pages);
        // The page that holds it shows, so that clicks land on it.
        for (const int page : pageOf)
            if (host->getPageComponent (page)->isParentOf (&control))
                host->setPage (page);
        // Lets the page switch lay out before the control's position is read.
        vimbrel::test::pumpMessages (60);
        // A control that is not showing would take no click, and its centre would point at another
        // control.
        ASSERT_TRUE (control.isShowing());
        auto& parameter = param (processor, row.parameterId);
        // The default in the parameter's own units, so it compares with row.expected's units after
        // the reset.
        const float defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        // Records the parameter's edit gestures; it is checked after the edit and again after the
        // reset.
        vimbrel::test::GestureLog log (parameter);
        // Worked out once in editor coordinates and reused both for the click edit and for the
        // chip's Alt-click reset.
        const auto centre = e.getLocalArea (&control, control.getLocalBounds()).getCentre().toFloat();

        // The edit.
        auto* choiceKnob = dynamic_cast<vimbrel::widgets::Knob*> (&control);
        // A stepping choice knob edits through its list, not through a typing box, so it is
        // handled before other knobs.
        if (choiceKnob != nullptr && choiceKnob->isChoiceStepping())
        {
            // A choice knob's value text opens its list: the typed choice is picked there, by its
            // text or else by its place.
            const auto choices = choiceKnob->choiceTexts();
            // A text that names no choice is read as its place: "0" for link RESET picks the first
            // entry, which shows FREE.
            const int index = choices.contains (row.typed) ? choices.indexOf (row.typed) : row.typed.getIntValue();
            ASSERT_TRUE (juce::isPositiveAndBelow (index, choices.size())) << row.typed;
            // The handler takes menu item numbers, which start at 1, so place 0 is passed as 1.
            choiceKnob->makeChoiceMenuResultHandler() (index + 1);
        }
        else if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&control))
        {
            // A double-click on the value row (not the dial) opens the typing box; 2 is the click
            // count.
            knob->mouseDoubleClick (mouseAt (*knob, knob->getValueArea().getCentre(), 2));
            ASSERT_NE (knob->getInlineEditor(), nullptr);
            // Set without a change message; onReturnKey then commits the text as pressing Return
            // would.
            knob->getInlineEditor()->setText (row.typed, false);
            knob->getInlineEditor()->onReturnKey();
        }
        else if (auto* chip = dynamic_cast<vimbrel::widgets::InlineChipSlider*> (&control))
        {
            chip->mouseDoubleClick (mouseAt (*chip, chip->getLocalBounds().getCentre(), 2));
            ASSERT_NE (chip->getEditor(), nullptr);
            chip->getEditor()->setText (row.typed, false);
            chip->getEditor()->onReturnKey();
        }
        else if (auto* dropdown = dynamic_cast<vimbrel::widgets::ChoiceDropdown*> (&control))
            dropdown->getComboBox().setSelectedItemIndex (1, juce::sendNotificationSync);
        else
            window.click (centre);
        vimbrel::test::pumpMessages (30);
        // Compared in the parameter's own units with a tolerance of 0.001, so 0.35 and 1000 Hz are
        // checked alike.
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), row.expected, 1.0e-3f);
        EXPECT_EQ (shownText (control), row.text);
        EXPECT_TRUE (log.balanced()) << log.text();

        // Back to the default: a double-click on a knob's dial, Alt and a click on a chip (as on
        // its neighbours), the first entry of a dropdown, and a second click on a switch.
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&control))
            knob->mouseDoubleClick (mouseAt (*knob, { knob->getWidth() / 2, 14 }, 2));
        else if (dynamic_cast<vimbrel::widgets::InlineChipSlider*> (&control) != nullptr)
        {
            // Pressed and released as two events so the Alt modifier is held during the press.
            window.press (centre, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
            window.release (centre);
        }
        else if (auto* dropdown = dynamic_cast<vimbrel::widgets::ChoiceDropdown*> (&control))
            dropdown->getComboBox().setSelectedItemIndex (0, juce::sendNotificationSync);
        else if (auto* cell = dynamic_cast<vimbrel::widgets::SegmentCell*> (&control))
        {
            // A cell's reset is a click on the first cell of its segmented control; the parent
            // must be a SegmentedControl or the reference cast throws.
            auto& first = dynamic_cast<vimbrel::widgets::SegmentedControl&> (*cell->getParentComponent()).getCell (0);
            window.click (e.getLocalArea (&first, first.getLocalBounds()).getCentre().toFloat());
        }
        else
            window.click (centre);
        vimbrel::test::pumpMessages (30);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), defaultValue, 1.0e-3f) << "reset";
        EXPECT_TRUE (log.balanced()) << log.text();
        // Run after every row, not only the phase rows, so no row inherits a filter model.
        setReal (processor, "filterModel", 0.0f);
    }
}

// The new controls that are modulation destinations take a source dropped on them.
TEST_F (ReachedControls, NewDestinationsTakeADroppedSource)
{
    // No desktop window here: drops are delivered straight to the knob, with no clicks.
    auto& e = openEditor();
    auto* host = e.getWorkspaceHost();
    const ReachedPages pages { *host->getSoundView(), *dynamic_cast<FxPage*> (host->getPageComponent (3)), *findStrip (*host->getPageComponent (1)) };
    const ui::matrix::MatrixParameters matrix (processor);
    for (const auto& row : reachedRows())
    {
        // Index 0 stands for no destination; those rows are skipped.
        const int destination = modDestinationIndexOf (row.parameterId);
        // Looked up before the skip, but asserted only for destinations, which must all be knobs.
        auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&row.control (pages));
        if (destination == 0)
            continue;
        SCOPED_TRACE (row.name);
        ASSERT_NE (knob, nullptr);
        // A drag whose description is the text "lfo1", the way a source is dragged from the LFO.
        const juce::DragAndDropTarget::SourceDetails lfo (juce::var ("lfo1"), nullptr, {});
        ASSERT_TRUE (knob->isInterestedInDragSource (lfo));
        knob->itemDropped (lfo);
        // A slot number of 1 or more means a route from LFO 1 to this destination is now in the
        // matrix.
        EXPECT_GE (ui::matrix::findRouteSlot (matrix, ModSource::lfo1, destination), 1);
        // The drop also opens the knob's menu; closing it here keeps it from lingering into the
        // next row.
        EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drop opens the knob's menu";
    }
}
// Every word a control carries in the editor, upper-cased: knob labels, chip labels, button and
// tab texts, card and rack titles, dropdown entries.
std::set<juce::String> editorWords (juce::Component& c)
{
    // A set, so a word carried by many controls counts once: count() is 1 when any control carries
    // it.
    std::set<juce::String> words;
    // Held in a std::function so the lambda can call itself on children.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& component) {
        juce::StringArray texts;
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&component))
            texts.add (knob->getTitle());
        if (auto* chip = dynamic_cast<vimbrel::widgets::InlineChipSlider*> (&component))
            texts.add (chip->getLabel());
        // Both the text and the title, since an icon button may carry its name only as a title.
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            texts.addArray ({ button->getButtonText(), button->getTitle() });
        if (auto* label = dynamic_cast<juce::Label*> (&component))
            texts.add (label->getText());
        if (auto* title = dynamic_cast<vimbrel::widgets::SectionHeader*> (&component))
            texts.add (title->getText());
        // Every entry of a dropdown, not only the one selected.
        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            for (int i = 0; i < box->getNumItems(); ++i)
                texts.add (box->getItemText (i));
        // Split on spaces after upper-casing, so "Osc Link" adds OSC and LINK.
        for (const auto& text : texts)
            for (const auto& word : juce::StringArray::fromTokens (text.toUpperCase(), " ", {}))
                words.insert (word);
        for (auto* child : component.getChildren())
            walk (*child);
    };
    walk (c);
    return words;
}

// The words of a text written in capitals: the names of controls ("SPREAD", "OSC LINK").
juce::StringArray controlWordsOf (const juce::String& text)
{
    // Splits on spaces and , . : ; then strips brackets, so "(OSC" and "LINK)" become OSC and
    // LINK.
    juce::StringArray words;
    for (auto word : juce::StringArray::fromTokens (text, " ,.:;", "\""))
    {
        word = word.trimCharactersAtEnd (")").trimCharactersAtStart ("(");
        // Keeps only words written all in capitals with at least one letter: "turn" and "50%" are
        // dropped.
        if (word.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ") && word == word.toUpperCase() && ! word.containsOnly ("0123456789"))
            words.add (word);
    }
    return words;
}

// The factory try-this actions and the help panel's suggestions name controls by their labels:
// every such name is on a control of the editor.
TEST_F (ReachedControls, TryThisTextsNameControlsThatExist)
{
    auto& e = openEditor();
    const auto words = editorWords (e);
    std::vector<juce::String> actions;
    // The factory catalogue's try-this actions from every entry, joined with those of each help
    // page below.
    const presets::Catalogue catalogue;
    for (const auto* entry : catalogue.flatten())
        actions.insert (actions.end(), entry->tryThis.begin(), entry->tryThis.end());
    const learning::Catalogue learning;
    for (const auto& page : learning.pages())
        actions.insert (actions.end(), page.tryThis.begin(), page.tryThis.end());
    // 18 factory actions and 10 help suggestions; adding or removing one means changing this
    // count.
    EXPECT_EQ (actions.size(), 18u + 10u);
    int named = 0;
    for (const auto& action : actions)
        for (const auto& word : controlWordsOf (action))
        {
            // Counts every capitalised word across all actions, repeats included.
            ++named;
            // Each capitalised word must be carried by some control of the editor as it opens.
            EXPECT_EQ (words.count (word), 1u) << word << " in: " << action;
        }
    // Guards against the word extraction silently finding nothing, which would let the loop above
    // pass.
    EXPECT_GT (named, 30) << "the texts name their controls in capitals";
    // The names the factory texts asked for before the controls existed.
    for (const juce::String word : { "SPREAD", "OCT", "GATE", "SWING", "BEAT", "LOCK", "POST", "AUTO", "FEEDBACK", "MONO", "RETRIG", "SYNC" })
        EXPECT_EQ (words.count (word), 1u) << word;
}
} // namespace
} // namespace selvane::test
