// The editor frame: display scale steps, snapping resizes, the Escape chain with its focus
// hand-over, the command keys and the layout grid.
#include "EditorTestSupport.h"
#include "widgets/support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "vimbrel/widgets/FloatingPanel.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/Toast.h"

#include <cmath>
#include <iostream>
#include <map>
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

// A click on the header where nothing takes the focus (its bare surface, its meter, its tempo while
// it follows the host) leaves the focus on the page control that had it, or gives it to the
// editor: it once went to the menu button, whose ring showed and which Return then opened.
TEST_F (EditorFocus, AClickOnTheHeaderWhereNothingTakesTheFocusMovesItToNoButton)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Effects);
    vimbrel::test::DesktopWindow window (e, { 0, 0, 1332, 926 });
    processor.getParameterTree().getParameter ("lfo1Sync")->setValueNotifyingHost (1.0f);
    auto& header = e.getHeader();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! header.getTempoChip().isEnabled(); }, 3000));
    const auto inEditor = [&] (juce::Component& c, juce::Point<int> local) { return e.getLocalPoint (&c, local).toFloat(); };
    const auto& menuButton = header.getMenuButton();
    const std::pair<const char*, juce::Point<float>> spots[] {
        { "bare header", inEditor (header, { menuButton.getX() - 8, menuButton.getBounds().getCentreY() }) },
        { "meter", inEditor (header.getMeter(), header.getMeter().getLocalBounds().getCentre()) },
        { "tempo following the host", inEditor (header.getTempoChip(), header.getTempoChip().getLocalBounds().getCentre()) },
    };
    ASSERT_EQ (header.getComponentAt (menuButton.getX() - 8, menuButton.getBounds().getCentreY()), &header);
    for (const auto& [name, at] : spots)
    {
        for (const bool controlFocused : { true, false })
        {
            auto* control = someControl();
            ASSERT_NE (control, nullptr);
            if (controlFocused)
                control->grabKeyboardFocus();
            else
                e.grabKeyboardFocus();
            ASSERT_TRUE (focusArrives ([&] { return (controlFocused ? control : static_cast<juce::Component*> (&e))->hasKeyboardFocus (false); }));
            window.click (at);
            vimbrel::test::pumpMessages (30);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_FALSE (focused == &header || header.isParentOf (focused))
                << name << (controlFocused ? ", a control focused" : "") << ": the focus went to " << (focused != nullptr ? focused->getTitle() : juce::String ("nothing"));
            EXPECT_EQ (focused, controlFocused ? control : static_cast<juce::Component*> (&e)) << name << (controlFocused ? ", a control focused" : "");
        }
    }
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

// The Tab walk as a person sees it: each press is judged by the editor's picture before and after
// it, on every page, at 100 % and 150 %, inside a window that has a button of its own beside the
// editor (as the standalone's window has).
// The standalone's window: a button of its own over the editor.
struct WindowWithItsOwnButton : juce::Component
{
    juce::TextButton options { "Options" };
    WindowWithItsOwnButton()
    {
        addAndMakeVisible (options);
        setWantsKeyboardFocus (true); // as a top-level window does
    }
};

// What the window shows: a window's pixels change only where something asked for a repaint, so a
// control that draws its ring from its focus state but does not repaint when the focus comes
// shows nothing. Every repaint inside the window passes the window's cached-image hook on its way
// to the window system, which records the area; a look at the screen takes a fresh picture of
// those areas alone.
class ScreenOf : public juce::CachedComponentImage
{
public:
    explicit ScreenOf (juce::Component& w) : window (w) {}

