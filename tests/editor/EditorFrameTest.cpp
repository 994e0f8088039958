// The editor frame: display scale steps, snapping resizes, the Escape chain with its focus
// hand-over, the command keys and the layout grid.
#include "EditorTestSupport.h"
#include "widgets/support/GuiTestSupport.h"
#include "vimbrel/widgets/FloatingPanel.h"
#include "vimbrel/widgets/Toast.h"

#include <cmath>
#include <memory>
#include <set>
#include <typeinfo>

namespace
{
using namespace selvane;
using selvane::test::EditorCase;

const auto ctrl = juce::ModifierKeys::commandModifier;
const auto ctrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

// A size the editor can have: 1332 x 926 times one scale in 0.75..1.5, rounded.
void expectDesignSize (juce::Rectangle<int> r)
{
    const double s = r.getWidth() / 1332.0;
    EXPECT_GE (s, 0.75 - 1e-3);
    EXPECT_LE (s, 1.5 + 1e-3);
    EXPECT_NEAR (r.getHeight(), 926.0 * s, 1.0) << r.toString();
}

//==============================================================================
TEST_F (EditorCase, ScaleKeysStepThroughTheScalesAndStopAtTheEnds)
{
    struct Step
    {
        float from;
        int key;
        float to;
    };
    const Step steps[] = {
        { 1.2f, '=', 1.25f }, { 1.2f, '+', 1.25f }, { 1.2f, '-', 1.0f }, { 1.2f, '_', 1.0f }, { 1.5f, '=', 1.5f },
        { 0.75f, '-', 0.75f }, { 1.25f, '=', 1.5f }, { 1.0f, '-', 0.75f }, { 1.4f, '0', 1.0f },
    };
    auto& e = openEditor();
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.from) + " " + juce::String::charToString ((juce::juce_wchar) s.key));
        e.setDisplayScale (s.from);
        EXPECT_TRUE (e.keyPressed (juce::KeyPress (s.key, ctrl, 0)));
        EXPECT_NEAR (e.getDisplayScale(), s.to, 0.001f);
        EXPECT_EQ (e.getWidth(), juce::roundToInt (1332 * s.to));
        EXPECT_EQ (e.getHeight(), juce::roundToInt (926 * s.to));
        EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (e.getDisplayScale()));
    }
    EXPECT_NEAR (test::storedSettings()["displayScale"].getDoubleValue(), 1.0, 0.001);
}

TEST_F (EditorCase, ScalesThatAreNotNumbersAndHostSizesOfNothingChangeNothing)
{
    auto& e = openEditor();
    e.setDisplayScale (1.25f);
    const auto stored = test::storedSettings()["displayScale"];
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        e.setDisplayScale (bad);
    e.setSize (0, 0);
    EXPECT_NEAR (e.getDisplayScale(), 1.25f, 0.001f);
    EXPECT_EQ (test::storedSettings()["displayScale"], stored);
    e.setSize (100000, 100000); // a huge host window: the largest scale
    EXPECT_FLOAT_EQ (e.getDisplayScale(), 1.5f);
}

TEST_F (EditorCase, ResizingSnapsToTheDesignRatioAndKeepsTheOppositeEdge)
{
    auto& e = openEditor();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 999);
    EXPECT_EQ (constrainer->getMinimumHeight(), 694);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1998);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1389);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1332.0 / 926.0, 1e-9);

    struct Drag
    {
        const char* name;
        juce::Rectangle<int> bounds;
        bool top, left, bottom, right;
        std::optional<juce::Rectangle<int>> expected; // otherwise: a design size with the kept edges
    };
    const juce::Rectangle<int> previous (200, 100, 1332, 926);
    const juce::Rectangle<int> screen (0, 0, 100000, 100000);
    const Drag drags[] = {
        { "bottom-right outward", { 200, 100, 1500, 1100 }, false, false, true, true, std::nullopt },
        { "left outward keeps the right edge", { 50, 100, 1482, 926 }, false, true, false, false, std::nullopt },
        { "top inward keeps the bottom edge", { 200, 300, 1332, 726 }, true, false, false, false, std::nullopt },
        { "top-left outward", { 0, 0, 1532, 1026 }, true, true, false, false, std::nullopt },
        { "beyond the largest", { 200, 100, 5000, 5000 }, false, false, true, true, juce::Rectangle<int> (200, 100, 1998, 1389) },
        { "below the smallest", { 200, 100, 10, 10 }, false, false, true, true, juce::Rectangle<int> (200, 100, 999, 694) },
        { "nothing at all", { 200, 100, 0, 0 }, false, false, true, true, juce::Rectangle<int> (200, 100, 999, 694) },
    };
    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        auto r = d.bounds;
        constrainer->checkBounds (r, previous, screen, d.top, d.left, d.bottom, d.right);
        expectDesignSize (r);
        if (d.expected)
        {
            EXPECT_EQ (r, *d.expected);
        }
        if (d.left && ! d.right)
        {
            EXPECT_EQ (r.getRight(), previous.getRight());
        }
        if (d.top && ! d.bottom)
        {
            EXPECT_EQ (r.getBottom(), previous.getBottom());
        }
        if (d.right && ! d.left)
        {
            EXPECT_EQ (r.getX(), previous.getX());
        }
        if (d.bottom && ! d.top)
        {
            EXPECT_EQ (r.getY(), previous.getY());
        }
    }
}

