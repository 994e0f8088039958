// The guided tutorial: when it starts, where its card goes, what passes through the overlay, and
// each way it ends.
#include "EditorTestSupport.h"
#include "processor/Vocabularies.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/shell/WorkspaceHost.h"
#include "vimbrel/widgets/Toast.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace selvane::test
{
namespace
{
using vimbrel::widgets::Toast;
const juce::String kTutorial { "modulate-filter-cutoff" };

class Tutorial : public EditorCase
{
protected:
    void setChoice (const juce::String& id, int index)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
    }
    // Slot n (1..8) on a source with its first `busy` targets routed somewhere other than cutoff.
    void fillSlot (int slot, int source, int busy)
    {
        setChoice ("mod" + juce::String (slot) + "Source", source);
        for (int t = 1; t <= busy; ++t)
            setChoice (ui::matrix::targetDestParamId (slot, t), 2 + t);
    }
    std::vector<Toast*> toasts()
    {
        std::vector<Toast*> found;
        for (auto* child : editor->getContent().getChildren()) // toasts sit in the scaled content
            if (auto* t = dynamic_cast<Toast*> (child))
                found.push_back (t);
        return found;
    }
    bool onlyToastIs (const juce::String& text, Toast::Tone tone)
    {
        const auto all = toasts();
        return all.size() == 1 && all[0]->getText() == text && all[0]->getTone() == tone;
    }
};

struct MatrixCase
{
    const char* name;
    std::vector<std::tuple<int, int, int>> slots; // slot, source, busy targets
    bool starts;
};

class TutorialStart : public Tutorial, public ::testing::WithParamInterface<MatrixCase>
{
};

TEST_P (TutorialStart, StartsOnlyWithRoomInTheMatrix)
{
    const auto& c = GetParam();
    for (const auto& [slot, source, busy] : c.slots)
        fillSlot (slot, source, busy);
    auto& e = openEditor();
    e.startTutorial (kTutorial);
    EXPECT_EQ (e.isTutorialRunning(), c.starts);
    EXPECT_EQ (e.getCoachOverlay()->isVisible(), c.starts);
    if (c.starts)
    {
        EXPECT_TRUE (toasts().empty());
    }
    else
    {
        EXPECT_TRUE (onlyToastIs ("Matrix is full. Clear a route before adding another.", Toast::warning));
    }
}

std::vector<std::tuple<int, int, int>> allSlots (int source, int busy, int lfoSlot = 0, int lfoBusy = 8)
{
    std::vector<std::tuple<int, int, int>> slots;
    for (int s = 1; s <= 8; ++s)
        slots.emplace_back (s, s == lfoSlot ? (int) ModSource::lfo1 : source, s == lfoSlot ? lfoBusy : busy);
    return slots;
}

INSTANTIATE_TEST_SUITE_P (
    Editor, TutorialStart,
    ::testing::Values (MatrixCase { "EmptyMatrix", {}, true },
                       MatrixCase { "FullOfOtherSources", allSlots (ModSource::velocity, 1), false },
                       MatrixCase { "FullButOneLfoSlotWithAFreeTarget", allSlots (ModSource::velocity, 1, 6, 7), true },
                       MatrixCase { "FullWithABusyLfoSlot", allSlots (ModSource::velocity, 1, 6, 8), false },
                       MatrixCase { "EveryLfoSlotBusy", allSlots (ModSource::lfo1, 8), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (Tutorial, TheMatrixPagesShowMeStartsItOnTheSoundPage)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Matrix);
    ASSERT_TRUE (e.getWorkspaceHost()->matrix.onShowMe);
    e.getWorkspaceHost()->matrix.onShowMe();
    EXPECT_TRUE (e.isTutorialRunning());
    EXPECT_EQ (e.getActivePage(), ui::MainPage::Sound);
}

TEST_F (Tutorial, OtherIdsDoNothing)
{
    auto& e = openEditor();
    e.startTutorial ("make-this-preset-yours");
    EXPECT_FALSE (e.isTutorialRunning());
    EXPECT_TRUE (toasts().empty());
}

// A route that exists already needs no room: the tutorial starts and the next poll ends it.
TEST_F (Tutorial, AnExistingRouteEndsItAtTheNextPollWithOneToast)
{
    for (const auto& [slot, source, busy] : allSlots (ModSource::velocity, 1))
        fillSlot (slot, source, busy);
    setChoice (ui::matrix::targetDestParamId (3, 2), modDestinationIndexOf ("filterCutoff"));
    setChoice ("mod3Source", ModSource::lfo1);
    auto& e = openEditor();
    e.startTutorial (kTutorial);
    ASSERT_TRUE (e.isTutorialRunning());
    e.pollStatus();
    e.pollStatus();
    EXPECT_FALSE (e.isTutorialRunning());
    EXPECT_TRUE (onlyToastIs ("LFO 1 now modulates Filter Cutoff", Toast::success));
}

TEST_F (Tutorial, APageChangeEndsItSilently)
{
    auto& e = openEditor();
    e.startTutorial (kTutorial);
    e.setActivePage (ui::MainPage::Perform);
    EXPECT_FALSE (e.isTutorialRunning());
    EXPECT_FALSE (e.getCoachOverlay()->isVisible());
    EXPECT_TRUE (toasts().empty());
}

// A restart within the chip step must show the chip for the whole step again: the first start's
// delay must not move the second run on early.
TEST_F (Tutorial, ARestartKeepsTheCardOnTheChipForTheFullStep)
{
    auto& e = openEditor();
    e.startTutorial (kTutorial);
    const auto started = juce::Time::getMillisecondCounter();
    vimbrel::test::pumpMessages (800);
    // A loaded machine's pump may overrun into the next step; the restart must still begin it anew.
    if (juce::Time::getMillisecondCounter() - started < 1150)
        ASSERT_EQ (e.getTutorialStep(), 1);
    e.startTutorial (kTutorial);
    const auto restarted = juce::Time::getMillisecondCounter();
    vimbrel::test::pumpMessages (700); // the first start's delay has fired by now
    if (juce::Time::getMillisecondCounter() - restarted < 1150)
    {
        EXPECT_EQ (e.getTutorialStep(), 1);
        EXPECT_EQ (e.getCoachOverlay()->getStepText(), "Start with LFO 1.");
    }
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&e] { return e.getTutorialStep() == 2; }, 2000));
    EXPECT_EQ (e.getCoachOverlay()->getStepText(), "Drag LFO 1 onto Filter Cutoff.");
    EXPECT_TRUE (e.getCoachOverlay()->getAssignButton().isVisible());
}

