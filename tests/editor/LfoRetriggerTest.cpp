// LFO RETRIG while the oscillators' phase reset already restarts the LFO: at RESET EACH every note
// restarts it whatever RETRIG says, so the chip reads as implied (on, disabled, a tooltip saying
// why) and a click changes nothing; at FREE and 1ST it is the user's switch again.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"

namespace selvane::test
{
namespace
{
class LfoRetrigger : public EditorCase
{
};

TEST_F (LfoRetrigger, ReadsAsImpliedWhileEachNoteResetsThePhases)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    e.setActivePage (ui::MainPage::Sound);
    auto& card = dynamic_cast<ui::widgets::LfoCard&> (*e.getWorkspaceHost()->getSoundView()->getCard (ui::views::SingleCanvasView::lfo));
    auto& chip = card.getRetriggerChip();
    struct Case
    {
        float reset; // FREE, 1ST, EACH
        float retrig;
        bool implied;
    };
    const Case cases[] { { 2.0f, 0.0f, true }, { 0.0f, 0.0f, false }, { 1.0f, 1.0f, false }, { 2.0f, 1.0f, true }, { 1.0f, 0.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("reset " + juce::String (c.reset) + " retrig " + juce::String (c.retrig));
        setReal (processor, "lfo1Retrig", c.retrig);
        setReal (processor, "phaseMode", c.reset);
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return chip.isImpliedOn() == c.implied && chip.getToggleState() == (c.retrig > 0.5f); }));
        EXPECT_EQ (chip.isEnabled(), ! c.implied);
        EXPECT_EQ (chip.getTooltip().contains ("RESET is EACH"), c.implied) << chip.getTooltip();
        window.click (e.getLocalPoint (&chip, chip.getLocalBounds().getCentre().toFloat()));
        vimbrel::test::pumpMessages (10);
        EXPECT_EQ (real (processor, "lfo1Retrig") > 0.5f, c.implied ? c.retrig > 0.5f : c.retrig < 0.5f) << "a click toggles only a live switch";
    }
}
} // namespace
} // namespace selvane::test