//==============================================================================
struct EscapeCase
{
    const char* name;
    bool tutorial;
    ui::EditorMode mode;
    ui::MainPage page;
    bool routing;
    juce::ModifierKeys mods;
    // After the key:
    bool consumed;
    bool tutorialAfter;
    ui::EditorMode modeAfter;
    ui::MainPage pageAfter;
    bool routingAfter;
};

class EscapeChain : public EditorCase, public ::testing::WithParamInterface<EscapeCase>
{
};

TEST_P (EscapeChain, EscapeUndoesOneThingInPriorityOrder)
{
    const auto& c = GetParam();
    auto& e = openEditor();
    e.setActivePage (c.page);
    if (c.tutorial)
        e.startTutorial ("modulate-filter-cutoff");
    e.setMode (c.mode);
    e.getRegistry().setActiveSource (c.routing ? 1 : 0);

    EXPECT_EQ (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, c.mods, 0)), c.consumed);
    EXPECT_EQ (e.isTutorialRunning(), c.tutorialAfter);
    EXPECT_EQ (e.getMode(), c.modeAfter);
    EXPECT_EQ (e.getActivePage(), c.pageAfter);
    EXPECT_EQ (e.getRegistry().hasActiveRoutingSource(), c.routingAfter);
}

using M = ui::EditorMode;
using P = ui::MainPage;
const juce::ModifierKeys none;

INSTANTIATE_TEST_SUITE_P (
    Editor, EscapeChain,
    ::testing::Values (
        EscapeCase { "TutorialEndsFirst", true, M::Help, P::Sound, true, none, true, false, M::Help, P::Sound, true },
        EscapeCase { "ThenOverlaysClose", false, M::Settings, P::Matrix, true, none, true, false, M::Workspace, P::Matrix, true },
        EscapeCase { "BrowserCloses", false, M::Browser, P::Sound, false, none, true, false, M::Workspace, P::Sound, false },
        EscapeCase { "OtherPagesGoBackToSoundLeavingRoutingMode", false, M::Workspace, P::Matrix, true, none, true, false,
                     M::Workspace, P::Sound, false },
        EscapeCase { "OtherPagesGoBackToSound", false, M::Workspace, P::Effects, false, none, true, false, M::Workspace, P::Sound,
                     false },
        EscapeCase { "RoutingModeEndsOnSound", false, M::Workspace, P::Sound, true, none, true, false, M::Workspace, P::Sound, false },
        EscapeCase { "NothingToUndoIsNotConsumed", false, M::Workspace, P::Sound, false, none, false, false, M::Workspace,
                     P::Sound, false },
        EscapeCase { "ShiftEscapeIsNotEscape", false, M::Help, P::Matrix, false, juce::ModifierKeys::shiftModifier, false, false,
                     M::Help, P::Matrix, false }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
// Focus needs a window on a display.
class EditorFocus : public EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
    }

    // A focusable control inside the workspace (a parameter row's choice box, on the Effects page
    // until that page is built).
    juce::Component* someControl()
    {
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component* {
            for (auto* child : c.getChildren())
            {
                if (dynamic_cast<juce::ComboBox*> (child) != nullptr && child->isShowing())
                    return child;
                if (auto* found = find (*child))
                    return found;
            }
            return nullptr;
        };
        return find (*editor->getWorkspaceHost());
    }
};