// The chip step waits on a timer the editor owns: closing the editor drops it, and nothing of
// the closed editor is left to run or to hold on to (a host may unload the plug-in next).
TEST_F (Tutorial, ClosingTheEditorDuringTheChipStepLeavesNothingWaiting)
{
    openEditor().startTutorial (kTutorial);
    vimbrel::test::pumpMessages (50);
    ASSERT_EQ (editor->getTutorialStep(), 1);
    editor.reset();

    auto& reopened = openEditor();
    EXPECT_FALSE (reopened.isTutorialRunning());
    vimbrel::test::pumpMessages (1500); // past the closed editor's step
    EXPECT_EQ (reopened.getTutorialStep(), 0);
    EXPECT_FALSE (reopened.isTutorialRunning());
}

TEST_F (Tutorial, TheFirstStepRingsTheLfoChip)
{
    auto& e = openEditor();
    e.startTutorial (kTutorial);
    auto& coach = *e.getCoachOverlay();
    EXPECT_EQ (coach.getTarget(), e.getContent().getLocalArea (&e.getFooter(), e.getFooter().lfoChipBounds()));
    EXPECT_FALSE (coach.getAssignButton().isVisible());
    EXPECT_TRUE (coach.getCancelButton().isVisible());
}

struct CardCase
{
    juce::Rectangle<int> target;
    juce::Rectangle<int> card;
};

TEST (CoachCard, StaysInsideTheMarginBesideItsTarget)
{
    ui::Editor::CoachOverlay coach;
    coach.setBounds (0, 0, 1332, 926);
    const std::vector<CardCase> cases {
        { {}, { 516, 399, 300, 128 } },                                    // no target: centred
        { { 600, 0, 40, 20 }, { 470, 36, 300, 128 } },                     // near the top: below it
        { { 600, 900, 40, 20 }, { 470, 756, 300, 128 } },                  // near the bottom: above it
        { { 0, 400, 40, 40 }, { 24, 456, 300, 128 } },                     // left edge, above the middle
        { { 1300, 300, 40, 40 }, { 1008, 356, 300, 128 } },                // right edge
        { { 1300, 910, 40, 40 }, { 1008, 766, 300, 128 } },                // bottom right corner
        { { -500, -500, 20, 20 }, { 24, 24, 300, 128 } },                  // outside the content
    };
    const auto inner = coach.getLocalBounds().reduced (24);
    for (const auto& c : cases)
    {
        coach.setStep ("x", c.target, true);
        EXPECT_EQ (coach.cardBounds(), c.card) << c.target.toString();
        EXPECT_TRUE (inner.contains (coach.cardBounds())) << c.target.toString();
    }
    coach.setStep ("x", { 600, 0, 40, 20 }, true);
    EXPECT_EQ (coach.getAssignButton().getBounds(), juce::Rectangle<int> (486, 104, 148, 44));
    EXPECT_EQ (coach.getCancelButton().getBounds(), juce::Rectangle<int> (642, 104, 96, 44));
    EXPECT_TRUE (coach.hitTest (480, 50));
    EXPECT_FALSE (coach.hitTest (10, 10));
}