    void paint (juce::Graphics& g) override { window.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        repainted.add (window.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        repainted.add (area);
        return true;
    }
    void releaseResources() override {}

    const juce::Image& look()
    {
        const auto fresh = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        if (! screen.isValid() || screen.getBounds() != fresh.getBounds())
            screen = fresh.createCopy();
        else
        {
            juce::Graphics g (screen);
            for (const auto& r : repainted)
            {
                const auto area = r.getIntersection (screen.getBounds());
                if (! area.isEmpty())
                {
                    screen.clear (area);
                    g.drawImageAt (fresh.getClippedImage (area).createCopy(), area.getX(), area.getY());
                }
            }
        }
        repainted.clear();
        return screen;
    }

private:
    juce::Component& window;
    juce::RectangleList<int> repainted;
    juce::Image screen;
};

struct FocusStop
{
    juce::Component::SafePointer<juce::Component> component;
    juce::String name;
    juce::Rectangle<int> area; // in the editor's pixels
    int changed = 0;           // pixels of that area the press changed
    juce::Component* card = nullptr;
};

juce::String describeStop (juce::Component& c)
{
    auto title = c.getTitle();
    if (title.isEmpty())
        title = c.getName();
    return title + " <" + juce::String (typeid (c).name()) + ">";
}

// The card a control sits on: its innermost section frame.
juce::Component* cardHolding (juce::Component& c)
{
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<vimbrel::widgets::SectionFrame*> (p) != nullptr)
            return p;
    return nullptr;
}

int changedPixelsIn (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += vimbrel::test::near (before.getPixelAt (x, y), after.getPixelAt (x, y), 24) ? 0 : 1;
    return n;
}

class FocusWalk : public EditorFocus, public ::testing::WithParamInterface<float>
{
};

