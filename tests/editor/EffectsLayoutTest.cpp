// The Effects page's cards use their room and its marks say what the sound does: no card of the
// page as the editor shows it leaves a band of its height empty (a knob row without a choice above
// it stands in the middle of the card, the post EQ's between its header and its mono-low chips),
// and the feedback card, a loop inside the voice, has no flow arrow into the multiband drive.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/effects/FxPage.h"

#include <algorithm>

namespace selvane::test
{
namespace
{
class EffectsPageRoom : public EditorCase
{
};

// The tallest stretch of the card's inner height, under its header, that no control reaches.
int largestEmptyBand (ui::widgets::EffectCard& card)
{
    constexpr int margin = 16, header = 38;
    std::vector<juce::Range<int>> taken;
    for (auto* child : card.getChildren())
        if (child->isVisible() && child != &card.getHeader() && dynamic_cast<vimbrel::widgets::BypassToggleChip*> (child) == nullptr)
            taken.push_back (child->getBounds().getVerticalRange());
    std::sort (taken.begin(), taken.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
    int reached = margin + header, largest = 0;
    for (const auto& r : taken)
    {
        largest = std::max (largest, r.getStart() - reached);
        reached = std::max (reached, r.getEnd());
    }
    return std::max (largest, card.getHeight() - margin - reached);
}

TEST_F (EffectsPageRoom, NoCardLeavesABandEmptyAndTheFeedbackLoopFeedsNoStage)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Effects);
    vimbrel::test::pumpMessages (20);
    auto& page = dynamic_cast<ui::widgets::FxPage&> (*e.getWorkspaceHost()->getPageComponent (3));
    for (auto* card : page.getCards())
    {
        ASSERT_GT (card->getHeight(), 200);
        EXPECT_LE (largestEmptyBand (*card), 44) << card->getHeader().getText() << " " << card->getBounds().toString();
    }

    auto& feedback = page.getFeedbackCard();
    EXPECT_EQ (feedback.getHeader().getBadgeText(), "LOOP");
    const auto cards = page.getCards();
    const std::vector<std::pair<juce::Component*, juce::Component*>> voice { { cards[0], cards[1] }, { cards[1], cards[2] } };
    const std::vector<std::pair<juce::Component*, juce::Component*>> master { { cards[3], cards[4] }, { cards[4], cards[5] }, { cards[5], cards[6] } };
    EXPECT_TRUE (page.getVoiceRack().flowPairs() == voice) << "no arrow from the feedback loop into the multiband drive";
    EXPECT_TRUE (page.getMasterRack().flowPairs() == master);
    EXPECT_FALSE (ui::widgets::FxRackSection::loopMark (feedback.getBounds(), cards[0]->getBounds()).isEmpty());
}
} // namespace
} // namespace selvane::test