// On a display: a click outside the card reaches the footer underneath; one on the card is kept.
TEST_F (Tutorial, ClicksPassThroughTheDimmedAreaButNotTheCard)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    e.startTutorial (kTutorial);
    auto& coach = *e.getCoachOverlay();
    const auto card = coach.cardBounds();
    const auto onCard = (card.getTopLeft() + juce::Point<int> (8, 8)).toFloat();
    window.click (onCard);
    EXPECT_EQ (e.getComponentAt (onCard.toInt()), &coach);
    EXPECT_TRUE (e.isTutorialRunning());

    auto& matrixTab = e.getFooter().getTab (4);
    const auto tabCentre = e.getLocalArea (&matrixTab, matrixTab.getLocalBounds()).getCentre().toFloat();
    ASSERT_FALSE (card.contains (tabCentre.toInt()));
    window.click (tabCentre);
    vimbrel::test::pumpMessages();
    EXPECT_EQ (e.getActivePage(), ui::MainPage::Matrix) << "the click reached the footer";
    EXPECT_FALSE (e.isTutorialRunning());
}

TEST_F (Tutorial, AssignForMeMakesTheRouteAndFocusesTheSoundPage)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    e.startTutorial (kTutorial);
    EXPECT_TRUE (e.getCoachOverlay()->hasKeyboardFocus (true));
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&e] { return e.getTutorialStep() == 2; }, 3000));
    e.getCoachOverlay()->getAssignButton().triggerClick();
    vimbrel::test::pumpMessages();
    EXPECT_FALSE (e.isTutorialRunning());
    EXPECT_GT (ui::matrix::findRouteSlot (ui::matrix::MatrixParameters (processor), ModSource::lfo1,
                                          modDestinationIndexOf ("filterCutoff")),
               0);
    EXPECT_TRUE (onlyToastIs ("LFO 1 now modulates Filter Cutoff", Toast::success));
    EXPECT_FALSE (e.getCoachOverlay()->hasKeyboardFocus (true));
    e.pollStatus();
    EXPECT_EQ (toasts().size(), 1u) << "the poll does not toast a second time";
}

TEST_F (Tutorial, EscapeOnTheCardCancelsAndGivesFocusBack)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    auto& help = e.getFooter().getHelpButton();
    help.setWantsKeyboardFocus (true);
    help.grabKeyboardFocus();
    e.startTutorial (kTutorial);
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.isTutorialRunning());
    EXPECT_TRUE (help.hasKeyboardFocus (false));
    EXPECT_TRUE (toasts().empty());
}
} // namespace
} // namespace selvane::test

namespace selvane::test
{
namespace
{
// Started from the help panel opened with the header's menu, Escape gives the focus back to the
// page the control was on (or the control), never to the menu button.
TEST_F (Tutorial, EscapeAfterAStartFromTheHelpPanelGivesTheFocusBackToTheControl)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    auto* page = e.getWorkspaceHost()->getPageComponent (static_cast<int> (ui::MainPage::Sound));
    ASSERT_NE (page, nullptr);
    auto traverser = e.createKeyboardFocusTraverser();
    auto* control = traverser->getNextComponent (page);
    ASSERT_NE (control, nullptr);
    ASSERT_TRUE (page->isParentOf (control));
    control->grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return control->hasKeyboardFocus (false); }));

    // The menu's Help item opens the panel; the menu, closing, hands the focus back to its button.
    auto& menu = e.getHeader().getMenuButton();
    menu.grabKeyboardFocus();
    e.setMode (ui::EditorMode::Help);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return e.getHelpPanel().hasKeyboardFocus (true); }));
    menu.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return menu.hasKeyboardFocus (false); }));
    e.getHelpPanel().getGuideButton().triggerClick();
    vimbrel::test::pumpMessages (20);
    ASSERT_TRUE (e.isTutorialRunning());
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.isTutorialRunning());
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_FALSE (menu.hasKeyboardFocus (true));
    EXPECT_TRUE (focused == control || focused == page) << (focused != nullptr ? focused->getTitle() + " " + typeid (*focused).name() : juce::String ("nothing"));
}
} // namespace
} // namespace selvane::test