TEST_P (FocusWalk, EveryTabStopShowsItselfInReadingOrderAndTheWalkStaysInTheEditor)
{
    const float scale = GetParam();
    auto& e = openEditor();
    e.setShowTooltips (false);
    e.setDisplayScale (scale);
    WindowWithItsOwnButton window;
    window.options.setBounds (8, 4, 60, 22);
    window.addAndMakeVisible (e);
    e.setTopLeftPosition (0, 30);
    vimbrel::test::DesktopWindow desktop (window, { 0, 0, e.getWidth(), e.getBottom() });
    const auto inEditor = [&e] (juce::Component* c) { return c != nullptr && e.isParentOf (c); };
    auto* screen = new ScreenOf (window);
    window.setCachedComponentImage (screen); // the window owns it
    const auto picture = [&] {
        vimbrel::test::pumpMessages (30);
        return screen->look().createCopy();
    };

    juce::StringArray unseen, outOfOrder, left, loops;
    for (const auto page : { ui::MainPage::Sound, ui::MainPage::Perform, ui::MainPage::Pattern, ui::MainPage::Effects, ui::MainPage::Matrix })
    {
        const auto pageName = juce::String ("page ") + juce::String (static_cast<int> (page));
        // The walk starts where the standalone's does: the window itself has the focus.
        e.setActivePage (page);
        window.grabKeyboardFocus();
        vimbrel::test::pumpMessages (20);
        std::vector<FocusStop> stops;
        auto before = picture();
        juce::Component::SafePointer<juce::Component> last (juce::Component::getCurrentlyFocusedComponent());
        for (int press = 0; press < 400; ++press)
        {
            desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
            vimbrel::test::pumpMessages (5);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (! inEditor (focused))
            {
                left.add (pageName + ": after " + (last != nullptr ? describeStop (*last) : juce::String ("nothing")) + " Tab went to "
                          + (focused != nullptr ? describeStop (*focused) : juce::String ("nothing")));
                // Go on from there, as a person would: a further Tab comes back in (or ends the walk).
                // Where the first Tab does not even come in, go on from the page.
                if (focused == nullptr || left.size() > 20)
                    break;
                if (stops.empty())
                    e.getWorkspaceHost()->focusCurrentPage();
                before = picture();
                continue;
            }
            // A stop seen before (one still there: an inline text field is made anew each time).
            if (std::any_of (stops.begin(), stops.end(), [focused] (const FocusStop& s) { return s.component.getComponent() == focused; }))
            {
                // Round the whole walk, back at its first stop; anywhere else Tab goes round a loop.
                if (stops.empty() || focused != stops.front().component.getComponent())
                    loops.add (pageName + ": Tab came back to " + describeStop (*focused) + " after " + juce::String ((int) stops.size()) + " stops");
                break;
            }
            const auto after = picture();
            FocusStop stop;
            stop.component = focused;
            stop.name = describeStop (*focused);
            stop.area = window.getLocalArea (focused, focused->getLocalBounds()).expanded (3).getIntersection (window.getLocalBounds());
            stop.changed = changedPixelsIn (before, after, stop.area);
            stop.card = cardHolding (*focused);
            if (std::getenv ("SELVANE_FOCUS_WALK_LOG") != nullptr)
                std::cout << pageName << " " << stops.size() << ": " << stop.name << " " << stop.area.toString() << " changed "
                          << stop.changed << std::endl;
            // Before and after, side by side, around the stop: for a person to look at.
            if (const auto* shots = std::getenv ("SELVANE_FOCUS_WALK_SHOTS"))
            {
                const auto around = stop.area.expanded (24).getIntersection (after.getBounds());
                juce::Image pair (juce::Image::RGB, around.getWidth() * 2 + 8, around.getHeight(), true);
                juce::Graphics g (pair);
                g.drawImageAt (before.getClippedImage (around), 0, 0);
                g.drawImageAt (after.getClippedImage (around), around.getWidth() + 8, 0);
                const auto file = juce::File (shots).getChildFile (juce::String (juce::roundToInt (scale * 100)) + "-" + pageName.replace (" ", "")
                                                                  + "-" + juce::String (stops.size()).paddedLeft ('0', 3) + ".png");
                file.getParentDirectory().createDirectory();
                juce::FileOutputStream out (file);
                if (out.openedOk())
                {
                    out.setPosition (0);
                    out.truncate();
                    juce::PNGImageFormat().writeImageToStream (pair, out);
                }
            }
            stops.push_back (stop);
            before = after;
            last = focused;
        }
        EXPECT_GE (stops.size(), 8u) << pageName;

        // Every stop changes the picture where it is; a stop with no area shows nothing. An outline
        // round a page (a large stop that holds other stops) says nothing about which control the
        // keys go to.
        const int enough = juce::roundToInt (12.0f * scale);
        for (const auto& s : stops)
        {
            if (s.changed < enough)
                unseen.add (pageName + ": " + s.name + " " + s.area.toString() + " changed " + juce::String (s.changed));
            const bool large = s.area.getWidth() * s.area.getHeight() > e.getWidth() * e.getHeight() / 4;
            if (large && std::any_of (stops.begin(), stops.end(), [&s] (const FocusStop& o) {
                    return o.component != nullptr && s.component != nullptr && s.component->isParentOf (o.component);
                }))
                unseen.add (pageName + ": " + s.name + " " + s.area.toString() + " outlines a whole page");
        }

        // Within a card, the next stop never lies wholly above the last one, nor wholly to its left
        // on the same row (each holds the other's middle).
        for (size_t i = 1; i < stops.size(); ++i)
        {
            const auto& a = stops[i - 1];
            const auto& b = stops[i];
            if (a.card == nullptr || a.card != b.card)
                continue;
            const auto holdsMiddle = [] (juce::Rectangle<int> r, int y) { return y >= r.getY() && y < r.getBottom(); };
            const bool sameRow = holdsMiddle (a.area, b.area.getCentreY()) && holdsMiddle (b.area, a.area.getCentreY());
            const bool backUp = b.area.getBottom() <= a.area.getY();
            const bool backLeft = sameRow && b.area.getRight() <= a.area.getX();
            if (backUp || backLeft)
                outOfOrder.add (pageName + ": " + a.name + " " + a.area.toString() + " then " + b.name + " " + b.area.toString());
        }
    }
    EXPECT_TRUE (unseen.isEmpty()) << "stops that change nothing on screen:\n" << unseen.joinIntoString ("\n");
    EXPECT_TRUE (outOfOrder.isEmpty()) << "stops out of reading order:\n" << outOfOrder.joinIntoString ("\n");
    EXPECT_TRUE (left.isEmpty()) << "Tab left the editor:\n" << left.joinIntoString ("\n");
    EXPECT_TRUE (loops.isEmpty()) << loops.joinIntoString ("\n");
    window.removeChildComponent (&e);
}

