// The workspace: its five pages, the Sound page's card grid and the page header.
#include "processor/PluginProcessor.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace selvane::ui;
using views::SingleCanvasView;
using Rect = juce::Rectangle<int>;

// The expected rectangles share one set of columns at every size: cards at x 0, 432, 648, 864 and
// 1080, 420 or 204 wide with 12 px between, so only the row heights follow the bounds. In the
// first case H 636 = 688 − 52, m 312 = (636 − 12) / 2 and q 150 = (312 − 12) / 2, which puts noise
// at 52 + 150 + 12 = 214 and the bottom row at 52 + 312 + 12 = 376.
TEST (SoundPageLayout, CardsSitOnTheGridOfTheirColumnsAndRows)
{
    struct Case
    {
        Rect bounds;
        Rect header;
        std::array<Rect, SingleCanvasView::cardCount> cards; // osc 1, osc 2, link, sub, noise, filter, amp, drive, LFO
    };
    // In these cases the header's width is the bounds' width rounded down to a multiple of 8 (1284
    // → 1280, 1001 → 1000, 60 → 56), and its height is 44 each time.
    const Case cases[] {
        // The workspace's 1284 x 688: B 1280 x 688, H 636, m 312, q 150; the LFO ends at 1284, past B.
        { { 0, 0, 1284, 688 },
          { 0, 0, 1280, 44 },
          { Rect (0, 52, 420, 312), Rect (648, 52, 420, 312), Rect (432, 52, 204, 312), Rect (1080, 52, 204, 150),
            Rect (1080, 214, 204, 150), Rect (0, 376, 420, 312), Rect (432, 376, 420, 312), Rect (864, 376, 204, 312),
            Rect (1080, 376, 204, 312) } },
        // An odd size: B 1000 x 552, H 500, m 244, q 116.
        { { 0, 0, 1001, 555 },
          { 0, 0, 1000, 44 },
          { Rect (0, 52, 420, 244), Rect (648, 52, 420, 244), Rect (432, 52, 204, 244), Rect (1080, 52, 204, 116),
            Rect (1080, 180, 204, 116), Rect (0, 308, 420, 244), Rect (432, 308, 420, 244), Rect (864, 308, 204, 244),
            Rect (1080, 308, 204, 244) } },
        // Too short for a gap under the header: the rows have no height rather than a negative one.
        { { 0, 0, 60, 50 },
          { 0, 0, 56, 44 },
          { Rect (0, 44, 420, 0), Rect (648, 44, 420, 0), Rect (432, 44, 204, 0), Rect (1080, 44, 204, 0),
            Rect (1080, 56, 204, 0), Rect (0, 56, 420, 0), Rect (432, 56, 420, 0), Rect (864, 56, 204, 0),
            Rect (1080, 56, 204, 0) } },
    };
    for (const auto& c : cases)
    {
        const auto layout = SingleCanvasView::layoutFor (c.bounds);
        // This is an assertion, so a size that lays out nothing ends the test before its nine card
        // checks run.
        ASSERT_TRUE (layout.laidOut) << c.bounds.toString();
        EXPECT_EQ (layout.header, c.header) << c.bounds.toString();
        for (size_t i = 0; i < c.cards.size(); ++i)
            EXPECT_EQ (layout.cards[i], c.cards[i]) << c.bounds.toString() << " card " << i << ": " << layout.cards[i].toString();
    }
}

TEST (SoundPageLayout, BoundsUnderOneGridStepLayOutNothingAndHugeOnesStayFinite)
{
    // Widths or heights of 7, zero and negative all give laidOut false; the first case keeps a
    // full height and the second a full width, so each dimension is checked on its own.
    for (const auto& bounds : { Rect (0, 0, 7, 688), Rect (0, 0, 1284, 7), Rect (0, 0, 0, 0), Rect (0, 0, -20, 40) })
        EXPECT_FALSE (SingleCanvasView::layoutFor (bounds).laidOut) << bounds.toString();

    // The height 100003 becomes B 100000 by the same rule as 555 → 552. That gives H 99948, m
    // (99948 − 12) / 2 = 49968 and q (49968 − 12) / 2 = 24978, the exact values checked below.
    const auto huge = SingleCanvasView::layoutFor ({ 0, 0, 100000, 100003 });
    ASSERT_TRUE (huge.laidOut);
    EXPECT_EQ (huge.cards[SingleCanvasView::filter], Rect (0, 52 + 49968 + 12, 420, 49968));
    EXPECT_EQ (huge.cards[SingleCanvasView::noise], Rect (1080, 52 + 24978 + 12, 204, 24978));
}

