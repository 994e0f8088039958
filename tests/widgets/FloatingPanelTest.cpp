// The floating panel: where its card sits, how it enters, and that it keeps the keyboard and
// the mouse to itself until it is dismissed, once, giving the focus back.
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/FloatingPanel.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

using vimbrel::widgets::FloatingPanel;
using namespace vimbrel::theme;

namespace
{
// Counts presses, so the tests can show a click never reached a control behind the panel.
struct Focusable : juce::Component
{
    explicit Focusable (const juce::String& name)
    {
        setName (name);
        setWantsKeyboardFocus (true);
    }
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    int clicks = 0;
};

// Three focusable controls in a row.
struct Content : juce::Component
{
    Content()
    {
        for (auto* c : { &first, &second, &third })
            addAndMakeVisible (c);
    }
    // Splits the width into thirds and insets each control by 4 px.
    void resized() override
    {
        auto r = getLocalBounds();
        for (auto* c : { &first, &second, &third })
            c->setBounds (r.removeFromLeft (getWidth() / 3).reduced (4));
    }
    Focusable first { "first" }, second { "second" }, third { "third" };
};

// A window with two controls behind a panel that covers it.
struct Scene : juce::Component
{
    // The panel is added hidden, so only `show()` makes it visible; each dismissal bumps the
    // counter.
    Scene()
    {
        addAndMakeVisible (behindA);
        addAndMakeVisible (behindB);
        addChildComponent (panel);
        panel.setContent (&content);
        panel.setPreferredContentSize (300, 100);
        panel.onDismiss = [this] { ++dismissals; };
    }
    void resized() override
    {
        behindA.setBounds (4, 4, 40, 20);
        behindB.setBounds (50, 4, 40, 20);
    }
    Focusable behindA { "behindA" }, behindB { "behindB" };
    Content content;
    FloatingPanel panel;
    int dismissals = 0;
};

juce::String focusedName()
{
    auto* c = juce::Component::getCurrentlyFocusedComponent();
    // "(none)" stands for no focused component in the failure messages.
    return c == nullptr ? "(none)" : c->getName();
}

// Card = preferred size plus 12 px padding on each side, centred in the parent less a 24 px
// margin: 420 x 252 becomes 444 x 276 at ((1200 - 444) / 2, (800 - 276) / 2) = (378, 262); 40 x 40
// becomes 64 x 64, raised to 96 x 96 at (552, 352).
TEST (FloatingPanelCard, IsCentredInTheMarginWithItsPreferredSizeOrFillsSmallParents)
{
    struct Case { int parentW, parentH, prefW, prefH; juce::Rectangle<int> card; };
    const Case cases[] {
        { 180, 120, 420, 252, { 0, 0, 180, 120 } },       // the area left by the margin is lower than 96
        { 1200, 800, 420, 252, { 378, 262, 444, 276 } },
        { 1200, 800, 40, 40, { 552, 352, 96, 96 } },      // never smaller than 96
        { 1200, 800, 0, 252, { 24, 24, 1152, 752 } },     // no preferred size: the whole area
        { 1200, 800, 5000, 5000, { 24, 24, 1152, 752 } }, // limited to the area
        { 0, 0, 420, 252, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setSize (c.parentW, c.parentH);
        FloatingPanel panel;
        juce::Component content;
        parent.addChildComponent (panel);
        panel.setContent (&content);
        panel.setPreferredContentSize (c.prefW, c.prefH);
        panel.show();
        EXPECT_EQ (panel.getCardBounds(), c.card) << c.parentW << " x " << c.parentH << ", " << c.prefW << " x " << c.prefH;
        // A card narrower than 24 px has no room left after the 12 px inset, so the content is
        // checked only on wider cards.
        if (c.card.getWidth() >= 24)
        {
            EXPECT_EQ (content.getBounds(), c.card.reduced (12)) << c.parentW << " x " << c.parentH;
        }
        panel.onDismiss = nullptr;
    }
}

// -5 is treated like 0, giving the whole area inside the 24 px margin: 600 - 48 by 400 - 48.
TEST (FloatingPanelCard, NegativePreferredSizesCountAsNone)
{
    juce::Component parent;
    parent.setSize (600, 400);
    FloatingPanel panel;
    parent.addChildComponent (panel);
    panel.setPreferredContentSize (-5, 100);
    panel.show();
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (24, 24, 552, 352));
}

// In a 500 x 300 parent each slide starts one parent width or height off its side, the fade starts
// in place at alpha 0, and the unnamed style 9 starts in place and opaque; all must end at the
// origin, opaque and covering the parent.
TEST (FloatingPanelEntry, StartsEachStyleFromItsSideOrTransparent)
{
    struct Case { FloatingPanel::EntryStyle style; juce::Point<int> start; float alpha; };
    const Case cases[] { { FloatingPanel::fromTop, { 0, -300 }, 1.0f }, { FloatingPanel::fromBottom, { 0, 300 }, 1.0f },
                         { FloatingPanel::fromLeft, { -500, 0 }, 1.0f }, { FloatingPanel::fromRight, { 500, 0 }, 1.0f },
                         { FloatingPanel::fade, { 0, 0 }, 0.0f }, { 9, { 0, 0 }, 1.0f } };
    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setSize (500, 300);
        FloatingPanel panel;
        parent.addChildComponent (panel);
        panel.setEntryStyle (c.style);
        panel.show();
        EXPECT_EQ (panel.getPosition(), c.start) << c.style;
        EXPECT_EQ (panel.getAlpha(), c.alpha) << c.style;
        EXPECT_TRUE (panel.isVisible());
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return panel.getPosition() == juce::Point<int>() && panel.getAlpha() == 1.0f; }, 2000))
            << c.style;
        EXPECT_EQ (panel.getBounds(), parent.getLocalBounds());
    }
}

