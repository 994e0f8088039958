// Every one of the sixteen modulation sources can be dragged onto a knob from where it lives: the
// footer's chips and its tray of all sources, the LFO card, each envelope editor and each macro
// card. The drop makes the route (the parameters are read back), and a knob's "Modulate from"
// lists all sixteen.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/Editor.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/shell/StatusFooter.h"
#include "vimbrel/widgets/Knob.h"

namespace source_drags_test
{
using namespace selvane;
using namespace selvane::ui::matrix;

// Where each source's chip is looked for, and on which page.
struct Home
{
    int source;
    ui::MainPage page;
    bool tray; // the footer's tray of all sources
};

void collectChips (juce::Component& c, const juce::String& id, std::vector<ui::widgets::SourceChip*>& found)
{
    for (auto* child : c.getChildren())
    {
        if (auto* chip = dynamic_cast<ui::widgets::SourceChip*> (child); chip != nullptr && chip->getSourceId() == id && chip->isShowing())
            found.push_back (chip);
        collectChips (*child, id, found);
    }
}

class SourceDrags : public test::EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        openEditor();
        window = std::make_unique<vimbrel::test::DesktopWindow> (*editor, juce::Rectangle<int> (0, 0, editor->getWidth(), editor->getHeight()));
        vimbrel::test::pumpMessages (60);
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        vimbrel::test::pumpMessages (20);
        window.reset();
        EditorCase::TearDown();
    }

    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    // A registered knob the player can see now, other than those the tutorial might point at.
    vimbrel::widgets::Knob* showingKnob (int& destination)
    {
        for (auto& entry : editor->getRegistry().getKnobs())
            if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (entry.component.get());
                knob != nullptr && entry.destination >= 1 && knob->isShowing() && knob->getWidth() > 20)
            {
                destination = entry.destination;
                return knob;
            }
        return nullptr;
    }

    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (SourceDrags, ADragFromEachOfTheSixteenSourcesWhereItLivesMakesItsRoute)
{
    std::vector<Home> homes;
    for (int s = 1; s <= 4; ++s)
        homes.push_back ({ s, ui::MainPage::Sound, false });
    for (int s = 5; s <= 9; ++s) // the LFO card and the four envelope editors
        homes.push_back ({ s, ui::MainPage::Sound, false });
    for (int s = 10; s <= 12; ++s)
        homes.push_back ({ s, ui::MainPage::Sound, true });
    for (int s = 13; s <= 16; ++s) // the macro cards
        homes.push_back ({ s, ui::MainPage::Perform, false });
    for (int s = 1; s <= 16; ++s) // and the tray holds every one
        homes.push_back ({ s, ui::MainPage::Sound, true });

    auto& tree = processor.getParameterTree();
    for (const auto& home : homes)
    {
        const auto* row = modulationSourceAt (home.source);
        SCOPED_TRACE (juce::String (row->name) + (home.tray ? " (tray)" : ""));
        test::writeMatrix (tree, {});
        editor->setActivePage (home.page);
        editor->getFooter().setMoreSourcesShown (home.tray);
        vimbrel::test::pumpMessages (40);

        std::vector<ui::widgets::SourceChip*> chips;
        if (home.tray)
        {
            for (auto& chip : editor->getFooter().getMoreSourceChips())
                if (chip->getSourceId() == row->id && chip->isShowing())
                    chips.push_back (chip.get());
        }
        else
        {
            collectChips (*editor, row->id, chips);
            chips.erase (std::remove_if (chips.begin(), chips.end(),
                                         [this] (auto* c) {
                                             for (auto& t : editor->getFooter().getMoreSourceChips())
                                                 if (t.get() == c)
                                                     return true;
                                             return false;
                                         }),
                         chips.end());
        }
        ASSERT_FALSE (chips.empty()) << "no chip to drag";
        const auto from = centreOf (*chips.front());
        window->drag (from, from.translated (12.0f, -12.0f), {}, 4, false);
        if (home.page != ui::MainPage::Sound)
        {
            // Carried over the Sound tab for a moment, the drag opens that page.
            window->dragTo (centreOf (editor->getFooter().getTab (0)));
            window->dragTo (centreOf (editor->getFooter().getTab (0)).translated (2.0f, 0.0f));
            vimbrel::test::pumpUntil ([this] { return editor->getActivePage() == ui::MainPage::Sound; }, 1500);
            ASSERT_EQ (editor->getActivePage(), ui::MainPage::Sound);
        }
        int destination = 0;
        auto* knob = showingKnob (destination);
        ASSERT_NE (knob, nullptr) << "no knob to drop on";
        const auto to = centreOf (*knob).translated (0.0f, -10.0f);
        const auto start = home.page != ui::MainPage::Sound ? centreOf (editor->getFooter().getTab (0)) : from.translated (12.0f, -12.0f);
        for (int i = 1; i <= 6; ++i)
            window->dragTo (start + (to - start) * ((float) i / 6.0f));
        window->release (to);
        // The knob offers its route menu after a drop, on a tick a loaded machine can hold back
        // past any fixed pause (the menu would then take the next drag): closed once open, and a
        // pause so that the next press is no double-click.
        EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drop opens the knob's menu";
        vimbrel::test::pumpMessages (500);

        const MatrixParameters m (processor);
        EXPECT_EQ (m.sourceIndex (1), home.source);
        EXPECT_EQ (m.destinationIndex (1, 1), destination);
        EXPECT_NEAR (m.depth (1, 1), kNewRouteDepth, 1e-4f);
    }
    editor->getFooter().setMoreSourcesShown (false);
}

TEST_F (SourceDrags, ModulateFromListsAllSixteenAndEachMakesItsRoute)
{
    int destination = 0;
    auto* knob = showingKnob (destination);
    ASSERT_NE (knob, nullptr);
    const auto menu = knob->buildContextMenu();
    const juce::PopupMenu* sources = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Modulate from")
            sources = it.getItem().subMenu.get();
    ASSERT_NE (sources, nullptr);
    juce::StringArray names;
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (*sources); it.next();)
    {
        names.add (it.getItem().text);
        ids.push_back (it.getItem().itemID);
    }
    ASSERT_EQ (names.size(), 16);
    for (int s = 1; s <= 16; ++s)
    {
        EXPECT_EQ (names[s - 1], juce::String (kModulationSources[s].name));
        test::writeMatrix (processor.getParameterTree(), {});
        knob->makeMenuResultHandler() (ids[(size_t) s - 1]);
        EXPECT_EQ (MatrixParameters (processor).sourceIndex (1), s) << s;
        EXPECT_EQ (MatrixParameters (processor).destinationIndex (1, 1), destination) << s;
    }
}
} // namespace source_drags_test
