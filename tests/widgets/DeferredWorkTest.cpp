// What widgets put off until the call that asked has returned: the menu a modulation drop opens,
// and the deletion of a toast or dialog left without its parent. None of it runs for a widget
// already gone, each is deleted once and only after its parent's teardown, and nothing still
// waiting outlives JUCE's shutdown (a host closing the editor and unloading the plug-in at once).
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/Deferred.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ScrubField.h"
#include "vimbrel/widgets/Toast.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vimbrel::widgets;

namespace
{
int openModals() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

struct DropTarget
{
    const char* name;
    std::function<std::unique_ptr<juce::Component>()> make;
};

// A modulatable knob or field whose drop handler accepts every source.
const DropTarget dropTargets[] {
    { "knob",
      [] {
          auto knob = std::make_unique<Knob>();
          knob->setModulatable (true);
          knob->setModulationDropHandler ([] (int) { return true; });
          return std::unique_ptr<juce::Component> (std::move (knob));
      } },
    { "field",
      [] {
          auto field = std::make_unique<ScrubField> (0);
          field->setSize (ScrubField::defaultSize (0).x, ScrubField::defaultSize (0).y);
          field->setModulatable (true);
          field->setModulationDropHandler ([] (int) { return true; });
          return std::unique_ptr<juce::Component> (std::move (field));
      } },
};

TEST (DeferredWork, ADropOpensTheMenuJustAfterItReturnsAndNothingForAWidgetDeletedFirst)
{
    vimbrel::test::WidgetStage stage;
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    juce::Component source;
    for (const auto& target : dropTargets)
    {
        auto widget = target.make();
        stage.addAndMakeVisible (*widget);
        auto& dropTarget = dynamic_cast<juce::DragAndDropTarget&> (*widget);

        dropTarget.itemDropped ({ "lfo1", &source, {} });
        EXPECT_EQ (openModals(), 0) << target.name << ": opened inside the drop's own call";
        EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return openModals() == 1; }, 2000)) << target.name;
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return openModals() == 0; }, 2000)) << target.name;

        // Deleted between the drop and its menu: no menu, and nothing runs on the freed widget.
        dropTarget.itemDropped ({ "key", &source, {} });
        widget.reset();
        vimbrel::test::pumpMessages (100);
        EXPECT_EQ (openModals(), 0) << target.name;
    }
}

// Counts a component's deletions, and notes whether its parent's teardown had finished by then.
struct DeletionWatch : juce::ComponentListener
{
    void watch (juce::Component& c) { c.addComponentListener (this); }
    void componentBeingDeleted (juce::Component&) override
    {
        ++deletions;
        afterTeardown = parentGone;
    }
    bool parentGone = false, afterTeardown = false;
    int deletions = 0;
};

// A parent holding a toast and a confirmation dialog, the way an editor holds them.
struct OrphanCase
{
    OrphanCase()
    {
        parent->setSize (800, 600);
        toast = Toast::show (*parent, "Sound captured", Toast::success, 60000).getComponent();
        ConfirmDialog::Config config;
        config.title = "Unsaved changes";
        config.message = "Discard them?";
        ConfirmDialog::show (*parent, config, note ("confirm"), note ("cancel"), note ("secondary"));
        dialog = parent->getChildComponent (parent->getNumChildComponents() - 1);
        for (auto* c : { toast.getComponent(), dialog.getComponent() })
        {
            EXPECT_NE (c, nullptr);
            if (c != nullptr)
                watches[c == dialog.getComponent() ? 1 : 0].watch (*c);
        }
    }

    void closeParent()
    {
        parent.reset();
        for (auto& w : watches)
            w.parentGone = true;
    }

    std::function<void()> note (const juce::String& what)
    {
        return [this, what] { calls.add (what); };
    }

    std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
    juce::Component::SafePointer<juce::Component> toast, dialog;
    DeletionWatch watches[2];
    juce::StringArray calls;
};

TEST (DeferredWork, AToastAndADialogLeftWithoutTheirParentAreDeletedOnceAfterItsTeardown)
{
    OrphanCase c;
    c.closeParent();
    EXPECT_EQ (ConfirmDialog::getNumOpen(), 0);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return c.toast == nullptr && c.dialog == nullptr; }, 1000));
    vimbrel::test::pumpMessages (50);
    for (const auto* name : { "toast", "dialog" })
    {
        const auto& w = c.watches[juce::String (name) == "dialog" ? 1 : 0];
        EXPECT_EQ (w.deletions, 1) << name;
        EXPECT_TRUE (w.afterTeardown) << name << " deleted inside its parent's teardown";
    }
    EXPECT_EQ (c.calls.joinIntoString (", "), "") << "an orphaned dialog answers nothing";
}

TEST (DeferredWork, WhatStillWaitsForDeletionGoesWhenJuceShutsDown)
{
    OrphanCase c;
    c.closeParent();
    ASSERT_NE (c.toast, nullptr) << "deleted inside the parent's teardown";
    ASSERT_NE (c.dialog, nullptr) << "deleted inside the parent's teardown";
    // What JUCE's shutdown does to the deleter, before the message loop runs again.
    ComponentDeleter::deleteWaitingNow();
    EXPECT_EQ (c.toast, nullptr);
    EXPECT_EQ (c.dialog, nullptr);
    vimbrel::test::pumpMessages (50);
    EXPECT_EQ (c.watches[0].deletions + c.watches[1].deletions, 2);
    EXPECT_EQ (c.calls.joinIntoString (", "), "");

    // The next editor's orphans are deleted as before.
    OrphanCase next;
    next.closeParent();
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return next.toast == nullptr && next.dialog == nullptr; }, 1000));
}

TEST (DeferredWork, AComponentHandedOverTwiceOrDeletedElsewhereIsDeletedOnce)
{
    DeletionWatch twice, elsewhere;
    auto* a = new juce::Component();
    auto* b = new juce::Component();
    twice.watch (*a);
    elsewhere.watch (*b);
    ComponentDeleter::deleteSoon (*a);
    ComponentDeleter::deleteSoon (*b);
    ComponentDeleter::deleteSoon (*a);
    delete b;
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return twice.deletions > 0; }, 1000));
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (twice.deletions, 1);
    EXPECT_EQ (elsewhere.deletions, 1);
}
} // namespace
