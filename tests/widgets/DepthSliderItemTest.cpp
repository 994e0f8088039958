// The depth slider inside the modulation menu: -1..1 across the track, text in whole percent, one
// depth gesture per press, ended exactly once even when the menu closes mid-drag.
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ModulationTarget.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>

namespace
{
using vimbrel::widgets::DepthSliderItem;

struct ItemStage
{
    ItemStage()
    {
        item = std::make_unique<DepthSliderItem> (juce::Colours::transparentBlack, 0.35f, [this] { log.add ("b"); },
                                                  [this] (float d) { log.add ("s(" + juce::String (d, 2) + ")"); }, [this] { log.add ("e"); });
        stage.addAndMakeVisible (*item);
        item->setTopLeftPosition (0, 0);
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (100, 100, 400, 300));
    }
    ~ItemStage() { window.reset(); }

    vimbrel::test::WidgetStage stage;
    juce::StringArray log;
    std::unique_ptr<DepthSliderItem> item;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST (DepthSliderItem, PressPositionsGiveTheEndsAndTheMiddle)
{
    struct Case
    {
        float x;
        float depth;
        const char* text;
    };
    const Case cases[] { { 8.0f, -1.0f, "-100%" }, { 100.0f, 0.0f, "+0%" }, { 192.0f, 1.0f, "+100%" }, { 0.0f, -1.0f, "-100%" },
                         { 132.2f, 0.35f, "+35%" } };
    for (const auto& c : cases)
    {
        ItemStage s;
        s.window->click ({ c.x, 12.0f });
        EXPECT_NEAR (s.item->getDepth(), c.depth, 1e-3f) << c.x;
        EXPECT_EQ (s.item->getDepthText(), juce::String (c.text)) << c.x;
        EXPECT_EQ (s.log.size(), 3);
        EXPECT_EQ (s.log[0], "b");
        EXPECT_EQ (s.log[2], "e");
    }
}

TEST (DepthSliderItem, TextRoundsHalvesToEvenAndTheItemHasItsSize)
{
    DepthSliderItem half ({}, 0.125f, {}, {}, {});
    EXPECT_EQ (half.getDepthText(), "+12%");
    DepthSliderItem negative ({}, -0.375f, {}, {}, {});
    EXPECT_EQ (negative.getDepthText(), "-38%");
    DepthSliderItem invalid ({}, std::numeric_limits<float>::quiet_NaN(), {}, {}, {});
    EXPECT_EQ (invalid.getDepth(), 0.0f);
    int w = 0, h = 0;
    invalid.getIdealSize (w, h);
    EXPECT_EQ (w, 200);
    EXPECT_EQ (h, 24);
}

TEST (DepthSliderItem, AMenuClosedMidDragEndsTheGestureOnce)
{
    ItemStage s;
    s.window->drag ({ 100, 12 }, { 150, 12 }, {}, 3, false);
    EXPECT_TRUE (s.item->isDragging());
    s.item.reset(); // Escape, focus loss or the target's deletion close the menu and delete the item
    s.window->release ({ 150, 12 });
    EXPECT_EQ (s.log.joinIntoString (" "), "b s(0.00) s(0.18) s(0.36) s(0.54) e");
}

// The track, centre mark and percentage take the text colour of the menu the item sits in: white
// in JUCE's dark menus, a dark ink in a themed light one, where white would not read.
TEST (DepthSliderItem, DrawsInTheTextColourOfItsMenu)
{
    const auto ink = juce::Colour (0xFF203040), surface = juce::Colour (0xFFC8C4B8);
    juce::LookAndFeel_V4 lightMenus;
    lightMenus.setColour (juce::PopupMenu::textColourId, ink);
    juce::Component menu;
    menu.setLookAndFeel (&lightMenus);
    DepthSliderItem item (juce::Colours::transparentBlack, 0.35f, {}, {}, {});
    menu.addAndMakeVisible (item);
    menu.setSize (200, 24);
    item.setBounds (menu.getLocalBounds());
    const auto image = vimbrel::test::render (200, 24, [&] (juce::Graphics& g) { item.paintEntireComponent (g, false); }, surface);
    // The percentage, right-aligned: its glyphs are ink, not white.
    const juce::Rectangle<int> text (160, 0, 40, 24);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, text, surface, 60), 10);
    int white = 0, inked = 0;
    for (int y = text.getY(); y < text.getBottom(); ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
        {
            white += vimbrel::test::near (image.getPixelAt (x, y), juce::Colours::white, 40) ? 1 : 0;
            inked += vimbrel::test::near (image.getPixelAt (x, y), ink, 60) ? 1 : 0;
        }
    EXPECT_EQ (white, 0);
    EXPECT_GT (inked, 5);
    menu.setLookAndFeel (nullptr);
}

class ShownMenu : public ::testing::TestWithParam<bool>
{
};

// Escape, or the knob the menu belongs to deleted, closes the menu mid-drag.
TEST_P (ShownMenu, ClosingTheShownMenuMidDragEndsTheDepthGestureOnce)
{
    const bool deleteTarget = GetParam();
    vimbrel::test::WidgetStage stage;
    auto owned = std::make_unique<vimbrel::widgets::Knob>();
    auto& knob = *owned;
    stage.addAndMakeVisible (knob);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    juce::StringArray log;
    knob.setModulationSources ({ "Velocity" }, [] (int) {});
    knob.setModulationSummaryHooks ([] { return juce::String ("Modulating: Velocity +20%"); }, {});
    knob.setModulationDepthHooks ([] { return 0.2f; }, [&] { log.add ("b"); }, [&] (float) { log.add ("s"); }, [&] { log.add ("e"); });

    window.rightClick ({ 48, 24 });
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    // Find the depth slider in the shown menu and press on it through its window.
    DepthSliderItem* item = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && item == nullptr; ++i)
    {
        std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
            if (auto* d = dynamic_cast<DepthSliderItem*> (&c))
                item = d;
            for (auto* child : c.getChildren())
                find (*child);
        };
        find (*juce::Desktop::getInstance().getComponent (i));
    }
    ASSERT_NE (item, nullptr);
    // Press and drag on the slider through the menu window, as a user would.
    auto* peer = item->getPeer();
    ASSERT_NE (peer, nullptr);
    juce::int64 clock = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<float> local, juce::ModifierKeys mods) {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (item->localPointToGlobal (local)), mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, clock += 50);
        vimbrel::test::pumpMessages (20);
    };
    send ({ 50, 12 }, {});
    send ({ 50, 12 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (item->isDragging());
    if (deleteTarget)
        owned.reset();
    else
        window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    vimbrel::test::pumpMessages (50);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (log.joinIntoString (" "), "b s e");
}

INSTANTIATE_TEST_SUITE_P (EscapeOrTargetDeleted, ShownMenu, ::testing::Values (false, true));
} // namespace