// Focus moves through the window system, which may take a moment on a busy display.
bool focusArrives (const std::function<bool()>& check) { return vimbrel::test::pumpUntil (check, 3000); }

TEST_F (EditorFocus, EscapeFromHelpReturnsFocusWhereItWasAndFromSettingsToThePage)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Effects);
    vimbrel::test::DesktopWindow window (e, { 0, 0, 1332, 926 });
    auto* control = someControl();
    ASSERT_NE (control, nullptr);
    control->grabKeyboardFocus();
    ASSERT_TRUE (focusArrives ([&] { return control->hasKeyboardFocus (false); }));

    e.setMode (ui::EditorMode::Help);
    EXPECT_TRUE (focusArrives ([&] { return e.getHelpPanel().hasKeyboardFocus (true); }));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (focusArrives ([&] { return control->hasKeyboardFocus (false); }));

    e.setMode (ui::EditorMode::Settings);
    EXPECT_TRUE (focusArrives ([&] { return e.getSettingsPanel().hasKeyboardFocus (true); }));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.getSettingsPanel().isVisible());
    EXPECT_TRUE (focusArrives ([&] { return e.getWorkspaceHost()->hasKeyboardFocus (true); }));

    // Help opened while the focused control has gone: focus goes to the page.
    control->grabKeyboardFocus();
    ASSERT_TRUE (focusArrives ([&] { return control->hasKeyboardFocus (false); }));
    e.setMode (ui::EditorMode::Help);
    control->setVisible (false);
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (focusArrives ([&] { return e.getWorkspaceHost()->hasKeyboardFocus (true); }));
}

// A page switched to by its tab holds the focus itself, not its first control: Return and Space
// typed next press nothing (on the Sound page that control is oscillator 1's copy button).
TEST_F (EditorFocus, ASwitchedPageHoldsTheFocusSoReturnPressesNothing)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, 1332, 926 });
    const auto values = [&] {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    };
    const auto before = values();
    for (const auto page : { ui::MainPage::Effects, ui::MainPage::Perform, ui::MainPage::Matrix, ui::MainPage::Pattern, ui::MainPage::Sound })
    {
        e.setActivePage (page);
        auto* shown = e.getWorkspaceHost()->getPageComponent (static_cast<int> (page));
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (focusArrives ([&] { return shown->hasKeyboardFocus (false); })) << "page " << static_cast<int> (page);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        window.key (juce::KeyPress (juce::KeyPress::spaceKey));
    }
    EXPECT_EQ (values(), before);
}

TEST_F (EditorFocus, TooltipsPollTheMouseOnlyWhileItMovesOverTheEditor)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, 1332, 926 });
    ui::Editor::TooltipLayer* layer = nullptr;
    for (auto* child : e.getContent().getChildren())
        if (auto* l = dynamic_cast<ui::Editor::TooltipLayer*> (child))
            layer = l;
    ASSERT_NE (layer, nullptr);
    std::function<juce::Component* (juce::Component&)> withTip = [&] (juce::Component& c) -> juce::Component* {
        for (auto* child : c.getChildren())
        {
            if (auto* client = dynamic_cast<juce::TooltipClient*> (child); client != nullptr && child->isShowing() && client->getTooltip().isNotEmpty())
                return child;
            if (auto* found = withTip (*child))
                return found;
        }
        return nullptr;
    };
    auto* control = withTip (e.getHeader());
    ASSERT_NE (control, nullptr);
    const auto over = e.getLocalPoint (control, control->getLocalBounds().getCentre()).toFloat();

    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! layer->isPolling(); }, 3000)) << "the mouse is still: it rests";
    window.moveTo (over);
    EXPECT_TRUE (layer->isPolling()) << "a move over the editor wakes it";
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return layer->isVisible(); }, 3000)) << "the tip shows after the delay";
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! layer->isPolling(); }, 3000));
    EXPECT_TRUE (layer->isVisible()) << "resting keeps the tip up";
    // A wheel turn while it rests still dismisses the tip, as it does while polling.
    window.wheel (over, juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
    EXPECT_TRUE (layer->isPolling());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! layer->isVisible(); }, 2000));
}