// The standalone window's own button is drawn with the editor's look: a theme chosen in the editor
// shows on it at once, not at its next repaint.
TEST_F (EditorFocus, AThemeChangeRepaintsTheWindowAroundTheEditor)
{
    auto& e = openEditor();
    WindowWithItsOwnButton window;
    window.options.setBounds (8, 4, 60, 22);
    window.addAndMakeVisible (e);
    e.setTopLeftPosition (0, 30);
    vimbrel::test::DesktopWindow desktop (window, { 0, 0, e.getWidth(), e.getBottom() });
    auto* screen = new ScreenOf (window);
    window.setCachedComponentImage (screen);
    vimbrel::test::pumpMessages (30);
    const auto before = screen->look().createCopy();
    e.selectTheme ("candyShell");
    vimbrel::test::pumpMessages (30);
    const auto after = screen->look().createCopy();
    EXPECT_GT (changedPixelsIn (before, after, window.options.getBounds()), 100);
    window.removeChildComponent (&e);
}

INSTANTIATE_TEST_SUITE_P (Scales, FocusWalk, ::testing::Values (1.0f, 1.5f),
                          [] (const auto& info) { return info.param > 1.2f ? std::string ("At150") : std::string ("At100"); });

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

namespace
{
// The editor's pixels that its paint leaves less than opaque, painted whole over nothing.
int seeThroughPixels (ui::Editor& e, juce::Point<int>& first)
{
    const auto image = vimbrel::test::render (e.getWidth(), e.getHeight(), [&] (juce::Graphics& g) { e.paintEntireComponent (g, false); },
                                              juce::Colours::transparentBlack);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 255 && count++ == 0)
                first = { x, y };
    return count;
}
} // namespace

// The editor is opaque, and on Linux its window is not cleared before a frame is painted into it
// (JUCE's window code, mended): a pixel the editor paints less than opaque would show what an
// earlier frame left in the window's image. Every page, panel and a shown tip, in a dark and a
// light theme, at 100 % and at 150 % (where the content's edges fall between device pixels).
TEST_F (EditorCase, EveryPixelOfEveryPageAndPanelIsPaintedOpaque)
{
    auto& e = openEditor();
    ASSERT_TRUE (e.isOpaque());
    ui::Editor::TooltipLayer* layer = nullptr;
    for (auto* child : e.getContent().getChildren())
        if (auto* l = dynamic_cast<ui::Editor::TooltipLayer*> (child))
            layer = l;
    ASSERT_NE (layer, nullptr);
    for (const auto& [theme, appearance] : { std::pair<const char*, const char*> { "dark", "dark" }, { "candyShell", "light" } })
        for (const float scale : { 1.0f, 1.5f })
        {
            e.applyAppearanceMode (appearance);
            e.selectTheme (theme);
            e.setDisplayScale (scale);
            vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
            struct Case
            {
                const char* what;
                std::function<void()> show;
            };
            const auto page = [&] (int n) { return [&e, n] { e.setMode (ui::EditorMode::Workspace); e.getWorkspaceHost()->setPage (n); }; };
            for (const auto& c : { Case { "Sound", page (0) }, Case { "Perform", page (1) }, Case { "Pattern", page (2) },
                                   Case { "Effects", page (3) }, Case { "Matrix", page (4) },
                                   Case { "browser", [&] { e.setMode (ui::EditorMode::Browser); } },
                                   Case { "settings", [&] { e.setMode (ui::EditorMode::Settings); } },
                                   Case { "help", [&] { e.setMode (ui::EditorMode::Help); } },
                                   Case { "a tip", [&] {
                                             e.setMode (ui::EditorMode::Workspace);
                                             layer->displayTip (e.getScreenPosition() + juce::Point<int> (300, 300), "A tip of some length");
                                         } } })
            {
                SCOPED_TRACE (juce::String (c.what) + ", " + theme + ", " + juce::String (scale));
                c.show();
                vimbrel::test::pumpMessages (20);
                juce::Point<int> first;
                EXPECT_EQ (seeThroughPixels (e, first), 0) << "first at " << first.toString();
            }
            layer->hideTip();
        }
}