TEST (SoundPageLayout, HeaderTextsKeepClearOfThePageFrame)
{
    // The Sound page draws a frame round its header and cards; the other pages draw none, so
    // their headers keep their texts at the edges, in line with the controls below.
    SelvaneAudioProcessor processor;
    // The header's text areas are relative to the header, so its x is added to measure from the
    // view's own edges: 20 px on the left and 20 px on the right, at both sizes.
    SingleCanvasView view (processor);
    for (const auto& size : { Rect (0, 0, 1284, 688), Rect (0, 0, 1001, 555) })
    {
        view.setBounds (size);
        auto& header = view.getHeader();
        const auto areas = header.textAreas();
        EXPECT_EQ (areas.title.getX() + header.getX(), 20) << size.toString();
        EXPECT_EQ (view.getWidth() - (areas.status.getRight() + header.getX()), 20) << size.toString();
    }
    // A header standing alone has no insets, so its title starts at 0 and its status ends at 600.
    // setTextInsets then gives 20 on the left and 16 on the right: the status ends at 584 with its
    // usual 148 width, and the title runs from 20 to 436.
    primitives::PageHeader plain;
    plain.setBounds (0, 0, 600, 44);
    plain.setTitle ("Matrix");
    plain.setStatus ("2 ACTIVE ROUTES");
    EXPECT_EQ (plain.textAreas().title.getX(), 0);
    EXPECT_EQ (plain.textAreas().status.getRight(), 600);
    plain.setTextInsets (20, 16);
    EXPECT_EQ (plain.textAreas().title, Rect (20, 0, 416, 44));
    EXPECT_EQ (plain.textAreas().status, Rect (436, 0, 148, 44));
}

namespace
{
// Counts the repaints a component asks for, without a window: JUCE tells a component's cached
// image about every repaint before anything else.
struct RepaintCounter : juce::CachedComponentImage
{
    // The invalidate overrides count each repaint and return false; paint and releaseResources do
    // nothing, because no window ever draws.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++repaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++repaints; return false; }
    void releaseResources() override {}
    int repaints = 0;
};
} // namespace

TEST (PageHeader, TextsShareTheWidthLeftOfTheActions)
{
    primitives::PageHeader header;
    header.setBounds (0, 0, 600, 44);
    header.setTitle ("Sound");
    header.setStatus ("SIGNAL FLOW");
    auto areas = header.textAreas();
    // With no actions the status keeps a width of 148 at the right edge, from 452 to 600.
    EXPECT_EQ (areas.status, Rect (452, 0, 148, 44));
    EXPECT_TRUE (areas.subtitle.isEmpty());
    EXPECT_EQ (areas.title, Rect (0, 0, 452, 44)) << "no subtitle: the title gets all the width left of the status";

    juce::Component first, second;
    header.setBounds (0, 0, 400, 60);
    header.setSubtitle ("OSC 1 + OSC 2");
    // Going by the expected bounds, the null entry takes no width: second sits at 340–400, then an
    // 8 px gap, then first at 232–332, 168 in all. In the 60-tall header the 44-tall actions sit
    // at y 8, which is (60 − 44) / 2.
    header.setActions ({ { &first, 100 }, { nullptr, 50 }, { &second, 60 } });
    EXPECT_EQ (first.getBounds(), Rect (232, 8, 100, 44));
    EXPECT_EQ (second.getBounds(), Rect (340, 8, 60, 44));
    EXPECT_EQ (first.getParentComponent(), &header);
    // Of the 224 px left, the status takes 148 at 76–224, the subtitle ends 16 px short of it at
    // 60, and the title gets nothing.
    areas = header.textAreas();
    EXPECT_EQ (areas.status, Rect (76, 0, 148, 60)) << "T is 400 - 168 - 8 = 224 wide";
    EXPECT_EQ (areas.subtitle, Rect (0, 0, 60, 60)) << "16 px clear of the status";
    EXPECT_TRUE (areas.title.isEmpty());

    // A status longer than its usual width takes what it needs, and the subtitle keeps clear of it.
    header.setActions ({});
    header.setBounds (0, 0, 1284, 44);
    header.setTitle ("Matrix");
    header.setSubtitle ("Route modulation to any highlighted destination");
    header.setStatus ("13 ACTIVE ROUTES, 12 PARTIAL ROUTES");
    areas = header.textAreas();
    // The test measures the string with text style 14; the status grows past 148 to hold all of it
    // and still ends at the header's right edge, 1284.
    const auto font = fontForTextStyle (14);
    EXPECT_GE ((float) areas.status.getWidth(), font.getStringWidthFloat ("13 ACTIVE ROUTES, 12 PARTIAL ROUTES"));
    EXPECT_EQ (areas.status.getRight(), 1284);
    EXPECT_EQ (areas.subtitle.getRight() + 16, areas.status.getX());
}