// Dialogs, toasts and tooltips are drawn at the display scale like everything else, and a tip
// sits clear of its control and of the buttons beside it.
TEST_F (EditorFocus, OverlaysFollowTheDisplayScaleAndTipsClearTheirControl)
{
    for (const float scale : { 0.75f, 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        auto& e = openEditor();
        e.setDisplayScale (scale);
        // The window goes before the editor it shows.
        auto desktop = std::make_unique<vimbrel::test::DesktopWindow> (e, juce::Rectangle<int> { 0, 0, e.getWidth(), e.getHeight() });
        auto& window = *desktop;
        const auto inEditor = [&] (juce::Component& c, juce::Rectangle<int> area) { return e.getLocalArea (&c, area); };
        const auto scaled = [scale] (int length) { return juce::roundToInt ((float) length * scale); };

        // The A/B button's tip, shown as the mouse rests on it.
        ui::Editor::TooltipLayer* layer = nullptr;
        for (auto* child : e.getContent().getChildren())
            if (auto* l = dynamic_cast<ui::Editor::TooltipLayer*> (child))
                layer = l;
        ASSERT_NE (layer, nullptr);
        auto& ab = e.getHeader().getCompareButton();
        ASSERT_TRUE (ab.getTooltip().isNotEmpty());
        vimbrel::test::pumpUntil ([&] { return ! layer->isPolling(); }, 3000);
        window.moveTo (e.getLocalPoint (&ab, ab.getLocalBounds().getCentre()).toFloat());
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return layer->isVisible(); }, 5000));
        const auto tip = layer->getBounds();
        EXPECT_NEAR (inEditor (*layer, layer->getLocalBounds()).getHeight(), scaled (tip.getHeight()), 2);
        std::function<void (juce::Component&)> checkClear = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (dynamic_cast<juce::Button*> (child) != nullptr && child->isShowing())
                {
                    EXPECT_FALSE (e.getContent().getLocalArea (child, child->getLocalBounds()).intersects (tip))
                        << child->getTitle() << " " << child->getName();
                }
                checkClear (*child);
            }
        };
        checkClear (e.getHeader());
        window.moveTo ({ 5.0f, (float) e.getHeight() / 2.0f });
        // A name prompt's card and a toast, measured in the editor's pixels.
        e.saveCurrentPreset (true);
        std::vector<vimbrel::widgets::FloatingPanel*> panels;
        std::function<void (juce::Component&)> collectPanels = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* p = dynamic_cast<vimbrel::widgets::FloatingPanel*> (child))
                    panels.push_back (p);
                collectPanels (*child);
            }
        };
        collectPanels (e);
        ASSERT_EQ (panels.size(), 1u);
        const auto card = panels.front()->getCardBounds();
        const auto shown = inEditor (*panels.front(), card);
        EXPECT_NEAR (shown.getWidth(), scaled (card.getWidth()), 2);
        EXPECT_NEAR (shown.getHeight(), scaled (card.getHeight()), 2);
        panels.front()->dismiss();

        auto toast = vimbrel::widgets::Toast::show (e.getContent(), "Captured A", vimbrel::widgets::Toast::info, 1000);
        ASSERT_NE (toast, nullptr);
        EXPECT_NEAR (inEditor (*toast, toast->getLocalBounds()).getHeight(), scaled (toast->getHeight()), 2);
        EXPECT_FALSE (toast->getBounds().intersects (e.getFooter().getBounds())) << "a toast keeps clear of the footer";

        desktop.reset();
        editor.reset();
        vimbrel::test::pumpMessages (20);
    }
}