TEST (FloatingPanelPainting, DimsEverythingOutsideTheCardAndNothingInside)
{
    // The white backdrop makes the dim colour checkable: white overlaid with surfaceBase at 0.62.
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } backdrop;
    backdrop.setSize (600, 400);
    FloatingPanel panel;
    backdrop.addAndMakeVisible (panel);
    // Bounds and alpha are set directly instead of calling `show()`, so no entry animation is
    // running when the snapshot is taken.
    panel.setBounds (backdrop.getLocalBounds());
    panel.setAlpha (1.0f);
    panel.setPreferredContentSize (300, 200);

    const auto image = vimbrel::test::snapshot (backdrop);
    const auto dimmed = juce::Colours::white.overlaidWith (currentTheme().colour (colour::surfaceBase).withAlpha (0.62f));
    const auto card = panel.getCardBounds();
    for (auto p : { juce::Point<int> (2, 2), juce::Point<int> (card.getX() - 30, card.getCentreY()), juce::Point<int> (598, 398) })
        EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, p.x, p.y), dimmed, 3)) << p.toString();

    // Inside, the card's own surface exactly as painted on its own.
    const auto undimmed = vimbrel::test::render (600, 400, [&] (juce::Graphics& g) { paintSurface (g, card.toFloat(), surface::popup, 8.0f, 1.0f); },
                                                 juce::Colours::white);
    for (auto p : { card.getCentre(), card.getTopLeft() + juce::Point<int> (10, 10), card.getBottomRight() - juce::Point<int> (10, 10) })
        EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, p.x, p.y), vimbrel::test::pixel (undimmed, p.x, p.y), 2)) << p.toString();
}

TEST (FloatingPanelAccessibility, IsADialogWindowWithItsTitle)
{
    FloatingPanel panel;
    panel.setPanelTitle ("Save preset");
    EXPECT_EQ (panel.getTitle(), "Save preset");
    const auto handler = panel.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::dialogWindow);
}

// A second `show()` must not restart the entry, a second `dismiss()` must not call back again, and
// a fresh `show()`/`dismiss()` pair calls back a second time.
TEST (FloatingPanelLifecycle, ShowingTwiceEntersOnceAndDismissingTwiceCallsOnce)
{
    juce::Component parent;
    parent.setSize (400, 300);
    FloatingPanel panel;
    parent.addChildComponent (panel);
    int dismissals = 0;
    panel.onDismiss = [&] { ++dismissals; };
    panel.show();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return panel.getAlpha() > 0.2f; }));
    const float alpha = panel.getAlpha();
    panel.show(); // a second entry would start from alpha 0 again
    EXPECT_GE (panel.getAlpha(), alpha);
    EXPECT_TRUE (panel.isShown());

    panel.dismiss();
    panel.onDismiss = [&] { ++dismissals; }; // assigned again while hidden: a hidden panel still does nothing
    panel.dismiss();
    EXPECT_EQ (dismissals, 1);
    EXPECT_FALSE (panel.isVisible());

    panel.show();
    panel.dismiss();
    EXPECT_EQ (dismissals, 2);
}

// The panel is heap-allocated so the callback can delete it; the SafePointer turns null once it
// has gone.
TEST (FloatingPanelLifecycle, TheCallbackMayDeleteThePanel)
{
    juce::Component parent;
    parent.setSize (400, 300);
    auto* panel = new FloatingPanel();
    parent.addChildComponent (panel);
    juce::Component::SafePointer<FloatingPanel> watch (panel);
    panel->onDismiss = [panel] { delete panel; };
    panel->show();
    panel->dismiss();
    EXPECT_EQ (watch, nullptr);
    vimbrel::test::pumpMessages (300); // the fade-out proxy runs on without its panel
}