TEST (PageHeader, ActionsWiderThanTheHeaderTakeItAllAndNoTextIsDrawn)
{
    // Resets the shared palette to its defaults, so the rendered colours do not depend on what an
    // earlier test left in it.
    palette = Palette();
    primitives::PageHeader header;
    juce::Component first, second;
    header.setBounds (0, 0, 200, 44);
    header.setTitle ("Effects");
    header.setSubtitle ("VOICE RACK");
    header.setStatus ("MASTER");
    // 150 + 8 + 150 = 308 is wider than the 200 px header: first keeps 150 at x 4, and second is
    // cut to 38 so it ends at 200.
    header.setActions ({ { &first, 150 }, { &second, 150 } });
    EXPECT_EQ (first.getBounds(), Rect (4, 0, 150, 44));
    EXPECT_EQ (second.getBounds(), Rect (162, 0, 38, 44));

    const auto areas = header.textAreas();
    EXPECT_TRUE (areas.title.isEmpty() && areas.subtitle.isEmpty() && areas.status.isEmpty());
    // The header is rendered over black; only the bottom row, 43, may differ, so none of the three
    // texts may leave a pixel.
    const auto image = vimbrel::test::render (200, 44, [&] (juce::Graphics& g) { header.paintEntireComponent (g, false); },
                                              juce::Colours::black);
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, { 0, 0, 200, 43 }, juce::Colours::black, 0), 0);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, { 0, 43, 200, 1 }, juce::Colours::black, 0), 0) << "the bottom line";
}

TEST (PageHeader, SettingTheSameTextDoesNotRepaint)
{
    primitives::PageHeader header;
    header.setBounds (0, 0, 300, 44);
    header.setVisible (true);
    header.setTitle ("Sound");
    // Installed after the header is visible and has its title, so the counts that follow start
    // from the texts being compared.
    auto* counter = new RepaintCounter();
    header.setCachedComponentImage (counter); // owned by the header
    counter->repaints = 0;                    // installing it repaints once

    // Repeating the title and clearing a subtitle and status that were never set must each count
    // zero; the loop then expects exactly one repaint per real change, including a change of case
    // alone.
    header.setTitle ("Sound");
    header.setSubtitle ({});
    header.setStatus ({});
    EXPECT_EQ (counter->repaints, 0);

    const std::pair<std::function<void()>, const char*> changes[] {
        { [&] { header.setTitle ("sound"); }, "title" },
        { [&] { header.setSubtitle ("OSC 1"); }, "subtitle" },
        { [&] { header.setStatus ("SIGNAL FLOW"); }, "status" },
    };
    for (const auto& [change, name] : changes)
    {
        const auto before = counter->repaints;
        change();
        EXPECT_EQ (counter->repaints, before + 1) << name;
    }
}

// Each test gets a fresh processor and host; the host is declared after the processor it is built
// from, so the processor is constructed first.
class Workspace : public ::testing::Test
{
protected:
    SelvaneAudioProcessor processor;
    views::WorkspaceHost host { processor };

    void SetUp() override { host.setBounds (0, 0, 1284, 688); }

    // Collects the indices of every visible page, so one comparison catches two pages shown at
    // once as well as none shown.
    std::vector<int> visiblePages() const
    {
        std::vector<int> shown;
        for (int page = 0; page < views::WorkspaceHost::kPageCount; ++page)
            if (host.getPageComponent (page)->isVisible())
                shown.push_back (page);
        return shown;
    }
};