// Every control that Tab reaches shows that it has the focus: its area looks different with the
// focus than without. The first 60 stops of each page are checked.
TEST_F (EditorFocus, EveryTabStopOfEveryPageShowsAFocusRing)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, 1332, 926 });
    juce::StringArray withoutRing;
    for (const auto page : { ui::MainPage::Sound, ui::MainPage::Perform, ui::MainPage::Pattern, ui::MainPage::Effects, ui::MainPage::Matrix })
    {
        e.setActivePage (page);
        e.getWorkspaceHost()->focusCurrentPage();
        std::set<juce::Component*> seen;
        juce::Component::SafePointer<juce::Component> lastStop;
        for (int press = 0; press < 60; ++press)
        {
            // On a busy machine the window can lose and regain the X focus between presses, which
            // takes the focus off the editor: go on from the last stop rather than from the start.
            const auto inEditor = [&e] (juce::Component* c) { return c != nullptr && c != &e && e.isParentOf (c); };
            if (! inEditor (juce::Component::getCurrentlyFocusedComponent()) && lastStop != nullptr)
                lastStop->grabKeyboardFocus();
            window.key (juce::KeyPress (juce::KeyPress::tabKey));
            vimbrel::test::pumpUntil ([&] { return inEditor (juce::Component::getCurrentlyFocusedComponent()); }, 500);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (inEditor (focused))
                lastStop = focused;
            if (focused == nullptr || focused == &e || ! e.isParentOf (focused) || ! seen.insert (focused).second)
                continue;
            const auto area = e.getLocalArea (focused, focused->getLocalBounds()).expanded (4).getIntersection (e.getLocalBounds());
            // An inline text editor goes when it loses the focus.
            juce::Component::SafePointer<juce::Component> stop (focused);
            // On a busy machine the focus can land a few messages late: look again, with more
            // time, before calling a control ringless.
            int differing = 0;
            for (int attempt = 0; attempt < 3 && differing < 8 && stop != nullptr; ++attempt)
            {
                if (attempt > 0)
                    stop->grabKeyboardFocus();
                vimbrel::test::pumpMessages (5 + 20 * attempt);
                const auto on = e.createComponentSnapshot (area, true, 1.0f);
                e.grabKeyboardFocus();
                vimbrel::test::pumpMessages (5 + 20 * attempt);
                const auto off = e.createComponentSnapshot (area, true, 1.0f);
                differing = 0;
                for (int y = 0; y < on.getHeight(); ++y)
                    for (int x = 0; x < on.getWidth(); ++x)
                        differing += vimbrel::test::near (on.getPixelAt (x, y), off.getPixelAt (x, y), 24) ? 0 : 1;
            }
            if (stop == nullptr)
                continue;
            if (differing < 8)
                withoutRing.add (juce::String (static_cast<int> (page)) + ": " + stop->getTitle() + " [" + stop->getComponentID() + "] "
                                 + typeid (*stop.getComponent()).name());
            stop->grabKeyboardFocus();
        }
        EXPECT_GE (seen.size(), 8u) << "Tab reaches the page's controls on page " << static_cast<int> (page);
    }
    EXPECT_TRUE (withoutRing.isEmpty()) << withoutRing.joinIntoString ("\n");
}

TEST_F (EditorFocus, ShortcutsWorkFromTheWindowAroundTheEditor)
{
    // The standalone's window has a button of its own that takes the focus when it opens.
    juce::Component window;
    juce::TextButton options ("Options");
    window.addAndMakeVisible (options);
    options.setBounds (0, 0, 80, 20);
    window.addAndMakeVisible (openEditor());
    editor->setTopLeftPosition (0, 30);
    vimbrel::test::DesktopWindow desktop (window, { 0, 0, 1400, 1000 });
    options.setWantsKeyboardFocus (true);
    options.grabKeyboardFocus();
    ASSERT_TRUE (options.hasKeyboardFocus (false));

    EXPECT_TRUE (desktop.key (juce::KeyPress ('=', ctrl, 0)));
    EXPECT_NEAR (editor->getDisplayScale(), 1.25f, 0.001f);
    window.removeChildComponent (editor.get());
}

//==============================================================================
TEST_F (EditorCase, UndoWithAnEmptyHistoryIsConsumedAndChangesNothing)
{
    auto& e = openEditor();
    auto& history = processor.getUndoManager();
    history.clearUndoHistory();
    std::vector<float> before;
    for (auto* p : processor.getParameterList())
        before.push_back (p->getValue());

    for (const auto& key : { juce::KeyPress ('z', ctrl, 0), juce::KeyPress ('Z', ctrlShift, 0), juce::KeyPress ('y', ctrl, 0) })
        EXPECT_TRUE (e.keyPressed (key)) << key.getTextDescription();

    std::vector<float> after;
    for (auto* p : processor.getParameterList())
        after.push_back (p->getValue());
    EXPECT_EQ (before, after);
    EXPECT_FALSE (history.canUndo());
}

TEST_F (EditorCase, UndoKeysWalkTheProcessorsHistory)
{
    auto& e = openEditor();
    auto* p = processor.getParameterTree().getParameter ("osc1Level");
    ASSERT_NE (p, nullptr);
    const float original = p->getValue();
    p->beginChangeGesture();
    p->setValueNotifyingHost (0.25f);
    p->endChangeGesture();
    ASSERT_TRUE (processor.getUndoManager().canUndo());

    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_NEAR (p->getValue(), original, 1e-6f);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('Z', ctrlShift, 0)));
    EXPECT_NEAR (p->getValue(), 0.25f, 1e-6f);
}