TEST (FloatingPanelLifecycle, AContentDeletedFirstIsForgotten)
{
    // The owner may delete the content it lent the panel, then resize or show the panel again.
    juce::Component parent;
    parent.setSize (400, 300);
    FloatingPanel panel;
    parent.addChildComponent (panel);
    auto content = std::make_unique<Focusable> ("content");
    panel.setContent (content.get());
    content.reset();
    // Resizing the parent makes the panel lay out again while its content pointer refers to
    // deleted memory.
    parent.setSize (500, 360); // the panel follows its parent and lays out its content again
    EXPECT_EQ (panel.getBounds(), parent.getLocalBounds());
    panel.show();
    // After the content is gone the panel has no children left to show.
    EXPECT_EQ (panel.getNumChildComponents(), 0);
    panel.dismiss();

    Focusable next ("next");
    panel.setContent (&next);
    EXPECT_EQ (next.getParentComponent(), &panel);
    EXPECT_EQ (next.getBounds(), panel.getCardBounds().reduced (12));
    // `next` is declared after the panel, so it is destroyed first; the content is cleared before
    // that happens.
    panel.setContent (nullptr);
}

// Scene is declared before the window, so the window is destroyed first.
class FloatingPanelInAWindow : public ::testing::Test
{
protected:
    // Focus is put on behindB before showing, so the tests can check that dismissing hands it
    // back; showing must move focus to the first control in the panel.
    void SetUp() override
    {
        scene.behindB.grabKeyboardFocus();
        ASSERT_TRUE (vimbrel::test::pumpUntil ([this] { return scene.behindB.hasKeyboardFocus (false); }));
        scene.panel.show();
        ASSERT_TRUE (vimbrel::test::pumpUntil ([this] { return scene.content.first.hasKeyboardFocus (false); })) << focusedName();
    }

    // A point well left of the card, where only the dim covers the scene.
    juce::Point<float> inDim() const { return { 10.0f, 200.0f }; }
    // A point 30 px below the card's centre, still inside the card.
    juce::Point<float> inCard() const { return scene.panel.getCardBounds().getCentre().toFloat() + juce::Point<float> (0.0f, 30.0f); }

    Scene scene;
    vimbrel::test::DesktopWindow window { scene, { 100, 100, 600, 400 } };
};

TEST_F (FloatingPanelInAWindow, EscapeDuringTheEntryDismissesOnceAndGivesTheFocusBack)
{
    // Alpha below 1 proves the Escape arrives during the entry.
    EXPECT_LT (scene.panel.getAlpha(), 1.0f); // still fading in
    // `key` returning true means the Escape was consumed.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (scene.dismissals, 1);
    EXPECT_FALSE (scene.panel.isVisible());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return scene.behindB.hasKeyboardFocus (false); })) << focusedName();

    // The panel is hidden now, so a second Escape must not call back again.
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (scene.dismissals, 1);
}

TEST_F (FloatingPanelInAWindow, AClickInsideTheCardStaysAndAClickInTheDimDismisses)
{
    window.click (inCard());
    EXPECT_EQ (scene.dismissals, 0);
    EXPECT_TRUE (scene.panel.isShown());
    window.click (inDim());
    EXPECT_EQ (scene.dismissals, 1);
    EXPECT_FALSE (scene.panel.isShown());
    // The dismissing click must not also reach the controls behind.
    EXPECT_EQ (scene.behindA.clicks, 0);
}

TEST_F (FloatingPanelInAWindow, TabCyclesInsideThePanelAndNeverReachesTheControlsBehind)
{
    struct Step { juce::KeyPress key; const char* expected; };
    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    const auto shiftTab = juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // Tab wraps from third to first and Shift-Tab from first to third, never leaving the panel's
    // three controls.
    const Step steps[] { { tab, "second" }, { tab, "third" }, { tab, "first" }, { shiftTab, "third" }, { shiftTab, "second" },
                         { shiftTab, "first" }, { shiftTab, "third" } };
    for (const auto& s : steps)
    {
        window.key (s.key);
        EXPECT_EQ (focusedName(), s.expected);
    }
}

TEST_F (FloatingPanelInAWindow, ControlsBehindTakeClicksOnceAMenuOpenedOverThePanelCloses)
{
    juce::PopupMenu menu;
    menu.addItem (1, "one");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&scene.content.second));
    // Two modal components: the panel and the menu opened over it.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 2; }));

    scene.panel.dismiss();
    EXPECT_EQ (scene.dismissals, 1);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    // With the panel dismissed and the menu closed, clicks pass to the controls behind again.
    window.click (scene.behindA.getBounds().getCentre().toFloat());
    EXPECT_EQ (scene.behindA.clicks, 1);
}
} // namespace