TEST_F (Workspace, OnePageIsShownAtATime)
{
    EXPECT_EQ (visiblePages(), std::vector<int> { 0 });
    // Choosing the shown page 3 again keeps it; 7 and −1 lie outside the pages and leave none
    // shown; 0 then brings the first page back.
    const std::pair<int, std::vector<int>> steps[] { { 3, { 3 } }, { 3, { 3 } }, { 4, { 4 } }, { 7, {} }, { -1, {} }, { 0, { 0 } } };
    for (const auto& [page, shown] : steps)
    {
        host.setPage (page);
        EXPECT_EQ (visiblePages(), shown) << page;
    }
    // Every page, shown or hidden, covers the host's whole area.
    for (int page = 0; page < views::WorkspaceHost::kPageCount; ++page)
        EXPECT_EQ (host.getPageComponent (page)->getBounds(), host.getLocalBounds()) << page;
    const auto cutoff = host.tutorialTargetBounds();
    EXPECT_FALSE (cutoff.isEmpty()) << "the filter card's CUTOFF knob";
    EXPECT_TRUE (host.getLocalBounds().contains (cutoff)) << cutoff.toString();
}

TEST_F (Workspace, PagesShowTheirHeadersAndTheEffectsPageItsRacks)
{
    EXPECT_EQ (host.perform.getHeader().getTitle(), "Perform");
    EXPECT_EQ (host.perform.getHeader().getBounds(), Rect (0, 0, 1284, 44));
    EXPECT_EQ (host.pattern.getHeader().getTitle(), "Pattern");
    EXPECT_EQ (host.pattern.getHeader().getBounds(), Rect (0, 0, 1284, 44));
    EXPECT_EQ (host.effects.getHeader().getTitle(), "Effects");
    EXPECT_EQ (host.effects.getHeader().getBounds(), Rect (0, 0, 1284, 44));
    // The racks start 8 px below the 44 px header and are 286 tall; the master rack at 354 leaves
    // 16 px between them (52 + 286 + 16).
    EXPECT_EQ (host.effects.getVoiceRack().getBounds(), Rect (0, 52, 1284, 286));
    EXPECT_EQ (host.effects.getMasterRack().getBounds(), Rect (0, 354, 1284, 286));
}

TEST_F (Workspace, SoundPageIsASecondaryFrameWithItsHeaderAndNineSlots)
{
    auto* view = host.getSoundView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getProperties()[kHierarchyTierProperty].toString(), "secondary");
    EXPECT_EQ (view->getContentInset(), 0);
    EXPECT_EQ (view->getHeader().getTitle(), "Sound");
    EXPECT_EQ (view->getHeader().getSubtitle(), "OSC 1 + OSC 2 -> DRIVE -> FILTER -> AMP");
    EXPECT_EQ (view->getHeader().getStatus(), "SIGNAL FLOW");
    const auto layout = SingleCanvasView::layoutFor (view->getLocalBounds());
    for (int card = 0; card < SingleCanvasView::cardCount; ++card)
        EXPECT_EQ (view->getCard (card)->getBounds(), layout.cards[static_cast<size_t> (card)]) << card;
    // The LFO reaches the full width, 1284, past the header's 1280.
    EXPECT_EQ (view->getCard (SingleCanvasView::lfo)->getRight(), 1284);
}

TEST_F (Workspace, ChoosingTheShownPageAgainLeavesTheFocusWhereItIs)
{
    juce::Component root;
    juce::TextButton elsewhere ("elsewhere");
    root.addAndMakeVisible (host);
    root.addAndMakeVisible (elsewhere);
    // The button sits at y 690, inside the 720-tall window but below the host's 688, so it can
    // hold focus outside every page.
    elsewhere.setBounds (0, 690, 80, 20);
    elsewhere.setWantsKeyboardFocus (true);
    host.perform.setWantsKeyboardFocus (true);
    vimbrel::test::DesktopWindow window (root, { 0, 0, 1284, 720 });

    // Here page 1 is the Perform page, and choosing it moves focus into it. Choosing it again
    // while the button holds focus leaves focus on the button; only focusCurrentPage takes it
    // back.
    host.setPage (1);
    EXPECT_TRUE (host.perform.hasKeyboardFocus (true));
    elsewhere.grabKeyboardFocus();
    host.setPage (1);
    EXPECT_TRUE (elsewhere.hasKeyboardFocus (false));
    host.focusCurrentPage();
    EXPECT_TRUE (host.perform.hasKeyboardFocus (true));
}