TEST_F (EditorCase, KeysWithoutTheCommandModifierOrUnknownOnesAreNotConsumed)
{
    auto& e = openEditor();
    for (const auto& key : { juce::KeyPress ('=', {}, 0), juce::KeyPress ('q', ctrl, 0), juce::KeyPress ('g', ctrl, 0) })
        EXPECT_FALSE (e.keyPressed (key)) << key.getTextDescription();
    EXPECT_FLOAT_EQ (e.getDisplayScale(), 1.0f);
    EXPECT_FALSE (e.isShowingDebugGrid());
}

//==============================================================================
TEST (EnvironmentFlags, OnlyYesWordsAndOneCount)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "1", true }, { " Yes ", true }, { "ON", true }, { "true", true }, { "2", false }, { "", false }, { "no", false },
    };
    for (const auto& [value, expected] : cases)
    {
        setenv ("SELVANE_TEST_FLAG", value, 1);
        EXPECT_EQ (ui::isEnvironmentFlagSet ("SELVANE_TEST_FLAG"), expected) << '"' << value << '"';
    }
    unsetenv ("SELVANE_TEST_FLAG");
    EXPECT_FALSE (ui::isEnvironmentFlagSet ("SELVANE_TEST_FLAG"));
}

TEST_F (EditorCase, TheLayoutGridShowsFromTheEnvironmentOrCtrlShiftG)
{
    setenv ("SELVANE_DEBUG_GRID", " Yes ", 1);
    EXPECT_TRUE (openEditor().isShowingDebugGrid());
    setenv ("SELVANE_DEBUG_GRID", "2", 1);
    auto& e = openEditor();
    EXPECT_FALSE (e.isShowingDebugGrid());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('G', ctrlShift, 0)));
    EXPECT_TRUE (e.isShowingDebugGrid());
}

TEST_F (EditorCase, TheLayoutGridDrawsBlocksCellsAndColumnNumbersInItsColours)
{
    auto& e = openEditor();
    const auto plain = vimbrel::test::snapshot (e);
    ASSERT_TRUE (e.keyPressed (juce::KeyPress ('g', ctrlShift, 0)));
    const auto grid = vimbrel::test::snapshot (e);

    // The expected colour: the grid's colour at its alpha over the tint over what lies beneath.
    const auto over = [&] (int x, int y, juce::uint32 argb, float alpha) {
        const auto beneath = vimbrel::test::pixel (plain, x, y);
        const auto tinted = beneath.overlaidWith (juce::Colour (0xffffd5b1).withAlpha (0.12f));
        return tinted.overlaidWith (juce::Colour (argb).withAlpha (alpha));
    };
    struct Probe
    {
        const char* name;
        int x, y;
        juce::uint32 colour;
        float alpha;
    };
    const Probe probes[] = {
        { "block outline (row 1, column 2)", 132, 318, 0xff7cd8ff, 0.54f },
        { "cell outline (row 1, column 2, lower right)", 184, 340, 0xfff552b5, 0.36f },
        { "tint inside a cell", 150, 300, 0xffffd5b1, 0.0f },
        { "frame of the whole grid", 24, 264, 0xff7cd8ff, 0.70f },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (grid, p.x, p.y), over (p.x, p.y, p.colour, p.alpha), 3))
            << p.name << ": " << vimbrel::test::pixel (grid, p.x, p.y).toDisplayString (true) << " vs "
            << over (p.x, p.y, p.colour, p.alpha).toDisplayString (true);

    // Column numbers in row 0: some pixel of each label's area carries the number colour.
    for (int column : { 0, 5, 11 })
    {
        const juce::Rectangle<int> label (24 + 108 * column + 30, 164, 36, 18);
        bool found = false;
        for (int y = label.getY(); y < label.getBottom() && ! found; ++y)
            for (int x = label.getX(); x < label.getRight() && ! found; ++x)
                found = vimbrel::test::near (vimbrel::test::pixel (grid, x, y), over (x, y, 0xfff2f4e8, 0.72f), 6);
        EXPECT_TRUE (found) << "column " << column + 1;
    }
}
} // namespace
